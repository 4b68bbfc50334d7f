/*
 * Implements the window layer behind the UI classes. TControl keeps the bounds, visibility and
 * events of windowless (graphic) controls, which their windowed parent paints and feeds mouse
 * input to. TWinControl owns a window that is made on demand by Handle()/CreateHandle:
 * CreateParams fills the creation parameters, then the window is created, bound to its object
 * through a window property, and given the CreateWnd hook. RvStdWndProc looks the object up by
 * that property and passes each message through WindowProc to WndProc. WndProc sends WM_COMMAND,
 * WM_NOTIFY, scroll and colour messages back to the child object that sent them, routes mouse
 * input to graphic children with capture, and lays out aligned children.
 */
#include "lib/ui/Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <set>

#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Hints.h"
#include "lib/ui/Menus.h"

namespace {
// Property under which each bound window stores its TWinControl pointer; Bind sets it, Unbind
// removes it, and FromHandle and RvStdWndProc read it.
const wchar_t kPropName[] = L"RvControl";

// A hidden window made on first call, whose handler returns false for every message; RecreateWnd
// moves child windows here so that destroying their parent's window does not destroy them too.
HWND ParkingWindow() {
  static HWND park = AllocateHWnd([](TMessage&) { return false; });
  return park;
}
}  // namespace

LRESULT CALLBACK RvStdWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// One font shared by every control that has none of its own; it is created on first call and never
// deleted, so Font() can hand it out without ownership.
HFONT DefaultUiFont() {
  static HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
  return font;
}

// Registers each class name once per process, and the set remembers names already done. Every
// class uses RvStdWndProc and has no background brush, so erasing is left to WM_ERASEBKGND in
// WndProc.
void RegisterUiClass(const std::wstring& name, UINT style) {
  static std::set<std::wstring> done;
  if (done.count(name)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = RvStdWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszClassName = name.c_str();
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  RegisterClassExW(&wc);
  done.insert(name);
}

// Serves own-class windows and subclassed system windows alike. An own-class window has no
// property until WM_NCCREATE, when the object passed as the creation parameter is bound with
// DefWindowProcW as its default. Messages that arrive before that go straight to DefWindowProcW.
// Exceptions are handed to the application instead of unwinding through system code.
LRESULT CALLBACK RvStdWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* c = static_cast<TWinControl*>(GetPropW(w, kPropName));
  if (!c) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      c = static_cast<TWinControl*>(cs->lpCreateParams);
      if (c) {
        c->defProc_ = DefWindowProcW;
        c->Bind(w);
      }
    }
    if (!c) return DefWindowProcW(w, msg, wp, lp);
  }
  TMessage m{msg, wp, lp, 0};
  try {
    c->WindowProc(m);
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  // Unbinds only if the property still names this object, so an object that was already unbound
  // (for example by its destructor) is not unbound twice.
  if (msg == WM_NCDESTROY && GetPropW(w, kPropName) == c) c->Unbind();
  return m.Result;
}

// ---------------------------------------------------------------- TControl

TControl::TControl() = default;

// Keeps the parent's list from holding a pointer to a deleted control.
TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
}

// RemoveControl and InsertControl also set parent_; a null parent just detaches the control.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// Negative sizes become zero, and unchanged bounds do nothing. Both the old and the new rectangle
// are invalidated in the parent's window, so the vacated area repaints as well; e.g. moving from
// (0,0,10,10) to (20,0,10,10) repaints both squares. Then come the BoundsChanged hook, a realign
// if the control is aligned, and the parent's ControlBoundsChanged.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  RECT old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (parent_ && parent_->HandleAllocated() && visible_) {
    InvalidateRect(parent_->Handle(), &old, TRUE);
    Invalidate();
  }
  BoundsChanged();
  RequestRealign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

void TControl::SetAlign(TAlign a) {
  align_ = a;
  RequestRealign();
}

// The bounds stay the same, so invalidating one rectangle covers both showing and hiding.
void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
  RequestRealign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

// Only a flag here; GraphicAt skips disabled graphic controls, so they get no mouse input.
void TControl::SetEnabled(bool v) { enabled_ = v; }
void TControl::SetCursor(TCursor c) { cursor_ = c; }

