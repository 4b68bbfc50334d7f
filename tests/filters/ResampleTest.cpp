// The resamplers against a double-precision rendering of their definitions,
// pixel by pixel (footprints, overlap weights, the bilinear value of the four
// neighbours), on random pictures of 7 x 5 to 13 x 11 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "FilterTestUtil.h"
#include "ResampleReference.h"
#include "filters/BitmapUtils.h"

using namespace filtertest;

namespace {

using Resampler = void (*)(const rvfilter::TPixelRows&, rvfilter::TPixelRows&);

void ExpectLikeReference(const char* name, Resampler f, const Ref& ref, const Picture& src, int nw, int nh) {
  Picture dst(nw, nh);
  auto s = const_cast<Picture&>(src).Rows();
  auto d = dst.Rows();
  f(s, d);
  ExpectResultLikeReference(name, ref, src, dst);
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

// Results large enough to be made in bands of rows on several threads: every
// band, also the rows on either side of a band boundary, is the definition.
TEST(Resamplers, LargeResultsMadeInBandsEqualTheDefinition) {
  const Picture small = Random(301, 203, 5);
  ExpectLikeReference("bilinear", rvfilter::ResampleBilinear, BilinearRef, small, 903, 611);
  ExpectLikeReference("area bilinear up", rvfilter::ResampleAreaBilinear, AreaBilinearRef, small, 702, 401);
  const Picture large = Random(1103, 799, 6);
  ExpectLikeReference("area average", rvfilter::ResampleAreaAverage, AreaRef, large, 531, 497);
  ExpectLikeReference("area bilinear down", rvfilter::ResampleAreaBilinear, AreaBilinearRef, large, 529, 500);
}

TEST(Resamplers, EdgeCases) {
  // A 1 x 1 picture enlarged keeps its colour everywhere.
  Picture one(1, 1);
  one.Set(0, 0, Rgb{12, 200, 99});
  for (Resampler f : std::initializer_list<Resampler>{rvfilter::ResampleBilinear, rvfilter::ResampleAreaBilinear}) {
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
  for (Resampler f : std::initializer_list<Resampler>{rvfilter::ResampleBilinear, rvfilter::ResampleAreaAverage,
                                                      rvfilter::ResampleAreaBilinear})
    EXPECT_THROW(f(s, empty), EResampleError);
}

}  // namespace
