/*
 * Implements forms built in code or from a dialog template, with queued window state, first-show
 * placement, closing and the modal loop, plus the scroll box, panel and splitter. Closing runs
 * CloseQuery, then DoClose with a default action, then hides, releases or ends the application.
 * ShowModal disables the thread's other visible, enabled windows and pumps messages until a modal
 * result is set and the close handlers agree, then enables them again. The scroll box keeps its
 * children's Left/Top shifted by hpos_/vpos_ and rebuilds its ranges when they move or it resizes.
 */
#include "lib/ui/Forms.h"

#include <windowsx.h>

#include <algorithm>

#include "lib/rtl/SysUtils.h"
#include "lib/ui/ActnList.h"
#include "lib/ui/Application.h"
#include "lib/ui/Menus.h"
#include "lib/ui/StdCtrls.h"

// Walks from the window up through its parents and returns the first one bound to a TForm; nullptr
// when the chain ends without one.
TForm* FindForm(HWND wnd) {
  while (wnd) {
    if (auto* f = dynamic_cast<TForm*>(TWinControl::FromHandle(wnd))) return f;
    wnd = GetParent(wnd);
  }
  return nullptr;
}

// ------------------------------------------------------------------ TForm

TForm::TForm(TForm* owner, const std::wstring& className) : owner_(owner), className_(className) {
  visible_ = false;
  width_ = 320;
  height_ = 240;
}

// Size, position and caption come from the dialog resource when CreateHandle runs, so no default
// size is set here.
TForm::TForm(TForm* owner, int templateId) : owner_(owner), className_(L"#32770"), templateId_(templateId) {
  visible_ = false;
}

TForm::~TForm() {
  // OnDestroy runs while the form is still whole; an exception from it goes to the application's
  // handler instead of leaving the destructor.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      GetApplication()->HandleCurrentException();
    }
  }
  GetApplication()->FormDestroyed(this);
  // The derived form's members are gone by now, while its handlers may still
  // use them: no event may run any more. Taking the menu off the window below
  // resizes it, and the window's end sends more messages.
  ClearEvents();
  if (menu_ && handle_) ::SetMenu(handle_, nullptr);
}

void TForm::ClearEvents() {
  OnClick = OnDblClick = nullptr;
  OnMouseDown = OnMouseUp = nullptr;
  OnMouseMove = nullptr;
  OnKeyDown = nullptr;
  OnResize = OnEnter = nullptr;
  OnCreate = OnShow = OnHide = OnDestroy = OnActivate = OnDeactivate = nullptr;
  OnClose = nullptr;
  OnCloseQuery = nullptr;
}

