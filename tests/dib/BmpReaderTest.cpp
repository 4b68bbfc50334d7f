// The BMP reader and writer of the DIB storage, on files built field by field.
#include <gtest/gtest.h>

#include <climits>

#include "DibTestUtil.h"

using namespace dibtest;

namespace {

// Gives table entry i as three channels, each computed from i and cut to 0..255 by the mask, so
// the expected colour of an indexed pixel can be recomputed from its index alone; for example, i =
// 1 gives (48, 98, 253).
Rgb PaletteColor(int i) { return MakeRGB((i * 37 + 11) & 255, (i * 91 + 7) & 255, (i * 53 + 200) & 255); }

// Builds an n-entry colour table from PaletteColor, used both as the file's table and as the table
// the storage must hold; n = 0 gives an empty table.
std::vector<Rgb> Palette(int n) {
  std::vector<Rgb> t;
  for (int i = 0; i < n; ++i) t.push_back(PaletteColor(i));
  return t;
}

// The index of pixel (x, y) stays below `colors` because of the modulo; for example, (2, 1) with 5
// colours gives (6 + 7) % 5 = 3.
uint32_t Index(int x, int y, int colors) { return uint32_t(x * 3 + y * 7) % uint32_t(colors); }
// Red and green are not masked, so they fit a byte only for x up to 6 and y up to 4, which the
// 24-bit pictures built here keep to.
Rgb TrueColor(int x, int y) { return MakeRGB(x * 40 + 10, y * 60 + 5, (x * y * 17 + 99) & 255); }

// An indexed picture of `colors` table entries.
BmpFile Indexed(int bitCount, int width, int height, int colors, bool topDown = false) {
  BmpFile f;
  f.width = width;
  // A negative height marks rows stored top to bottom, and EncodeRows is given the same order
  // through `topDown`.
  f.height = topDown ? -height : height;
  f.bitCount = uint16_t(bitCount);
  // clrUsed is the exact table size, so a short table such as 5 entries for 4 bits is written as
  // such.
  f.clrUsed = uint32_t(colors);
  f.table = Palette(colors);
  f.bits = EncodeRows(uint32_t(bitCount), width, height, topDown, [&](int x, int y) { return Index(x, y, colors); });
  return f;
}

// No table is set, so clrUsed keeps BmpFile's default.
BmpFile True24(int width, int height, bool topDown = false) {
  BmpFile f;
  f.width = width;
  f.height = topDown ? -height : height;
  f.bitCount = 24;
  f.bits = EncodeRows(24, width, height, topDown, TrueColor);
  return f;
}

// A 16- or 32-bit picture whose channels are (r, g, b) values of the given
// widths in bits, packed by `pack`; what the reader must give is v x 255 div
// (2^bits - 1) for each channel, as a 24-bit picture in the same row order.
struct BitFieldPicture {
  // The file handed to the reader.
  BmpFile file;
  // The 24-bit BMP the storage must hold after loading `file`, and the writer must give back.
  BmpFile stored;
  // The expected colour at (x, y), after scaling to 8 bits.
  std::function<Rgb(int, int)> pixel;
};

BitFieldPicture BitFields(int bitCount, uint32_t compression, std::vector<uint32_t> masks, int rBits, int gBits,
                          int bBits, int width, int height, bool topDown,
                          std::function<uint32_t(uint32_t, uint32_t, uint32_t)> pack) {
  // Channel value from position and salt, cut to `bits` by the modulo; the salts 1, 5 and 9 keep
  // r, g and b apart, so x = 1, y = 0, salt 1 and 5 bits give 8.
  auto chan = [](int x, int y, int salt, int bits) { return uint32_t(x * 7 + y * 3 + salt) % (1u << bits); };
  // Widens a channel to 8 bits, rounding down: a 5-bit value of 8 gives 2040 / 31 = 65, and 31
  // gives 255.
  auto scaled = [](uint32_t v, int bits) { return v * 255 / ((1u << bits) - 1); };
  BitFieldPicture p;
  p.file.width = width;
  p.file.height = topDown ? -height : height;
  p.file.bitCount = uint16_t(bitCount);
  p.file.compression = compression;
  p.file.masks = masks;
  // `pack` alone decides where each channel lands in the pixel word; the masks only tell the
  // reader where to look.
  p.file.bits = EncodeRows(uint32_t(bitCount), width, height, topDown, [=](int x, int y) {
    return pack(chan(x, y, 1, rBits), chan(x, y, 5, gBits), chan(x, y, 9, bBits));
  });
  p.pixel = [=](int x, int y) {
    return MakeRGB(scaled(chan(x, y, 1, rBits), rBits), scaled(chan(x, y, 5, gBits), gBits),
                   scaled(chan(x, y, 9, bBits), bBits));
  };
  // `stored` starts as a copy of `file` so the dimensions, row order and header fields carry over,
  // and then becomes uncompressed 24-bit without masks.
  p.stored = p.file;
  p.stored.bitCount = 24;
  p.stored.compression = 0;
  p.stored.masks.clear();
  // Rows are re-encoded from the expected colours in the file's own row order.
  p.stored.bits = EncodeRows(24, width, height, topDown, p.pixel);
  return p;
}

struct ReadCase {
  std::string name;
  BmpFile file;
  BmpFile stored;                      // the storage's content, as the BMP the writer must give
  std::function<Rgb(int, int)> pixel;  // null for compressed pictures
};

std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  // For files that are kept as they are, `stored` equals `file`, including any set bfSize and
  // bfOffBits, so the writer must give back the same bytes.
  auto same = [&](std::string name, BmpFile f, std::function<Rgb(int, int)> pixel) {
    cases.push_back({std::move(name), f, f, std::move(pixel)});
  };
  // Expected colour of an indexed pixel is the table entry at its index.
  auto indexedPixel = [](int colors) { return [=](int x, int y) { return PaletteColor(int(Index(x, y, colors))); }; };

