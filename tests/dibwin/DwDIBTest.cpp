// TDwDIB under the system: sharing and copy on write, pixels, the setters that
// blank, palettes, bitmaps in and out, drawing (also through halftones), the
// canvas on the bits, progress reports and the registrations.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "DibTestUtil.h"
#include "GfxTestUtil.h"
#include "dib/DwDIB.h"
#include "dib/DwDIBHalftone.h"

using dibtest::BmpFile;
using dibtest::EncodeRows;
using dibtest::ExpectError;

namespace {

// A picture loaded from a hand-made BMP file.
void LoadBmp(TDwDIB& pic, const BmpFile& f) {
  // The file bytes stay in a local for the whole load, since the stream is built from their
  // address and size.
  const dibtest::Bytes file = f.Build();
  TReadOnlyMemoryStream s(file.data(), file.size());
  pic.LoadFromStream(s);
}

// A 24-bit picture with a distinct colour at every pixel ($RRGGBB from the seed).
void LoadRandom24(TDwDIB& pic, int width, int height, uint32_t seed, bool topDown = false) {
  // A fixed seed makes the picture the same on every run, so a test can rebuild or compare it;
  // each colour is masked to 24 bits.
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(width) * height);
  for (auto& v : px) v = rng() & 0xFFFFFF;
  BmpFile f;
  f.width = width;
  // A negative height marks the BMP as top-down; Height() still reports the positive count, as
  // PixelsCountRowsFromTheTop checks.
  f.height = topDown ? -height : height;
  f.bitCount = 24;
  // The lambda reads px row-major, so pixel (x, y) gets px[y * width + x]; the topDown flag passed
  // to EncodeRows matches the sign of f.height.
  f.bits = EncodeRows(24, width, height, topDown, [&](int x, int y) { return px[size_t(y) * width + x]; });
  LoadBmp(pic, f);
}

// The colour of a pixel as $RRGGBB, through the colour table for indexed pictures.
uint32_t ColorAt(const TDwDIB& pic, int x, int y) { return dibtest::PixelRGB(pic.DIB(), x, y); }

// A 24-bit TBitmap filled with one colour.
std::unique_ptr<TBitmap> FilledBitmap(int width, int height, TColor color) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf24bit);
  bmp->SetSize(width, height);
  bmp->Canvas().Brush.SetColor(color);
  bmp->Canvas().FillRect(RECT{0, 0, width, height});
  // GdiFlush sends any drawing GDI still holds for this thread, so later pixel reads see the fill.
  GdiFlush();
  return bmp;
}

// Tells whether a handle was deleted: a deleted palette handle no longer reports OBJ_PAL.
bool PaletteAlive(HPALETTE p) { return GetObjectType(p) == OBJ_PAL; }

TEST(DwDIB, NewPictureIsOneBlackPixelOfEightBits) {
  TDwDIB pic;
  EXPECT_EQ(pic.Width(), 1);
  EXPECT_EQ(pic.Height(), 1);
  EXPECT_EQ(pic.BitCount(), 8);
  // Even a 1 x 1 picture of 8 bits carries a full table of 256 entries.
  EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, 256u);
  EXPECT_FALSE(pic.Empty());
  EXPECT_EQ(pic.KeyColor, clWhite);
  EXPECT_EQ(pic.ConvertQuality, cqLow);
  EXPECT_EQ(pic.DrawMode(), dmNormal);
  // Follows DIBUseFileMappingDefault, which CanvasPaintsIntoTheBits sets false only around one
  // construction and then restores.
  EXPECT_TRUE(pic.UseFileMapping());
  EXPECT_TRUE(pic.PaletteModified);
  EXPECT_EQ(pic.ClipboardFormat(), UINT(CF_DIB));
}

