# RLE8 / RLE4 decoders: bytes in, a picture or the decoder's error out; a
# decoded picture is encoded and decoded again and must come back the same.
rv_add_fuzzer(fuzz_rle FuzzRle.cpp rv_dib)
# The conversion units are compiled into the target itself so that the fuzzer's
# coverage instrumentation sees the decoders (the library is built without it).
target_sources(fuzz_rle PRIVATE ${RV_ROOT}/dib/DwDIBRLE.cpp ${RV_ROOT}/dib/DwDIBConvert.cpp
  ${RV_ROOT}/dib/DwDIBQuantize.cpp ${RV_ROOT}/dib/DwDIBHalftone.cpp)
target_include_directories(fuzz_rle PRIVATE ${RV_ROOT})