void TControl::SetColor(TColor c) {
  color_ = c;
  Invalidate();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// A graphic control has no window, so its rectangle in the parent's window is invalidated; nothing
// happens while the parent has no window.
void TControl::Invalidate() {
  if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

// The parent paints graphic controls, so flushing the parent's pending paint updates this control.
void TControl::Update() {
  if (parent_) parent_->Update();
}

// A graphic control's point is first offset by its place in the parent; e.g. with Left 10 and Top
// 5, (2,3) becomes (12,8) in the parent before it is mapped to the screen. A graphic control
// without a parent gets the point back unchanged.
POINT TControl::ClientToScreen(POINT p) {
  if (IsWindowed()) {
    ::ClientToScreen(static_cast<TWinControl*>(this)->Handle(), &p);
  } else if (parent_) {
    p.x += left_;
    p.y += top_;
    ::ClientToScreen(parent_->Handle(), &p);
  }
  return p;
}

POINT TControl::ScreenToClient(POINT p) {
  if (IsWindowed()) {
    ::ScreenToClient(static_cast<TWinControl*>(this)->Handle(), &p);
  } else if (parent_) {
    ::ScreenToClient(parent_->Handle(), &p);
    p.x -= left_;
    p.y -= top_;
  }
  return p;
}

// Starts with the control itself and returns nullptr when no form is in the chain.
TForm* TControl::GetParentForm() {
  TControl* c = this;
  while (c) {
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
    c = c->parent_;
  }
  return nullptr;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// Only aligned controls trigger a realign. inAlign_ stops recursion, because AlignControls calls
// SetBounds, which calls back here.
void TControl::RequestRealign() {
  if (parent_ && align_ != TAlign::alNone && !parent_->inAlign_) parent_->Realign();
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl() {
  // WindowProc is a replaceable hook; by default it forwards to the virtual WndProc, so code that
  // replaces it can see messages first.
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

// Children are detached, not deleted: clearing their parent_ keeps their destructors from calling
// back into this object. The window is unbound before DestroyWindow, so messages sent while it is
// destroyed no longer reach this object.
TWinControl::~TWinControl() {
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  if (parent_) {
    parent_->RemoveControl(this);
    parent_ = nullptr;
  }
  if (handle_) {
    HWND w = handle_;
    Unbind();
    DestroyWindow(w);
  }
  if (brush_) DeleteObject(brush_);
  if (font_) DeleteObject(font_);
}

// Returns nullptr for windows that are not bound to any object.
TWinControl* TWinControl::FromHandle(HWND wnd) {
  if (!wnd) return nullptr;
  return static_cast<TWinControl*>(GetPropW(wnd, kPropName));
}

// Any call may create the window, and through CreateHandle the windows of its parents as well.
HWND TWinControl::Handle() {
  if (!handle_) CreateHandle();
  return handle_;
}

// Clipping siblings and children keeps overlapping child windows from painting over each other.
void TWinControl::CreateParams(TCreateParams& p) {
  p.ClassName = L"TRvControl";
  p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  p.Caption = text_;
}

// The parent's window is needed first. Creating it creates the windows of all its children, this
// one included, hence the second check. The caption is set before CreateParams so that subclasses
// can override it. A window without a parent is created hidden whatever visible_ is.
void TWinControl::CreateHandle() {
  if (handle_) return;
  if (parent_) parent_->HandleNeeded();
  // Making the parent's window makes its children's too, this one included.
  if (handle_) return;
  TCreateParams p;
  p.Caption = text_;
  CreateParams(p);
  if (parent_) {
    p.Style |= WS_CHILD;
    p.WndParent = parent_->handle_;
  }
  if (visible_ && parent_) p.Style |= WS_VISIBLE;
  // Child ids are shared by all controls, counting up from 1000 and wrapping back to 1000 after
  // 0x7FFF. An Id set in CreateParams is kept.
  static int nextId = 1000;
  if (parent_ && !p.Id) {
    p.Id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId));
    nextId = nextId >= 0x7FFF ? 1000 : nextId + 1;
  }
  if (!enabled_) p.Style |= WS_DISABLED;
  // Own classes are bound in RvStdWndProc on WM_NCCREATE through the creation parameter. A system
  // class is subclassed after creation and keeps its class procedure in defProc_, so messages sent
  // while it is being created reach only that procedure.
  if (p.OwnClass) RegisterUiClass(p.ClassName, p.ClassStyle);
  HWND w = CreateWindowExW(p.ExStyle, p.ClassName.c_str(), p.Caption.c_str(), p.Style, left_, top_, width_, height_,
                           p.WndParent, p.Id, GetModuleHandleW(nullptr), p.OwnClass ? this : nullptr);
  if (!w) throw EOutOfResources(L"Error creating window " + p.ClassName);
  if (!p.OwnClass) {
    defProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
    Bind(w);
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RvStdWndProc));
  }
  // CreateWnd runs after the window exists but before the child windows. Children that already
  // have windows, such as those parked by RecreateWnd, are put back under this window. Realign
  // then places aligned children in the real client area.
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  CreateWnd();
  for (TControl* c : controls_) {
    if (!c->IsWindowed()) continue;
    auto* wc = static_cast<TWinControl*>(c);
    if (!wc->handle_)
      wc->CreateHandle();
    else if (GetParent(wc->handle_) != handle_)
      ::SetParent(wc->handle_, handle_);
  }
  Realign();
}

// Adopts a window that already exists instead of creating one. Bounds are read in the parent's
// client coordinates (the RECT is mapped as two points); visibility and enabled state come from
// the window. The control is added to the parent's list directly, so no realign or invalidation
// happens. attached_ makes WM_SIZE keep the bounds in step.
void TWinControl::AttachHandle(TWinControl* parent, HWND wnd) {
  if (!wnd) throw EInvalidOperation(L"AttachHandle: no window");
  parent_ = parent;
  if (parent) parent->controls_.push_back(this);
  RECT r;
  GetWindowRect(wnd, &r);
  if (parent) MapWindowPoints(nullptr, parent->Handle(), reinterpret_cast<POINT*>(&r), 2);
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  visible_ = IsWindowVisible(wnd) != FALSE;
  enabled_ = IsWindowEnabled(wnd) != FALSE;
  defProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC));
  attached_ = true;
  Bind(wnd);
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RvStdWndProc));
  if (font_) SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  CreateWnd();
}

