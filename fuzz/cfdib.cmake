# CF_DIB reader on the bytes of a packed DIB: a picture or the reader's error out.
rv_add_fuzzer(fuzz_cfdib FuzzCfDib.cpp rv_dib)
