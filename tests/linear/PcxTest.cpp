// The PCX codec: exact bytes of the writer, the reader's rules, and hostile
// files that must end in the format's error without a large allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "LinearTestUtil.h"

using namespace linear;
using namespace lineartest;

namespace {

// Runs that decode to N zero bytes.
Bytes RunsOfZero(int n) {
  // A full run of 63 is written as 0xFF, 0. The remainder is written as plain zero bytes, which
  // need no count byte because 0 is below 0xC0. For example, n = 130 gives two runs, covering 126
  // bytes, then 4 single zeros.
  Bytes out;
  for (; n >= 63; n -= 63) out.insert(out.end(), {0xFF, 0});
  out.insert(out.end(), size_t(n), 0);
  return out;
}

// There is no bounds check, so from + n must not exceed the file size.
Bytes After(const Bytes& file, size_t from, size_t n) { return Bytes(file.begin() + from, file.begin() + from + n); }

// A 3 x 2 picture must give Xmax 2 and Ymax 1, which are the sides minus one, and 96 in both
// resolution fields. It must have one plane, and every other byte of the 128-byte header must be
// zero.
TEST(PcxWrite, HeaderFields) {
  TLinearBitmap b;
  b.New(3, 2, lpf8Bit);
  b.FillBytes(1);
  const Bytes f = EncodePcx(b);
  ASSERT_GE(f.size(), 128u);
  const Bytes head = {10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 96, 0, 96, 0};
  EXPECT_EQ(After(f, 0, 16), head);
  EXPECT_EQ(f[65], 1);
  EXPECT_EQ(f[66], 3);  // BytesPerLine = the width, odd as it is
  EXPECT_EQ(f[67], 0);
  for (size_t i : {16u, 40u, 63u, 64u, 68u, 100u, 127u}) EXPECT_EQ(f[i], 0) << i;
}

// A width of 100 becomes 0xFF (63) plus 0xE5 (0xC0 + 37). A single byte at or above 0xC0 still
// needs a count byte of 0xC1, while a single 0x41 is written alone. After the runs come marker 12
// and 768 palette bytes.
TEST(PcxWrite, RunsOfAnEightBitRow) {
  struct Case {
    int width;
    uint8_t value;
    Bytes runs;
  } cases[] = {
      {100, 0x41, {0xFF, 0x41, 0xE5, 0x41}},  // 63 + 37
      {1, 0xC5, {0xC1, 0xC5}},
      {1, 0x41, {0x41}},
      {2, 0xC0, {0xC2, 0xC0}},
  };
  for (const Case& c : cases) {
    TLinearBitmap b;
    b.New(c.width, 1, lpf8Bit);
    b.FillBytes(c.value);
    for (int i = 0; i < 768; ++i) b.Palette[i] = uint8_t(i);
    const Bytes f = EncodePcx(b);
    ASSERT_EQ(f.size(), 128 + c.runs.size() + 769) << c.width;
    EXPECT_EQ(After(f, 128, c.runs.size()), c.runs);
    EXPECT_EQ(f[128 + c.runs.size()], 12);
    // Palette entries stored blue, green, red are written red, green, blue.
    EXPECT_EQ(After(f, 129 + c.runs.size(), 3), (Bytes{2, 1, 0}));
  }
}

// Each 2-byte row gets its own 0xC2 run rather than one run of 4 spanning both rows.
TEST(PcxWrite, RunsNeverCrossLines) {
  TLinearBitmap b;
  b.New(2, 2, lpf8Bit);
  b.FillBytes(7);
  const Bytes f = EncodePcx(b);
  EXPECT_EQ(After(f, 128, 4), (Bytes{0xC2, 7, 0xC2, 7}));
}

// Each row is written as a red plane, then a green plane, then a blue plane. The pixels (1,2,3)
// and (1,2,4) are blue, green, red, so the red plane is the literals 3 and 4, green is a run of 2,
// and blue is a run of 1.
TEST(PcxWrite, TwentyFourBitPlanes) {
  TLinearBitmap b;
  b.New(2, 1, lpf24Bit);
  const uint8_t px[] = {1, 2, 3, 1, 2, 4};
  std::memcpy(b.Map, px, 6);
  const Bytes f = EncodePcx(b);
  EXPECT_EQ(f[65], 3);
  EXPECT_EQ(f[66], 2);
  ASSERT_EQ(f.size(), 128u + 6);  // no palette
  EXPECT_EQ(After(f, 128, 6), (Bytes{3, 4, 0xC2, 2, 0xC2, 1}));
}

// A side of 32768 is refused before any byte is written, while 32767 is accepted and stored as
// Xmax 32766.
TEST(PcxWrite, SidesBeyondTheSignedFieldsAreRefused) {
  for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
    TLinearBitmap b;
    b.New(w, h, lpf8Bit);
    b.FillBytes(0);
    TMemoryStream m;
    THostFilterStream host(m);
    EXPECT_EQ(MessageOf([&] { PCXLoader().SaveToStream(host, L"PCX", b); }), L"Invalid bitmap size");
    EXPECT_EQ(m.Size(), 0);
  }
  TLinearBitmap ok;
  ok.New(32767, 1, lpf8Bit);
  ok.FillBytes(3);
  const Bytes f = EncodePcx(ok);
  EXPECT_EQ(f[8] | f[9] << 8, 32766);
}