  // Written back byte for byte.
  same("1bit", Indexed(1, 9, 3, 2), indexedPixel(2));
  // The table is shorter than the 16 entries a 4-bit picture can address.
  same("4bit", Indexed(4, 5, 3, 16), indexedPixel(16));
  same("4bit_5colors", Indexed(4, 7, 2, 5), indexedPixel(5));
  same("8bit", Indexed(8, 7, 3, 256), indexedPixel(256));
  same("8bit_topdown", Indexed(8, 6, 4, 40, true), indexedPixel(40));
  same("24bit", True24(5, 3), TrueColor);
  same("24bit_topdown", True24(5, 3, true), TrueColor);
  {
    BmpFile f = True24(2, 2);
    f.bits.insert(f.bits.end(), {1, 2, 3, 4, 5, 6});  // bytes behind the rows are part of the bits
    same("24bit_trailing_bytes", f, TrueColor);
  }
  {
    // RLE8, 4 x 2: a run of four 1s, end of line; an absolute run 2 3 2 3; end of picture.
    BmpFile f;
    f.width = 4, f.height = 2, f.bitCount = 8, f.compression = BI_RLE8, f.clrUsed = 4, f.table = Palette(4);
    f.bits = {4, 1, 0, 0, 0, 4, 2, 3, 2, 3, 0, 1};
    same("rle8", f, nullptr);
    // RLE4, 4 x 2: runs of 1 2 1 2 and 3 4 3 4.
    f.bitCount = 4, f.compression = BI_RLE4;
    // Each byte after a count holds two indices, high nibble first, so 4, 0x12 gives 1 2 1 2; 0 0
    // ends the line and 0 1 ends the picture.
    f.bits = {4, 0x12, 0, 0, 4, 0x34, 0, 1};
    same("rle4", f, nullptr);
  }

