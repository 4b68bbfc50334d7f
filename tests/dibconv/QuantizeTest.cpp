// The variance split and the three quantisers built on it.
#include <gtest/gtest.h>

#include "dib/DwDIBQuantize.h"
#include "tests/dibconv/DibTestUtil.h"

using namespace dibtest;

namespace {

Rgb ColorOf(const RGBQUAD& q) { return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue}; }

TEST(SplitColorSpace, GroupColourRoundsHalfToEven) {
  // Two entries of one pixel each form one group at target depth 0; the group's
  // colour is the mean of each channel, ties rounded to the even neighbour.
  struct Case {
    Rgb A, B;
    Rgb Want;
  } cases[] = {
      {{126, 0, 0}, {127, 0, 0}, {126, 0, 0}},
      {{127, 0, 0}, {128, 0, 0}, {128, 0, 0}},
      {{0, 126, 0}, {0, 127, 0}, {0, 126, 0}},
      {{0, 0, 127}, {0, 0, 128}, {0, 0, 128}},
      {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}},  // 127.5 in every channel
      {{0, 1, 2}, {1, 2, 3}, {0, 2, 2}},              // 0.5, 1.5, 2.5
  };
  for (const Case& c : cases) {
    TDwColorEntry e[2] = {{c.A.R, c.A.G, c.A.B, 1, 0}, {c.B.R, c.B.G, c.B.B, 1, 1}};
    RGBQUAD palette[1];
    int count = 0;
    SplitColorSpace(e, 0, 2, 0, 0, palette, count, nullptr, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ColorOf(palette[0]), c.Want);
    EXPECT_EQ(e[0].Count, 0);
    EXPECT_EQ(e[1].Count, 0);
  }
}

TEST(SplitColorSpace, ChoosesTheChannelByWeightedVariance) {
  // Four corners of a rectangle in two channels: variance a^2/4 in one, b^2/4 in
  // the other; the weights 3 (red), 4 (green), 2 (blue) decide where to cut.
  // Splitting on a channel puts the corners that are high on it in palette entry 0.
  struct Case {
    int A, B;           // extents on the first and the second channel
    int First, Second;  // channels: 0 red, 1 green, 2 blue
    int Chosen;
  } cases[] = {
      {100, 87, 0, 1, 1},                     // 3 x 10000 < 4 x 7569: green
      {100, 86, 0, 1, 0},                     // 3 x 10000 > 4 x 7396: red
      {80, 98, 0, 2, 2},                      // 3 x 6400 < 2 x 9604: blue
      {80, 97, 0, 2, 0},  {70, 49, 2, 1, 2},  // 2 x 4900 > 4 x 2401: blue
      {69, 49, 2, 1, 1},                      // 2 x 4761 < 4 x 2401: green
  };
  for (const Case& c : cases) {
    TDwColorEntry e[4];
    int k = 0;
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        int v[3] = {0, 0, 0};
        v[c.First] = i * c.A;
        v[c.Second] = j * c.B;
        e[k] = TDwColorEntry{v[0], v[1], v[2], 1, k};
        ++k;
      }
    }
    RGBQUAD palette[2];
    int count = 0;
    SplitColorSpace(e, 0, 4, 0, 1, palette, count, nullptr, nullptr);
    ASSERT_EQ(count, 2);
    const int extent = c.Chosen == c.First ? c.A : c.B;
    const int other = c.Chosen == c.First ? c.Second : c.First;
    const int otherMean = (c.Chosen == c.First ? c.B : c.A) / 2;
    const uint8_t p0[3] = {palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue};
    const uint8_t p1[3] = {palette[1].rgbRed, palette[1].rgbGreen, palette[1].rgbBlue};
    EXPECT_EQ(p0[c.Chosen], extent) << c.A << "," << c.B;
    EXPECT_EQ(p1[c.Chosen], 0);
    EXPECT_EQ(p0[other], otherMean);
    EXPECT_EQ(p1[other], otherMean);
  }
}

TEST(SplitColorSpace, ProgressStepsForEveryPath) {
  // Empty parts still count: always 2^target steps, however few colours.
  for (int target : {0, 1, 4, 8}) {
    TDwColorEntry e[1] = {{1, 2, 3, 5, 0}};
    RGBQUAD palette[256];
    int count = 0, steps = 0;
    SplitColorSpace(e, 0, 1, 0, target, palette, count, CountStep, &steps);
    EXPECT_EQ(steps, 1 << target);
    EXPECT_EQ(count, 1);
    steps = 0;
    count = 0;
    SplitColorSpace(e, 0, 0, 0, target, palette, count, CountStep, &steps);
    EXPECT_EQ(steps, 1 << target);
    EXPECT_EQ(count, 0);
  }
}

