// The place of a picture on the page, for an A4 page at 300 dpi (2479 x 3508
// printable pixels, as the CUPS PDF printer reports it). Expected rectangles
// worked out by hand from the layout rules.
#include <gtest/gtest.h>

#include "app/print/PrintFunc.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;
struct Case {
  const char* name;
  int position;
  bool scaleFix, clip;
  int w, h, scale;
  RECT want;
};
}  // namespace

TEST(PrintRect, LayoutTable) {
  const Case cases[] = {
      {"whole paper, stretched", 0, false, true, 100, 50, 100, {0, 0, 2479, 3508}},
      {"whole paper, wide picture keeps its ratio", 0, true, true, 200, 100, 100, {0, 1134, 2479, 2373}},
      {"whole paper, tall picture keeps its ratio", 0, true, true, 100, 400, 100, {801, 0, 1678, 3508}},
      {"centre, larger than the page, unclipped", 1, true, false, 5000, 6000, 100, {-1260, -1246, 3740, 4754}},
      {"centre, larger than the page, clipped", 1, true, true, 5000, 6000, 100, {0, 0, 2479, 3508}},
      {"top left at half size", 2, true, true, 300, 200, 50, {0, 0, 150, 100}},
      {"bottom left", 3, true, true, 300, 200, 50, {0, 3408, 150, 3508}},
      {"top right", 4, true, true, 300, 200, 50, {2329, 0, 2479, 100}},
      {"bottom right", 5, true, true, 300, 200, 50, {2329, 3408, 2479, 3508}},
      {"one picture pixel per device pixel at 100 %", 1, true, true, 640, 480, 100, {919, 1514, 1559, 1994}},
      {"scale truncates", 2, true, true, 3, 3, 150, {0, 0, 4, 4}},
      {"scaled to nothing prints nothing", 0, true, true, 50, 50, 1, {0, 0, 0, 0}},
      {"scaled to nothing at a corner too", 5, true, true, 50, 99, 1, {0, 0, 0, 0}},
      {"a position out of range is taken as 0", 9, true, true, 200, 100, 100, {0, 1134, 2479, 2373}},
      {"a negative position is taken as 0", -1, false, true, 200, 100, 100, {0, 0, 2479, 3508}},
  };
  for (const Case& c : cases) {
    Fmt.PrinterPosition = c.position;
    Fmt.PrinterScaleFix = c.scaleFix;
    Fmt.PrinterCliping = c.clip;
    const RECT r = GetPrintRectFor(c.w, c.h, c.scale, 2479, 3508, Fmt);
    EXPECT_EQ(r.left, c.want.left) << c.name;
    EXPECT_EQ(r.top, c.want.top) << c.name;
    EXPECT_EQ(r.right, c.want.right) << c.name;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
  }
  Fmt.PrinterPosition = 0;
  Fmt.PrinterScaleFix = Fmt.PrinterCliping = true;
}
