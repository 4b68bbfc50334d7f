// Interactive selection: window pick and rectangle drag on the live screen.
#include "capture/RVSelect.h"

#include <utility>

#include "capture/RVCaptureRun.h"
#include "lib/gfx/Screen.h"

namespace {

// A pen of the given width in the inverting mode on a DC over the whole screen.
class TScreenInverter {
 public:
  explicit TScreenInverter(int width) {
    dc_ = GetWindowDC(nullptr);
    pen_ = CreatePen(PS_SOLID, width < 1 ? 1 : width, RGB(0, 0, 0));
    oldPen_ = SelectObject(dc_, pen_);
    oldRop_ = SetROP2(dc_, R2_NOT);
  }
  ~TScreenInverter() {
    SetROP2(dc_, oldRop_);
    SelectObject(dc_, oldPen_);
    DeleteObject(pen_);
    ReleaseDC(nullptr, dc_);
  }
  HDC Dc() const { return dc_; }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ oldPen_;
  int oldRop_;
};

bool Down(int vk) { return vk != 0 && CaptureKeyState(vk) != 0; }
bool StopPressed() { return Down(StopMouseKey) || Down(StopKey); }
bool ConfirmPressed() { return Down(VK_LBUTTON) || Down(VK_SPACE); }

// Presses from before the selection do not count.
void DiscardKeyStates() {
  for (int vk : {static_cast<int>(VK_LBUTTON), static_cast<int>(StopMouseKey), static_cast<int>(VK_SPACE),
                 static_cast<int>(StopKey)})
    if (vk != 0) CaptureKeyState(vk);
}

}  // namespace

void DrawCrossHair(POINT pt) {
  const RECT desk = Screen().DesktopRect();
  TScreenInverter inv(1);
  // LineTo leaves out the last pixel: run one beyond the edge.
  MoveToEx(inv.Dc(), desk.left, pt.y, nullptr);
  LineTo(inv.Dc(), desk.right, pt.y);
  MoveToEx(inv.Dc(), pt.x, desk.top, nullptr);
  LineTo(inv.Dc(), pt.x, desk.bottom);
}

void DrawSelectFrame(int left, int top, int right, int bottom, int width) {
  TScreenInverter inv(width);
  const POINT pts[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  Polyline(inv.Dc(), pts, 5);
}

bool SelectWindowArea(const TCaptureSet& set, TCaptureRect& rect) {
  DiscardKeyStates();
  SetCapturePriority(0x100);
  bool shown = false;
  RECT frame{0, 0, 0, 0};
  for (;;) {
    if (StopPressed()) {
      if (shown) DrawSelectFrame(frame.left, frame.top, frame.right, frame.bottom, WindowRange);
      SetCapturePriority(0x20);
      return false;
    }
    GetCaptureRect(set.Method, set.MDIChild, rect);
    if (!shown || rect.Left != frame.left || rect.Top != frame.top || rect.Right != frame.right ||
        rect.Bottom != frame.bottom) {
      if (shown) DrawSelectFrame(frame.left, frame.top, frame.right, frame.bottom, WindowRange);
      frame = RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
      DrawSelectFrame(frame.left, frame.top, frame.right, frame.bottom, WindowRange);
      shown = true;
    }
    if (ConfirmPressed()) {
      DrawSelectFrame(frame.left, frame.top, frame.right, frame.bottom, WindowRange);
      SetCapturePriority(0x20);
      return true;
    }
  }
}

bool SelectRectArea(TCaptureRect& rect) {
  DiscardKeyStates();
  SetCapturePriority(0x100);
  // The crosshair marks the first corner.
  bool shown = false;
  POINT cross{0, 0};
  for (;;) {
    if (StopPressed()) {
      if (shown) DrawCrossHair(cross);
      SetCapturePriority(0x20);
      return false;
    }
    POINT p = CaptureCursorPos();
    if (!shown || p.x != cross.x || p.y != cross.y) {
      if (shown) DrawCrossHair(cross);
      cross = p;
      DrawCrossHair(cross);
      shown = true;
    }
    if (ConfirmPressed()) break;
  }
  // The first click or key press must be released before the band starts; a
  // stop key still aborts while waiting.
  for (;;) {
    if (StopPressed()) {
      DrawCrossHair(cross);
      SetCapturePriority(0x20);
      return false;
    }
    if (!Down(VK_LBUTTON) && !Down(VK_SPACE)) break;
  }
  DrawCrossHair(cross);
  const POINT anchor = cross;
  // The rubber band: the first pass always draws.
  POINT corner{anchor.x + 1, anchor.y};
  bool band = false;
  for (;;) {
    if (StopPressed()) {
      if (band) DrawSelectFrame(anchor.x, anchor.y, corner.x, corner.y, RectRange);
      SetCapturePriority(0x20);
      return false;
    }
    POINT p = CaptureCursorPos();
    if (p.x != corner.x || p.y != corner.y) {
      if (band) DrawSelectFrame(anchor.x, anchor.y, corner.x, corner.y, RectRange);
      corner = p;
      DrawSelectFrame(anchor.x, anchor.y, corner.x, corner.y, RectRange);
      band = true;
    }
    if (ConfirmPressed()) break;
  }
  if (band) DrawSelectFrame(anchor.x, anchor.y, corner.x, corner.y, RectRange);
  rect.Wnd = nullptr;
  rect.Left = anchor.x;
  rect.Top = anchor.y;
  rect.Right = corner.x;
  rect.Bottom = corner.y;
  if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
  if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
  rect.Right += 1;
  rect.Bottom += 1;
  SetCapturePriority(0x20);
  return true;
}
