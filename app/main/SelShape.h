// TSelShape: the selection rectangle that the user moves and resizes with the
// mouse inside limits set by its owner before each drag.
#pragma once

#include <cstdint>

#include "lib/ui/ExtCtrls.h"

enum TSelOpt : uint8_t { ResizeX = 1, ResizeY = 2, MoveX = 4, MoveY = 8 };
using TSelOptSet = uint8_t;

class TSelShape : public TShape {
 public:
  TSelShape();
  int SizeSense = 5;
  int MinWidth = 5, MinHeight = 5;
  int MinTop = 0, MinLeft = 0;
  int MaxBottom = 0, MaxRight = 0;
  TSelOptSet SelOption = ResizeX | ResizeY | MoveX | MoveY;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseCaptureLost() override;

  // Hit zones: 0 inside (move), 1 top, 2 bottom, 3 left, 4 right, 5 top-right,
  // 6 top-left, 7 bottom-right, 8 bottom-left.
  int HitZone(int x, int y) const;
  bool Dragging() const { return dragging_; }

 private:
  void EndDrag();
  void DragTop(int dy);
  void DragBottom(int dy);
  void DragLeft(int dx);
  void DragRight(int dx);
  void DragMove(int dx, int dy);
  int ParentClientWidth();
  int ParentClientHeight();
  bool dragging_ = false;
  int zone_ = 0;
  int lastX_ = 0, lastY_ = 0;
};
