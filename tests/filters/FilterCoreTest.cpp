// The filters' pixel work against values written from their definitions: small
// tables worked out by hand, and for the 3 x 3 windows, the mosaic and the
// emboss a plain per-pixel rendering of the definition over random pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "FilterTestUtil.h"
#include "filters/RVFilterCore.h"

using namespace filtertest;
using rvfilter::TFilterProgress;
using rvfilter::TFilterRect;

namespace {

// Applies a filter to a one-pixel picture and returns the pixel.
Rgb OnePixel(Rgb c, const std::function<void(rvfilter::TPixelRows&, TFilterRect, TFilterProgress&)>& f) {
  Picture p(1, 1);
  p.Set(0, 0, c);
  auto rows = p.Rows();
  TFilterProgress progress;
  f(rows, TFilterRect{0, 0, 0, 0}, progress);
  return p.At(0, 0);
}

struct PointCase {
  Rgb In, Out;
};

TEST(PointFilters, XorNegatesEveryChannel) {
  const PointCase cases[] = {{{0, 0, 0}, {255, 255, 255}},
                             {{255, 255, 255}, {0, 0, 0}},
                             {{1, 128, 254}, {254, 127, 1}},
                             {{0x12, 0x34, 0x56}, {0xED, 0xCB, 0xA9}}};
  for (const auto& c : cases)
    EXPECT_EQ(OnePixel(c.In, rvfilter::Xor), c.Out) << c.In.R << "," << c.In.G << "," << c.In.B;
}

TEST(PointFilters, ShiftMovesRedToGreenGreenToBlueBlueToRed) {
  // ((c and $FF0000) shr 16) + ((c and $FFFF) shl 8): R' = B, G' = R, B' = G.
  const PointCase cases[] = {
      {{255, 0, 0}, {0, 255, 0}}, {{0, 255, 0}, {0, 0, 255}}, {{0, 0, 255}, {255, 0, 0}}, {{10, 20, 30}, {30, 10, 20}}};
  for (const auto& c : cases) EXPECT_EQ(OnePixel(c.In, rvfilter::Shift), c.Out);
}

TEST(PointFilters, GreyRoundsTheWeightedSumToNearest) {
  // Y = 0.299 R + 0.587 G + 0.114 B.
  const PointCase cases[] = {
      {{255, 0, 0}, {76, 76, 76}},     // 76.245
      {{0, 255, 0}, {150, 150, 150}},  // 149.685
      {{0, 0, 255}, {29, 29, 29}},     // 29.07
      {{255, 255, 255}, {255, 255, 255}},
      {{100, 100, 100}, {100, 100, 100}},
      {{10, 200, 90}, {131, 131, 131}},  // 2.99 + 117.4 + 10.26 = 130.65
      {{1, 1, 2}, {1, 1, 1}},            // 1.114
  };
  for (const auto& c : cases) {
    auto grey = [](rvfilter::TPixelRows& p, TFilterRect r, TFilterProgress& pr) {
      rvfilter::GrayOrSepia(p, false, r, pr);
    };
    EXPECT_EQ(OnePixel(c.In, grey), c.Out) << c.In.R << "," << c.In.G << "," << c.In.B;
  }
}

// Every colour, against the definition evaluated in extended precision and
// rounded with halves to even (the exact halves, 1000 Y ending in 500,
// included: 0,0,250 / 0,60,20 / 0,70,65 are among them).
TEST(PointFilters, GreyOfEveryColourEqualsTheExtendedPrecisionDefinition) {
  int mismatches = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const long double y = (long double)r * 0.299L + (long double)g * 0.587L + (long double)b * 0.114L;
        const int expected = int(std::nearbyintl(y));
        if (rvfilter::GrayOf(uint8_t(r), uint8_t(g), uint8_t(b)) != expected && ++mismatches < 5)
          ADD_FAILURE() << r << "," << g << "," << b << " expected " << expected;
      }
  EXPECT_EQ(mismatches, 0);
}

TEST(PointFilters, SepiaToneFromTheChannelMean) {
  // t = ClampByte((R+G+B) div 3 - 16); (t*152 shr 7, t, t*102 shr 7), clamped.
  const PointCase cases[] = {{{0, 0, 0}, {0, 0, 0}},
                             {{16, 16, 17}, {0, 0, 0}},
                             {{10, 20, 30}, {4, 4, 3}},
                             {{200, 100, 50}, {118, 100, 79}},
                             {{120, 130, 140}, {135, 114, 90}},
                             {{255, 0, 0}, {81, 69, 54}},
                             {{255, 255, 255}, {255, 239, 190}}};
  for (const auto& c : cases) {
    auto sepia = [](rvfilter::TPixelRows& p, TFilterRect r, TFilterProgress& pr) {
      rvfilter::GrayOrSepia(p, true, r, pr);
    };
    EXPECT_EQ(OnePixel(c.In, sepia), c.Out) << c.In.R << "," << c.In.G << "," << c.In.B;
  }
}

