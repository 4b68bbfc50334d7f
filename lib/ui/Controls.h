// Controls: the windowless base TControl, the windowed TWinControl with
// alignment, message reflection and windowless children, and TGraphicControl.
#pragma once

#include <memory>
#include <vector>

#include "lib/ui/UiTypes.h"

class TWinControl;
class TPopupMenu;

// The window procedure of every window of the layer.
LRESULT CALLBACK RvStdWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

class TControl : public TComponent {
 public:
  TControl();
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
  virtual int ClientWidth() { return width_; }
  virtual int ClientHeight() { return height_; }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor c);
  const std::wstring& Hint() const { return hint_; }
  virtual void SetHint(const std::wstring& h) { hint_ = h; }
  TColor Color() const { return color_; }
  virtual void SetColor(TColor c);

  TPopupMenu* PopupMenu = nullptr;
  bool ShowHint = true;

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // The user's path: runs OnClick.
  virtual void Click();
  virtual void DblClick();
  virtual void Invalidate();
  virtual void Update();
  void Repaint() {
    Invalidate();
    Update();
  }
  POINT ClientToScreen(POINT p);
  POINT ScreenToClient(POINT p);
  // The form that holds this control (nullptr when there is none).
  class TForm* GetParentForm();

  // Mouse entry points; each fires the matching event.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // The control lost the mouse capture without a button-up (capture taken
  // by another window, cancel mode, deactivation).
  virtual void MouseCaptureLost() {}
  // Windowless controls paint themselves through this (dc origin at the control's top left).
  virtual void Paint(HDC) {}
  virtual bool IsWindowed() const { return false; }

 protected:
  friend class TWinControl;
  virtual void BoundsChanged() {}
  void RequestRealign();

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  bool visible_ = true;
  bool enabled_ = true;
  TCursor cursor_ = TCursor::crDefault;
  std::wstring hint_;
  TColor color_ = clBtnFace;
};

// Parameters of window creation, filled by CreateParams.
struct TCreateParams {
  std::wstring ClassName;  // window class
  bool OwnClass = true;    // registered by the layer (else a system class, subclassed)
  UINT ClassStyle = CS_DBLCLKS;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  std::wstring Caption;
  HWND WndParent = nullptr;
  HMENU Id = nullptr;
};

using TWndMethod = std::function<void(TMessage&)>;

class TWinControl : public TControl {
 public:
  TWinControl();
  ~TWinControl() override;

  // The window; created on first use (the parent's first).
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  // Destroys and creates the window again (after a style change); children move over.
  void RecreateWnd();
  // Binds this control to an existing child window (a control of a dialog template).
  void AttachHandle(TWinControl* parent, HWND wnd);
  static TWinControl* FromHandle(HWND wnd);

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool v) override;
  void SetEnabled(bool v) override;
  void SetColor(TColor c) override;
  int ClientWidth() override;
  int ClientHeight() override;
  bool IsWindowed() const override { return true; }
  void Invalidate() override;
  void Update() override;
  void SetFocus();
  std::wstring Text();
  void SetText(const std::wstring& t);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);
  void SetFontUnderline(bool u);
  void SetFontFace(const std::wstring& face, int points);

  const std::vector<TControl*>& Controls() const { return controls_; }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  // Lays out the aligned children in the client area.
  void Realign();

  // The control's window procedure; replaceable (save the old value and call it).
  TWndMethod WindowProc;
  TKeyEvent OnKeyDown;
  TNotifyEvent OnResize;
  TNotifyEvent OnEnter;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Pushes the kept state into a new window (items, ranges, texts).
  virtual void CreateWnd() {}
  virtual void DestroyWnd() {}
  virtual void WndProc(TMessage& m);
  void DefaultHandler(TMessage& m);
  // Reflected notifications from the parent; true when handled.
  virtual bool CNCommand(WORD code, WORD id) {
    (void)code;
    (void)id;
    return false;
  }
  virtual bool CNNotify(NMHDR* hdr, LRESULT& result) {
    (void)hdr;
    (void)result;
    return false;
  }
  virtual bool CNScroll(UINT msg, WPARAM wp) {
    (void)msg;
    (void)wp;
    return false;
  }
  // Brush for WM_CTLCOLOR*; nullptr leaves the default.
  virtual HBRUSH CNCtlColor(HDC dc);
  virtual void AlignControls(RECT& rect);
  virtual void PaintWindow(HDC dc);
  virtual void Resize();
  virtual void CreateHandle();
  void DestroyHandle();
  // A child's bounds or visibility changed (scroll boxes follow their children).
  virtual void ControlBoundsChanged(TControl*) {}
  HFONT Font();
  void Bind(HWND wnd);
  void Unbind();

  HWND handle_ = nullptr;
  WNDPROC defProc_ = nullptr;
  std::vector<TControl*> controls_;
  std::wstring text_;
  TColor fontColor_ = clWindowText;
  bool ownBrush_ = false;
  bool attached_ = false;
  bool inAlign_ = false;

 private:
  friend LRESULT CALLBACK RvStdWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class TControl;
  bool RouteMouse(TMessage& m);
  TControl* GraphicAt(int x, int y);
  void UpdateBrush();

  TControl* mouseControl_ = nullptr;  // windowless child holding the mouse
  TControl* hoverControl_ = nullptr;
  HBRUSH brush_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring fontFace_;
  int fontPoints_ = 9;
  bool fontUnderline_ = false;
};

// A windowless control painted by its parent.
class TGraphicControl : public TControl {};

// The shared user-interface font (MS UI Gothic 9 pt, Japanese character set).
HFONT DefaultUiFont();
// Registers (once) a window class of the layer under the given name.
void RegisterUiClass(const std::wstring& name, UINT style);
