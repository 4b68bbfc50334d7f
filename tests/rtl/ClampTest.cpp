// The clamping helpers of the filters and the print layout.
#include <gtest/gtest.h>

#include "lib/rtl/Clamp.h"

TEST(Clamp, IntByteAndVar) {
  // The last three cases have lo above hi. Each of them gives hi whatever v is, even when v lies
  // between the two bounds or below both.
  struct Case {
    int32_t v, lo, hi, want;
  } cases[] = {{300, 0, 255, 255}, {-5, 0, 255, 0}, {7, 0, 255, 7}, {5, 10, 3, 3}, {20, 10, 3, 3}, {0, 10, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClampInt(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
    int32_t var = c.v;
    ClampIntVar(var, c.lo, c.hi);
    EXPECT_EQ(var, c.want) << c.v << " " << c.lo << " " << c.hi;
  }
  EXPECT_EQ(ClampByte(256), 255);
  EXPECT_EQ(ClampByte(-1), 0);
  EXPECT_EQ(ClampByte(128), 128);
}
