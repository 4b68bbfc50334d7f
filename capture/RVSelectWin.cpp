// Interactive selection on a frozen copy of the desktop shown in an overlay.
#include "capture/RVSelect.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "capture/RVCaptureRun.h"
#include "capture/RVSelectState.h"
#include "lib/gfx/Screen.h"
#include "lib/rtl/SysUtils.h"
#include "lib/gfx/GdiHandles.h"

namespace {

constexpr wchar_t kOverlayClass[] = L"RvSelectOverlay";
// While a stop or confirm input is still held at the end, the overlay stays
// up until it is released (so that the release reaches no other window); the
// state of that input is checked this often in case its release went elsewhere.
constexpr UINT_PTR kReleaseTimer = 1;
constexpr UINT kReleasePollMs = 50;
// A key seen by the keyboard hook: wParam the virtual key, lParam 1 down, 0 up.
constexpr UINT kKeyMessage = WM_APP + 1;

bool IsMouseVk(int vk) {
  return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2;
}

// The side-neutral key of a left or right modifier key.
int NeutralVk(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// A pen of Width in the inverting mode, selected into Dc while it lives.
class TInvertingPen {
 public:
  TInvertingPen(HDC dc, int width) : dc_(dc) {
    pen_ = CreatePen(PS_SOLID, width < 1 ? 1 : width, RGB(0, 0, 0));
    oldPen_ = SelectObject(dc_, pen_);
    oldRop_ = SetROP2(dc_, R2_NOT);
  }
  TInvertingPen(const TInvertingPen&) = delete;
  TInvertingPen& operator=(const TInvertingPen&) = delete;
  ~TInvertingPen() {
    SetROP2(dc_, oldRop_);
    SelectObject(dc_, oldPen_);
    DeleteObject(pen_);
  }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ oldPen_;
  int oldRop_;
};

RECT Normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// The virtual key of the button of a mouse button message.
int MouseButtonVk(UINT msg, WPARAM w) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return VK_MBUTTON;
    default: return GET_XBUTTON_WPARAM(w) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2;
  }
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The figure on the overlay.
struct TFigure {
  enum class TKind { None, Cross, Frame } Kind = TKind::None;
  POINT Cross{0, 0};       // desktop point of the crosshair
  RECT Frame{0, 0, 0, 0};  // desktop corners of the frame (any order)
  int Width = 1;
  bool operator==(const TFigure& o) const {
    if (Kind != o.Kind) return false;
    switch (Kind) {
      case TKind::Cross: return Cross.x == o.Cross.x && Cross.y == o.Cross.y;
      case TKind::Frame: return SameRect(Frame, o.Frame) && Width == o.Width;
      default: return true;
    }
  }
};

// The window that sits on the frozen desktop while the user selects. It is
// topmost, covers the desktop, takes the mouse capture, and shows the frozen
// picture with the figure, double-buffered. It takes the keyboard through a
// low-level keyboard hook instead of the focus: the window is never
// activated, so the window that has the focus keeps it, and no key pressed
// while selecting reaches it. (An activated window covering the screen would
// also be one that Wine hands to the window manager; without one, such a
// window takes about 2 s to leave the screen.)
class TSelectOverlay {
 public:
  enum class TMode { Window, Rect };

  TSelectOverlay(TMode mode, TFrozenScreen& screen, const TSelectOptions& options, const TCaptureSet* set,
                 TCaptureRect& rect)
      : mode_(mode),
        screen_(screen),
        options_(options),
        set_(set),
        rect_(rect),
        selection_(GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)) {}
  TSelectOverlay(const TSelectOverlay&) = delete;
  TSelectOverlay& operator=(const TSelectOverlay&) = delete;
  ~TSelectOverlay() { Close(); }