// ---- the rectangle: every filter leaves the pixels outside it alone

struct RectFilter {
  const char* Name;
  std::function<void(rvfilter::TPixelRows&, const TFilterRect&, TFilterProgress&)> Run;
};

const RectFilter kRectFilters[] = {
    {"xor", [](auto& p, auto& r, auto& pr) { rvfilter::Xor(p, r, pr); }},
    {"shift", [](auto& p, auto& r, auto& pr) { rvfilter::Shift(p, r, pr); }},
    {"grey", [](auto& p, auto& r, auto& pr) { rvfilter::GrayOrSepia(p, false, r, pr); }},
    {"sepia", [](auto& p, auto& r, auto& pr) { rvfilter::GrayOrSepia(p, true, r, pr); }},
    {"median", [](auto& p, auto& r, auto& pr) { rvfilter::Median(p, false, r, pr); }},
    {"smoother", [](auto& p, auto& r, auto& pr) { rvfilter::Median(p, true, r, pr); }},
    {"soft64", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, 64, r, pr); }},
    {"sharp-256", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, -256, r, pr); }},
    {"outline", [](auto& p, auto& r, auto& pr) { rvfilter::Outline(p, r, pr); }},
    {"emboss", [](auto& p, auto& r, auto& pr) { rvfilter::Emboss(p, 128, 128, 128, r, pr); }},
    {"mosaic", [](auto& p, auto& r, auto& pr) { rvfilter::Mosaic(p, 9, r, pr); }},
    {"mirror-h", [](auto& p, auto& r, auto& pr) { rvfilter::MirrorH(p, r, pr); }},
    {"mirror-v", [](auto& p, auto& r, auto& pr) { rvfilter::MirrorV(p, r, pr); }},
};

TEST(Rectangle, PixelsOutsideStayAndInsideChange) {
  for (const auto& f : kRectFilters) {
    const Picture original = Random(23, 17, 7);
    Picture p = original;
    auto rows = p.Rows();
    TFilterProgress progress;
    const TFilterRect r{4, 3, 15, 11};
    f.Run(rows, r, progress);
    int changedInside = 0;
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) {
        const bool inside = x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
        if (!inside) {
          ASSERT_EQ(p.At(x, y), original.At(x, y)) << f.Name << " at " << x << "," << y;
        } else if (!(p.At(x, y) == original.At(x, y))) {
          ++changedInside;
        }
      }
    EXPECT_GT(changedInside, 40) << f.Name;
  }
}

TEST(Rectangle, ProgressRunsFromZeroUpwardOncePerPosition) {
  for (const auto& f : kRectFilters) {
    Picture p = Random(40, 300, 3);
    auto rows = p.Rows();
    std::vector<int> seen;
    TFilterProgress progress([&](int position) { seen.push_back(position); });
    f.Run(rows, TFilterRect{0, 0, 39, 299}, progress);
    ASSERT_FALSE(seen.empty()) << f.Name;
    EXPECT_EQ(seen.front(), 0) << f.Name;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << f.Name;
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << f.Name;
    EXPECT_LT(seen.back(), 100) << f.Name;
  }
}

// ---- 3 x 3 windows against a per-pixel rendering of their definitions

// The nine samples of channel k around x, y, row-major, clamped into the picture.
std::vector<int> Window(const Picture& p, int x, int y, int k) {
  std::vector<int> v;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) v.push_back(Channel(p.Clamped(x + dx, y + dy), k));
  return v;
}

// For i = 0 to 4, for j = i + 1 to 8: swap when value j < value i; value 4 is the result.
int PartialSortFifth(std::vector<int> v) {
  for (int i = 0; i <= 4; ++i)
    for (int j = i + 1; j <= 8; ++j)
      if (v[size_t(j)] < v[size_t(i)]) std::swap(v[size_t(i)], v[size_t(j)]);
  return v[4];
}

using Reference = std::function<Rgb(const Picture& original, int x, int y)>;

