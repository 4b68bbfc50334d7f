// Thumbnail geometry and the box filters on small pixel fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "import/dialogs/Thumbnail.h"

namespace {
struct FitCase {
  int w, h, factor;       // picture size and expected pre-shrink
  int left, top, fw, fh;  // expected rectangle in a 70 x 70 box
};

TEST(ThumbnailGeometry, FitsAndCentresInA70Box) {
  const FitCase cases[] = {
      {10, 30, 1, 10, 0, 49, 69},    // grows by the same amount on both sides, stops at 69
      {70, 70, 1, 0, 0, 70, 70},     // exactly the box
      {69, 69, 1, 0, 0, 69, 69},     // growth stops at the box less one
      {1000, 100, 8, 0, 31, 70, 7},  // shrunk to 125 x 12 first, then fitted
      {100, 1000, 1, 31, 0, 7, 70},  // portrait: factor from the width only
      {1000, 5, 8, 0, 34, 70, 1},    // very thin: never 0 high
      {5, 1000, 1, 34, 0, 1, 70},    // very narrow: never 0 wide
      {140, 70, 2, 0, 17, 70, 35},  {300, 300, 4, 0, 0, 70, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const int f = thumb::ReduceFactor(c.w, 70);
    EXPECT_EQ(f, c.factor);
    const thumb::TRectI r = thumb::FitRect(thumb::ReducedSide(c.w, f), thumb::ReducedSide(c.h, f), 70, 70);
    EXPECT_EQ(r.Left, c.left);
    EXPECT_EQ(r.Top, c.top);
    EXPECT_EQ(r.Width(), c.fw);
    EXPECT_EQ(r.Height(), c.fh);
  }
}

TEST(ThumbnailGeometry, GiantPicturesAreShrunkWithinABudget) {
  const struct {
    int w, h;
    int64_t budget;
    int factor;
  } cases[] = {
      {100, 1000, 1 << 22, 1},      // small: the factor from the width
      {1000, 100, 1 << 22, 8},      // 125 x 12
      {15000, 15000, 1 << 22, 8},   // 1875 x 1875 = 3,515,625 pixels fit
      {15000, 15000, 1000000, 15},  // 1000 x 1000 exactly; 14 gives 1071 x 1071
      {100, 200000, 1 << 22, 3},    // 33 x 66666; 2 gives 50 x 100000
      {1, 268435456, 1 << 22, 64},  // one pixel wide: the height alone counts
      {70, 70, 1, 70},              // a budget of one pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " within " << c.budget);
    EXPECT_EQ(thumb::ReduceFactorWithin(c.w, c.h, 70, c.budget), c.factor);
  }
}

TEST(ThumbnailGeometry, HalvesRoundToEven) {
  EXPECT_EQ(thumb::RoundHalfEven(2.5), 2);
  EXPECT_EQ(thumb::RoundHalfEven(3.5), 4);
  EXPECT_EQ(thumb::RoundHalfEven(6.72), 7);
  EXPECT_EQ(thumb::RoundHalfEven(0.5), 0);
  // 140 x 5 fitted to 70 wide: 2.5 high -> 2 (even), 140 x 7 -> 3.5 -> 4.
  EXPECT_EQ(thumb::FitRect(140, 5, 70, 70).Height(), 2);
  EXPECT_EQ(thumb::FitRect(140, 7, 70, 70).Height(), 4);
}

// A 24-bit picture whose byte c of pixel (x, y) is given by a formula, so the
// expected means are computed independently here.
std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>((x * 7 + y * 13 + c * 50) % 256);
  return px;
}

TEST(ThumbnailReduce, TruncatedMeanOfEachBlock) {
  for (int k : {2, 4, 8}) {
    SCOPED_TRACE(k);
    const int w = 3 * k + 1, h = 2 * k + 1;  // the odd column and row are dropped
    auto src = Pattern(w, h);
    const int dw = w / k, dh = h / k;
    std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh * 3, 0xEE);
    thumb::ReduceRows24(src.data(), w * 3, w, h, k, dst.data(), dw * 3);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int yy = 0; yy < k; ++yy)
            for (int xx = 0; xx < k; ++xx) sum += src[(static_cast<size_t>(y * k + yy) * w + x * k + xx) * 3 + c];
          EXPECT_EQ(dst[(static_cast<size_t>(y) * dw + x) * 3 + c], sum / (k * k)) << x << "," << y << "," << c;
        }
  }
}

TEST(ThumbnailReduce, BottomUpRowsAndThinPictures) {
  // Two rows stored bottom-up (negative stride): the top row is the last in memory.
  const uint8_t rows[2][6] = {{200, 200, 200, 100, 100, 100}, {0, 0, 0, 10, 20, 30}};
  uint8_t out[3] = {};
  thumb::ReduceRows24(rows[1], -6, 2, 2, 2, out, 3);
  EXPECT_EQ(out[0], (200 + 100 + 0 + 10) / 4);
  EXPECT_EQ(out[1], (200 + 100 + 0 + 20) / 4);
  EXPECT_EQ(out[2], (200 + 100 + 0 + 30) / 4);
  // 16 x 1 by 8: two pixels of 1 row, each the mean of the 8 present.
  std::vector<uint8_t> line(16 * 3);
  for (int x = 0; x < 16; ++x) line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = static_cast<uint8_t>(x * 10);
  uint8_t thin[6] = {};
  thumb::ReduceRows24(line.data(), 48, 16, 1, 8, thin, 6);
  EXPECT_EQ(thin[0], (0 + 10 + 20 + 30 + 40 + 50 + 60 + 70) / 8);
  EXPECT_EQ(thin[3], (80 + 90 + 100 + 110 + 120 + 130 + 140 + 150) / 8);
}
}  // namespace