  // Shows the overlay, waits for the selection's messages until it ends,
  // closes the overlay; true when confirmed. Exceptions from the handlers
  // come out here, after the overlay is gone.
  bool Run() {
    Open();
    MSG msg;
    while (!done_) {
      const BOOL got = GetMessageW(&msg, wnd_, 0, 0);
      if (got == 0 || got == -1) break;  // the overlay is gone
      DispatchMessageW(&msg);
    }
    Close();
    if (error_) std::rethrow_exception(error_);
    return done_ && confirmed_;
  }

 private:
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TSelectOverlay*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      self = static_cast<TSelectOverlay*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(wnd, msg, w, l);
    try {
      LRESULT result = 0;
      if (self->Handle(wnd, msg, w, l, result)) return result;
    } catch (...) {
      // Ends the selection; Run raises the exception once the overlay is closed.
      if (!self->error_) self->error_ = std::current_exception();
      self->done_ = true;
      self->confirmed_ = false;
      return 0;
    }
    return DefWindowProcW(wnd, msg, w, l);
  }

  static void RegisterClassOnce() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kOverlayClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw EOutOfResources(L"Cannot register the selection window class");
    registered = true;
  }

  static LRESULT CALLBACK KeyboardProc(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && hooked_) {
      try {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
        if (hooked_->HookKey(static_cast<int>(k->vkCode), !(k->flags & LLKHF_UP))) return 1;
      } catch (...) {
        // A key the overlay cannot take goes on to its window.
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }

  // A key from the hook; true when the overlay takes it. A key held since
  // before the selection does not count: its repeats are dropped and its
  // release goes on, so that the window that saw it go down sees it go up.
  bool HookKey(int vk, bool down) {
    if (vk <= 0 || vk > 255 || !wnd_) return false;
    if (heldBefore_[vk]) {
      if (down) return true;
      heldBefore_[vk] = false;
      return false;
    }
    if (down) {
      if (keyDown_[vk]) return true;  // auto-repeat
      keyDown_[vk] = true;
    } else {
      keyDown_[vk] = false;
    }
    PostMessageW(wnd_, kKeyMessage, static_cast<WPARAM>(vk), down ? 1 : 0);
    return true;
  }

  // Whether input Vk is still held.
  bool StillDown(int vk) const {
    if (vk <= 0 || vk > 255) return false;
    if (hook_ && !IsMouseVk(vk)) return keyDown_[vk];
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
  }

  POINT ScreenPoint(LPARAM l) const { return POINT{GET_X_LPARAM(l) + desk_.left, GET_Y_LPARAM(l) + desk_.top}; }

  static POINT CursorNow() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
  }

  bool Handle(HWND wnd, UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
    switch (msg) {
      case WM_NCHITTEST:
        // Transparent only while the pick looks for the window beneath.
        result = searching_ ? HTTRANSPARENT : HTCLIENT;
        return true;
      case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, mode_ == TMode::Rect ? IDC_CROSS : IDC_ARROW));
        result = TRUE;
        return true;
      case WM_ERASEBKGND: result = 1; return true;
      case WM_PAINT: Paint(wnd); return true;
      case WM_MOUSEMOVE: Moved(ScreenPoint(l)); return true;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        Down(MouseButtonVk(msg, w), ScreenPoint(l));
        result = TRUE;  // what an X button message wants; the others ignore it
        return true;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
      case WM_XBUTTONUP:
        Up(MouseButtonVk(msg, w), ScreenPoint(l));
        result = TRUE;
        return true;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Auto-repeat of a key held from before does not count as a press.
        if (!(l & (1L << 30))) Down(static_cast<int>(w), CursorNow());
        return true;
      case WM_KEYUP:
      case WM_SYSKEYUP: Up(static_cast<int>(w), CursorNow()); return true;
      case kKeyMessage:
        if (l)
          Down(static_cast<int>(w), CursorNow());
        else
          Up(static_cast<int>(w), CursorNow());
        return true;
      case WM_SYSCHAR:
      case WM_CHAR: return true;
      case WM_TIMER:
        if (w == kReleaseTimer && ended_ && !StillDown(heldVk_)) done_ = true;
        return true;
      case WM_CANCELMODE:
      case WM_CLOSE:
        // Something else claims the user (a message box, the close command): abort.
        ended_ = done_ = true;
        confirmed_ = false;
        return true;
      case WM_MOUSEACTIVATE: result = MA_NOACTIVATE; return true;
      default: break;
    }
    return false;
  }

  bool IsStop(int vk) const {
    return vk != 0 && (vk == options_.StopKey || NeutralVk(vk) == options_.StopKey || vk == options_.StopMouseKey);
  }

  void Moved(POINT p) {
    if (ended_) return;
    if (mode_ == TMode::Window) {
      Pick();
    } else {
      selection_.Move(TSelectPoint{p.x, p.y});
      ShowRectFigure();
    }
  }

  void Down(int vk, POINT p) {
    if (ended_) return;
    // The stop test comes first: a stop key that is also a confirming input aborts.
    if (IsStop(vk)) {
      End(false, vk);
      return;
    }
    if (vk != VK_LBUTTON && vk != VK_SPACE) return;
    if (confirmVk_ != 0) return;  // one confirming input at a time
    if (mode_ == TMode::Window) {
      End(true, vk);
      return;
    }
    confirmVk_ = vk;
    selection_.Press(TSelectPoint{p.x, p.y});
    if (selection_.Phase() == TRectSelection::TPhase::Confirmed) {
      End(true, vk);
      return;
    }
    ShowRectFigure();
  }

  void Up(int vk, POINT p) {
    if (ended_) {
      if (vk == heldVk_) done_ = true;
      return;
    }
    if (vk != confirmVk_ || vk == 0) return;
    confirmVk_ = 0;
    if (mode_ != TMode::Rect) return;
    selection_.Release(TSelectPoint{p.x, p.y});
    if (selection_.Phase() == TRectSelection::TPhase::Confirmed) {
      End(true, 0);
      return;
    }
    ShowRectFigure();
  }

  // The selection is decided. HeldVk, when still down, keeps the overlay up until its release.
  void End(bool confirmed, int heldVk) {
    ended_ = true;
    confirmed_ = confirmed;
    if (confirmed && mode_ == TMode::Rect) {
      const TSelectArea a = selection_.Area();
      rect_.Wnd = nullptr;
      rect_.Left = a.Left;
      rect_.Top = a.Top;
      rect_.Right = a.Right;
      rect_.Bottom = a.Bottom;
    }
    if (heldVk != 0 && StillDown(heldVk)) {
      heldVk_ = heldVk;
      SetTimer(wnd_, kReleaseTimer, kReleasePollMs, nullptr);
    } else {
      done_ = true;
    }
  }

  // The window pick: the area of the method under the pointer, the overlay excluded.
  void Pick() {
    TCaptureRect r = rect_;
    searching_ = true;
    try {
      GetCaptureRect(set_->Method, set_->MDIChild, r);
    } catch (...) {
      searching_ = false;
      throw;
    }
    searching_ = false;
    rect_ = r;
    TFigure f;
    f.Kind = TFigure::TKind::Frame;
    f.Frame = RECT{r.Left, r.Top, r.Right, r.Bottom};
    f.Width = options_.WindowRange;
    Show(f);
  }

  void ShowRectFigure() {
    TFigure f;
    const TSelectPoint p = selection_.Pointer();
    if (selection_.BandShown()) {
      const TSelectPoint a = selection_.Anchor();
      f.Kind = TFigure::TKind::Frame;
      f.Frame = RECT{a.X, a.Y, p.X, p.Y};
      f.Width = options_.RectRange;
    } else {
      f.Kind = TFigure::TKind::Cross;
      f.Cross = POINT{p.X, p.Y};
    }
    Show(f);
  }

  // Client rectangles that figure F touches.
  std::vector<RECT> Strips(const TFigure& f) const {
    std::vector<RECT> out;
    const int ox = desk_.left, oy = desk_.top;
    if (f.Kind == TFigure::TKind::Cross) {
      out.push_back(RECT{0, f.Cross.y - oy, desk_.right - ox, f.Cross.y - oy + 1});
      out.push_back(RECT{f.Cross.x - ox, 0, f.Cross.x - ox + 1, desk_.bottom - oy});
    } else if (f.Kind == TFigure::TKind::Frame) {
      const RECT r = Normalised(f.Frame);
      const int h = std::max(f.Width, 1) / 2 + 2;  // beyond the pen on both sides
      const LONG l = r.left - ox, t = r.top - oy, rr = r.right - ox, b = r.bottom - oy;
      out.push_back(RECT{l - h, t - h, rr + h + 1, t + h + 1});
      out.push_back(RECT{l - h, b - h, rr + h + 1, b + h + 1});
      out.push_back(RECT{l - h, t - h, l + h + 1, b + h + 1});
      out.push_back(RECT{rr - h, t - h, rr + h + 1, b + h + 1});
    }
    return out;
  }

  void Show(const TFigure& f) {
    if (f == figure_) return;
    if (wnd_) {
      for (const RECT& r : Strips(figure_)) InvalidateRect(wnd_, &r, FALSE);
      for (const RECT& r : Strips(f)) InvalidateRect(wnd_, &r, FALSE);
    }
    figure_ = f;
  }

  void DrawFigure(HDC dc) const {
    const POINT origin{desk_.left, desk_.top};
    if (figure_.Kind == TFigure::TKind::Cross)
      DrawCrossHair(dc, origin, figure_.Cross, desk_);
    else if (figure_.Kind == TFigure::TKind::Frame)
      DrawSelectFrame(dc, origin, figure_.Frame, figure_.Width);
  }

  // The update region: the frozen picture into the back buffer, the figure
  // over it, then the back buffer onto the window.
  void Paint(HWND wnd) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = region ? GetUpdateRgn(wnd, region, FALSE) : ERROR;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    if (dc && backDc_ && kind != ERROR && kind != NULLREGION) {
      std::vector<RECT> rects;
      const DWORD size = GetRegionData(region, 0, nullptr);
      std::vector<uint8_t> data(size);
      if (size && GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) == size) {
        const auto* head = reinterpret_cast<const RGNDATA*>(data.data());
        const auto* r = reinterpret_cast<const RECT*>(head->Buffer);
        rects.assign(r, r + head->rdh.nCount);
      } else {
        rects.push_back(ps.rcPaint);
      }
      HDC frozen = screen_.Picture().Canvas().Handle();
      for (const RECT& r : rects)
        BitBlt(backDc_, r.left, r.top, r.right - r.left, r.bottom - r.top, frozen, r.left, r.top, SRCCOPY);
      SelectClipRgn(backDc_, region);
      DrawFigure(backDc_);
      SelectClipRgn(backDc_, nullptr);
      for (const RECT& r : rects)
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, backDc_, r.left, r.top, SRCCOPY);
    }
    if (dc) EndPaint(wnd, &ps);
    if (region) DeleteObject(region);
  }

  void Open() {
    desk_ = Screen().DesktopRect();
    const int w = desk_.right - desk_.left, h = desk_.bottom - desk_.top;
    prevForeground_ = GetForegroundWindow();
    prevCapture_ = GetCapture();

    // The back buffer: 32 bits like the frozen picture, whatever the display.
    uint32_t* bits = nullptr;
    back_ = CreateTopDownSection32(nullptr, w, h, &bits);
    backDc_ = back_ ? CreateCompatibleDC(nullptr) : nullptr;
    if (!backDc_) throw EOutOfMemory(L"Out of memory");
    oldBack_ = SelectObject(backDc_, back_);

    RegisterClassOnce();
    // Made small as a pop-up, then made a plain borderless window over the
    // whole desktop: a pop-up that covers the screen would go to the window
    // manager (see the class comment).
    wnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kOverlayClass, L"", WS_POPUP,
                           desk_.left, desk_.top, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!wnd_) throw EOutOfResources(L"Cannot create the selection window");
    SetWindowLongW(wnd_, GWL_STYLE, WS_CLIPSIBLINGS);
    SetWindowPos(wnd_, HWND_TOPMOST, desk_.left, desk_.top, w, h, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The first figure at the pointer, before the window shows.
    const POINT p = CursorNow();
    if (mode_ == TMode::Window) {
      Pick();
    } else {
      selection_.Move(TSelectPoint{p.x, p.y});
      ShowRectFigure();
    }
    for (int vk = 8; vk < 256; ++vk) heldBefore_[vk] = !IsMouseVk(vk) && (GetAsyncKeyState(vk) & 0x8000) != 0;
    hooked_ = this;
    hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, GetModuleHandleW(nullptr), 0);
    if (!hook_) hooked_ = nullptr;
    ShowWindow(wnd_, SW_SHOWNA);
    if (!hook_) {
      // Without the hook the keys come through the focus.
      SetForegroundWindow(wnd_);
      SetFocus(wnd_);
    }
    SetCapture(wnd_);
    UpdateWindow(wnd_);
  }

  void Close() {
    if (hook_) {
      UnhookWindowsHookEx(hook_);
      hook_ = nullptr;
    }
    if (hooked_ == this) hooked_ = nullptr;
    if (wnd_) {
      KillTimer(wnd_, kReleaseTimer);
      if (GetCapture() == wnd_) ReleaseCapture();
      DestroyWindow(wnd_);
      wnd_ = nullptr;
      GdiFlush();
      if (prevCapture_ && IsWindow(prevCapture_)) SetCapture(prevCapture_);
      if (prevForeground_ && GetForegroundWindow() != prevForeground_ && IsWindow(prevForeground_) &&
          IsWindowVisible(prevForeground_))
        SetForegroundWindow(prevForeground_);
    }
    if (backDc_) {
      SelectObject(backDc_, oldBack_);
      DeleteDC(backDc_);
      backDc_ = nullptr;
    }
    if (back_) {
      DeleteObject(back_);
      back_ = nullptr;
    }
  }

  TMode mode_;
  TFrozenScreen& screen_;
  TSelectOptions options_;
  const TCaptureSet* set_;
  TCaptureRect& rect_;
  TRectSelection selection_;
  RECT desk_{0, 0, 0, 0};
  HWND wnd_ = nullptr;
  HWND prevForeground_ = nullptr;
  HWND prevCapture_ = nullptr;
  HBITMAP back_ = nullptr;
  HDC backDc_ = nullptr;
  HGDIOBJ oldBack_ = nullptr;
  TFigure figure_;
  bool searching_ = false;
  bool ended_ = false;  // decided (confirmed or aborted)
  bool done_ = false;   // decided and every input that decided it released
  bool confirmed_ = false;
  int confirmVk_ = 0;  // the confirming input held now (left button or Space)
  int heldVk_ = 0;     // the input whose release ends the overlay
  std::exception_ptr error_;
  HHOOK hook_ = nullptr;
  bool heldBefore_[256] = {};  // keys down when the overlay opened
  bool keyDown_[256] = {};     // keys pressed on the overlay and held now
  static TSelectOverlay* hooked_;
};

