// The TIFF writer's layout: offsets, tags and pixel bytes as the format and
// the writer's templates give them.
#include <gtest/gtest.h>

#include <map>

#include "LinearTestUtil.h"
#include "formats/linear/Bmp2Tiff.h"

using namespace linear;
using namespace lineartest;

namespace {

// Little-endian readers; at() throws on an offset past the end, so a bad offset in the file fails
// the test instead of reading outside the vector.
uint32_t U16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

struct Entry {
  uint32_t type, count, value;
};

// The first directory as tag -> entry (SHORT values from the low two bytes).
std::map<uint32_t, Entry> Directory(const Bytes& f, uint32_t* at = nullptr, std::vector<uint32_t>* order = nullptr) {
  // The first directory's offset sits at byte 4, after the byte-order mark and the 42.
  const uint32_t d = U32(f, 4);
  if (at) *at = d;
  std::map<uint32_t, Entry> out;
  const uint32_t n = U16(f, d);
  for (uint32_t i = 0; i < n; ++i) {
    // Entries are 12 bytes each after the 2-byte count: tag, type, count, then the value or its
    // offset.
    const size_t e = d + 2 + i * 12;
    const uint32_t type = U16(f, e + 2), count = U32(f, e + 4);
    // A single SHORT sits in the first two bytes of the value field; any other entry is read as a
    // full 32-bit word, often an offset.
    out[U16(f, e)] = {type, count, type == 3 && count == 1 ? U16(f, e + 8) : U32(f, e + 8)};
    if (order) order->push_back(U16(f, e));
  }
  EXPECT_EQ(U32(f, d + 2 + n * 12), 0u);  // no next directory
  // The file ends right after the directory and its zero next offset, so the directory is written
  // last.
  EXPECT_EQ(f.size(), d + 2 + n * 12 + 4);
  return out;
}

struct Picture {
  int w, h, bits;
  std::vector<RGBQUAD> colors;
  std::vector<Bytes> rows;  // top first, in DIB layout
  TTiffPicture View() const {
    TTiffPicture p;
    p.Width = w, p.Height = h, p.BitCount = bits;
    p.Colors = colors.data(), p.ColorCount = int(colors.size());
    // The row callback captures this, so the view is valid only while the Picture lives.
    p.Row = [this](int32_t y) { return rows[size_t(y)].data(); };
    return p;
  }
};

Bytes Write(const Picture& p) {
  TMemoryStream m;
  WriteTiffData(m, p.View());
  return BytesOf(m);
}

Picture Make(int w, int h, int bits, std::vector<RGBQUAD> colors = {}) {
  Picture p{w, h, bits, std::move(colors), {}};
  // DIB rows are padded to 4 bytes: 10 pixels at 1 bit give (10 + 31) / 32 * 4 = 4 bytes.
  const size_t rowBytes = (size_t(w) * bits + 31) / 32 * 4;
  // A seed taken from the dimensions makes each picture repeatable.
  std::mt19937 r(w * 31 + h * 7 + bits);
  for (int y = 0; y < h; ++y) {
    Bytes row(rowBytes);
    for (auto& b : row) b = uint8_t(r());
    p.rows.push_back(row);
  }
  return p;
}

const RGBQUAD kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0};

