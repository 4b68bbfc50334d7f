// The scroll capture: after the first grab of a window-based capture the
// scrolled control is asked to move down, the distance the content moved is
// found by comparing a fresh grab with the previous one, and the new rows are
// joined below the picture so far, until the content stops moving, the
// picture reaches its height limit, or a stop key is pressed. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "capture/CaptureSet.h"
#include "capture/RVCapture.h"
#include "capture/RVScrollJoin.h"
#include "lib/gfx/Graphics.h"

// Runs the scroll stage of a capture of Area (the latest capture area, with
// the window that receives the scroll requests). First is the first grab;
// the result is the joined picture, or First itself when nothing was joined
// (no scroll method, a method other than window, client area or control,
// no movement, a negative ScrollWait). WaitOrStopKey(ms) waits and returns
// true when a stop key was pressed; a stop key ends the stage with the
// picture joined so far. The fresh grabs are taken with the settings Opt.
std::unique_ptr<TBitmap> ScrollCaptureStage(const TCaptureSet& set, const TCaptureRect& area,
                                            std::unique_ptr<TBitmap> first,
                                            const std::function<bool(int)>& waitOrStopKey,
                                            const TCaptureOptions& opt);

// Presses and releases virtual key Vk with Shift and Ctrl released, then puts
// the keyboard state back as it was. The key goes to the focused window.
void SendScrollKey(uint8_t vk);

// The wParam of the wheel request: Delta notches of WHEEL_DELTA in the high
// word, no key flags.
WPARAM ScrollWheelWParam(int16_t delta);

// Sends the command's scroll request for Area (nothing for an unknown method).
void SendScrollRequest(const TCaptureSet& set, const TCaptureRect& area);

// Where the stage compares grabs of Area: the content of the scrolled control
// Control (its client area when it has a window), around the probe point
// (screen coordinates), in the coordinates of a grab of Area. The probe row
// is -1 when the point lies outside the area.
TScrollProbe ScrollProbeFor(const TCaptureRect& area, const TCaptureRect& control, POINT probe);

// The rows of a 32-bit bitmap.
TRowView RowViewOf(TBitmap& bitmap);

// A new bitmap: A and B joined for content that moved up by Shift rows,
// without the fixed bands (see ComputeJoinCuts). A and B stay the caller's.
std::unique_ptr<TBitmap> JoinScrolledBitmaps(TBitmap& a, TBitmap& b, int shift, int topBand, int bottomBand);