TSelectOverlay* TSelectOverlay::hooked_ = nullptr;

}  // namespace

TFrozenScreen::TFrozenScreen(const TCaptureOptions& opt) {
  const RECT desk = Screen().DesktopRect();
  origin_ = POINT{desk.left, desk.top};
  picture_ = CaptureScreenRect(TCaptureRect{desk.left, desk.top, desk.right, desk.bottom, nullptr}, false, false, opt);
  if (!picture_) throw Exception(kGrabFailedText);
}

std::unique_ptr<TBitmap> TFrozenScreen::Cut(const TCaptureRect& area, bool cursor) {
  const LONG left = std::max<LONG>(area.Left, origin_.x), top = std::max<LONG>(area.Top, origin_.y);
  const LONG right = std::min<LONG>(area.Right, origin_.x + picture_->Width());
  const LONG bottom = std::min<LONG>(area.Bottom, origin_.y + picture_->Height());
  if (right <= left || bottom <= top) return nullptr;
  const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
  auto out = std::make_unique<TBitmap>();
  out->SetPixelFormat(picture_->PixelFormat());
  out->SetSize(width, height);
  const size_t pixelBytes = static_cast<size_t>(picture_->BitCount()) / 8;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  const size_t skip = static_cast<size_t>(left - origin_.x) * pixelBytes;
  for (int y = 0; y < height; ++y) {
    const auto* src = static_cast<const uint8_t*>(picture_->ScanLine(static_cast<int>(top - origin_.y) + y));
    std::memcpy(out->ScanLine(y), src + skip, rowBytes);
  }
  // The display's palette goes along (an 8-bit display).
  if (HPALETTE pal = picture_->Palette()) {
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(GetPaletteEntries(pal, 0, 256, lp->palPalEntry));
    if (lp->palNumEntries) {
      if (HPALETTE copy = CreatePalette(lp)) out->SetPalette(copy);
    }
  }
  out->Changed(out.get());
  if (cursor) DrawCursorInto(*out, left, top);
  return out;
}

