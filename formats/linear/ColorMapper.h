// Colour models that image-loader DLLs may deliver instead of RGB ("YCbCr",
// "Lab"), converted pixel by pixel on 24-bit linear bitmaps.
#pragma once

#include "formats/linear/LinarBitmap.h"

namespace linear {

// Three rows of three factors and an offset: out_i = sum_j M[i][j] in_j + M[i][3].
struct TColorMatrix {
  double M[3][4];
};

// The exact inverse of an affine colour matrix (the 3 x 3 part through its
// adjugate and determinant, offsets = minus the inverse times the old ones),
// in double precision. A singular matrix raises ELinearBitmap.
TColorMatrix InvertColorMatrix(const TColorMatrix& m);

// RGB to YCbCr (offsets 0, 127.5, 127.5) and its inverse, computed once.
const TColorMatrix& RGBToYCbCrMatrix();
const TColorMatrix& YCbCrToRGBMatrix();

// (first, second, third) components of a pixel to red, green, blue (unrounded).
using TColorFunction = void (*)(double c1, double c2, double c3, double& r, double& g, double& b);
// Lab bytes (l, a, b) to RGB without gamma correction, white point D65.
void LabToRGB(double l, double a, double b, double& r, double& g, double& bl);

// Every pixel of a 24-bit Bitmap, read as (byte 2, byte 1, byte 0), converted
// and written back as red to byte 2, green to byte 1, blue to byte 0, rounded
// to the nearest integer (halves to even) and clamped to 0..255. Into Dest
// (made 24-bit of the same size) or in place when Dest is null or Bitmap.
// Pictures of other formats are left as they are.
void ConvertColorsByMatrix(TLinearBitmap& bitmap, const TColorMatrix& matrix, TLinearBitmap* dest);
void ConvertColorsByFunction(TLinearBitmap& bitmap, TColorFunction function, TLinearBitmap* dest);

}  // namespace linear