TEST(DwDIB, CopiesShareStorageAndCopyOnWrite) {
  TDwDIB a, b;
  LoadRandom24(a, 5, 4, 1);
  a.KeyColor = clRed;
  a.ConvertQuality = cqHigh;
  a.SetDrawMode(dm1BitHalftone);
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  // Assign shares the storage instead of copying the bits: both pictures hold the same
  // TDwInternalDIB, counted twice, and the drawing settings come along; b's OnChange fires once.
  b.Assign(&a);
  EXPECT_EQ(&a.DIB(), &b.DIB());
  EXPECT_EQ(a.DIB().RefCount, 2);
  EXPECT_EQ(b.KeyColor, clRed);
  EXPECT_EQ(b.ConvertQuality, cqHigh);
  EXPECT_EQ(b.DrawMode(), dm1BitHalftone);
  EXPECT_EQ(changes, 1);
  // A picture assigned to itself changes neither the count nor the notifications.
  b.Assign(&b);  // itself: nothing
  EXPECT_EQ(a.DIB().RefCount, 2);
  EXPECT_EQ(changes, 1);

  // A pixel written into one leaves the other as it was.
  const TColor before = a.Pixels(2, 1);
  // Writing into shared storage first gives b its own copy, so both counts drop back to 1 and a
  // keeps its old pixel.
  b.SetPixels(2, 1, 0x123456);
  EXPECT_NE(&a.DIB(), &b.DIB());
  EXPECT_EQ(a.DIB().RefCount, 1);
  EXPECT_EQ(b.DIB().RefCount, 1);
  EXPECT_EQ(a.Pixels(2, 1), before);
  EXPECT_EQ(b.Pixels(2, 1), 0x123456);
  EXPECT_EQ(changes, 1);  // pixel writes do not notify

  // So does a palette written into one of two 8-bit pictures.
  TDwDIB c, d;
  // RGBQUAD fields run blue, green, red, so {1, 2, 3, 0} gives rgbRed 3; the table is written
  // before d shares the storage.
  c.DIB().Infos.Colors[3] = RGBQUAD{1, 2, 3, 0};
  d.Assign(&c);
  const std::vector<RGBQUAD> grey = {{9, 9, 9, 0}, {200, 200, 200, 0}};
  // SetPalette on d detaches it like a pixel write: c keeps its 256 entries and entry 3, while d
  // gets a table of two.
  d.SetPalette(gfx::PaletteFromColors(grey));
  EXPECT_EQ(c.DIB().Infos.Header.biClrUsed, 256u);
  EXPECT_EQ(c.DIB().Infos.Colors[3].rgbRed, 3);
  EXPECT_EQ(d.DIB().Infos.Header.biClrUsed, 2u);
  EXPECT_EQ(d.DIB().Infos.Colors[1].rgbGreen, 200);

  // The last picture releasing a storage frees it: a TDwDIB that goes out of
  // scope leaves the other's storage counted once.
  {
    TDwDIB e;
    // e shares a's storage for the block only; its destructor drops the count from 2 back to 1.
    e.Assign(&a);
    EXPECT_EQ(a.DIB().RefCount, 2);
  }
  EXPECT_EQ(a.DIB().RefCount, 1);
  // Assigning nil gives a blank 1 x 1 picture again.
  b.Assign(nullptr);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.BitCount(), 8);
}

TEST(DwDIB, PixelsCountRowsFromTheTop) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    TDwDIB pic;
    // SetHeight comes last because SetWidth turns a top-down picture bottom-up again (see
    // SizeSettersBlankThePicture).
    pic.SetBitCount(24);
    pic.SetWidth(3);
    pic.SetHeight(topDown ? -2 : 2);
    ASSERT_EQ(pic.Height(), 2);
    pic.SetPixels(0, 0, 0x0000FF);
    const uint8_t* bits = pic.DIB().Infos.Bits;
    // In a bottom-up picture row 0 is the last stored row, here at offset 12 of 24 bytes.
    const uint8_t* first = topDown ? bits : bits + 12;  // rows of 9 bytes padded to 12
    EXPECT_EQ(first[0], 0x00);
    EXPECT_EQ(first[1], 0x00);
    EXPECT_EQ(first[2], 0xFF);
    EXPECT_EQ(pic.Pixels(0, 0), 0x0000FF);
    // The value is a TColor $00BBGGRR: its low byte C0 is red and lands third in the pixel, A0 is
    // blue and lands first, since stored pixels keep blue, green, red order; pixel 2 starts at
    // byte 6.
    pic.SetPixels(2, 1, 0x00A0B0C0);
    const uint8_t* second = topDown ? bits + 12 : bits;
    EXPECT_EQ(second[6], 0xA0);  // blue
    EXPECT_EQ(second[7], 0xB0);
    EXPECT_EQ(second[8], 0xC0);  // red
    EXPECT_EQ(pic.Pixels(2, 1), 0x00A0B0C0);
  }
}

