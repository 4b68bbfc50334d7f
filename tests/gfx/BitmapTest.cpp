/*
 * Tests the bitmap class against GDI DIB sections. Each pixel format gets a section of its own
 * depth whose row 0 is the top row. Sizes that cannot be made and broken BMP data raise exceptions
 * and keep the current bitmap. A palette passed in becomes the bitmap's own and fills the
 * section's colour table. Saved BMP streams load back byte for byte, and stretched drawing
 * averages when it reduces. RgbAt reads pixels back as 0xRRGGBB for comparison with kPx.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FakeGraphic.h"
#include "GfxTestUtil.h"

namespace {

// Joins RV_TEST_DATA, "gfx/" and the name in UTF-8, then widens the result for LoadFromFile.
std::wstring DataFile(const char* name) { return rtl::Utf8ToWide(std::string(RV_TEST_DATA) + "/gfx/" + name); }

// The pixels of tests/data/gfx/px.ppm, as 0xRRGGBB, top row first.
const uint32_t kPx[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x0A141E, 0x28323C, 0xFA8007}};

}  // namespace

TEST(Bitmap, PixelFormatsGiveSectionsOfTheirDepth) {
  struct Case {
    TPixelFormat format;
    int bits;
    int rowBytes;  // for a width of 13: ((13 x bits + 31) div 32) x 4
  };
  // Rows are padded to whole DWORDs: at 24 bits, (13 x 24 + 31) div 32 = 10 DWORDs, which is 40
  // bytes; pf15bit is stored in 16 bits, so it has 28 bytes like pf16bit.
  const Case cases[] = {{TPixelFormat::pf1bit, 1, 4},    {TPixelFormat::pf4bit, 4, 8},
                        {TPixelFormat::pf8bit, 8, 16},   {TPixelFormat::pf15bit, 16, 28},
                        {TPixelFormat::pf16bit, 16, 28}, {TPixelFormat::pf24bit, 24, 40},
                        {TPixelFormat::pf32bit, 32, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetSize(13, 3);
    EXPECT_EQ(b.PixelFormat(), c.format);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(b.Handle(), sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.rowBytes);
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    // Row 0 is the top row: the last one in a bottom-up section.
    auto* base = static_cast<uint8_t*>(ds.dsBm.bmBits);
    // In a bottom-up section, row y starts at base + (height - 1 - y) x rowBytes, so with height
    // 3, row 0 is at base + 2 x rowBytes.
    EXPECT_EQ(b.ScanLine(0), base + 2 * c.rowBytes);
    EXPECT_EQ(b.ScanLine(2), base);
    // Formats of 8 bits or fewer carry 2^bits entries (2, 16 or 256), and deeper formats carry
    // none.
    EXPECT_EQ(b.ColorTable().size(), c.bits <= 8 ? size_t{1} << c.bits : 0u);
    EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDIB);
    // ScanLine accepts only rows 0 to Height - 1, and both sides out of range throw.
    EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  }
}

TEST(Bitmap, DeviceFormatFollowsTheDisplay) {
  HDC screen = GetDC(nullptr);
  // The screen's colour depth is bits per pixel times planes.
  const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf8bit);
  // Switching away from pf8bit before sizing checks that pfDevice resolves to the display's depth;
  // displays that are neither 24+ nor 8 bits only need a handle.
  b.SetPixelFormat(TPixelFormat::pfDevice);
  b.SetSize(2, 2);
  if (depth >= 24) {
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf32bit);
  } else if (depth == 8) {
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  }
  EXPECT_NE(b.Handle(), nullptr);
}

TEST(Bitmap, SizesItCannotMakeRaiseAndKeepTheBitmap) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(4, 3);
  HBITMAP before = b.Handle();
  EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphic);
  EXPECT_THROW(b.SetHeight(-2), EInvalidGraphic);
  // 60000 x 60000 x 3 bytes is too large to allocate, and 0x7FFFFFFF x 3 overflows 32 bits;
  // neither may replace the 4 x 3 bitmap.
  EXPECT_THROW(b.SetSize(60000, 60000), EOutOfResources);  // 10.8 GB of bits
  EXPECT_THROW(b.SetSize(0x7FFFFFFF, 1), EOutOfResources);
  EXPECT_EQ(b.Handle(), before);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);

  // A zero size frees the section, leaving no handle and no rows, and one zero side is enough to
  // make the bitmap empty.
  b.SetSize(0, 0);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Handle(), nullptr);
  EXPECT_THROW(b.ScanLine(0), EInvalidGraphicOperation);
  b.SetSize(5, 0);
  EXPECT_TRUE(b.Empty());
  b.SetSize(5, 1);
  EXPECT_FALSE(b.Empty());
}

TEST(Bitmap, ResizingKeepsTheTopLeftContent) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(3, 3);
  // Sets 9 bytes (3 pixels x 3), making row y a grey of 0x10 x (y + 1): 0x10 for the top row and
  // 0x20 for the next.
  for (int y = 0; y < 3; ++y) std::memset(b.ScanLine(y), 0x10 * (y + 1), 9);
  int changes = 0;
  b.OnChange = [&](TObject* s) {
    EXPECT_EQ(s, &b);
    ++changes;
  };
  // Changing both sides in one call fires OnChange once.
  b.SetSize(5, 2);
  EXPECT_EQ(changes, 1);
  for (int y = 0; y < 2; ++y) {
    // Column 2 keeps its old grey, and column 3, which is new, starts black.
    EXPECT_EQ(RgbAt(b, 2, y), 0x010101u * (0x10 * (y + 1))) << y;
    EXPECT_EQ(RgbAt(b, 3, y), 0u);
  }
  // Sub-byte formats keep exactly the pixels that remain.
  TBitmap m;
  m.SetPixelFormat(TPixelFormat::pf1bit);
  m.SetSize(8, 1);
  *static_cast<uint8_t*>(m.ScanLine(0)) = 0xFF;
  m.SetWidth(3);
  m.SetWidth(8);
  EXPECT_EQ(*static_cast<uint8_t*>(m.ScanLine(0)), 0xE0);
}

TEST(Bitmap, PaletteIsTakenOverAndApplied) {
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  // 0x300 is the version LOGPALETTE requires.
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  const PALETTEENTRY entries[3] = {{1, 2, 3, 0}, {200, 100, 50, 0}, {9, 8, 7, 0}};
  std::memcpy(lp->palPalEntry, entries, sizeof(entries));
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, nullptr);
  {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf8bit);
    b.SetSize(2, 1);
    // Cleared first so that the next check shows SetPalette itself sets the flag.
    b.PaletteModified = false;
    b.SetPalette(pal);
    EXPECT_EQ(b.Palette(), pal);
    EXPECT_TRUE(b.PaletteModified);
    // The section's own colour table carries the entries.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b.Handle());
    RGBQUAD table[256] = {};
    // An 8-bit section's table holds 256 entries; those past the palette's three stay zero.
    ASSERT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(table[1].rgbRed, 200);
    EXPECT_EQ(table[1].rgbGreen, 100);
    EXPECT_EQ(table[1].rgbBlue, 50);
    EXPECT_EQ(table[2].rgbRed, 9);
    EXPECT_EQ(table[3].rgbRed, 0);
    static_cast<uint8_t*>(b.ScanLine(0))[1] = 1;
    // Entry 1 is (200, 100, 50), which is 0xC86432.
    EXPECT_EQ(RgbAt(b, 1, 0), 0xC86432u);
    // Drawing with the canvas works with the palette selected.
    b.Canvas().SetPixels(0, 0, RGB(9, 8, 7));
    // The canvas maps RGB(9, 8, 7) to the palette entry that matches it, index 2.
    EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(0))[0], 2);
  }
  // GetObjectType gives 0 for a handle that is no longer valid, so destroying the bitmap released
  // the palette.
  EXPECT_EQ(GetObjectType(pal), 0u);  // deleted with the bitmap that owned it
}

TEST(Bitmap, AssignCopiesBitmapsAndDrawsOtherGraphics) {
  TBitmap a;
  a.SetPixelFormat(TPixelFormat::pf4bit);
  a.SetSize(3, 2);
  // In 4-bit rows, the high nibble is the left pixel: 0x9C sets x = 0 to index 9 and x = 1 to
  // index 12.
  static_cast<uint8_t*>(a.ScanLine(1))[0] = 0x9C;
  TBitmap b;
  b.Assign(&a);
  EXPECT_NE(b.Handle(), a.Handle());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(RgbAt(b, 0, 1), 0xFF0000u);  // VGA index 9: red
  EXPECT_EQ(RgbAt(b, 1, 1), 0x0000FFu);  // VGA index 12: blue
  // Clearing the source afterwards must leave the copy as it was.
  static_cast<uint8_t*>(a.ScanLine(1))[0] = 0;
  EXPECT_EQ(RgbAt(b, 0, 1), 0xFF0000u);  // a deep copy

  TFakeA fake;
  fake.W = 5;
  fake.H = 4;
  fake.Color = clOlive;
  TBitmap c;
  c.SetPixelFormat(TPixelFormat::pf24bit);
  // Assigning a graphic that is not a bitmap takes its size and draws it, so every pixel becomes
  // the fake's colour.
  c.Assign(&fake);
  ASSERT_EQ(c.Width(), 5);
  ASSERT_EQ(c.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RgbAt(c, x, y), Rgb(clOlive));

  c.Assign(nullptr);
  EXPECT_TRUE(c.Empty());
  // The fake graphic refuses to take a bitmap, and EConvertError is what it throws.
  EXPECT_THROW(fake.Assign(&c), EConvertError);
}

// Each file holds the 3 x 2 picture of kPx, and the format read follows the file's bit count.
TEST(Bitmap, ReadsBmpFilesOfIndependentTools) {
  struct Case {
    const char* file;
    TPixelFormat format;
  };
  const Case cases[] = {{"rgb24.bmp", TPixelFormat::pf24bit}, {"pal4.bmp", TPixelFormat::pf4bit},
                        {"pal8.bmp", TPixelFormat::pf8bit},   {"os2_4.bmp", TPixelFormat::pf4bit},
                        {"v5.bmp", TPixelFormat::pf24bit},    {"argb32.bmp", TPixelFormat::pf32bit},
                        {"v4.bmp", TPixelFormat::pf24bit},    {"v4_argb32.bmp", TPixelFormat::pf32bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TBitmap b;
    b.LoadFromFile(DataFile(c.file));
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.PixelFormat(), c.format);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(RgbAt(b, x, y), kPx[y][x]) << x << "," << y;
    }
  }
}

TEST(Bitmap, BmpRoundTripInItsOwnFormat) {
  const TPixelFormat formats[] = {TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit,
                                  TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                                  TPixelFormat::pf32bit};
  for (TPixelFormat f : formats) {
    TBitmap a;
    a.SetPixelFormat(f);
    a.SetSize(7, 3);
    SCOPED_TRACE(a.BitCount());
    for (int y = 0; y < 3; ++y) {
      auto* row = static_cast<uint8_t*>(a.ScanLine(y));
      for (int i = 0; i < a.RowBytes(); ++i) row[i] = static_cast<uint8_t>(i * 37 + y * 11 + 1);
    }
    TMemoryStream m;
    a.SaveToStream(m);
    // The colour table is 4 bytes per entry (8 bytes at 1 bit, 1024 at 8 bits); pf16bit adds three
    // 4-byte BI_BITFIELDS masks, and pf15bit adds nothing.
    const int table = a.BitCount() <= 8 ? 4 << a.BitCount() : f == TPixelFormat::pf16bit ? 12 : 0;
    // 14-byte file header plus 40-byte info header: at 8 bits, 7 pixels pad to 8 bytes per row, so
    // 54 + 1024 + 24 = 1102.
    ASSERT_EQ(m.Size(), 14 + 40 + table + 3 * a.RowBytes());
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    std::memcpy(&fh, m.Memory(), sizeof(fh));
    std::memcpy(&ih, m.Memory() + 14, sizeof(ih));
    // 0x4D42 is "BM" read as a little-endian WORD.
    EXPECT_EQ(fh.bfType, 0x4D42);
    EXPECT_EQ(fh.bfSize, m.Size());
    EXPECT_EQ(fh.bfOffBits, DWORD(14 + 40 + table));
    EXPECT_EQ(ih.biSize, 40u);
    EXPECT_EQ(ih.biWidth, 7);
    EXPECT_EQ(ih.biHeight, 3);
    EXPECT_EQ(ih.biBitCount, a.BitCount());
    EXPECT_EQ(ih.biCompression, DWORD(f == TPixelFormat::pf16bit ? BI_BITFIELDS : BI_RGB));

    m.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(m);
    EXPECT_EQ(b.PixelFormat(), f);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), a.RowBytes()), 0) << y;
    EXPECT_EQ(a.ColorTable().size(), b.ColorTable().size());
  }
}

TEST(Bitmap, ReadsTopDownRowsAndRefusesBrokenFiles) {
  // A top-down 2x2 24-bit file, built by hand.
  auto make = [](int32_t w, int32_t h, uint16_t bpp, uint32_t offBits, size_t rows) {
    std::vector<uint8_t> f(14 + 40);
    BITMAPFILEHEADER fh{0x4D42, 0, 0, 0, offBits};
    BITMAPINFOHEADER ih{40, w, h, 1, bpp, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(f.data(), &fh, 14);
    std::memcpy(f.data() + 14, &ih, 40);
    for (size_t i = 0; i < rows; ++i) {
      // Two 3-byte pixels plus 2 padding bytes make one 8-byte row.
      const uint8_t row[8] = {uint8_t(i), 0, 0, 0, 0, uint8_t(0x80 + i), 0, 0};  // blue i, red 0x80+i
      f.insert(f.end(), row, row + 8);
    }
    return f;
  };
  auto load = [](const std::vector<uint8_t>& f, TBitmap& b) {
    TReadOnlyMemoryStream s(f.data(), f.size());
    b.LoadFromStream(s);
  };
  TBitmap b;
  // A negative height marks top-down rows, so file row 1 (blue 1, red 0x81) is picture row 1.
  load(make(2, -2, 24, 54, 2), b);
  EXPECT_EQ(RgbAt(b, 0, 0), 0x000000u);  // first row in the file is the top
  EXPECT_EQ(RgbAt(b, 0, 1), 0x000001u);
  EXPECT_EQ(RgbAt(b, 1, 1), 0x810000u);

  struct Bad {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Bad> bad = {
      {"huge", make(100000, 100000, 24, 54, 2)},
      {"zero width", make(0, 2, 24, 54, 2)},
      {"zero height", make(2, 0, 24, 54, 2)},
      {"bit count 7", make(2, 2, 7, 54, 2)},
      {"bits inside the header", make(2, 2, 24, 20, 2)},
  };
  // Overwriting the "B" breaks the signature.
  bad.push_back({"not BM", make(2, 2, 24, 54, 2)});
  bad.back().file[0] = 'X';
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    try {
      load(c.file, b);
      ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), L"Bitmap image is not valid");
    }
    // A refused load must leave the 2 x 2 picture from the first load in place.
    EXPECT_EQ(b.Width(), 2);  // unchanged
  }
  // Data that runs out raises EReadError, not the invalid-image error.
  EXPECT_THROW(load(make(2, 2, 24, 54, 1), b), EReadError);    // one row short
  EXPECT_THROW(load(make(2, 2, 24, 5000, 2), b), EReadError);  // bits past the end
  EXPECT_EQ(RgbAt(b, 1, 1), 0x810000u);
}

// A one-pixel black and white checkerboard of W x H (24 bits).
static void Checkerboard(TBitmap& b, int w, int h) {
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    // Pixels where x + y is odd are white and the rest are black, so any 2 x 2 block averages to
    // mid grey.
    for (int x = 0; x < w; ++x) std::memset(row + x * 3, (x + y) % 2 ? 255 : 0, 3);
  }
}

TEST(Bitmap, ReducedDrawingAveragesAndEnlargedDrawingKeepsPixels) {
  TBitmap board;
  Checkerboard(board, 64, 64);
  // Reduced 2:1, 4:1 and by an odd ratio: a checkerboard is half black and
  // half white, so every pixel of the reduction is a grey near 255 / 2
  // (sampling would give black or white pixels).
  for (int side : {32, 16, 25}) {
    SCOPED_TRACE(side);
    TBitmap small;
    small.SetPixelFormat(TPixelFormat::pf24bit);
    small.SetSize(side, side);
    // StretchDraw may change the stretch mode while it draws, but it must restore it afterwards.
    const int before = GetStretchBltMode(small.Canvas().Handle());
    small.Canvas().StretchDraw(RECT{0, 0, side, side}, board);
    EXPECT_EQ(GetStretchBltMode(small.Canvas().Handle()), before);
    int off = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint32_t c = RgbAt(small, x, y);
        const int r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
        // A pixel counts as wrong unless it is grey with a level between 96 and 160.
        if (r != g || g != b || r < 96 || r > 160) ++off;
      }
    EXPECT_EQ(off, 0);
  }
  // Enlarged 2:1: each pixel becomes a 2 x 2 block of its own colour.
  TBitmap big;
  big.SetPixelFormat(TPixelFormat::pf24bit);
  big.SetSize(128, 128);
  big.Canvas().StretchDraw(RECT{0, 0, 128, 128}, board);
  int wrong = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) wrong += RgbAt(big, x, y) != RgbAt(board, x / 2, y / 2);
  EXPECT_EQ(wrong, 0);
}
