/*
 * Converts between the image container record exchanged with loader DLLs and linear bitmaps, and
 * turns a DLL result code into an exception. Loading checks the container's row layout before
 * copying anything, then either interleaves planar samples into 24-bit pixels or copies the rows
 * of a packed format. Saving makes the rows tight and points the container at the bitmap's own
 * pixel and palette memory.
 */
#include "formats/linear/BitmapConversion.h"

#include <cstring>

namespace linear {

namespace {

[[noreturn]] void DataError() { throw ELinearBitmap(L"Error in bitmap data"); }

// The container's rows must exist and hold Width pixels each; their extent
// must fit in the address space.
void CheckRows(const TImageContainer& c, int64_t rowBytes, int64_t rowStep, int64_t rows) {
  if (c.Width < 1 || c.Height < 1 || !c.Pixels) DataError();
  if (rowStep < rowBytes) DataError();
  // The whole extent must stay within 32 bits: 100000-byte rows times 30000 rows, for example, is
  // rejected.
  if (rowStep * rows > INT32_MAX) DataError();
}

}  // namespace

void ContainerToLinearBitmap(TLinearBitmap& bitmap, const TImageContainer& c) {
  const int32_t n = c.Format & 15;
  const bool planar = (c.Format & kContainerPlanar) != 0;
  if (n == 0) throw ELinearBitmap(L"Unsupported bitmap format");
  const auto* pixels = static_cast<const uint8_t*>(c.Pixels);

  if (planar && c.Format != kContainerGray16 && n >= 2 && n <= 4) {
    // Plane k (k < 3) fills byte k of every pixel; planes are Width x Height bytes each.
    const int64_t plane = int64_t{c.Width} * c.Height;
    // All n planes are checked as one block of Height*n rows, each Width bytes apart.
    CheckRows(c, c.Width, c.Width, int64_t{c.Height} * n);
    bitmap.New(c.Width, c.Height, lpf24Bit);
    // With two planes only bytes 0 and 1 of each pixel are written, so zeroing keeps byte 2 at 0.
    if (n == 2) bitmap.FillBytes(0);
    // A fourth plane is never read.
    const int32_t planes = n < 3 ? n : 3;
    for (int32_t k = 0; k < planes; ++k) {
      const uint8_t* src = pixels + k * plane;
      for (int32_t y = 0; y < c.Height; ++y) {
        uint8_t* dst = bitmap.ScanLine(y) + k;
        const uint8_t* row = src + int64_t{y} * c.Width;
        for (int32_t x = 0; x < c.Width; ++x) dst[x * 3] = row[x];
      }
    }
    return;
  }

  uint8_t format;
  int32_t size;
  if (c.Format == kContainerGray16) {
    format = lpf16BitGray;
    size = 2;
  } else if (n == 1) {
    format = lpf8Bit;
    size = 1;
  } else if (c.Format == 3) {
    format = lpf24Bit;
    size = 3;
  } else if (c.Format == 4) {
    format = lpf32Bit;
    size = 4;
  } else {
    throw ELinearBitmap(L"Unsupported pixel format");
  }
  CheckRows(c, int64_t{c.Width} * size, c.BytesPerLine, c.Height);
  bitmap.New(c.Width, c.Height, format);
  for (int32_t y = 0; y < c.Height; ++y)
    std::memcpy(bitmap.ScanLine(y), pixels + int64_t{y} * c.BytesPerLine, static_cast<size_t>(c.Width) * size);
  if (format == lpf8Bit) std::memcpy(bitmap.Palette, c.Palette ? c.Palette : GrayPalette, 768);
  // The 32-bit rows are copied as they are, then the bitmap is switched to 24-bit.
  if (format == lpf32Bit) bitmap.SetPixelFormat(lpf24Bit);
}

void LinearBitmapToContainer(TLinearBitmap& bitmap, TImageContainer& c) {
  std::memset(&c, 0, sizeof c);
  if (!bitmap.Present || (bitmap.PixelFormat != lpf8Bit && bitmap.PixelFormat != lpf24Bit))
    throw ELinearBitmap(L"Unsupported pixel format");
  // After compacting, BytesPerLine is exactly Width*PixelSize.
  bitmap.Compact();
  c.Width = bitmap.Width;
  c.Height = bitmap.Height;
  c.BytesPerLine = bitmap.Width * bitmap.PixelSize;
  c.Format = bitmap.PixelFormat == lpf8Bit ? 1 : 3;
  c.Pixels = bitmap.Map;
  c.Palette = bitmap.PixelFormat == lpf8Bit ? bitmap.Palette : nullptr;
}

void RaiseLoaderError(int code, const std::wstring& text) {
  switch (code) {
    case 0: return;
    case 2: throw Exception(L"Unable to open file");
    case 3: throw Exception(L"Error in bitmap data");
    case 4: throw Exception(L"Unsupported pixel format");
    case 5: throw Exception(L"Unable to close file");
    default: {
      std::wstring s = text.empty() ? std::wstring(L"Process failed: %d") : text;
      const size_t at = s.find(L"%d");
      // Only the first "%d" is replaced: code 7 with empty text gives "Process failed: 7".
      if (at != std::wstring::npos) s.replace(at, 2, std::to_wstring(code));
      throw Exception(s);
    }
  }
}

}  // namespace linear
