// The bitmap class's BMP reader on bytes (both trees; natively under ASan and
// UBSan): files of independent tools give the pixels of the picture they were
// made from, and nothing is allocated for a file that does not hold its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "lib/gfx/BmpRaster.h"
#include "lib/rtl/SysUtils.h"
#include "tests/gfx/PnmFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DataFile(const std::string& name) { return ReadBytes<Bytes>(std::string(RV_TEST_DATA) + "/gfx/" + name); }

// tests/data/gfx/px.ppm (plain PPM, maxval 255) as 0xRRGGBB, top row first.
std::vector<uint32_t> PpmPixels(int& width, int& height) {
  const Bytes b = DataFile("px.ppm");
  std::string text(b.begin(), b.end());
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '#') {
      at = text.find('\n', at);
      continue;
    }
    if (isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    const size_t from = at;
    while (at < text.size() && !isspace(static_cast<unsigned char>(text[at]))) ++at;
    fields.push_back(text.substr(from, at - from));
  }
  EXPECT_GE(fields.size(), 4u);
  EXPECT_EQ(fields[0], "P3");
  EXPECT_EQ(fields[3], "255");
  width = std::stoi(fields[1]);
  height = std::stoi(fields[2]);
  std::vector<uint32_t> px;
  for (size_t i = 4; i + 2 < fields.size(); i += 3)
    px.push_back(uint32_t(std::stoi(fields[i])) << 16 | uint32_t(std::stoi(fields[i + 1])) << 8 |
                 uint32_t(std::stoi(fields[i + 2])));
  return px;
}

struct Read {
  gfx::TBmpRaster raster;
  Bytes bits;
  int allocations = 0;
};

void ReadRaster(const Bytes& data, bool fileHeader, Read& out) {
  TReadOnlyMemoryStream s(data.data(), data.size());
  gfx::ReadBmpRaster(s, fileHeader, out.raster, [&](const gfx::TBmpRaster& r) {
    ++out.allocations;
    out.bits.assign(static_cast<size_t>(r.stride * uint64_t(r.height)), 0xCD);
    return out.bits.data();
  });
}

