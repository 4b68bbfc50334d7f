// Resamplers: scale a 24-bit picture to a new width and height. All three work
// in floating point per channel and round each result to the nearest integer
// (halves to even).
//   ResampleBilinear     enlarging: bilinear between the four nearest pixels;
//   ResampleAreaAverage  reducing: the area-weighted mean of the covered pixels;
//   ResampleAreaBilinear both ways: the covered area measured between pixel
//                        centres, each covered cell by its bilinear value.
// Portable: source and result are row tables of 24-bit rows (blue, green, red).
#pragma once

#include "filters/RVFilterCore.h"

RV_DECLARE_EXCEPTION(EResampleError, Exception)

namespace rvfilter {

// Dest must be 24 bits and already have the target size. A source or target
// side below 1 raises EResampleError "<name>: Invalid Size".
void ResampleBilinear(const TPixelRows& src, TPixelRows& dest);
void ResampleAreaAverage(const TPixelRows& src, TPixelRows& dest);
void ResampleAreaBilinear(const TPixelRows& src, TPixelRows& dest);

}  // namespace rvfilter
