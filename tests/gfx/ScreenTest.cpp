/*
 * Checks that Screen() reports the same screen size, virtual desktop rectangle, monitor count and
 * monitor lookups as GetSystemMetrics and MonitorFromPoint. One test expects the standard single
 * 1280 x 1024 test display and skips on any other.
 */
#include <gtest/gtest.h>

#include "lib/gfx/Screen.h"

TEST(Screen, SizesComeFromTheSystem) {
  EXPECT_EQ(Screen().Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Screen().Height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(Screen().Width(), 0);
  // The virtual desktop can begin at negative coordinates, so its size is checked as right minus
  // left and bottom minus top.
  const RECT d = Screen().DesktopRect();
  EXPECT_EQ(d.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(d.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(d.right - d.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(d.bottom - d.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(Screen().MonitorCount(), GetSystemMetrics(SM_CMONITORS));
}

TEST(Screen, TestDisplayIsOneMonitorOf1280x1024) {
  // The test environment's Xvfb screen (tools/wine-env.sh).
  if (GetSystemMetrics(SM_CMONITORS) != 1 || GetSystemMetrics(SM_CXSCREEN) != 1280)
    GTEST_SKIP() << "not the standard test display";
  const RECT d = Screen().DesktopRect();
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.right, 1280);
  EXPECT_EQ(d.bottom, 1024);
  EXPECT_EQ(Screen().Height(), 1024);
}

TEST(Screen, MonitorFromAPoint) {
  const POINT inside{10, 20};
  const TMonitor m = Screen().MonitorFromPoint(inside);
  ASSERT_NE(m.Handle, nullptr);
  EXPECT_TRUE(PtInRect(&m.BoundsRect, inside));
  EXPECT_EQ(m.Handle, MonitorFromPoint(inside, MONITOR_DEFAULTTONEAREST));
  EXPECT_EQ(m.Left(), m.BoundsRect.left);
  EXPECT_EQ(m.Width(), m.BoundsRect.right - m.BoundsRect.left);
  EXPECT_EQ(m.Height(), m.BoundsRect.bottom - m.BoundsRect.top);
  EXPECT_TRUE(m.Primary);  // (10, 20) lies on the primary monitor, whose origin is (0, 0)
  EXPECT_EQ(m.Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(m.Height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(m.MonitorNum, 0);

  const RECT d = Screen().DesktopRect();
  // A point 5000 pixels above and to the left of the desktop lies on no monitor: mdNearest still
  // returns a handle, while mdNull returns none.
  const POINT away{d.left - 5000, d.top - 5000};
  const TMonitor nearest = Screen().MonitorFromPoint(away, TMonitorDefaultTo::mdNearest);
  EXPECT_NE(nearest.Handle, nullptr);
  EXPECT_EQ(nearest.Handle, MonitorFromPoint(away, MONITOR_DEFAULTTONEAREST));
  EXPECT_EQ(Screen().MonitorFromPoint(away, TMonitorDefaultTo::mdNull).Handle, nullptr);
  // Index MonitorCount is one past the last monitor and yields a null handle.
  EXPECT_EQ(Screen().Monitors(Screen().MonitorCount()).Handle, nullptr);
}
