/*
 * Draws tool-button pictures with GDI. AddToolGlyph paints a memory bitmap of the image list's
 * size: a one-pixel button-face border, an inner fill in the given colour, and the text in white
 * in the default UI font, centred. It then adds the bitmap to the list. UiTextWidth measures text
 * in that same font on the screen's DC.
 */
#include "app/ToolGlyphs.h"

int AddToolGlyph(TImageList& list, const std::wstring& text, COLORREF ground) {
  const int w = list.Width(), h = list.Height();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, w, h};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &r, face);
  DeleteObject(face);
  RECT inner{1, 1, w - 1, h - 1};
  HBRUSH b = CreateSolidBrush(ground);
  FillRect(dc, &inner, b);
  DeleteObject(b);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  HGDIOBJ oldFont = SelectObject(dc, DefaultUiFont());
  // The length -1 makes DrawTextW read the string up to its terminator, and DT_NOPREFIX draws an
  // ampersand as itself rather than as an underline marker.
  DrawTextW(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  SelectObject(dc, old);
  DeleteDC(dc);
  const int i = list.Add(bmp);
  DeleteObject(bmp);
  return i;
}

int UiTextWidth(const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, DefaultUiFont());
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return s.cx;
}
