// The halftone targets against the worked examples and a reference diffusion.
#include <gtest/gtest.h>

#include "dib/DwDIBHalftone.h"
#include "tests/dibconv/DibTestUtil.h"

using namespace dibtest;

namespace {

// Owns the converter's output picture and releases its bits through FreeMemory when the test scope
// ends; a conversion that never filled Bits leaves nothing to release.
struct Result {
  TDwDIBInfos Infos{};
  ~Result() {
    if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, false);
  }
  // Takes the stored row, not the image row, so callers reading a bottom-up picture must flip y
  // themselves; the reference diffusion is laid out the same way.
  int Index(int x, int storedRow) const {
    const uint8_t* row = Infos.Bits + size_t(storedRow) * RowBytes(Infos.Header.biBitCount, Infos.Header.biWidth);
    return IndexAt(row, Infos.Header.biBitCount, x);
  }
};

// Every palette entry must match the reference colour with a zero reserved byte; three entries are
// then pinned to known colours as spot checks.
TEST(Halftone, Palette) {
  const RGBQUAD* p = DwHalftoneColors();
  for (int i = 0; i < kDwHalftoneColorCount; ++i) {
    const Rgb want = RefHalftoneColor(i);
    EXPECT_EQ((Rgb{p[i].rgbRed, p[i].rgbGreen, p[i].rgbBlue}), want) << i;
    EXPECT_EQ(p[i].rgbReserved, 0);
  }
  EXPECT_EQ((Rgb{p[41].rgbRed, p[41].rgbGreen, p[41].rgbBlue}), (Rgb{51, 43, 64}));
  EXPECT_EQ((Rgb{p[214].rgbRed, p[214].rgbGreen, p[214].rgbBlue}), (Rgb{128, 128, 128}));
  // By the decomposition used below (red i / 35, green i / 5 % 7, blue i % 5), 209 gives levels
  // (5, 6, 4), the top of each channel.
  EXPECT_EQ((Rgb{p[209].rgbRed, p[209].rgbGreen, p[209].rgbBlue}), (Rgb{255, 255, 255}));
}

TEST(Halftone, WorkedExamples) {
  // (51, 43, 64) with no error around it is exactly level (1, 1, 1).
  {
    auto dib = MakeDib(24, 1, 1, {}, [](int, int) { return 0x332B40u; });
    Result r;
    ConvertTo8BitHalftone(dib->Infos, r.Infos, false);
    EXPECT_EQ(r.Index(0, 0), 41);
    // The output table holds 215 entries rather than a full 256.
    EXPECT_EQ(r.Infos.Header.biClrUsed, 215u);
    EXPECT_EQ(r.Infos.Header.biBitCount, 8);
  }
  // Uniform grey 128: green level 3 and blue level 2 exactly, red mixed of levels 2 and 3.
  {
    auto dib = MakeDib(24, 16, 8, {}, [](int, int) { return 0x808080u; });
    Result r;
    ConvertTo8BitHalftone(dib->Infos, r.Infos, false);
    int red2 = 0, red3 = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int i = r.Index(x, y);
        // Index 128 splits as green i / 5 % 7 and blue i % 5, so both must be constant across the
        // picture while only red (i / 35) may vary.
        EXPECT_EQ(i / 5 % 7, 3);
        EXPECT_EQ(i % 5, 2);
        red2 += i / 35 == 2;
        red3 += i / 35 == 3;
      }
    }
    // 16 x 8 = 128 pixels, and each must be red level 2 or 3; both must occur for the dither to be
    // doing its work.
    EXPECT_EQ(red2 + red3, 128);
    EXPECT_GT(red2, 0);
    EXPECT_GT(red3, 0);
  }
  // Uniform grey 128 to black and white: the first pixel has sum 384 and is
  // white; its error 127 lowers the next one to 128 - 47 = 81: black.
  {
    auto dib = MakeDib(24, 16, 8, {}, [](int, int) { return 0x808080u; });
    Result r;
    ConvertTo1BitHalftone(dib->Infos, r.Infos, false);
    EXPECT_EQ(r.Infos.Header.biClrUsed, 2u);
    // Entry 1 is the white one, so an index can be summed directly as a white count.
    EXPECT_EQ(r.Infos.Colors[1].rgbGreen, 255);
    EXPECT_EQ(r.Index(0, 0), 1);
    EXPECT_EQ(r.Index(1, 0), 0);
    int white = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) white += r.Index(x, y);
    }
    // Half of the 128 pixels is 64; diffusion only keeps the count near it, not exact.
    EXPECT_NEAR(white, 64, 8);
  }
}

// Cycles through 1, 4, 8 and 24 bits over 200 random pictures, both orientations, and checks every
// output index against the reference for both targets.
TEST(Halftone, RandomPicturesMatchTheReference) {
  std::mt19937 rng(99);
  for (int iter = 0; iter < 200; ++iter) {
    static const int kBits[] = {1, 4, 8, 24};
    const int bits = kBits[iter % 4];
    const int w = 1 + int(rng() % 11), h = 1 + int(rng() % 7);
    const bool topDown = rng() % 2;
    // 24-bit sources carry no colour table, so the table is empty for them.
    const int colors = bits == 24 ? 0 : 1 << bits;
    std::vector<Rgb> table(static_cast<size_t>(colors), Rgb{0, 0, 0});
    for (Rgb& c : table) c = Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // Extremes are frequent, to drive the errors to their limits.
    auto channel = [&rng]() -> uint32_t {
      const uint32_t v = rng() % 300;
      // About 20 of 300 draws give 0 and 19 give 255; values 256..280 wrap to 0..24 (270 gives
      // 14), so low values are somewhat favoured.
      return v < 20 ? 0 : v > 280 ? 255 : v % 256;
    };
    auto dib = MakeDib(bits, w, topDown ? -h : h, table, [&](int, int) {
      return bits == 24 ? channel() << 16 | channel() << 8 | channel() : uint32_t(rng() % colors);
    });
    // The reference receives pixels in storage order, so its output indices line up with Index's
    // stored rows.
    const std::vector<Rgb> rows = StorageOrder(Expand(dib->Infos), topDown);
    for (bool mono : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "iteration " << iter << " bits " << bits << " " << w << " x " << h
                                        << (mono ? " mono" : ""));
      Result r;
      if (mono)
        ConvertTo1BitHalftone(dib->Infos, r.Infos, false);
      else
        ConvertTo8BitHalftone(dib->Infos, r.Infos, false);
      // Unlike the RLE encoder, the halftone output keeps the source's height sign, so top-down
      // stays top-down.
      EXPECT_EQ(r.Infos.Header.biHeight, dib->Infos.Header.biHeight);
      const std::vector<int> ref = RefHalftone(rows, w, h, mono);
      for (int s = 0; s < h; ++s) {
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(r.Index(x, s), ref[size_t(s) * w + x]) << "x " << x << " stored row " << s;
      }
    }
  }
}

// An RLE8 source must be rejected by both halftone targets before any pixels are read.
TEST(Halftone, CompressedSourceIsRefused) {
  auto dib = MakeDib(8, 4, 1, std::vector<Rgb>(256), [](int, int) { return 0u; });
  dib->Infos.Header.biCompression = BI_RLE8;
  Result r;
  EXPECT_THROW(ConvertTo8BitHalftone(dib->Infos, r.Infos, false), EDwDIBBadDIBType);
  EXPECT_THROW(ConvertTo1BitHalftone(dib->Infos, r.Infos, false), EDwDIBBadDIBType);
}

}  // namespace
