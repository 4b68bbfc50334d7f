// Capture areas and the screen grab: a capture method turned into a screen
// rectangle, and a screen rectangle copied into a new bitmap with the mouse
// cursor drawn in on request. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "capture/CaptureSet.h"
#include "capture/CaptureSettings.h"
#include "lib/gfx/Graphics.h"

// A capture area in virtual-desktop coordinates; Right and Bottom are
// exclusive. Wnd is the window the area belongs to (0 for none); the scroll
// capture sends its scroll requests there. An area whose width or height is
// not positive is empty.
struct TCaptureRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  HWND Wnd = nullptr;
};

// Fills Rect with the area of a capture method as the screen stands now
// (cursor position, foreground window). Wnd is cleared first; only the low
// seven bits of Method count. Methods without an area (0, 5, above 9) and a
// window that cannot be found leave the coordinates as they were; an invisible
// foreground window (methods 6, 7) sets only Top and Bottom to 0.
// With MDIChild on, the window climb of methods 2 and 3 stops at the first
// visible ancestor that has a frame.
void GetCaptureRect(uint8_t method, bool mdiChild, TCaptureRect& rect);

// The screen content of Area (clipped to the virtual desktop) as a new bitmap,
// 32 bits per pixel, or 24 in DirectX mode; null on any failure, an area that
// is empty after clipping included. Cursor draws the mouse cursor in; in
// DirectX mode the snapshot command's Cursor field (Opt.DXCaptureSet) decides
// instead. Opt.DesktopBackgroundColor fills what no monitor shows. Area.Wnd is not used.
// The screen is copied in bands, and every band must be copied: a screen that
// cannot be read (a locked workstation, the secure desktop, a desktop switch)
// fails the grab, so that no earlier picture left in reused memory, nor a band
// of it, passes for the screen. Failed (when given) tells a failed grab from an
// area with nothing to grab: true when the result is null for any other reason
// than an area that is empty after clipping.
std::unique_ptr<TBitmap> CaptureScreenRect(const TCaptureRect& area, bool cursor, bool directX,
                                           const TCaptureOptions& opt, bool* failed = nullptr);

// Copies one band of a grab from the screen DC Source at (SX, SY) to
// (X, Y, Width, Height) of Dest; true when it was copied (BitBlt with a source
// copy). Tests replace it to make a band fail as an unreadable screen does.
using TGrabBandCopy = std::function<bool(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy)>;
extern TGrabBandCopy GrabBandCopy;

// What a failed grab is reported with.
extern const wchar_t* const kGrabFailedText;

// Draws the mouse cursor the user sees into Bitmap, whose pixel (0, 0) shows
// the screen point (Left, Top), with its hot spot at the cursor position: the
// system's current cursor, or where the system reports a cursor that cannot be
// drawn here or one that is not the window under the pointer's (another
// program's under some systems), the cursor that window shows by itself
// (its class cursor in the client area, a sizing arrow on a sizing border,
// else the arrow). A hidden cursor (handle 0) is left out.
void DrawCursorInto(TBitmap& bitmap, LONG left, LONG top);

// CaptureScreenRect of the window rectangle of Wnd (null when it has none).
std::unique_ptr<TBitmap> CaptureWindowBitmap(HWND wnd, bool cursor, bool directX, const TCaptureOptions& opt,
                                             bool* failed = nullptr);

// The program's own windows before a grab. A menu just closed or a tool tip
// of ours would otherwise end up in the picture: the tip stays on the screen
// while the mouse rests on its control, and where a menu or tip was, the
// windows beneath show again only once their programs have painted them
// (ours too, and the capture does not pump messages). GUI thread only.
//
// Notes where this thread's menus are taken off the screen until the last
// open one has closed (call when a menu opens). Tips are noted as they are
// hidden here.
void WatchOwnMenuClosing();
// True while a menu of this thread is open (the command then runs once the
// menu is closed).
bool OwnMenuOpen();
// Hides this thread's tool tips, then waits until the screen where its menus
// and tips were shown in the last seconds has been painted again: this
// thread's windows repaint at once, other programs' windows are given the
// chance to, and the wait ends when that part of the screen stands still
// (after about a second at most, for a screen that never does).
void ClearOwnPopupsFromScreen();