TEST(Tiff, BilevelTenByTwo) {
  const Picture p = Make(10, 2, 1, {kBlack, kWhite});
  const Bytes f = Write(p);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'I', 'I', 42, 0}));
  uint32_t at = 0;
  std::vector<uint32_t> order;
  auto d = Directory(f, &at, &order);
  // Layout: 8-byte header, 4 pixel bytes at 8, two 8-byte resolutions at 12 and 20, the 11-byte
  // text at 28, and the directory at 39.
  EXPECT_EQ(at, 39u);
  // Tags come in ascending order, as TIFF requires.
  EXPECT_EQ(order, (std::vector<uint32_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296, 305}));
  EXPECT_EQ(d[273].value, 8u);
  EXPECT_EQ(d[279].value, 4u);
  EXPECT_EQ(d[262].value, 1u);  // black is zero
  EXPECT_EQ(d[282].value, 12u);
  EXPECT_EQ(d[283].value, 20u);
  EXPECT_EQ(d[305].value, 28u);
  // An ASCII value ends with its zero byte, and its count includes it.
  EXPECT_EQ(d[305].count, 11u);
  EXPECT_EQ(std::string(f.begin() + 28, f.begin() + 39), std::string("Tovrin Art\0", 11));
  // The X resolution's numerator and denominator, 877 and 10.
  EXPECT_EQ(U32(f, 12), 877u);
  EXPECT_EQ(U32(f, 16), 10u);
  // ResolutionUnit 2 means inches in TIFF.
  EXPECT_EQ(d[296].value, 2u);
  // Rows top first, the bits past the width cleared.
  EXPECT_EQ(f[8], p.rows[0][0]);
  // Ten pixels fill the first byte and the top two bits of the second, hence the 0xC0 mask.
  EXPECT_EQ(f[9], p.rows[0][1] & 0xC0);
  // TIFF rows take (10 + 7) / 8 = 2 bytes instead of the DIB's 4, so the second row starts at 10.
  EXPECT_EQ(f[10], p.rows[1][0]);
}

TEST(Tiff, EightBitThreeByOne) {
  std::vector<RGBQUAD> colors(256, kBlack);
  colors[0] = RGBQUAD{0x10, 0x20, 0xFF, 0};
  colors[255] = RGBQUAD{0xAB, 0xCD, 0xEF, 0};
  const Picture p = Make(3, 1, 8, colors);
  const Bytes f = Write(p);
  uint32_t at = 0;
  std::vector<uint32_t> order;
  auto d = Directory(f, &at, &order);
  // The colour map is 768 SHORTs, 1536 bytes from 8 to 1544; the resolutions, the 11-byte text and
  // 3 pixel bytes follow, putting the directory at 1574.
  EXPECT_EQ(at, 1574u);
  EXPECT_EQ(order.size(), 15u);
  EXPECT_EQ(order.back(), 320u);
  EXPECT_EQ(d[320].value, 8u);
  EXPECT_EQ(d[320].count, 768u);
  EXPECT_EQ(d[282].value, 1544u);
  EXPECT_EQ(d[283].value, 1552u);
  EXPECT_EQ(d[305].value, 1560u);
  EXPECT_EQ(d[273].value, 1571u);
  EXPECT_EQ(d[279].value, 3u);
  EXPECT_EQ(d[262].value, 3u);
  EXPECT_EQ(d[258].value, 8u);
  // Components times 257: 16-bit readers scale them back to the exact 8 bits.
  EXPECT_EQ(U16(f, 8), 0xFFFFu);         // red of entry 0
  // The map holds all reds, then all greens, then all blues, 512 bytes each.
  EXPECT_EQ(U16(f, 8 + 512), 0x2020u);   // green of entry 0
  EXPECT_EQ(U16(f, 8 + 1024), 0x1010u);  // blue of entry 0
  EXPECT_EQ(U16(f, 8 + 510), 0xEFEFu);   // red of entry 255
  // One byte per pixel, taken from the DIB row without its padding.
  EXPECT_EQ(Bytes(f.begin() + 1571, f.begin() + 1574), Bytes(p.rows[0].begin(), p.rows[0].begin() + 3));
}

