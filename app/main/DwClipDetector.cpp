/*
 * Joins the clipboard viewer chain through a hidden window that is allocated when the first
 * handler is set. It reports each WM_DRAWCLIPBOARD through DoClipChange and passes the chain's
 * messages on to the next viewer, so the chain stays whole.
 */
#include "app/main/DwClipDetector.h"

#include "lib/ui/Application.h"

TDwClipDetector::~TDwClipDetector() {
  if (wnd_) {
    ChangeClipboardChain(wnd_, next_);
    DeallocateHWnd(wnd_);
  }
}

void TDwClipDetector::SetOnClipChange(TNotifyEvent handler) {
  if (!handler) {
    if (wnd_) {
      ChangeClipboardChain(wnd_, next_);
      DeallocateHWnd(wnd_);
    }
    wnd_ = nullptr;
    next_ = nullptr;
    onClipChange_ = nullptr;
    return;
  }
  if (!wnd_) {
    wnd_ = AllocateHWnd([this](TMessage& m) { return WndProc(m); });
    if (!wnd_) throw EOutOfResources(L"TDwClipDetector.SetOnClipChange: Cannot Allocate HWnd");
    // The handler is stored and joining_ is set before SetClipboardViewer, which sends the new
    // viewer a WM_DRAWCLIPBOARD at once; IgnoreFirst skips that one.
    onClipChange_ = std::move(handler);
    joining_ = true;
    next_ = SetClipboardViewer(wnd_);
    joining_ = false;
    return;
  }
  onClipChange_ = std::move(handler);
}

void TDwClipDetector::DoClipChange() {
  if (onClipChange_) onClipChange_(this);
}

bool TDwClipDetector::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_DRAWCLIPBOARD:
      if (!(IgnoreFirst && joining_)) {
        // The next viewer must get the message even when the handler fails.
        try {
          DoClipChange();
        } catch (...) {
          GetApplication()->HandleCurrentException();
        }
      }
      if (next_) SendMessageW(next_, WM_DRAWCLIPBOARD, 0, 0);
      m.Result = 0;
      return true;
    case WM_CHANGECBCHAIN:
      // A viewer is leaving the chain: when it is our next viewer, link to its successor;
      // otherwise pass the notice on down the chain.
      if (reinterpret_cast<HWND>(m.WParam) == next_) {
        next_ = reinterpret_cast<HWND>(m.LParam);
        m.Result = 0;
      } else {
        m.Result = next_ ? SendMessageW(next_, WM_CHANGECBCHAIN, m.WParam, m.LParam) : 0;
      }
      return true;
    default: return false;
  }
}
