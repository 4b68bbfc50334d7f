// The check of the packed DIB that a Susie plug-in hands back: a block with
// the BITMAPINFOHEADER (and masks and colour table) and a block with the bits,
// each in the plug-in's own memory. Nothing the header says is trusted beyond
// what the two blocks hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Where things lie in a checked plug-in DIB.
struct TSPIDibLayout {
  int32_t Width = 0;
  int32_t Height = 0;  // as the header says: negative for top-down rows
  int BitCount = 0;
  uint32_t HeaderSize = 0;  // biSize
  uint32_t ColorCount = 0;  // colour-table entries
  uint32_t MaskBytes = 0;   // 12 for BI_BITFIELDS after a 40-byte header
  uint64_t InfoSize = 0;    // header + masks + colour table
  uint64_t ImageSize = 0;   // rows x stride
};

// Checks the two blocks; true and Layout filled when the picture can be used:
// a header of at least 40 bytes (its own biSize is used), a positive width and
// a non-zero height, 1, 4, 8, 16, 24 or 32 bits, BI_RGB or BI_BITFIELDS (16
// and 32 bits, masks 5-5-5, 5-6-5 or 8-8-8), at most 2^bits and at most 256
// colours, at most 2^28 pixels and 1 GiB of bits, and header, masks, table and
// bits inside their blocks.
bool CheckSPIDib(const void* info, size_t infoBytes, size_t bitsBytes, TSPIDibLayout& layout);
