# MAG reader: bytes in, a picture or the reader's error out.
rv_add_fuzzer(fuzz_mag ${CMAKE_CURRENT_SOURCE_DIR}/FuzzMag.cpp rv_mag)