void TWinControl::Bind(HWND wnd) {
  handle_ = wnd;
  SetPropW(wnd, kPropName, this);
}

// DestroyWnd runs while handle_ is still valid. The original procedure is put back only for
// subclassed windows, and only while RvStdWndProc is still installed, so a procedure installed
// later is not cut out. mouseControl_ is cleared because capture belongs to the window.
void TWinControl::Unbind() {
  if (!handle_) return;
  DestroyWnd();
  RemovePropW(handle_, kPropName);
  if (defProc_ && defProc_ != DefWindowProcW &&
      GetWindowLongPtrW(handle_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(RvStdWndProc))
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defProc_));
  handle_ = nullptr;
  mouseControl_ = nullptr;
}

// WM_NCDESTROY normally unbinds through RvStdWndProc; if handle_ still names the window
// afterwards, it is unbound here so that handle_ never outlives it.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  HWND w = handle_;
  DestroyWindow(w);  // WM_NCDESTROY unbinds
  if (handle_ == w) Unbind();
}

// Child windows are parked first so that they survive the destroy; CreateHandle puts them back
// under the new window. Graphic children need nothing.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  HWND park = ParkingWindow();
  for (TControl* c : controls_) {
    auto* wc = c->IsWindowed() ? static_cast<TWinControl*>(c) : nullptr;
    if (wc && wc->handle_) ::SetParent(wc->handle_, park);
  }
  DestroyHandle();
  CreateHandle();
}

// After the list move, an existing window is moved under the new parent's window, or the window is
// created if the new parent already has one.
void TWinControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  TControl::SetParent(parent);
  if (handle_) {
    if (parent && parent->HandleAllocated()) ::SetParent(handle_, parent->Handle());
  } else if (parent && parent->HandleAllocated()) {
    CreateHandle();
  }
}

// Appending puts the control on top: GraphicAt scans from the end and PaintWindow paints in list
// order. Realign places a newcomer that is aligned.
void TWinControl::InsertControl(TControl* c) {
  controls_.push_back(c);
  c->parent_ = this;
  if (!c->IsWindowed()) c->Invalidate();
  Realign();
}

