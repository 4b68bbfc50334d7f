// Colour reduction and dithering: the numeric cases of the palettes and
// lookups, the serpentine scan, the octree, and every ditherer's range.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "GifTestUtil.h"
#include "formats/gif/GIFColorReduce.h"

namespace {

// A picture of blue, green, red rows.
struct Rgb {
  int width, height;
  std::vector<uint8_t> bytes;
  Rgb(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 3) {}
  void Set(int x, int y, int r, int g, int b) {
    uint8_t* p = &bytes[(size_t(y) * width + x) * 3];
    p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
  }
  std::function<const uint8_t*(int)> Rows() const {
    return [this](int y) { return bytes.data() + size_t(y) * width * 3; };
  }
};

TReducedPicture Reduce(const Rgb& p, uint8_t method, uint8_t dither = DitherNearest, const TGIFPalette& given = {},
                       int bits = 8) {
  return ReduceColorRows(p.width, p.height, p.Rows(), method, dither, given, bits);
}

}  // namespace

TEST(GifReduce, LookupExamples) {
  struct Case {
    uint8_t method;
    int r, g, b;
    int index;
  } cases[] = {
      {ReduceWeb216, 255, 0, 0, 180},       {ReduceWeb216, 26, 26, 26, 0},        {ReduceWeb216, 48, 48, 48, 43},
      {ReduceBlackWhite, 128, 128, 128, 1}, {ReduceBlackWhite, 127, 127, 127, 0}, {ReduceGray256, 255, 255, 255, 255},
      {ReduceGray256, 100, 100, 100, 100},  {ReduceGray4, 120, 130, 125, 1},      {ReduceSystem20, 250, 250, 250, 19},
  };
  for (const Case& c : cases) {
    Rgb p(1, 1);
    p.Set(0, 0, c.r, c.g, c.b);
    const TReducedPicture out = Reduce(p, c.method, DitherNearest, DefaultSystemPalette());
    EXPECT_EQ(out.Pixels[0], c.index) << int(c.method) << " " << c.r << "," << c.g << "," << c.b;
  }
  // Two entries in one 5-5-5 cell: the first wins for that cell's colours.
  TFastColorLookup fast({{8, 8, 8}, {9, 9, 9}, {200, 0, 0}});
  int r, g, b;
  EXPECT_EQ(fast.Lookup(9, 9, 9, r, g, b), 0);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(fast.Lookup(190, 10, 0, r, g, b), 2);
}

TEST(GifReduce, FloydSteinbergOnWhiteAndRightToLeft) {
  Rgb white(37, 11);
  std::fill(white.bytes.begin(), white.bytes.end(), 255);
  const TReducedPicture out = Reduce(white, ReduceBlackWhite, DitherFloydSteinberg);
  EXPECT_EQ(std::set<uint8_t>(out.Pixels.begin(), out.Pixels.end()), std::set<uint8_t>{1});
  // Row 1 runs right to left: the error of its first pixel (column 2, grey
  // 100 to black) goes ahead to column 1, which turns white; column 0 then
  // gets that pixel's error the other way and stays black.
  Rgb p(3, 2);
  for (int x = 0; x < 3; ++x) p.Set(x, 0, 0, 0, 0), p.Set(x, 1, 100, 100, 100);
  const TReducedPicture fs = Reduce(p, ReduceBlackWhite, DitherFloydSteinberg);
  EXPECT_EQ(fs.Pixels[5], 0);
  EXPECT_EQ(fs.Pixels[4], 1);
  EXPECT_EQ(fs.Pixels[3], 0);
}