TEST(Tiff, RgbFromTwentyFourAndThirtyTwoBits) {
  Picture p = Make(2, 1, 24);
  p.rows[0] = {1, 2, 3, 4, 5, 6, 0, 0};
  Bytes f = Write(p);
  std::vector<uint32_t> order;
  auto d = Directory(f, nullptr, &order);
  // RGB adds tag 284, which the palette pictures lack.
  EXPECT_EQ(order, (std::vector<uint32_t>{254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 284, 296, 305}));
  EXPECT_EQ(d[258].count, 3u);
  EXPECT_EQ(d[258].value, 24u);  // after the two resolutions
  // The three 8s sit at 24, 26 and 28, right after the resolutions at 8 and 16, so the text starts
  // at 30 and the pixels at 41.
  EXPECT_EQ(U16(f, 24), 8u);
  EXPECT_EQ(U16(f, 28), 8u);
  EXPECT_EQ(d[305].value, 30u);
  EXPECT_EQ(d[273].value, 41u);
  // DIB pixels are blue, green, red; the writer stores them as red, green, blue.
  EXPECT_EQ(Bytes(f.begin() + 41, f.begin() + 47), (Bytes{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(d[277].value, 3u);
  EXPECT_EQ(d[262].value, 2u);

  Picture q = Make(2, 2, 32);
  // The fourth byte of each 32-bit pixel is dropped.
  q.rows[0] = {1, 2, 3, 99, 4, 5, 6, 99};
  f = Write(q);
  d = Directory(f);
  EXPECT_EQ(d[279].value, 12u);  // rows of 6 bytes
  EXPECT_EQ(Bytes(f.begin() + d[273].value, f.begin() + d[273].value + 6), (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST(Tiff, FourBitKeepsTheWholeWidth) {
  for (int w : {13, 3, 1}) {
    const Picture p = Make(w, 2, 4, std::vector<RGBQUAD>(16, kWhite));
    const Bytes f = Write(p);
    auto d = Directory(f);
    EXPECT_EQ(d[256].value, uint32_t(w));
    // Each row holds (w + 1) / 2 bytes, so an odd width keeps its last half byte: 13 gives 7 per
    // row, 14 for two rows.
    EXPECT_EQ(d[279].value, uint32_t((w + 1) / 2 * 2)) << w;
    // Sixteen entries times three planes.
    EXPECT_EQ(d[320].count, 48u);
    EXPECT_EQ(d[258].value, 4u);
  }
}

TEST(Tiff, TwoColourPictures) {
  struct Case {
    RGBQUAD c0, c1;
    uint32_t photometric;
  } cases[] = {
      {kBlack, kWhite, 1},
      {kWhite, kBlack, 0},                                // white is zero, not inverted
      {RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}, 3},  // red and blue: a colour map
  };
  for (const Case& c : cases) {
    const Bytes f = Write(Make(9, 3, 1, {c.c0, c.c1}));
    auto d = Directory(f);
    EXPECT_EQ(d[262].value, c.photometric);
    if (c.photometric == 3) {
      // Three planes of 2 SHORTs; entry 0's red of 255 reads back as 0xFFFF.
      EXPECT_EQ(d[320].count, 6u);
      EXPECT_EQ(U16(f, d[320].value), 0xFFFFu);  // red of entry 0
    } else {
      EXPECT_EQ(d.count(320), 0u);
    }
  }
}

TEST(Tiff, LargeSidesUseLongAndBadInputsRaise) {
  const Picture wide = Make(70000, 1, 8, std::vector<RGBQUAD>(256, kWhite));
  auto d = Directory(Write(wide));
  // 70000 exceeds a 16-bit SHORT, so the width is stored as LONG.
  EXPECT_EQ(d[256].type, 4u);
  EXPECT_EQ(d[256].value, 70000u);
  // The height of 1 is a LONG too, so both sides share one type.
  EXPECT_EQ(d[257].type, 4u);
  for (int bits : {16, 2, 0}) {
    TMemoryStream m;
    // Bit counts of 16, 2 and 0 are refused.
    EXPECT_THROW(WriteTiffData(m, Make(4, 4, bits).View()), EInvalidGraphic);
    // Nothing reaches the stream before the error.
    EXPECT_EQ(m.Size(), 0);
  }
}

}  // namespace
