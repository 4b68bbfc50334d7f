// The check of what a plug-in hands back, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "import/spi/SPIDib.h"
#include "lib/rtl/BitmapTypes.h"

namespace {

// The header block plus a byte count for the pixel data; no pixel buffer is built, and CheckSPIDib
// is given only the count.
struct Dib {
  std::vector<uint8_t> info;
  size_t bits;
};

// A header block of HeaderSize bytes followed by Extra bytes, with the given fields.
Dib Make(uint32_t headerSize, int32_t w, int32_t h, int bits, uint32_t compression, uint32_t clrUsed, size_t extra,
         size_t bitsBytes) {
  Dib d;
  // The block is zero-filled, so a colour table or mask area that is left unset reads as zeros.
  d.info.assign(headerSize + extra, 0);
  BITMAPINFOHEADER bih{};
  bih.biSize = headerSize;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = static_cast<uint16_t>(bits);
  bih.biCompression = compression;
  bih.biClrUsed = clrUsed;
  // Copies no more than the block holds, so a block under 40 bytes keeps only the leading header
  // fields.
  std::memcpy(d.info.data(), &bih, std::min<size_t>(sizeof bih, d.info.size()));
  d.bits = bitsBytes;
  return d;
}

void SetMasks(Dib& d, uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t m[3] = {r, g, b};
  // Offset 40 is just past a 40-byte header but inside a 124-byte one, and the block must be at
  // least 52 bytes long.
  std::memcpy(d.info.data() + 40, m, 12);
}

}  // namespace

TEST(SPIDib, UsableLayouts) {
  struct Case {
    const char* what;
    Dib dib;
    uint64_t infoSize, imageSize;
    uint32_t colors;
  };
  // 3 x 2 pixels: 24-bit rows of 9 bytes pad to 12.
  Dib bitfields = Make(40, 3, 2, 32, 3, 0, 12, 24);
  SetMasks(bitfields, 0xFF0000, 0xFF00, 0xFF);
  Dib v5bitfields = Make(124, 3, 2, 16, 3, 0, 0, 16);
  SetMasks(v5bitfields, 0xF800, 0x07E0, 0x1F);
  // The expected sizes follow from the fields. Ten colours give 40 + 10*4 = 80. A 1-bit row of 33
  // pixels needs 5 bytes, padded to 8. The "larger blocks" case still expects 40 and 24, so the
  // layout reports what is needed, not what was handed over.
  Case cases[] = {
      {"24-bit", Make(40, 3, 2, 24, 0, 0, 0, 24), 40, 24, 0},
      {"top-down", Make(40, 3, -2, 24, 0, 0, 0, 24), 40, 24, 0},
      {"8-bit full table", Make(40, 3, 2, 8, 0, 0, 1024, 8), 40 + 1024, 8, 256},
      {"8-bit 10 colours", Make(40, 3, 2, 8, 0, 10, 40, 8), 80, 8, 10},
      {"4-bit", Make(40, 3, 2, 4, 0, 0, 64, 8), 104, 8, 16},
      {"1-bit", Make(40, 33, 1, 1, 0, 0, 8, 8), 48, 8, 2},
      {"108-byte header", Make(108, 3, 2, 24, 0, 0, 0, 24), 108, 24, 0},
      {"124-byte header", Make(124, 3, 2, 24, 0, 0, 0, 24), 124, 24, 0},
      {"masks after 40 bytes", bitfields, 52, 24, 0},
      {"masks inside a long header", v5bitfields, 124, 16, 0},
      {"24-bit with a table", Make(40, 3, 2, 24, 0, 4, 16, 24), 56, 24, 4},
      {"larger blocks", Make(40, 3, 2, 24, 0, 0, 100, 1000), 40, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSPIDibLayout l;
    // Stops at the first refused layout, because the size checks below mean nothing without an
    // accepted layout.
    ASSERT_TRUE(CheckSPIDib(c.dib.info.data(), c.dib.info.size(), c.dib.bits, l));
    EXPECT_EQ(l.InfoSize, c.infoSize);
    EXPECT_EQ(l.ImageSize, c.imageSize);
    EXPECT_EQ(l.ColorCount, c.colors);
  }
}

TEST(SPIDib, RefusedLayouts) {
  Dib badMasks = Make(40, 3, 2, 32, 3, 0, 12, 24);
  // The red and blue masks are swapped relative to the accepted bitfields case.
  SetMasks(badMasks, 0xFF, 0xFF00, 0xFF0000);
  Dib beyond = Make(48, 3, 2, 24, 0, 0, 0, 24);
  // biSize says 48, but only 44 bytes are handed over.
  beyond.info.resize(44);
  Dib bitfields24 = Make(40, 3, 2, 24, 3, 0, 12, 24);
  SetMasks(bitfields24, 0xFF0000, 0xFF00, 0xFF);
  // A table of 1020 bytes holds 255 of 256 entries. biClrUsed 17 asks one more than 4 bits can
  // index. In the 16384 x 16385 case, 2^31 bytes far exceed the 2048 * 16385 needed, so the pixel
  // count (16384 * 16384 = 2^28, plus a row) is what gets refused.
  struct Case {
    const char* what;
    Dib dib;
  } cases[] = {
      {"header of 12 bytes", Make(12, 3, 2, 24, 0, 0, 40, 24)},
      {"biSize 39", Make(39, 3, 2, 24, 0, 0, 1, 24)},
      {"biSize beyond the block", beyond},
      {"bit count 7", Make(40, 3, 2, 7, 0, 0, 0, 24)},
      {"bit count 0", Make(40, 3, 2, 0, 0, 0, 0, 24)},
      {"zero width", Make(40, 0, 2, 24, 0, 0, 0, 24)},
      {"negative width", Make(40, -3, 2, 24, 0, 0, 0, 24)},
      {"zero height", Make(40, 3, 0, 24, 0, 0, 0, 24)},
      {"lowest height", Make(40, 3, INT32_MIN, 24, 0, 0, 0, 24)},
      {"RLE8", Make(40, 3, 2, 8, 1, 0, 1024, 8)},
      {"biClrUsed 100000", Make(40, 3, 2, 8, 0, 100000, 1024, 8)},
      {"biClrUsed 17 at 4 bits", Make(40, 3, 2, 4, 0, 17, 68, 8)},
      {"biClrUsed 257 at 24 bits", Make(40, 3, 2, 24, 0, 257, 1028, 24)},
      {"table cut short", Make(40, 3, 2, 8, 0, 0, 1020, 8)},
      {"masks missing", Make(40, 3, 2, 32, 3, 0, 0, 24)},
      {"masks of another order", badMasks},
      {"bit fields at 24 bits", bitfields24},
      {"header 44 cuts the masks", Make(44, 3, 2, 32, 3, 0, 12, 24)},
      {"bits one byte short", Make(40, 3, 2, 24, 0, 0, 0, 23)},
      {"2^28 pixels and one row more", Make(40, 16384, 16385, 1, 0, 0, 8, size_t{1} << 31)},
      {"rows overflow 32 bits", Make(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0, SIZE_MAX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSPIDibLayout l;
    EXPECT_FALSE(CheckSPIDib(c.dib.info.data(), c.dib.info.size(), c.dib.bits, l));
  }
  TSPIDibLayout l;
  // A null block is refused even though its stated size of 40 would fit a header.
  EXPECT_FALSE(CheckSPIDib(nullptr, 40, 24, l));
}
