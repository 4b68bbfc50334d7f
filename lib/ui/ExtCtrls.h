// Windowless image and shape controls, and the timer.
#pragma once

#include "lib/gfx/Graphics.h"
#include "lib/ui/Controls.h"

// Shows a picture; with Stretch the picture fills the control. Only the part
// inside the paint region is drawn.
class TImage : public TGraphicControl {
 public:
  TImage();
  TPicture& Picture() { return picture_; }
  TCanvas& Canvas() { return picture_.Bitmap().Canvas(); }
  bool Stretch = false;
  void Paint(HDC dc) override;

 private:
  TPicture picture_;
};

enum class TShapeType { stRectangle, stEllipse };

class TShape : public TGraphicControl {
 public:
  TShape();
  TPen Pen;
  TBrush Brush;
  TShapeType Shape = TShapeType::stRectangle;
  void Paint(HDC dc) override;
};

// Fires OnTimer every Interval milliseconds while enabled (and a handler is set).
class TTimer : public TComponent {
 public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  void SetInterval(UINT ms);
  TNotifyEvent OnTimer;

 private:
  void Update();
  HWND wnd_ = nullptr;
  bool enabled_ = true;
  bool running_ = false;
  UINT interval_ = 1000;
};
