// Where the parts of a packed DIB (CF_DIB layout: header, masks, colour
// table, bits) lie in a block of known size, checked against that size.
// Portable: the TWAIN layer uses it before drawing a picture a source handed
// over, and never reads past the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rtl/BmpHeader.h"

struct TDibLayout {
  int32_t Width = 0;
  int32_t Height = 0;    // rows, always positive
  bool TopDown = false;  // first row in memory is the top row
  bool Core = false;     // 12-byte header, 3-byte colour entries
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  size_t HeaderSize = 0;  // the header with the masks that follow it
  size_t ColorCount = 0;  // entries in the colour table
  size_t BitsOffset = 0;  // from the start of the block
  size_t BitsSize = 0;    // bytes of pixel data used
};

// Pictures larger than the limits every picture reader applies (kDwMaxPixels) are refused.

// Fills LAYOUT for the packed DIB of SIZE bytes at DATA; false when the
// header is not one of a DIB or the block is too short for what it declares.
bool GetDibLayout(const void* data, size_t size, TDibLayout& layout);
