// The resamplers against a double-precision rendering of their definitions,
// pixel by pixel (footprints, overlap weights, the bilinear value of the four
// neighbours), on random pictures of 7 x 5 to 13 x 11 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "FilterTestUtil.h"
#include "filters/BitmapUtils.h"

using namespace filtertest;

namespace {

// Channel k of source pixel (i, j), indices clamped into the picture.
double Src(const Picture& s, int i, int j, int k) { return Channel(s.Clamped(i, j), k); }

double BilinearValue(const Picture& s, int i, int j, double fx, double fy, int k) {
  const double c00 = Src(s, i, j, k), c10 = Src(s, i + 1, j, k), c01 = Src(s, i, j + 1, k),
               c11 = Src(s, i + 1, j + 1, k);
  return fx * (c10 - c00) + fx * fy * (c11 + c00 - c10 - c01) + fy * (c01 - c00) + c00;
}

double BilinearRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double fy1 = (y + 0.5) * sy - 0.5, fx1 = (x + 0.5) * sx - 0.5;
  const int j = int(std::floor(fy1)), i = int(std::floor(fx1));
  return BilinearValue(s, i, j, fx1 - i, fy1 - j, k);
}

double AreaRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double area = double(s.Width()) * s.Height() / nw / nh;
  const double x0 = x * sx, x1 = (x + 1) * sx - 0.000001, y0 = y * sy, y1 = (y + 1) * sy - 0.000001;
  auto weight = [](double i, double a0, double a1) {
    if (i > a0 && i + 1 < a1) return 1.0;
    if (i <= a0 && i + 1 < a1) return 1 - (a0 - i);
    if (i > a0 && i + 1 >= a1) return a1 - i;
    return a1 - a0;
  };
  double sum = 0;
  for (int j = int(std::floor(y0)); j <= int(std::floor(y1)); ++j)
    for (int i = int(std::floor(x0)); i <= int(std::floor(x1)); ++i)
      sum += weight(i, x0, x1) * weight(j, y0, y1) * Src(s, i, j, k);
  return sum / area;
}

double AreaBilinearRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double area = double(s.Width()) * s.Height() / nw / nh;
  const double x0 = x * sx - 0.5, x1 = (x + 1) * sx - 0.500001, y0 = y * sy - 0.5, y1 = (y + 1) * sy - 0.500001;
  // Overlap weight and the fraction of its centre within the cell.
  auto wf = [](double i, double a0, double a1, double& w, double& f) {
    if (i > a0 && i + 1 < a1) w = 1, f = 0.5;
    else if (i <= a0 && i + 1 < a1) w = 1 - (a0 - i), f = ((a0 - i) + 1) / 2;
    else if (i > a0 && i + 1 >= a1) w = a1 - i, f = w / 2;
    else w = a1 - a0, f = ((a1 - i) + (a0 - i)) / 2;
  };
  double sum = 0;
  for (int j = int(std::floor(y0)); j <= int(std::floor(y1)); ++j)
    for (int i = int(std::floor(x0)); i <= int(std::floor(x1)); ++i) {
      double wx, fx, wy, fy;
      wf(i, x0, x1, wx, fx);
      wf(j, y0, y1, wy, fy);
      sum += wx * wy * BilinearValue(s, i, j, fx, fy, k);
    }
  return sum / area;
}

using Resampler = void (*)(const rvfilter::TPixelRows&, rvfilter::TPixelRows&);
using Ref = std::function<double(const Picture&, int, int, int, int, int)>;

// Every channel equals the reference rounded to nearest, halves to even; where
// the reference lies within 1e-6 of a half, either neighbour is accepted (the
// order of the additions may tip it).
void ExpectLikeReference(const char* name, Resampler f, const Ref& ref, const Picture& src, int nw, int nh) {
  Picture dst(nw, nh);
  auto s = const_cast<Picture&>(src).Rows();
  auto d = dst.Rows();
  f(s, d);
  int bad = 0;
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      for (int k = 0; k < 3; ++k) {
        const double v = std::min(255.0, std::max(0.0, ref(src, nw, nh, x, y, k)));
        const int got = Channel(dst.At(x, y), k);
        const double frac = v - std::floor(v);
        const bool nearHalf = std::fabs(frac - 0.5) < 1e-6;
        const bool ok = nearHalf ? (got == int(std::floor(v)) || got == int(std::ceil(v))) : got == int(std::nearbyint(v));
        if (!ok && ++bad < 4)
          ADD_FAILURE() << name << " " << src.Width() << "x" << src.Height() << " -> " << nw << "x" << nh << " at "
                        << x << "," << y << " channel " << k << ": reference " << v << ", got " << got;
      }
  EXPECT_EQ(bad, 0) << name;
}