void ExpectLikeReference(const char* name, Picture p, const TFilterRect& r,
                         const std::function<void(rvfilter::TPixelRows&, const TFilterRect&, TFilterProgress&)>& f,
                         const Reference& ref) {
  const Picture original = p;
  auto rows = p.Rows();
  TFilterProgress progress;
  f(rows, r, progress);
  int bad = 0;
  for (int y = r.Top; y <= r.Bottom; ++y)
    for (int x = r.Left; x <= r.Right; ++x) {
      const Rgb want = ref(original, x, y), got = p.At(x, y);
      if (!(want == got) && ++bad < 4)
        ADD_FAILURE() << name << " at " << x << "," << y << ": want " << want.R << "," << want.G << "," << want.B
                      << " got " << got.R << "," << got.G << "," << got.B;
    }
  EXPECT_EQ(bad, 0) << name;
}

Rgb MedianRef(const Picture& o, int x, int y) {
  Rgb out{};
  for (int k = 0; k < 3; ++k) SetChannel(out, k, PartialSortFifth(Window(o, x, y, k)));
  return out;
}

Rgb SmootherRef(const Picture& o, int x, int y) {
  if (y % 2) return o.At(x, y);
  Rgb out{};
  for (int k = 0; k < 3; ++k) {
    std::vector<int> v = Window(o, x, y, k);
    v[3] = 255;  // dx = -1, dy = 0
    v[5] = 0;    // dx = +1, dy = 0
    SetChannel(out, k, PartialSortFifth(v));
  }
  return out;
}

Reference SoftSharpRef(int amount) {
  return [amount](const Picture& o, int x, int y) {
    const int k = amount / 8, w = 256 - 8 * k;
    Rgb out{};
    for (int c = 0; c < 3; ++c) {
      const std::vector<int> v = Window(o, x, y, c);
      int neighbours = 0;
      for (int i = 0; i < 9; ++i)
        if (i != 4) neighbours += v[size_t(i)];
      const int s = k * neighbours + w * v[4];
      SetChannel(out, c, ClampByte((s + 128) / 256));
    }
    return out;
  };
}

Rgb OutlineRef(const Picture& o, int x, int y) {
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> v = Window(o, x, y, c);
    int sum = 0;
    for (int s : v) sum += s;
    const int m = (sum + 3) / 9;
    SetChannel(out, c, ClampByte(std::abs(m - v[4]) * 8));
  }
  return out;
}

Reference EmbossRef(Rgb base) {
  return [base](const Picture& o, int x, int y) {
    auto g = [&](int px, int py) {
      const Rgb c = o.Clamped(px, py);
      return (c.R + c.G + c.B) / 3;
    };
    const int d = 2 * (2 * g(x, y) - g(x, y + 1) - g(x + 1, y));
    return Rgb{ClampByte(base.R + d), ClampByte(base.G + d), ClampByte(base.B + d)};
  };
}

Reference MosaicRef(int s, TFilterRect r) {
  return [s, r](const Picture& o, int x, int y) {
    const int x0 = r.Left + (x - r.Left) / s * s, y0 = r.Top + (y - r.Top) / s * s;
    long sum[3] = {0, 0, 0};
    for (int dy = 0; dy < s; ++dy)
      for (int dx = 0; dx < s; ++dx) {
        const Rgb c = o.Clamped(x0 + dx, y0 + dy);
        sum[0] += c.R, sum[1] += c.G, sum[2] += c.B;
      }
    return Rgb{int(sum[0] / (s * s)), int(sum[1] / (s * s)), int(sum[2] / (s * s))};
  };
}

struct WindowCase {
  const char* Name;
  std::function<void(rvfilter::TPixelRows&, const TFilterRect&, TFilterProgress&)> Run;
  Reference Ref;
};

TEST(WindowFilters, EqualTheirDefinitionsOnRandomPicturesAndRectangles) {
  const TFilterRect whole{0, 0, 18, 12};
  const WindowCase cases[] = {
      {"median", [](auto& p, auto& r, auto& pr) { rvfilter::Median(p, false, r, pr); }, MedianRef},
      {"smoother", [](auto& p, auto& r, auto& pr) { rvfilter::Median(p, true, r, pr); }, SmootherRef},
      {"soft 64", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, 64, r, pr); }, SoftSharpRef(64)},
      {"soft 128", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, 128, r, pr); }, SoftSharpRef(128)},
      {"sharp -128", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, -128, r, pr); }, SoftSharpRef(-128)},
      {"sharp -256", [](auto& p, auto& r, auto& pr) { rvfilter::SoftSharp(p, -256, r, pr); }, SoftSharpRef(-256)},
      {"outline", [](auto& p, auto& r, auto& pr) { rvfilter::Outline(p, r, pr); }, OutlineRef},
      {"emboss", [](auto& p, auto& r, auto& pr) { rvfilter::Emboss(p, 200, 100, 30, r, pr); },
       EmbossRef({200, 100, 30})},
  };
  const TFilterRect rects[] = {whole, {3, 2, 11, 9}, {0, 5, 0, 5}, {18, 12, 18, 12}, {7, 0, 18, 0}, {5, 1, 6, 12}};
  uint32_t seed = 11;
  for (const auto& c : cases)
    for (const auto& r : rects) ExpectLikeReference(c.Name, Random(19, 13, seed++), r, c.Run, c.Ref);
}

