// Interactive selection before a grab: the window pick (a frame follows the
// window under the mouse until a click or Space) and the rectangle (a
// crosshair for the first corner, a rubber band for the second; a drag or
// click, move and click). Both run on a frozen copy of the desktop, shown in a
// topmost window of ours that takes the mouse and the keyboard, so that no
// click or key reaches another program and nothing is drawn on the live
// screen; the picture is then cut from that copy. The loops wait for the
// overlay's messages. The stop keys abort. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "capture/CaptureSet.h"
#include "capture/RVCapture.h"
#include "lib/gfx/Graphics.h"

// What the selection reads of the settings.
struct TSelectOptions {
  int32_t WindowRange = 3;             // pen width of the window frame
  int32_t RectRange = 1;               // pen width of the rubber band
  uint16_t StopKey = VK_ESCAPE;        // 0: none
  uint16_t StopMouseKey = VK_RBUTTON;  // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1/2; 0: none
  bool MouseHook = true;               // the journal hook while selecting
  bool PauseProcess = false;           // raised priority while selecting
};

// The desktop as it was when a selection started.
class TFrozenScreen {
 public:
  // Grabs the whole desktop (with the settings Opt). Raises an Exception with
  // kGrabFailedText when the grab fails.
  explicit TFrozenScreen(const TCaptureOptions& opt);
  // The picture (32 bits per pixel) and where its top-left pixel lies.
  TBitmap& Picture() { return *picture_; }
  POINT Origin() const { return origin_; }
  // The pixels of Area (clipped to the picture) as a new bitmap, with the
  // mouse cursor drawn in when asked; null when nothing is left after clipping.
  std::unique_ptr<TBitmap> Cut(const TCaptureRect& area, bool cursor);

 private:
  std::unique_ptr<TBitmap> picture_;
  POINT origin_{0, 0};
};

// The figures, drawn with an inverting pen on DC (whose pixel (0, 0) shows
// the desktop point Origin), so that drawing twice restores the pixels.
// The crosshair: one-pixel lines through Pt across the whole of Desk.
void DrawCrossHair(HDC dc, POINT origin, POINT pt, const RECT& desk);
// The closed outline (left, top) - (right, top) - (right, bottom) - (left,
// bottom) with a pen of Width, centred on those lines.
void DrawSelectFrame(HDC dc, POINT origin, const RECT& frame, int width);

// The window pick for methods 2, 3, 4 and 8 on Screen: Rect takes the area
// framed last (with its window). False when a stop key aborted.
bool SelectWindowArea(const TCaptureSet& set, const TSelectOptions& options, TFrozenScreen& screen, TCaptureRect& rect);
// The rectangle on Screen: Rect takes the area with both corner pixels inside
// (Wnd 0). False when a stop key aborted.
bool SelectRectArea(const TSelectOptions& options, TFrozenScreen& screen, TCaptureRect& rect);
