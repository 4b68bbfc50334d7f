// The TWAIN layer's portable parts: the record of transferred pictures (run
// natively under AddressSanitizer, so that a write past the table fails) and
// the layout check of the packed DIBs a source hands over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "import/twain/TwainDibLayout.h"
#include "import/twain/TwainImageTable.h"

namespace {

// Record returns the running count before the call, and Count goes on past 999, but only the first
// 999 values are kept; Entry gives 0 for -1, for 999 and for any slot after Clear.
TEST(TwainImageTable, RecordsTheFirst999AndCountsOnPastThem) {
  // The table lives on the heap so that the sanitizer sees its exact bounds.
  auto table = std::make_unique<TTwainImageTable>();
  table->Clear();
  for (uint32_t i = 0; i < 1200; ++i) EXPECT_EQ(table->Record(0x1000 + i), i);
  EXPECT_EQ(table->Count(), 1200u);
  for (int i = 0; i < 999; ++i) ASSERT_EQ(table->Entry(i), uintptr_t{0x1000} + i) << i;
  EXPECT_EQ(table->Entry(999), 0u);
  EXPECT_EQ(table->Entry(-1), 0u);
  table->Clear();
  EXPECT_EQ(table->Count(), 0u);
  EXPECT_EQ(table->Entry(0), 0u);
  EXPECT_EQ(table->Entry(998), 0u);
  // After Clear the numbering restarts at 0 and the first slot is written again.
  EXPECT_EQ(table->Record(7), 0u);
  EXPECT_EQ(table->Entry(0), 7u);
}

using Bytes = std::vector<uint8_t>;

// Little-endian writers, the byte order of the DIB headers.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// A packed DIB with a 40-byte (or longer) header and SIZE bytes in all.
Bytes Info(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t clrUsed,
           size_t size, uint16_t planes = 1, uint32_t sizeImage = 0) {
  Bytes b;
  Put32(b, headerSize);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  Put16(b, planes);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, sizeImage);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, clrUsed);
  Put32(b, 0);
  b.resize(size, 0);
  return b;
}

// A 12-byte core header with 16-bit width and height and one plane.
Bytes Core(uint16_t w, uint16_t h, uint16_t bits, size_t size) {
  Bytes b;
  Put32(b, 12);
  Put16(b, w);
  Put16(b, h);
  Put16(b, 1);
  Put16(b, bits);
  b.resize(size, 0);
  return b;
}

// Expected width, height, top-down flag, offset and size are only compared when valid is true;
// refused cases leave them zero.
struct TLayoutCase {
  const char* name;
  Bytes dib;
  bool valid;
  int32_t width, height;
  bool topDown;
  size_t bitsOffset, bitsSize;
};

