// The linear bitmap with the class library's bitmaps and pictures, and the
// PCX picture class in the picture registry.
#include <gtest/gtest.h>

#include <cstring>

#include "LinearTestUtil.h"
#include "formats/linear/FileUtils.h"
#include "formats/linear/Bmp2Tiff.h"
#include "formats/linear/LinearGraphic.h"

using namespace linear;
using namespace lineartest;

namespace {

void FillBitmap(TBitmap& b, int w, int h, TPixelFormat f, unsigned seed) {
  b.SetPixelFormat(f);
  if (b.BitCount() <= 8) {
    std::vector<RGBQUAD> colors(size_t(1) << b.BitCount());
    std::mt19937 r(seed);
    for (auto& c : colors) c = RGBQUAD{uint8_t(r()), uint8_t(r()), uint8_t(r()), 0};
    b.SetPalette(gfx::PaletteFromColors(colors));
  }
  b.SetSize(w, h);
  std::mt19937 r(seed + 1);
  const int rowBytes = (w * b.BitCount() + 7) / 8;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int i = 0; i < rowBytes; ++i) row[i] = uint8_t(r());
  }
}

// Runs the 8, 24 and 32-bit formats in turn. Each bitmap goes to a linear bitmap and back, and
// must keep its format, width and row bytes. For 8 bits the colour table must also come back
// whole, with 256 entries.
TEST(LinearBitmapWin, BitmapsOf8_24_32BitsRoundTripExactly) {
  for (auto f : {TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap src, back;
    FillBitmap(src, 13, 7, f, 3);
    TLinearBitmap lin;
    lin.Assign(&src);
    // The linear bitmap's format byte holds the same number as the class library's format value.
    ASSERT_EQ(lin.PixelFormat, uint8_t(f));
    ASSERT_EQ(lin.Width, 13);
    lin.AssignTo(back);
    ASSERT_EQ(back.PixelFormat(), f);
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(0, std::memcmp(back.ScanLine(y), src.ScanLine(y), size_t(lin.BytesPerLine))) << y;
    if (f == TPixelFormat::pf8bit) {
      const auto a = src.ColorTable(), b = back.ColorTable();
      ASSERT_EQ(b.size(), 256u);
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].rgbRed, b[i].rgbRed) << i;
        EXPECT_EQ(a[i].rgbGreen, b[i].rgbGreen) << i;
        EXPECT_EQ(a[i].rgbBlue, b[i].rgbBlue) << i;
        // The linear palette keeps each entry as blue, green, red, so offset i * 3 + 2 is the red
        // of entry i.
        EXPECT_EQ(lin.Palette[i * 3 + 2], a[i].rgbRed);
      }
    }
  }
}

// There is no linear 4-bit format, so Assign expands the pixels through the colour table to 24
// bits, and each pixel must match the colour its nibble indexes.
TEST(LinearBitmapWin, FourBitBitmapGoesThroughTwentyFourBits) {
  TBitmap src;
  FillBitmap(src, 9, 4, TPixelFormat::pf4bit, 8);
  TLinearBitmap lin;
  lin.Assign(&src);
  ASSERT_EQ(lin.PixelFormat, lpf24Bit);
  const auto colors = src.ColorTable();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      const uint8_t byte = static_cast<uint8_t*>(src.ScanLine(y))[x / 2];
      // An even x takes the high nibble and an odd x the low one; x = 3 reads byte 1, low nibble.
      const RGBQUAD c = colors[x % 2 ? byte & 15 : byte >> 4];
      // Linear 24-bit pixels are stored blue, green, red.
      const uint8_t* p = lin.ScanLine(y) + x * 3;
      EXPECT_EQ(p[0], c.rgbBlue);
      EXPECT_EQ(p[1], c.rgbGreen);
      EXPECT_EQ(p[2], c.rgbRed);
    }
}

// Each 16-bit grey word is little-endian, and only its high byte survives. The word at bytes 0xAA,
// 0x10 becomes pixel 0x10. The grey palette maps index v to v in every channel, as entry 0x80
// shows.
TEST(LinearBitmapWin, SixteenBitGreyBecomesAnEightBitGreyBitmap) {
  TLinearBitmap g;
  g.New(3, 1, lpf16BitGray);
  const uint8_t words[] = {0xAA, 0x10, 0xBB, 0x80, 0xCC, 0xFF};
  std::memcpy(g.Map, words, 6);
  TBitmap b;
  g.AssignTo(b);
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  const auto* row = static_cast<uint8_t*>(b.ScanLine(0));
  EXPECT_EQ(row[0], 0x10);
  EXPECT_EQ(row[1], 0x80);
  EXPECT_EQ(row[2], 0xFF);
  EXPECT_EQ(b.ColorTable()[0x80].rgbRed, 0x80);
  EXPECT_EQ(b.ColorTable()[0x80].rgbBlue, 0x80);
}

