#include "capture/RVCapture.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <vector>

#include "lib/gfx/Screen.h"

namespace {

using GetCursorInfoFunc = BOOL(WINAPI*)(PCURSORINFO);

// GetCursorInfo is missing on the oldest systems; looked up once at start.
GetCursorInfoFunc LookUpGetCursorInfo() {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (!user32) return nullptr;
  FARPROC proc = GetProcAddress(user32, "GetCursorInfo");
  return reinterpret_cast<GetCursorInfoFunc>(reinterpret_cast<void*>(proc));
}

const GetCursorInfoFunc GetCursorInfoProc = LookUpGetCursorInfo();

constexpr LONG kFrameStyles = WS_BORDER | WS_DLGFRAME;  // $C00000

void SetArea(TCaptureRect& rect, const RECT& r) {
  rect.Left = r.left;
  rect.Top = r.top;
  rect.Right = r.right;
  rect.Bottom = r.bottom;
}

// The client rectangle of Wnd in screen coordinates.
bool ClientRectOnScreen(HWND wnd, RECT& r) {
  if (!GetClientRect(wnd, &r)) return false;
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  if (!ClientToScreen(wnd, &topLeft) || !ClientToScreen(wnd, &bottomRight)) return false;
  r = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return true;
}

// The window of methods 2 and 3: from the window under the cursor up through
// its parents to the outermost visible one, or with MDIChild to the first
// visible ancestor with a frame. The climb ends at a top-level window: the
// parent link of a pop-up names its owner, and a dialog or message box of a
// program is what the user points at, not the window that owns it.
HWND WindowUnderCursor(bool mdiChild) {
  POINT p;
  if (!GetCursorPos(&p)) return nullptr;
  HWND w = WindowFromPoint(p);
  HWND found = nullptr;
  while (w) {
    if (IsWindowVisible(w)) found = w;
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) break;
    w = GetParent(w);
    if (mdiChild && w && (GetWindowLongW(w, GWL_STYLE) & kFrameStyles) && IsWindowVisible(w)) {
      found = w;
      break;
    }
  }
  return found;
}

