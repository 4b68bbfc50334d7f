#include "import/twain/TwainDIB.h"

#include "import/twain/Twain.h"
#include "lib/gfx/Graphics.h"
#include "lib/rtl/SysUtils.h"

std::unique_ptr<TDwDIB> MakeDIBFromTwain(HGLOBAL dib) {
  const int32_t width = TWAIN_GetDibWidth(dib);
  const int32_t height = TWAIN_GetDibHeight(dib);
  if (width <= 0 || height <= 0) throw Exception(L"TWAIN: the source sent no valid picture");
  // 24 bits whatever the display: on a palette display a device bitmap
  // would reduce a scanned photo to the system palette.
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  TWAIN_PaintDib(bitmap.Canvas().Handle(), 0, 0, width, height, dib, 0, 0);
  auto picture = std::make_unique<TDwDIB>();
  picture->Assign(&bitmap);
  return picture;
}