TEST(DwDIB, PixelsOfIndexedPictures) {
  struct Case {
    int bitCount;
    int x;
    TColor value;
    size_t byte;
    uint8_t expected;  // the byte after writing into a zero row
    TColor readBack;
  };
  // Worked cases: at 1 bit x 9 sits in byte 1 at mask 0x80 >> 1 = 0x40, and value 7 reads back as
  // 1; at 4 bits x 3 is the low nibble of byte 1, so 0x1F keeps 0xF; at 8 bits 0x1C7 keeps 0xC7.
  const Case cases[] = {
      {1, 0, 1, 0, 0x80, 1},     {1, 9, 7, 1, 0x40, 1},      {1, 3, 0, 0, 0x00, 0},
      {4, 0, 0xA, 0, 0xA0, 0xA}, {4, 3, 0x1F, 1, 0x0F, 0xF}, {8, 2, 0x1C7, 2, 0xC7, 0xC7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits, x " << c.x);
    TDwDIB pic;
    pic.SetBitCount(c.bitCount);
    pic.SetWidth(12);
    pic.SetHeight(1);
    // SetWidth blanks the picture, so each case writes into a zero row.
    pic.SetPixels(c.x, 0, c.value);
    EXPECT_EQ(pic.DIB().Infos.Bits[c.byte], c.expected);
    EXPECT_EQ(pic.Pixels(c.x, 0), c.readBack);
  }
  // Setting a 1-bit pixel back to 0 clears only its bit.
  TDwDIB pic;
  pic.SetBitCount(1);
  pic.SetWidth(8);
  for (int x = 0; x < 8; ++x) pic.SetPixels(x, 0, 1);
  // All eight bits are set (0xFF); clearing x 5 removes mask 0x80 >> 5 = 0x04, leaving 0xFB.
  pic.SetPixels(5, 0, 0);
  EXPECT_EQ(pic.DIB().Infos.Bits[0], 0xFB);
}

TEST(DwDIB, PixelAccessRefusals) {
  TDwDIB pic;
  pic.SetBitCount(8);
  pic.SetWidth(4);
  pic.SetHeight(3);
  // One step past each edge: x -1 and 4 for width 4, y -1 and 3 for height 3.
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
    ExpectError<EDwDIBPixelPositionRange>([&] { pic.Pixels(x, y); },
                                          L"TDwDIB.GetPixels: Pixel Position is Out of Range");
    ExpectError<EDwDIBPixelPositionRange>([&] { pic.SetPixels(x, y, 0); },
                                          L"TDwDIB.SetPixels: Pixel Position is Out of Range");
  }
  // A bit count that no pixel access handles.
  pic.DIB().Infos.Header.biBitCount = 16;
  ExpectError<EDwDIBInvalidDIB>([&] { pic.Pixels(0, 0); },
                                L"TDwDIB.GetPixels: GetPixel supports only Uncompressed DIB");
  ExpectError<EDwDIBInvalidDIB>([&] { pic.SetPixels(0, 0, 0); },
                                L"TDwDIB.SetPixels: GetPixel supports only Uncompressed 8 or 24 bit DIB");
  // Compressed pictures have no pixels.
  BmpFile f;
  f.width = 2, f.height = 1, f.bitCount = 8, f.compression = BI_RLE8, f.clrUsed = 2, f.table = {0, 0xFFFFFF};
  // An RLE8 stream: a run of two pixels of index 1, then the escape 0, 1 that ends the picture.
  f.bits = {2, 1, 0, 1};
  LoadBmp(pic, f);
  ExpectError<EDwDIBBadDIBType>([&] { pic.Pixels(0, 0); }, L"TDwDIB.GetPixels: Bad DIB Type");
  ExpectError<EDwDIBBadDIBType>([&] { pic.SetPixels(0, 0, 0); }, L"TDwDIB.SetPixels: Bad DIB Type");
}

TEST(DwDIB, SizeSettersBlankThePicture) {
  TDwDIB pic;
  BmpFile f;
  f.width = 3, f.height = 2, f.bitCount = 4, f.clrUsed = 5;
  f.table = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
  f.bits = EncodeRows(4, 3, 2, false, [](int x, int y) { return uint32_t(x + y + 1); });
  LoadBmp(pic, f);
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  TDwInternalDIB* storage = &pic.DIB();
  // The same width and height keep the storage and the pixels and send no change.
  pic.SetWidth(3);  // the same width keeps everything
  pic.SetHeight(2);
  EXPECT_EQ(&pic.DIB(), storage);
  EXPECT_EQ(pic.Pixels(2, 1), 4);
  EXPECT_EQ(changes, 0);

  // A new width keeps the bit count and the table length of 5 but zeroes every table entry and
  // every pixel, and notifies once.
  pic.SetWidth(7);
  EXPECT_EQ(changes, 1);
  const TDwDIBInfos& i = pic.DIB().Infos;
  EXPECT_EQ(pic.Width(), 7);
  EXPECT_EQ(pic.Height(), 2);
  EXPECT_EQ(i.Header.biBitCount, 4);
  EXPECT_EQ(i.Header.biClrUsed, 5u);
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(dibtest::MakeRGB(i.Colors[c].rgbRed, i.Colors[c].rgbGreen, i.Colors[c].rgbBlue), 0u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pic.Pixels(x, y), 0);

  pic.SetHeight(-4);  // a negative height makes a top-down picture
  EXPECT_EQ(pic.Height(), 4);
  EXPECT_EQ(pic.DIB().Infos.Header.biHeight, -4);
  pic.SetWidth(2);  // a new width makes it bottom-up again
  EXPECT_EQ(pic.DIB().Infos.Header.biHeight, 4);

  // 24 bits drop the table entirely; going back to 1 bit makes a table of two entries.
  pic.SetBitCount(24);
  EXPECT_EQ(pic.BitCount(), 24);
  EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, 0u);
  EXPECT_EQ(pic.Width(), 2);
  pic.SetBitCount(1);
  EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, 2u);

  storage = &pic.DIB();
  const int changesBefore = changes;
  ExpectError<EDwDIBInvalidDIBPara>([&] { pic.SetWidth(0); }, L"TDwDIB.SetWidth: Invalid Width");
  ExpectError<EDwDIBInvalidDIBPara>([&] { pic.SetHeight(0); }, L"TDwDIB.SetWidth: Invalid Height");
  // Bit counts 1, 4, 8 and 24 pass elsewhere in this file; these four are refused.
  for (int bad : {0, 2, 16, 32})
    ExpectError<EDwDIBInvalidDIBPara>([&] { pic.SetBitCount(bad); }, L"TDwDIB.SetBitCount: Invalid BitCount");
  // A size the storage cannot make leaves the picture as it was.
  ExpectError<EDwDIBInvalidDIBPara>([&] { pic.SetWidth(1 << 30); }, L"TDwInternalDIB.CreateDIB: Invalid Parameters");
  // The refused setter leaves the old storage in place and sends no change.
  EXPECT_EQ(&pic.DIB(), storage);
  EXPECT_EQ(changes, changesBefore);
}

