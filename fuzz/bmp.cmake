# BMP reader: bytes in, a picture or the reader's error out.
rv_add_fuzzer(fuzz_bmp FuzzBmp.cpp rv_dib)
