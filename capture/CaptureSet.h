// One capture command (TCaptureSet) and the enumerations of its fields. The
// record is plain data, copied by value; the values stored in its byte and
// integer fields are the enumerators below.
#pragma once

#include <cstdint>
#include <string>

#include "lib/rtl/ShortCut.h"

// What a command grabs (only the low seven bits of TCaptureSet::Method count).
enum TCaptureMethod : uint8_t {
  cmUnused = 0,               // the command does nothing
  cmPrimaryScreen = 1,        // the primary monitor
  cmWindow = 2,               // the window under the cursor
  cmWindowClient = 3,         // its client area
  cmObject = 4,               // the control under the cursor
  cmRect = 5,                 // a rectangle the user draws
  cmCurrentWindow = 6,        // the foreground window
  cmCurrentWindowClient = 7,  // its client area
  cmSingleScreen = 8,         // the monitor under the cursor
  cmDesktop = 9,              // the whole virtual desktop
};

// Bits of TCaptureSet::OutPut: where a grab goes.
enum TCaptureOutput : uint8_t {
  coImageList = 1,
  coFile = 2,
  coClipBoard = 4,
  coPrinter = 8,
};

// TCaptureSet::Color: the colour reduction applied to every grab.
enum TColorConversion : int32_t {
  ccNone = 0,
  ccMonochrome = 1,
  cc16Colors = 2,
  cc256Colors = 3,
  ccTrueColor = 4,
  ccMonochromeHalftone = 5,  // black and white by error diffusion
  cc256ColorsHalftone = 6,   // 256 colours by error diffusion
};

// TCaptureSet::ScrollMethod: how the scroll capture moves the page.
enum TScrollMethod : uint8_t {
  smNone = 0,
  smScrollMessage = 1,
  smKey = 2,
  smMouseWheel = 3,
};

struct TCaptureSet {
  std::wstring Name = L"未設定";
  uint8_t Method = cmUnused;
  bool Cursor = false;       // draw the mouse cursor into the grab
  bool SelectMouse = false;  // pick the window interactively first
  bool HideForm = false;     // hide the main window during the run
  bool WaitTimer = false;    // wait before the first grab
  int32_t WaitTime = 5;      // tenths of a second
  uint8_t OutPut = coImageList;
  bool FreqTimer = false;    // repeat run
  int32_t FreqTime = 10;     // tenths of a second between grabs
  int32_t MaxCapture = 10;   // grabs of a repeat run, the first included
  bool FixPosition = false;  // repeats reuse the first grab's area
  bool MDIChild = false;     // the window climb stops at the first framed ancestor
  uint8_t SaveFormat = 0;    // file format of files written by the run (0 = BMP)
  TShortCut Key = 0;         // global hot key
  int32_t Color = ccNone;    // TColorConversion
  uint8_t ScrollMethod = smNone;
  int32_t ScrollWait = 1000;    // ms to wait for the page to move
  int32_t ScrollMinWait = 200;  // ms the moved page must stay still
  bool ScrollPageDown = true;   // page down (else one line down)
  TShortCut ScrollKey = 0x22;   // Page Down
  int16_t ScrollDelta = -10;    // wheel notches per request; negative scrolls down
  bool ScrollMarkerDefaultPos = true;
};

// The capture method a command runs with: a stored number whose low seven
// bits name no method (10 to 127, or 0 under the high bit) is the default's,
// with which the command does nothing. The field keeps what was stored.
inline uint8_t CaptureMethodInUse(const TCaptureSet& set) {
  const int area = set.Method & 0x7F;
  return area >= cmPrimaryScreen && area <= cmDesktop ? set.Method : TCaptureSet{}.Method;
}

// The scroll method a command's run uses: a stored number that names no
// method scrolls as the default does (not at all). The field keeps what was
// stored, so that the settings file writes it back unchanged.
inline uint8_t ScrollMethodInUse(const TCaptureSet& set) {
  return set.ScrollMethod <= smMouseWheel ? set.ScrollMethod : TCaptureSet{}.ScrollMethod;
}