TEST(DwDIB, PaletteQueriesAndSharedPalettes) {
  TDwDIB pic;
  pic.SetBitCount(4);
  pic.DIB().Infos.Colors[2] = RGBQUAD{30, 20, 10, 0};
  // For 4 bits the handle holds 16 entries, built from the table and kept for later calls.
  HPALETTE own = pic.Palette();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(pic.Palette(), own);  // cached
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(own, 0, 256, e), 16u);
  // The RGBQUAD {30, 20, 10} is blue 30, green 20, red 10, so peRed is 10 and peBlue 30.
  EXPECT_EQ(e[2].peRed, 10);
  EXPECT_EQ(e[2].peBlue, 30);

  // The halftone palette: r x 35 + g x 5 + b over the red, green and blue levels, then five extras.
  pic.SetDrawMode(dm8BitHalftone);
  HPALETTE halftone = pic.Palette();
  // Six red, seven green and five blue levels make 6 x 7 x 5 = 210 entries; the five extras bring
  // it to 215.
  ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, e), 215u);
  const int red[] = {0, 51, 102, 153, 204, 255}, green[] = {0, 43, 85, 128, 171, 214, 255},
            blue[] = {0, 64, 128, 192, 255};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 5; ++b) {
        // For example r 1, g 2, b 3 gives entry 35 + 10 + 3 = 48, which must be red 51, green 85,
        // blue 192.
        const PALETTEENTRY& p = e[r * 35 + g * 5 + b];
        ASSERT_EQ(dibtest::MakeRGB(p.peRed, p.peGreen, p.peBlue), dibtest::MakeRGB(red[r], green[g], blue[b]));
      }
  // Entry 213 lies among the extras after the 210 levels and is silver.
  EXPECT_EQ(dibtest::MakeRGB(e[213].peRed, e[213].peGreen, e[213].peBlue), 0xC0C0C0u);
  TDwDIB other;
  other.SetDrawMode(dm8BitHalftone);
  // A second picture in the same mode gets the very same handle, not a copy.
  EXPECT_EQ(other.Palette(), halftone);  // one shared handle

  pic.SetDrawMode(dm1BitHalftone);
  ASSERT_EQ(GetPaletteEntries(pic.Palette(), 0, 256, e), 2u);
  EXPECT_EQ(dibtest::MakeRGB(e[0].peRed, e[0].peGreen, e[0].peBlue), 0u);
  EXPECT_EQ(dibtest::MakeRGB(e[1].peRed, e[1].peGreen, e[1].peBlue), 0xFFFFFFu);
  // A mode value of 3 gives the picture's own cached palette again.
  pic.SetDrawMode(TDwDrawMode(3));
  EXPECT_EQ(pic.Palette(), own);

  TDwDIB trueColor;
  trueColor.SetBitCount(24);
  EXPECT_EQ(trueColor.Palette(), nullptr);
}

TEST(DwDIB, SetPaletteTakesTheHandleAndDropsTheCachedOne) {
  TDwDIB pic;
  // The cached handle is owned by the picture; SetPalette deletes it and takes ownership of the
  // given one.
  HPALETTE cached = pic.Palette();
  ASSERT_TRUE(PaletteAlive(cached));
  const std::vector<RGBQUAD> colors = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  HPALETTE given = gfx::PaletteFromColors(colors);
  // Cleared first so the check below shows that SetPalette sets it.
  pic.PaletteModified = false;
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  pic.SetPalette(given);
  EXPECT_FALSE(PaletteAlive(cached));  // the replaced handle is not leaked
  EXPECT_EQ(pic.Palette(), given);
  EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, 3u);
  // The table receives the palette's colours channel by channel: {7, 8, 9, 0} comes back as blue 7
  // and red 9.
  EXPECT_EQ(pic.DIB().Infos.Colors[2].rgbRed, 9);
  EXPECT_EQ(pic.DIB().Infos.Colors[2].rgbBlue, 7);
  EXPECT_TRUE(pic.PaletteModified);
  EXPECT_EQ(changes, 1);
  pic.SetPalette(given);  // the same handle again stays alive
  EXPECT_TRUE(PaletteAlive(given));

  pic.SetPalette(nullptr);  // no table, and no stale handle
  EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, 0u);
  EXPECT_EQ(pic.Palette(), nullptr);
  // The owned handle is deleted when the table is dropped.
  EXPECT_FALSE(PaletteAlive(given));

  HPALETTE dead = gfx::PaletteFromColors(colors);
  DeleteObject(dead);
  // A deleted handle is refused before anything is replaced.
  ExpectError<EDwDIBInvalidPalette>([&] { pic.SetPalette(dead); }, L"TDwDIB.SetPalette: Invalid Palette");
}