TEST(WindowFilters, MedianOfKnownBlocks) {
  // Centre of a 3 x 3 picture: the fifth smallest of the nine values, per channel.
  struct Case {
    int Values[9];
    int Median;
  };
  const Case cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 5},
                        {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 5},
                        {{0, 0, 0, 0, 255, 0, 0, 0, 0}, 0},
                        {{255, 255, 255, 255, 0, 255, 255, 255, 255}, 255},
                        {{10, 10, 10, 10, 200, 200, 200, 200, 200}, 200},
                        {{7, 7, 7, 7, 7, 1, 2, 3, 4}, 7},
                        {{50, 40, 30, 20, 10, 60, 70, 80, 90}, 50}};
  for (const auto& c : cases) {
    Picture p(3, 3);
    for (int i = 0; i < 9; ++i) p.Set(i % 3, i / 3, Rgb{c.Values[i], 255 - c.Values[i], c.Values[8 - i]});
    auto rows = p.Rows();
    TFilterProgress progress;
    rvfilter::Median(rows, false, TFilterRect{1, 1, 1, 1}, progress);
    EXPECT_EQ(p.At(1, 1).R, c.Median);
    EXPECT_EQ(p.At(1, 1).G, 255 - c.Median);
    EXPECT_EQ(p.At(1, 1).B, c.Median);  // the same nine values in reverse order
  }
}

TEST(WindowFilters, SmootherKeepsOddRowsAndTakesTheMedianOfTheRowsAboveAndBelow) {
  // Rows 0..3 of a 3-wide picture, red channel; row 1's middle pixel: median of
  // {above: 10, 20, 30; itself: 200; below: 40, 50, 60} = 40, but row 1 is odd
  // and stays. Row 2 (even): above 200-row's {90, 200, 90}, itself 5, below {1, 2, 3}.
  Picture p(3, 4);
  const int red[4][3] = {{10, 20, 30}, {90, 200, 90}, {7, 5, 9}, {1, 2, 3}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) p.Set(x, y, Rgb{red[y][x], 0, 0});
  auto rows = p.Rows();
  TFilterProgress progress;
  rvfilter::Median(rows, true, TFilterRect{0, 0, 2, 3}, progress);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(p.At(x, 1).R, red[1][x]);
    EXPECT_EQ(p.At(x, 3).R, red[3][x]);
  }
  // (1, 2): median of 90, 200, 90, 5, 1, 2, 3 = 5.
  EXPECT_EQ(p.At(1, 2).R, 5);
  // (1, 0): above clamps to row 0 itself: 10, 20, 30, 20, 90, 200, 90 -> 30.
  EXPECT_EQ(p.At(1, 0).R, 30);
}

TEST(WindowFilters, FlatAreaUnchangedByEverySoftnessAndSharpness) {
  for (int amount : {64, 128, -128, -256, 8, -8, 0, 255, -1000})
    for (int v : {0, 1, 127, 128, 254, 255}) {
      Picture p = Filled(6, 5, Rgb{v, 255 - v, v / 2});
      const Picture before = p;
      auto rows = p.Rows();
      TFilterProgress progress;
      rvfilter::SoftSharp(rows, amount, TFilterRect{0, 0, 5, 4}, progress);
      EXPECT_TRUE(p == before) << "amount " << amount << " value " << v;
    }
}