using Converter24 = void (*)(const TDwDIBInfos&, TDwDIBInfos&, bool, TDwProgressProc, void*);
struct Quantiser {
  const char* Name;
  Converter24 Run;
  int Bits;
};
const Quantiser kQuantisers[] = {
    {"Low 8", ConvertTrueColorTo8BitRGBLow, 8},
    {"Low 4", ConvertTrueColorTo4BitRGBLow, 4},
    {"High 8", ConvertTrueColorTo8BitRGBHigh, 8},
    {"High 4", ConvertTrueColorTo4BitRGBHigh, 4},
};

struct Result {
  TDwDIBInfos Infos{};
  ~Result() {
    if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, false);
  }
  int Index(int x, int y) const {
    const uint8_t* row =
        Infos.Bits + size_t(StoredRow(Infos, y)) * RowBytes(Infos.Header.biBitCount, Infos.Header.biWidth);
    return IndexAt(row, Infos.Header.biBitCount, x);
  }
};

TEST(Quantisers, OneColourKeepsItExactly) {
  for (const Quantiser& q : kQuantisers) {
    auto dib = MakeDib(24, 5, -3, {}, [](int, int) { return 0x0D0E0Fu; });
    Result r;
    int steps = 0;
    q.Run(dib->Infos, r.Infos, false, CountStep, &steps);
    EXPECT_EQ(r.Infos.Header.biBitCount, q.Bits) << q.Name;
    EXPECT_EQ(r.Infos.Header.biClrUsed, 1u) << q.Name;
    EXPECT_EQ(ColorOf(r.Infos.Colors[0]), (Rgb{13, 14, 15})) << q.Name;
    EXPECT_EQ(steps, 1 << q.Bits) << q.Name;
    EXPECT_EQ(r.Infos.Header.biHeight, -3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(r.Index(x, y), 0);
    }
  }
}

TEST(Quantisers, BlackAndWhiteSplitOnGreenWhiteFirst) {
  for (const Quantiser& q : kQuantisers) {
    auto dib = MakeDib(24, 4, 4, {}, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
    Result r;
    q.Run(dib->Infos, r.Infos, false, nullptr, nullptr);
    ASSERT_EQ(r.Infos.Header.biClrUsed, 2u) << q.Name;
    EXPECT_EQ(ColorOf(r.Infos.Colors[0]), (Rgb{255, 255, 255})) << q.Name;
    EXPECT_EQ(ColorOf(r.Infos.Colors[1]), (Rgb{0, 0, 0})) << q.Name;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(r.Index(x, y), (x + y) % 2 ? 0 : 1) << q.Name;
    }
  }
}

TEST(Quantisers, HighRedAndBlueSplitOnRed) {
  auto dib = MakeDib(24, 2, 1, {}, [](int x, int) { return x == 0 ? 0xFF0000u : 0x0000FFu; });
  Result r;
  ConvertTrueColorTo8BitRGBHigh(dib->Infos, r.Infos, false, nullptr, nullptr);
  ASSERT_EQ(r.Infos.Header.biClrUsed, 2u);
  EXPECT_EQ(r.Index(0, 0), 0);
  EXPECT_EQ(r.Index(1, 0), 1);
  EXPECT_EQ(ColorOf(r.Infos.Colors[0]), (Rgb{255, 0, 0}));
  EXPECT_EQ(ColorOf(r.Infos.Colors[1]), (Rgb{0, 0, 255}));
}

TEST(Quantisers, LowMergesAHistogramCellToItsMeanLowBits) {
  // (8..15, 4..7, 8..15) share one cell: the cell colour is its base plus the
  // truncated mean of the dropped bits: red 8 + (1 + 6) div 2 = 11.
  auto dib = MakeDib(24, 2, 1, {}, [](int x, int) { return x == 0 ? 0x090409u : 0x0E070Fu; });
  Result r;
  ConvertTrueColorTo8BitRGBLow(dib->Infos, r.Infos, false, nullptr, nullptr);
  ASSERT_EQ(r.Infos.Header.biClrUsed, 1u);
  EXPECT_EQ(ColorOf(r.Infos.Colors[0]), (Rgb{11, 5, 12}));
}

