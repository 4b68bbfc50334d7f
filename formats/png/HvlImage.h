// The neutral picture the codec cores read into and write from: size, pixel
// depth, row pointers, palette and a transparent colour. The Windows side
// backs it with a bitmap's own bits; natively it owns one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lib/rtl/BitmapTypes.h"

namespace hvl {

// Colours are passed as TColor values: red in bits 0-7, green 8-15, blue 16-23; -1 = none.
using TColorValue = int32_t;
constexpr TColorValue kNoColor = -1;

class THvlImage {
 public:
  THvlImage() = default;
  THvlImage(const THvlImage&) = delete;
  THvlImage& operator=(const THvlImage&) = delete;
  virtual ~THvlImage() = default;

  int Width = 0;
  int Height = 0;
  int BitCount = 0;           // 1, 4, 8, 15 (5-5-5), 16 (5-6-5), 24 or 32 bits per pixel
  uint8_t* Bits = nullptr;    // first byte of row 0, the top row
  ptrdiff_t Stride = 0;       // bytes from a row to the next one below (negative for bottom-up storage)
  RGBQUAD Palette[256] = {};  // ColorCount entries are used
  int ColorCount = 0;
  bool Transparent = false;
  TColorValue TransparentColor = kNoColor;

  bool Empty() const { return Width <= 0 || Height <= 0 || Bits == nullptr; }
  uint8_t* ScanLine(int y) const { return Bits + static_cast<ptrdiff_t>(y) * Stride; }

  // Gives the picture its size, depth and palette; rows are 32-bit aligned.
  // Callers check the size limits before. The default allocates one block;
  // the rows' contents are left for the caller to fill.
  virtual void Setup(int width, int height, int bitCount, const RGBQUAD* palette, int colorCount);
  // Frees the bits and makes the picture empty.
  virtual void Clear();

 private:
  std::unique_ptr<uint8_t[]> storage_;
};

}  // namespace hvl
