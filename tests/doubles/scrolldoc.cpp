// scrolldoc: a scrolling test program. A bordered pop-up window holds a tool
// band above, a status band below and between them a document view whose row
// r (document coordinates) is painted in the colour RGB(r & 255, r >> 8, 0x5A).
// The view scrolls with ScrollWindowEx by page (WM_VSCROLL SB_PAGEDOWN, the
// Page Down key), by line (SB_LINEDOWN, the Down key) and by wheel notches,
// and stops at the document's end. It paints in WM_PAINT only.
//
// Usage: scrolldoc ROWS [--repaint] [--editor] [--left X] [--top Y] [--view ROWS] [--page ROWS]
//   ROWS       document length in rows
//   --view     height of the document view (default 320)
//   --page     rows per page step (default the view's height less three lines)
//   --repaint  every scroll repaints the whole view with colours of a new,
//              unrelated pattern (content that cannot be followed)
//   --busy MS  after each scroll the program is busy for MS ms before it takes
//              the next key (a slow program: keys wait in its queue)
//   --editor   the view behaves as a text editor's: it has a vertical scroll
//              bar and takes the scroll requests itself (the window passes
//              none on); its document shows in whole lines, above a strip
//              that does not scroll (the rest of the view's height); a page
//              step moves all those lines, leaving nothing in common with the
//              view before; and while it has the focus a caret blinks at its
//              left edge (client columns 2 and 3)
// Messages for tests (sent to the top-level window, class "RvScrollDoc"):
//   WM_APP     returns the document row shown at the top of the view
//   WM_APP+1   scrolls back to row 0
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

constexpr int kWidth = 300;        // client width of the window
constexpr int kToolHeight = 30;    // tool band
int g_viewHeight = 320;            // document view
constexpr int kStatusHeight = 20;  // status band
constexpr int kLine = 16;          // rows per line step
int g_page = 320 - 3 * kLine;      // rows per page step
constexpr int kWheelLines = 3;     // lines per wheel notch

constexpr COLORREF kToolColor = RGB(0x30, 0x60, 0x90);
constexpr COLORREF kStatusColor = RGB(0x90, 0x70, 0x50);

enum { kToolId = 1, kViewId = 2, kStatusId = 3 };

int g_rows = 1000;
int g_pos = 0;  // document row at the top of the view
bool g_repaint = false;
int g_busyMs = 0;
constexpr UINT_PTR kBusyTimer = 2;
constexpr UINT kBusyAfterMs = 30;
bool g_editor = false;
int g_textRows = 320;  // rows of the view that scroll (all but the editor's strip)
constexpr COLORREF kStripColor = RGB(0xE0, 0xE0, 0xF0);
unsigned g_paintSalt = 0;
int g_wheelRemainder = 0;
HWND g_view = nullptr;

COLORREF RowColor(int r) {
  if (!g_repaint) return RGB(r & 255, (r >> 8) & 255, 0x5A);
  unsigned h = unsigned(r) * 2654435761u ^ g_paintSalt * 40503u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return RGB(h & 255, (h >> 8) & 255, (h >> 16) & 255);
}

int LastPos() { return std::max(0, g_rows - g_textRows); }

void UpdateScrollBar(HWND view) {
  if (!g_editor) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  si.nMax = g_rows - 1;
  si.nPage = UINT(g_textRows);
  si.nPos = g_pos;
  SetScrollInfo(view, SB_VERT, &si, TRUE);
}

void ScrollBy(HWND view, int rows) {
  const int pos = std::clamp(g_pos + rows, 0, LastPos());
  if (pos == g_pos) return;
  const int dy = g_pos - pos;
  g_pos = pos;
  if (g_repaint) {
    ++g_paintSalt;
    InvalidateRect(view, nullptr, FALSE);
  } else {
    RECT text;
    GetClientRect(view, &text);
    text.bottom = g_textRows;
    ScrollWindowEx(view, 0, dy, &text, &text, nullptr, nullptr, SW_INVALIDATE);
  }
  UpdateScrollBar(view);
  if (g_editor && GetFocus() == view) SetCaretPos(2, 0);
  UpdateWindow(view);
  // The busy time starts once the program has waited for messages for a
  // moment: under Wine a window's drawing reaches the screen while its thread
  // waits, so the scrolled view is shown before the program is busy. The next
  // key comes only after the stage has seen that view and it has stood still,
  // well after the moment, and waits in the queue.
  if (g_busyMs > 0) SetTimer(GetParent(view), kBusyTimer, kBusyAfterMs, nullptr);
}

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

