// The screen object: the primary monitor's size, the virtual desktop and the
// monitors, read from the system each time they are asked for.
#pragma once

#include <windows.h>

#include "lib/gfx/Persistent.h"

enum class TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

// A snapshot of one monitor (Handle 0 when no monitor was found).
struct TMonitor {
  HMONITOR Handle = nullptr;
  int MonitorNum = -1;
  bool Primary = false;
  RECT BoundsRect{0, 0, 0, 0};
  RECT WorkareaRect{0, 0, 0, 0};
  int Left() const { return BoundsRect.left; }
  int Top() const { return BoundsRect.top; }
  int Width() const { return BoundsRect.right - BoundsRect.left; }
  int Height() const { return BoundsRect.bottom - BoundsRect.top; }
};

class TScreen : public TObject {
 public:
  std::wstring ClassName() const override { return L"TScreen"; }
  // The primary monitor (SM_CXSCREEN, SM_CYSCREEN).
  int Width() const;
  int Height() const;
  // The bounding rectangle of all monitors (SM_XVIRTUALSCREEN ...).
  RECT DesktopRect() const;
  int PixelsPerInch() const;

  int MonitorCount() const;
  // Monitors in the system's enumeration order; Index outside 0..MonitorCount-1 gives Handle 0.
  TMonitor Monitors(int index) const;
  TMonitor MonitorFromPoint(POINT p, TMonitorDefaultTo defaultTo = TMonitorDefaultTo::mdNearest) const;
  TMonitor MonitorFromWindow(HWND wnd, TMonitorDefaultTo defaultTo = TMonitorDefaultTo::mdNearest) const;
  TMonitor MonitorFromRect(const RECT& r, TMonitorDefaultTo defaultTo = TMonitorDefaultTo::mdNearest) const;
};

// The program's screen object.
TScreen& Screen();
