// The writer's file structure: chunk order and sizes, options, and the
// sample bytes, checked with zlib's own inflate on the image data.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;
using namespace hvl;

namespace {

// RGBQUAD stores blue, green and red in that order, so entry i is red 7i, green 5i and blue 3i.
// The rows are filled over the whole stride, padding included.
void Fill(THvlImage& img, int w, int h, int bits, int colors = 0) {
  img.Setup(w, h, bits, nullptr, 0);
  img.ColorCount = colors;
  for (int i = 0; i < colors; ++i) img.Palette[i] = RGBQUAD{uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7), 0};
  for (int y = 0; y < h; ++y)
    for (int64_t i = 0; i < img.Stride; ++i) img.ScanLine(y)[i] = uint8_t(y * 31 + i * 17 + (i * i >> 3));
}

// The concatenated, inflated image data of a file.
Bytes Inflated(const Bytes& f) {
  Bytes z;
  std::vector<uint32_t> lengths;
  auto types = ChunkTypes(f, &lengths);
  size_t p = 8;
  for (size_t i = 0; i < types.size(); ++i) {
    // The offset p + 8 skips the length and type fields. All IDAT payloads are joined into one
    // zlib stream.
    if (types[i] == "IDAT") z += f.substr(p + 8, lengths[i]);
    p += 12 + lengths[i];
  }
  Bytes out(1 << 20, '\0');
  uLongf n = uLongf(out.size());
  // The output buffer holds 1 MiB, so anything larger fails the check instead of being cut off.
  EXPECT_EQ(
      uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())),
      Z_OK);
  out.resize(n);
  return out;
}

}  // namespace

// Entry 1 packs as red 7 | green 5 << 8 | blue 3 << 16 = 0x030507, and entry 2 as 0x060A0E.
TEST(PngWrite, ChunkOrderAndIDATSizes) {
  THvlImage img;
  Fill(img, 64, 40, 8, 256);
  img.Transparent = true;
  img.TransparentColor = 0x030507;  // entry 1
  THvlPNGWriteStream w;
  w.SetIDATSize(256);
  w.Compression = pcNone;
  w.Comment = L"note";
  w.Gamma = 0.45455;
  w.BackgroundColor = 0x060A0E;  // entry 2
  w.ResolutionUnit = 2, w.ResolutionX = 96, w.ResolutionY = 96;
  const Bytes f = Write(w, img);
  std::vector<uint32_t> lengths;
  auto types = ChunkTypes(f, &lengths);
  std::vector<std::string> head(types.begin(), types.begin() + 11);
  EXPECT_EQ(head, (std::vector<std::string>{"IHDR", "tIME", "tEXt", "tEXt", "tpNg", "gAMA", "PLTE", "bKGD", "tRNS",
                                            "pHYs", "IDAT"}));
  EXPECT_EQ(types.back(), "IEND");
  size_t idat = 0, total = 0;
  // Every chunk from the 11th up to IEND must be IDAT. All but the last are exactly 256 bytes.
  for (size_t i = 10; i + 1 < types.size(); ++i) {
    ASSERT_EQ(types[i], "IDAT");
    if (i + 2 < types.size()) {
      EXPECT_EQ(lengths[i], 256u);
    }
    EXPECT_LE(lengths[i], 256u);
    ++idat, total += lengths[i];
  }
  // Stored data is at least 40 * 65 = 2600 bytes, so it needs more than 10 chunks of 256 bytes.
  EXPECT_GT(idat, 10u);
  // tRNS marks entry 1 only; bKGD names entry 2; pHYs in pixels per metre.
  const size_t trns = f.find("tRNS");
  // Only entries 0 and 1 get an alpha byte: 0xff marks entry 0 opaque and 0x00 marks entry 1
  // transparent.
  EXPECT_EQ(f.substr(trns + 4, 2), Bytes("\xff\x00", 2));
  EXPECT_EQ(lengths[8], 2u);
  EXPECT_EQ(f[f.find("bKGD") + 4], 2);
  // Both axes are 0x0EC3 = 3779 pixels per metre, followed by unit byte 1.
  EXPECT_EQ(f.substr(f.find("pHYs") + 4, 9), Bytes("\0\0\x0e\xc3\0\0\x0e\xc3\x01", 9));
  // 0xB18F is 45455, which is 0.45455 × 100000.
  EXPECT_EQ(f.substr(f.find("gAMA") + 4, 4), Bytes("\0\0\xb1\x8f", 4));
  // Filter None with level 0: the rows are the picture's bytes.
  const Bytes raw = Inflated(f);
  // Each of the 40 rows is a filter byte followed by 64 data bytes.
  ASSERT_EQ(raw.size(), 40u * 65);
  for (int y = 0; y < 40; ++y) {
    EXPECT_EQ(raw[y * 65], 0);
    EXPECT_EQ(0, std::memcmp(raw.data() + y * 65 + 1, img.ScanLine(y), 64)) << y;
  }
}

