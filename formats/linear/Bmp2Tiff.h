// The TIFF writer: one uncompressed little-endian image in one strip, from a
// 1-, 4-, 8-, 24- or 32-bit picture. Write-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/rtl/BitmapTypes.h"

class TStream;

namespace linear {

// The picture to write: rows from the top, each in the DIB layout of its
// depth (most significant bits first; blue, green, red for 24 and 32 bits).
struct TTiffPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  int BitCount = 0;                              // 1, 4, 8, 24 or 32
  const RGBQUAD* Colors = nullptr;               // colour table for 1 to 8 bits
  int ColorCount = 0;                            // missing entries are black
  std::function<const uint8_t*(int32_t y)> Row;  // row y, 0 = top
};

// Writes the TIFF at the stream's start (the directory offset is written back
// at position 4). Raises EInvalidGraphic for an empty picture, a depth other
// than the five above, or a strip beyond 4 GB.
void WriteTiffData(::TStream& stream, const TTiffPicture& picture);

}  // namespace linear

#ifdef _WIN32
#include "lib/gfx/Graphics.h"

// Writes Bitmap as a TIFF file (created or truncated); a file that fails
// half-way is deleted. 15- and 16-bit bitmaps are written as 24-bit RGB.
void SaveBitmapAsTiff(const std::wstring& fileName, TBitmap& bitmap);
// Writes Bitmap into a seekable stream, from its position 0.
void WriteTiff(TStream& stream, TBitmap& bitmap);
#endif