// Floyd-Steinberg to the web palette on greys (each channel alike, index 43
// per step of 51). The parts for the next row pass through running sums that
// are written one pixel behind, and a pixel with no error leaves them pending.
// Row 0, left to right (E: error carried to the pixel, v: value looked up):
//   x0  20: E 0, v 20 -> 0, error 20: entry -1 = 60, sums 100 and 20, 140 ahead
//   x1  42: E 140, v 42 + 148/16 = 51 -> 43, error 0: sums stay pending
//   x2   0: E 0, v 0 -> 0, error 0
//   x3  30: E 0, v 30 -> 0, error 30: entry 2 = 100 + 90 = 190, sums 170 and 30
//   end of row: entry 3 = 170; entries 0 and 1 keep 0.
// Row 1, right to left, with the row 0, 0, 190, 170:
//   x3  38: E 170, v 38 + 178/16 = 49 -> 43, error -2: sums -10 and -2, -14 ahead
//   x2  30: E -14 + 190, v 30 + 184/16 = 41 -> 0, error 41, 287 ahead
//   x1  35: E 287 + 0, v 35 + 295/16 = 53 -> 43, error 2, 14 ahead
//   x0  30: E 14 + 0, v 30 + 22/16 = 31 -> 0
// (Spreading each pixel's parts at once would give the next row 100, 20, 90,
// 150 and row 1 the indices 43, 0, 43, 0.)
TEST(GifReduce, FloydSteinbergSumsStayPendingOverPixelsWithoutError) {
  const int rows[2][4] = {{20, 42, 0, 30}, {30, 35, 30, 38}};
  Rgb p(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) p.Set(x, y, rows[y][x], rows[y][x], rows[y][x]);
  const TReducedPicture out = Reduce(p, ReduceWeb216, DitherFloydSteinberg);
  EXPECT_EQ(out.Pixels, (std::vector<uint8_t>{0, 43, 0, 0, 0, 43, 0, 43}));
}

TEST(GifReduce, OctreeKeepsFewColoursExactly) {
  Rgb p(50, 4);
  std::vector<TGIFColor> colours;
  for (int i = 0; i < 200; ++i) {
    // Each colour in a 5-5-5 cell of its own, so the lookup is exact too.
    const TGIFColor c{uint8_t(i % 32 * 8), uint8_t(i / 32 * 8 + 4), uint8_t(255 - i % 7 * 8)};
    colours.push_back(c);
    p.Set(i % 50, i / 50, c.Red, c.Green, c.Blue);
  }
  const TReducedPicture out = Reduce(p, ReduceOctreeWithSystem);
  ASSERT_EQ(out.Palette.size(), 256u);
  const TGIFPalette& sys = DefaultSystemPalette();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out.Palette[size_t(i)], sys[size_t(i)]);
    EXPECT_EQ(out.Palette[size_t(246 + i)], sys[size_t(10 + i)]);
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(out.Palette[out.Pixels[size_t(i)]], colours[size_t(i)]) << i;
  // One colour and huge leaves: a single entry, sums that do not overflow.
  std::vector<uint8_t> row(4096 * 3, 255);
  const TGIFPalette one = CreateOctreePalette(
      4096, 2100, [&](int) { return row.data(); }, 1, false);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (TGIFColor{255, 255, 255}));
}

TEST(GifReduce, EveryDithererStaysInThePalette) {
  Rgb p(61, 23);
  std::mt19937 rng(5);
  for (auto& b : p.bytes) b = uint8_t(rng());
  for (uint8_t method = ReduceSystem20; method <= ReduceGivenPalette; ++method)
    for (uint8_t dither = DitherNearest; dither <= DitherBurkes; ++dither) {
      const TGIFPalette given =
          method == ReduceGivenPalette ? TGIFPalette{{1, 2, 3}, {200, 100, 50}, {9, 250, 9}} : DefaultSystemPalette();
      const TReducedPicture out = Reduce(p, method, dither, given, 12);
      ASSERT_FALSE(out.Palette.empty());
      ASSERT_LE(out.Palette.size(), 256u);
      for (uint8_t i : out.Pixels) ASSERT_LT(i, out.Palette.size()) << int(method) << " " << int(dither);
    }
  // Methods and ditherers out of range, and an empty given palette, raise.
  EXPECT_THROW(Reduce(p, 10), GIFException);
  EXPECT_THROW(Reduce(p, ReduceWeb216, 7), GIFException);
  EXPECT_THROW(Reduce(p, ReduceGivenPalette, DitherNearest, {}), GIFException);
}