// Unknown controls are ignored. The invalidate comes before the erase, while parent_ is still set,
// so the area repaints. Mouse and hover pointers are cleared so that no removed control stays a
// target.
void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(controls_.begin(), controls_.end(), c);
  if (it == controls_.end()) return;
  if (!c->IsWindowed()) c->Invalidate();
  controls_.erase(it);
  c->parent_ = nullptr;
  if (mouseControl_ == c) mouseControl_ = nullptr;
  if (hoverControl_ == c) hoverControl_ = nullptr;
}

// New bounds are always stored, but the window move and the notifications happen only on change;
// the window repaints itself, so no invalidation is needed here.
void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  bool same = left == left_ && top == top_ && width == width_ && height == height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_ && !same) SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!same) {
    BoundsChanged();
    RequestRealign();
    if (parent_) parent_->ControlBoundsChanged(this);
  }
}

// SW_SHOWNA shows the window without activating it, so showing a control does not take the
// activation.
void TWinControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (handle_) ShowWindow(handle_, v ? SW_SHOWNA : SW_HIDE);
  RequestRealign();
  if (parent_) parent_->ControlBoundsChanged(this);
}

void TWinControl::SetEnabled(bool v) {
  enabled_ = v;
  if (handle_) EnableWindow(handle_, v);
}

void TWinControl::UpdateBrush() {
  if (brush_) DeleteObject(brush_);
  brush_ = CreateSolidBrush(ColorToRGB(color_));
}

// ownBrush_ makes CNCtlColor supply this control's colours to its parent's WM_CTLCOLOR* handling;
// without it the system colours stay.
void TWinControl::SetColor(TColor c) {
  color_ = c;
  ownBrush_ = true;
  UpdateBrush();
  Invalidate();
}

// With a window, the client area excludes borders; without one, the whole stored width is used.
int TWinControl::ClientWidth() {
  if (!handle_) return width_;
  RECT r;
  GetClientRect(handle_, &r);
  return r.right;
}

