// The CF_DIB reader and writer on the bytes of a packed DIB.
#include <gtest/gtest.h>

#include <climits>

#include "DibTestUtil.h"

using namespace dibtest;

namespace {

// Each index gets a fixed colour: every channel is an affine function of i masked to 0..255. For
// example, Color(1) is red 32, green 71, blue 113.
Rgb Color(int i) { return MakeRGB((i * 29 + 3) & 255, (i * 71) & 255, (i * 13 + 100) & 255); }

// Builds an 8-bit picture with `colors` table entries and clrUsed set to match. The pixel at (x,
// y), y from the top, holds index (x + 2y) mod colors, so colors must not be zero. A negative
// height makes EncodeRows write |height| rows top-down.
BmpFile Packed8(int width, int height, int colors) {
  BmpFile f;
  f.width = width, f.height = height, f.bitCount = 8, f.clrUsed = uint32_t(colors);
  for (int i = 0; i < colors; ++i) f.table.push_back(Color(i));
  const int absHeight = height < 0 ? -height : height;
  f.bits =
      EncodeRows(8, width, absHeight, height < 0, [&](int x, int y) { return uint32_t(x + 2 * y) % uint32_t(colors); });
  return f;
}

void LoadPacked(TDwInternalDIB& dib, const Bytes& data) { dib.LoadFromClipboardData(data.data(), data.size()); }

Bytes ClipboardBytes(const TDwInternalDIB& dib) {
  Bytes out(dib.ClipboardDataSize());
  dib.SaveToClipboardData(out.data());
  return out;
}

TEST(ClipboardDib, ReadsPackedDIBs) {
  {
    // 8 bits with its table, written back as it came.
    const BmpFile f = Packed8(5, 3, 7);
    TDwInternalDIB dib(false);
    LoadPacked(dib, f.Packed());
    EXPECT_EQ(dib.Width, 5);
    EXPECT_EQ(dib.Height, 3);
    // Indices follow x + 2y mod 7: (4, 0) gives 4, and (1, 2) gives 5.
    EXPECT_EQ(PixelRGB(dib, 4, 0), Color((4 + 0) % 7));
    EXPECT_EQ(PixelRGB(dib, 1, 2), Color((1 + 4) % 7));
    EXPECT_EQ(ClipboardBytes(dib), f.Packed());
    // 40 header bytes, 7 quads of 4 bytes, and 3 rows. Each row is 5 bytes padded to 8.
    EXPECT_EQ(dib.ClipboardDataSize(), 40u + 7 * 4 + 8 * 3);
  }
  {
    // biClrUsed 0 means the whole table; zero resolutions become 3780.
    BmpFile f = Packed8(3, -2, 256);
    // Clearing these fields makes the reader supply its own defaults. The height of -2 asks for
    // top-down rows.
    f.clrUsed = 0, f.xRes = 0, f.yRes = 0;
    TDwInternalDIB dib(false);
    LoadPacked(dib, f.Packed());
    EXPECT_EQ(dib.Infos.Header.biClrUsed, 256u);
    EXPECT_EQ(dib.Infos.Header.biXPelsPerMeter, 3780);
    EXPECT_EQ(dib.Infos.Header.biYPelsPerMeter, 3780);
    EXPECT_EQ(dib.Infos.Header.biHeight, -2);
    // The index at (2, 1) is 2 + 2 * 1 = 4. The row count comes from the top because biHeight is
    // negative.
    EXPECT_EQ(PixelRGB(dib, 2, 1), Color(4));  // top-down
  }
  {
    // biClrUsed 300: 256 entries kept, the bits found behind all 300.
    BmpFile f = Packed8(4, 2, 300);
    TDwInternalDIB dib(false);
    LoadPacked(dib, f.Packed());
    EXPECT_EQ(dib.Infos.Header.biClrUsed, 256u);
    EXPECT_EQ(Bytes(dib.Infos.Bits, dib.Infos.Bits + dib.Infos.BitsSize), f.bits);
  }
  {
    // OS/2 core header with triples.
    BmpFile f;
    // A headerSize of 12 makes InfoHeader write the short core header and makes Table write 3-byte
    // triples. The reader must convert both to the 40-byte form.
    f.headerSize = 12, f.width = 3, f.height = 2, f.bitCount = 4;
    for (int i = 0; i < 16; ++i) f.table.push_back(Color(i));
    f.bits = EncodeRows(4, 3, 2, false, [](int x, int y) { return uint32_t(x * 5 + y); });
    TDwInternalDIB dib(false);
    LoadPacked(dib, f.Packed());
    EXPECT_EQ(dib.Infos.Header.biSize, 40u);
    EXPECT_EQ(dib.Infos.Header.biClrUsed, 16u);
    // The index at (2, 1) is 2 * 5 + 1 = 11.
    EXPECT_EQ(PixelRGB(dib, 2, 1), Color(11));
  }
  {
    // 16 bits, 5-6-5 bit fields, bottom-up and top-down: 24 bits in the same row order.
    for (int height : {3, -3}) {
      BmpFile f;
      f.width = 3, f.height = height, f.bitCount = 16, f.compression = BI_BITFIELDS;
      f.masks = {0xF800, 0x07E0, 0x001F};
      // Red sits in bits 11-15, green in 5-10 and blue in 0-4. Each channel is expanded as v * 255
      // / max. For example, at (2, 1) red 19 gives 156, green 21 gives 85 and blue 3 gives 24.
      f.bits = EncodeRows(16, 3, 3, height < 0, [](int x, int y) {
        return uint32_t((x * 9 + y) % 32 << 11 | (x * 5 + y * 11) % 64 << 5 | (y * 3));
      });
      TDwInternalDIB dib(false);
      LoadPacked(dib, f.Packed());
      EXPECT_EQ(dib.Infos.Header.biBitCount, 24);
      EXPECT_EQ(dib.Infos.Header.biCompression, 0u);
      EXPECT_EQ(dib.Infos.Header.biHeight, height);
      // Three 24-bit pixels take 9 bytes, padded to 12 per row, over 3 rows.
      EXPECT_EQ(dib.Infos.BitsSize, 12u * 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
          ASSERT_EQ(PixelRGB(dib, x, y),
                    MakeRGB((x * 9 + y) % 32 * 255 / 31, (x * 5 + y * 11) % 64 * 255 / 63, y * 3 * 255 / 31));
    }
  }
  {
    // 32 bits BI_RGB: the bytes stay as they are.
    BmpFile f;
    f.width = 2, f.height = 1, f.bitCount = 32;
    f.bits = {1, 2, 3, 0xFF, 4, 5, 6, 0x80};
    TDwInternalDIB dib(false);
    LoadPacked(dib, f.Packed());
    // The expected block keeps the first three bytes of each pixel and drops the fourth. The
    // 6-byte row is then padded to 8 with zeros.
    EXPECT_EQ(Bytes(dib.Infos.Bits, dib.Infos.Bits + dib.Infos.BitsSize), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
  }
}

TEST(ClipboardDib, BmpAndClipboardFormsAgree) {
  // The picture goes from a BMP file into a DIB, then through clipboard bytes into a second DIB
  // created with mapping on. Both DIBs must then save byte for byte the same.
  BmpFile f = Packed8(6, 4, 200);
  TDwInternalDIB fromFile(false);
  Load(fromFile, f.Build());
  TDwInternalDIB fromClip(true);
  LoadPacked(fromClip, ClipboardBytes(fromFile));
  EXPECT_EQ(Save(fromClip), Save(fromFile));
  // An RLE picture travels compressed.
  BmpFile r;
  r.width = 4, r.height = 2, r.bitCount = 8, r.compression = BI_RLE8, r.clrUsed = 2, r.table = {Color(0), Color(1)};
  // In RLE8 terms these are: a run of 4 pixels of index 1, end of line, a run of 4 pixels of index
  // 0, end of bitmap.
  r.bits = {4, 1, 0, 0, 4, 0, 0, 1};
  TDwInternalDIB rle(false);
  LoadPacked(rle, r.Packed());
  EXPECT_EQ(ClipboardBytes(rle), r.Packed());
  EXPECT_EQ(rle.GetPixelFormat(), dpf8BitRLE);
}

TEST(ClipboardDib, RefusesMalformedBlocks) {
  const std::wstring invalid = L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data";
  const std::wstring size = L"TDwInternalDIB.LoadFromStream: Invalid Width or Height";
  struct Case {
    std::string name;
    Bytes data;
    std::wstring message;
  };
  std::vector<Case> cases;
  // This 92-byte block (40 + 28 + 24) is the source for the truncated cases. header_cut ends one
  // byte before the table, table_cut ends one byte short of the 28-byte table, and rows_cut loses
  // the last byte of the bits.
  const Bytes good = Packed8(5, 3, 7).Packed();
  cases.push_back({"empty", {}, invalid});
  cases.push_back({"three_bytes", Bytes(good.begin(), good.begin() + 3), invalid});
  cases.push_back({"header_cut", Bytes(good.begin(), good.begin() + 39), invalid});
  cases.push_back({"table_cut", Bytes(good.begin(), good.begin() + 40 + 27), invalid});
  cases.push_back({"rows_cut", Bytes(good.begin(), good.end() - 1), invalid});
  // InfoHeader pads sizes above 40 with zeros, so each of these blocks is otherwise well formed.
  // Each one is still refused with the generic message.
  for (uint32_t hs : {108u, 124u, 0u, 64u}) {
    BmpFile f = Packed8(2, 2, 2);
    f.headerSize = hs;
    cases.push_back({"header_size_" + std::to_string(hs), f.Packed(), invalid});
  }
  {
    BmpFile f = Packed8(2, 2, 2);
    f.clrUsed = 0x7FFFFFFF;  // a table no block can hold
    cases.push_back({"huge_table", f.Packed(), invalid});
    BmpFile o;
    o.headerSize = 12, o.width = 2, o.height = 2, o.bitCount = 8;
    // An 8-bit core picture takes 256 triples with no clrUsed to say otherwise. With 255 the block
    // ends early.
    o.table.resize(255);  // one triple short
    cases.push_back({"os2_table_cut", o.Packed(), invalid});
    const Bytes os2 = o.Packed();
    // Eleven bytes is one byte short of the 12-byte core header.
    cases.push_back({"os2_header_cut", Bytes(os2.begin(), os2.begin() + 11), invalid});
  }
  {
    BmpFile f;
    f.width = 3, f.height = 2, f.bitCount = 16, f.compression = BI_BITFIELDS, f.masks = {0xF800, 0x07E0, 0x001F};
    // Three 16-bit pixels take 6 bytes, padded to 8 per row, so two rows need 16 bytes.
    f.bits.resize(8 * 2 - 1);  // the last row one byte short
    cases.push_back({"16bit_rows_cut", f.Packed(), invalid});
    f.bits.resize(8 * 2);
    // With the right length restored, the only fault left is the zero green mask. It is reported
    // with its own message.
    f.masks[1] = 0;
    cases.push_back({"zero_mask", f.Packed(), L"TDwInternalDIB.LoadFromStream: Invalid Masks"});
  }
  // The sizes cover zero, negative, INT_MAX wide, INT_MIN high, and 20000 by 20000. All of them
  // get the size message, not the generic one.
  for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}, std::pair{INT_MAX, 1}, std::pair{1, INT_MIN},
                      std::pair{20000, -20000}}) {
    BmpFile f = Packed8(1, 1, 2);
    f.width = w, f.height = h;
    cases.push_back({"size_" + std::to_string(w) + "x" + std::to_string(h), f.Packed(), size});
  }
  for (uint16_t bits : {0, 2, 3, 48}) {
    BmpFile f = Packed8(1, 1, 2);
    f.bitCount = bits;
    // The table is cleared so that only the bit count makes the block invalid.
    f.clrUsed = 0, f.table.clear();
    cases.push_back({"bitcount_" + std::to_string(bits), f.Packed(),
                     L"TDwInternalDIB.LoadFromClipboardFormat: Invalid biBitCount"});
  }
  const BmpFile earlierFile = Packed8(4, 4, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDwInternalDIB dib(false);
    // A valid picture is loaded first, with its flag cleared. A refused load must then leave both
    // the stored bytes and PaletteChangedFlag exactly as they were.
    LoadPacked(dib, earlierFile.Packed());
    dib.PaletteChangedFlag = false;
    ExpectError<EDwDIBInvalidDIB>([&] { dib.LoadFromClipboardData(c.data.data(), c.data.size()); }, c.message, c.name);
    EXPECT_EQ(ClipboardBytes(dib), earlierFile.Packed());
    EXPECT_FALSE(dib.PaletteChangedFlag);
  }
  TDwInternalDIB dib(false);
  // A null pointer with a nonzero size is refused like a cut block.
  ExpectError<EDwDIBInvalidDIB>([&] { dib.LoadFromClipboardData(nullptr, 100); }, invalid);
}

}  // namespace