TEST(WindowFilters, SoftenAndSharpenOfOneBrightPixel) {
  // A 3 x 3 picture, black with 160 in the centre, whole rectangle. At the
  // centre S = w * 160; at a corner S = k * 160 (one neighbour is the centre;
  // the clamped ones repeat the corner itself, which is 0).
  struct Case {
    int Amount, Centre, Corner;
  };
  const Case cases[] = {
      {64, (192 * 160 + 128) / 256, (8 * 160 + 128) / 256},    // 120, 5
      {128, (128 * 160 + 128) / 256, (16 * 160 + 128) / 256},  // 80, 10
      {-128, 240, 0},                                          // (384*160+128)/256 = 240; -2560+128 -> 0
      {-256, 255, 0},                                          // 320 -> 255
  };
  for (const auto& c : cases) {
    Picture p(3, 3);
    p.Set(1, 1, Rgb{160, 160, 160});
    auto rows = p.Rows();
    TFilterProgress progress;
    rvfilter::SoftSharp(rows, c.Amount, TFilterRect{0, 0, 2, 2}, progress);
    EXPECT_EQ(p.At(1, 1).R, c.Centre) << c.Amount;
    EXPECT_EQ(p.At(0, 0).G, c.Corner) << c.Amount;
  }
}

TEST(WindowFilters, OutlineAndEmbossOfKnownBlocks) {
  // Outline: 3 x 3 black with 90 in the centre. Centre: m = (90 + 3) div 9 = 10,
  // |10 - 90| * 8 -> 255. Corner (0, 0): its window holds the corner four times,
  // its two edge neighbours twice and the centre once: m = (90 + 3) div 9 = 10 -> 80.
  Picture p(3, 3);
  p.Set(1, 1, Rgb{90, 90, 90});
  auto rows = p.Rows();
  TFilterProgress progress;
  rvfilter::Outline(rows, TFilterRect{0, 0, 2, 2}, progress);
  EXPECT_EQ(p.At(1, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(p.At(0, 0), (Rgb{80, 80, 80}));
  EXPECT_EQ(p.At(2, 2), (Rgb{80, 80, 80}));  // its window also sees the centre once

  // Emboss around (100, 150, 200): a 2 x 2 picture whose grey values are
  // g(0,0) = 30, g(1,0) = 60, g(0,1) = 0, g(1,1) = 90.
  Picture e(2, 2);
  e.Set(0, 0, Rgb{30, 30, 30});
  e.Set(1, 0, Rgb{60, 60, 60});
  e.Set(0, 1, Rgb{0, 0, 0});
  e.Set(1, 1, Rgb{90, 90, 90});
  auto erows = e.Rows();
  rvfilter::Emboss(erows, 100, 150, 200, TFilterRect{0, 0, 1, 1}, progress);
  // (0,0): d = 2 * (60 - 0 - 60) = 0. (1,0): 2 * (120 - 90 - 60) = -60.
  // (0,1): 2 * (0 - 0 - 90) = -180. (1,1): 2 * (180 - 90 - 90) = 0.
  EXPECT_EQ(e.At(0, 0), (Rgb{100, 150, 200}));
  EXPECT_EQ(e.At(1, 0), (Rgb{40, 90, 140}));
  EXPECT_EQ(e.At(0, 1), (Rgb{0, 0, 20}));
  EXPECT_EQ(e.At(1, 1), (Rgb{100, 150, 200}));
}

// ---- mosaic

TEST(Mosaic, EqualsItsDefinition) {
  struct Case {
    int W, H, S;
    TFilterRect R;
  };
  const Case cases[] = {
      {30, 20, 9, {0, 0, 29, 19}},    // width not a multiple of 9: the last block column is 3 wide
      {30, 20, 9, {2, 3, 24, 15}},    // blocks past the rectangle sample outside it
      {30, 20, 9, {25, 14, 29, 19}},  // blocks past the picture repeat its last row and column
      {12, 11, 4, {0, 0, 11, 10}},   {5, 5, 1, {0, 0, 4, 4}},
  };
  uint32_t seed = 5;
  for (const auto& c : cases) {
    const TFilterRect r = c.R;
    ExpectLikeReference(
        "mosaic", Random(c.W, c.H, seed++), r,
        [s = c.S](auto& p, auto& rr, auto& pr) { rvfilter::Mosaic(p, s, rr, pr); }, MosaicRef(c.S, r));
  }
}

TEST(Mosaic, OnePixelRectangleTakesTheMeanOfTheNineByNineBlockStartingAtIt) {
  // 12 x 12 picture: red = x, green = y, blue = 0. Pixel (5, 7): the block
  // covers x 5..13 and y 7..15, clamped to 11: x values 5..11, 11, 11 ->
  // (5+6+7+8+9+10+11+11+11) = 78, mean over 81 samples = 78 * 9 / 81 = 8 (8.67).
  // y values 7..11, 11, 11, 11, 11 -> 7+8+9+10+11*5 = 89 -> 89 * 9 / 81 = 9 (9.89).
  Picture p(12, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) p.Set(x, y, Rgb{x, y, 0});
  const Picture before = p;
  auto rows = p.Rows();
  TFilterProgress progress;
  rvfilter::Mosaic(rows, 9, TFilterRect{5, 7, 5, 7}, progress);
  EXPECT_EQ(p.At(5, 7), (Rgb{8, 9, 0}));
  p.Set(5, 7, before.At(5, 7));
  EXPECT_TRUE(p == before);
}

// ---- rotation and mirrors

TEST(Rotation, ThreeByTwoBothWays) {
  // a b c        right:  d a       left:  c f
  // d e f                e b              b e
  //                      f c              a d
  Picture p(3, 2);
  const Rgb a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0}, d{4, 0, 0}, e{5, 0, 0}, f{6, 0, 0};
  p.Set(0, 0, a), p.Set(1, 0, b), p.Set(2, 0, c), p.Set(0, 1, d), p.Set(1, 1, e), p.Set(2, 1, f);
  struct Case {
    bool Right;
    Rgb Want[3][2];
  };
  const Case cases[] = {{true, {{d, a}, {e, b}, {f, c}}}, {false, {{c, f}, {b, e}, {a, d}}}};
  for (const auto& k : cases) {
    Picture out(2, 3);
    auto src = p.Rows();
    auto dst = out.Rows();
    TFilterProgress progress;
    rvfilter::Rotate90(src, dst, k.Right, progress);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(out.At(x, y), k.Want[y][x]) << k.Right << " " << x << "," << y;
  }
}

// Sizes around the edges of the work's 32-pixel tiles; widths that are
// multiples of 4 have unpadded rows, so a read or write behind the last pixel
// of a row leaves the picture's memory (caught natively by the sanitizer) or
// changes the next row.
TEST(Rotation, EveryPixelInPicturesAroundTileEdges) {
  const std::pair<int, int> sizes[] = {{1, 1},  {4, 4},  {32, 32}, {33, 31}, {64, 33},
                                       {36, 1}, {1, 36}, {4, 65},  {65, 4},  {97, 40}};
  for (auto [w, h] : sizes)
    for (bool right : {true, false}) {
      const Picture p = Random(w, h, uint32_t(w * 131 + h));
      Picture out(h, w);
      auto src = const_cast<Picture&>(p).Rows();
      auto dst = out.Rows();
      TFilterProgress progress;
      rvfilter::Rotate90(src, dst, right, progress);
      int bad = 0;
      for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) bad += !(out.At(x, y) == (right ? p.At(y, h - 1 - x) : p.At(w - 1 - y, x)));
      EXPECT_EQ(bad, 0) << w << "x" << h << (right ? " right" : " left");
    }
}