// Worked examples: 1-bit 13x7 has 13 bits per row padded to 4 bytes, times 7 is 28, after 40 + 2*4
// = 48; 24-bit 11 wide has 33 bytes padded to 36, times 6 is 216, and its negative height gives
// height 6 top-down; 16384x16385 at 1 bit is 2048 bytes per row, 33,556,480 bytes in all, far past
// the 64-byte block.
TEST(TwainDibLayout, FindsEveryPartAndRefusesWhatIsNotThere) {
  // Offsets and sizes from the DIB format: header, masks after a 40-byte
  // header with BI_BITFIELDS, colour entries of 4 bytes (3 after a core
  // header), rows padded to 4 bytes.
  const TLayoutCase cases[] = {
      {"1-bit 13x7", Info(40, 13, 7, 1, 0, 0, 40 + 8 + 4 * 7), true, 13, 7, false, 48, 28},
      {"1-bit one byte short", Info(40, 13, 7, 1, 0, 0, 40 + 8 + 4 * 7 - 1), false, 0, 0, false, 0, 0},
      {"4-bit 3x2", Info(40, 3, 2, 4, 0, 0, 40 + 64 + 8), true, 3, 2, false, 104, 8},
      {"8-bit with 3 colours", Info(40, 5, 2, 8, 0, 3, 40 + 12 + 16), true, 5, 2, false, 52, 16},
      {"8-bit full table", Info(40, 5, 2, 8, 0, 0, 40 + 1024 + 16), true, 5, 2, false, 1064, 16},
      {"24-bit top-down", Info(40, 11, -6, 24, 0, 0, 40 + 36 * 6), true, 11, 6, true, 40, 216},
      {"24-bit with an optional table", Info(40, 1, 1, 24, 0, 2, 40 + 8 + 4), true, 1, 1, false, 48, 4},
      {"32-bit bitfields", Info(40, 5, 4, 32, 3, 0, 40 + 12 + 80), true, 5, 4, false, 52, 80},
      {"32-bit bitfields without masks", Info(40, 5, 4, 32, 3, 0, 40 + 80), false, 0, 0, false, 0, 0},
      {"16-bit bitfields, v5 header", Info(124, 3, 3, 16, 3, 0, 124 + 24), true, 3, 3, false, 124, 24},
      {"core 8-bit", Core(4, 2, 8, 12 + 256 * 3 + 8), true, 4, 2, false, 12 + 768, 8},
      {"core 24-bit", Core(2, 2, 24, 12 + 16), true, 2, 2, false, 12, 16},
      {"RLE8 with its data size", Info(40, 4, 4, 8, 1, 1, 40 + 4 + 10, 1, 10), true, 4, 4, false, 44, 10},
      {"RLE8 data past the end", Info(40, 4, 4, 8, 1, 1, 40 + 4 + 10, 1, 11), false, 0, 0, false, 0, 0},
      {"RLE8 top-down", Info(40, 4, -4, 8, 1, 1, 40 + 4 + 10, 1, 10), false, 0, 0, false, 0, 0},
      {"width 0", Info(40, 0, 4, 24, 0, 0, 200), false, 0, 0, false, 0, 0},
      {"negative width", Info(40, -4, 4, 24, 0, 0, 200), false, 0, 0, false, 0, 0},
      {"height 0", Info(40, 4, 0, 24, 0, 0, 200), false, 0, 0, false, 0, 0},
      {"lowest height", Info(40, 1, INT32_MIN, 24, 0, 0, 200), false, 0, 0, false, 0, 0},
      {"two planes", Info(40, 4, 4, 24, 0, 0, 200, 2), false, 0, 0, false, 0, 0},
      {"7 bits", Info(40, 4, 4, 7, 0, 0, 2000), false, 0, 0, false, 0, 0},
      {"bitfields with 24 bits", Info(40, 4, 4, 24, 3, 0, 2000), false, 0, 0, false, 0, 0},
      {"unknown compression", Info(40, 4, 4, 24, 9, 0, 2000), false, 0, 0, false, 0, 0},
      {"300 colours", Info(40, 4, 4, 8, 0, 300, 4000), false, 0, 0, false, 0, 0},
      {"header of 20 bytes", Info(20, 4, 4, 24, 0, 0, 200), false, 0, 0, false, 0, 0},
      {"header longer than the block", Info(124, 1, 1, 24, 0, 0, 100), false, 0, 0, false, 0, 0},
      {"2^28 pixels and one row more", Info(40, 16384, 16385, 1, 0, 0, 64), false, 0, 0, false, 0, 0},
      {"rows overflowing 32 bits", Info(40, 65536, 65536, 32, 0, 0, 64), false, 0, 0, false, 0, 0},
      {"8 bytes", Bytes(8, 0), false, 0, 0, false, 0, 0},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDibLayout l;
    // Validity is asserted so a wrong answer stops the case before its layout fields are read.
    ASSERT_EQ(GetDibLayout(c.dib.data(), c.dib.size(), l), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(l.Width, c.width);
    EXPECT_EQ(l.Height, c.height);
    EXPECT_EQ(l.TopDown, c.topDown);
    EXPECT_EQ(l.BitsOffset, c.bitsOffset);
    EXPECT_EQ(l.BitsSize, c.bitsSize);
    // Whatever a valid layout says, its bits must end inside the block.
    EXPECT_LE(l.BitsOffset + l.BitsSize, c.dib.size());
  }
  TDibLayout l;
  // A null pointer is refused even with a nonzero size.
  EXPECT_FALSE(GetDibLayout(nullptr, 100, l));
}

}  // namespace