  // Stored differently from the file.
  auto differs = [&](std::string name, BmpFile f, std::function<void(BmpFile&)> toStored,
                     std::function<Rgb(int, int)> pixel) {
    // bfSize and bfOffBits are left unset in the expected file, so its header carries what Build
    // gives for unset fields instead of the file's own values.
    BmpFile s = f;
    s.bfSize.reset();
    s.bfOffBits.reset();
    toStored(s);
    cases.push_back({std::move(name), f, s, std::move(pixel)});
  };
  {
    BmpFile f = Indexed(8, 5, 3, 256);
    f.clrUsed = 0;  // 0 means all 256 entries of an 8-bit table
    differs(
        "8bit_clrused0", f, [](BmpFile& s) { s.clrUsed = 256; }, indexedPixel(256));
    BmpFile g = Indexed(4, 5, 3, 16);
    g.clrUsed = 0;
    differs(
        "4bit_clrused0", g, [](BmpFile& s) { s.clrUsed = 16; }, indexedPixel(16));
  }
  {
    BmpFile f = Indexed(8, 5, 3, 256);
    f.clrUsed = 300;  // 44 entries more than an 8-bit picture can use: skipped
    for (int i = 256; i < 300; ++i) f.table.push_back(0xABCDEF);
    differs(
        "8bit_clrused300", f,
        [](BmpFile& s) {
          s.clrUsed = 256;
          // The 44 extra entries are dropped along with the count.
          s.table.resize(256);
        },
        indexedPixel(256));
  }
  {
    BmpFile f = True24(3, 2);
    // Each zero resolution is held as 3780, while a nonzero xRes is kept as read, as the next case
    // shows.
    f.xRes = 0, f.yRes = 0;
    differs(
        "zero_resolutions", f, [](BmpFile& s) { s.xRes = s.yRes = 3780; }, TrueColor);
    f = True24(3, 2);
    f.yRes = 0;
    differs(
        "zero_y_resolution", f, [](BmpFile& s) { s.yRes = 3780; }, TrueColor);
  }
  for (int bits : {1, 4, 8}) {
    const int colors = 1 << bits;
    BmpFile f = Indexed(bits, 6, 3, colors);
    // A 12-byte header is widened to the 40-byte one in storage, with both resolutions set to
    // 3780.
    f.headerSize = 12;
    differs(
        "os2_" + std::to_string(bits) + "bit", f,
        [](BmpFile& s) {
          s.headerSize = 40;
          s.xRes = s.yRes = 3780;
        },
        indexedPixel(colors));
  }
  {
    BmpFile f = True24(5, 2);
    f.headerSize = 12;
    differs(
        "os2_24bit", f,
        [](BmpFile& s) {
          s.headerSize = 40;
          s.xRes = s.yRes = 3780;
        },
        TrueColor);
  }
  {
    // A bfSize that overstates the file: the rows are all there and are kept.
    BmpFile f = True24(3, 3);
    f.bfSize = 100000;
    differs(
        "24bit_bfsize_too_large", f, [](BmpFile&) {}, TrueColor);
    // A bfSize below bfOffBits, and one that leaves out part of the rows.
    f.bfSize = 0;
    differs(
        "24bit_bfsize_zero", f, [](BmpFile&) {}, TrueColor);
    // This covers only 5 row bytes, yet all rows are expected, so bfSize never shortens
    // uncompressed rows.
    f.bfSize = 54 + 5;
    differs(
        "24bit_bfsize_short", f, [](BmpFile&) {}, TrueColor);
    // An RLE stream is as long as bfSize says, within the bytes present.
    BmpFile r;
    r.width = 4, r.height = 2, r.bitCount = 8, r.compression = BI_RLE8, r.clrUsed = 2, r.table = Palette(2);
    // A run of four 1s, end of line, a run of four 0s, end of picture.
    r.bits = {4, 1, 0, 0, 4, 0, 0, 1};
    // Far past the real end, so the stream is cut at the bytes present.
    r.bfSize = 0xFFFFFF00u;
    differs(
        "rle8_bfsize_huge", r, [](BmpFile&) {}, nullptr);
    // Unlike bfSize 0 for uncompressed rows, all 8 stream bytes are expected to be kept here too.
    r.bfSize = 0;
    differs(
        "rle8_bfsize_zero", r, [](BmpFile&) {}, nullptr);
    // The file header, the info header and a two-entry table of 4 bytes each are followed by 4
    // stream bytes; the expected storage keeps just those 4.
    r.bfSize = 14 + 40 + 8 + 4;  // only the first four bytes of the stream
    differs(
        "rle8_bfsize_part", r, [](BmpFile& s) { s.bits.resize(4); }, nullptr);
  }

