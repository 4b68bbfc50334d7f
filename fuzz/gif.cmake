# GIF reader (blocks, extensions, LZW decoder): bytes in, a picture or the reader's error out.
rv_add_fuzzer(fuzz_gif ${CMAKE_CURRENT_SOURCE_DIR}/FuzzGif.cpp rv_gif)
# GIF encoders: bytes become a frame, which is encoded and must decode to the same indices.
rv_add_fuzzer(fuzz_gif_roundtrip ${CMAKE_CURRENT_SOURCE_DIR}/FuzzGifRoundTrip.cpp rv_gif)
