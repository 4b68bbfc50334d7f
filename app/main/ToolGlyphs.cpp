#include "app/main/ToolGlyphs.h"
#include "lib/gfx/GdiHandles.h"

#include <cstdint>
#include <cstring>

// Made by cmake/MakeToolIcons.cmake: the names and 16 x 16 RGBA pixels, top row first.
extern const int kToolIconCount;
extern const char* const kToolIconNames[];
extern const uint8_t kToolIconPixels[];

namespace {
constexpr int kSide = 16;
constexpr COLORREF kKey = RGB(255, 0, 255);  // the mask colour; no Tango picture uses pure magenta

int FindIcon(const std::string& name) {
  for (int i = 0; i < kToolIconCount; ++i)
    if (name == kToolIconNames[i]) return i;
  return -1;
}
}  // namespace

std::vector<std::string> ToolIconNames() { return {kToolIconNames, kToolIconNames + kToolIconCount}; }

int AddToolIcon(TImageList& list, const std::string& name) {
  const int index = FindIcon(name);
  if (index < 0 || list.Width() != kSide || list.Height() != kSide) return -1;
  uint32_t* bits = nullptr;
  HBITMAP bmp = CreateTopDownSection32(nullptr, kSide, kSide, &bits);
  if (!bmp) return -1;
  // Half-transparent edges are blended with the button face the bars are drawn on;
  // mostly transparent pixels become the mask colour.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const int fr = GetRValue(face), fg = GetGValue(face), fb = GetBValue(face);
  const uint8_t* src = kToolIconPixels + static_cast<size_t>(index) * kSide * kSide * 4;
  auto* dst = reinterpret_cast<uint8_t*>(bits);
  for (int p = 0; p < kSide * kSide; ++p, src += 4, dst += 4) {
    const int a = src[3];
    if (a < 96) {
      dst[0] = GetBValue(kKey), dst[1] = GetGValue(kKey), dst[2] = GetRValue(kKey);
    } else {
      dst[2] = static_cast<uint8_t>((src[0] * a + fr * (255 - a)) / 255);
      dst[1] = static_cast<uint8_t>((src[1] * a + fg * (255 - a)) / 255);
      dst[0] = static_cast<uint8_t>((src[2] * a + fb * (255 - a)) / 255);
    }
    dst[3] = 0;
  }
  const int i = list.AddMasked(bmp, kKey);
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