TEST(DwDIB, AssignFromBitmap) {
  struct Case {
    TPixelFormat format;
    int bitCount;
  };
  // Bitmaps of 32 and 16 bits arrive as 24-bit pictures; 8 and 1 bits keep their depth.
  for (Case c : {Case{TPixelFormat::pf32bit, 24}, Case{TPixelFormat::pf16bit, 24}, Case{TPixelFormat::pf24bit, 24},
                 Case{TPixelFormat::pf8bit, 8}, Case{TPixelFormat::pf1bit, 1}}) {
    SCOPED_TRACE(testing::Message() << "bitmap of " << gfx::BitsPerPixel(c.format) << " bits");
    TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(5, 3);
    if (c.format == TPixelFormat::pf8bit) {
      std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
      // The table holds red, blue and white so each fill below matches an entry exactly; RGBQUAD
      // order makes {0, 0, 255} red and {255, 0, 0} blue.
      table[1] = RGBQUAD{0, 0, 255, 0};
      table[2] = RGBQUAD{255, 0, 0, 0};
      table[3] = RGBQUAD{255, 255, 255, 0};
      bmp.SetColorTable(table);
    }
    // Colours every format holds exactly (5 bits per channel keep 0 and 255).
    bmp.Canvas().Brush.SetColor(clWhite);
    bmp.Canvas().FillRect(RECT{0, 0, 5, 3});
    // A 1-bit bitmap holds only black and white, so it gets a black rectangle and no blue pixel.
    bmp.Canvas().Brush.SetColor(c.format == TPixelFormat::pf1bit ? clBlack : clRed);
    bmp.Canvas().FillRect(RECT{1, 0, 3, 2});
    if (c.format != TPixelFormat::pf1bit) {
      bmp.Canvas().Brush.SetColor(clBlue);
      bmp.Canvas().FillRect(RECT{4, 2, 5, 3});
    }
    GdiFlush();
    TDwDIB pic;
    // Cleared so the check after Assign shows the assignment sets it.
    pic.PaletteModified = false;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    pic.Assign(&bmp);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(pic.PaletteModified);
    EXPECT_EQ(pic.BitCount(), c.bitCount);
    ASSERT_EQ(pic.Width(), 5);
    ASSERT_EQ(pic.Height(), 3);
    EXPECT_EQ(pic.DIB().Infos.Header.biClrUsed, uint32_t(BitCountToColors(c.bitCount)));
    // 3780 pixels per metre is about 96 per inch.
    EXPECT_EQ(pic.DIB().Infos.Header.biXPelsPerMeter, 3780);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        uint32_t want = 0xFFFFFF;
        // Expected as $RRGGBB: red (black at 1 bit) over x 1 to 2 and y 0 to 1, blue at (4, 2),
        // white elsewhere.
        if (x >= 1 && x < 3 && y < 2) want = c.format == TPixelFormat::pf1bit ? 0 : 0xFF0000;
        if (x == 4 && y == 2 && c.format != TPixelFormat::pf1bit) want = 0x0000FF;
        EXPECT_EQ(ColorAt(pic, x, y), want) << x << "," << y;
      }
  }
  // An empty bitmap has no size: the picture stays as it was.
  TBitmap empty;
  TDwDIB pic;
  TDwInternalDIB* storage = &pic.DIB();
  // An empty bitmap is refused and the old storage stays.
  EXPECT_THROW(pic.Assign(&empty), EDwDIBInvalidDIBPara);
  EXPECT_EQ(&pic.DIB(), storage);
}

TEST(DwDIB, AssignToBitmap) {
  // Uncompressed and RLE pictures: the bitmap gets the matching format and the same colours.
  struct Case {
    int bitCount;
    uint32_t compression;
    TPixelFormat format;
  };
  // The height is positive, so the stream starts with the bottom row: the escape 0, 0 ends the row
  // 1 1 2, then 0 1 1 follows and 0, 1 ends the picture; the top row is thus 0 1 1, as in index
  // below.
  const dibtest::Bytes rle8 = {2, 1, 1, 2, 0, 0, 1, 0, 2, 1, 0, 1};  // rows: 1 1 2 / 0 1 1
  // The same rows in RLE4: each run byte holds two 4-bit indexes, so 0x11 gives index 1 and 0x22
  // index 2.
  const dibtest::Bytes rle4 = {2, 0x11, 1, 0x22, 0, 0, 1, 0x00, 2, 0x11, 0, 1};
  for (Case c : {Case{24, BI_RGB, TPixelFormat::pf24bit}, Case{8, BI_RGB, TPixelFormat::pf8bit},
                 Case{4, BI_RGB, TPixelFormat::pf4bit}, Case{1, BI_RGB, TPixelFormat::pf1bit},
                 Case{8, BI_RLE8, TPixelFormat::pf8bit}, Case{4, BI_RLE4, TPixelFormat::pf4bit}}) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits, compression " << c.compression);
    BmpFile f;
    f.width = 3, f.height = 2, f.bitCount = uint16_t(c.bitCount), f.compression = c.compression;
    std::vector<uint32_t> expected;  // $RRGGBB, rows from the top
    if (c.bitCount == 24) {
      expected = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0x000000};
      f.bits = EncodeRows(24, 3, 2, false, [&](int x, int y) { return expected[size_t(y) * 3 + x]; });
    } else {
      // Colours as $RRGGBB; the 1-bit case keeps only the first two.
      f.table = {0x000080, 0xC04000, 0x00FF00};
      if (c.bitCount == 1) f.table.resize(2);
      f.clrUsed = uint32_t(f.table.size());
      const std::vector<uint32_t> index =
          c.bitCount == 1 ? std::vector<uint32_t>{1, 0, 1, 0, 0, 1} : std::vector<uint32_t>{0, 1, 1, 1, 1, 2};
      for (uint32_t i : index) expected.push_back(f.table[i]);
      if (c.compression == BI_RGB)
        f.bits = EncodeRows(uint32_t(c.bitCount), 3, 2, false, [&](int x, int y) { return index[size_t(y) * 3 + x]; });
      else
        f.bits = c.compression == BI_RLE8 ? rle8 : rle4;
      // GDI must get the real stream length whatever the file claims: 0, or far more than there is.
      if (c.compression == BI_RLE8) f.sizeImage = 1u << 28;
    }
    TDwDIB pic;
    LoadBmp(pic, f);
    TBitmap bmp;
    pic.SetDrawMode(dm8BitHalftone);  // the bitmap still gets the picture's own colours
    bmp.Assign(&pic);
    EXPECT_EQ(bmp.PixelFormat(), c.format);
    ASSERT_EQ(bmp.Width(), 3);
    ASSERT_EQ(bmp.Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(RgbAt(bmp, x, y), expected[size_t(y) * 3 + x]) << x << "," << y;
  }
}

