/*
 * Wraps the portable resampling cores for bitmaps. The source is copied and converted to 24 bits,
 * and a new 24-bit result of the requested size is made. Row tables of both are built from their
 * scan lines, the chosen core fills the result, and the result is returned to the caller.
 */
#include <windows.h>

#include "filters/BitmapUtils.h"
#include "lib/gfx/Graphics.h"

namespace rvfilter {

namespace {

// Row table of a 24-bit bitmap, top row first.
TPixelRows RowsOfBitmap(TBitmap& bitmap) {
  TPixelRows p;
  p.Width = bitmap.Width();
  p.Height = bitmap.Height();
  p.BitCount = 24;
  p.Rows.resize(size_t(p.Height));
  for (int32_t y = 0; y < p.Height; ++y) p.Rows[size_t(y)] = static_cast<uint8_t*>(bitmap.ScanLine(y));
  return p;
}

using Core = void (*)(const TPixelRows&, TPixelRows&);

std::unique_ptr<TBitmap> Resample(TBitmap& source, int32_t newWidth, int32_t newHeight, Core core,
                                  const wchar_t* name) {
  // The sizes are checked before the copy and the result are made, so a bad size throws without
  // allocating anything.
  if (source.Width() < 1 || source.Height() < 1 || newWidth < 1 || newHeight < 1)
    throw EResampleError(std::wstring(name) + L": Invalid Size");
  TBitmap copy;
  // The source itself is never converted; only this copy is brought to the blue-green-red rows the
  // cores read.
  copy.Assign(&source);
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  auto result = std::make_unique<TBitmap>();
  result->SetPixelFormat(TPixelFormat::pf24bit);
  result->SetWidth(newWidth);
  result->SetHeight(newHeight);
  // Both row tables point into the bitmaps' own pixel memory, so neither bitmap may change size or
  // format before the core has run.
  const TPixelRows src = RowsOfBitmap(copy);
  TPixelRows dest = RowsOfBitmap(*result);
  core(src, dest);
  result->Changed(result.get());
  return result;
}

}  // namespace

std::unique_ptr<TBitmap> ResampleBilinear(TBitmap& source, int32_t newWidth, int32_t newHeight) {
  // The name resolves to the TPixelRows overload, chosen by Core's pointer type; the other two
  // wrappers resolve the same way.
  return Resample(source, newWidth, newHeight, ResampleBilinear, L"ResampleBilinear");
}

std::unique_ptr<TBitmap> ResampleAreaAverage(TBitmap& source, int32_t newWidth, int32_t newHeight) {
  return Resample(source, newWidth, newHeight, ResampleAreaAverage, L"ResampleAreaAverage");
}

std::unique_ptr<TBitmap> ResampleAreaBilinear(TBitmap& source, int32_t newWidth, int32_t newHeight) {
  return Resample(source, newWidth, newHeight, ResampleAreaBilinear, L"ResampleAreaBilinear");
}

}  // namespace rvfilter