TEST(Rotation, LargePictureTurnedFourTimesIsItself) {
  const Picture original = Random(77, 41, 9);
  Picture a = original;
  for (int turn = 0; turn < 4; ++turn) {
    Picture b(a.Height(), a.Width());
    auto src = a.Rows();
    auto dst = b.Rows();
    TFilterProgress progress;
    rvfilter::Rotate90(src, dst, turn % 2 == 0, progress);  // right, left, right, left
    a = b;
    if (turn == 1) {
      EXPECT_TRUE(a == original);
    }
  }
  EXPECT_TRUE(a == original);
}

TEST(Mirrors, OddWidthKeepsTheMiddleColumnInEveryBitCount) {
  // Values 0..4 across a 5-wide rectangle at x 1..5 of a 7-wide picture.
  for (int bits : {1, 4, 8, 24}) {
    Picture p(7, 3, bits);
    const int maxv = bits == 1 ? 1 : (bits == 4 ? 15 : 255);
    auto value = [&](int x, int y) { return (x * 5 + y * 3) % (maxv + 1); };
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        if (bits == 24)
          p.Set(x, y, Rgb{value(x, y), 7, x});
        else
          p.SetIndex(x, y, value(x, y));
      }
    const Picture before = p;
    auto rows = p.Rows();
    TFilterProgress progress;
    rvfilter::MirrorH(rows, TFilterRect{1, 0, 5, 2}, progress);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        const int from = (x >= 1 && x <= 5) ? 6 - x : x;  // 1<->5, 2<->4, 3 stays
        if (bits == 24) {
          EXPECT_EQ(p.At(x, y), before.At(from, y)) << bits;
        } else {
          EXPECT_EQ(p.Index(x, y), before.Index(from, y)) << bits << " at " << x << "," << y;
        }
      }
    // Top-bottom over rows 0..2 of columns 2..4: rows 0 and 2 swap, row 1 stays.
    Picture q = before;
    auto qrows = q.Rows();
    rvfilter::MirrorV(qrows, TFilterRect{2, 0, 4, 2}, progress);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        const int from = (x >= 2 && x <= 4) ? 2 - y : y;
        if (bits == 24) {
          EXPECT_EQ(q.At(x, y), before.At(x, from));
        } else {
          EXPECT_EQ(q.Index(x, y), before.Index(x, from)) << bits << " at " << x << "," << y;
        }
      }
  }
}

