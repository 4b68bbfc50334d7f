/*
 * Converts the pixels of 24-bit linear bitmaps from other colour models into RGB. The conversion
 * is done either by an affine matrix or by a per-pixel function. Both forms share one loop, which
 * reads three components, calls the conversion, and rounds and clamps the results to bytes. The
 * YCbCr-to-RGB matrix is built on its first call by inverting the RGB-to-YCbCr matrix, and it is
 * kept from then on.
 */
#include "formats/linear/ColorMapper.h"

#include <cmath>

namespace linear {

namespace {

// NaN gives 0, because !(NaN > 0) holds. 127.5 gives 128, 126.5 gives 126, -3 gives 0 and 300
// gives 255.
uint8_t ToByte(double v) {
  const double r = std::nearbyint(v);  // halves to even in the default rounding mode
  if (!(r > 0)) return 0;
  if (r > 255) return 255;
  return static_cast<uint8_t>(r);
}

// Runs Convert over every pixel of a 24-bit picture into Dest (or in place).
template <class Convert>
void ConvertPixels(TLinearBitmap& bitmap, TLinearBitmap* dest, Convert convert) {
  if (!bitmap.Present || bitmap.PixelFormat != lpf24Bit) return;
  TLinearBitmap* out = dest ? dest : &bitmap;
  // A separate destination is reallocated at the source's size. When dest is the bitmap itself,
  // the work is done in place, as with null.
  if (out != &bitmap) out->New(bitmap.Width, bitmap.Height, lpf24Bit);
  for (int32_t y = 0; y < bitmap.Height; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = out->ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width; ++x) {
      double r, g, b;
      // Components go in as (byte 2, byte 1, byte 0), and results are written back to the same
      // positions.
      convert(static_cast<double>(src[x * 3 + 2]), static_cast<double>(src[x * 3 + 1]), static_cast<double>(src[x * 3]),
              r, g, b);
      dst[x * 3 + 2] = ToByte(r);
      dst[x * 3 + 1] = ToByte(g);
      dst[x * 3] = ToByte(b);
    }
  }
}

}  // namespace

TColorMatrix InvertColorMatrix(const TColorMatrix& m) {
  const auto& a = m.M;
  // Cofactors of the 3 x 3 part.
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double c10 = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
  const double c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  const double c12 = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
  const double c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  const double c21 = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
  const double c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  // The determinant, expanded along the first row using the cofactors above.
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (det == 0) throw ELinearBitmap(L"Singular color matrix");
  // The inverse is the transposed cofactor matrix divided by the determinant.
  TColorMatrix r{};
  const double adj[3][3] = {{c00, c10, c20}, {c01, c11, c21}, {c02, c12, c22}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.M[i][j] = adj[i][j] / det;
  // The new offsets are minus the inverted 3 x 3 part applied to the old offset column.
  for (int i = 0; i < 3; ++i) r.M[i][3] = -(r.M[i][0] * a[0][3] + r.M[i][1] * a[1][3] + r.M[i][2] * a[2][3]);
  return r;
}

// The luma row sums to 1, so a grey pixel with r = g = b = v gives Y = v.
const TColorMatrix& RGBToYCbCrMatrix() {
  static const TColorMatrix m{
      {{0.299, 0.587, 0.114, 0}, {-0.16875, -0.33126, 0.5, 127.5}, {0.5, -0.41869, -0.08131, 127.5}}};
  return m;
}

const TColorMatrix& YCbCrToRGBMatrix() {
  // A function-local static, initialised once on first use.
  static const TColorMatrix m = InvertColorMatrix(RGBToYCbCrMatrix());
  return m;
}

void LabToRGB(double l, double a, double b, double& r, double& g, double& bl) {
  // Rescales the bytes: l = 255 gives L = 100, and a or b = 127.5 gives 0.
  const double L = l * 100.0 / 255.0;
  const double A = (a - 127.5) * 200.0 / 255.0;
  const double B = (b - 127.5) * 200.0 / 255.0;
  double Y = std::pow((L + 16.0) / 116.0, 3.0);
  // Below the threshold, Y comes from the linear segment of the curve instead of the cube.
  if (Y <= 0.008856) Y = L / 903.3;
  const double fy = Y <= 0.008856 ? 7.787 * Y + 16.0 / 116.0 : std::cbrt(Y);
  const double fx = A / 500.0 + fy;
  const double fz = fy - B / 200.0;
  double X = fx <= 0.206893 ? (fx - 16.0 / 116.0) / 7.787 : fx * fx * fx;
  double Z = fz <= 0.206893 ? (fz - 16.0 / 116.0) / 7.787 : fz * fz * fz;
  // Scales by the reference white's X and Z.
  X *= 0.950456;
  Z *= 1.088754;
  // Linear XYZ to RGB, scaled to 0..255 and left unrounded.
  r = (3.240479 * X - 1.53715 * Y - 0.498535 * Z) * 255.0;
  g = (-0.969256 * X + 1.875992 * Y + 0.041556 * Z) * 255.0;
  bl = (0.055648 * X - 0.204043 * Y + 1.057311 * Z) * 255.0;
}

void ConvertColorsByMatrix(TLinearBitmap& bitmap, const TColorMatrix& matrix, TLinearBitmap* dest) {
  const auto& m = matrix.M;
  ConvertPixels(bitmap, dest, [&m](double c1, double c2, double c3, double& r, double& g, double& b) {
    r = m[0][0] * c1 + m[0][1] * c2 + m[0][2] * c3 + m[0][3];
    g = m[1][0] * c1 + m[1][1] * c2 + m[1][2] * c3 + m[1][3];
    b = m[2][0] * c1 + m[2][1] * c2 + m[2][2] * c3 + m[2][3];
  });
}

// The function pointer is used directly as the per-pixel conversion.
void ConvertColorsByFunction(TLinearBitmap& bitmap, TColorFunction function, TLinearBitmap* dest) {
  ConvertPixels(bitmap, dest, function);
}

}  // namespace linear
