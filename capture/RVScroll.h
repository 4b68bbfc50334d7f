// The scroll capture: after the first grab of a window-based capture the
// scrolled control is asked to move down, the distance the content moved is
// found by comparing a fresh grab with the previous one, and the new rows are
// joined below the picture so far, until the content stops moving, the
// picture reaches its height limit, a stop key is pressed, the program that
// takes the scroll keys hangs, or a grab fails. A step that
// leaves nothing in common with the previous grab (an editor's page step
// replaces the whole view) is followed by line steps back until the two
// overlap. Windows only.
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
// After each scroll request the stage waits until the program that takes it
// has handled it (ScrollTargetWait), looking at the stop keys between the
// slices of that wait; a program that hangs, or is still busy after about ten
// seconds, ends the stage as a stop key does. A grab that
// fails (the screen cannot be read) ends the stage with the picture joined so
// far, every row of which the screen showed; GrabFailed (when given) is then
// set, so that the caller can say that the picture was cut short.
std::unique_ptr<TBitmap> ScrollCaptureStage(const TCaptureSet& set, const TCaptureRect& area,
                                            std::unique_ptr<TBitmap> first,
                                            const std::function<bool(int)>& waitOrStopKey, const TCaptureOptions& opt,
                                            bool* grabFailed = nullptr);

// What the user is told when a grab of the scroll stage failed.
extern const wchar_t* const kScrollCutShortText;

// One slice of the wait for the program that takes the scroll requests (the
// thread of Wnd): Answered once that thread has handled the messages sent to
// it before and is back at its queue (where a key comes next), Busy when it
// did not come back within Ms milliseconds, Hung when the system reports it
// not responding. By default a WM_NULL sent to Wnd with a time-out that gives
// up at once on a hung program, and that handles no message sent to this
// thread meanwhile. Tests replace it to play a busy or hung program.
enum class TTargetWait { Answered, Busy, Hung };
using TScrollTargetWait = std::function<TTargetWait(HWND wnd, UINT ms)>;
extern TScrollTargetWait ScrollTargetWait;

// Presses and releases virtual key Vk with Shift and Ctrl released, then puts
// the keyboard state back as it was. The key goes to the focused window.
void SendScrollKey(uint8_t vk);

// The wParam of the wheel request: Delta notches of WHEEL_DELTA in the high
// word, no key flags.
WPARAM ScrollWheelWParam(int16_t delta);

// The window that a scroll capture of Area scrolls. A program's scrolling
// view is seldom the window captured: an editor's text is a child of its
// frame, between a menu and a status bar, and the frame ignores scroll
// requests. The view is the first window with a vertical scroll bar from the
// window under the pointer up through its parents, else the one of the
// captured window's own that covers most of the area; without either, the
// captured window takes the requests and the control under the pointer (the
// area itself for a control capture) is compared.
struct TScrollTarget {
  HWND Wnd = nullptr;      // receives the scroll messages and, for the key method, the keyboard focus
  TCaptureRect Control;    // the scrolled control: its window rectangle and window
  bool ScrollBar = false;  // Wnd has a vertical scroll bar, so it also takes line steps back
};
TScrollTarget FindScrollTarget(const TCaptureSet& set, const TCaptureRect& area);

// Gives Wnd the keyboard focus (its top-level window becomes the foreground
// window) unless the focus is in it already, so that the scroll key reaches
// it: a pick on the frozen screen does not click the window as a pick on the
// live screen would.
void FocusForScrollKey(HWND wnd);

// Sends the command's scroll request to Wnd without waiting for it to be
// handled (nothing for an unknown method; the key goes to the focused
// window). The result is the window whose program takes the request (Wnd, or
// the foreground window for the key), null when none was sent.
HWND SendScrollRequest(const TCaptureSet& set, HWND wnd);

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
