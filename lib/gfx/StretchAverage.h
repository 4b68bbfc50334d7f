// Reducing a picture for display: each target pixel is the mean of the source
// pixels it covers (a box filter), so that fine detail such as text, a dither
// or a checkerboard shows as its mean colour, not as the random pick of pixels
// that plain sampling gives. Where a side is enlarged, pixels are repeated.
// Portable: rows of 1, 4, 8 (through a colour table), 24 or 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

struct TAverageSource {
  int32_t Width = 0, Height = 0;
  int BitCount = 24;                // 1, 4, 8, 24 or 32
  const uint8_t* Top = nullptr;     // the top row
  ptrdiff_t Step = 0;               // bytes from a row to the one below it (negative: bottom-up storage)
  const uint8_t* Colors = nullptr;  // 1, 4 and 8 bits: blue, green, red, reserved per entry
  int ColorCount = 0;               // entries in Colors; larger indices read as black
};

// Whether ReduceAverage can read the source.
bool CanAverage(const TAverageSource& src);

// Fills the part [X0, X1) x [Y0, Y1) of a DestW x DestH picture of Src with
// 24-bit pixels (blue, green, red); target row Y goes to Out + (Y - Y0) * OutStride.
// Target column X covers the source columns from X * W / DestW up to
// max(that + 1, (X + 1) * W / DestW), exclusive; rows likewise. A block of
// more than eight rows is represented by four pairs of adjacent rows spread
// over it: that bounds what is read of a large picture (pictures in file
// mappings are paged in as they are read) while one-pixel stripes and dithers
// still average out. Nothing is done for an unreadable source, an empty
// target or a part outside it.
void ReduceAverage(const TAverageSource& src, int32_t destW, int32_t destH, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, uint8_t* out, ptrdiff_t outStride);

}  // namespace gfx
