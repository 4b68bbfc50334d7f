// The MAG codec's bytes: the worked example, round trips of random pictures
// checked by an independent decoder, and hostile files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "MagTestUtil.h"

using namespace magtest;

namespace {

Bytes Encode(const Picture& p, const std::string& comment = "rix's TMAGImage Ver 1.01") {
  mag::TMagSource s = SourceOf(p);
  s.Comment = comment;
  return mag::EncodeMag(s);
}

Picture Decode(const Bytes& f) {
  const mag::TMagInfo info = mag::ReadMagInfo(f.data(), f.size());
  Picture p;
  p.Width = info.Width, p.Height = info.Height, p.Mode = info.Mode;
  p.Palette.resize(size_t(info.Colors()));
  p.Pixels.resize(info.RowBytes() * size_t(info.Height));
  mag::DecodeMag(f.data(), f.size(), info, p.Pixels.data(), p.Palette.data());
  return p;
}

bool SamePalette(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].rgbRed != b[i].rgbRed || a[i].rgbGreen != b[i].rgbGreen || a[i].rgbBlue != b[i].rgbBlue) return false;
  return true;
}

TEST(MagEncode, OneColourAtSixteenColours) {
  Picture p{640, 400, 0, std::vector<RGBQUAD>(16, RGBQUAD{1, 2, 3, 0}), Bytes(320 * 400, 0x33)};
  const Bytes f = Encode(p);
  // File header, the 24-character comment with one blank, 0x1A: 58 bytes.
  EXPECT_EQ(std::string(f.begin(), f.begin() + 12), "MAKI02  rixP");
  EXPECT_EQ(std::string(f.begin() + 13, f.begin() + 17), ">?\?<");
  EXPECT_EQ(f[12], 0x20);
  EXPECT_EQ(f[31], 0x20);
  EXPECT_EQ(std::string(f.begin() + 32, f.begin() + 57), "rix's TMAGImage Ver 1.01 ");
  EXPECT_EQ(f[57], 0x1A);
  const size_t h = 58;
  EXPECT_EQ(f[h], 0);
  EXPECT_EQ(f[h + 3], 0);  // 16 colours
  EXPECT_EQ(U16(f, h + 8), 639u);
  EXPECT_EQ(U16(f, h + 10), 399u);
  const uint32_t flagA = U32(f, h + 12), flagB = U32(f, h + 16), flagBSize = U32(f, h + 20);
  const uint32_t pixels = U32(f, h + 24), pixelsSize = U32(f, h + 28);
  EXPECT_EQ(flagA, 32u + 48);
  EXPECT_EQ(flagB, flagA + 4000);  // 80 flag bytes x 400 rows / 8
  EXPECT_EQ(flagBSize, 81u);       // the first row's 80 flag bytes and one change of the second
  EXPECT_EQ(pixels, flagB + 81);
  EXPECT_EQ(pixelsSize, 2u);  // one word
  ASSERT_EQ(f.size(), h + pixels + 2);
  // Palette entries as green, red, blue.
  EXPECT_EQ(Bytes(f.begin() + h + 32, f.begin() + h + 35), (Bytes{2, 3, 1}));
  // Flag A: 80 bits of the first row, one bit of the second, then nothing.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(f[h + flagA + i], 0xFF) << i;
  EXPECT_EQ(f[h + flagA + 10], 0x80);
  for (size_t i = 11; i < 4000; ++i) ASSERT_EQ(f[h + flagA + i], 0) << i;
  // Flag B: 0,1 then 1,1 ... on the first row; 4,1 against 0,1 gives 0x40.
  EXPECT_EQ(f[h + flagB], 0x01);
  for (size_t i = 1; i < 80; ++i) EXPECT_EQ(f[h + flagB + i], 0x11) << i;
  EXPECT_EQ(f[h + flagB + 80], 0x40);
  EXPECT_EQ(Bytes(f.begin() + h + pixels, f.end()), (Bytes{0x33, 0x33}));
}