TEST(Resamplers, EqualTheDoublePrecisionDefinitionOnRandomPictures) {
  std::mt19937 rng(42);
  for (int round = 0; round < 40; ++round) {
    const int sw = 7 + int(rng() % 7), sh = 5 + int(rng() % 7);
    const Picture src = Random(sw, sh, rng());
    // Enlargements for the bilinear one, reductions for the area average, both for the third.
    const int ew = sw + 1 + int(rng() % 20), eh = sh + 1 + int(rng() % 20);
    const int rw = 1 + int(rng() % sw), rh = 1 + int(rng() % sh);
    ExpectLikeReference("bilinear", rvfilter::ResampleBilinear, BilinearRef, src, ew, eh);
    ExpectLikeReference("area average", rvfilter::ResampleAreaAverage, AreaRef, src, rw, rh);
    ExpectLikeReference("area bilinear up", rvfilter::ResampleAreaBilinear, AreaBilinearRef, src, ew, eh);
    ExpectLikeReference("area bilinear down", rvfilter::ResampleAreaBilinear, AreaBilinearRef, src, rw, rh);
  }
  // Exact ratios, where many results are exact halves.
  const Picture src = Random(8, 6, 3);
  ExpectLikeReference("bilinear x2", rvfilter::ResampleBilinear, BilinearRef, src, 16, 12);
  ExpectLikeReference("bilinear x4", rvfilter::ResampleBilinear, BilinearRef, src, 32, 24);
  ExpectLikeReference("area 1/2", rvfilter::ResampleAreaAverage, AreaRef, src, 4, 3);
  ExpectLikeReference("area bilinear 1/2", rvfilter::ResampleAreaBilinear, AreaBilinearRef, src, 4, 3);
  ExpectLikeReference("area bilinear x2", rvfilter::ResampleAreaBilinear, AreaBilinearRef, src, 16, 12);
}

TEST(Resamplers, EdgeCases) {
  // A 1 x 1 picture enlarged keeps its colour everywhere.
  Picture one(1, 1);
  one.Set(0, 0, Rgb{12, 200, 99});
  for (Resampler f : {rvfilter::ResampleBilinear, rvfilter::ResampleAreaBilinear}) {
    Picture big(5, 3);
    auto s = one.Rows();
    auto d = big.Rows();
    f(s, d);
    EXPECT_TRUE(big == Filled(5, 3, Rgb{12, 200, 99}));
  }
  // Bilinear to the same size gives the source back.
  const Picture src = Random(9, 7, 8);
  {
    Picture same(9, 7);
    auto s = const_cast<Picture&>(src).Rows();
    auto d = same.Rows();
    rvfilter::ResampleBilinear(s, d);
    EXPECT_TRUE(same == src);
  }
  // Halving: the rounded mean of each 2 x 2 block (these means are not near a half).
  {
    Picture p(4, 2);
    const int red[2][4] = {{10, 20, 100, 100}, {30, 41, 0, 3}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) p.Set(x, y, Rgb{red[y][x], 255, 0});
    Picture half(2, 1);
    auto s = p.Rows();
    auto d = half.Rows();
    rvfilter::ResampleAreaAverage(s, d);
    EXPECT_EQ(half.At(0, 0), (Rgb{25, 255, 0}));  // 101 / 4 = 25.25
    EXPECT_EQ(half.At(1, 0), (Rgb{51, 255, 0}));  // 203 / 4 = 50.75
  }
  // One colour stays one colour at any smaller size.
  const Picture flat = Filled(13, 11, Rgb{77, 1, 254});
  for (int nw : {1, 2, 5, 12})
    for (int nh : {1, 3, 10}) {
      Picture small(nw, nh);
      auto s = const_cast<Picture&>(flat).Rows();
      auto d = small.Rows();
      rvfilter::ResampleAreaAverage(s, d);
      EXPECT_TRUE(small == Filled(nw, nh, Rgb{77, 1, 254})) << nw << "x" << nh;
      rvfilter::ResampleAreaBilinear(s, d);
      EXPECT_TRUE(small == Filled(nw, nh, Rgb{77, 1, 254})) << nw << "x" << nh;
    }
}

TEST(Resamplers, EmptyTargetIsAnError) {
  Picture p(3, 3);
  auto s = p.Rows();
  rvfilter::TPixelRows empty;
  empty.BitCount = 24;
  for (Resampler f : {rvfilter::ResampleBilinear, rvfilter::ResampleAreaAverage, rvfilter::ResampleAreaBilinear})
    EXPECT_THROW(f(s, empty), EResampleError);
}

}  // namespace
