// The reader on hand-made files: sample scaling, transparency, chunk handling
// and hostile input. Expected values follow the PNG format's definitions.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;
using hvl::EHvlPNG;

namespace {

// A 3x2 8-bit RGB picture with filter None rows.
const Bytes kRaw3x2 =
    Bytes("\0\x10\x20\x30\x40\x50\x60\x70\x80\x90", 10) + Bytes("\0\xa0\xb0\xc0\xd0\xe0\xf0\x01\x02\x03", 10);

// The result holds the signature and the IHDR of a 3x2, 8-bit, colour type 2 (RGB) picture.
// Callers append the remaining chunks.
PngFile Rgb3x2() { return std::move(PngFile().IHDR(3, 2, 8, 2)); }

}  // namespace

// Each depth's samples should spread over 0 to 255. For example, the 2-bit row byte 0x1b splits
// into 0, 1, 2, 3, which become 0, 85, 170, 255. The 4-bit samples 0, 15, 7, 10 are multiplied by
// 17, giving 0, 255, 119, 170. At 16 bits only the high byte is kept: 0x8001 gives 0x80. The grey
// tRNS and bKGD samples scale the same way, so 2-bit tRNS 2 becomes 0xAAAAAA and bKGD 1 becomes
// 0x555555.
TEST(PngRead, LowBitGreyIsScaledToTheFullRange) {
  struct Case {
    int depth;
    Bytes row;  // filter byte + one row of 4 pixels
    uint8_t pixels[4];
    unsigned trns, bkgd;
    int32_t transparent, background;
  } cases[] = {
      {1, Bytes("\0\x50", 2), {0, 255, 0, 255}, 1, 1, 0xFFFFFF, 0xFFFFFF},
      {2, Bytes("\0\x1b", 2), {0, 85, 170, 255}, 2, 1, 0xAAAAAA, 0x555555},
      {4, Bytes("\0\x0f\x7a", 3), {0, 255, 119, 170}, 15, 7, 0xFFFFFF, 0x777777},
      {8, Bytes("\0\x00\xff\x80\x01", 5), {0, 255, 128, 1}, 128, 1, 0x808080, 0x010101},
      {16, Bytes("\0\x00\x00\xff\xff\x80\x01\x01\x80", 9), {0, 255, 128, 1}, 0x8000, 0x0101, 0x808080, 0x010101},
  };
  for (const Case& c : cases) {
    PngFile f;
    // Word writes each sample as two big-endian bytes, as grey tRNS and bKGD carry them.
    f.IHDR(4, 1, c.depth, 0).Chunk("tRNS", Word(c.trns)).Chunk("bKGD", Word(c.bkgd)).Chunk("IDAT", Zlib(c.row)).IEND();
    Decoded d;
    Read(d, f.bytes);
    SCOPED_TRACE(c.depth);
    EXPECT_TRUE(d.reader.Grayscale);
    // 1-bit samples stay 1-bit, 2-bit and 4-bit samples are stored in 4-bit pixels, and 8-bit and
    // 16-bit samples in 8-bit pixels.
    EXPECT_EQ(d.image.BitCount, c.depth == 1 ? 1 : c.depth <= 4 ? 4 : 8);
    // The shift drops the alpha byte of R<<24|G<<16|B<<8|A. A grey value v times 0x010101 fills
    // all three colour bytes.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelRGBA(d.image, nullptr, false, x, 0) >> 8, c.pixels[x] * 0x010101u) << x;
    EXPECT_TRUE(d.image.Transparent);
    EXPECT_EQ(d.image.TransparentColor, c.transparent);
    EXPECT_EQ(d.reader.BackgroundColor, c.background);
  }
}