TEST(DwDIB, DrawNormalStretchesWithTheCopyMode) {
  TDwDIB pic;
  LoadRandom24(pic, 3, 2, 7);
  auto bmp = FilledBitmap(10, 8, clWhite);
  // Three by two pixels into the six by four rectangle {1, 2, 7, 6}, so each source pixel covers a
  // 2 x 2 block.
  bmp->Canvas().StretchDraw(RECT{1, 2, 7, 6}, pic);  // twice the size
  GdiFlush();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 2 && y < 6;
      // A destination pixel maps back by halving its offset: (6, 5) comes from source ((6 - 1) /
      // 2, (5 - 2) / 2) = (2, 1).
      const uint32_t want = inside ? ColorAt(pic, (x - 1) / 2, (y - 2) / 2) : 0xFFFFFF;
      ASSERT_EQ(RgbAt(*bmp, x, y), want) << x << "," << y;
    }
  // The canvas's copy mode is the raster operation.
  bmp->Canvas().CopyMode = NOTSRCCOPY;
  bmp->Canvas().Draw(0, 0, pic);
  GdiFlush();
  // NOTSRCCOPY writes the inverted source, and Draw at 0, 0 is unscaled, so bitmap pixel (2, 1)
  // holds source (2, 1) XOR 0xFFFFFF.
  EXPECT_EQ(RgbAt(*bmp, 2, 1), ColorAt(pic, 2, 1) ^ 0xFFFFFF);
}

TEST(DwDIB, HalftoneDrawEqualsTheHalftoneOfAStretchedCopy) {
  TDwDIB pic;
  LoadRandom24(pic, 7, 5, 11);
  const RECT rect{2, 3, 2 + 13, 3 + 9};
  for (TDwDrawMode mode : {dm8BitHalftone, dm1BitHalftone}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    // Expected: stretch with the normal mode into a picture of the destination size, then diffuse.
    TDwDIB expected;
    expected.SetBitCount(24);
    expected.SetWidth(13);
    expected.SetHeight(9);
    {
      TDwDIBCanvas canvas(&expected);
      pic.Draw(canvas, RECT{0, 0, 13, 9});
    }
    // The halftone formats convert the 24-bit copy to 8 or 1 bits, which the next assertion
    // checks.
    expected.SetPixelFormat(mode == dm8BitHalftone ? dpf8BitHalftone : dpf1BitHalftone);
    ASSERT_EQ(expected.BitCount(), mode == dm8BitHalftone ? 8 : 1);

    auto bmp = FilledBitmap(20, 15, clWhite);
    pic.SetDrawMode(mode);
    bmp->Canvas().StretchDraw(rect, pic);
    GdiFlush();
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        const uint32_t want = inside ? ColorAt(expected, x - rect.left, y - rect.top) : 0xFFFFFF;
        ASSERT_EQ(RgbAt(*bmp, x, y), want) << x << "," << y;
      }
    // An empty rectangle draws nothing, and so do unknown modes.
    auto untouched = FilledBitmap(20, 15, clLime);
    // Zero-width and zero-height rectangles; with mode 3 afterwards, the lime fill must stay
    // untouched.
    pic.Draw(untouched->Canvas(), RECT{4, 4, 4, 10});
    pic.Draw(untouched->Canvas(), RECT{4, 4, 10, 4});
    pic.SetDrawMode(TDwDrawMode(3));
    pic.Draw(untouched->Canvas(), rect);
    GdiFlush();
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(RgbAt(*untouched, x, y), 0x00FF00u);
    pic.SetDrawMode(dmNormal);
  }
}

