// Tests that keep a screenshot to look at: the screen under a window, saved
// as a 24-bit BMP file.
#pragma once

#include <windows.h>

#include <string>

#include "lib/gfx/Graphics.h"

inline void SaveScreenOf(HWND w, const std::wstring& path) {
  RECT r;
  GetWindowRect(w, &r);
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(b.Canvas().Handle(), 0, 0, b.Width(), b.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  b.SaveToFile(path);
}
