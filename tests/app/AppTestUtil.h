// Helpers shared by the main-window tests.
#pragma once

#include <windows.h>

#include <memory>

#include "dib/DwDIB.h"
#include "lib/gfx/Graphics.h"

// A 24-bit picture of w x h filled with one colour.
inline std::unique_ptr<TDwDIB> SolidPicture(int w, int h, COLORREF colour) {
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(w, h);
  bmp.Canvas().Brush.SetColor(static_cast<TColor>(colour));
  RECT r{0, 0, w, h};
  bmp.Canvas().FillRect(r);
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&bmp);
  return dib;
}
