#include "capture/RVSelectState.h"

#include <algorithm>
#include <cstdlib>

TSelectArea AreaOfCorners(TSelectPoint a, TSelectPoint b) {
  TSelectArea r;
  r.Left = std::min(a.X, b.X);
  r.Top = std::min(a.Y, b.Y);
  r.Right = std::max(a.X, b.X) + 1;
  r.Bottom = std::max(a.Y, b.Y) + 1;
  return r;
}

void TRectSelection::Move(TSelectPoint p) {
  if (Finished()) return;
  pointer_ = p;
  if (phase_ == TPhase::Pressed && !dragging_ &&
      (std::abs(int64_t{p.X} - anchor_.X) > dragX_ || std::abs(int64_t{p.Y} - anchor_.Y) > dragY_))
    dragging_ = true;
}

void TRectSelection::Press(TSelectPoint p) {
  switch (phase_) {
    case TPhase::Crosshair:
      anchor_ = pointer_ = p;
      dragging_ = false;
      phase_ = TPhase::Pressed;
      break;
    case TPhase::Band:
      pointer_ = p;
      phase_ = TPhase::Confirmed;
      break;
    default:  // a second input pressed while the first is held, or after the end
      break;
  }
}

void TRectSelection::Release(TSelectPoint p) {
  if (phase_ != TPhase::Pressed) return;
  Move(p);
  if (dragging_) {
    phase_ = TPhase::Confirmed;
  } else {
    // A click: the band starts at the anchor and follows the pointer.
    phase_ = TPhase::Band;
  }
}

void TRectSelection::Stop() {
  if (!Finished()) phase_ = TPhase::Aborted;
}