// The screen DC, released at the end of its scope.
class ScreenDCLease {
 public:
  ScreenDCLease() : wnd_(GetDesktopWindow()), dc_(GetWindowDC(wnd_)) {}
  ScreenDCLease(const ScreenDCLease&) = delete;
  ScreenDCLease& operator=(const ScreenDCLease&) = delete;
  ~ScreenDCLease() {
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  HDC dc() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

// The display's 256 palette entries as a new palette (for an 8-bit display).
HPALETTE SystemPalette(HDC dc) {
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  GetSystemPaletteEntries(dc, 0, 256, lp->palPalEntry);
  return CreatePalette(lp);
}

// True when this process can read Cursor's pictures (and so draw it).
bool CanDraw(HCURSOR cursor) {
  ICONINFO ii{};
  if (!cursor || !GetIconInfo(cursor, &ii)) return false;
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  return true;
}

// How long the window under the pointer may take to answer its hit test.
constexpr UINT kHitTestLimitMs = 100;

HCURSOR SystemCursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

// The cursor that the class of Wnd gives its client area. A class of another
// program may hand out a cursor this process cannot draw; a class the system
// registers in every program (edit boxes, the desktop, list and tree views) is
// then taken from this program's own copy of that class.
HCURSOR ClassCursor(HWND wnd) {
  const auto own = reinterpret_cast<HCURSOR>(GetClassLongPtrW(wnd, GCLP_HCURSOR));
  if (CanDraw(own)) return own;
  wchar_t name[256];
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassNameW(wnd, name, 256) && GetClassInfoExW(nullptr, name, &wc) && CanDraw(wc.hCursor)) return wc.hCursor;
  return SystemCursor(IDC_ARROW);
}

// The cursor Wnd shows at P by itself, as the system's default answer to
// WM_SETCURSOR picks it: a sizing arrow on a sizing border, the class cursor
// in the client area, the arrow elsewhere. A window that does not answer the
// hit test soon counts as client area.
HCURSOR DefaultCursorOf(HWND wnd, POINT p) {
  DWORD_PTR answer = HTCLIENT;
  if (!SendMessageTimeoutW(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y), SMTO_ABORTIFHUNG | SMTO_BLOCK, kHitTestLimitMs,
                           &answer))
    answer = HTCLIENT;
  switch (static_cast<LONG>(answer)) {
    case HTCLIENT: return ClassCursor(wnd);
    case HTLEFT:
    case HTRIGHT: return SystemCursor(IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return SystemCursor(IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return SystemCursor(IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return SystemCursor(IDC_SIZENESW);
    default: return SystemCursor(IDC_ARROW);
  }
}

DWORD ThreadOf(HWND wnd) { return wnd ? GetWindowThreadProcessId(wnd, nullptr) : 0; }

// The cursor the user sees at the screen point P (null when none is shown).
// Over a window of this thread it is this thread's own cursor. Otherwise it
// is the system's current cursor (GetCursorInfo) when that speaks for the
// window under the pointer and can be drawn here. Some systems report the
// cursor of the foreground window's thread rather than the one shown: another
// program's as a handle no other process can draw, this thread's own while a
// window of ours is in front, and 0 while the pointer rests over no window of
// the foreground's (the desktop's thread having set none). Then the cursor
// the window under the pointer shows by itself is drawn.
HCURSOR CursorShownAt(POINT p) {
  const HWND under = WindowFromPoint(p);
  const DWORD underThread = ThreadOf(under);
  if (under && underThread == GetCurrentThreadId()) return GetCursor();
  HCURSOR current = nullptr;
  if (GetCursorInfoProc) {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (GetCursorInfoProc(&info)) current = info.hCursor;
  } else {
    current = GetCursor();
  }
  if (!under) return CanDraw(current) ? current : nullptr;
  const bool underInFront = ThreadOf(GetForegroundWindow()) == underThread;
  // No cursor from the program under the pointer: it hid the pointer. The
  // desktop never does; its thread may simply never have set one.
  if (!current) return underInFront && under != GetDesktopWindow() ? nullptr : DefaultCursorOf(under, p);
  // A cursor other than this thread's own is the one shown, the system's
  // report being the cursor of the window in front or of the whole screen.
  if (CanDraw(current) && (underInFront || current != GetCursor())) return current;
  return DefaultCursorOf(under, p);
}

// The memory of a grab that was freed, kept for the next grab of the same
// size: the pages of a new bitmap cost about a quarter of the copy from the
// screen to be touched for the first time. One is kept, of 32 bits and at most
// kKeptGrabLimit bytes.
constexpr uint64_t kKeptGrabLimit = uint64_t{64} << 20;
// The bytes of one band of a grab (see CaptureScreenRect).
constexpr LONG kGrabBandBytes = 128 * 1024;
std::mutex keptGrabLock;
HBITMAP keptGrab = nullptr;
LONG keptWidth = 0, keptHeight = 0;

void KeepGrabSection(HBITMAP section) {
  DIBSECTION ds{};
  const bool fits = GetObjectW(section, sizeof(ds), &ds) == sizeof(ds) && ds.dsBm.bmBits &&
                    ds.dsBmih.biBitCount == 32 && ds.dsBmih.biCompression == BI_RGB && ds.dsBmih.biWidth > 0 &&
                    ds.dsBmih.biHeight > 0 &&
                    uint64_t(ds.dsBmih.biWidth) * uint64_t(ds.dsBmih.biHeight) * 4 <= kKeptGrabLimit;
  if (fits) {
    std::lock_guard<std::mutex> lock(keptGrabLock);
    std::swap(section, keptGrab);
    keptWidth = ds.dsBmih.biWidth;
    keptHeight = ds.dsBmih.biHeight;
  }
  if (section) DeleteObject(section);
}

// The kept section when it has the size, else null.
HBITMAP TakeGrabSection(LONG width, LONG height) {
  std::lock_guard<std::mutex> lock(keptGrabLock);
  if (!keptGrab || keptWidth != width || keptHeight != height) return nullptr;
  HBITMAP section = keptGrab;
  keptGrab = nullptr;
  return section;
}

// A grab's bitmap: when freed, its memory is kept for the next grab.
class TGrabBitmap : public TBitmap {
 public:
  ~TGrabBitmap() override {
    try {
      if (HBITMAP section = ReleaseHandle()) KeepGrabSection(section);
    } catch (...) {
      // Not kept: the next grab makes its own.
    }
  }
};

}  // namespace

void DrawCursorInto(TBitmap& bitmap, LONG left, LONG top) {
  POINT p;
  if (!GetCursorPos(&p)) return;
  const HCURSOR cursor = CursorShownAt(p);
  if (!cursor) return;
  ICONINFO ii{};
  if (!GetIconInfo(cursor, &ii)) return;
  TCanvas& canvas = bitmap.Canvas();
  DrawIcon(canvas.Handle(), p.x - left - static_cast<LONG>(ii.xHotspot), p.y - top - static_cast<LONG>(ii.yHotspot),
           cursor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  bitmap.Changed(&bitmap);
}

void GetCaptureRect(uint8_t method, bool mdiChild, TCaptureRect& rect) {
  rect.Wnd = nullptr;
  RECT r;
  switch (method & 0x7F) {
    case cmPrimaryScreen: SetArea(rect, RECT{0, 0, Screen().Width(), Screen().Height()}); break;
    case cmWindow:
    case cmWindowClient: {
      HWND w = WindowUnderCursor(mdiChild);
      if (!w) break;
      const bool ok = (method & 0x7F) == cmWindow ? GetWindowRect(w, &r) != 0 : ClientRectOnScreen(w, r);
      if (!ok) break;
      SetArea(rect, r);
      rect.Wnd = w;
      break;
    }
    case cmObject: {
      POINT p;
      if (!GetCursorPos(&p)) break;
      HWND w = WindowFromPoint(p);
      if (!w || !GetWindowRect(w, &r)) break;
      SetArea(rect, r);
      rect.Wnd = w;
      break;
    }
    case cmCurrentWindow:
    case cmCurrentWindowClient: {
      HWND w = GetForegroundWindow();
      if (!w || !IsWindowVisible(w)) {
        rect.Top = 0;
        rect.Bottom = 0;
        break;
      }
      const bool ok = (method & 0x7F) == cmCurrentWindow ? GetWindowRect(w, &r) != 0 : ClientRectOnScreen(w, r);
      if (!ok) break;
      SetArea(rect, r);
      rect.Wnd = w;
      break;
    }
    case cmSingleScreen: {
      POINT p;
      if (!GetCursorPos(&p)) break;
      const TMonitor m = Screen().MonitorFromPoint(p, TMonitorDefaultTo::mdNearest);
      if (!m.Handle) break;
      SetArea(rect, RECT{m.Left(), m.Top(), m.Left() + m.Width(), m.Top() + m.Height()});
      break;
    }
    case cmDesktop: SetArea(rect, Screen().DesktopRect()); break;
    default:  // no area of its own (unused, the user's rectangle, unknown values)
      break;
  }
}

TGrabBandCopy GrabBandCopy = [](HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy) {
  return BitBlt(dest, x, y, width, height, source, sx, sy, SRCCOPY) != FALSE;
};

const wchar_t* const kGrabFailedText = L"画面を取り込めませんでした";

std::unique_ptr<TBitmap> CaptureScreenRect(const TCaptureRect& area, bool cursor, bool directX,
                                           const TCaptureOptions& opt, bool* failed) {
  if (failed) *failed = false;
  try {
    const RECT desk = Screen().DesktopRect();
    const LONG left = std::max<LONG>(area.Left, desk.left), top = std::max<LONG>(area.Top, desk.top);
    const LONG right = std::min<LONG>(area.Right, desk.right), bottom = std::min<LONG>(area.Bottom, desk.bottom);
    const LONG width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return nullptr;
    if (failed) *failed = true;  // until the picture is whole

    auto bitmap = std::make_unique<TGrabBitmap>();
    ScreenDCLease screen;
    if (directX) {
      bitmap->SetPixelFormat(TPixelFormat::pf24bit);
      cursor = opt.DXCaptureSet.Cursor;
    } else {
      bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    }
    if (!screen.dc()) return nullptr;
    // Each pixel of the area is copied from the screen, so the memory of an
    // earlier grab serves as well as a new one; with more than one monitor
    // the gaps between them may be left as they are, and must be black.
    HBITMAP kept = !directX && GetSystemMetrics(SM_CMONITORS) == 1 ? TakeGrabSection(width, height) : nullptr;
    if (kept)
      bitmap->SetHandle(kept);
    else
      bitmap->SetSize(width, height);
    bitmap->SetHandleType(TBitmapHandleType::bmDIB);
    if (GetDeviceCaps(screen.dc(), BITSPIXEL) * GetDeviceCaps(screen.dc(), PLANES) == 8) {
      HPALETTE pal = SystemPalette(screen.dc());
      if (pal) bitmap->SetPalette(pal);
    }
    TCanvas& canvas = bitmap->Canvas();
    if (opt.DesktopBackgroundColor != 0xFFFFFF) {
      canvas.Brush.SetColor(opt.DesktopBackgroundColor);
      canvas.FillRect(RECT{0, 0, width, height});
    }
    // The screen is copied in bands of about 128 KB. Under Wine each copy
    // from the display is one image transfer from the X server into a buffer
    // of its size: a whole 1920x1080 screen took 14 ms in one copy and 4 ms in
    // bands of that size, whose buffers are reused from one band to the next.
    // A band that is not copied leaves what the memory held before (an
    // earlier grab's pixels when it is reused): the whole grab fails.
    const LONG bandRows = std::max<LONG>(1, kGrabBandBytes / (width * 4));
    const HDC dest = canvas.Handle();
    for (LONG y = 0; y < height; y += bandRows) {
      const LONG rows = std::min(bandRows, height - y);
      if (!GrabBandCopy(dest, 0, y, width, rows, screen.dc(), left, top + y)) return nullptr;
    }
    bitmap->Changed(bitmap.get());
    if (cursor) DrawCursorInto(*bitmap, left, top);
    if (failed) *failed = false;
    return bitmap;
  } catch (...) {
    // A grab that fails for any reason is no picture (Failed tells the caller).
    return nullptr;
  }
}

std::unique_ptr<TBitmap> CaptureWindowBitmap(HWND wnd, bool cursor, bool directX, const TCaptureOptions& opt,
                                             bool* failed) {
  if (failed) *failed = false;
  RECT r;
  if (!GetWindowRect(wnd, &r)) return nullptr;
  return CaptureScreenRect(TCaptureRect{r.left, r.top, r.right, r.bottom, wnd}, cursor, directX, opt, failed);
}

// ------------------------------------------------- own pop-ups before a grab

namespace {

// Where a menu or tip of ours was taken off the screen, and when.
struct THiddenPopup {
  RECT Rect;
  DWORD Tick;
};
std::vector<THiddenPopup> hiddenPopups;  // GUI thread only
HHOOK popupHook = nullptr;               // while a menu is open

// A popup hidden longer ago than this has long been painted over.
constexpr DWORD kPopupMemoryMs = 3000;
constexpr size_t kPopupMemoryCount = 32;
// The longest wait for the screen to stand still, and the pause between looks.
constexpr DWORD kSettleLimitMs = 1000;
constexpr DWORD kSettleStepMs = 15;
// How long another program may take to answer before it is not waited for.
constexpr UINT kAnswerLimitMs = 100;
// A message that nobody posts: peeking for it only lets the window system do
// its own work (the display's events, the windows' drawings onto the screen).
constexpr UINT kNoSuchMessage = WM_APP + 0x3F7A;

enum class TPopupKind { None, Menu, Tip };

TPopupKind PopupKind(HWND wnd) {
  wchar_t cls[32];
  if (!GetClassNameW(wnd, cls, 32)) return TPopupKind::None;
  if (wcscmp(cls, L"#32768") == 0) return TPopupKind::Menu;
  if (_wcsicmp(cls, L"tooltips_class32") == 0) return TPopupKind::Tip;
  return TPopupKind::None;
}

void NoteHidden(HWND wnd) {
  RECT r;
  if (!GetWindowRect(wnd, &r) || r.right <= r.left || r.bottom <= r.top) return;
  const DWORD now = GetTickCount();
  std::erase_if(hiddenPopups, [now](const THiddenPopup& p) { return now - p.Tick > kPopupMemoryMs; });
  if (hiddenPopups.size() >= kPopupMemoryCount) hiddenPopups.erase(hiddenPopups.begin());
  hiddenPopups.push_back(THiddenPopup{r, now});
}

std::vector<HWND> OwnPopups(TPopupKind kind);

void StopWatchingMenus() {
  if (popupHook) UnhookWindowsHookEx(popupHook);
  popupHook = nullptr;
}

// Sees every message sent to this thread's windows while it is installed
// (only while a menu is open: each call costs a trip to the window system).
LRESULT CALLBACK PopupHookProc(int code, WPARAM wp, LPARAM lp) {
  const HHOOK self = popupHook;
  if (code == HC_ACTION) {
    try {
      const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lp);
      // Hiding and destroying a shown window both pass through here.
      if (cwp && cwp->message == WM_WINDOWPOSCHANGING && cwp->lParam) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(cwp->lParam);
        if ((pos->flags & SWP_HIDEWINDOW) && IsWindowVisible(cwp->hwnd) && PopupKind(cwp->hwnd) == TPopupKind::Menu) {
          NoteHidden(cwp->hwnd);
          const std::vector<HWND> open = OwnPopups(TPopupKind::Menu);
          if (open.empty() || (open.size() == 1 && open[0] == cwp->hwnd)) StopWatchingMenus();
        }
      }
    } catch (...) {
      // Noting is a help only; the message goes on regardless.
    }
  }
  return CallNextHookEx(self, code, wp, lp);
}

// The visible top-level windows of this thread of one kind.
struct TFindPopups {
  TPopupKind Kind;
  std::vector<HWND> Found;
};

BOOL CALLBACK FindPopup(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<TFindPopups*>(l);
  if (IsWindowVisible(w) && PopupKind(w) == f->Kind) f->Found.push_back(w);
  return TRUE;
}

std::vector<HWND> OwnPopups(TPopupKind kind) {
  TFindPopups find{kind, {}};
  EnumThreadWindows(GetCurrentThreadId(), FindPopup, reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

// The part of the desktop where popups of ours were hidden lately; the notes are used up.
RECT TakeHiddenArea() {
  RECT area{0, 0, 0, 0};
  const DWORD now = GetTickCount();
  for (const THiddenPopup& p : hiddenPopups)
    if (now - p.Tick <= kPopupMemoryMs) UnionRect(&area, &area, &p.Rect);
  hiddenPopups.clear();
  const RECT desk = Screen().DesktopRect();
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &desk)) return RECT{0, 0, 0, 0};
  return clipped;
}

BOOL CALLBACK PaintNow(HWND w, LPARAM) {
  if (IsWindowVisible(w)) RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return TRUE;
}

// This thread's windows: the display's exposures handled, pending paints
// done, and their drawings brought onto the screen.
void LetOwnWindowsPaint() {
  MSG m;
  PeekMessageW(&m, nullptr, kNoSuchMessage, kNoSuchMessage, PM_NOREMOVE);
  EnumThreadWindows(GetCurrentThreadId(), PaintNow, 0);
  GdiFlush();
  PeekMessageW(&m, nullptr, kNoSuchMessage, kNoSuchMessage, PM_NOREMOVE);
}

// Other programs' windows over Area paint in their own processes: a message
// through each one's queue lets it handle what the display told it meanwhile.
// One that does not answer soon is not waited for.
struct TNudge {
  RECT Area;
  DWORD Start;
  DWORD Process;
};

BOOL CALLBACK Nudge(HWND w, LPARAM l) {
  auto* n = reinterpret_cast<TNudge*>(l);
  if (GetTickCount() - n->Start >= kSettleLimitMs) return FALSE;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  RECT r, common;
  if (pid != n->Process && IsWindowVisible(w) && GetWindowRect(w, &r) && IntersectRect(&common, &r, &n->Area)) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerLimitMs, &result);
  }
  return TRUE;
}