  // 16 and 32 bits, converted to 24 bits.
  auto p555 = [](uint32_t r, uint32_t g, uint32_t b) { return r << 10 | g << 5 | b; };
  auto p565 = [](uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; };
  // The 0xA5 top byte sits outside every channel, and the expected colours never depend on it, so
  // the reader must ignore those bits.
  auto p888 = [](uint32_t r, uint32_t g, uint32_t b) { return 0xA5000000u | r << 16 | g << 8 | b; };
  auto bitFieldCase = [&](std::string name, BitFieldPicture p) {
    cases.push_back({std::move(name), p.file, p.stored, p.pixel});
  };
  // Without masks, a 16-bit picture is read as three 5-bit channels.
  bitFieldCase("16bit_rgb", BitFields(16, BI_RGB, {}, 5, 5, 5, 5, 3, false, p555));
  bitFieldCase("16bit_rgb_topdown", BitFields(16, BI_RGB, {}, 5, 5, 5, 3, 4, true, p555));
  bitFieldCase("16bit_bitfields_555",
               BitFields(16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 5, 5, 5, 6, 3, false, p555));
  bitFieldCase("16bit_bitfields_565",
               BitFields(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 5, 3, false, p565));
  bitFieldCase("16bit_bitfields_565_topdown",
               BitFields(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 1, 3, true, p565));
  bitFieldCase("32bit_rgb", BitFields(32, BI_RGB, {}, 8, 8, 8, 5, 3, false, p888));
  bitFieldCase("32bit_bitfields_888",
               BitFields(32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}, 8, 8, 8, 4, 3, false, p888));
  // Swapped masks put blue in the high byte, and the pack lambda places it there to match.
  bitFieldCase("32bit_bitfields_bgr",
               BitFields(32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}, 8, 8, 8, 3, 2, false,
                         [](uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }));
  bitFieldCase("32bit_rgb_topdown", BitFields(32, BI_RGB, {}, 8, 8, 8, 3, 5, true, p888));
  {
    // 10-bit channels keep their top 8 bits.
    BitFieldPicture p = BitFields(32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}, 8, 8, 8, 3, 2, false,
                                  [](uint32_t r, uint32_t g, uint32_t b) { return r << 22 | g << 12 | b << 2; });
    bitFieldCase("32bit_bitfields_101010", p);
  }
  {
    // A 16-bit file with a colour table keeps the table, moved over the masks.
    BitFieldPicture p = BitFields(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 3, 2, false, p565);
    // Both sides carry the 3-entry table, so it must survive the conversion to 24 bits.
    p.file.clrUsed = p.stored.clrUsed = 3;
    p.file.table = p.stored.table = Palette(3);
    bitFieldCase("16bit_bitfields_with_table", p);
  }
  return cases;
}

// Checks the storage against `stored`: the dimensions (with the height made positive), the 40 raw
// info-header bytes against InfoHeader(), all 256 colour slots (past the table they must be zero,
// and every reserved byte zero), then the size and content of the bits.
void ExpectStoredAs(const TDwInternalDIB& dib, const BmpFile& stored, const std::string& name) {
  SCOPED_TRACE(name);
  const int32_t absHeight = stored.height < 0 ? -stored.height : stored.height;
  EXPECT_EQ(dib.Width, stored.width);
  EXPECT_EQ(dib.Height, absHeight);
  const Bytes header = stored.InfoHeader();
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&dib.Infos.Header),
                  reinterpret_cast<const uint8_t*>(&dib.Infos.Header) + 40),
            header);
  for (size_t i = 0; i < 256; ++i) {
    const RGBQUAD& q = dib.Infos.Colors[i];
    const Rgb want = i < stored.table.size() ? stored.table[i] : 0;  // entries past the table are 0
    // ASSERT stops at the first wrong slot instead of reporting up to 256 failures.
    ASSERT_EQ(MakeRGB(q.rgbRed, q.rgbGreen, q.rgbBlue), want) << "colour " << i;
    ASSERT_EQ(q.rgbReserved, 0) << "colour " << i;
  }
  ASSERT_EQ(dib.Infos.BitsSize, stored.bits.size());
  EXPECT_EQ(Bytes(dib.Infos.Bits, dib.Infos.Bits + dib.Infos.BitsSize), stored.bits);
}

