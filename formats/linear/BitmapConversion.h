// Pictures across the image-loader DLL boundary: the container record, its
// conversion to and from linear bitmaps, and the DLLs' result codes.
#pragma once

#include <cstdint>
#include <string>

#include "formats/linear/LinarBitmap.h"

namespace linear {

// The record a DLL fills (loading) or reads (saving).
struct TImageContainer {
  int32_t Width;
  int32_t Height;
  int32_t BytesPerLine;  // bytes of one row
  int32_t Format;        // low 4 bits: samples per pixel; 0x10 planar; 0x21 one 16-bit grey sample
  void* Pixels;          // rows from the top
  void* Palette;         // 768 bytes blue, green, red, or null
  char* Options;         // in: the loader's options text; out: the colour model's name
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(TImageContainer) == 28, "the DLL interface's container is 28 bytes");
#endif

constexpr int32_t kContainerPlanar = 0x10;
constexpr int32_t kContainerGray16 = 0x21;

// Fills Bitmap from a container: 16-bit grey, 8-bit (with the container's
// palette or the grey one), 24-bit, 32-bit (kept as 24-bit), planar 2 to 4
// samples (as 24-bit). Rows are read BytesPerLine apart; a container without
// pixels, with a side below 1 or rows shorter than Width pixels raises
// ELinearBitmap "Error in bitmap data"; Format 0 "Unsupported bitmap format";
// other formats "Unsupported pixel format".
void ContainerToLinearBitmap(TLinearBitmap& bitmap, const TImageContainer& container);

// Fills a zeroed container from an 8-bit (Format 1 with the palette) or 24-bit
// (Format 3) bitmap whose rows are made tight first; the container points into
// the bitmap. Other formats raise "Unsupported pixel format".
void LinearBitmapToContainer(TLinearBitmap& bitmap, TImageContainer& container);

// A DLL's result code as an exception: 0 nothing; 2 "Unable to open file";
// 3 "Error in bitmap data"; 4 "Unsupported pixel format"; 5 "Unable to close
// file"; any other code Text with "%d" replaced by the code ("Process failed:
// %d" when Text is empty).
void RaiseLoaderError(int code, const std::wstring& text);

}  // namespace linear