TEST(MagEncode, CommentPadding) {
  const Picture p = RandomPicture(8, 1, 0, 1);
  const Bytes even = Encode(p, std::string(24, 'c')), odd = Encode(p, std::string(23, 'c'));
  EXPECT_EQ(even[56], 0x20);
  EXPECT_EQ(even[57], 0x1A);
  EXPECT_EQ(odd[55], 0x1A);
  EXPECT_EQ(odd[56], 0);
}

TEST(MagRoundTrip, RandomPicturesMatchTheReferenceDecoder) {
  struct Size {
    int w, h;
    uint8_t mode;
  } sizes[] = {{8, 7, 0}, {4, 3, 1}, {8, 1, 0}, {4, 1, 1}, {16, 40, 0}, {12, 33, 1}, {96, 37, 0}, {124, 20, 1}};
  unsigned seed = 3;
  for (const Size& s : sizes)
    for (int k = 0; k < 3; ++k) {
      const Picture p = RandomPicture(s.w, s.h, s.mode, seed++);
      const Bytes f = Encode(p);
      const Picture ours = Decode(f), ref = ReferenceDecode(f);
      ASSERT_EQ(ref.Width, s.w);
      ASSERT_EQ(ref.Height, s.h);
      EXPECT_EQ(ref.Pixels, p.Pixels) << s.w << "x" << s.h;
      EXPECT_TRUE(SamePalette(ref.Palette, p.Palette));
      EXPECT_EQ(ours.Pixels, p.Pixels) << s.w << "x" << s.h;
      EXPECT_TRUE(SamePalette(ours.Palette, p.Palette));
    }
}

// Puts a little-endian 16-bit value into F at the MAG header's offset AT.
void PutHeader16(Bytes& f, size_t at, uint32_t v) {
  const mag::TMagInfo info = mag::ReadMagInfo(f.data(), f.size());
  f[info.MagHeaderAt + at] = uint8_t(v), f[info.MagHeaderAt + at + 1] = uint8_t(v >> 8);
}

TEST(MagRead, TheWidthRunsOverWholeWordsFromBothEdges) {
  // Width = (x2 div n) * n + n - 1 - (x1 - x1 mod n) + 1, n = 8 at 16 colours, 4 at 256.
  struct Case {
    uint8_t mode;
    uint16_t x1, x2;
    uint16_t left;
    int32_t width;
  } cases[] = {
      {0, 0, 636, 0, 640}, {0, 5, 15, 0, 16},   {0, 5, 636, 0, 640}, {0, 8, 15, 8, 8}, {0, 0, 7, 0, 8},
      {1, 0, 12, 0, 16},   {1, 0, 639, 0, 640}, {1, 5, 636, 4, 636}, {1, 3, 4, 0, 8},  {1, 4, 7, 4, 4},
  };
  for (const Case& c : cases) {
    Bytes f = Encode(RandomPicture(16, 2, c.mode, 9));
    PutHeader16(f, 4, c.x1);
    PutHeader16(f, 8, c.x2);
    const mag::TMagInfo info = mag::ReadMagInfo(f.data(), f.size());
    EXPECT_EQ(info.Left, c.left) << int(c.mode) << " " << c.x1 << "-" << c.x2;
    EXPECT_EQ(info.Width, c.width) << int(c.mode) << " " << c.x1 << "-" << c.x2;
  }
}

TEST(MagEncode, CornersBeyondTheFieldsAreRefused) {
  const Picture p = RandomPicture(8, 4, 0, 2);
  mag::TMagSource s = SourceOf(p);
  s.Top = 65533;
  try {
    mag::EncodeMag(s);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidMagOperation& e) {
    EXPECT_EQ(e.Message(), L"MAG invaild operation:range over");
  }
  s.Top = 65532;  // rows 65532 .. 65535
  EXPECT_NO_THROW(mag::EncodeMag(s));
  s.Top = 0;
  s.Left = 65530;
  EXPECT_THROW(mag::EncodeMag(s), EInvalidMagOperation);
}

