# PCX reader: bytes in, a picture or the reader's error out.
rv_add_fuzzer(fuzz_pcx ${CMAKE_CURRENT_SOURCE_DIR}/FuzzPcx.cpp rv_linear)
