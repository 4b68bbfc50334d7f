/*
 * Paints the image and shape controls by lending the paint DC to a temporary canvas, detached
 * again before the canvas is destroyed, and runs the timer through a hidden message window whose
 * timer id 1 is killed and re-armed by Update whenever Enabled or Interval changes.
 */
#include "lib/ui/ExtCtrls.h"

#include "lib/ui/Application.h"

TImage::TImage() {
  width_ = 105;
  height_ = 105;
  picture_.OnChange = [this](TObject*) { Invalidate(); };
}

void TImage::Paint(HDC dc) {
  TGraphic* g = picture_.Graphic();
  if (!g || g->Empty()) return;
  TCanvas canvas;
  canvas.SetHandle(dc);
  RECT r = Stretch ? RECT{0, 0, width_, height_} : RECT{0, 0, g->Width(), g->Height()};
  canvas.StretchDraw(r, *g);
  canvas.SetHandle(nullptr);
}

TShape::TShape() {
  width_ = 65;
  height_ = 65;
}

void TShape::Paint(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Pen.Assign(Pen);
  canvas.Brush.Assign(Brush);
  // Half the pen width keeps a thick outline inside the control; with a pen of width 0 the right
  // and bottom edges are pushed out one pixel.
  int inset = Pen.Width() / 2;
  int w = width_, h = height_;
  if (Pen.Width() == 0) {
    ++w;
    ++h;
  }
  if (Shape == TShapeType::stEllipse)
    canvas.Ellipse(inset, inset, w - inset, h - inset);
  else
    canvas.Rectangle(inset, inset, w - inset, h - inset);
  canvas.SetHandle(nullptr);
}

TTimer::TTimer() {
  wnd_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg != WM_TIMER) return false;
    if (OnTimer) OnTimer(this);
    m.Result = 0;
    return true;
  });
}

TTimer::~TTimer() {
  if (running_) KillTimer(wnd_, 1);
  DeallocateHWnd(wnd_);
}

void TTimer::Update() {
  if (running_) KillTimer(wnd_, 1);
  running_ = false;
  if (enabled_ && interval_ > 0 && wnd_) running_ = SetTimer(wnd_, 1, interval_, nullptr) != 0;
}

void TTimer::SetEnabled(bool v) {
  enabled_ = v;
  Update();
}

void TTimer::SetInterval(UINT ms) {
  interval_ = ms;
  Update();
}