// ---- margin removal and the colour count

TEST(AutoClip, FindsTheContentAndWidensItByTheRangeWithinTheRectangle) {
  // White 20 x 12 picture with a red block at x 6..9, y 4..6.
  Picture p = Filled(20, 12, Rgb{255, 255, 255});
  for (int y = 4; y <= 6; ++y)
    for (int x = 6; x <= 9; ++x) p.Set(x, y, Rgb{255, 0, 0});
  auto rows = p.Rows();
  struct Case {
    TFilterRect R;
    int Range;
    bool Crop;
    TFilterRect Want;
  };
  const Case cases[] = {
      {{0, 0, 19, 11}, 0, true, {6, 4, 9, 6}},
      {{0, 0, 19, 11}, 2, true, {4, 2, 11, 8}},
      {{0, 0, 19, 11}, 100, true, {0, 0, 19, 11}},  // range beyond the margins: the rectangle's edges
      {{3, 2, 15, 9}, 100, true, {3, 2, 15, 9}},
      {{5, 3, 12, 8}, 1, true, {5, 3, 10, 7}},
      {{11, 0, 19, 11}, 5, false, {}},  // one colour
      {{7, 5, 8, 5}, 0, false, {}},     // one colour inside the block
  };
  for (const auto& c : cases) {
    const rvfilter::TClipArea a = rvfilter::AutoClipArea(rows, c.R, c.Range);
    EXPECT_EQ(a.Crop, c.Crop) << c.R.Left << "," << c.R.Top;
    if (a.Crop && c.Crop) {
      EXPECT_EQ(a.Area.Left, c.Want.Left);
      EXPECT_EQ(a.Area.Top, c.Want.Top);
      EXPECT_EQ(a.Area.Right, c.Want.Right);
      EXPECT_EQ(a.Area.Bottom, c.Want.Bottom);
    }
  }
}

TEST(AutoClip, CopyAreaKeepsStoredValuesInEveryBitCount) {
  for (int bits : {1, 4, 8, 24}) {
    Picture p(13, 6, bits);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        if (bits == 24)
          p.Set(x, y, Rgb{x, y, x + y});
        else
          p.SetIndex(x, y, (x + 2 * y) % (bits == 1 ? 2 : (bits == 4 ? 16 : 256)));
      }
    Picture out(7, 3, bits);
    auto src = p.Rows();
    auto dst = out.Rows();
    rvfilter::CopyArea(src, TFilterRect{3, 2, 9, 4}, dst);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        if (bits == 24) {
          EXPECT_EQ(out.At(x, y), p.At(x + 3, y + 2));
        } else {
          EXPECT_EQ(out.Index(x, y), p.Index(x + 3, y + 2)) << bits;
        }
      }
  }
}

// Value of pixel x in a raw row, read apart from the filters.
uint32_t RawValue(const uint8_t* row, int bits, int x) {
  if (bits == 24) return uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15u;
  return (row[x / 8] >> (7 - x % 8)) & 1u;
}

