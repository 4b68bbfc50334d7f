// Palette and row helpers shared by the picture codecs (portable part).
#pragma once

#include <cstdint>

#include "lib/rtl/BitmapTypes.h"

namespace hvl {

// Bytes of one DIB row: Width x Bits rounded up to whole 32-bit words.
int64_t BytesPerScanline(int64_t width, int64_t bits);

// Index of the entry nearest to Color (byte 0 of an entry against bits 0-7,
// byte 1 against 8-15, byte 2 against 16-23; sum of absolute differences).
// An exact match returns at once; on ties the lower index wins; Count <= 0 gives 0.
int NearestPaletteIndex(const RGBQUAD* palette, uint32_t color, int count);

// Grey ramp for 1, 2 or 4 bits (2, 4, 16 entries), else 256 entries; returns the entry count.
int MakeGrayPalette(RGBQUAD* quads, int bits);

}  // namespace hvl