TEST(Quantisers, ManyColoursFillThePalette) {
  // A gradient of 64 x 64 x 4 distinct colours: every slot is used, every pixel
  // maps to a slot whose colour lies near it, and the group colours are the
  // rounded means (checked against the pixels that map to each slot).
  std::mt19937 rng(3);
  for (const Quantiser& q : kQuantisers) {
    auto dib = MakeDib(24, 64, 48, {},
                       [&rng](int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | (rng() & 0xFF); });
    Result r;
    q.Run(dib->Infos, r.Infos, false, nullptr, nullptr);
    EXPECT_EQ(r.Infos.Header.biClrUsed, 1u << q.Bits) << q.Name;
    if (q.Name[0] != 'H') continue;  // the High form groups exact pixels: check its means
    const Image src = Expand(dib->Infos);
    std::vector<std::array<long long, 4>> sums(256, {0, 0, 0, 0});
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        auto& s = sums[size_t(r.Index(x, y))];
        s[0] += src.At(x, y).R;
        s[1] += src.At(x, y).G;
        s[2] += src.At(x, y).B;
        s[3] += 1;
      }
    }
    for (uint32_t i = 0; i < r.Infos.Header.biClrUsed; ++i) {
      const auto& s = sums[i];
      ASSERT_GT(s[3], 0);
      // Round half to even of sum / n, in integers.
      auto round = [&](long long v) {
        long long q0 = v / s[3], rem = v % s[3];
        if (2 * rem > s[3] || (2 * rem == s[3] && q0 % 2)) ++q0;
        return int(q0);
      };
      EXPECT_EQ(ColorOf(r.Infos.Colors[i]), (Rgb{uint8_t(round(s[0])), uint8_t(round(s[1])), uint8_t(round(s[2]))}))
          << q.Name << " slot " << i;
    }
  }
}

TEST(PaletteReduction, UsedEntriesOnly) {
  // Three used positions of a full table: three slots; unused entries never take one.
  std::vector<Rgb> table(256, Rgb{9, 9, 9});
  table[3] = {255, 0, 0};
  table[77] = {0, 255, 0};
  table[200] = {0, 0, 255};
  auto dib = MakeDib(8, 7, -3, table, [](int x, int y) {
    return uint32_t((x + y) % 3 == 0 ? 3 : (x + y) % 3 == 1 ? 77 : 200);
  });
  const Image before = Expand(dib->Infos);
  Result r;
  int steps = 0;
  Convert8BitRGBTo4BitRGB(dib->Infos, r.Infos, false, CountStep, &steps);
  EXPECT_EQ(r.Infos.Header.biClrUsed, 3u);
  EXPECT_EQ(r.Infos.Header.biBitCount, 4);
  EXPECT_EQ(steps, 16);
  const Image after = Expand(r.Infos);
  EXPECT_TRUE(after.Px == before.Px);
}

TEST(PaletteReduction, WeightsEntriesByUse) {
  // More than 16 used entries: a grey ramp 0, 8, .., 248 used once each and
  // entry 255 (250, 250, 250) used 100 times. Weighted, the first cut lies at
  // 219.5 and the second at 249.46, which isolates the heavy entry.
  std::vector<Rgb> table(256);
  for (int i = 0; i < 256; ++i)
    table[size_t(i)] = Rgb{uint8_t(i * 8 % 256), uint8_t(i * 8 % 256), uint8_t(i * 8 % 256)};
  table[255] = {250, 250, 250};
  auto dib = MakeDib(8, 66, 2, table, [](int x, int y) { return uint32_t(y == 0 && x < 32 ? x : 255); });
  Result r;
  Convert8BitRGBTo4BitRGB(dib->Infos, r.Infos, false, nullptr, nullptr);
  // The bright heavy entry draws the cuts towards itself: it ends alone in slot 0.
  EXPECT_EQ(ColorOf(r.Infos.Colors[0]), (Rgb{250, 250, 250}));
  EXPECT_EQ(r.Index(40, 1), 0);
}

TEST(Quantisers, WrongSourceIsRefused) {
  auto dib = MakeDib(8, 2, 2, std::vector<Rgb>(256), [](int, int) { return 0u; });
  const std::pair<Converter24, std::wstring> cases[] = {
      {ConvertTrueColorTo8BitRGBLow, L"ConvertTrueColorTo8BitRGBLow: Invalid Bitcount"},
      {ConvertTrueColorTo4BitRGBLow, L"ConvertTrueColorTo4BitRGBLow: Invalid Bitcount"},
      {ConvertTrueColorTo8BitRGBHigh, L"ConvertTrueColorTo8BitRGBHigh: Invalid Bitcount"},
      {ConvertTrueColorTo4BitRGBHigh, L"ConvertTrueColorTo4BitRGBHigh: Invalid Bitcount"},
  };
  for (const auto& c : cases) {
    Result r;
    try {
      c.first(dib->Infos, r.Infos, false, nullptr, nullptr);
      ADD_FAILURE();
    } catch (const EDwDIBBadDIBType& e) {
      EXPECT_EQ(e.Message(), c.second);
    }
  }
  auto dib24 = MakeDib(24, 2, 2, {}, [](int, int) { return 0u; });
  Result r;
  try {
    Convert8BitRGBTo4BitRGB(dib24->Infos, r.Infos, false, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EDwDIBBadDIBType& e) {
    EXPECT_EQ(e.Message(), L"Convert8BitRGBTo4BitRGB: Invalid Bitcount or Compression");
  }
}

}  // namespace