TEST(AutoClip, CropInPlaceInBothRowOrdersAndEveryBitCount) {
  const int w = 13, h = 7;
  const TFilterRect areas[] = {{3, 2, 9, 4}, {0, 0, 12, 6}, {0, 1, 11, 6}, {1, 0, 12, 5}, {12, 6, 12, 6}, {5, 0, 5, 6}};
  for (int bits : {1, 4, 8, 24})
    for (bool bottomUp : {false, true})
      for (const TFilterRect& a : areas) {
        const size_t stride = size_t((bits * w + 31) / 32) * 4;
        std::vector<uint8_t> block(stride * h);
        std::mt19937 rng(uint32_t(bits * 100 + a.Left * 10 + a.Top));
        for (auto& b : block) b = uint8_t(rng());
        const std::vector<uint8_t> original = block;
        rvfilter::TPixelRows src;
        src.Width = w, src.Height = h, src.BitCount = bits;
        for (int y = 0; y < h; ++y) src.Rows.push_back(block.data() + size_t(bottomUp ? h - 1 - y : y) * stride);
        const int nw = a.Right - a.Left + 1, nh = a.Bottom - a.Top + 1;
        const size_t nstride = size_t((bits * nw + 31) / 32) * 4;
        rvfilter::TPixelRows dst;
        dst.Width = nw, dst.Height = nh, dst.BitCount = bits;
        for (int y = 0; y < nh; ++y) dst.Rows.push_back(block.data() + size_t(bottomUp ? nh - 1 - y : y) * nstride);
        rvfilter::CropInPlace(src, a, dst);
        int bad = 0;
        for (int y = 0; y < nh; ++y) {
          const uint8_t* was = original.data() + size_t(bottomUp ? h - 1 - (a.Top + y) : a.Top + y) * stride;
          for (int x = 0; x < nw; ++x)
            if (RawValue(dst.Rows[size_t(y)], bits, x) != RawValue(was, bits, a.Left + x)) ++bad;
          // Nothing but zeros behind the pixels of the row.
          const size_t used = (size_t(nw) * bits + 7) / 8;
          for (size_t i = used; i < nstride; ++i) bad += dst.Rows[size_t(y)][i] != 0;
          if (bits < 8 && (nw * bits) % 8)
            bad += (dst.Rows[size_t(y)][used - 1] & ((1u << (8 - (nw * bits) % 8)) - 1)) != 0;
        }
        EXPECT_EQ(bad, 0) << bits << " bits, " << (bottomUp ? "bottom-up" : "top-down") << ", area " << a.Left << ","
                          << a.Top << "-" << a.Right << "," << a.Bottom;
      }
}

TEST(CountColors, DistinctValuesInsideTheRectangle) {
  Picture bw(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bw.Set(x, y, (x + y) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
  bw.Set(9, 9, Rgb{1, 2, 3});
  auto rows = bw.Rows();
  TFilterProgress progress;
  EXPECT_EQ(rvfilter::CountColors(rows, TFilterRect{0, 0, 8, 8}, progress), 2u);
  EXPECT_EQ(rvfilter::CountColors(rows, TFilterRect{0, 0, 9, 9}, progress), 3u);
  EXPECT_EQ(rvfilter::CountColors(rows, TFilterRect{4, 4, 4, 4}, progress), 1u);
  // Colours that differ in one channel only, and the extremes of the value range.
  Picture c(4, 1);
  c.Set(0, 0, Rgb{255, 255, 255}), c.Set(1, 0, Rgb{255, 255, 254}), c.Set(2, 0, Rgb{0, 0, 0}),
      c.Set(3, 0, Rgb{0, 0, 1});
  auto crows = c.Rows();
  EXPECT_EQ(rvfilter::CountColors(crows, TFilterRect{0, 0, 3, 0}, progress), 4u);
  // Palette pictures count indices.
  Picture idx(20, 2, 4);
  for (int x = 0; x < 20; ++x) idx.SetIndex(x, 0, x % 5), idx.SetIndex(x, 1, 15);
  auto irows = idx.Rows();
  EXPECT_EQ(rvfilter::CountColors(irows, TFilterRect{0, 0, 19, 0}, progress), 5u);
  EXPECT_EQ(rvfilter::CountColors(irows, TFilterRect{0, 0, 19, 1}, progress), 6u);
}

// ---- row tables of a stored picture

TEST(RowsOf, TopRowFirstForBottomUpAndTopDownStorageAndRleRefused) {
  for (int height : {3, -3}) {
    TDwInternalDIB dib(false);
    dib.FreeDIB();
    dib.CreateDIB(2, height, 0, 24);
    // Stored row s of a bottom-up picture is row 2 - s from the top.
    const size_t stride = 8;
    for (int s = 0; s < 3; ++s) dib.Infos.Bits[size_t(s) * stride + 2] = uint8_t(10 + s);  // red of pixel 0
    const rvfilter::TPixelRows rows = rvfilter::RowsOf(dib);
    ASSERT_EQ(rows.Height, 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(rows.Rows[size_t(y)][2], height > 0 ? 12 - y : 10 + y) << height;
  }
  TDwInternalDIB rle(false);
  rle.FreeDIB();
  rle.CreateDIB(4, 4, 256, 8);
  rle.Infos.Header.biCompression = BI_RLE8;
  try {
    rvfilter::RowsOf(rle);
    ADD_FAILURE() << "no error";
  } catch (const EDwDIBBadDIBType& e) {
    EXPECT_EQ(e.Message(), L"TDwDIB.GetPixels: Bad DIB Type");
  }
}

}  // namespace
