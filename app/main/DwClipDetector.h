// TDwClipDetector: joins the clipboard viewer chain while a handler is set
// and fires OnClipChange on every change of the clipboard.
#pragma once

#include "lib/ui/UiTypes.h"

class TDwClipDetector : public TComponent {
 public:
  TDwClipDetector() = default;
  ~TDwClipDetector() override;
  TDwClipDetector(const TDwClipDetector&) = delete;
  TDwClipDetector& operator=(const TDwClipDetector&) = delete;

  // Setting a handler joins the chain; an empty one leaves it.
  void SetOnClipChange(TNotifyEvent handler);
  bool IgnoreFirst = true;
  HWND Window() const { return wnd_; }
  HWND NextViewer() const { return next_; }

 protected:
  virtual void DoClipChange();

 private:
  bool WndProc(TMessage& m);
  TNotifyEvent onClipChange_;
  HWND wnd_ = nullptr;
  HWND next_ = nullptr;
  bool joining_ = false;
};
