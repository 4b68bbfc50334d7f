// Thumbnail geometry and the box filters that shrink 24-bit pixel rows before
// the final stretch. No windows.h: both trees build and test it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace thumb {

struct TRectI {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// The cheap pre-shrink for a picture Width pixels wide in a box BoxWidth wide:
// 8, 4 or 2 when the width is at least that many box widths, else 1.
int ReduceFactor(int width, int boxWidth);

// The box-filter factor for a Width x Height picture in a box BoxWidth wide:
// ReduceFactor, raised where needed so that the shrunk picture has no more than
// MaxPixels pixels (a giant picture is never copied at a size near its own).
int ReduceFactorWithin(int width, int height, int boxWidth, int64_t maxPixels);

// The side of a picture shrunk by Factor: Side div Factor, but never below 1
// (a very thin picture must still draw something).
int ReducedSide(int side, int factor);

// The nearest integer; halves go to the even neighbour.
int RoundHalfEven(double value);

// Where a Width x Height picture is drawn in a BoxWidth x BoxHeight box:
// small pictures grow (both sides by the same amount) up to the box less one,
// larger ones are fitted keeping their proportions; the result is centred and
// never narrower or lower than 1 pixel.
TRectI FitRect(int width, int height, int boxWidth, int boxHeight);

// Box-filter reduction of a 24-bit picture by K (2, 4 or 8): each destination
// byte is the truncated mean of that byte over the K x K source pixels. The
// destination is ReducedSide(srcWidth, K) x ReducedSide(srcHeight, K); where the
// source is thinner than K, the mean is taken over the pixels present. Strides
// may be negative (bottom-up rows).
void ReduceRows24(const uint8_t* src, ptrdiff_t srcStride, int srcWidth, int srcHeight, int k, uint8_t* dst,
                  ptrdiff_t dstStride);

}  // namespace thumb
