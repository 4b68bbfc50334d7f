/*
 * Geometry and pixel arithmetic for thumbnails, with no window calls. ReduceFactorWithin picks a
 * box-filter factor, ReducedSide gives the shrunk sizes and ReduceRows24 averages 24-bit rows by
 * that factor. FitRect places the result centred in the thumbnail box, rounding with RoundHalfEven
 * when it scales down.
 */
#include "import/dialogs/Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace thumb {

int ReduceFactor(int width, int boxWidth) {
  if (boxWidth <= 0) return 1;
  // Example: width 1000 in a box 100 wide gives f = 10, so 8; width 350 gives 3, so 2.
  const int f = width / boxWidth;
  if (f >= 8) return 8;
  if (f >= 4) return 4;
  if (f >= 2) return 2;
  return 1;
}

int ReduceFactorWithin(int width, int height, int boxWidth, int64_t maxPixels) {
  int k = ReduceFactor(width, boxWidth);
  // Clamping to 1 lets the loop below always end, since a large enough k leaves a 1 x 1 picture.
  maxPixels = std::max<int64_t>(maxPixels, 1);
  auto pixels = [&](int f) { return int64_t{ReducedSide(width, f)} * ReducedSide(height, f); };
  // Example with maxPixels 4,194,304: 20000 x 20000 in a box 100 wide gives k = 8, or 6,250,000
  // pixels. The start is sqrt(400,000,000 / 4,194,304) ≈ 9.77, so 9, and 2222 x 2222 is still too
  // many. Then 10 gives 2000 x 2000 = 4,000,000.
  if (pixels(k) <= maxPixels) return k;
  // Start near the answer: (w / k) * (h / k) falls with k squared.
  const double area = static_cast<double>(std::max(width, 1)) * std::max(height, 1);
  k = std::max(k, static_cast<int>(std::sqrt(area / static_cast<double>(maxPixels))));
  while (pixels(k) > maxPixels) ++k;
  return k;
}

int ReducedSide(int side, int factor) {
  // A factor of 0 or less leaves the side as it is, so there is no division by zero.
  if (factor <= 1) return std::max(side, 1);
  return std::max(side / factor, 1);
}

int RoundHalfEven(double value) {
  const double fl = std::floor(value);
  const double diff = value - fl;
  double r;
  if (diff > 0.5) {
    r = fl + 1;
  } else if (diff < 0.5) {
    r = fl;
  } else {
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -0.5 the floor is
    // -1, fmod gives -1, so the result is 0.
    r = std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
  }
  return static_cast<int>(r);
}

TRectI FitRect(int width, int height, int boxWidth, int boxHeight) {
  int w = std::max(width, 1), h = std::max(height, 1);
  if (w <= boxWidth && h <= boxHeight) {
    // Grow both sides by the same amount until one reaches the box less one.
    const int grow = std::max(0, std::min(boxWidth - 1 - w, boxHeight - 1 - h));
    w += grow;
    h += grow;
  } else {
    if (w > boxWidth) {
      // Example: 400 x 300 in 100 x 100 gives h = round(75.0) = 75 and w = 100, placed at top 12.
      h = RoundHalfEven(static_cast<double>(boxWidth) / w * h);
      w = boxWidth;
    }
    if (h > boxHeight) {
      w = RoundHalfEven(static_cast<double>(boxHeight) / h * w);
      h = boxHeight;
    }
    // Rounding a very thin picture can give 0.
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  TRectI r;
  r.Left = (boxWidth - w) / 2;
  r.Top = (boxHeight - h) / 2;
  r.Right = r.Left + w;
  r.Bottom = r.Top + h;
  return r;
}

void ReduceRows24(const uint8_t* src, ptrdiff_t srcStride, int srcWidth, int srcHeight, int k, uint8_t* dst,
                  ptrdiff_t dstStride) {
  // dst must hold ReducedSide(srcWidth, k) x ReducedSide(srcHeight, k) pixels at dstStride.
  if (srcWidth <= 0 || srcHeight <= 0 || k <= 0) return;
  const int dw = ReducedSide(srcWidth, k), dh = ReducedSide(srcHeight, k);
  // One sum per channel for each destination pixel, cleared for each destination row. At k = 8 a
  // sum is at most 64 x 255.
  std::vector<uint32_t> sums(static_cast<size_t>(dw) * 3);
  for (int y = 0; y < dh; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    // y1 is cut only when srcHeight < k, and then dh is 1. Otherwise, for srcHeight 10 and k 4, dh
    // is 2 and rows 8 and 9 are never read.
    const int y0 = y * k, y1 = std::min(y0 + k, srcHeight);
    for (int sy = y0; sy < y1; ++sy) {
      const uint8_t* row = src + srcStride * sy;
      for (int x = 0; x < dw; ++x) {
        const int x0 = x * k, x1 = std::min(x0 + k, srcWidth);
        uint32_t* s = &sums[static_cast<size_t>(x) * 3];
        for (const uint8_t* p = row + x0 * 3; p < row + x1 * 3; p += 3) {
          s[0] += p[0];
          s[1] += p[1];
          s[2] += p[2];
        }
      }
    }
    uint8_t* out = dst + dstStride * y;
    const uint32_t rows = static_cast<uint32_t>(y1 - y0);
    for (int x = 0; x < dw; ++x) {
      const int x0 = x * k;
      // The divisor is the number of source pixels actually summed. For a source 3 pixels wide
      // with k 4, it is rows x 3.
      const uint32_t count = rows * static_cast<uint32_t>(std::min(x0 + k, srcWidth) - x0);
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<uint8_t>(sums[static_cast<size_t>(x) * 3 + c] / count);
    }
  }
}

}  // namespace thumb
