// The dispatcher's chain table: every source format to every target, checked by
// header and by every pixel's colour; progress counts; failed conversions.
#include <gtest/gtest.h>

#include <string>

#include "dib/DwDIBConvert.h"
#include "tests/dibconv/DibTestUtil.h"

using namespace dibtest;

namespace {

// Builds small pictures in each source format, converts them with ConvertPixelFormat to each of
// the eight targets, and checks the header, row order, progress count and every pixel against
// expansions made by the test helpers. Halftone targets are compared with a reference error
// diffusion run in storage order. Further tests cover key-colour reduction to 1 bit, the
// converters' own type checks, and that a failed conversion leaves the storage exactly as it was.
// MakeSource, Expected and kNames are shared by all tests and indexed by pixel-format value.
const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
// Five colours in five different histogram cells (white is the key colour):
// both quantisers keep them exactly, since every split of a group of distinct
// colours leaves both parts non-empty and 5 colours need at most 4 splits.
const std::vector<Rgb> kFive = {kWhite, kBlack, {200, 30, 40}, {20, 180, 90}, {60, 70, 220}};

// A source picture to build: its pixel format, and TopDown for a negative height.
struct SourceSpec {
  TDwPixelFormat Format;
  bool TopDown;
};

// Run-heavy stripes that every RLE encoder can compress: runs of 8 pixels
// starting at even columns, shifted per row.
uint32_t Stripe(int x, int y, int colors) { return uint32_t(((x + 2 * y) / 8 + y) % colors); }

// An odd width of 29 pads rows at every depth: 4 bits gives 15 bytes padded to 16, 8 bits 29 to
// 32, 24 bits 87 to 88, and the last 4-bit byte holds one pixel.
constexpr int kW = 29, kH = 6;

// RLE formats are built uncompressed and bottom-up, then packed by CompressPlain, which reads rows
// as bottom-up; the source list therefore has no top-down RLE entry. Any format not named in the
// switch, dpf24Bit among them, gets the 24-bit picture.
std::unique_ptr<TDwInternalDIB> MakeSource(const SourceSpec& s) {
  const int h = s.TopDown ? -kH : kH;
  switch (s.Format) {
    // The 1-bit table is red at index 0 and white at index 1, so key-colour reduction turns the
    // red stripes black.
    case dpf1Bit: return MakeDib(1, kW, h, {{200, 30, 40}, kWhite}, [](int x, int y) { return Stripe(x, y, 2); });
    case dpf4Bit:
    case dpf4BitRLE: {
      std::vector<Rgb> table = kFive;
      // Entries 5 to 15 are never used by a pixel; they keep biClrUsed at 16, which Expected
      // requires a conversion to carry over for most targets.
      for (int i = 5; i < 16; ++i) table.push_back(Rgb{uint8_t(i * 9), uint8_t(i * 3), uint8_t(i * 5)});
      auto dib = MakeDib(4, kW, h, table, [](int x, int y) { return Stripe(x, y, 5); });
      if (s.Format == dpf4BitRLE) CompressPlain(*dib);
      return dib;
    }
    case dpf8Bit:
    case dpf8BitRLE: {
      // The five colours sit at scattered positions of a full table.
      const int pos[5] = {250, 10, 100, 50, 200};
      std::vector<Rgb> table(256);
      for (int i = 0; i < 256; ++i) table[size_t(i)] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
      for (int k = 0; k < 5; ++k) table[size_t(pos[k])] = kFive[size_t(k)];
      auto dib = MakeDib(8, kW, h, table, [pos](int x, int y) { return uint32_t(pos[Stripe(x, y, 5)]); });
      if (s.Format == dpf8BitRLE) CompressPlain(*dib);
      return dib;
    }
    default: {
      // Each pixel is a kFive colour packed as 0xRRGGBB, the form MakeDib expects for 24 bits.
      return MakeDib(24, kW, h, {}, [](int x, int y) {
        const Rgb c = kFive[Stripe(x, y, 5)];
        return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
      });
    }
  }
}

// Indexed by TDwPixelFormat value, from dpf1Bit as 0 to dpf1BitHalftone as 7, the same order the
// loops walk with TDwPixelFormat(t).
const char* kNames[] = {"1Bit", "4Bit", "4BitRLE", "8Bit", "8BitRLE", "24Bit", "8BitHalftone", "1BitHalftone"};

// The header fields and the progress step count that one conversion should produce.
struct Expect {
  int Bits;
  uint32_t Compression;
  uint32_t ClrUsed;
  int Steps;
};

// The bit count and compression depend only on the target; biClrUsed starts as the source's and is
// replaced by the rules below. Example: dpf24Bit to dpf4BitRLE gives 4 bits, BI_RLE4, 5 colours
// and 16 steps.
Expect Expected(TDwPixelFormat from, TDwPixelFormat to, uint32_t srcClrUsed) {
  static const int bits[] = {1, 4, 4, 8, 8, 24, 8, 1};
  static const uint32_t comp[] = {BI_RGB, BI_RGB, BI_RLE4, BI_RGB, BI_RLE8, BI_RGB, BI_RGB, BI_RGB};
  Expect e{bits[to], comp[to], srcClrUsed, 0};
  const bool fromPal8 = from == dpf8Bit || from == dpf8BitRLE;
  // Branch order matters: a 24-bit source going to 1 bit takes 2 here and not the quantiser's 5.
  // The 215 for the 8-bit halftone is the 210-entry level cube plus the 5 extra colours of
  // RefHalftoneColor.
  if (to == dpf1Bit || to == dpf1BitHalftone)
    e.ClrUsed = 2;
  else if (to == dpf8BitHalftone)
    e.ClrUsed = 215;
  else if (to != dpf24Bit && from == dpf24Bit)
    e.ClrUsed = 5;  // quantiser: the distinct colours
  else if ((to == dpf4Bit || to == dpf4BitRLE) && fromPal8)
    e.ClrUsed = 5;  // palette reduction: the used entries
  // Only the quantiser and the palette reduction report progress: 256 steps into 8 bits, 16 into 4
  // bits; every other pair reports none.
  if (from == dpf24Bit && (to == dpf8Bit || to == dpf8BitRLE)) e.Steps = 256;
  if (from == dpf24Bit && (to == dpf4Bit || to == dpf4BitRLE)) e.Steps = 16;
  if (fromPal8 && (to == dpf4Bit || to == dpf4BitRLE)) e.Steps = 16;
  return e;
}

TEST(ChainTable, EveryFormatToEveryTarget) {
  const SourceSpec sources[] = {{dpf1Bit, false},    {dpf1Bit, true},  {dpf4Bit, false}, {dpf4Bit, true},
                                {dpf4BitRLE, false}, {dpf8Bit, false}, {dpf8Bit, true},  {dpf8BitRLE, false},
                                {dpf24Bit, false},   {dpf24Bit, true}};
  for (const SourceSpec& s : sources) {
    for (int t = 0; t <= 7; ++t) {
      for (TDwConvertQuality q : {cqLow, cqHigh}) {
        // Every source except 24-bit is run with cqLow alone.
        if (q == cqHigh && s.Format != dpf24Bit) continue;  // quality only matters for 24-bit sources
        const TDwPixelFormat to = TDwPixelFormat(t);
        SCOPED_TRACE(std::string(kNames[s.Format]) + (s.TopDown ? " top-down" : "") + " -> " + kNames[t] +
                     (q == cqHigh ? " cqHigh" : " cqLow"));
        // A fresh source on each pass, because the conversion changes the storage in place.
        auto dib = MakeSource(s);
        ASSERT_EQ(dib->GetPixelFormat(), s.Format);
        const Image before = Expand(dib->Infos);
        const uint32_t srcClrUsed = dib->Infos.Header.biClrUsed;
        const int32_t srcHeight = dib->Infos.Header.biHeight;
        int steps = 0;
        // CountStep adds one to steps through the data pointer on each progress call; 0xFFFFFF is
        // the white key colour.
        ConvertPixelFormat(*dib, to, q, CountStep, &steps, 0xFFFFFF);

        const Expect e = Expected(s.Format, to, srcClrUsed);
        const BITMAPINFOHEADER& h = dib->Infos.Header;
        EXPECT_EQ(h.biBitCount, e.Bits);
        EXPECT_EQ(h.biCompression, e.Compression);
        EXPECT_EQ(h.biClrUsed, e.ClrUsed);
        EXPECT_EQ(h.biWidth, kW);
        // RLE output is always bottom-up; everything else keeps the row order.
        EXPECT_EQ(h.biHeight, (to == dpf4BitRLE || to == dpf8BitRLE) ? kH : srcHeight);
        EXPECT_EQ(dib->Width, kW);
        EXPECT_EQ(dib->Height, kH);
        EXPECT_EQ(steps, e.Steps);

        const Image after = Expand(dib->Infos);
        if (to == dpf8BitHalftone || to == dpf1BitHalftone) {
          // Diffused in storage order of the source (RLE sources decode bottom-up).
          const bool mono = to == dpf1BitHalftone;
          // The reference is diffused over the source's rows in storage order and compared with
          // the result in its own storage order, so each pixel must also keep its place in the
          // picture.
          const std::vector<int> ref = RefHalftone(StorageOrder(before, srcHeight < 0), kW, kH, mono);
          const std::vector<Rgb> got = StorageOrder(after, h.biHeight < 0);
          for (size_t i = 0; i < ref.size(); ++i) {
            const Rgb want = mono ? (ref[i] ? kWhite : kBlack) : RefHalftoneColor(ref[i]);
            ASSERT_EQ(got[i], want) << "pixel " << i;
          }
        } else {
          for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
              Rgb want = before.At(x, y);
              // Reduction to 1 bit by key colour (a 1-bit source is left alone).
              if (to == dpf1Bit && s.Format != dpf1Bit) want = want == kWhite ? kWhite : kBlack;
              ASSERT_EQ(after.At(x, y), want) << "x " << x << " y " << y;
            }
          }
        }
      }
    }
  }
}