// Maps BorderStyle and BorderIcons to window styles; minimize and maximize boxes are added only
// for single and sizeable borders with a system menu. Example: bsDialog with the default icons
// gives WS_POPUP, WS_CAPTION, DS_MODALFRAME, WS_SYSMENU and WS_CLIPCHILDREN.
void TForm::CreateParams(TCreateParams& p) {
  p.ClassName = className_;
  p.ClassStyle = CS_DBLCLKS;
  p.Caption = text_;
  p.ExStyle = WS_EX_CONTROLPARENT;
  switch (BorderStyle) {
    case TFormBorderStyle::bsNone: p.Style = WS_POPUP; break;
    case TFormBorderStyle::bsSingle: p.Style = WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsSizeable: p.Style = WS_CAPTION | WS_THICKFRAME; break;
    case TFormBorderStyle::bsDialog:
      p.Style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      p.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case TFormBorderStyle::bsToolWindow:
      p.Style = WS_CAPTION;
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (BorderStyle != TFormBorderStyle::bsNone && (BorderIcons & biSystemMenu)) {
    p.Style |= WS_SYSMENU;
    if (BorderStyle == TFormBorderStyle::bsSizeable || BorderStyle == TFormBorderStyle::bsSingle) {
      if (BorderIcons & biMinimize) p.Style |= WS_MINIMIZEBOX;
      if (BorderIcons & biMaximize) p.Style |= WS_MAXIMIZEBOX;
    }
  }
  p.Style |= WS_CLIPCHILDREN;
  if (FormStyle == TFormStyle::fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (AppWindow) p.ExStyle |= WS_EX_APPWINDOW;
  p.WndParent = owner_ ? owner_->Handle() : GetApplication()->Handle();
}

// Returns TRUE only for WM_INITDIALOG and FALSE for everything else, leaving those to the dialog
// manager while CreateDialogParamW builds the window.
INT_PTR CALLBACK TForm::DlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

void TForm::CreateHandle() {
  if (handle_) return;
  // Code-built forms create their window the usual way and attach the menu once the handle exists.
  if (templateId_ == 0) {
    TWinControl::CreateHandle();
    if (menu_) ::SetMenu(handle_, menu_->Handle());
    return;
  }
  HWND ownerWnd = owner_ ? owner_->Handle() : GetApplication()->Handle();
  HWND w = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), ownerWnd, DlgProc, 0);
  if (!w) throw EOutOfResources(L"Cannot create dialog " + std::to_wstring(templateId_));
  // The dialog's procedure must be read before it is overwritten, since afterwards GWLP_WNDPROC
  // returns RvStdWndProc.
  defProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
  Bind(w);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RvStdWndProc));
  RECT r;
  // The template's layout, read back from the created window in screen coordinates, becomes the
  // form's bounds and caption.
  GetWindowRect(w, &r);
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  int n = GetWindowTextLengthW(w);
  // The buffer holds n+1 characters for the terminator GetWindowTextW writes, then is cut back to
  // n.
  std::wstring t(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(w, t.data(), n + 1);
  t.resize(static_cast<size_t>(n));
  text_ = t;
  CreateWnd();
  // Child controls added before the handle existed get their windows now, then the layout is
  // applied.
  for (TControl* c : controls_)
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->HandleNeeded();
  Realign();
}

// menu_ is recorded even without a handle; CreateHandle attaches it once the window exists.
void TForm::SetMenu(TMainMenu* m) {
  menu_ = m;
  if (handle_) ::SetMenu(handle_, m ? m->Handle() : nullptr);
  if (m) m->SetWindow(this);
}