// The palette is red, green and blue. tRNS sets alpha for entries 0 and 1 only, so blue stays
// opaque.
TEST(PngRead, PaletteTransparencyBecomesAColourOrAMask) {
  const Bytes plte("\xff\0\0\0\xff\0\0\0\xff", 9);
  const Bytes idat = Zlib(Bytes("\0\x00\x01\x02", 4));
  {  // one fully transparent entry: a transparent colour, no alpha picture
    PngFile f;
    f.IHDR(3, 1, 8, 3).Chunk("PLTE", plte).Chunk("tRNS", Bytes("\xff\x00", 2)).Chunk("IDAT", idat).IEND();
    Decoded d;
    Read(d, f.bytes);
    EXPECT_FALSE(d.reader.HasAlpha);
    EXPECT_TRUE(d.image.Transparent);
    // The packing is red | green << 8 | blue << 16, so entry 1 (green) is 0x00FF00.
    EXPECT_EQ(d.image.TransparentColor, 0x00FF00);
  }
  {  // partial alpha: a mask of 255 - alpha
    PngFile f;
    f.IHDR(3, 1, 8, 3).Chunk("PLTE", plte).Chunk("tRNS", Bytes("\x80\x00", 2)).Chunk("IDAT", idat).IEND();
    Decoded d;
    Read(d, f.bytes);
    EXPECT_TRUE(d.reader.HasAlpha);
    EXPECT_FALSE(d.image.Transparent);
    // Red has alpha 0x80 and green alpha 0, both read back from the 255 - alpha mask; blue is
    // opaque.
    EXPECT_EQ(ToRGBA(d), (std::vector<uint32_t>{0xFF000080, 0x00FF0000, 0x0000FFFF}));
  }
}

// Of the pixel 1234 5678 9abc 40ff, the 24-bit picture keeps 0x12, 0x56 and 0x9a. The mask stores
// 255 - 0x40 = 0xBF.
TEST(PngRead, Rgba16KeepsTheHighBytes) {
  Bytes row("\0", 1);
  row += Bytes("\x12\x34\x56\x78\x9a\xbc\x40\xff", 8);
  PngFile f;
  f.IHDR(1, 1, 16, 6).Chunk("IDAT", Zlib(row)).IEND();
  Decoded d;
  Read(d, f.bytes);
  EXPECT_TRUE(d.reader.HasAlpha);
  EXPECT_EQ(d.image.BitCount, 24);
  EXPECT_EQ(ToRGBA(d)[0], 0x12569a40u);
  EXPECT_EQ(d.alpha.ScanLine(0)[0], 255 - 0x40);
}

// All five files must decode to the same six pixels, taken from the raw rows three bytes at a
// time, and none of them may yield a background.
TEST(PngRead, ChunkHandling) {
  const Bytes idat = Zlib(kRaw3x2);
  const std::vector<uint32_t> expect{0x102030FF, 0x405060FF, 0x708090FF, 0xa0b0c0FF, 0xd0e0f0FF, 0x010203FF};
  // The image data split over one-byte chunks with empty ones between them.
  PngFile split = Rgb3x2();
  for (size_t i = 0; i < idat.size(); ++i) {
    split.Chunk("IDAT", idat.substr(i, 1));
    // After zlib bytes 1, 4, 7 and so on, an empty IDAT is inserted between the one-byte chunks.
    if (i % 3 == 1) split.Chunk("IDAT", "");
  }
  split.IEND();
  // Zero-length ancillary chunks, unknown chunks and a broken CRC before the data; no IEND.
  PngFile odd = Rgb3x2();
  odd.Chunk("gAMA", "").Chunk("tEXt", "").Chunk("bKGD", "").Chunk("tRNS", "").Chunk("pHYs", "").Chunk("zzZz", "abc");
  odd.Chunk("sBIT", "").Chunk("tpNg", "").Chunk("IDAT", idat);
  // No IEND follows, so the last byte belongs to the IDAT's CRC. Flipping it must not stop the
  // rows from decoding.
  odd.bytes[odd.bytes.size() - 1] ^= 0x55;
  // Empty IDAT first.
  PngFile empty = Rgb3x2();
  empty.Chunk("IDAT", "").Chunk("IDAT", idat).IEND();
  // More image data than the rows take: the rest is not looked at.
  PngFile longer = Rgb3x2();
  longer.Chunk("IDAT", Zlib(kRaw3x2 + kRaw3x2.substr(0, 5))).IEND();
  // The checksum in a chunk of its own, the file cut inside it: the rows are whole.
  PngFile cut = Rgb3x2();
  // The file ends with the last four zlib bytes in a chunk of their own. Cutting 6 bytes removes
  // that chunk's 4-byte CRC and 2 of the checksum bytes, while the deflate data stays complete.
  cut.Chunk("IDAT", idat.substr(0, idat.size() - 4)).Chunk("IDAT", idat.substr(idat.size() - 4));
  cut.bytes.resize(cut.bytes.size() - 6);
  for (const Bytes& file : {split.bytes, odd.bytes, empty.bytes, longer.bytes, cut.bytes}) {
    Decoded d;
    Read(d, file);
    EXPECT_EQ(ToRGBA(d), expect);
    EXPECT_EQ(d.reader.BackgroundColor, -1);
  }
}

