# The bitmap class's BMP reader: bytes in, a raster or the reader's error out.
rv_add_fuzzer(fuzz_bitmap_bmp FuzzBitmapBmp.cpp rv_gfx_bmp)
