// For probe programs: the message box a program shows (a visible dialog of the
// standard class owned by the program's GUI thread) and the text in it.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

namespace probe {

struct TFindBox {
  DWORD thread;
  HWND found;
};

inline BOOL CALLBACK FindBoxProc(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<TFindBox*>(l);
  wchar_t cls[16];
  GetClassNameW(w, cls, 16);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == f->thread) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

inline BOOL CALLBACK BoxTextProc(HWND w, LPARAM l) {
  wchar_t cls[16];
  GetClassNameW(w, cls, 16);
  if (_wcsicmp(cls, L"Static") == 0) {
    wchar_t text[512];
    if (GetWindowTextW(w, text, 512) > 0) {
      *reinterpret_cast<std::wstring*>(l) = text;
      return FALSE;
    }
  }
  return TRUE;
}

// The message box of the program whose main window is MAIN, or 0.
inline HWND MessageBoxOf(HWND main) {
  if (!main) return nullptr;
  TFindBox f{GetWindowThreadProcessId(main, nullptr), nullptr};
  EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The first non-empty static text of a box (its message).
inline std::wstring BoxText(HWND box) {
  std::wstring text;
  EnumChildWindows(box, BoxTextProc, reinterpret_cast<LPARAM>(&text));
  return text;
}

}  // namespace probe