// Comparing the Bits pointer shows that no new block was made, not merely that the bytes are
// equal.
TEST(ChainTable, SameFormatDoesNothing) {
  auto dib = MakeSource({dpf8Bit, false});
  dib->PaletteChangedFlag = false;
  const uint8_t* bits = dib->Infos.Bits;
  ConvertPixelFormat(*dib, dpf8Bit, cqLow, nullptr, nullptr, 0xFFFFFF);
  EXPECT_EQ(dib->Infos.Bits, bits);
  EXPECT_FALSE(dib->PaletteChangedFlag);
  // Targets beyond the halftone ones do nothing either.
  ConvertPixelFormat(*dib, TDwPixelFormat(8), cqLow, nullptr, nullptr, 0xFFFFFF);
  EXPECT_EQ(dib->Infos.Bits, bits);
  // A halftone target always converts, and raises the palette flag.
  ConvertPixelFormat(*dib, dpf8BitHalftone, cqLow, nullptr, nullptr, 0xFFFFFF);
  EXPECT_NE(dib->Infos.Bits, bits);
  EXPECT_TRUE(dib->PaletteChangedFlag);
}

// The odd pixel is 0xFFFFFE as 0xRRGGBB, blue FE. Key 0xFEFFFF picks it out, so the key's high
// byte is compared with blue; key 0 matches no pixel, so the whole picture turns black.
TEST(KeyColour, OnlyExactKeyPixelsBecomeWhite) {
  // All white but one pixel whose blue is FE; a custom key picks that one out instead.
  auto make = [] {
    return MakeDib(24, 9, 3, {}, [](int x, int y) { return x == 4 && y == 1 ? 0xFFFFFEu : 0xFFFFFFu; });
  };
  struct Case {
    uint32_t KeyRGB;
    bool OddOneWhite, OthersWhite;
  } cases[] = {{0xFFFFFF, false, true}, {0xFEFFFF, true, false}, {0x000000, false, false}};
  for (const Case& c : cases) {
    auto dib = make();
    ConvertPixelFormat(*dib, dpf1Bit, cqLow, nullptr, nullptr, c.KeyRGB);
    const Image img = Expand(dib->Infos);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool odd = x == 4 && y == 1;
        EXPECT_EQ(img.At(x, y), (odd ? c.OddOneWhite : c.OthersWhite) ? kWhite : kBlack) << std::hex << c.KeyRGB;
      }
    }
    // Whatever the key, index 0 is black and index 1 is white.
    EXPECT_EQ(dib->Infos.Colors[0].rgbRed, 0);
    EXPECT_EQ(dib->Infos.Colors[1].rgbRed, 255);
  }
}