// Every size is tried in both formats, with and without runs, each with its own seed. The pixel
// map and, for 8 bits, the palette must survive exactly.
TEST(PcxRoundTrip, RandomPicturesOfOddSizes) {
  const int sizes[][2] = {{1, 1}, {3, 2}, {8, 7}, {13, 5}, {101, 37}, {640, 3}};
  unsigned seed = 1;
  for (auto [w, h] : sizes) {
    for (uint8_t format : {lpf8Bit, lpf24Bit}) {
      for (bool runs : {true, false}) {
        TLinearBitmap b, back;
        RandomPicture(b, w, h, format, seed++, runs);
        DecodePcx(EncodePcx(b), back);
        ASSERT_EQ(back.Width, w);
        ASSERT_EQ(back.Height, h);
        ASSERT_EQ(back.PixelFormat, format);
        EXPECT_EQ(0, std::memcmp(back.Map, b.Map, size_t(b.Size))) << w << "x" << h;
        if (format == lpf8Bit) {
          EXPECT_EQ(0, std::memcmp(back.Palette, b.Palette, 768));
        }
      }
    }
  }
}

// 16-bit grey is saved as 8 bits of its high bytes with a grey palette. 32-bit is saved as 24
// bits, dropping the fourth byte, 6 here.
TEST(PcxWrite, OtherFormatsAreConvertedFirst) {
  TLinearBitmap g, back;
  g.New(2, 1, lpf16BitGray);
  const uint8_t words[] = {0, 0x40, 0, 0xC8};
  std::memcpy(g.Map, words, 4);
  DecodePcx(EncodePcx(g), back);
  ASSERT_EQ(back.PixelFormat, lpf8Bit);
  EXPECT_EQ(back.Map[0], 0x40);
  EXPECT_EQ(back.Map[1], 0xC8);
  EXPECT_EQ(back.Palette[0xC8 * 3], 0xC8);
  TLinearBitmap q;
  q.New(1, 1, lpf32Bit);
  const uint8_t bgra[] = {9, 8, 7, 6};
  std::memcpy(q.Map, bgra, 4);
  DecodePcx(EncodePcx(q), back);
  ASSERT_EQ(back.PixelFormat, lpf24Bit);
  EXPECT_EQ(0, std::memcmp(back.Map, bgra, 3));
}

TEST(PcxRead, WidthFromXminXmaxAndRunsAcrossLines) {
  // BytesPerLine 4, Xmin 1, Xmax 3: width 3; one run spans both lines.
  PcxHeader h;
  h.Xmin = 1, h.Xmax = 3, h.Ymax = 1, h.BytesPerLine = 4;
  // Run 0xC8 gives 8 bytes of 0x21, filling both rows of 4 bytes. The 256 triples after marker 12
  // are red i, green 255 - i, blue 0x10.
  Bytes file = h.Make() + Bytes{0xC8, 0x21, 12};
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(255 - i), 0x10});
  TLinearBitmap b;
  DecodePcx(file, b);
  ASSERT_EQ(b.Width, 3);
  ASSERT_EQ(b.Height, 2);
  EXPECT_EQ(b.ScanLine(1)[2], 0x21);
  // Blue, green, red in memory.
  EXPECT_EQ(b.Palette[0x21 * 3 + 0], 0x10);
  EXPECT_EQ(b.Palette[0x21 * 3 + 1], 255 - 0x21);
  EXPECT_EQ(b.Palette[0x21 * 3 + 2], 0x21);
  // A narrower BytesPerLine gets a black margin; a count of 0 is read as 1.
  PcxHeader n;
  n.Xmax = 3, n.BytesPerLine = 2, n.Planes = 3;
  // 0xC0 yields one 0x50, then 0x51 follows, for red. Green is a run of two 0x60, and blue is
  // 0x70, 0x71. Pixels 2 and 3 get no data and stay black.
  const Bytes f3 = n.Make() + Bytes{0xC0, 0x50, 0x51, 0xC2, 0x60, 0x70, 0x71};
  DecodePcx(f3, b);
  ASSERT_EQ(b.Width, 4);
  ASSERT_EQ(b.PixelFormat, lpf24Bit);
  const uint8_t want[] = {0x70, 0x60, 0x50, 0x71, 0x60, 0x51, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.Map, want, 12));
}

