// The resamplers on bitmaps: a source of any pixel format is read through a
// 24-bit copy and left as it is; the result is a new 24-bit bitmap whose
// pixels follow the double-precision rendering of the definitions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "FilterTestUtil.h"
#include "ResampleReference.h"
#include "filters/BitmapUtils.h"
#include "lib/gfx/Graphics.h"

using namespace filtertest;

namespace {

// The bitmap's pixels, as 24- or 32-bit rows (blue, green, red first).
Picture PixelsOf(TBitmap& b) {
  const int step = b.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  Picture p(b.Width(), b.Height());
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) p.Set(x, y, Rgb{row[x * step + 2], row[x * step + 1], row[x * step]});
  }
  return p;
}

void Fill(TBitmap& b, TPixelFormat format, const Picture& p) {
  b.SetPixelFormat(format);
  b.SetSize(p.Width(), p.Height());
  const int step = format == TPixelFormat::pf32bit ? 4 : 3;
  for (int y = 0; y < p.Height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < p.Width(); ++x) {
      const Rgb c = p.At(x, y);
      row[x * step] = uint8_t(c.B), row[x * step + 1] = uint8_t(c.G), row[x * step + 2] = uint8_t(c.R);
    }
  }
}

// An 8-bit bitmap of random indices into a palette of random colours, and
// the same picture in colours.
void FillIndexed(TBitmap& b, int w, int h, uint32_t seed, Picture& colours, std::vector<uint8_t>& indices) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  b.SetPixelFormat(TPixelFormat::pf8bit);
  b.SetSize(w, h);
  b.SetPalette(CreatePalette(lp));
  indices.clear();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint8_t i = uint8_t(rng());
      row[x] = i;
      indices.push_back(i);
      const PALETTEENTRY& e = lp->palPalEntry[i];
      colours.Set(x, y, Rgb{e.peRed, e.peGreen, e.peBlue});
    }
  }
}

using BitmapResampler = std::unique_ptr<TBitmap> (*)(TBitmap&, int32_t, int32_t);

struct Method {
  const char* Name;
  BitmapResampler Run;
  Ref Reference;
  bool Widens, Heightens;  // the sizes the random cases go to
};

const Method kMethods[] = {
    {"bilinear", rvfilter::ResampleBilinear, BilinearRef, true, true},
    {"area average", rvfilter::ResampleAreaAverage, AreaRef, false, false},
    {"area bilinear", rvfilter::ResampleAreaBilinear, AreaBilinearRef, true, false},
};

TEST(BitmapResamplers, TrueColourSourcesFollowTheDefinitionsAndStayAsTheyWere) {
  std::mt19937 rng(7);
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
    for (int round = 0; round < 6; ++round) {
      const int sw = 7 + int(rng() % 7), sh = 5 + int(rng() % 7);
      const Picture src = Random(sw, sh, rng());
      TBitmap source;
      Fill(source, format, src);
      for (const Method& m : kMethods) {
        // Enlarging and reducing (the bilinear one is meant for enlarging, the area average for reducing).
        const int nw = m.Widens ? sw + 1 + int(rng() % 20) : 1 + int(rng() % sw);
        const int nh = m.Heightens ? sh + 1 + int(rng() % 20) : 1 + int(rng() % sh);
        std::unique_ptr<TBitmap> result = m.Run(source, nw, nh);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(result->Width(), nw);
        ASSERT_EQ(result->Height(), nh);
        ExpectResultLikeReference(m.Name, m.Reference, src, PixelsOf(*result));
        EXPECT_EQ(source.PixelFormat(), format);
        EXPECT_TRUE(PixelsOf(source) == src) << m.Name;
      }
    }
}

TEST(BitmapResamplers, PaletteSourceIsReadInItsColoursAndKeepsItsIndices) {
  Picture colours(11, 9);
  std::vector<uint8_t> indices;
  TBitmap source;
  FillIndexed(source, 11, 9, 5, colours, indices);
  for (const Method& m : kMethods)
    for (auto [nw, nh] : {std::pair{4, 3}, std::pair{23, 17}}) {
      std::unique_ptr<TBitmap> result = m.Run(source, nw, nh);
      EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
      ExpectResultLikeReference(m.Name, m.Reference, colours, PixelsOf(*result));
      ASSERT_EQ(source.PixelFormat(), TPixelFormat::pf8bit);
      for (int y = 0; y < 9; ++y)
        EXPECT_EQ(std::memcmp(source.ScanLine(y), &indices[size_t(y) * 11], 11), 0) << m.Name << " row " << y;
    }
}

TEST(BitmapResamplers, EmptySourceOrTargetIsAnError) {
  TBitmap empty;
  TBitmap one;
  Fill(one, TPixelFormat::pf24bit, Filled(1, 1, Rgb{1, 2, 3}));
  for (const Method& m : kMethods) {
    EXPECT_THROW(m.Run(empty, 3, 3), EResampleError) << m.Name;
    EXPECT_THROW(m.Run(one, 0, 3), EResampleError) << m.Name;
    EXPECT_THROW(m.Run(one, 3, 0), EResampleError) << m.Name;
    EXPECT_THROW(m.Run(one, -2, 3), EResampleError) << m.Name;
    // A 1 x 1 picture enlarged keeps its colour everywhere.
    std::unique_ptr<TBitmap> big = m.Run(one, 5, 4);
    EXPECT_TRUE(PixelsOf(*big) == Filled(5, 4, Rgb{1, 2, 3})) << m.Name;
  }
}

}  // namespace
