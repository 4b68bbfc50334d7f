// RLE8 and RLE4: exact byte streams, the space reserve, decoding checks and
// bounded reads, and round trips.
#include <gtest/gtest.h>

#include "dib/DwDIBRLE.h"
#include "tests/dibconv/DibTestUtil.h"

using namespace dibtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns the converter's output and frees it through FreeMemory; a failed conversion must leave Bits
// null, so this releases nothing.
struct Result {
  TDwDIBInfos Infos{};
  ~Result() {
    if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, false);
  }
};

// A one-row picture of the given stored bytes (8 bits: one byte a pixel; 4 bits: two pixels a byte).
std::unique_ptr<TDwInternalDIB> RowPicture(int bits, int width, const Bytes& row) {
  // The pixel lambda only zero-fills; the real contents come from the memcpy, which relies on
  // row.size() not exceeding one padded stored row.
  auto dib = MakeDib(bits, width, 1, std::vector<Rgb>(bits == 8 ? 256 : 16), [](int, int) { return 0u; });
  std::memcpy(dib->Infos.Bits, row.data(), row.size());
  return dib;
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

// Each row is encoded on its own and compared byte for byte, end-of-line and end-of-bitmap markers
// included.
TEST(RleEncoder, ByteStreams) {
  Bytes distinct256(256);
  for (int i = 0; i < 256; ++i) distinct256[size_t(i)] = uint8_t(i);
  // 0..254 as one absolute run (padded), then 255 alone.
  Bytes lit255 = {0x00, 0xFF};
  for (int i = 0; i < 255; ++i) lit255.push_back(uint8_t(i));
  // After the 255-byte absolute run, the odd length needs a 0x00 pad; then 01 FF encodes 255 as a
  // one-pixel run, 00 00 ends the line and 00 01 ends the bitmap.
  for (uint8_t b : {0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x01}) lit255.push_back(b);
  struct Case {
    const char* Name;
    int Bits, Width;
    Bytes Row, Stream;
  } cases[] = {
      {"four equal", 8, 4, {7, 7, 7, 7}, {0x04, 0x07, 0x00, 0x00, 0x00, 0x01}},
      {"absolute, padded", 8, 3, {1, 2, 3}, {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"two literals as runs", 8, 2, {1, 2}, {0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01}},
      {"repeat taken off the literal",
       8,
       4,
       {1, 2, 3, 3},
       {0x01, 0x01, 0x01, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01}},
      {"run limit", 8, 300, Repeat(300, 9), {0xFF, 0x09, 0x2D, 0x09, 0x00, 0x00, 0x00, 0x01}},
      {"literal limit", 8, 256, distinct256, lit255},
      {"absolute of four",
       8,
       5,
       {1, 2, 3, 4, 4},
       {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01}},
      {"run after literal then one",
       8,
       6,
       {5, 5, 5, 1, 2, 2},
       {0x03, 0x05, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit odd width clipped", 4, 5, {0x11, 0x11, 0x11}, {0x05, 0x11, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit literal", 4, 8, {0x12, 0x34, 0x56, 0x78}, {0x00, 0x08, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit literal clipped",
       4,
       7,
       {0x12, 0x34, 0x56, 0x70},
       {0x00, 0x07, 0x12, 0x34, 0x56, 0x70, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit odd literal padded",
       4,
       6,
       {0x12, 0x34, 0x56},
       {0x00, 0x06, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit two units are absolute", 4, 4, {0x12, 0x34}, {0x00, 0x04, 0x12, 0x34, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit one literal unit as run", 4, 6, {0x12, 0x34, 0x34}, {0x02, 0x12, 0x04, 0x34, 0x00, 0x00, 0x00, 0x01}},
      {"4-bit run limit", 4, 300, Repeat(150, 0x33), {0xFE, 0x33, 0x2E, 0x33, 0x00, 0x00, 0x00, 0x01}},
  };
  // The "run limit" case shows the count cap: 300 equal bytes become a run of 0xFF (255) plus one
  // of 0x2D (45); the 4-bit form splits 300 nibbles as 0xFE (254) plus 0x2E (46).
  for (const Case& c : cases) {
    auto dib = RowPicture(c.Bits, c.Width, c.Row);
    Bytes out(4096);
    // The 4096-byte buffer exceeds every expected stream here, and the return value is the number
    // of bytes written, which trims out.
    const size_t n = DwEncodeRLE(dib->Infos, c.Bits == 4, out.data(), out.size(), L"test");
    out.resize(n);
    EXPECT_EQ(out, c.Stream) << c.Name;
  }
}

// The encoder writes the bottom row first: row 2's run and end of line come before row 1's, and
// the result has a positive height.
TEST(RleEncoder, TopDownRowsAreWrittenBottomFirst) {
  auto dib =
      MakeDib(8, 8, -2, std::vector<Rgb>(256), [](int, int y) { return uint32_t(y + 1); });  // top row 1, bottom 2
  Result r;
  Convert8BitRGBTo8BitRLE(dib->Infos, r.Infos, false);
  EXPECT_EQ(Bytes(r.Infos.Bits, r.Infos.Bits + r.Infos.BitsSize), (Bytes{8, 2, 0, 0, 8, 1, 0, 0, 0, 1}));
  EXPECT_EQ(r.Infos.Header.biHeight, 2);
  EXPECT_EQ(r.Infos.Header.biCompression, uint32_t(BI_RLE8));
  // Image size and BitsSize both equal the 10-byte stream, not the uncompressed 16 bytes.
  EXPECT_EQ(r.Infos.Header.biSizeImage, 10u);
  EXPECT_EQ(r.Infos.BitsSize, 10u);
}

// A conversion must fail when the stream would outgrow the space reserved for it; a 1 x 1 picture
// holds 4 stored bytes, but run, end of line and end of bitmap need 6.
TEST(RleEncoder, SpaceReserve) {
  std::mt19937 rng(11);
  struct Case {
    const char* Name;
    int Bits, Width, Height;
    std::function<uint32_t(int, int)> Pixel;
    bool Fits;
  } cases[] = {
      {"1 x 1: the first run needs 6 bytes of 4", 8, 1, 1, [](int, int) { return 5u; }, false},
      {"uniform 4 x 4 fails at its fourth row", 8, 4, 4, [](int, int) { return 5u; }, false},
      {"uniform 8 x 4 fits", 8, 8, 4, [](int, int) { return 5u; }, true},
      {"noise", 8, 40, 6, [&rng](int, int) { return rng() & 255; }, false},
      {"4-bit width 5 never fits", 4, 5, 3, [](int, int) { return 1u; }, false},
      {"4-bit noise", 4, 40, 6, [&rng](int, int) { return rng() & 15; }, false},
      {"4-bit uniform 16 x 2 fits", 4, 16, 2, [](int, int) { return 1u; }, true},
  };
  for (const Case& c : cases) {
    auto dib = MakeDib(c.Bits, c.Width, c.Height, std::vector<Rgb>(c.Bits == 8 ? 256 : 16), c.Pixel);
    Result r;
    const wchar_t* msg =
        c.Bits == 8 ? L"Convert8BitRGBTo8BitRLE: Compression Failed" : L"Convert4BitRGBTo4BitRLE: Compression Failed";
    try {
      if (c.Bits == 8)
        Convert8BitRGBTo8BitRLE(dib->Infos, r.Infos, false);
      else
        Convert4BitRGBTo4BitRLE(dib->Infos, r.Infos, false);
      EXPECT_TRUE(c.Fits) << c.Name;
    } catch (const EDwDIBCompressionFailed& e) {
      EXPECT_FALSE(c.Fits) << c.Name;
      EXPECT_EQ(e.Message(), msg);
      // On failure the output is left without bits, so a caller has nothing to free.
      EXPECT_EQ(r.Infos.Bits, nullptr);
    }
  }
}

// A case with an empty Error expects success and compares Want; otherwise it expects
// EDwDIBInvalidDIB with exactly that message.
struct DecodeCase {
  const char* Name;
  int Bits, Width, Height;
  Bytes Stream;
  Bytes Want;          // rows in storage order, padded
  std::wstring Error;  // or the message
};

void RunDecode(const DecodeCase& c) {
  auto dib = MakeDib(c.Bits, c.Width, c.Height, std::vector<Rgb>(c.Bits == 8 ? 256 : 16), [](int, int) { return 0u; });
  // The picture's own bits are released first, because Bits is about to point at a block of the
  // stream's exact size.
  FreeMemory(dib->Infos.MappingHandle, dib->Infos.Bits, false);
  // The stream in a block of exactly its size, so that ASan sees any read past it.
  dib->Infos.Bits = static_cast<uint8_t*>(std::malloc(c.Stream.size() + !c.Stream.size()));
  if (!c.Stream.empty()) std::memcpy(dib->Infos.Bits, c.Stream.data(), c.Stream.size());
  // BitsSize is the only bound the decoder has on the stream, so it must be the exact length.
  dib->Infos.BitsSize = uint32_t(c.Stream.size());
  dib->Infos.Header.biCompression = c.Bits == 8 ? BI_RLE8 : BI_RLE4;
  Result r;
  try {
    if (c.Bits == 8)
      Convert8BitRLETo8BitRGB(dib->Infos, r.Infos, false);
    else
      Convert4BitRLETo4BitRGB(dib->Infos, r.Infos, false);
    EXPECT_TRUE(c.Error.empty()) << c.Name;
    EXPECT_EQ(Bytes(r.Infos.Bits, r.Infos.Bits + r.Infos.BitsSize), c.Want) << c.Name;
    EXPECT_EQ(r.Infos.Header.biCompression, uint32_t(BI_RGB));
  } catch (const EDwDIBInvalidDIB& e) {
    EXPECT_EQ(e.Message(), c.Error) << c.Name;
    EXPECT_EQ(r.Infos.Bits, nullptr);
  }
  // The stream came from malloc, so it is released with free rather than FreeMemory and the
  // pointer is cleared afterwards.
  std::free(dib->Infos.Bits);
  dib->Infos.Bits = nullptr;
}

// The suffix 1 to 4 identifies which check fired. In "delta", 00 02 03 01 moves from (0, 0) to x 3
// on stored row 1, so the following run of one 7 lands in the last byte.
TEST(RleDecoder, Rle8) {
  const std::wstring e = L"Convert8BitRLETo8BitRGB: Bad RLE Data ";
  const DecodeCase cases[] = {
      {"runs and absolute", 8, 4, 2, {2, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}, {9, 9, 0, 0, 1, 2, 3, 0}, L""},
      {"delta", 8, 4, 2, {0, 2, 3, 1, 1, 7, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 7}, L""},
      {"end of line then height reached", 8, 2, 1, {1, 5, 0, 0, 0, 1}, {5, 0, 0, 0}, L""},
      {"A: end of line past the height", 8, 2, 1, {0, 0, 0, 0}, {}, e + L"1"},
      {"B: delta past the edge", 8, 4, 2, {0, 2, 5, 0}, {}, e + L"2"},
      {"B: delta past the height", 8, 4, 2, {0, 2, 0, 3}, {}, e + L"2"},
      {"C: absolute past the edge", 8, 4, 1, {1, 1, 0, 4, 1, 2, 3, 4}, {}, e + L"3"},
      {"C: absolute above the top", 8, 4, 1, {0, 0, 0, 3, 1, 2, 3, 0}, {}, e + L"3"},
      {"D: run past the edge", 8, 4, 1, {5, 1}, {}, e + L"4"},
      {"D: run above the top", 8, 4, 1, {0, 0, 1, 1}, {}, e + L"4"},
      // Streams that end early keep what was decoded.
      {"no end of bitmap", 8, 4, 2, {2, 9, 0, 0, 1, 8}, {9, 9, 0, 0, 8, 0, 0, 0}, L""},
      {"empty stream", 8, 4, 1, {}, {0, 0, 0, 0}, L""},
      {"lone count byte", 8, 4, 1, {3, 6, 2}, {6, 6, 6, 0}, L""},
      {"delta cut short", 8, 4, 1, {1, 6, 0, 2, 1}, {6, 0, 0, 0}, L""},
      {"absolute cut short", 8, 4, 1, {0, 4, 1, 2}, {1, 2, 0, 0}, L""},
      {"absolute without its padding", 8, 4, 1, {0, 3, 1, 2, 3}, {1, 2, 3, 0}, L""},
  };
  // In "C: absolute above the top", the end of line already moves past the only row, so the
  // absolute run that follows has nowhere to go.
  for (const DecodeCase& c : cases) RunDecode(c);
}

// Nibbles fill high then low: a run of 5 of 0x12 gives 1 2 1 2 1, stored as 0x12 0x12 0x10.
TEST(RleDecoder, Rle4) {
  const std::wstring e = L"Convert4BitRLETo4BitRGB: Bad RLE Data ";
  // A delta to x 3 on row 1 of width 8 starts at the low nibble of that row's byte 1 (byte 5), so
  // 0xAB splits into 0x0A and 0xB0.
  const DecodeCase cases[] = {
      {"run takes high then low", 4, 5, 1, {5, 0x12, 0, 1}, {0x12, 0x12, 0x10, 0}, L""},
      {"absolute nibbles", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {0x12, 0x34, 0x50, 0}, L""},
      {"delta (3, 1) lands on the low nibble of byte 1",
       4,
       8,
       2,
       {0, 2, 3, 1, 2, 0xAB, 0, 1},
       {0, 0, 0, 0, 0, 0x0A, 0xB0, 0},
       L""},
      {"delta to an odd x writes the low nibble", 4, 4, 1, {0, 2, 1, 0, 1, 0x50, 0, 0}, {0x05, 0, 0, 0}, L""},
      {"odd width may fill the pad nibble", 4, 3, 1, {4, 0x12, 0, 1}, {0x12, 0x12, 0, 0}, L""},
      {"A: end of line past the height", 4, 2, 1, {0, 0, 0, 0}, {}, e + L"5"},
      {"B: delta past the edge", 4, 3, 1, {0, 2, 5, 0}, {}, e + L"6"},
      {"C: absolute past the edge", 4, 3, 1, {0, 5, 0x12, 0x30, 0, 1}, {}, e + L"7"},
      {"D: run past the edge", 4, 3, 1, {5, 0x11}, {}, e + L"8"},
      {"absolute cut short", 4, 8, 1, {0, 8, 0x12}, {0x12, 0, 0, 0}, L""},
  };
  for (const DecodeCase& c : cases) RunDecode(c);
}

// Encodes, then decodes with both the independent Expand and the program's own decoder, and
// requires each to reproduce the original pixels.
TEST(RleCodecs, RoundTripsOfRunHeavyPictures) {
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 120; ++iter) {
    const int bits = iter % 2 ? 4 : 8;
    const int maxV = bits == 8 ? 256 : 16;
    const int w = 24 + int(rng() % 60), h = 1 + int(rng() % 9);
    // Every third picture is top-down, which exercises the encoder's reordering of rows to bottom
    // first.
    const bool topDown = iter % 3 == 0;
    // Rows of long runs with an occasional short stretch of distinct values.
    std::vector<std::vector<uint32_t>> rows{size_t(h)};
    for (auto& row : rows) {
      while (int(row.size()) < w) {
        if (rng() % 5 == 0) {
          for (int k = 3 + int(rng() % 4); k > 0; --k) row.push_back(rng() % maxV);
        } else {
          const uint32_t v = rng() % maxV;
          // Runs of 6 to 305 values often exceed one count byte, which forces runs to be split.
          for (int k = 6 + int(rng() % 300); k > 0; --k) row.push_back(v);
        }
      }
    }
    auto dib = MakeDib(bits, w, topDown ? -h : h, std::vector<Rgb>(size_t(maxV)),
                       [&](int x, int y) { return rows[size_t(y)][size_t(x)]; });
    // The red channel equals the index, so each entry's colour is distinct and comparing expanded
    // pixels also catches wrong indices.
    for (int i = 0; i < maxV; ++i) dib->Infos.Colors[i] = RGBQUAD{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};
    const Image before = Expand(dib->Infos);
    Result enc, dec;
    SCOPED_TRACE(::testing::Message() << "iteration " << iter << " " << bits << " bits " << w << " x " << h);
    if (bits == 8)
      Convert8BitRGBTo8BitRLE(dib->Infos, enc.Infos, false);
    else
      Convert4BitRGBTo4BitRLE(dib->Infos, enc.Infos, false);
    // The encoded picture is always bottom-up, so its height is positive even when the source was
    // top-down.
    EXPECT_EQ(enc.Infos.Header.biHeight, h);
    // The stream read by an independent decoder gives the same picture...
    ASSERT_TRUE(Expand(enc.Infos).Px == before.Px);
    // ...and so does the program's decoder.
    if (bits == 8)
      Convert8BitRLETo8BitRGB(enc.Infos, dec.Infos, false);
    else
      Convert4BitRLETo4BitRGB(enc.Infos, dec.Infos, false);
    ASSERT_TRUE(Expand(dec.Infos).Px == before.Px);
  }
}

TEST(RleCodecs, WrongSourceIsRefused) {
  auto dib8 = MakeDib(8, 4, 1, std::vector<Rgb>(256), [](int, int) { return 0u; });
  auto dib4 = MakeDib(4, 4, 1, std::vector<Rgb>(16), [](int, int) { return 0u; });
  using Conv = void (*)(const TDwDIBInfos&, TDwDIBInfos&, bool);
  // Each converter gets a source with the wrong bit count, or, for the 8-bit decoder, an
  // uncompressed source where RLE8 is required.
  const std::tuple<Conv, const TDwDIBInfos*, std::wstring> cases[] = {
      {Convert8BitRLETo8BitRGB, &dib8->Infos, L"Convert8BitRLETo8BitRGB: Invalid Bitcount & Compression Combination"},
      {Convert4BitRLETo4BitRGB, &dib8->Infos, L"Convert4BitRLETo4BitRGB: Invalid Bitcount & Compression Combination"},
      {Convert8BitRGBTo8BitRLE, &dib4->Infos, L"Convert8BitRGBTo8BitRLE: Invalid Bitcount & Compression Combination"},
      {Convert4BitRGBTo4BitRLE, &dib8->Infos, L"Convert4BitRGBTo4BitRLE: Invalid Bitcount & Compression Combination"},
  };
  for (const auto& [conv, src, msg] : cases) {
    Result r;
    try {
      conv(*src, r.Infos, false);
      // This line is reached only when no exception was thrown, so the expected message is
      // reported to show which converter accepted a bad source.
      ADD_FAILURE() << rtl::WideToUtf8(msg);
    } catch (const EDwDIBBadDIBType& e) {
      EXPECT_EQ(e.Message(), msg);
    }
  }
}

}  // namespace
