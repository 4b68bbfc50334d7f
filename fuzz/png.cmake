# PNG reader: bytes in, a picture or the reader's error out.
rv_add_fuzzer(fuzz_png ${CMAKE_CURRENT_SOURCE_DIR}/FuzzPng.cpp rv_png)
