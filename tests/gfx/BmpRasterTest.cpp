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
    case 1:
      return quad(p.colors.at((row[x / 8] >> (7 - x % 8)) & 1));
    case 4:
      return quad(p.colors.at((row[x / 2] >> (x % 2 ? 0 : 4)) & 15));
    case 8:
      return quad(p.colors.at(row[x]));
    case 24:
    case 32: {
      const uint8_t* q = row + x * (p.bitCount / 8);
      return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    default:
      ADD_FAILURE() << "bit count " << p.bitCount;
      return 0;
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
  const Case cases[] = {{"rgb24.bmp", 24}, {"pal4.bmp", 4},  {"pal8.bmp", 8},       {"os2_4.bmp", 4},
                        {"v5.bmp", 24},    {"v4.bmp", 24},   {"argb32.bmp", 32},    {"v4_argb32.bmp", 32}};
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
  std::fill(f.begin(), f.begin() + 54, uint8_t(0));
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
      {"RLE8", Made(4, 2, 8, 54 + 16, 16 + 8, 1, 4), false},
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

}  // namespace
