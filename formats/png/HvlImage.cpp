#include "formats/png/HvlImage.h"

#include <cstring>

#include "formats/png/SFunc.h"

namespace hvl {

void THvlImage::Setup(int width, int height, int bitCount, const RGBQUAD* palette, int colorCount) {
  Clear();
  const int64_t stride = BytesPerScanline(width, bitCount);
  // Left uninitialised on purpose: pages of a picture that a decoder never
  // reaches are never touched, so a lying header costs no memory traffic.
  storage_.reset(new uint8_t[static_cast<size_t>(stride * height)]);
  Width = width;
  Height = height;
  BitCount = bitCount;
  Bits = storage_.get();
  Stride = static_cast<ptrdiff_t>(stride);
  ColorCount = colorCount < 0 ? 0 : colorCount > 256 ? 256 : colorCount;
  std::memset(Palette, 0, sizeof(Palette));
  if (palette && ColorCount) std::memcpy(Palette, palette, ColorCount * sizeof(RGBQUAD));
}

void THvlImage::Clear() {
  storage_.reset();
  Width = Height = BitCount = 0;
  Bits = nullptr;
  Stride = 0;
  ColorCount = 0;
  std::memset(Palette, 0, sizeof(Palette));
  Transparent = false;
  TransparentColor = kNoColor;
}

}  // namespace hvl