// The tIME payload is year 2024, month 2, day 29, 23:59 and second 60. Only the "Comment" texts
// end up in Comment, each followed by a pair of CRLFs except the last; the Title text does not
// appear.
TEST(PngRead, CommentsTimeBackgroundAndStreamPosition) {
  Bytes t = Word(2024);
  t += Bytes("\x02\x1d\x17\x3b\x3c", 5);
  PngFile f = Rgb3x2();
  f.Chunk("tEXt", Bytes("Comment\0first", 13))
      .Chunk("tEXt", Bytes("Title\0x", 7))
      .Chunk("tEXt", Bytes("Comment\0second", 14));
  f.Chunk("tIME", t).Chunk("IDAT", Zlib(kRaw3x2)).Chunk("bKGD", Word(1) + Word(2) + Word(3)).IEND();
  // end is the offset just past IEND. The reader must stop there and leave "trailing" unread.
  const size_t end = f.bytes.size();
  f.bytes += "trailing";
  TMemoryStream m;
  m.WriteBuffer(f.bytes.data(), f.bytes.size());
  m.SetPosition(0);
  hvl::THvlPNGReadStream r;
  hvl::THvlImage img;
  hvl::THvlPNGTime time{};
  r.TimeTarget = &time;
  std::vector<int> percents;
  bool ended = false;
  r.OnProgress = [&](hvl::THvlProgressStage stage, int percent, const std::wstring&) {
    percents.push_back(percent);
    ended = stage == hvl::THvlProgressStage::psEnding;
  };
  r.ReadGraphic(img, m);
  EXPECT_EQ(r.Comment, L"first\r\n\r\nsecond\r\n");
  EXPECT_EQ(time.Year, 2024);
  EXPECT_EQ(time.Second, 60);
  EXPECT_EQ(r.BackgroundColor, -1);  // bKGD after the image data is ignored
  EXPECT_EQ(m.Position(), int64_t(end));
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(ended);
  EXPECT_EQ(percents.back(), 100);
  // The progress percentages must strictly increase.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
}

TEST(PngRead, InterlacedOnePixelAndBackgroundWithoutPalette) {
  PngFile one;
  // A 1x1 picture has its one pixel in the first interlace pass, so a single filtered row is the
  // whole data.
  one.IHDR(1, 1, 8, 2, 1).Chunk("IDAT", Zlib(Bytes("\0\x11\x22\x33", 4))).IEND();
  Decoded d;
  Read(d, one.bytes);
  EXPECT_EQ(d.reader.Interlace, 1);
  EXPECT_EQ(ToRGBA(d)[0], 0x112233FFu);
  // bKGD before PLTE names an index of no palette: ignored.
  PngFile pal;
  // The bKGD index arrives before any palette and is dropped. Pixel index 1 reads entry (4, 5, 6).
  pal.IHDR(1, 1, 8, 3).Chunk("bKGD", Bytes("\x01", 1)).Chunk("PLTE", Bytes("\1\2\3\4\5\6", 6));
  pal.Chunk("IDAT", Zlib(Bytes("\0\x01", 2))).IEND();
  Decoded p;
  Read(p, pal.bytes);
  EXPECT_EQ(p.reader.BackgroundColor, -1);
  EXPECT_EQ(ToRGBA(p)[0], 0x040506FFu);
}

