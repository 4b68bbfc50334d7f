/*
 * Helpers for picture codecs that size DIB rows, find the nearest palette entry to a colour and
 * fill grey palettes. Each function stands alone and keeps no state.
 */
#include "formats/png/SFunc.h"

#include <cstdlib>

namespace hvl {

// Bits are rounded up to bytes, then bytes up to a multiple of 4. For example, width 5 at 4 bits
// is 20 bits, so 3 bytes, padded to 4; width 3 at 24 bits is 9 bytes, padded to 12.
int64_t BytesPerScanline(int64_t width, int64_t bits) { return ((width * bits + 7) / 8 + 3) & ~int64_t(3); }

int NearestPaletteIndex(const RGBQUAD* palette, uint32_t color, int count) {
  if (count <= 0) return 0;
  const int c0 = color & 0xFF, c1 = (color >> 8) & 0xFF, c2 = (color >> 16) & 0xFF;
  // The start distance of 2^30 is above the largest possible sum of 765, so the first entry always
  // becomes the best.
  int best = 0, bestDist = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = reinterpret_cast<const uint8_t*>(&palette[i]);
    int d = std::abs(e[0] - c0) + std::abs(e[1] - c1) + std::abs(e[2] - c2);
    if (d == 0) return i;
    // The strict comparison keeps the earlier index on ties.
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

// Steps spread the ramp from 0 to 255; for 2 bits that gives 0, 85, 170, 255. Any bit count other
// than 1, 2 or 4 falls to 256 entries, so Quads must hold Count entries.
int MakeGrayPalette(RGBQUAD* quads, int bits) {
  int count, step;
  switch (bits) {
    case 1: count = 2, step = 255; break;
    case 2: count = 4, step = 85; break;
    case 4: count = 16, step = 17; break;
    default: count = 256, step = 1; break;
  }
  for (int i = 0; i < count; ++i) {
    uint8_t v = static_cast<uint8_t>(i * step);
    quads[i] = RGBQUAD{v, v, v, 0};
  }
  return count;
}

}  // namespace hvl