int TWinControl::ClientHeight() {
  if (!handle_) return height_;
  RECT r;
  GetClientRect(handle_, &r);
  return r.bottom;
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::SetFocus() {
  if (Handle()) ::SetFocus(handle_);
}

// The buffer leaves room for the terminator, and the resize trims it to the count actually copied
// (at least zero). Without a window the cached text is returned.
std::wstring TWinControl::Text() {
  if (!handle_) return text_;
  int n = GetWindowTextLengthW(handle_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(handle_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

// The cached text becomes the caption of a window created later.
void TWinControl::SetText(const std::wstring& t) {
  text_ = t;
  if (handle_) SetWindowTextW(handle_, t.c_str());
}

HFONT TWinControl::Font() { return font_ ? font_ : DefaultUiFont(); }

// A brush is made only if none exists, because CNCtlColor needs one once ownBrush_ is set.
void TWinControl::SetFontColor(TColor c) {
  fontColor_ = c;
  ownBrush_ = true;
  if (!brush_) UpdateBrush();
  Invalidate();
}

// Converts points to pixels with the screen's vertical DPI, and the negative height selects the
// character height; e.g. 9 points at 96 DPI gives MulDiv(9,96,72) = 12, so -12. An empty face
// falls back to the default font's face.
static HFONT MakeFont(const std::wstring& face, int points, bool underline) {
  HDC dc = GetDC(nullptr);
  int h = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);
  return CreateFontW(h, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.empty() ? L"MS UI Gothic" : face.c_str());
}

// Each font change rebuilds the font from face, points and underline and deletes the previous one.
// SetFontFace goes through here too.
void TWinControl::SetFontUnderline(bool u) {
  fontUnderline_ = u;
  if (font_) DeleteObject(font_);
  font_ = MakeFont(fontFace_, fontPoints_, fontUnderline_);
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void TWinControl::SetFontFace(const std::wstring& face, int points) {
  fontFace_ = face;
  fontPoints_ = points;
  SetFontUnderline(fontUnderline_);
}

// Called during the parent's WM_CTLCOLOR* handling; returning nullptr leaves the choice of colours
// to the parent or the system.
HBRUSH TWinControl::CNCtlColor(HDC dc) {
  if (!ownBrush_) return nullptr;
  if (!brush_) UpdateBrush();
  SetTextColor(dc, ColorToRGB(fontColor_));
  SetBkColor(dc, ColorToRGB(color_));
  return brush_;
}

// inAlign_ is reset before rethrowing, so that one exception cannot block every later realign.
void TWinControl::Realign() {
  if (!handle_ || inAlign_) return;
  inAlign_ = true;
  RECT r;
  GetClientRect(handle_, &r);
  try {
    AlignControls(r);
  } catch (...) {
    inAlign_ = false;
    throw;
  }
  inAlign_ = false;
}

// Edges are filled in the order top, bottom, left, right, client, and r shrinks as each control
// takes its edge. E.g. in a 200x100 client, an alTop control of height 20 gets (0,0,200,20), an
// alLeft control of width 50 gets (0,20,50,80), and alClient gets (50,20,150,80). Several alClient
// controls all get the same remainder.
void TWinControl::AlignControls(RECT& r) {
  const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient};
  for (TAlign a : order) {
    for (TControl* c : controls_) {
      if (!c->Visible() || c->Align() != a) continue;
      int w = r.right - r.left, h = r.bottom - r.top;
      switch (a) {
        case TAlign::alTop:
          c->SetBounds(r.left, r.top, w, c->Height());
          r.top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(r.left, r.bottom - c->Height(), w, c->Height());
          r.bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(r.left, r.top, c->Width(), h);
          r.left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(r.right - c->Width(), r.top, c->Width(), h);
          r.right -= c->Width();
          break;
        case TAlign::alClient: c->SetBounds(r.left, r.top, std::max(0, w), std::max(0, h)); break;
        case TAlign::alNone: break;
      }
    }
  }
}

void TWinControl::Resize() {
  if (OnResize) OnResize(this);
}

// Each graphic child is clipped to its bounds, with the origin moved to its top-left so Paint
// draws in the child's own coordinates. Children outside the clip box are skipped.
// SaveDC/RestoreDC undo the clip and origin before the next child.
void TWinControl::PaintWindow(HDC dc) {
  for (TControl* c : controls_) {
    if (c->IsWindowed() || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
    RECT r = c->BoundsRect(), clip;
    GetClipBox(dc, &clip);
    RECT inter;
    if (!IntersectRect(&inter, &r, &clip)) continue;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    POINT org;
    GetViewportOrgEx(dc, &org);
    SetViewportOrgEx(dc, org.x + r.left, org.y + r.top, nullptr);
    c->Paint(dc);
    RestoreDC(dc, saved);
  }
}

// Scans from the end so that the topmost control wins; hidden and disabled controls let clicks
// fall through to this window.
TControl* TWinControl::GraphicAt(int x, int y) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() || !c->Visible() || !c->Enabled()) continue;
    RECT r = c->BoundsRect();
    POINT p{x, y};
    if (PtInRect(&r, p)) return c;
  }
  return nullptr;
}

// A captured control gets every mouse message until the buttons are released, even outside its
// bounds. Coordinates are made relative to the target; e.g. a target at Left 10 with mouse x 15
// gets 5. The first button-down captures the mouse for this window. Capture is released only when
// no button is still held. Click fires only for a left-button release inside the target. Returns
// false when there is no target.
bool TWinControl::RouteMouse(TMessage& m) {
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  TControl* target = mouseControl_ ? mouseControl_ : GraphicAt(x, y);
  if (!target) return false;
  TShiftState sh = MouseShiftState(m.WParam);
  int cx = x - target->Left(), cy = y - target->Top();
  TMouseButton btn = TMouseButton::mbLeft;
  switch (m.Msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: btn = TMouseButton::mbRight; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: btn = TMouseButton::mbMiddle; break;
    default: break;
  }
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK;
      if (!mouseControl_) {
        mouseControl_ = target;
        SetCapture(handle_);
      }
      target->MouseDown(btn, dbl ? sh | ssDouble : sh, cx, cy);
      if (dbl && btn == TMouseButton::mbLeft) target->DblClick();
      break;
    }
    case WM_MOUSEMOVE: target->MouseMove(sh, cx, cy); break;
    default: {  // button up
      bool inside = cx >= 0 && cy >= 0 && cx < target->Width() && cy < target->Height();
      if ((m.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && mouseControl_) {
        mouseControl_ = nullptr;
        ReleaseCapture();
      }
      target->MouseUp(btn, sh, cx, cy);
      if (btn == TMouseButton::mbLeft && inside) target->Click();
      break;
    }
  }
  m.Result = 0;
  return true;
}

