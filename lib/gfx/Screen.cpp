/*
 * Answers the screen queries from the system on every call and keeps no state: sizes come from
 * GetSystemMetrics, monitors from EnumDisplayMonitors and GetMonitorInfoW. Each TMonitor is built
 * by Describe, which enumerates the monitors again to find its MonitorNum. Indices from Monitors
 * therefore match MonitorNum only while the set of monitors stays the same between calls.
 */
#include "lib/gfx/Screen.h"

#include <vector>

#include "lib/gfx/GdiHandles.h"

namespace {

// mdNull and mdPrimary map to their flags; every other value, mdNearest included, gives
// MONITOR_DEFAULTTONEAREST.
DWORD Flags(TMonitorDefaultTo d) {
  switch (d) {
    case TMonitorDefaultTo::mdNull: return MONITOR_DEFAULTTONULL;
    case TMonitorDefaultTo::mdPrimary: return MONITOR_DEFAULTTOPRIMARY;
    default: return MONITOR_DEFAULTTONEAREST;
  }
}

// An exception from push_back must not pass through the system callback, so it is caught and FALSE
// stops the enumeration, leaving the monitors collected so far.
BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM data) {
  try {
    reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

std::vector<HMONITOR> AllMonitors() {
  std::vector<HMONITOR> list;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

TMonitor Describe(HMONITOR h) {
  TMonitor m;
  // A null handle (mdNull with no monitor found) or a failed GetMonitorInfoW yields the default
  // snapshot: Handle null, MonitorNum -1.
  if (!h) return m;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(h, &mi)) return m;
  m.Handle = h;
  m.BoundsRect = mi.rcMonitor;
  m.WorkareaRect = mi.rcWork;
  m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
  // MonitorNum is the handle's position in a fresh enumeration; it stays -1 if the handle is no
  // longer listed.
  const auto all = AllMonitors();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == h) m.MonitorNum = static_cast<int>(i);
  return m;
}

}  // namespace

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

RECT TScreen::DesktopRect() const {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

int TScreen::PixelsPerInch() const {
  ScreenDC dc;
  return GetDeviceCaps(dc.get(), LOGPIXELSY);
}

int TScreen::MonitorCount() const { return static_cast<int>(AllMonitors().size()); }

TMonitor TScreen::Monitors(int index) const {
  const auto all = AllMonitors();
  // An out-of-range index gives the default snapshot rather than failing.
  if (index < 0 || index >= static_cast<int>(all.size())) return TMonitor{};
  return Describe(all[static_cast<size_t>(index)]);
}

TMonitor TScreen::MonitorFromPoint(POINT p, TMonitorDefaultTo d) const {
  return Describe(::MonitorFromPoint(p, Flags(d)));
}

TMonitor TScreen::MonitorFromWindow(HWND wnd, TMonitorDefaultTo d) const {
  return Describe(::MonitorFromWindow(wnd, Flags(d)));
}

TMonitor TScreen::MonitorFromRect(const RECT& r, TMonitorDefaultTo d) const {
  return Describe(::MonitorFromRect(&r, Flags(d)));
}

TScreen& Screen() {
  // A function-local static, built on the first call and shared by every later one.
  static TScreen screen;
  return screen;
}