// Runs once per form. Centres on the owner's window (poOwnerFormCenter with an owner that has a
// handle), on the work area (poDesktopCenter) or otherwise on the primary screen, keeping the
// top-left at or beyond 0,0. Example: 320×240 on a 1920×1080 screen goes to 800,420.
void TForm::PlaceOnFirstShow() {
  if (placed_) return;
  placed_ = true;
  if (Position == TPosition::poDesigned) return;
  RECT area;
  if (Position == TPosition::poOwnerFormCenter && owner_ && owner_->HandleAllocated()) {
    GetWindowRect(owner_->Handle(), &area);
  } else if (Position == TPosition::poDesktopCenter) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  } else {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int l = area.left + (area.right - area.left - width_) / 2;
  int t = area.top + (area.bottom - area.top - height_) / 2;
  SetBounds(std::max(0, l), std::max(0, t), width_, height_);
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::SetVisible(bool v) {
  if (v) {
    Handle();
    PlaceOnFirstShow();
    visible_ = true;
    // A main form that should start minimized is shown normally and the application is minimized
    // instead.
    if (GetApplication()->MainForm() == this && pendingState_ == TWindowState::wsMinimized) {
      ShowWindow(handle_, SW_SHOWNORMAL);
      pendingState_ = TWindowState::wsNormal;
      GetApplication()->Minimize();
      return;
    }
    int cmd = SW_SHOW;
    if (pendingState_ == TWindowState::wsMaximized) cmd = SW_SHOWMAXIMIZED;
    if (pendingState_ == TWindowState::wsMinimized) cmd = SW_SHOWMINNOACTIVE;
    pendingState_ = TWindowState::wsNormal;
    // ShowWindow is skipped only when the window is already visible and no state change is queued.
    if (!IsWindowVisible(handle_) || cmd != SW_SHOW) ShowWindow(handle_, cmd);
  } else {
    visible_ = false;
    if (handle_ && IsWindowVisible(handle_)) ShowWindow(handle_, SW_HIDE);
  }
}

void TForm::ShowNoActivate() {
  // A queued maximized or minimized state needs the show commands SetVisible picks.
  if (pendingState_ != TWindowState::wsNormal) {
    SetVisible(true);
    return;
  }
  Handle();
  PlaceOnFirstShow();
  visible_ = true;
  if (!IsWindowVisible(handle_)) ShowWindow(handle_, SW_SHOWNA);
}

void TForm::BringToFront() {
  if (!handle_) return;
  // SWP_SHOWWINDOW also shows a hidden form before it is asked to come to the foreground.
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(handle_);
}

// Hidden or without a handle, the form reports the state queued for its next show; a main form
// reports minimized whenever the application is minimized.
TWindowState TForm::WindowState() {
  if (!handle_ || !IsWindowVisible(handle_)) {
    if (GetApplication()->MainForm() == this && GetApplication()->Minimized()) return TWindowState::wsMinimized;
    return pendingState_;
  }
  if (GetApplication()->MainForm() == this && GetApplication()->Minimized()) return TWindowState::wsMinimized;
  if (IsIconic(handle_)) return TWindowState::wsMinimized;
  if (IsZoomed(handle_)) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
  // On a hidden form the state is only queued for SetVisible to apply; a main form minimizes and
  // restores through the application.
  if (!handle_ || !IsWindowVisible(handle_)) {
    pendingState_ = s;
    return;
  }
  switch (s) {
    case TWindowState::wsNormal:
      if (GetApplication()->MainForm() == this && GetApplication()->Minimized()) GetApplication()->Restore();
      ShowWindow(handle_, SW_RESTORE);
      break;
    case TWindowState::wsMinimized:
      if (GetApplication()->MainForm() == this)
        GetApplication()->Minimize();
      else
        ShowWindow(handle_, SW_MINIMIZE);
      break;
    case TWindowState::wsMaximized: ShowWindow(handle_, SW_MAXIMIZE); break;
  }
}

void TForm::SetClientSize(int w, int h) {
  RECT r{0, 0, w, h};
  TCreateParams p;
  CreateParams(p);
  // The window size is derived from the client size with the current styles, counting a menu row
  // when menu_ is set; the position stays.
  AdjustWindowRectEx(&r, p.Style, menu_ != nullptr, p.ExStyle);
  SetBounds(left_, top_, r.right - r.left, r.bottom - r.top);
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::Close() {
  // A modal form only gets mrCancel, which its ShowModal loop then passes through CloseQuery and
  // DoClose.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  bool isMain = GetApplication()->MainForm() == this;
  // The default action is caFree for the main form and caHide for others; OnClose may change it,
  // and hiding or freeing the main form ends the application.
  TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
  DoClose(action);
  switch (action) {
    case TCloseAction::caNone: break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caHide:
      Hide();
      if (isMain) GetApplication()->Terminate();
      break;
    case TCloseAction::caFree:
      if (isMain) {
        Hide();
        GetApplication()->Terminate();
      } else {
        Release();
      }
      break;
  }
}

void TForm::Release() {
  // Hidden at once; the freeing itself is left to the application's ReleaseForm.
  Hide();
  GetApplication()->ReleaseForm(this);
}

namespace {
// keep is the modal form's own window, left enabled; disabled collects the windows ShowModal must
// enable again.
struct DisableData {
  HWND keep;
  std::vector<HWND> disabled;
};

BOOL CALLBACK DisableProc(HWND w, LPARAM lp) {
  auto* d = reinterpret_cast<DisableData*>(lp);
  // Windows already hidden or disabled are not recorded, so they stay that way afterwards;
  // returning TRUE continues the enumeration.
  if (w != d->keep && IsWindowVisible(w) && IsWindowEnabled(w)) {
    EnableWindow(w, FALSE);
    d->disabled.push_back(w);
  }
  return TRUE;
}
}  // namespace

std::function<void(TForm& form)> ModalFormHook;

int TForm::ShowModal() {
  // A form already modal or already visible is refused.
  if (modal_ || (handle_ && IsWindowVisible(handle_))) throw EInvalidOperation(L"Cannot make a visible window modal");
  // The active window is remembered and any mouse capture ended before the form shows, so
  // activation can return afterwards.
  HWND active = GetActiveWindow();
  HWND capture = GetCapture();
  if (capture) ReleaseCapture();
  Handle();
  // The handle must exist before the enumeration so the form's own window is the one excluded.
  DisableData data{handle_, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableProc, reinterpret_cast<LPARAM>(&data));
  modal_ = true;
  modalResult_ = mrNone;
  // Shared by normal exit and the exception path: enables only windows that still exist, hides the
  // form and reactivates the previous window.
  auto finish = [&] {
    for (HWND w : data.disabled)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    modal_ = false;
    Hide();
    if (active && IsWindow(active)) SetActiveWindow(active);
  };
  try {
    Show();
    TApplication* app = GetApplication();
    if (ModalFormHook) ModalFormHook(*this);
    for (;;) {
      // Messages are pumped only while no result is set, so a result set by the hook or a handler
      // is examined without waiting for another message.
      if (modalResult_ == mrNone) app->HandleMessage();
      if (app->Terminated()) {
        // Termination ends the loop with mrCancel unless a result was already chosen.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        break;
      }
      if (modalResult_ != mrNone) {
        // A result counts only if CloseQuery agrees and DoClose leaves an action other than
        // caNone; otherwise it is reset. Example: OK sets 1, OnCloseQuery refuses, the form stays
        // open with result 0.
        if (CloseQuery()) {
          TCloseAction action = TCloseAction::caHide;
          DoClose(action);
          if (action != TCloseAction::caNone) break;
        }
        modalResult_ = mrNone;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return modalResult_;
}

bool TForm::IsShortCut(TShortCut sc) {
  // Zero means no shortcut; the menu is asked before the action lists, in the order they were
  // added.
  if (sc == 0) return false;
  if (menu_ && menu_->IsShortCut(sc)) return true;
  for (TActionList* l : actionLists_)
    if (l->IsShortCut(sc)) return true;
  return false;
}

void TForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      // WM_CLOSE goes through Close, so close queries and the close action apply.
      Close();
      m.Result = 0;
      return;
    case WM_SHOWWINDOW:
      // The default processing runs first; wParam then picks OnShow or OnHide.
      DefaultHandler(m);
      if (m.WParam) {
        if (OnShow) OnShow(this);
      } else if (OnHide) {
        OnHide(this);
      }
      return;
    case WM_ACTIVATE:
      DefaultHandler(m);
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      return;
    case WM_SYSCOMMAND: {
      // The low four bits of a system command are masked off before comparing; minimize and
      // restore of the main form are handed to the application.
      UINT cmd = static_cast<UINT>(m.WParam & 0xFFF0);
      if (GetApplication()->MainForm() == this) {
        if (cmd == SC_MINIMIZE) {
          GetApplication()->Minimize();
          m.Result = 0;
          return;
        }
        if (cmd == SC_RESTORE && GetApplication()->Minimized()) {
          GetApplication()->Restore();
          m.Result = 0;
          return;
        }
      }
      break;
    }
    case DM_GETDEFID:
      // Reports the default button's control ID while its window is enabled and visible; a
      // code-built form otherwise reports none, while a template form falls through to the
      // inherited handling.
      if (defaultButton_ && defaultButton_->HandleAllocated() && IsWindowEnabled(defaultButton_->Handle()) &&
          IsWindowVisible(defaultButton_->Handle())) {
        m.Result = MAKELRESULT(GetDlgCtrlID(defaultButton_->Handle()), DC_HASDEFID);
        return;
      }
      if (templateId_ == 0) {
        m.Result = 0;
        return;
      }
      break;
    case WM_COMMAND:
      // An IDCANCEL click with no control (LParam 0) or from a window not wrapped by a control
      // here clicks an enabled cancel button, or else cancels a modal form.
      if (HIWORD(m.WParam) == BN_CLICKED && LOWORD(m.WParam) == IDCANCEL &&
          (m.LParam == 0 || !TWinControl::FromHandle(reinterpret_cast<HWND>(m.LParam)))) {
        if (cancelButton_ && cancelButton_->Enabled())
          cancelButton_->Click();
        else if (modal_)
          modalResult_ = mrCancel;
        m.Result = 0;
        return;
      }
      break;
    case CM_RELEASE: m.Result = 0; return;
    default: break;
  }
  TWinControl::WndProc(m);
}

// -------------------------------------------------------------- TScrollBox

TScrollBox::TScrollBox() { color_ = clBtnFace; }

void TScrollBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"TScrollBox";
  p.Style |= WS_HSCROLL | WS_VSCROLL;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

// Adds the scroll offsets back to each child's shifted position, so the extent is in unscrolled
// coordinates; hidden and aligned children are left out. Example: Left 10, Width 200 with hpos_ 50
// gives w 260.
void TScrollBox::Extent(int& w, int& h) {
  w = 0;
  h = 0;
  for (TControl* c : controls_) {
    if (!c->Visible() || c->Align() != TAlign::alNone) continue;
    w = std::max(w, c->Left() + c->Width() + hpos_);
    h = std::max(h, c->Top() + c->Height() + vpos_);
  }
}

void TScrollBox::UpdateScrollRange() {
  // updating_ and scrolling_ stop re-entry when moving children calls back here through
  // ControlBoundsChanged.
  if (!handle_ || updating_ || scrolling_) return;
  updating_ = true;
  // A position beyond the new maximum is scrolled back and the ranges rebuilt, for at most three
  // passes.
  for (int pass = 0; pass < 3; ++pass) {
    int ew, eh;
    Extent(ew, eh);
    RECT r;
    GetClientRect(handle_, &r);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // Without overflow, range and page are 0 and SIF_DISABLENOSCROLL leaves the bar disabled.
    // Example: extent 500 in a 300-wide client gives nMax 499 and page 300, so positions 0 to 200.
    si.nMax = ew > r.right ? ew - 1 : 0;
    si.nPage = ew > r.right ? static_cast<UINT>(r.right) : 0;
    si.nPos = hpos_;
    SetScrollInfo(handle_, SB_HORZ, &si, TRUE);
    si.nMax = eh > r.bottom ? eh - 1 : 0;
    si.nPage = eh > r.bottom ? static_cast<UINT>(r.bottom) : 0;
    si.nPos = vpos_;
    SetScrollInfo(handle_, SB_VERT, &si, TRUE);
    int maxH = std::max(0, ew - static_cast<int>(r.right));
    int maxV = std::max(0, eh - static_cast<int>(r.bottom));
    if (hpos_ > maxH || vpos_ > maxV) {
      updating_ = false;
      ScrollTo(std::min(hpos_, maxH), std::min(vpos_, maxV));
      updating_ = true;
      continue;
    }
    break;
  }
  updating_ = false;
}

void TScrollBox::ScrollTo(int h, int v) {
  int ew, eh;
  Extent(ew, eh);
  // Clamps to 0 up to extent minus client size and shifts each unaligned child by the difference;
  // from hpos_ 0 to 40, each child's Left drops by 40.
  int maxH = std::max(0, ew - ClientWidth()), maxV = std::max(0, eh - ClientHeight());
  h = std::clamp(h, 0, maxH);
  v = std::clamp(v, 0, maxV);
  int dx = hpos_ - h, dy = vpos_ - v;
  if (dx == 0 && dy == 0) return;
  // scrolling_ keeps the children's SetBounds from rebuilding the ranges mid-move.
  scrolling_ = true;
  hpos_ = h;
  vpos_ = v;
  for (TControl* c : controls_)
    if (c->Align() == TAlign::alNone) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  scrolling_ = false;
  if (handle_) {
    SetScrollPos(handle_, SB_HORZ, hpos_, TRUE);
    SetScrollPos(handle_, SB_VERT, vpos_, TRUE);
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TScrollBox::SetHorzPosition(int p) { ScrollTo(p, vpos_); }
void TScrollBox::SetVertPosition(int p) { ScrollTo(hpos_, p); }

void TScrollBox::ControlBoundsChanged(TControl*) { UpdateScrollRange(); }

void TScrollBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Only the window's own scroll bars (LParam 0) are handled. Lines move 16 pixels, pages the
      // page size, and the thumb uses nTrackPos; ScrollTo clamps any overshoot.
      if (m.LParam == 0) {
        bool horz = m.Msg == WM_HSCROLL;
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        GetScrollInfo(handle_, horz ? SB_HORZ : SB_VERT, &si);
        int pos = horz ? hpos_ : vpos_;
        int page = static_cast<int>(si.nPage);
        switch (LOWORD(m.WParam)) {
          case SB_LINEUP: pos -= 16; break;
          case SB_LINEDOWN: pos += 16; break;
          case SB_PAGEUP: pos -= page; break;
          case SB_PAGEDOWN: pos += page; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: pos = si.nTrackPos; break;
          case SB_TOP: pos = 0; break;
          case SB_BOTTOM: pos = si.nMax; break;
          default: break;
        }
        if (horz)
          SetHorzPosition(pos);
        else
          SetVertPosition(pos);
        m.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL:
      // Each whole WHEEL_DELTA notch scrolls 48 pixels; integer division drops partial notches, so
      // smaller deltas do not scroll.
      SetVertPosition(vpos_ - GET_WHEEL_DELTA_WPARAM(m.WParam) / WHEEL_DELTA * 48);
      m.Result = 0;
      return;
    case WM_SIZE:
      // The inherited handling runs first, then the ranges are rebuilt for the new client size.
      TWinControl::WndProc(m);
      UpdateScrollRange();
      return;
    default: break;
  }
  TWinControl::WndProc(m);
}

// ------------------------------------------------------------------ TPanel

TPanel::TPanel() = default;

void TPanel::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"TPanel";
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

// Draws the raised edge and the centred single-line caption in the control's font on a transparent
// background, restoring the selected object, before the inherited painting.
void TPanel::PaintWindow(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  if (BevelOuter) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (!caption_.empty()) {
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, Font());
    DrawTextW(dc, caption_.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
  TWinControl::PaintWindow(dc);
}

// --------------------------------------------------------------- TSplitter

TSplitter::TSplitter() {
  width_ = 3;
  cursor_ = TCursor::crHSplit;
  align_ = TAlign::alLeft;
}

void TSplitter::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"TSplitter";
}

// Finds the visible sibling with the same alignment that touches the splitter: for alLeft its
// right edge meets the splitter's Left, for alRight its Left meets the splitter's right edge.
// Other alignments find nothing.
TControl* TSplitter::FindControl() {
  if (!parent_) return nullptr;
  for (TControl* c : parent_->Controls()) {
    if (c == this || !c->Visible() || c->Align() != align_) continue;
    if (align_ == TAlign::alLeft && c->Left() + c->Width() == left_) return c;
    if (align_ == TAlign::alRight && c->Left() == left_ + width_) return c;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft) return;
  target_ = FindControl();
  if (!target_) return;
  POINT p;
  // Screen coordinates keep the drag distance right while the splitter itself moves with the
  // resized control.
  GetCursorPos(&p);
  startX_ = p.x;
  startSize_ = target_->Width();
  // Capture keeps move and release messages coming to the splitter after the cursor leaves it.
  SetCapture(handle_);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TWinControl::MouseMove(shift, x, y);
  if (!target_) return;
  POINT p;
  GetCursorPos(&p);
  int delta = p.x - startX_;
  // For a right-aligned control, dragging left enlarges it.
  if (align_ == TAlign::alRight) delta = -delta;
  // The size stays between MinSize and the parent's client width less the splitter and MinSize;
  // parent 400, splitter 3, MinSize 30 allows 30 to 367. Without a parent only MinSize limits it.
  int maxSize = parent_ ? parent_->ClientWidth() - width_ - MinSize : startSize_ + delta;
  int size = std::clamp(startSize_ + delta, MinSize, std::max(MinSize, maxSize));
  target_->SetWidth(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseUp(button, shift, x, y);
  // Only a drag that found a target releases capture and fires OnMoved.
  if (!target_) return;
  target_ = nullptr;
  ReleaseCapture();
  if (OnMoved) OnMoved(this);
}