TEST(DwDIB, CanvasPaintsIntoTheBits) {
  TDwDIB pic, copy;
  pic.SetBitCount(24);
  pic.SetWidth(6);
  pic.SetHeight(-4);  // top-down too
  // copy shares the blank storage until the canvas is made.
  copy.Assign(&pic);
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  {
    TDwDIBCanvas canvas(&pic);
    EXPECT_NE(&pic.DIB(), &copy.DIB());  // made unique first
    canvas.Brush.SetColor(TColor(0x00336699));
    canvas.FillRect(RECT{1, 1, 4, 3});
    // Painting alone sends no change; the change comes when the canvas is destroyed.
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(pic.Pixels(x, y), inside ? 0x00336699 : 0) << x << "," << y;
      // copy keeps the blank pixels, since the canvas gave pic its own storage first.
      EXPECT_EQ(copy.Pixels(x, y), 0);
    }

  // An 8-bit picture: painting with a table colour stores its index.
  TDwDIB indexed;
  indexed.SetWidth(4);
  indexed.DIB().Infos.Colors[7] = RGBQUAD{0x40, 0x80, 0xC0, 0};
  // The table is edited in place and PaletteChanged is called before the canvas is made; the fill
  // with that colour then lands as index 7.
  indexed.DIB().PaletteChanged();
  {
    TDwDIBCanvas canvas(&indexed);
    canvas.Brush.SetColor(TColor(0x004080C0));  // red C0, green 80, blue 40
    canvas.FillRect(RECT{0, 0, 2, 1});
  }
  EXPECT_EQ(indexed.Pixels(0, 0), 7);
  EXPECT_EQ(indexed.Pixels(1, 0), 7);
  // x 2 lies outside the filled rectangle and keeps index 0.
  EXPECT_EQ(indexed.Pixels(2, 0), 0);

  // Heap bits and compressed pictures get no canvas.
  ExpectError<EDwDIBCanvasFailed>([&] { TDwDIBCanvas c(nullptr); }, L"TDwDIBCanvas.Create: Cannot Create Canvas");
  DIBUseFileMappingDefault = false;
  TDwDIB onHeap;
  // The default is restored at once, so it only affects onHeap; the picture keeps the setting from
  // its construction.
  DIBUseFileMappingDefault = true;
  EXPECT_FALSE(onHeap.UseFileMapping());
  ExpectError<EDwDIBCanvasFailed>([&] { TDwDIBCanvas c(&onHeap); }, L"TDwDIBCanvas.Create: Cannot Create Canvas");
  BmpFile f;
  f.width = 2, f.height = 1, f.bitCount = 8, f.compression = BI_RLE8, f.clrUsed = 2, f.table = {0, 0xFFFFFF};
  f.bits = {2, 1, 0, 1};
  TDwDIB rle;
  LoadBmp(rle, f);
  // A compressed picture fails later than heap bits, at the memory DC, with a different error.
  ExpectError<EOutOfResources>([&] { TDwDIBCanvas c(&rle); }, L"TDwDIBCanvas.Create: Cannot Create Memory DC");
}

// One OnProgress call, with its arguments kept for checking afterwards.
struct ProgressRecord {
  TProgressStage stage;
  int percent;
  bool redraw;
  RECT rect;
  std::wstring msg;
};

TEST(DwDIB, ProgressOfReducingConversions) {
  TDwDIB pic;
  LoadRandom24(pic, 40, 30, 5);
  std::vector<ProgressRecord> events;
  pic.OnProgress = [&](TObject* sender, TProgressStage st, int p, bool rd, const RECT& r, const std::wstring& m) {
    EXPECT_EQ(sender, &pic);
    events.push_back({st, p, rd, r, m});
  };
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  pic.SetPixelFormat(dpf8Bit);
  EXPECT_EQ(pic.PixelFormat(), dpf8Bit);
  EXPECT_EQ(changes, 1);
  // 257 events: one start, 255 running steps and one end.
  ASSERT_EQ(events.size(), 257u);
  EXPECT_EQ(events[0].stage, TProgressStage::psStarting);
  EXPECT_EQ(events[0].percent, 0);
  EXPECT_FALSE(events[0].redraw);
  for (int i = 1; i <= 255; ++i) {
    ASSERT_EQ(events[i].stage, TProgressStage::psRunning) << i;
    // Running step i reports i * 100 / 256 in integer division: step 1 gives 0, step 255 gives
    // 25500 / 256 = 99.
    ASSERT_EQ(events[i].percent, i * 100 / 256) << i;
    ASSERT_FALSE(events[i].redraw);
  }
  EXPECT_EQ(events[1].percent, 0);
  EXPECT_EQ(events[255].percent, 99);
  EXPECT_EQ(events[256].stage, TProgressStage::psEnding);
  EXPECT_EQ(events[256].percent, 100);
  EXPECT_TRUE(events[256].redraw);
  // Every event carries the same message and the full 40 x 30 rectangle.
  for (const auto& e : events) {
    EXPECT_EQ(e.msg, L"PixelFormat 24Bit -> 8Bit");
    EXPECT_EQ(e.rect.right, 40);
    EXPECT_EQ(e.rect.bottom, 30);
  }

  // Widening conversions and the same format report nothing.
  events.clear();
  pic.SetPixelFormat(dpf24Bit);
  pic.SetPixelFormat(dpf24Bit);
  EXPECT_TRUE(events.empty());

  // 8 bits to 4: sixteen steps, the last silent.
  pic.SetPixelFormat(dpf8Bit);
  events.clear();
  pic.SetPixelFormat(dpf4Bit);
  ASSERT_EQ(events.size(), 17u);
  // Starting, fifteen running steps and the end make 17; step 15 reports 1500 / 16 = 93.
  EXPECT_EQ(events[15].percent, 15 * 100 / 16);
  EXPECT_EQ(events.back().msg, L"PixelFormat 8Bit -> 4Bit");

  // A conversion that fails still ends its progress, and the picture stays as it was.
  BmpFile f;
  f.width = 2, f.height = 1, f.bitCount = 8, f.compression = BI_RLE8, f.clrUsed = 2, f.table = {0, 0xFFFFFF};
  // A run of five on a row two pixels wide.
  f.bits = {5, 1, 0, 1};  // a run past the row's end
  TDwDIB bad;
  LoadBmp(bad, f);
  std::vector<ProgressRecord> badEvents;
  bad.OnProgress = [&](TObject*, TProgressStage st, int p, bool rd, const RECT& r, const std::wstring& m) {
    badEvents.push_back({st, p, rd, r, m});
  };
  int badChanges = 0;
  bad.OnChange = [&](TObject*) { ++badChanges; };
  EXPECT_THROW(bad.SetPixelFormat(dpf4Bit), EDwDIBInvalidDIB);
  ASSERT_GE(badEvents.size(), 2u);
  EXPECT_EQ(badEvents.front().stage, TProgressStage::psStarting);
  EXPECT_EQ(badEvents.back().stage, TProgressStage::psEnding);
  EXPECT_TRUE(badEvents.back().redraw);
  EXPECT_EQ(badEvents.back().msg, L"PixelFormat 8BitRLE -> 4Bit");
  EXPECT_EQ(badChanges, 0);
  // The picture stays RLE8, and BitsSize is still the four bytes of the stream.
  EXPECT_EQ(bad.PixelFormat(), dpf8BitRLE);
  EXPECT_EQ(bad.DIB().Infos.BitsSize, 4u);
}