// For each accepted file this loads it, checks the storage and the colour of every pixel where one
// is known, compares the writer's output with `stored` built, then reloads that output.
TEST(BmpReader, TableOfFiles) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    TDwInternalDIB dib(false);
    const Bytes file = c.file.Build();
    ASSERT_NO_THROW(Load(dib, file));
    ExpectStoredAs(dib, c.stored, c.name);
    // Every successful load is expected to set the flag.
    EXPECT_TRUE(dib.PaletteChangedFlag);
    if (c.pixel) {
      for (int y = 0; y < dib.Height; ++y)
        for (int x = 0; x < dib.Width; ++x) ASSERT_EQ(PixelRGB(dib, x, y), c.pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(Save(dib), c.stored.Build());
    // What the writer gives reads back to the same content.
    TDwInternalDIB again(true);
    // Reloading into a second storage shows the written bytes read back to the same content, not
    // only that they match byte for byte.
    Load(again, Save(dib));
    ExpectStoredAs(again, c.stored, c.name + " (written back)");
  }
}

TEST(BmpReader, PixelFormatsOfReadFiles) {
  struct {
    BmpFile file;
    TDwPixelFormat format;
  } cases[] = {
      {Indexed(1, 3, 2, 2), dpf1Bit},
      {Indexed(4, 3, 2, 16), dpf4Bit},
      {Indexed(8, 3, 2, 256), dpf8Bit},
      {True24(3, 2), dpf24Bit},
      {BitFields(16, BI_RGB, {}, 5, 5, 5, 3, 2, false, [](uint32_t, uint32_t, uint32_t) { return 0u; }).file, dpf24Bit},
  };
  for (auto& c : cases) {
    TDwInternalDIB dib(false);
    Load(dib, c.file.Build());
    EXPECT_EQ(dib.GetPixelFormat(), c.format);
  }
  // RLE is kept compressed and says so.
  for (auto [bits, compression, format] : {std::tuple{8, BI_RLE8, dpf8BitRLE}, std::tuple{4, BI_RLE4, dpf4BitRLE}}) {
    BmpFile f;
    f.width = 2, f.height = 1, f.bitCount = uint16_t(bits), f.compression = uint32_t(compression);
    // A run of two 1s, then end of picture.
    f.bits = {2, 1, 0, 1};
    // A full table for the bit count, so that only the compression decides the format.
    f.table.resize(size_t(BitCountToColors(bits)));
    TDwInternalDIB dib(false);
    Load(dib, f.Build());
    EXPECT_EQ(dib.GetPixelFormat(), format);
  }
}

// Even when the file's clrUsed is 0, the writer writes the full 1024-byte table, and its bfSize
// equals the length of its output.
TEST(BmpReader, WriterGivesTheFileHeaderOfThePart) {
  BmpFile f = Indexed(8, 5, 3, 256);
  f.clrUsed = 0;
  TDwInternalDIB dib(false);
  Load(dib, f.Build());
  const Bytes out = Save(dib);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  EXPECT_EQ(Get32(out, 10), 1078u);         // 54 + 1024
  EXPECT_EQ(Get32(out, 2), 1078u + 8 * 3);  // rows of 8 bytes
  EXPECT_EQ(Get32(out, 6), 0u);             // reserved fields
  EXPECT_EQ(out.size(), size_t(Get32(out, 2)));
}

TEST(BmpReader, ReadsFromTheStreamPosition) {
  const Bytes file = True24(3, 2).Build();
  // Seven filler bytes come before the file, and the stream is placed at its start.
  Bytes shifted(7, 0xEE);
  shifted.insert(shifted.end(), file.begin(), file.end());
  TReadOnlyMemoryStream s(shifted.data(), shifted.size());
  s.SetPosition(7);
  TDwInternalDIB dib(false);
  dib.LoadFromStream(s);
  // A right pixel shows the offsets were taken from the stream position, not from position 0.
  EXPECT_EQ(PixelRGB(dib, 2, 1), TrueColor(2, 1));
  // After a load the stream stands at the end of the file's rows.
  EXPECT_EQ(s.Position(), int64_t(shifted.size()));
}

struct Refusal {
  std::string name;
  Bytes file;
  std::wstring message;
  // Selects which exception type the refused load must throw.
  enum Kind { InvalidDIB, InvalidFile, ReadError } kind;
};

// Returns a copy of b with one byte replaced; `at` must lie inside b.
Bytes WithByte(Bytes b, size_t at, uint8_t v) {
  b[at] = v;
  return b;
}

