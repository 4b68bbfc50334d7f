// Test driver for the TWAIN source manager's source-selection dialog (a
// visible dialog with a list box), from another process.
//   twain_probe sources        -> the list's entries, one per line, the
//                                 selected one marked with "*"; exit 1 when
//                                 no such dialog is shown
//   twain_probe button ID      -> "X Y": the screen centre of the dialog's
//                                 button ID (1 OK, 2 Cancel), for a click
//                                 with xdotool
//   twain_probe caption        -> the caption of a shown message box (a
//                                 dialog without a list box); exit 1: none
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct TFind {
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK FindChildProc(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<TFind*>(l);
  wchar_t cls[64];
  GetClassNameW(w, cls, 64);
  if (_wcsicmp(cls, f->cls) != 0 || !IsWindowVisible(w)) return TRUE;
  f->found = w;
  return FALSE;
}

HWND FindChild(HWND parent, const wchar_t* cls) {
  TFind f{cls, nullptr};
  EnumChildWindows(parent, FindChildProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

struct TFindDialog {
  bool withList;
  HWND found;
};

BOOL CALLBACK FindDialogProc(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<TFindDialog*>(l);
  wchar_t cls[16];
  GetClassNameW(w, cls, 16);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && (FindChild(w, L"ListBox") != nullptr) == f->withList) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

// The selection dialog (with a list box) or a message box (without).
HWND Dialog(bool withList) {
  TFindDialog f{withList, nullptr};
  EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

void PrintUtf8(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring cmd = argv[1];
  if (cmd == L"caption") {
    HWND box = Dialog(false);
    if (!box) return 1;
    wchar_t text[256] = L"";
    GetWindowTextW(box, text, 256);
    PrintUtf8(text);
    return 0;
  }
  HWND dialog = Dialog(true);
  if (!dialog) return 1;
  if (cmd == L"sources") {
    HWND list = FindChild(dialog, L"ListBox");
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[512] = L"";
      if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 511)
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      PrintUtf8((i == selected ? L"*" : L"") + std::wstring(text));
    }
    return 0;
  }
  if (cmd == L"button" && argc >= 3) {
    HWND button = GetDlgItem(dialog, _wtoi(argv[2]));
    if (!button || !IsWindowVisible(button)) return 1;
    RECT r;
    GetWindowRect(button, &r);
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
  }
  return 2;
}