// Puts a little-endian 32-bit value into a copy of F.
Bytes With32(Bytes f, size_t at, uint32_t v) {
  f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8), f[at + 2] = uint8_t(v >> 16), f[at + 3] = uint8_t(v >> 24);
  return f;
}

TEST(MagRead, HostileFilesEndInTheFormatsError) {
  const Bytes good = Encode(RandomPicture(32, 16, 1, 5));
  const size_t h = 58;
  Bytes noEnd(good.begin(), good.begin() + 40);
  std::fill(noEnd.begin() + 32, noEnd.end(), 'x');
  Bytes inverted = good;
  inverted[h + 4] = 50;  // x1 > x2
  Bytes huge = good;
  huge[h + 8] = 0xFF, huge[h + 9] = 0xFF, huge[h + 10] = 0xFF, huge[h + 11] = 0xFF;
  struct Case {
    const char* what;
    Bytes file;
    const wchar_t* message;
  } cases[] = {
      {"empty", {}, L"MAG image error:is not MAG."},
      {"other signature", Bytes(100, 'M'), L"MAG image error:is not MAG."},
      {"header only", Bytes(good.begin(), good.begin() + 32), L"MAG image error:no end of comment"},
      {"no 0x1A", noEnd, L"MAG image error:no end of comment"},
      {"cut MAG header", Bytes(good.begin(), good.begin() + h + 20), L"MAG image error:MAG header out of file"},
      {"cut palette", Bytes(good.begin(), good.begin() + h + 100), L"MAG image error:palette out of file"},
      {"flag A far away", With32(good, h + 12, 0x7FFFFFF0), L"MAG image error:flag A out of file"},
      {"flag B size lies", With32(good, h + 20, 0xFFFFFFFF), L"MAG image error:flag B out of file"},
      {"pixel offset lies", With32(good, h + 24, 0xFFFFFF00), L"MAG image error:pixel data out of file"},
      {"cut pixel data", Bytes(good.begin(), good.end() - 1), L"MAG image error:pixel data out of file"},
      {"x2 below x1", inverted, L"MAG image error:invalid picture size"},
      {"65536 x 65536", huge, L"MAG image error:picture too large"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    try {
      Decode(c.file);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EMagError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
  }
}

TEST(MagRead, DataThatRunsOutOrPointsOutsideGivesZero) {
  // Flags that copy from above the first row or left of the first word, and
  // flag B and pixel data that end early: every word decodes, to 0 where
  // there is nothing to take.
  Bytes f = Encode(RandomPicture(16, 4, 1, 7));
  const size_t h = 58;
  const uint32_t flagA = U32(f, h + 12), flagB = U32(f, h + 16);
  f[h + flagA] = 0xFF;       // every flag byte of the first row changes
  f[h + flagB] = 0xFF;       // flag 15: 16 rows up
  f = With32(f, h + 20, 1);  // flag B holds one byte
  f = With32(f, h + 28, 0);  // no pixel words at all
  const Picture p = Decode(f);
  EXPECT_EQ(p.Pixels[0], 0);
  EXPECT_EQ(p.Pixels.size(), 16u * 4);
  for (uint8_t b : p.Pixels) EXPECT_EQ(b, 0);
}

TEST(MagRead, CorruptedFilesNeverReadOutOfBounds) {
  // Random damage to a valid file: either a picture or the format's error (ASan watches).
  const Bytes good = Encode(RandomPicture(40, 30, 0, 11));
  std::mt19937 r(17);
  for (int i = 0; i < 2000; ++i) {
    Bytes f = good;
    for (int k = 0; k < 4; ++k) f[r() % f.size()] = uint8_t(r());
    if (r() % 4 == 0) f.resize(r() % f.size());
    try {
      Decode(f);
    } catch (const EMagError&) {
    }
  }
}

}  // namespace
