// The averaging reduction used to show reduced pictures: fine detail becomes
// its mean colour, enlargement repeats pixels, parts match the whole, and
// sources it cannot read are left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/gfx/StretchAverage.h"

namespace {

// A W x H picture in 24 bits, top row first, from a colour function (0xRRGGBB).
template <class F>
std::vector<uint8_t> Picture24(int w, int h, F colour) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 3];
      q[0] = c & 0xFF, q[1] = c >> 8 & 0xFF, q[2] = c >> 16 & 0xFF;
    }
  return p;
}

gfx::TAverageSource Source24(const std::vector<uint8_t>& p, int w, int h) {
  gfx::TAverageSource s;
  s.Width = w, s.Height = h, s.BitCount = 24, s.Top = p.data(), s.Step = w * 3;
  return s;
}

std::vector<uint8_t> Reduce(const gfx::TAverageSource& s, int dw, int dh) {
  std::vector<uint8_t> out(size_t(dw) * size_t(dh) * 3, 7);
  gfx::ReduceAverage(s, dw, dh, 0, 0, dw, dh, out.data(), dw * 3);
  return out;
}

uint32_t Checker(int x, int y) { return (x + y) % 2 ? 0xFFFFFF : 0; }
uint32_t Stripes(int, int y) { return y % 2 ? 0xFFFFFF : 0; }

TEST(StretchAverage, FineDetailBecomesItsMeanColour) {
  struct Case {
    const char* what;
    uint32_t (*colour)(int, int);
    int w, h, dw, dh;
    int lo, hi;  // every channel of every target pixel lies in [lo, hi]
  } cases[] = {
      // 2 x 2 blocks of a checkerboard: (2 * 255) / 4 = 127.5, rounded up.
      {"checkerboard 2:1", Checker, 64, 64, 32, 32, 128, 128},
      {"checkerboard 4:1", Checker, 64, 64, 16, 16, 128, 128},
      {"checkerboard 64 to 25", Checker, 64, 64, 25, 25, 96, 160},
      {"checkerboard to one pixel", Checker, 64, 64, 1, 1, 127, 128},
      // Blocks of 64 rows are read as four pairs of rows: still half and half.
      {"one-pixel stripes, 64 rows a pixel", Stripes, 8, 256, 2, 4, 128, 128},
      {"one-pixel stripes, 1080 to 35", Stripes, 40, 1080, 10, 35, 96, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pic = Picture24(c.w, c.h, c.colour);
    const auto out = Reduce(Source24(pic, c.w, c.h), c.dw, c.dh);
    int off = 0;
    for (uint8_t v : out) off += v < c.lo || v > c.hi;
    EXPECT_EQ(off, 0);
  }
}

TEST(StretchAverage, PalettedAnd32BitRowsAndBottomUpStorage) {
  // 1 bit, rows of 4 bytes, stored bottom-up: a checkerboard of black and white.
  const uint8_t colors[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits(4 * 16);
  for (int y = 0; y < 16; ++y) bits[size_t(15 - y) * 4] = bits[size_t(15 - y) * 4 + 1] = y % 2 ? 0x55 : 0xAA;
  gfx::TAverageSource s;
  s.Width = 16, s.Height = 16, s.BitCount = 1, s.Colors = colors, s.ColorCount = 2;
  s.Top = bits.data() + 15 * 4, s.Step = -4;
  for (uint8_t v : Reduce(s, 8, 8)) EXPECT_EQ(v, 128);
  // 8 bits with an index past the table: black.
  const uint8_t red[4] = {0, 0, 255, 0};
  const uint8_t idx[4] = {0, 0, 9, 9};
  gfx::TAverageSource e;
  e.Width = 4, e.Height = 1, e.BitCount = 8, e.Colors = red, e.ColorCount = 1, e.Top = idx, e.Step = 4;
  const auto two = Reduce(e, 2, 1);
  EXPECT_EQ(two, (std::vector<uint8_t>{0, 0, 255, 0, 0, 0}));
  // 32 bits: the fourth byte is not a colour.
  const uint8_t quad[8] = {10, 20, 30, 99, 30, 40, 50, 99};
  gfx::TAverageSource q;
  q.Width = 2, q.Height = 1, q.BitCount = 32, q.Top = quad, q.Step = 8;
  EXPECT_EQ(Reduce(q, 1, 1), (std::vector<uint8_t>{20, 30, 40}));
}

TEST(StretchAverage, EnlargingRepeatsAndPartsMatchTheWhole) {
  const auto pic = Picture24(2, 2, [](int x, int y) { return uint32_t(0x102030 * (1 + x + 2 * y)); });
  const auto src = Source24(pic, 2, 2);
  const auto big = Reduce(src, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(big[(size_t(y) * 4 + size_t(x)) * 3 + size_t(c)],
                  pic[(size_t(y / 2) * 2 + size_t(x / 2)) * 3 + size_t(c)]);

  const auto board =
      Picture24(50, 40, [](int x, int y) { return uint32_t((x * 5) << 16 | (y * 6) << 8 | ((x + y) % 2) * 255); });
  const auto whole = Reduce(Source24(board, 50, 40), 21, 13);
  std::vector<uint8_t> part(size_t(9) * size_t(5) * 3);
  gfx::ReduceAverage(Source24(board, 50, 40), 21, 13, 7, 4, 16, 9, part.data(), 9 * 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 27; ++x)
      EXPECT_EQ(part[size_t(y) * 27 + size_t(x)], whole[size_t(y + 4) * 63 + 21 + size_t(x)]);
}

TEST(StretchAverage, NothingIsDoneForWhatCannotBeRead) {
  const auto pic = Picture24(4, 4, Checker);
  gfx::TAverageSource s = Source24(pic, 4, 4);
  EXPECT_TRUE(gfx::CanAverage(s));
  std::vector<uint8_t> out(12, 7);
  gfx::ReduceAverage(s, 0, 2, 0, 0, 0, 2, out.data(), 6);  // empty target
  gfx::ReduceAverage(s, 2, 2, 0, 0, 3, 2, out.data(), 6);  // part outside the target
  gfx::TAverageSource bad = s;
  bad.BitCount = 16;
  EXPECT_FALSE(gfx::CanAverage(bad));
  gfx::ReduceAverage(bad, 2, 2, 0, 0, 2, 2, out.data(), 6);
  bad = s;
  bad.BitCount = 8;  // no colour table
  EXPECT_FALSE(gfx::CanAverage(bad));
  gfx::ReduceAverage(bad, 2, 2, 0, 0, 2, 2, out.data(), 6);
  for (uint8_t v : out) EXPECT_EQ(v, 7);
}

}  // namespace
