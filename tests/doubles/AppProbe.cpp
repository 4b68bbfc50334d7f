// Test driver: finds the running program's application window (class
// "TApplication", the program title) as a second instance does, reports its
// state, and minimises or ends the program through its window messages.
//   app_probe state          -> visible | iconic | hidden | none
//   app_probe minimize       -> minimise as the title bar's button would (MinimizeHide applies)
//   app_probe minimize-keep  -> minimise and show the application window again (still iconic)
//   app_probe exit           -> the main window's close box
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  HWND app = FindWindowW(L"TApplication", L"Ravelin - Light -");
  const wchar_t* cmd = argc > 1 ? argv[1] : L"state";
  if (wcscmp(cmd, L"state") == 0) {
    const char* s = !app ? "none" : !IsWindowVisible(app) ? "hidden" : IsIconic(app) ? "iconic" : "visible";
    std::printf("%s\n", s);
    return 0;
  }
  if (!app) return 2;
  if (wcscmp(cmd, L"minimize") == 0) {
    SendMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (wcscmp(cmd, L"minimize-keep") == 0) {
    SendMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShowWindow(app, SW_SHOWMINNOACTIVE);
  } else if (wcscmp(cmd, L"exit") == 0) {
    HWND main = FindWindowW(L"TMainForm", L"Ravelin - Light -");
    if (!main) return 2;
    // The title bar's close box (CloseButton on by default: the program ends).
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
  return 0;
}
