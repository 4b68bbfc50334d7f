/*
 * Lets the user move and resize a rectangle by dragging with the left button. Without a drag,
 * MouseMove finds the hit zone under the pointer and sets its cursor. MouseDown fixes the zone and
 * the starting point and clips the cursor to the parent. Later moves pass their delta to the edge
 * handlers or to DragMove, each held inside MinTop/MinLeft, MaxBottom/MaxRight (or the parent's
 * client area) and the minimum size. Button-up or lost capture ends the drag.
 */
#include "app/main/SelShape.h"

// A clear brush leaves the inside unpainted, so the picture beneath stays visible.
TSelShape::TSelShape() { Brush.SetStyle(TBrushStyle::bsClear); }

int TSelShape::ParentClientWidth() { return parent_ ? static_cast<TControl*>(parent_)->ClientWidth() : 0; }
int TSelShape::ParentClientHeight() { return parent_ ? static_cast<TControl*>(parent_)->ClientHeight() : 0; }

int TSelShape::HitZone(int x, int y) const {
  const int s = SizeSense, w = width_, h = height_;
  int zone;
  // Each column and row is within SizeSense of the near edge, within SizeSense of the far edge, or
  // neither. With width 100 and SizeSense 5, x 3 is left, x 50 is the middle and x 96 (100 - 96 =
  // 4) is right.
  if (x <= s)
    zone = y <= s ? 6 : (s < h - y ? 3 : 8);
  else if (s < w - x)
    zone = y <= s ? 1 : (s < h - y ? 0 : 2);
  else
    zone = y <= s ? 5 : (s < h - y ? 4 : 7);
  // Without horizontal resizing, the left and right zones become the inside and the corners become
  // their top or bottom edge. Without vertical resizing the same happens the other way, so with
  // both off every zone is 0.
  if (!(SelOption & ResizeX)) {
    if (zone == 3 || zone == 4)
      zone = 0;
    else if (zone == 5 || zone == 6)
      zone = 1;
    else if (zone == 7 || zone == 8)
      zone = 2;
  }
  if (!(SelOption & ResizeY)) {
    if (zone == 1 || zone == 2)
      zone = 0;
    else if (zone == 5 || zone == 7)
      zone = 4;
    else if (zone == 6 || zone == 8)
      zone = 3;
  }
  return zone;
}

void TSelShape::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TShape::MouseDown(button, shift, x, y);
  // Only the left button with no modifier key starts a drag.
  if (shift != ssLeft) return;
  zone_ = HitZone(x, y);
  dragging_ = true;
  lastX_ = x;
  lastY_ = y;
  // The cursor stays inside the parent for the whole drag; EndDrag frees it.
  if (parent_) {
    POINT origin = parent_->ClientToScreen(POINT{0, 0});
    RECT clip{origin.x, origin.y, origin.x + parent_->Width(), origin.y + parent_->Height()};
    ClipCursor(&clip);
  }
}

void TSelShape::MouseMove(TShiftState shift, int x, int y) {
  TShape::MouseMove(shift, x, y);
  if (!dragging_) {
    zone_ = HitZone(x, y);
    static const TCursor cursors[] = {TCursor::crDefault,  TCursor::crSizeNS,   TCursor::crSizeNS,
                                      TCursor::crSizeWE,   TCursor::crSizeWE,   TCursor::crSizeNESW,
                                      TCursor::crSizeNWSE, TCursor::crSizeNWSE, TCursor::crSizeNESW};
    SetCursor(cursors[zone_]);
    return;
  }
  // Deltas are in the shape's own coordinates. When the top edge, the left edge or the whole shape
  // follows the pointer, the shape moves with it and the pointer's local position stays put. So
  // only DragBottom and DragRight advance lastY_ and lastX_.
  int dx = x - lastX_, dy = y - lastY_;
  switch (zone_) {
    case 1:
    case 5:
    case 6: DragTop(dy); break;
    case 2:
    case 7:
    case 8: DragBottom(dy); break;
    default: break;
  }
  switch (zone_) {
    case 3:
    case 6:
    case 8: DragLeft(dx); break;
    case 4:
    case 5:
    case 7: DragRight(dx); break;
    default: break;
  }
  if (zone_ == 0) DragMove(dx, dy);
}

void TSelShape::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TShape::MouseUp(button, shift, x, y);
  EndDrag();
}

// The capture can go without a button-up (another window takes it, a menu or
// dialog opens, the program is deactivated): the cursor must be freed then too.
void TSelShape::MouseCaptureLost() { EndDrag(); }

void TSelShape::EndDrag() {
  if (!dragging_) return;
  dragging_ = false;
  ClipCursor(nullptr);
}

void TSelShape::DragTop(int dy) {
  // The top stops at MinTop, and a step that would leave less than MinHeight is dropped whole.
  // With top 10, MinTop 0 and dy -15, dy becomes -10: the top reaches 0 and the height grows by
  // 10.
  if (top_ + dy < MinTop) dy = MinTop - top_;
  if (height_ - dy >= MinHeight) SetBounds(left_, top_ + dy, width_, height_ - dy);
}

void TSelShape::DragBottom(int dy) {
  if (height_ + dy < MinHeight) return;
  // MaxBottom is the limit only when it lies below MinTop; with both at their default 0, the
  // parent's client height is the limit.
  if (MaxBottom > MinTop) {
    if (top_ + height_ + dy > MaxBottom) dy = MaxBottom - (top_ + height_);
  } else if (top_ + height_ + dy > ParentClientHeight()) {
    dy = ParentClientHeight() - (top_ + height_);
  }
  SetBounds(left_, top_, width_, height_ + dy);
  lastY_ += dy;
}

void TSelShape::DragLeft(int dx) {
  if (left_ + dx < MinLeft) dx = MinLeft - left_;
  if (width_ - dx >= MinWidth) SetBounds(left_ + dx, top_, width_ - dx, height_);
}

void TSelShape::DragRight(int dx) {
  if (width_ + dx < MinWidth) return;
  if (MaxRight > MinLeft) {
    if (left_ + width_ + dx > MaxRight) dx = MaxRight - (left_ + width_);
  } else if (left_ + width_ + dx > ParentClientWidth()) {
    dx = ParentClientWidth() - (left_ + width_);
  }
  SetBounds(left_, top_, width_ + dx, height_);
  lastX_ += dx;
}

void TSelShape::DragMove(int dx, int dy) {
  int top = top_, left = left_;
  // Each axis moves only when its Move flag is set.
  if (SelOption & MoveY) {
    if (top + dy < MinTop) dy = MinTop - top;
    if (MaxBottom > MinTop) {
      if (top + height_ + dy > MaxBottom) dy = MaxBottom - (top + height_);
    } else if (top + height_ + dy > ParentClientHeight()) {
      dy = ParentClientHeight() - (top + height_);
    }
    top += dy;
  }
  if (SelOption & MoveX) {
    if (left + dx < MinLeft) dx = MinLeft - left;
    if (MaxRight > MinLeft) {
      if (left + width_ + dx > MaxRight) dx = MaxRight - (left + width_);
    } else if (left + width_ + dx > ParentClientWidth()) {
      dx = ParentClientWidth() - (left + width_);
    }
    left += dx;
  }
  SetBounds(left, top, width_, height_);
}
