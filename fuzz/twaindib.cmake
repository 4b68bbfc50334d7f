# Layout check of the packed DIBs a TWAIN source hands over.
rv_add_fuzzer(fuzz_twain_dib FuzzTwainDib.cpp rv_twain_core)
