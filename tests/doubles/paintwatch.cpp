// paintwatch: a test program that repaints its window continuously and
// records every mouse button, wheel, key and focus change it receives, for
// the selection tests (what the user does while selecting must reach no other
// program). A bordered pop-up window whose client area holds a child pane;
// both repaint every 15 ms with a fixed pattern, pattern A, or pattern B while
// the flip file exists.
//
// Usage:
//   paintwatch LOG [--left X] [--top Y] [--flip FILE]
//       runs the window; LOG gets one line per event:
//         "ready"                   after the first paint
//         "phase A" / "phase B"     after the pattern changed and was painted
//         "input NAME VALUE"        a button, wheel or key message (VALUE: wParam)
//         "focus in" / "focus out"  the window got or lost the keyboard focus
//   paintwatch --query rects     "WL WT WR WB CL CT CR CB PL PT PR PB": the window, its
//                                client area and the pane in screen coordinates
//   paintwatch --query overlay   "up" while a selection overlay of the capture program is shown, else "none"
//   paintwatch --query focus     "yes" when the paintwatch window is the foreground window, else "no"
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 240;
constexpr RECT kPane{40, 50, 200, 150};  // child pane, client coordinates
constexpr UINT kRepaintMs = 15;

FILE* g_log = nullptr;
std::wstring g_flipFile;
bool g_phaseB = false;
bool g_phaseLogged = false;
bool g_ready = false;
HWND g_pane = nullptr;

void Log(const char* fmt, const char* a = "", unsigned long v = 0) {
  if (!g_log) return;
  std::fprintf(g_log, fmt, a, v);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

// The pattern: diagonal bands and a grid whose colours depend on the phase.
COLORREF PatternColor(int x, int y, bool pane) {
  const int band = ((x + y) / 12) % 6;
  static const COLORREF a[6] = {RGB(200, 40, 40),  RGB(40, 160, 60), RGB(30, 60, 200),
                                RGB(230, 200, 40), RGB(20, 20, 20),  RGB(240, 240, 240)};
  static const COLORREF b[6] = {RGB(90, 10, 140),   RGB(250, 120, 0), RGB(0, 200, 200),
                                RGB(120, 120, 120), RGB(255, 0, 255), RGB(0, 90, 0)};
  COLORREF c = g_phaseB ? b[band] : a[band];
  if (pane && (x % 16 == 0 || y % 16 == 0)) c = RGB(255, 255, 255) ^ c;
  return c;
}

// The pattern of one phase for the window (Pane false) or the pane, made once
// into a memory bitmap of the client size; every paint copies all of it.
HDC PatternDc(HWND wnd, bool pane) {
  static HDC cache[2][2] = {};
  HDC& dc = cache[pane][g_phaseB];
  if (dc) return dc;
  RECT rc;
  GetClientRect(wnd, &rc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = rc.right;
  bi.bmiHeader.biHeight = -rc.bottom;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  auto* px = static_cast<DWORD*>(bits);
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x) {
      const COLORREF c = PatternColor(x, y, pane);
      px[y * rc.right + x] = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
    }
  dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bmp);
  return dc;
}

void PaintPattern(HWND wnd, bool pane) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT rc;
  GetClientRect(wnd, &rc);
  if (HDC src = PatternDc(wnd, pane)) BitBlt(dc, 0, 0, rc.right, rc.bottom, src, 0, 0, SRCCOPY);
  EndPaint(wnd, &ps);
}

const char* InputName(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP: return "WM_XBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_NCLBUTTONDOWN: return "WM_NCLBUTTONDOWN";
    case WM_NCRBUTTONDOWN: return "WM_NCRBUTTONDOWN";
    default: return nullptr;
  }
}

bool LogInput(UINT msg, WPARAM w) {
  const char* name = InputName(msg);
  if (!name) return false;
  Log("input %s %lu", name, static_cast<unsigned long>(w));
  return true;
}