// An 8-bit file with no marker, or with a marker followed by only 700 bytes, falls back to the
// grey palette. The pixels still decode: 0xC1 0xF0 gives byte 1 the value 0xF0.
TEST(PcxRead, PaletteWithoutMarkerOrCutShortIsGrey) {
  PcxHeader h;
  h.Xmax = 1, h.BytesPerLine = 2;
  const Bytes pixels = {0x05, 0xC1, 0xF0};
  Bytes shortPalette = h.Make() + pixels + Bytes{12};
  shortPalette.resize(shortPalette.size() + 700, 0x77);
  for (const Bytes& file : {h.Make() + pixels, shortPalette}) {
    TLinearBitmap b;
    DecodePcx(file, b);
    EXPECT_EQ(0, std::memcmp(b.Palette, GrayPalette, 768));
    EXPECT_EQ(b.Map[1], 0xF0);
  }
}

// Each case starts from a 10 x 10 header needing 100 pixel bytes, so 99 bytes plus a count with no
// value, or plus a run of 2, go past the data. Every case must raise its stated message, must
// leave Present false, and must finish within 5 seconds, which rules out a huge allocation or
// loop.
TEST(PcxRead, HostileFilesEndInTheFormatsError) {
  auto hdr = [](auto change) {
    PcxHeader h;
    h.Xmax = 9, h.Ymax = 9, h.BytesPerLine = 10;
    change(h);
    return h.Make();
  };
  struct Case {
    const char* what;
    Bytes file;
    const wchar_t* message;
  } cases[] = {
      {"empty", {}, L"Read less than expected"},
      {"cut header", Bytes(60, 10), L"Read less than expected"},
      {"not PCX", Bytes(200, 0x41), L"Unsupported file format"},
      {"version 3", hdr([](PcxHeader& h) { h.Version = 3; }), L"Unsupported file format"},
      {"4 planes", hdr([](PcxHeader& h) { h.Planes = 4; }), L"Unsupported file format"},
      {"1 bit", hdr([](PcxHeader& h) { h.Bits = 1; }), L"Unsupported file format"},
      {"raw", hdr([](PcxHeader& h) { h.Encoding = 0; }), L"Unsupported file format"},
      {"zero bytes per line", hdr([](PcxHeader& h) { h.BytesPerLine = 0; }), L"Unsupported file format"},
      {"negative bytes per line", hdr([](PcxHeader& h) { h.BytesPerLine = -4; }), L"Unsupported file format"},
      {"ymax below ymin", hdr([](PcxHeader& h) { h.Ymin = 5, h.Ymax = 2; }), L"Unsupported file format"},
      {"xmax below xmin", hdr([](PcxHeader& h) { h.Xmin = 5, h.Xmax = 2; }), L"Unsupported file format"},
      {"no pixel data", hdr([](PcxHeader&) {}), L"Read less than expected"},
      {"cut pixel data", hdr([](PcxHeader&) {}) + Bytes(40, 1), L"Read less than expected"},
      {"count without value", hdr([](PcxHeader&) {}) + Bytes(99, 1) + Bytes{0xC1}, L"Read less than expected"},
      {"run past the end", hdr([](PcxHeader&) {}) + Bytes(99, 1) + Bytes{0xC2, 5}, L"Error in bitmap data"},
      // A 200-byte file asking for 32767 x 32767 x 3 bytes.
      {"huge in tiny", hdr([](PcxHeader& h) {
                         // This file asks for about 3.2 GB of pixels, yet must fail with a short
                         // read.
                         h.BytesPerLine = 32767, h.Xmax = 32766, h.Ymax = 32766, h.Planes = 3;
                       }) + Bytes(72, 0xFF),
       L"Read less than expected"},
      {"wide sides", hdr([](PcxHeader& h) {
                       // Both sides are 65536, and RunsOfZero supplies one zero byte for each of
                       // the 65536 rows. The data is therefore complete, and only the size check
                       // can end the load.
                       h.Xmin = -32768, h.Xmax = 32767, h.Ymin = -32768, h.Ymax = 32767, h.BytesPerLine = 1;
                     }) + RunsOfZero(65536),
       L"Invalid bitmap size"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TLinearBitmap b;
    // A 2 x 2 picture is created beforehand, so Present being false afterwards shows that the
    // failed load cleared it.
    b.New(2, 2, lpf8Bit);
    EXPECT_EQ(MessageOf([&] { DecodePcx(c.file, b); }), c.message) << c.what;
    EXPECT_FALSE(b.Present) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
  }
}

}  // namespace
