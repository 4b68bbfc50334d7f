# Writers at sizes around their fields' limits (GIF, MAG, PCX): refused exactly beyond them, else the header states the size.
rv_add_fuzzer(fuzz_writer_sizes ${CMAKE_CURRENT_SOURCE_DIR}/FuzzWriterSizes.cpp rv_gif rv_mag rv_linear)
