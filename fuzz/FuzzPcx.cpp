// Bytes in, a picture or the PCX reader's error out.
#include <cstddef>
#include <cstdint>

#include "formats/linear/PCXLoader.h"
#include "lib/rtl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps each run small: pictures above 2^22 pixels are left to the tests
  // (the size checks are the same at any size).
  if (size >= 128) {
    auto s16 = [&](size_t at) { return int32_t(int16_t(data[at] | data[at + 1] << 8)); };
    const int64_t w = int64_t(s16(8)) - s16(4) + 1, h = int64_t(s16(10)) - s16(6) + 1, bpl = s16(66);
    if (w * h > (int64_t(1) << 22) || bpl * h > (int64_t(1) << 22)) return 0;
  }
  TReadOnlyMemoryStream stream(data, size);
  linear::THostFilterStream host(stream);
  linear::TLinearBitmap bitmap;
  try {
    linear::PCXLoader().LoadFromStream(host, L"PCX", bitmap);
    volatile uint8_t sink = 0;
    for (int32_t y = 0; y < bitmap.Height; ++y) sink = sink + bitmap.ScanLine(y)[bitmap.BytesPerLine - 1];
    if (bitmap.Palette) sink = sink + bitmap.Palette[767];
  } catch (const Exception&) {
  }
  return 0;
}
