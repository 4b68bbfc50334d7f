#include "lib/ui/UiTypes.h"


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