// An 8-bit picture is encoded to a temporary file and loaded through a TPicture. The picture must
// pick TPCXGraphic, give a matching 8-bit bitmap, and save back the encoder's exact bytes.
TEST(PcxGraphic, OpensThroughThePictureRegistryAndSavesPcxData) {
  TLinearBitmap lin;
  RandomPicture(lin, 21, 6, lpf8Bit, 4);
  const std::wstring name = CreateTempFile(L"pcx");
  {
    linear::TFileStream f(name, fsWrite | fsCreateAlways);
    const Bytes data = EncodePcx(lin);
    f.Write(data.data(), data.size());
  }
  // Registration must come before LoadFromFile, or the picture has no PCX class to choose.
  RegisterPCXGraphic();
  TPicture pic;
  pic.LoadFromFile(name);
  // The file is removed right after loading, so every later check works on data the graphic
  // already holds.
  rtl::RemoveFile(name);
  ASSERT_NE(dynamic_cast<TPCXGraphic*>(pic.Graphic()), nullptr);
  TBitmap b;
  b.Assign(pic.Graphic());
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(b.Width(), 21);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(0, std::memcmp(b.ScanLine(y), lin.ScanLine(y), 21)) << y;
  // Offset +1 is green in the blue, green, red palette layout.
  EXPECT_EQ(b.ColorTable()[200].rgbGreen, lin.Palette[200 * 3 + 1]);

  TMemoryStream m;
  // Saving the loaded graphic must give the same bytes that the encoder made from the source.
  pic.Graphic()->SaveToStream(m);
  EXPECT_EQ(BytesOf(m), EncodePcx(lin));
}

}  // namespace

namespace {

// A 2 x 1 picture in each format is stretched onto a 4 x 2 canvas, so each source pixel covers a 2
// x 2 block and x / 2 picks the expected colour. The expected TColor holds the pixel's first
// stored byte in its high byte. For grey it is the word's high byte repeated, 0x4000 giving
// 0x404040; for 8 bits it is the palette entry.
TEST(LinearGraphic, DrawsEveryFormatWithItsColours) {
  struct Case {
    uint8_t format;
    Bytes pixels;  // 2 x 1
    TColor want[2];
  } cases[] = {
      {lpf24Bit, {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80}, {0x102030, 0xFF0080}},
      {lpf32Bit, {0x10, 0x20, 0x30, 0, 0xFF, 0x00, 0x80, 0}, {0x102030, 0xFF0080}},
      {lpf16BitGray, {0x00, 0x40, 0xFF, 0xC0}, {0x404040, 0xC0C0C0}},
      {lpf8Bit, {1, 2}, {0x030201, 0x060504}},
  };
  for (const Case& c : cases) {
    TLinearGraphic g;
    g.Bitmap().New(2, 1, c.format);
    std::memcpy(g.Bitmap().Map, c.pixels.data(), c.pixels.size());
    // The whole palette is zeroed first, so only entries 1 and 2 carry colour and every other
    // index is black.
    if (c.format == lpf8Bit) {
      std::memset(g.Bitmap().Palette, 0, 768);
      const uint8_t pal[] = {0, 0, 0, 3, 2, 1, 6, 5, 4};  // blue, green, red
      std::memcpy(g.Bitmap().Palette, pal, 9);
    }
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf24bit);
    canvas.SetSize(4, 2);
    canvas.Canvas().StretchDraw(RECT{0, 0, 4, 2}, g);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(canvas.Canvas().Pixels(x, y), c.want[x / 2]) << int(c.format) << " at " << x << "," << y;
  }
}

// 16 and 32-bit bitmaps filled with TColor 0x0000FF must be written as RGB samples. The first
// pixel is therefore the bytes 0xFF, 0x00, 0x00.
TEST(TiffWin, BitmapsOfSixteenAndThirtyTwoBitsBecomeRgb) {
  for (auto f : {TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetSize(3, 2);
    b.Canvas().Brush.SetColor(0x0000FF);  // red
    b.Canvas().FillRect(RECT{0, 0, 3, 2});
    TMemoryStream m;
    WriteTiff(m, b);
    const Bytes file = BytesOf(m);
    // The assertion stops the test before the pixel bytes are indexed in a file that is too short.
    ASSERT_GT(file.size(), 41u);
    // Pixels start at 41 (two resolutions, the sample sizes, the software
    // name with its zero byte).
    EXPECT_EQ(file[41], 0xFF);
    EXPECT_EQ(file[42], 0x00);
    EXPECT_EQ(file[43], 0x00);
  }
}

}  // namespace