void LetOtherWindowsPaint(const RECT& area, DWORD start) {
  TNudge nudge{area, start, GetCurrentProcessId()};
  EnumWindows(Nudge, reinterpret_cast<LPARAM>(&nudge));
}

// The pixels of Area as the screen shows them now (empty when the grab fails).
std::vector<uint8_t> AreaPixels(const RECT& area) {
  std::vector<uint8_t> pixels;
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  ScreenDCLease screen;
  if (!screen.dc() || width <= 0 || height <= 0) return pixels;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return pixels;
  HDC mem = CreateCompatibleDC(screen.dc());
  if (mem) {
    HGDIOBJ old = SelectObject(mem, dib);
    if (BitBlt(mem, 0, 0, width, height, screen.dc(), area.left, area.top, SRCCOPY)) {
      GdiFlush();
      const auto* p = static_cast<const uint8_t*>(bits);
      pixels.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(dib);
  return pixels;
}

}  // namespace

void WatchOwnMenuClosing() {
  if (!popupHook) popupHook = SetWindowsHookExW(WH_CALLWNDPROC, PopupHookProc, nullptr, GetCurrentThreadId());
}

bool OwnMenuOpen() { return !OwnPopups(TPopupKind::Menu).empty(); }

void ClearOwnPopupsFromScreen() {
  try {
    if (popupHook && !OwnMenuOpen()) StopWatchingMenus();  // a menu that closed unseen
    for (HWND tip : OwnPopups(TPopupKind::Tip)) {
      NoteHidden(tip);
      SendMessageW(tip, TTM_POP, 0, 0);
      if (IsWindowVisible(tip)) ShowWindow(tip, SW_HIDE);
    }
    const RECT area = TakeHiddenArea();
    if (IsRectEmpty(&area)) return;
    const DWORD start = GetTickCount();
    LetOwnWindowsPaint();
    // The first look also makes sure the display has taken the popups off.
    std::vector<uint8_t> before = AreaPixels(area);
    LetOtherWindowsPaint(area, start);
    while (GetTickCount() - start < kSettleLimitMs) {
      LetOwnWindowsPaint();
      Sleep(kSettleStepMs);
      std::vector<uint8_t> now = AreaPixels(area);
      if (now.empty() || now == before) break;
      before.swap(now);
    }
  } catch (...) {
    // Out of memory for the looks: the grab goes on without waiting.
  }
}
