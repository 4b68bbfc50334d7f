#include "lib/ui/UiTypes.h"

#include <cwctype>
#include <utility>

HCURSOR CursorHandle(TCursor c) {
  LPCWSTR id = IDC_ARROW;
  switch (c) {
    case TCursor::crDefault:
    case TCursor::crArrow: id = IDC_ARROW; break;
    case TCursor::crCross: id = IDC_CROSS; break;
    case TCursor::crHandPoint: id = IDC_HAND; break;
    case TCursor::crSizeNS: id = IDC_SIZENS; break;
    case TCursor::crSizeWE:
    case TCursor::crHSplit: id = IDC_SIZEWE; break;
    case TCursor::crSizeNESW: id = IDC_SIZENESW; break;
    case TCursor::crSizeNWSE: id = IDC_SIZENWSE; break;
    case TCursor::crSizeAll: id = IDC_SIZEALL; break;
  }
  return LoadCursorW(nullptr, id);
}

TShortCut ShortCut(WORD key, TShiftState shift) {
  TShortCut sc = static_cast<TShortCut>(key & 0xFF);
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift) {
  key = sc & 0xFF;
  shift = 0;
  if (sc & scShift) shift |= ssShift;
  if (sc & scCtrl) shift |= ssCtrl;
  if (sc & scAlt) shift |= ssAlt;
}

namespace {
// Fixed key names, so that texts do not depend on the keyboard layout or language.
const std::pair<WORD, const wchar_t*> kKeyNames[] = {
    {VK_BACK, L"BkSp"}, {VK_TAB, L"Tab"},    {VK_ESCAPE, L"Esc"}, {VK_RETURN, L"Enter"}, {VK_SPACE, L"Space"},
    {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"}, {VK_END, L"End"},    {VK_HOME, L"Home"},    {VK_LEFT, L"Left"},
    {VK_UP, L"Up"},      {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"}, {VK_INSERT, L"Ins"},  {VK_DELETE, L"Del"},
};

std::wstring KeyName(WORD key) {
  for (const auto& kn : kKeyNames)
    if (kn.first == key) return kn.second;
  if (key >= VK_F1 && key <= VK_F24) return L"F" + std::to_wstring(key - VK_F1 + 1);
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::wstring(1, static_cast<wchar_t>(key));
  return L"";
}

std::wstring Lower(std::wstring s) {
  for (auto& ch : s) ch = static_cast<wchar_t>(std::towlower(ch));
  return s;
}
}  // namespace

std::wstring ShortCutToText(TShortCut sc) {
  std::wstring name = KeyName(sc & 0xFF);
  if (name.empty()) return L"";
  std::wstring out;
  if (sc & scShift) out += L"Shift+";
  if (sc & scCtrl) out += L"Ctrl+";
  if (sc & scAlt) out += L"Alt+";
  return out + name;
}

TShortCut TextToShortCut(const std::wstring& text) {
  std::wstring rest = text;
  TShortCut mods = 0;
  for (;;) {
    std::wstring low = Lower(rest);
    if (low.rfind(L"shift+", 0) == 0) {
      mods |= scShift;
      rest = rest.substr(6);
    } else if (low.rfind(L"ctrl+", 0) == 0) {
      mods |= scCtrl;
      rest = rest.substr(5);
    } else if (low.rfind(L"alt+", 0) == 0) {
      mods |= scAlt;
      rest = rest.substr(4);
    } else {
      break;
    }
  }
  if (rest.empty()) return 0;
  std::wstring low = Lower(rest);
  for (WORD k = 1; k < 256; ++k) {
    std::wstring n = KeyName(k);
    if (!n.empty() && Lower(n) == low) return static_cast<TShortCut>(mods | k);
  }
  return 0;
}

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState MouseShiftState(WPARAM wp) {
  TShiftState s = 0;
  if (wp & MK_SHIFT) s |= ssShift;
  if (wp & MK_CONTROL) s |= ssCtrl;
  if (wp & MK_LBUTTON) s |= ssLeft;
  if (wp & MK_RBUTTON) s |= ssRight;
  if (wp & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

std::wstring GetShortHint(const std::wstring& hint) {
  size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(0, bar);
}

std::wstring GetLongHint(const std::wstring& hint) {
  size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(bar + 1);
}