// Pixel (x, y), y from the top, of what the reader gave, as 0xRRGGBB.
uint32_t PixelAt(const Read& r, int x, int y) {
  const gfx::TBmpRaster& p = r.raster;
  const uint8_t* row = r.bits.data() + size_t(p.height - 1 - y) * p.stride;  // bottom-up
  auto quad = [](const RGBQUAD& q) { return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue; };
  switch (p.bitCount) {
    case 1: return quad(p.colors.at((row[x / 8] >> (7 - x % 8)) & 1));
    case 4: return quad(p.colors.at((row[x / 2] >> (x % 2 ? 0 : 4)) & 15));
    case 8: return quad(p.colors.at(row[x]));
    case 24:
    case 32: {
      const uint8_t* q = row + x * (p.bitCount / 8);
      return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    default: ADD_FAILURE() << "bit count " << p.bitCount; return 0;
  }
}

TEST(BmpRaster, FilesOfIndependentToolsGiveTheirPicture) {
  int w = 0, h = 0;
  const std::vector<uint32_t> want = PpmPixels(w, h);
  ASSERT_EQ(want.size(), 6u);
  struct Case {
    const char* file;
    int bitCount;
  };
  // 40-byte, 12-byte, 124-byte and 108-byte headers (see tests/data/gfx/README.md).
  const Case cases[] = {{"rgb24.bmp", 24}, {"pal4.bmp", 4}, {"pal8.bmp", 8},    {"os2_4.bmp", 4},
                        {"v5.bmp", 24},    {"v4.bmp", 24},  {"argb32.bmp", 32}, {"v4_argb32.bmp", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = DataFile(c.file);
    ASSERT_FALSE(file.empty());
    // As a file, and as a packed DIB (the same bytes without the file header).
    for (bool fileHeader : {true, false}) {
      SCOPED_TRACE(fileHeader ? "file" : "packed DIB");
      Read r;
      ReadRaster(fileHeader ? file : Bytes(file.begin() + 14, file.end()), fileHeader, r);
      EXPECT_EQ(r.allocations, 1);
      ASSERT_EQ(r.raster.width, w);
      ASSERT_EQ(r.raster.height, h);
      EXPECT_EQ(r.raster.bitCount, c.bitCount);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(PixelAt(r, x, y), want[size_t(y * w + x)]) << x << "," << y;
    }
  }
}

// A 24-bit file built by hand: `rows` rows of a w x h picture, then `extra` bytes.
Bytes Made(int32_t width, int32_t height, uint16_t bitCount, uint32_t offBits, size_t bitsBytes,
           uint32_t compression = 0, uint32_t clrUsed = 0) {
  // The header and the bits in one allocation: the header zeroed, the bits 0x5A.
  Bytes f(54 + bitsBytes, 0x5A);
  std::fill(f.begin(), f.begin() + std::min<size_t>(54, f.size()), uint8_t(0));
  auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  f[0] = 'B', f[1] = 'M';
  put32(10, offBits);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  put16(26, 1);
  put16(28, bitCount);
  put32(30, compression);
  put32(46, clrUsed);
  put32(2, uint32_t(f.size()));
  return f;
}

TEST(BmpRaster, RefusesBeforeAllocating) {
  struct Case {
    const char* what;
    Bytes file;
    bool readError;  // else "Bitmap image is not valid"
  };
  std::vector<Case> cases = {
      // 200 bytes that claim 30000 x 30000 pixels (beyond the limits), and
      // 16000 x 16000 (within them, but the rows are not there).
      {"200 bytes claiming 30000x30000", Made(30000, 30000, 24, 54, 146), false},
      {"200 bytes claiming 16000x16000", Made(16000, -16000, 24, 54, 146), true},
      {"200 bytes claiming 16384x16384 of 32 bits", Made(16384, 16384, 32, 54, 146), true},
      {"one byte of the rows missing", Made(3, 2, 24, 54, 15), true},
      {"bits past the end", Made(3, 2, 24, 500, 16), true},
      {"colour table cut", Made(3, 2, 8, 54 + 1024, 100), true},
      {"bits inside the colour table", Made(3, 2, 8, 54 + 1020, 1024 + 8), false},
      {"RLE4 coding on 8 bits", Made(4, 2, 8, 54 + 16, 16 + 8, 2, 4), false},
      {"16 bits with other masks", Made(2, 2, 16, 54 + 12, 12 + 8, 3), false},
      {"width 0", Made(0, 2, 24, 54, 16), false},
      {"bit count 2", Made(3, 2, 2, 54, 16), false},
  };
  {
    Bytes f = Made(3, 2, 24, 54, 16);
    f[14] = 0x01, f[15] = 0x04;  // header size 1025
    cases.push_back({"header size 1025", f, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r;
    try {
      ReadRaster(c.file, true, r);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_TRUE(c.readError) << "read error";
      EXPECT_EQ(e.Message(), L"Stream read error");
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(c.readError) << "invalid graphic";
      EXPECT_EQ(e.Message(), L"Bitmap image is not valid");
    }
    EXPECT_EQ(r.allocations, 0);
  }
  EXPECT_EQ(Made(30000, 30000, 24, 54, 146).size(), 200u);
}

TEST(BmpRaster, ZeroOffBitsMeansTheRowsFollowTheTable) {
  Bytes f = Made(1, 1, 8, 0, 8 + 4, 0, 2);
  const uint8_t table[8] = {1, 2, 3, 0, 30, 20, 10, 0};  // blue, green, red, reserved
  std::memcpy(f.data() + 54, table, 8);
  f[62] = 1;  // the one pixel: entry 1
  Read r;
  ReadRaster(f, true, r);
  EXPECT_EQ(r.raster.colors.size(), 2u);
  EXPECT_EQ(PixelAt(r, 0, 0), 0x0A141Eu);
}

// Run-length coded files of other writers and of the program's own give the
// picture that ImageMagick decodes from them (see tests/data/picdlg/README.md):
// ImageMagick codes the padding of rows whose width is no multiple of 4 as
// pixels past the row's end, which are dropped.
TEST(BmpRaster, RunLengthCodedFilesGiveTheirPicture) {
  struct Case {
    const char* file;
    const char* reference;
    int bitCount;
  };
  const Case cases[] = {{"picdlg/rle8_98.bmp", "picdlg/rle8_98.ppm", 8},
                        {"picdlg/rle8_70.bmp", "picdlg/rle8_70.ppm", 8},
                        {"formats/rle8.bmp", "formats/rle8.ppm", 8},
                        {"picdlg/rle4_98.rle", "picdlg/rle4_98.ppm", 4},
                        {"picdlg/rle4_70.rle", "picdlg/rle4_70.ppm", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = DataFile(std::string("../") + c.file);
    ASSERT_GT(file.size(), 54u);
    const TPnmPicture want = ReadPnmFile(std::string(RV_TEST_DATA) + "/" + c.reference);
    ASSERT_GT(want.Width, 0);
    for (bool fileHeader : {true, false}) {
      SCOPED_TRACE(fileHeader ? "file" : "packed DIB");
      Read r;
      ReadRaster(fileHeader ? file : Bytes(file.begin() + 14, file.end()), fileHeader, r);
      EXPECT_EQ(r.allocations, 1);
      ASSERT_EQ(r.raster.width, want.Width);
      ASSERT_EQ(r.raster.height, want.Height);
      EXPECT_EQ(r.raster.bitCount, c.bitCount);
      int wrong = 0;
      for (int y = 0; y < want.Height; ++y)
        for (int x = 0; x < want.Width; ++x)
          if (PixelAt(r, x, y) != want.At(x, y) && ++wrong <= 5) ADD_FAILURE() << x << "," << y;
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Run-length codes written by hand: a W x H picture of `bitCount` bits,
// colour entry i = (i, i, i), followed by `codes`.
Bytes RleFile(int32_t width, int32_t height, uint16_t bitCount, const Bytes& codes) {
  const uint32_t entries = 16, table = entries * 4;
  Bytes f = Made(width, height, bitCount, 54 + table, table + codes.size(), bitCount == 8 ? 1 : 2, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t* e = f.data() + 54 + i * 4;
    e[0] = e[1] = e[2] = uint8_t(i), e[3] = 0;
  }
  std::copy(codes.begin(), codes.end(), f.begin() + 54 + table);
  return f;
}

// The entries of the picture's pixels, top row first.
std::vector<int> Entries(const Read& r) {
  std::vector<int> out;
  for (int y = 0; y < r.raster.height; ++y)
    for (int x = 0; x < r.raster.width; ++x) out.push_back(int(PixelAt(r, x, y) & 0xFF));
  return out;
}

TEST(BmpRaster, RunLengthCodes) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int> entries;  // top row first
  };
  const Case cases[] = {
      // A delta of (3, 1) from x = 0 continues at the low nibble of byte 1 of the next row.
      {"RLE4 delta", RleFile(6, 2, 4, {0, 2, 3, 1, 1, 0x50, 0, 1}), {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"RLE4 runs and an absolute block", RleFile(5, 1, 4, {3, 0x12, 0, 3, 0x34, 0x50, 0, 1}), {1, 2, 1, 3, 4}},
      {"RLE8 end of line", RleFile(2, 2, 8, {1, 7, 0, 0, 2, 9, 0, 1}), {9, 9, 7, 0}},
      {"RLE8 run past the row's end", RleFile(4, 1, 8, {6, 7, 0, 1}), {7, 7, 7, 7}},
      {"RLE8 absolute block past the row's end", RleFile(3, 1, 8, {1, 5, 0, 4, 1, 2, 3, 4, 0, 1}), {5, 1, 2}},
      {"RLE8 data ending without its end code", RleFile(4, 1, 8, {2, 9}), {9, 9, 0, 0}},
      {"RLE8 absolute block cut short", RleFile(4, 1, 8, {0, 4, 3, 6}), {3, 6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r;
    ReadRaster(c.file, true, r);
    EXPECT_EQ(r.allocations, 1);
    EXPECT_EQ(Entries(r), c.entries);
  }
}

TEST(BmpRaster, RefusesRunLengthCodesOutOfThePicture) {
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"end of line past the top row", RleFile(2, 1, 8, {1, 1, 0, 0, 0, 0, 0, 1})},
      {"run above the top row", RleFile(2, 1, 8, {0, 0, 1, 5, 0, 1})},
      {"absolute block above the top row", RleFile(2, 1, 8, {0, 0, 0, 3, 1, 2, 3, 0})},
      {"delta past the right edge", RleFile(4, 2, 8, {0, 2, 5, 0, 0, 1})},
      {"delta past the top row", RleFile(4, 2, 8, {0, 2, 0, 3, 0, 1})},
      {"RLE4 delta past the row's padding", RleFile(3, 1, 4, {0, 2, 5, 0, 0, 1})},
  };
  {
    Bytes f = RleFile(2, 2, 8, {2, 1, 0, 1});
    f[22] = 0xFE, f[23] = 0xFF, f[24] = 0xFF, f[25] = 0xFF;  // height -2: top-down rows
    cases.push_back({"top-down", f});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r;
    try {
      ReadRaster(c.file, true, r);
      ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), L"Bitmap image is not valid");
    }
    EXPECT_EQ(r.allocations, 0);
  }
}

}  // namespace