TEST(DwDIB, KeyColorAndHalftoneTargets) {
  // To 1 bit the key colour becomes white and every other colour black.
  TDwDIB pic;
  BmpFile f;
  f.width = 3, f.height = 1, f.bitCount = 24;
  f.bits = EncodeRows(24, 3, 1, false, [](int x, int) {
    return std::vector<uint32_t>{0xFFFFFF, 0x00FF00, 0xFEFEFE}[x];
  });
  LoadBmp(pic, f);
  // keyed shares pic's storage; converting keyed first must leave pic's 24-bit data for its own
  // conversion.
  TDwDIB keyed;
  keyed.Assign(&pic);
  keyed.KeyColor = clLime;
  keyed.SetPixelFormat(dpf1Bit);
  pic.SetPixelFormat(dpf1Bit);
  EXPECT_EQ(ColorAt(pic, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(ColorAt(pic, 1, 0), 0u);
  // Matching is exact: 0xFEFEFE is one step from white per channel and still turns black.
  EXPECT_EQ(ColorAt(pic, 2, 0), 0u);
  EXPECT_EQ(ColorAt(keyed, 0, 0), 0u);
  EXPECT_EQ(ColorAt(keyed, 1, 0), 0xFFFFFFu);
  // The halftone targets read back as the stored formats.
  TDwDIB h;
  LoadRandom24(h, 4, 4, 3);
  h.SetPixelFormat(dpf8BitHalftone);
  EXPECT_EQ(h.PixelFormat(), dpf8Bit);
  // Stored as a plain 8-bit picture with the 215 halftone entries as its table.
  EXPECT_EQ(h.DIB().Infos.Header.biClrUsed, 215u);
  h.SetPixelFormat(dpf1BitHalftone);
  EXPECT_EQ(h.PixelFormat(), dpf1Bit);
}

TEST(DwDIB, StreamsAndRegistration) {
  TDwDIB pic;
  LoadRandom24(pic, 5, 3, 9, true);
  TMemoryStream m;
  pic.SaveToStream(m);
  TDwDIB back;
  m.SetPosition(0);
  back.LoadFromStream(m);
  // Saving and loading keep the top-down order as a negative height.
  EXPECT_EQ(back.DIB().Infos.Header.biHeight, -3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Pixels(x, y), pic.Pixels(x, y));
  // A failing load leaves the picture unchanged.
  TDwInternalDIB* storage = &back.DIB();
  // The first two bytes are not the BMP signature BM, so the load stops at the file type.
  uint8_t junk[64] = {'B', 'X'};
  TReadOnlyMemoryStream s(junk, sizeof(junk));
  ExpectError<EDwDIBInvalidDIBFile>([&] { back.LoadFromStream(s); },
                                    L"TDwInternalDIB.LoadFromFile: File type is invalid");
  EXPECT_EQ(&back.DIB(), storage);

  EXPECT_EQ(TPicture::FindFileFormat(L"DIB"), &GraphicClassOf<TDwDIB>());
  EXPECT_EQ(TPicture::FindClipboardFormat(CF_DIB), &GraphicClassOf<TDwDIB>());
  bool described = false;
  for (const auto& ff : TPicture::FileFormats())
    if (ff.Class == &GraphicClassOf<TDwDIB>())
      described = ff.Extension == L"dib" && ff.Description == L"Device Independent Bitmap";
  EXPECT_TRUE(described);
  // TPicture makes a TDwDIB for a .dib file.
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring name = std::wstring(dir) + L"rv_dwdib_test.dib";
  pic.SaveToFile(name);
  TPicture picture;
  // TPicture picks the class from the .dib extension; the file is deleted once loaded, before the
  // checks.
  picture.LoadFromFile(name);
  DeleteFileW(name.c_str());
  ASSERT_NE(dynamic_cast<TDwDIB*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 5);
}

}  // namespace