// The red-and-white 1-bit source keeps a 2-entry table in 4 bits; going back to 1 bit, red is not
// the key and becomes black.
TEST(KeyColour, OneBitThroughFourBitsAndBack) {
  auto dib = MakeSource({dpf1Bit, false});
  const Image before = Expand(dib->Infos);
  ConvertPixelFormat(*dib, dpf4Bit, cqLow, nullptr, nullptr, 0xFFFFFF);
  EXPECT_EQ(dib->Infos.Header.biClrUsed, 2u);
  ConvertPixelFormat(*dib, dpf1Bit, cqLow, nullptr, nullptr, 0xFFFFFF);
  const Image after = Expand(dib->Infos);
  for (size_t i = 0; i < before.Px.size(); ++i) EXPECT_EQ(after.Px[i], before.Px[i] == kWhite ? kWhite : kBlack);
}

// A block compared whole: header, colours and the bytes of the bits.
struct Snapshot {
  // Copies the whole TDwDIBInfos, including the Bits pointer and MappingHandle, so Same also
  // requires the picture to keep its original block, not just equal bytes.
  explicit Snapshot(const TDwInternalDIB& d)
      : Infos(d.Infos), Bits(d.Infos.Bits, d.Infos.Bits + d.Infos.BitsSize), W(d.Width), H(d.Height) {}
  bool Same(const TDwInternalDIB& d) const {
    return std::memcmp(&Infos, &d.Infos, sizeof Infos) == 0 && W == d.Width && H == d.Height &&
           std::equal(Bits.begin(), Bits.end(), d.Infos.Bits);
  }
  TDwDIBInfos Infos;
  std::vector<uint8_t> Bits;
  int32_t W, H;
};

