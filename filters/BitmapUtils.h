// Resamplers: scale a 24-bit picture to a new width and height. All three work
// in floating point per channel and round each result to the nearest integer
// (halves to even).
//   ResampleBilinear     enlarging: bilinear between the four nearest pixels;
//   ResampleAreaAverage  reducing: the area-weighted mean of the covered pixels;
//   ResampleAreaBilinear both ways: the covered area measured between pixel
//                        centres, each covered cell by its bilinear value.
// The cores are portable: source and result are row tables of 24-bit rows
// (blue, green, red). The Windows tree adds the same on bitmaps.
#pragma once

#include <memory>

#include "filters/RVFilterCore.h"

RV_DECLARE_EXCEPTION(EResampleError, Exception)

namespace rvfilter {

// Dest must be 24 bits and already have the target size. A source or target
// side below 1 raises EResampleError "<name>: Invalid Size".
void ResampleBilinear(const TPixelRows& src, TPixelRows& dest);
void ResampleAreaAverage(const TPixelRows& src, TPixelRows& dest);
void ResampleAreaBilinear(const TPixelRows& src, TPixelRows& dest);

}  // namespace rvfilter

#ifdef _WIN32
class TBitmap;

namespace rvfilter {

// The same on a bitmap of any pixel format, which is not changed (it is read
// through a 24-bit copy): the result is a new 24-bit bitmap of NewWidth x
// NewHeight, owned by the caller. A side of the source or of the result below
// 1 raises EResampleError "<name>: Invalid Size" before anything is made.
std::unique_ptr<TBitmap> ResampleBilinear(TBitmap& source, int32_t newWidth, int32_t newHeight);
std::unique_ptr<TBitmap> ResampleAreaAverage(TBitmap& source, int32_t newWidth, int32_t newHeight);
std::unique_ptr<TBitmap> ResampleAreaBilinear(TBitmap& source, int32_t newWidth, int32_t newHeight);

}  // namespace rvfilter
#endif