TEST(PngRead, HostileFilesEndWithTheReadersError) {
  const Bytes idat = Zlib(kRaw3x2);
  auto rgb = [] { return Rgb3x2(); };
  // The zlib stream holds only the first 10 bytes (one row), followed by 40 bytes that lie beyond
  // its end.
  Bytes junkAfterEnd = Zlib(kRaw3x2.substr(0, 10)) + Bytes(40, '\x07');  // ends after one row, input left over
  PngFile bigText = rgb();
  // The length field claims 0x7FFFFFF0 bytes, but the file ends after the 7 data bytes.
  bigText.Chunk("tEXt", "Comment", 0x7FFFFFF0);
  // Some offsets in the cases are derived as follows. The signature and the IHDR chunk take 8 + 25
  // = 33 bytes, so "truncated in data" keeps 8 bytes of the IDAT header and 10 of its data. The
  // IHDR payload starts at offset 16. A length of 0x80000000 is above the largest allowed length,
  // and 70000 squared is 4.9e9 pixels.
  struct Case {
    const char* name;
    Bytes file;
    const wchar_t* error;
  } cases[] = {
      {"not png", Bytes("\x89PNX\r\n\x1a\n", 8) + rgb().bytes.substr(8), L"PNG LoadStream: Not PNG Format"},
      {"empty", "", L"PNG LoadStream: Not PNG Format"},
      {"signature only", PngFile().bytes, L"Read Image (PNG): No Image Data"},
      {"header only", rgb().IEND().bytes, L"Read Image (PNG): No Image Data"},
      {"truncated in data", rgb().Chunk("IDAT", idat).bytes.substr(0, 33 + 8 + 10), L"Read Image (PNG): Read Error"},
      {"lying IDAT length", rgb().Chunk("IDAT", idat, 5000).bytes, L"Read Image (PNG): Read Error"},
      {"lying IHDR length", PngFile().Chunk("IHDR", rgb().bytes.substr(16, 13), 400).bytes,
       L"Read Image (PNG): No Image Data"},
      {"negative length", rgb().Chunk("gAMA", "", 0x80000000u).bytes, L"PNG LoadStream: Error Chunk Length"},
      {"short IHDR", PngFile().Chunk("IHDR", "abcde").bytes, L"Read Header(PNG): Error IHDR"},
      {"width 0", PngFile().IHDR(0, 5, 8, 2).Chunk("IDAT", idat).bytes, L"Read Header(PNG): Error Image Size"},
      {"height 0", PngFile().IHDR(5, 0, 8, 2).Chunk("IDAT", idat).bytes, L"Read Header(PNG): Error Image Size"},
      {"width 2^31", PngFile().IHDR(0x80000000u, 1, 8, 2).Chunk("IDAT", idat).bytes,
       L"Read Header(PNG): Error Image Size"},
      {"70000 squared", PngFile().IHDR(70000, 70000, 1, 0).Chunk("IDAT", idat).bytes,
       L"Read Header(PNG): Error Image Size"},
      {"huge, little data", PngFile().IHDR(6000, 6000, 8, 6).Chunk("IDAT", idat).IEND().bytes,
       L"Read Image (PNG): Read Error"},
      {"zlib ends early", rgb().Chunk("IDAT", Zlib(kRaw3x2.substr(0, 10))).IEND().bytes,
       L"Read Image (PNG): Read Error"},
      {"zlib ends, input left", rgb().Chunk("IDAT", junkAfterEnd).IEND().bytes, L"Read Image (PNG): Read Error"},
      {"not zlib", rgb().Chunk("IDAT", Bytes(30, '\xff')).IEND().bytes, L"Read Image (PNG): Read Error"},
      {"other chunk inside data",
       rgb().Chunk("IDAT", idat.substr(0, 6)).Chunk("tEXt", "a").Chunk("IDAT", idat.substr(6)).bytes,
       L"Read Image (PNG): Read Error"},
      {"filter type 5", rgb().Chunk("IDAT", Zlib(Bytes("\5", 1) + kRaw3x2.substr(1))).IEND().bytes,
       L"Read Image (PNG): Read Error"},
      {"IDAT before IHDR", PngFile().Chunk("IDAT", idat).IHDR(3, 2, 8, 2).bytes, L"Read Header(PNG): IDAT before IHDR"},
      {"two IHDR", rgb().IHDR(3, 2, 8, 2).bytes, L"Read Header(PNG): appear two IHDR"},
      {"palette without PLTE", PngFile().IHDR(1, 1, 8, 3).Chunk("IDAT", Zlib(Bytes(2, '\0'))).bytes,
       L"Read Header(PNG): not found PLTE"},
      {"colour type 5", PngFile().IHDR(1, 1, 8, 5).bytes, L"Read Header(PNG): Error ColorType"},
      {"grey depth 3", PngFile().IHDR(1, 1, 3, 0).bytes, L"Read Header(PNG): Error Bitdepth"},
      {"grey alpha depth 4", PngFile().IHDR(1, 1, 4, 4).bytes, L"Read Header(PNG): not Use AlphaChannel"},
      {"rgb depth 4", PngFile().IHDR(1, 1, 4, 2).bytes, L"Read Header(PNG): Error BitDepth"},
      {"palette depth 16", PngFile().IHDR(1, 1, 16, 3).bytes, L"Read Header(PNG): Error BitDepth"},
      {"text longer than the file", bigText.bytes, L"Read Image (PNG): No Image Data"},
  };
  // Each file must fail with exactly its listed message; "(no error)" means the read succeeded.
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.file), c.error) << c.name;
}
