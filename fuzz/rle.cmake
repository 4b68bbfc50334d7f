# RLE8 / RLE4 decoders: bytes in, a picture or the decoder's error out; a
# decoded picture is encoded and decoded again and must come back the same.
rv_add_fuzzer(fuzz_rle FuzzRle.cpp rv_dib)