TEST(PngWrite, ParametersAndRefusals) {
  THvlPNGWriteStream w;
  // The accepted IDAT sizes run from 256 to 100000; the values just outside that range throw.
  EXPECT_THROW(w.SetIDATSize(255), EHvlPNG);
  EXPECT_THROW(w.SetIDATSize(100001), EHvlPNG);
  w.SetIDATSize(256);
  w.SetIDATSize(100000);
  THvlImage empty;
  try {
    Write(w, empty);
    ADD_FAILURE() << "an empty picture was written";
  } catch (const EHvlPNG& e) {
    EXPECT_EQ(e.Message(), L"Write Image (PNG): Empty Image");
  }
}

// The bit depth sits at offset 24 (signature 8, length and type 8, width and height 8) and the
// colour type at 25. f[plte - 1] is the low byte of the PLTE length, which is 3 bytes per entry.
// An sBIT channel of 0 or 9 keeps the whole chunk out.
TEST(PngWrite, HeaderChoices) {
  struct Case {
    const char* name;
    int bits, colors;
    bool grey, alpha;
    uint32_t sbit;
    int depth, colorType;
    int plte;                 // PLTE entries, -1 none
    const char* sbitWritten;  // sBIT bytes, nullptr none
  } cases[] = {
      {"24", 24, 0, false, false, 0, 8, 2, -1, nullptr},
      {"24+alpha", 24, 0, false, true, 0, 8, 6, -1, nullptr},
      {"32", 32, 0, false, false, 0x080808, 8, 2, -1, "\x08\x08\x08"},
      {"16 bit 5-6-5", 16, 0, false, false, 0, 8, 2, -1, "\x05\x06\x05"},
      {"15 bit + alpha", 15, 0, false, true, 0, 8, 6, -1, "\x05\x05\x05\x08"},
      {"sBIT 0 not written", 24, 0, false, false, 0x000808, 8, 2, -1, nullptr},
      {"sBIT 9 not written", 24, 0, false, false, 0x090808, 8, 2, -1, nullptr},
      {"1 bit cut palette", 1, 256, false, false, 0, 1, 3, 2, nullptr},
      {"4 bit", 4, 16, false, true, 0, 4, 3, 16, nullptr},
      {"8 bit no palette is grey", 8, 0, false, false, 0, 8, 0, -1, nullptr},
      {"4 bit no palette is grey", 4, 0, false, false, 0, 4, 0, -1, nullptr},
      {"8 bit grey + alpha", 8, 256, true, true, 0, 8, 4, -1, nullptr},
      {"24 grey", 24, 0, true, false, 0, 8, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THvlImage img, alpha;
    Fill(img, 5, 3, c.bits, c.colors);
    Fill(alpha, 5, 3, 8);
    THvlPNGWriteStream w;
    w.Grayscale = c.grey;
    w.SignificantBits = c.sbit;
    if (c.alpha) w.AlphaSource = &alpha;
    const Bytes f = Write(w, img);
    EXPECT_EQ(f[8 + 8 + 8], char(c.depth));
    EXPECT_EQ(f[8 + 8 + 9], char(c.colorType));
    const size_t plte = f.find("PLTE");
    if (c.plte < 0) {
      EXPECT_EQ(plte, Bytes::npos);
    } else {
      // The 1-bit picture is expected to cut its 256-entry palette to the 2 entries its pixels can
      // reach.
      EXPECT_EQ(uint8_t(f[plte - 1]), c.plte * 3);
    }
    const size_t sbit = f.find("sBIT");
    if (!c.sbitWritten) {
      EXPECT_EQ(sbit, Bytes::npos);
    } else {
      EXPECT_EQ(f.substr(sbit + 4, std::strlen(c.sbitWritten)), c.sbitWritten);
    }
  }
}

TEST(PngWrite, SamplesOfDeepSources) {
  // 5-6-5 and 5-5-5 channels spread to 8 bits: 31 becomes 255, 0 stays 0.
  THvlImage img;
  img.Setup(2, 1, 16, nullptr, 0);
  const uint16_t px[2] = {0xFFFF, 0x07E0};  // white; pure green
  std::memcpy(img.ScanLine(0), px, 4);
  THvlPNGWriteStream w;
  // 0xFFFF is white. 0x07E0 sets all 6 green bits, which spread to 0 255 0 after the filter byte.
  EXPECT_EQ(Inflated(Write(w, img)), Bytes("\0\xff\xff\xff\x00\xff\x00", 7));
  img.Setup(2, 1, 15, nullptr, 0);
  const uint16_t px15[2] = {0x7C00, 0x001F};  // red; blue
  std::memcpy(img.ScanLine(0), px15, 4);
  // In 5-5-5, 0x7C00 is the red channel and 0x001F the blue one.
  EXPECT_EQ(Inflated(Write(w, img)), Bytes("\0\xff\x00\x00\x00\x00\xff", 7));
  // tIME second 61 is not written.
  THvlPNGTime t{2020, 1, 2, 3, 4, 61};
  w.AutoTime = false;
  w.TimeRecord = &t;
  // Second 61 is out of range, so no tIME is written; the 60 below is accepted.
  EXPECT_EQ(Write(w, img).find("tIME"), Bytes::npos);
  t.Second = 60;
  EXPECT_NE(Write(w, img).find("tIME"), Bytes::npos);
}

// Rows filtered on several threads give the very file that one thread gives:
// every band of rows is filtered against the row above it, also across the
// band boundaries and in every pass of an interlaced picture.
TEST(PngWrite, FilteringThreadsGiveTheSameFile) {
  struct Case {
    int w, h, bits, colors;
    bool interlaced;
  };
  const Case cases[] = {{97, 40, 24, 0, false},   {301, 333, 24, 0, false}, {301, 333, 24, 0, true},
                        {130, 90, 8, 256, false}, {77, 121, 32, 0, false},  {259, 64, 4, 16, true},
                        {640, 200, 16, 0, false}};
  for (const Case& c : cases) {
    THvlImage img;
    Fill(img, c.w, c.h, c.bits, c.colors);
    // Some rows flat, some noisy, so that every filter type wins somewhere.
    uint32_t seed = 7;
    for (int y = 0; y < c.h; ++y) {
      uint8_t* p = img.ScanLine(y);
      for (int64_t i = 0; i < img.Stride; ++i) {
        seed = seed * 1103515245 + 12345;
        // The flat test comes first. Row 31 is both 3 mod 7 and 1 mod 5, so it ends up flat. Rows
        // matching neither keep Fill's pattern.
        if (y % 7 == 3)
          p[i] = 0x40;
        else if (y % 5 == 1)
          p[i] = uint8_t(seed >> 24);
      }
    }
    Bytes one;
    for (int threads : {1, 2, 3, 4}) {
      THvlPNGWriteStream w;
      // AutoTime is off, so the writes can differ only through the thread count.
      w.AutoTime = false;
      w.FilterMode = rfAdaptive;
      w.Compression = pcFast;
      w.Interlaced = c.interlaced;
      w.Threads = threads;
      const Bytes f = Write(w, img);
      // The one-thread file is the reference; files from 2 to 4 threads must match it byte for
      // byte.
      if (threads == 1) one = f;
      EXPECT_EQ(f, one) << c.w << "x" << c.h << "x" << c.bits << (c.interlaced ? " interlaced" : "") << ", " << threads
                        << " threads";
    }
  }
}