TEST(FailedConversion, LeavesThePictureUnchanged) {
  // A fixed seed keeps the random pictures the same on every run.
  std::mt19937 rng(7);
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TDwInternalDIB>()> Make;
    TDwPixelFormat Target;
    std::wstring Message;
  };
  auto noise8 = [&rng] { return MakeDib(8, 31, 9, std::vector<Rgb>(256), [&rng](int, int) { return rng() & 255; }); };
  auto noise24 = [&rng] { return MakeDib(24, 31, 9, {}, [&rng](int, int) { return rng() & 0xFFFFFF; }); };
  auto badRle = [] {
    auto d = MakeDib(8, 4, 2, std::vector<Rgb>(256), [](int, int) { return 1u; });
    CompressPlain(*d);
    d->Infos.Bits[0] = 9;  // an encoded run of 9 pixels in a row of 4
    return d;
  };
  // When a 24-bit source fails at its second step, the message names the 8-bit or 4-bit to RLE
  // converter that failed, not the first step.
  const Case cases[] = {
      {"8 -> 8RLE, encoder fails", noise8, dpf8BitRLE, L"Convert8BitRGBTo8BitRLE: Compression Failed"},
      {"24 -> 8RLE, second step fails", noise24, dpf8BitRLE, L"Convert8BitRGBTo8BitRLE: Compression Failed"},
      {"24 -> 4RLE, second step fails", noise24, dpf4BitRLE, L"Convert4BitRGBTo4BitRLE: Compression Failed"},
      {"8RLE -> 24, decoder fails", badRle, dpf24Bit, L"Convert8BitRLETo8BitRGB: Bad RLE Data 4"},
      {"8RLE -> halftone, decoder fails", badRle, dpf8BitHalftone, L"Convert8BitRLETo8BitRGB: Bad RLE Data 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto dib = c.Make();
    const Snapshot before(*dib);
    // Cleared after the snapshot, so the check below shows that the failed call did not raise the
    // flag.
    dib->PaletteChangedFlag = false;
    try {
      ConvertPixelFormat(*dib, c.Target, cqHigh, nullptr, nullptr, 0xFFFFFF);
      ADD_FAILURE() << "no exception";
    } catch (const EDwDIBError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // Header, colours, bits, width and height must all match the state before the call.
    EXPECT_TRUE(before.Same(*dib));
    EXPECT_FALSE(dib->PaletteChangedFlag);
  }
}

TEST(FailedConversion, InvalidHeaderRaisesFromPixelFormat) {
  auto dib = MakeSource({dpf8Bit, false});
  // An 8-bit count with BI_RLE4 fits no pixel format, so the call raises EDwDIBInvalidDIB before
  // anything is converted.
  dib->Infos.Header.biCompression = BI_RLE4;
  const Snapshot before(*dib);
  EXPECT_THROW(ConvertPixelFormat(*dib, dpf24Bit, cqLow, nullptr, nullptr, 0xFFFFFF), EDwDIBInvalidDIB);
  EXPECT_TRUE(before.Same(*dib));
}

// The quality setting does not change the count: 24 to 8 bits counts 256 under both cqLow and
// cqHigh.
TEST(Progress, CountsThroughTheDispatcher) {
  struct Case {
    TDwPixelFormat From, To;
    TDwConvertQuality Quality;
    int Steps;
  } cases[] = {
      {dpf24Bit, dpf8Bit, cqLow, 256},    {dpf24Bit, dpf8Bit, cqHigh, 256}, {dpf24Bit, dpf4Bit, cqLow, 16},
      {dpf24Bit, dpf4BitRLE, cqHigh, 16}, {dpf8Bit, dpf4Bit, cqLow, 16},    {dpf8BitRLE, dpf4BitRLE, cqLow, 16},
      {dpf8Bit, dpf24Bit, cqLow, 0},      {dpf24Bit, dpf1Bit, cqLow, 0},    {dpf24Bit, dpf8BitHalftone, cqLow, 0},
  };
  for (const Case& c : cases) {
    auto dib = MakeSource({c.From, false});
    int steps = 0;
    ConvertPixelFormat(*dib, c.To, c.Quality, CountStep, &steps, 0xFFFFFF);
    EXPECT_EQ(steps, c.Steps) << kNames[c.From] << " -> " << kNames[c.To];
  }
}

// Each converter is called directly with a source of the wrong bit count; it must raise an error
// that names the converter and leave dest without bits.
TEST(BadSourceType, EachConverterNamesItself) {
  auto dib24 = MakeDib(24, 3, 2, {}, [](int, int) { return 0u; });
  auto dib8 = MakeDib(8, 3, 2, std::vector<Rgb>(256), [](int, int) { return 0u; });
  struct Case {
    std::function<void(TDwDIBInfos&)> Run;
    std::wstring Message;
  } cases[] = {
      {[&](TDwDIBInfos& d) { Convert1BitRGBTo4BitRGB(dib8->Infos, d, false); },
       L"Convert1BitRGBTo4BitRGB: Invalid Bitcount & Compression Combination"},
      {[&](TDwDIBInfos& d) { Convert4BitRGBToTrueColor(dib8->Infos, d, false); },
       L"Convert4BitRGBToTrueColor: Invalid Bitcount & Compression Combination"},
      {[&](TDwDIBInfos& d) { ConvertTrueColorTo1BitRGB(dib8->Infos, d, false, 0); },
       L"ConvertTrueColorTo1BitRGB: Invalid Bitcount"},
      {[&](TDwDIBInfos& d) { Convert8BitTo1BitRGB(dib24->Infos, d, false, 0); },
       L"Convert8BitTo1BitRGB: Invalid Bitcount or Compression"},
      {[&](TDwDIBInfos& d) { Convert8BitRGBToTrueColor(dib24->Infos, d, false); },
       L"Convert8BitRGBToTrueColor: Invalid Bitcount & Compression Combination"},
  };
  for (auto& c : cases) {
    TDwDIBInfos dest{};
    try {
      c.Run(dest);
      ADD_FAILURE() << "no exception";
    } catch (const EDwDIBBadDIBType& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(dest.Bits, nullptr);
  }
  // A source whose bits are shorter than its rows is refused, not read past.
  TDwDIBInfos shortSrc = dib8->Infos;
  // Three 8-bit pixels need 4-byte rows, so two rows need 8 bytes; 7 is one byte short.
  shortSrc.BitsSize = 7;
  TDwDIBInfos dest{};
  EXPECT_THROW(Convert8BitRGBToTrueColor(shortSrc, dest, false), EDwDIBInvalidDIB);
}

// Going to 24 bits keeps all 16 table entries and the negative, top-down height.
TEST(TrueColor, KeepsTheColourTable) {
  auto dib = MakeSource({dpf4Bit, true});
  const TDwDIBInfos src = dib->Infos;
  ConvertPixelFormat(*dib, dpf24Bit, cqLow, nullptr, nullptr, 0xFFFFFF);
  EXPECT_EQ(dib->Infos.Header.biClrUsed, 16u);
  EXPECT_EQ(std::memcmp(dib->Infos.Colors, src.Colors, sizeof src.Colors), 0);
  EXPECT_EQ(dib->Infos.Header.biHeight, -kH);
}

}  // namespace
