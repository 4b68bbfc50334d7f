#include "capture/RVCapture.h"

#include <algorithm>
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

// Releases the screen DC and detaches the canvas that draws from it.
class ScreenDCLease {
 public:
  ScreenDCLease() : wnd_(GetDesktopWindow()), dc_(GetWindowDC(wnd_)) {}
  ScreenDCLease(const ScreenDCLease&) = delete;
  ScreenDCLease& operator=(const ScreenDCLease&) = delete;
  ~ScreenDCLease() {
    canvas.SetHandle(nullptr);
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  HDC dc() const { return dc_; }
  TCanvas canvas;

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

}  // namespace

void DrawCursorInto(TBitmap& bitmap, LONG left, LONG top) {
  POINT p;
  if (!GetCursorPos(&p)) return;
  HCURSOR cursor = nullptr;
  if (GetCursorInfoProc) {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (GetCursorInfoProc(&info)) cursor = info.hCursor;
  } else {
    cursor = GetCursor();
  }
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
    case cmPrimaryScreen:
      SetArea(rect, RECT{0, 0, Screen().Width(), Screen().Height()});
      break;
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
    case cmDesktop:
      SetArea(rect, Screen().DesktopRect());
      break;
    default:  // no area of its own (unused, the user's rectangle, unknown values)
      break;
  }
}

std::unique_ptr<TBitmap> CaptureScreenRect(const TCaptureRect& area, bool cursor, bool directX,
                                           const TCaptureOptions& opt) {
  try {
    const RECT desk = Screen().DesktopRect();
    const LONG left = std::max<LONG>(area.Left, desk.left), top = std::max<LONG>(area.Top, desk.top);
    const LONG right = std::min<LONG>(area.Right, desk.right), bottom = std::min<LONG>(area.Bottom, desk.bottom);
    const LONG width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return nullptr;

    auto bitmap = std::make_unique<TBitmap>();
    ScreenDCLease screen;
    if (directX) {
      bitmap->SetPixelFormat(TPixelFormat::pf24bit);
      cursor = opt.DXCaptureSet.Cursor;
    } else {
      bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    }
    if (!screen.dc()) return nullptr;
    screen.canvas.SetHandle(screen.dc());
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
    canvas.CopyRect(RECT{0, 0, width, height}, screen.canvas, RECT{left, top, right, bottom});
    if (cursor) DrawCursorInto(*bitmap, left, top);
    return bitmap;
  } catch (...) {
    // A grab that fails for any reason is no picture; the caller outputs nothing.
    return nullptr;
  }
}

std::unique_ptr<TBitmap> CaptureWindowBitmap(HWND wnd, bool cursor, bool directX, const TCaptureOptions& opt) {
  RECT r;
  if (!GetWindowRect(wnd, &r)) return nullptr;
  return CaptureScreenRect(TCaptureRect{r.left, r.top, r.right, r.bottom, wnd}, cursor, directX, opt);
}
