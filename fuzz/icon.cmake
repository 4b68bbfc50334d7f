# The icon file directory: bytes in, the pictures' places or the reader's error out.
rv_add_fuzzer(fuzz_icon FuzzIcon.cpp rv_gfx_bmp)