// Builds the files the reader must refuse, each with the exact message and exception kind
// expected.
std::vector<Refusal> Refusals() {
  const std::wstring headerSize = L"TDwInternalDIB.LoadFromStream: Invalid Bitmap Header Size";
  const std::wstring offBits = L"TDwInternalDIB.LoadFromFile: bfOffBits is too small";
  const std::wstring size = L"TDwInternalDIB.LoadFromStream: Invalid Width or Height";
  const std::wstring masks = L"TDwInternalDIB.LoadFromStream: Invalid Masks";
  const std::wstring read = L"Stream read error";
  std::vector<Refusal> r;
  auto add = [&](std::string name, BmpFile f, std::wstring message, Refusal::Kind kind = Refusal::InvalidDIB) {
    r.push_back({std::move(name), f.Build(), std::move(message), kind});
  };
  // Each of these header sizes is refused; only 12 and 40 appear among the accepted files.
  for (uint32_t hs : {108u, 124u, 64u, 0u, 41u}) {
    BmpFile f = True24(2, 2);
    f.headerSize = hs;
    add("header_size_" + std::to_string(hs), f, headerSize);
  }
  // Changing either of the two signature bytes is refused as an invalid file rather than an
  // invalid DIB.
  r.push_back({"bad_signature", WithByte(True24(2, 2).Build(), 1, 'A'),
               L"TDwInternalDIB.LoadFromFile: File type is invalid", Refusal::InvalidFile});
  r.push_back({"ba_signature", WithByte(True24(2, 2).Build(), 0, 'M'),
               L"TDwInternalDIB.LoadFromFile: File type is invalid", Refusal::InvalidFile});
  {
    BmpFile f = Indexed(8, 4, 2, 256);
    // One byte short of a full 256-entry table of 4-byte entries.
    f.bfOffBits = 54 + 1023;
    add("offbits_inside_table", f, offBits);
    f = Indexed(8, 4, 2, 256);
    f.clrUsed = 0x40000001;  // a table larger than any file: no 32-bit wrap
    f.bfOffBits = 54 + 1024;
    add("offbits_huge_table", f, offBits);
    BmpFile b =
        BitFields(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 3, 2, false, [](uint32_t, uint32_t, uint32_t) {
          return 0u;
        }).file;
    b.bfOffBits = 54;  // masks left out of the count
    add("offbits_without_masks", b, offBits);
    BmpFile o = Indexed(4, 4, 2, 16);
    o.headerSize = 12;
    // One byte short of sixteen three-byte entries after a 12-byte header.
    o.bfOffBits = 14 + 12 + 47;
    add("offbits_os2", o, offBits);
  }
  // Zero, negative widths, INT_MIN heights and sizes over 2^28 pixels, such as 20000 x 20000 = 4e8
  // or a top-down height of 2^28 + 1, are refused.
  for (auto [w, h] :
       {std::pair{0, 2}, std::pair{2, 0}, std::pair{-3, 2}, std::pair{INT_MIN, 1}, std::pair{INT_MAX, 1},
        std::pair{1, INT_MIN}, std::pair{20000, 20000}, std::pair{(1 << 28) + 1, 1}, std::pair{1, -(1 << 28) - 1}}) {
    BmpFile f = True24(1, 1);
    f.width = w, f.height = h;
    add("size_" + std::to_string(w) + "x" + std::to_string(h), f, size);
  }
  {
    // 2^28 pixels of 32 bits would be 1 GiB of source rows: allowed as a size,
    // but the file does not hold them.
    BmpFile f = True24(1, 1);
    // 2^14 x 2^14 = 2^28 pixels passes the size check, so the failure comes from the absent rows.
    f.bitCount = 32, f.width = 1 << 14, f.height = 1 << 14;
    add("32bit_huge_without_rows", f, read, Refusal::ReadError);
    // 16000 x 16000 = 2.56e8 pixels is under 2^28 and is top-down.
    f.bitCount = 24, f.width = 16000, f.height = -16000;
    add("24bit_huge_without_rows", f, read, Refusal::ReadError);
    f.compression = BI_RLE8, f.bitCount = 8, f.table.resize(256);
    // 2^28 + 2^14 pixels is refused as a size even though RLE rows would be small.
    f.width = 1 << 14, f.height = (1 << 14) + 1;
    add("rle8_over_pixel_limit", f, size);
    BmpFile o = Indexed(8, 1, 1, 256);
    o.headerSize = 12;
    // The 12-byte header refuses a zero width in the same way.
    o.width = 0;
    add("os2_zero_width", o, size);
  }
  {
    auto zero = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    // A zero mask for any channel is refused.
    add("zero_red_mask", BitFields(16, BI_BITFIELDS, {0, 0x07E0, 0x001F}, 5, 6, 5, 2, 2, false, zero).file, masks);
    add("zero_blue_mask", BitFields(32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0}, 8, 8, 8, 2, 2, false, zero).file, masks);
    // Another compression takes the masks from the (absent, hence cleared) table.
    BmpFile f = BitFields(16, BI_RGB, {}, 5, 5, 5, 2, 2, false, zero).file;
    f.compression = BI_RLE8;
    add("16bit_rle8_no_masks", f, masks);
  }
  for (uint16_t bits : {0, 2, 3, 7, 9, 48}) {
    BmpFile f = True24(2, 2);
    f.bitCount = bits;
    add("bitcount_" + std::to_string(bits), f, L"TDwInternalDIB.LoadFromStream: Invalid BitCout");
  }
  // A 12-byte header refuses 16 and 32 bits, which the 40-byte header accepts, and its message
  // differs from the one above.
  for (uint16_t bits : {16, 32, 2}) {
    BmpFile f = True24(2, 2);
    f.headerSize = 12;
    f.bitCount = bits;
    add("os2_bitcount_" + std::to_string(bits), f, L"TDwInternalDIB.LoadFromStream: Invalid BitCount");
  }
  {
    // Truncated files end with the stream's read error.
    const Bytes full = True24(5, 3).Build();
    // Cuts fall at the start, inside and at the end of the file header, inside the info header,
    // one byte before the rows, and one byte before the end of the rows.
    for (size_t n : {size_t(0), size_t(10), size_t(14), size_t(20), size_t(53), full.size() - 1}) {
      r.push_back({"truncated_24bit_" + std::to_string(n), Bytes(full.begin(), full.begin() + long(n)), read,
                   Refusal::ReadError});
    }
    const Bytes table = Indexed(8, 2, 2, 256).Build();
    // 300 bytes ends inside the 1024-byte table after the 54 header bytes.
    r.push_back({"truncated_table", Bytes(table.begin(), table.begin() + 300), read, Refusal::ReadError});
    const Bytes p16 =
        BitFields(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 5, 4, false, [](uint32_t, uint32_t, uint32_t) {
          return 0u;
        }).file.Build();
    r.push_back({"truncated_16bit_rows", Bytes(p16.begin(), p16.end() - 1), read, Refusal::ReadError});
    // An offset that points past the end of the file.
    BmpFile f = True24(2, 2);
    // An offset past the end of the file ends in a read error, not a header error.
    f.bfOffBits = 5000;
    add("offbits_past_end", f, read, Refusal::ReadError);
  }
  return r;
}

