/*
 * Implements the link label, which opens its URL through the shell, and the track bar, whose
 * selection range is a window style fixed when the window is created. It also reads a file's fixed
 * version information into four numbers and a "major.minor" text.
 */
#include "app/settings/VqWidgets.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

TVqURLShortcut::TVqURLShortcut() {
  SetFontColor(clBlue);
  SetFontUnderline(true);
  SetCursor(TCursor::crHandPoint);
}

// ClickColor is painted before the shell call, so it shows while the URL opens. The old colour
// comes back on both paths, and OnClick runs only when OpenURL returns without throwing.
void TVqURLShortcut::Click() {
  TColor old = FontColor();
  SetFontColor(ClickColor);
  Repaint();
  try {
    OpenURL();
  } catch (...) {
    SetFontColor(old);
    throw;
  }
  SetFontColor(old);
  TLabel::Click();
}

void TVqURLShortcut::OpenURL() { ShellExecuteW(nullptr, nullptr, URL.c_str(), nullptr, nullptr, SW_SHOW); }

void TTrackEx::SetSelectRange(bool v) {
  if (v == selectRange_) return;
  selectRange_ = v;
  // TBS_ENABLESELRANGE is a creation style, so the window is rebuilt, and CreateParams then drops
  // or keeps the style.
  RecreateWnd();
}

void TTrackEx::CreateParams(TCreateParams& p) {
  TTrackBar::CreateParams(p);
  if (!selectRange_) p.Style &= ~static_cast<DWORD>(TBS_ENABLESELRANGE);
}

bool GetFileVersionWords(const std::wstring& fileName, int (&words)[4]) {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &dummy);
  if (size == 0) return false;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info) return false;
  // Each 16-bit part keeps only its low byte, so a part above 255 wraps: 300 becomes 44.
  words[0] = HIWORD(info->dwFileVersionMS) & 0xFF;
  words[1] = LOWORD(info->dwFileVersionMS) & 0xFF;
  words[2] = HIWORD(info->dwFileVersionLS) & 0xFF;
  words[3] = LOWORD(info->dwFileVersionLS) & 0xFF;
  return true;
}

std::wstring GetVersionString(const std::wstring& fileName) {
  int w[4];
  if (!GetFileVersionWords(fileName, w)) return L"";
  return std::to_wstring(w[0]) + L"." + std::to_wstring(w[1]);
}
