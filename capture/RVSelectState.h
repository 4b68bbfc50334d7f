// The rectangle selection as a state machine fed with input events, apart
// from any window: the crosshair until the first press, then either a drag
// (the press held and moved beyond the drag distance, confirmed by the
// release) or click, move and click (the band follows the pointer after a
// release near the anchor and the next press confirms). A stop ends it at any
// point. Portable: the overlay window feeds it the messages it receives.
#pragma once

#include <cstdint>

struct TSelectPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TSelectPoint&) const = default;
};

// An area with Right and Bottom exclusive.
struct TSelectArea {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TSelectArea&) const = default;
};

// The area with corners A and B both inside, whatever their order.
TSelectArea AreaOfCorners(TSelectPoint a, TSelectPoint b);

class TRectSelection {
 public:
  enum class TPhase {
    Crosshair,  // no corner yet; the crosshair follows the pointer
    Pressed,    // the first press is held; a drag shows the band
    Band,       // the first click was released; the band follows the pointer
    Confirmed,
    Aborted,
  };

  // DragX, DragY: how far a held press must move (in either direction) to
  // count as a drag; closer, its release is a click.
  TRectSelection(int32_t dragX, int32_t dragY) : dragX_(dragX), dragY_(dragY) {}

  // The pointer moved to P.
  void Move(TSelectPoint p);
  // The confirming input (left button or Space) went down or up at P.
  void Press(TSelectPoint p);
  void Release(TSelectPoint p);
  // A stop key or the stop mouse button.
  void Stop();

  TPhase Phase() const { return phase_; }
  bool Finished() const { return phase_ == TPhase::Confirmed || phase_ == TPhase::Aborted; }
  // The band is shown (anchor and pointer) in these phases.
  bool BandShown() const { return phase_ == TPhase::Band || (phase_ == TPhase::Pressed && dragging_); }
  TSelectPoint Anchor() const { return anchor_; }
  // The pointer (the crosshair's point, the band's moving corner).
  TSelectPoint Pointer() const { return pointer_; }
  // The confirmed area (anchor and the last corner, both inside).
  TSelectArea Area() const { return AreaOfCorners(anchor_, pointer_); }

 private:
  int32_t dragX_, dragY_;
  TPhase phase_ = TPhase::Crosshair;
  TSelectPoint anchor_, pointer_;
  bool dragging_ = false;
};