LRESULT CALLBACK ViewProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      for (int y = std::max<LONG>(ps.rcPaint.top, 0); y < ps.rcPaint.bottom; ++y) {
        const RECT row{ps.rcPaint.left, y, ps.rcPaint.right, y + 1};
        FillColor(dc, row, y >= g_textRows ? kStripColor : g_pos + y < g_rows ? RowColor(g_pos + y) : RGB(0, 0, 0));
      }
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_VSCROLL:
      switch (LOWORD(wp)) {
        case SB_PAGEDOWN: ScrollBy(wnd, g_page); break;
        case SB_PAGEUP: ScrollBy(wnd, -g_page); break;
        case SB_LINEDOWN: ScrollBy(wnd, kLine); break;
        case SB_LINEUP: ScrollBy(wnd, -kLine); break;
        default: break;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      g_wheelRemainder += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = g_wheelRemainder / WHEEL_DELTA;
      g_wheelRemainder -= notches * WHEEL_DELTA;
      ScrollBy(wnd, -notches * kWheelLines * kLine);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_NEXT)
        ScrollBy(wnd, g_page);
      else if (wp == VK_PRIOR)
        ScrollBy(wnd, -g_page);
      else if (wp == VK_DOWN)
        ScrollBy(wnd, kLine);
      else if (wp == VK_UP)
        ScrollBy(wnd, -kLine);
      return 0;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_SETFOCUS:
      if (g_editor) {
        CreateCaret(wnd, nullptr, 2, kLine);
        SetCaretPos(2, 0);
        ShowCaret(wnd);
      }
      return 0;
    case WM_KILLFOCUS:
      if (g_editor) DestroyCaret();
      return 0;
    default: return DefWindowProcW(wnd, msg, wp, lp);
  }
}

LRESULT CALLBACK BandProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    const bool tool = GetDlgCtrlID(wnd) == kToolId;
    FillColor(dc, r, tool ? kToolColor : kStatusColor);
    // A mark at the left, so that a band joined twice is told from a taller one.
    const RECT mark{4, 2, 14, r.bottom - 2};
    FillColor(dc, mark, tool ? RGB(0xF0, 0xF0, 0x10) : RGB(0x10, 0xF0, 0xF0));
    EndPaint(wnd, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Scroll requests sent to the window go to its document (an editor's
    // window passes none on).
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
      if (g_editor) return DefWindowProcW(wnd, msg, wp, lp);
      return SendMessageW(g_view, msg, wp, lp);
    case WM_SETFOCUS: SetFocus(g_view); return 0;
    case WM_APP: return g_pos;
    case WM_APP + 1:
      g_pos = 0;
      UpdateScrollBar(g_view);
      InvalidateRect(g_view, nullptr, FALSE);
      UpdateWindow(g_view);
      return 0;
    case WM_TIMER:
      if (wp == kBusyTimer) {
        KillTimer(wnd, kBusyTimer);
        Sleep(DWORD(g_busyMs));
      }
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(wnd, msg, wp, lp);
  }
}

void Register(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  int left = 100, top = 100, page = 0;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--repaint")
      g_repaint = true;
    else if (a == L"--editor")
      g_editor = true;
    else if (a == L"--busy" && i + 1 < argc)
      g_busyMs = std::max(0, _wtoi(argv[++i]));
    else if (a == L"--left" && i + 1 < argc)
      left = _wtoi(argv[++i]);
    else if (a == L"--top" && i + 1 < argc)
      top = _wtoi(argv[++i]);
    else if (a == L"--view" && i + 1 < argc)
      g_viewHeight = std::max(1, _wtoi(argv[++i]));
    else if (a == L"--page" && i + 1 < argc)
      page = std::max(1, _wtoi(argv[++i]));
    else if (!a.empty() && std::iswdigit(a[0]))
      g_rows = std::max(1, _wtoi(a.c_str()));
  }
  LocalFree(argv);
  g_textRows = g_editor ? std::max(kLine, g_viewHeight / kLine * kLine) : g_viewHeight;
  g_page = page > 0 ? page : g_editor ? g_textRows : std::max(1, g_viewHeight - 3 * kLine);

  Register(L"RvScrollDoc", FrameProc);
  Register(L"RvScrollDocView", ViewProc);
  Register(L"RvScrollDocBand", BandProc);
  const DWORD style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  RECT r{0, 0, kWidth, kToolHeight + g_viewHeight + kStatusHeight};
  AdjustWindowRect(&r, style, FALSE);
  HWND frame = CreateWindowExW(0, L"RvScrollDoc", L"scrolldoc", style, left, top, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, inst, nullptr);
  if (!frame) return 1;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  CreateWindowExW(0, L"RvScrollDocBand", L"", child, 0, 0, kWidth, kToolHeight, frame, reinterpret_cast<HMENU>(kToolId),
                  inst, nullptr);
  g_view = CreateWindowExW(0, L"RvScrollDocView", L"", child | WS_TABSTOP | (g_editor ? WS_VSCROLL : 0), 0, kToolHeight,
                           kWidth, g_viewHeight, frame, reinterpret_cast<HMENU>(kViewId), inst, nullptr);
  UpdateScrollBar(g_view);
  CreateWindowExW(0, L"RvScrollDocBand", L"", child, 0, kToolHeight + g_viewHeight, kWidth, kStatusHeight, frame,
                  reinterpret_cast<HMENU>(kStatusId), inst, nullptr);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  SetForegroundWindow(frame);
  SetFocus(g_view);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