// Without a window the result is 0; otherwise the saved original procedure handles the message, or
// DefWindowProcW if none was saved.
void TWinControl::DefaultHandler(TMessage& m) {
  if (!handle_) {
    m.Result = 0;
    return;
  }
  WNDPROC p = defProc_ ? defProc_ : DefWindowProcW;
  m.Result = CallWindowProcW(p, handle_, m.Msg, m.WParam, m.LParam);
}

// own marks an own-class window, for which this class erases and paints; subclassed system
// controls keep their own erasing and painting.
void TWinControl::WndProc(TMessage& m) {
  bool own = defProc_ == DefWindowProcW;
  switch (m.Msg) {
    // Commands from child windows go back to the sender's CNCommand; a command with no window and
    // code 0 is a menu command. Anything not handled falls through to the default.
    case WM_COMMAND:
      if (m.LParam) {
        if (auto* c = FromHandle(reinterpret_cast<HWND>(m.LParam)))
          if (c != this && c->CNCommand(HIWORD(m.WParam), LOWORD(m.WParam))) {
            m.Result = 0;
            return;
          }
      } else if (HIWORD(m.WParam) == 0 && DispatchMenuCommand(LOWORD(m.WParam))) {
        m.Result = 0;
        return;
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (auto* c = FromHandle(hdr->hwndFrom)) {
        LRESULT r = 0;
        if (c != this && c->CNNotify(hdr, r)) {
          m.Result = r;
          return;
        }
      }
      // Tooltip text requests that no child claimed are answered here.
      if (hdr->code == TTN_GETDISPINFOW && HandleToolTipText(reinterpret_cast<NMTTDISPINFOW*>(hdr))) {
        m.Result = 0;
        return;
      }
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (m.LParam) {
        if (auto* c = FromHandle(reinterpret_cast<HWND>(m.LParam)))
          if (c != this && c->CNScroll(m.Msg, m.WParam)) {
            m.Result = 0;
            return;
          }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (auto* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
        if (HBRUSH b = c->CNCtlColor(reinterpret_cast<HDC>(m.WParam))) {
          m.Result = reinterpret_cast<LRESULT>(b);
          return;
        }
      }
      // Static children that set no colour of their own take this container's background.
      if (own && m.Msg == WM_CTLCOLORSTATIC) {
        // Static children take the container's colour.
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        if (!brush_) UpdateBrush();
        SetBkColor(dc, ColorToRGB(color_));
        m.Result = reinterpret_cast<LRESULT>(brush_);
        return;
      }
      break;
    // The default handler runs first. Top-level and attached windows are sized from outside, so
    // their bounds are read back, except while minimised, so the minimised size does not overwrite
    // them. The early return avoids a second default call.
    case WM_SIZE:
      DefaultHandler(m);
      if (!parent_ || attached_) {
        // Top-level windows are sized by the user: keep the bounds in step.
        RECT r;
        GetWindowRect(handle_, &r);
        if (parent_) MapWindowPoints(nullptr, parent_->Handle(), reinterpret_cast<POINT*>(&r), 2);
        if (!IsIconic(handle_)) {
          left_ = r.left;
          top_ = r.top;
          width_ = r.right - r.left;
          height_ = r.bottom - r.top;
        }
      }
      Realign();
      Resize();
      return;
    // Only top-level windows track moves made from outside.
    case WM_MOVE:
      if (!parent_ && !IsIconic(handle_)) {
        RECT r;
        GetWindowRect(handle_, &r);
        left_ = r.left;
        top_ = r.top;
      }
      break;
    // A result of 1 tells the system that the background is erased.
    case WM_ERASEBKGND:
      if (own) {
        if (!brush_) UpdateBrush();
        RECT r;
        GetClientRect(handle_, &r);
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush_);
        m.Result = 1;
        return;
      }
      break;
    case WM_PAINT:
      if (own) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        PaintWindow(dc);
        EndPaint(handle_, &ps);
        m.Result = 0;
        return;
      }
      break;
    // Only for this window's own client area: the captured graphic child's cursor, or that of the
    // child under the mouse, or else this control's own. crDefault leaves the choice to default
    // handling.
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(m.LParam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(handle_, &p);
        TControl* c = mouseControl_ ? mouseControl_ : GraphicAt(p.x, p.y);
        TCursor cur = c ? c->Cursor() : cursor_;
        if (cur != TCursor::crDefault) {
          ::SetCursor(CursorHandle(cur));
          m.Result = TRUE;
          return;
        }
      }
      break;
    // Graphic children get the first chance; otherwise this control's own handlers run. A handler
    // may destroy the window, and then default handling is skipped.
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: {
      if (RouteMouse(m)) return;
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      TShiftState sh = MouseShiftState(m.WParam);
      switch (m.Msg) {
        case WM_MOUSEMOVE: MouseMove(sh, x, y); break;
        case WM_LBUTTONDOWN: MouseDown(TMouseButton::mbLeft, sh, x, y); break;
        case WM_RBUTTONDOWN: MouseDown(TMouseButton::mbRight, sh, x, y); break;
        case WM_MBUTTONDOWN: MouseDown(TMouseButton::mbMiddle, sh, x, y); break;
        case WM_LBUTTONDBLCLK:
          MouseDown(TMouseButton::mbLeft, sh | ssDouble, x, y);
          DblClick();
          break;
        case WM_RBUTTONDBLCLK: MouseDown(TMouseButton::mbRight, sh | ssDouble, x, y); break;
        case WM_MBUTTONDBLCLK: MouseDown(TMouseButton::mbMiddle, sh | ssDouble, x, y); break;
        case WM_LBUTTONUP: MouseUp(TMouseButton::mbLeft, sh, x, y); break;
        case WM_RBUTTONUP: MouseUp(TMouseButton::mbRight, sh, x, y); break;
        case WM_MBUTTONUP: MouseUp(TMouseButton::mbMiddle, sh, x, y); break;
      }
      if (!handle_) return;
      break;
    }
    // Capture was taken by another window or the mode was cancelled: the captured graphic control
    // is dropped and told.
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      if (mouseControl_) {
        TControl* c = mouseControl_;
        mouseControl_ = nullptr;
        c->MouseCaptureLost();
      }
      break;
    // A handler can set the key to 0 to swallow it. Otherwise default handling gets the original
    // message, because a changed key is not written back.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (OnKeyDown) {
        WORD key = static_cast<WORD>(m.WParam);
        OnKeyDown(this, key, KeyboardShiftState());
        if (key == 0) {
          m.Result = 0;
          return;
        }
      }
      break;
    case WM_SETFOCUS:
      if (OnEnter) OnEnter(this);
      break;
    // With wParam 0, WM_MEASUREITEM and WM_DRAWITEM come from menu items, not from controls.
    case WM_INITMENUPOPUP: DispatchMenuPopup(reinterpret_cast<HMENU>(m.WParam)); break;
    case WM_MEASUREITEM:
      if (m.WParam == 0 && DispatchMenuMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam))) {
        m.Result = TRUE;
        return;
      }
      break;
    case WM_DRAWITEM:
      if (m.WParam == 0 && DispatchMenuDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam))) {
        m.Result = TRUE;
        return;
      }
      break;
    // Only right-clicks on this window itself, not on a child, show the menu. An lParam of -1
    // means the keyboard asked for the menu, so the cursor position is used. PopupComponent
    // records which control asked.
    case WM_CONTEXTMENU:
      if (PopupMenu && reinterpret_cast<HWND>(m.WParam) == handle_) {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        if (m.LParam == -1) {
          POINT p;
          GetCursorPos(&p);
          x = p.x;
          y = p.y;
        }
        PopupMenu->PopupComponent = this;
        PopupMenu->Popup(x, y);
        m.Result = 0;
        return;
      }
      break;
    default: break;
  }
  DefaultHandler(m);
}