LRESULT CALLBACK PaneProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (LogInput(msg, w)) return msg == WM_MOUSEWHEEL ? 0 : DefWindowProcW(wnd, msg, w, l);
  if (msg == WM_PAINT) {
    PaintPattern(wnd, true);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(wnd, msg, w, l);
}

LRESULT CALLBACK MainProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (LogInput(msg, w)) return DefWindowProcW(wnd, msg, w, l);
  switch (msg) {
    case WM_TIMER: {
      const bool b = !g_flipFile.empty() && GetFileAttributesW(g_flipFile.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (b != g_phaseB) {
        g_phaseB = b;
        g_phaseLogged = false;
      }
      // Everything is painted again on every tick, changed or not.
      InvalidateRect(wnd, nullptr, FALSE);
      InvalidateRect(g_pane, nullptr, FALSE);
      UpdateWindow(wnd);
      UpdateWindow(g_pane);
      if (!g_ready) {
        g_ready = true;
        Log("ready");
      }
      if (!g_phaseLogged) {
        g_phaseLogged = true;
        GdiFlush();
        Log(g_phaseB ? "phase B" : "phase A");
      }
      return 0;
    }
    case WM_PAINT: PaintPattern(wnd, false); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS: Log("focus in"); return 0;
    case WM_KILLFOCUS: Log("focus out"); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(wnd, msg, w, l);
  }
}

int Query(const std::wstring& what) {
  if (what == L"rects") {
    HWND w = FindWindowW(L"RvPaintWatch", nullptr);
    HWND p = w ? FindWindowExW(w, nullptr, L"RvPaintWatchPane", nullptr) : nullptr;
    RECT wr, cr, pr;
    if (!p || !GetWindowRect(w, &wr) || !GetClientRect(w, &cr) || !GetWindowRect(p, &pr)) return 2;
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&cr), 2);
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", wr.left, wr.top, wr.right, wr.bottom, cr.left,
                cr.top, cr.right, cr.bottom, pr.left, pr.top, pr.right, pr.bottom);
    return 0;
  }
  if (what == L"overlay") {
    HWND o = FindWindowW(L"RvSelectOverlay", nullptr);
    std::puts(o && IsWindowVisible(o) ? "up" : "none");
    return 0;
  }
  if (what == L"focus") {
    wchar_t cls[64] = L"";
    GetClassNameW(GetForegroundWindow(), cls, 64);
    std::puts(std::wcscmp(cls, L"RvPaintWatch") == 0 ? "yes" : "no");
    return 0;
  }
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc > 2 && std::wstring(argv[1]) == L"--query") return Query(argv[2]);
  if (argc < 2) return 1;
  int left = 600, top = 300;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::wstring opt = argv[i];
    if (opt == L"--left") left = _wtoi(argv[i + 1]);
    if (opt == L"--top") top = _wtoi(argv[i + 1]);
    if (opt == L"--flip") g_flipFile = argv[i + 1];
  }
  g_log = _wfopen(argv[1], L"wb");  // lines end in LF only, for the scripts
  if (!g_log) return 2;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"RvPaintWatch";
  RegisterClassExW(&wc);
  wc.lpfnWndProc = PaneProc;
  wc.lpszClassName = L"RvPaintWatchPane";
  RegisterClassExW(&wc);

  const DWORD style = WS_POPUP | WS_DLGFRAME;
  RECT r{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRect(&r, style, FALSE);
  HWND wnd = CreateWindowExW(0, L"RvPaintWatch", L"paintwatch", style, left, top, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, inst, nullptr);
  g_pane = CreateWindowExW(0, L"RvPaintWatchPane", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, kPane.left, kPane.top,
                           kPane.right - kPane.left, kPane.bottom - kPane.top, wnd, nullptr, inst, nullptr);
  ShowWindow(wnd, SW_SHOW);
  SetTimer(wnd, 1, kRepaintMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::fclose(g_log);
  return 0;
}
