// Test windows painted with a pattern that encodes each pixel's position, for
// comparing screen grabs pixel by pixel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/gfx/Graphics.h"

namespace grabtest {

// The colour (0xRRGGBB) that window Id (0..31) paints at (x, y) of its window
// rectangle (x, y < 512): red and green hold the low bytes of x and y; blue
// the Id, a client-area bit (so that the client can be told from the frame)
// and the ninth bit of each coordinate.
inline uint32_t PatternAt(int id, bool client, int x, int y) {
  return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(id & 31) << 3 | uint32_t(client) << 2 |
         uint32_t((x >> 8) & 1) << 1 | uint32_t((y >> 8) & 1);
}

// Window classes: kPlain has the arrow cursor, kCustomCursor the class cursor
// made by TestCursor(), kNoCursor none at all.
enum class CursorKind { kPlain, kCustomCursor, kNoCursor };

struct WindowDesc {
  int id;
  DWORD style;            // WS_VISIBLE is added
  RECT rect;              // window rectangle (screen, or the parent's client area for a child)
  HWND parent = nullptr;  // parent of a child, owner of a pop-up
  CursorKind cursor = CursorKind::kPlain;
  bool visible = true;
  DWORD exStyle = 0;
};

// Creates a pattern window (frame and client painted by the window itself).
HWND CreatePatternWindow(const WindowDesc& desc);

// Repaints a window with its children and lets it settle.
void Repaint(HWND wnd);

// Dispatches this thread's messages for about Ms milliseconds.
void Pump(int ms);

// Moves the pointer and waits until the system reports it there.
bool PlacePointer(int x, int y);

// Makes Wnd the foreground window; false when the system refuses.
bool MakeForeground(HWND wnd);

// The cursor of the kCustomCursor class: 32 x 32, hot spot (kHotX, kHotY).
// Cursor pixels (x, y): x < 8 and y < 8 black; 8 <= x < 16 and y < 8 white;
// x < 8 and 8 <= y < 16 inverting the screen; transparent elsewhere.
constexpr int kHotX = 3, kHotY = 5;
HCURSOR TestCursor();

// What the test cursor turns Screen (0xRRGGBB) into at cursor pixel (x, y).
uint32_t ThroughTestCursor(uint32_t screen, int x, int y);

// The pixel (x, y) of a 24- or 32-bit bitmap as 0xRRGGBB.
uint32_t PixelAt(TBitmap& b, int x, int y);

}  // namespace grabtest