void DrawCrossHair(HDC dc, POINT origin, POINT pt, const RECT& desk) {
  TInvertingPen pen(dc, 1);
  // LineTo leaves out the last pixel: the lines run to the exclusive edges.
  MoveToEx(dc, desk.left - origin.x, pt.y - origin.y, nullptr);
  LineTo(dc, desk.right - origin.x, pt.y - origin.y);
  MoveToEx(dc, pt.x - origin.x, desk.top - origin.y, nullptr);
  LineTo(dc, pt.x - origin.x, desk.bottom - origin.y);
}

void DrawSelectFrame(HDC dc, POINT origin, const RECT& frame, int width) {
  TInvertingPen pen(dc, width);
  const LONG l = frame.left - origin.x, t = frame.top - origin.y, r = frame.right - origin.x,
             b = frame.bottom - origin.y;
  const POINT pts[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  Polyline(dc, pts, 5);
}

bool SelectWindowArea(const TCaptureSet& set, const TSelectOptions& options, TFrozenScreen& screen,
                      TCaptureRect& rect) {
  SetCapturePriority(0x100, options.MouseHook, options.PauseProcess);
  TCaptureRect picked = rect;
  bool ok = false;
  try {
    TSelectOverlay overlay(TSelectOverlay::TMode::Window, screen, options, &set, picked);
    ok = overlay.Run();
  } catch (...) {
    SetCapturePriority(0x20, options.MouseHook, options.PauseProcess);
    throw;
  }
  SetCapturePriority(0x20, options.MouseHook, options.PauseProcess);
  if (ok) rect = picked;
  return ok;
}

bool SelectRectArea(const TSelectOptions& options, TFrozenScreen& screen, TCaptureRect& rect) {
  SetCapturePriority(0x100, options.MouseHook, options.PauseProcess);
  TCaptureRect picked = rect;
  bool ok = false;
  try {
    TSelectOverlay overlay(TSelectOverlay::TMode::Rect, screen, options, nullptr, picked);
    ok = overlay.Run();
  } catch (...) {
    SetCapturePriority(0x20, options.MouseHook, options.PauseProcess);
    throw;
  }
  SetCapturePriority(0x20, options.MouseHook, options.PauseProcess);
  if (ok) rect = picked;
  return ok;
}
