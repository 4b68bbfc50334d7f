# The reader's sources are compiled into the target itself so that libFuzzer's
# coverage instrumentation reaches them.
rv_glob_sources(FUZZ_PNG_SOURCES ${CMAKE_SOURCE_DIR}/formats/png)
rv_add_fuzzer(fuzz_png ${CMAKE_CURRENT_SOURCE_DIR}/FuzzPng.cpp rv_rtl ZLIB::ZLIB)
target_sources(fuzz_png PRIVATE ${FUZZ_PNG_SOURCES})
target_include_directories(fuzz_png PRIVATE ${CMAKE_SOURCE_DIR})
