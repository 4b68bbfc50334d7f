# The check of packed DIBs handed back by Susie plug-ins.
rv_add_fuzzer(fuzz_spi_dib FuzzSpiDib.cpp rv_spi)