// A valid 3 x 2 picture is loaded first, so each refusal can be checked to leave it untouched: the
// same bits pointer, the same size, the flag still clear and the same written bytes.
TEST(BmpReader, Refusals) {
  const Bytes earlier = Indexed(8, 3, 2, 256).Build();
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    TDwInternalDIB dib(false);
    Load(dib, earlier);
    // Cleared so that a refused load that set it would be caught.
    dib.PaletteChangedFlag = false;
    const uint8_t* bits = dib.Infos.Bits;
    auto load = [&] { Load(dib, c.file); };
    switch (c.kind) {
      case Refusal::InvalidDIB: ExpectError<EDwDIBInvalidDIB>(load, c.message, c.name); break;
      case Refusal::InvalidFile: ExpectError<EDwDIBInvalidDIBFile>(load, c.message, c.name); break;
      case Refusal::ReadError: ExpectError<EReadError>(load, c.message, c.name); break;
    }
    // The storage keeps its earlier content.
    EXPECT_EQ(dib.Infos.Bits, bits);
    EXPECT_EQ(dib.Width, 3);
    EXPECT_EQ(dib.Height, 2);
    EXPECT_FALSE(dib.PaletteChangedFlag);
    EXPECT_EQ(Save(dib), earlier);
  }
}

}  // namespace
