// The TWAIN layer: talks to the source manager TWAIN_32.DLL in the Windows
// folder through DSM_Entry. It lets the user choose the default data source
// and acquires every picture a source offers by native transfer, handing each
// one (a packed DIB in a global memory handle) to the per-image callback. Each
// call runs a whole session and closes it down again; nothing stays loaded.
// Failures are reported in boxes captioned "TWAIN Error" and by the results.
// GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// Per-image callback: the picture (the receiver owns the handle and frees it
// with TWAIN_ReleaseDib) and its index within the acquisition (from 0).
typedef void(WINAPI* TTwainImageCallback)(HGLOBAL dib, int32_t index);

// Installs and arms the per-image callback (once, at start-up).
void TWAIN_SetImageCallback(TTwainImageCallback callback);
// Shows the source manager's selection dialog over WINDOW (0: a window of the
// layer's own); true when the user chose a source, which becomes the default.
bool TWAIN_SelectImageSource(HWND window);
// Acquires from the default source with WINDOW as parent (disabled meanwhile;
// 0: a window of the layer's own) and returns the handle of the last picture
// transferred (0 when none; without an armed callback the caller owns it).
// PIXELTYPES limits the pixel types the source may deliver; only 0 (whatever
// the source delivers) is supported: any other mask is reported as an error.
HGLOBAL TWAIN_AcquireImages(HWND window, uint32_t pixelTypes);

// The picture's width and height in pixels (the height always positive, also
// for a top-down picture); 0 when the handle holds no DIB.
int32_t TWAIN_GetDibWidth(HGLOBAL dib);
int32_t TWAIN_GetDibHeight(HGLOBAL dib);
// Draws WIDTH x HEIGHT pixels of the picture from (SRCX, SRCY) (from its top
// left corner, right side up) 1:1 at (X, Y) of DC. Nothing is drawn when the
// handle does not hold a complete DIB.
void TWAIN_PaintDib(HDC dc, int x, int y, int width, int height, HGLOBAL dib, int srcX, int srcY);
// Frees a picture handle (0 is ignored).
void TWAIN_ReleaseDib(HGLOBAL dib);

// Where the layer's error texts go. The default shows a box captioned
// "TWAIN Error" with the exclamation icon and an OK button, without owner.
extern void (*TwainReportError)(const char* text);
