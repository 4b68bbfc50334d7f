// Interactive selection before a grab: the window pick (an inverting frame
// follows the window under the mouse until a click or Space) and the rectangle
// drag (a crosshair for the first corner, a rubber band for the second). Both
// poll the key state without sleeping and without pumping messages; the stop
// keys abort, and the stop test comes first in every pass. Windows only.
#pragma once

#include <windows.h>

#include "capture/CaptureSet.h"
#include "capture/RVCapture.h"

// Inverting lines across the whole desktop through Pt; drawing twice erases.
void DrawCrossHair(POINT pt);
// Inverting closed outline (left, top) - (right, top) - (right, bottom) -
// (left, bottom) with a pen of Width; drawing twice erases.
void DrawSelectFrame(int left, int top, int right, int bottom, int width);

// The window pick for methods 2, 3, 4 and 8: Rect takes the area highlighted
// last. False when a stop key aborted (nothing is left on the screen).
bool SelectWindowArea(const TCaptureSet& set, TCaptureRect& rect);
// The rectangle drag: Rect takes the dragged area with both corner pixels
// inside (Wnd 0). False when a stop key aborted.
bool SelectRectArea(TCaptureRect& rect);
