/*
 * Checks TCanvas drawing by reading pixels back through RgbAt, so each test first fixes a 24-bit
 * layout with Fill. The tests cover FillRect and system colours, CopyRect stretching and copy
 * modes, pen raster modes and line end points, drawing on a DC the canvas does not own, and Draw
 * and StretchDraw of bitmaps, including one that goes through a colour table.
 */
#include <gtest/gtest.h>

#include "FakeGraphic.h"
#include "GfxTestUtil.h"

namespace {

// A 24-bit bitmap filled with one colour.
void Fill(TBitmap& b, int w, int h, TColor color) {
  // RgbAt decodes pf24bit rows as three bytes per pixel with blue first, and every expected value
  // below assumes that layout.
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(w, h);
  b.Canvas().Brush.SetColor(color);
  b.Canvas().FillRect(RECT{0, 0, w, h});
}

}  // namespace

TEST(Canvas, FillRectPaintsExactlyTheRectangle) {
  TBitmap b;
  Fill(b, 6, 5, clBlack);
  int changes = 0;
  // The test only asks for at least one notification, so a fill that reports more than once still
  // passes.
  b.OnChange = [&](TObject*) { ++changes; };
  b.Canvas().Brush.SetColor(clRed);
  b.Canvas().FillRect(RECT{1, 2, 4, 4});
  EXPECT_GE(changes, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // RECT right and bottom are exclusive, so {1, 2, 4, 4} covers x 1 to 3 and y 2 to 3, which
      // is six pixels.
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      EXPECT_EQ(RgbAt(b, x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  // A system colour goes through ColorToRGB.
  b.Canvas().Brush.SetColor(clBtnFace);
  b.Canvas().FillRect(RECT{0, 0, 1, 1});
  // GetSysColor gives a BGR-ordered value, and Rgb swaps it to 0xRRGGBB to match what RgbAt
  // returns.
  EXPECT_EQ(RgbAt(b, 0, 0), Rgb(static_cast<TColor>(GetSysColor(COLOR_BTNFACE))));
  EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ColorToRGB(clLime), 0x00FF00);
}

TEST(Canvas, CopyRectStretchesWithTheCopyMode) {
  TBitmap src;
  Fill(src, 2, 2, clBlack);
  src.Canvas().SetPixels(0, 0, clRed);
  src.Canvas().SetPixels(1, 0, clLime);
  src.Canvas().SetPixels(0, 1, clBlue);
  src.Canvas().SetPixels(1, 1, clWhite);
  EXPECT_EQ(src.Canvas().Pixels(1, 0), clLime);

  TBitmap dst;
  Fill(dst, 4, 4, clBlack);
  // The 2x2 source is stretched onto 4x4, so each source pixel covers a 2x2 block and dst (x, y)
  // comes from src (x/2, y/2). For example, (3, 1) comes from src (1, 0), which is lime.
  dst.Canvas().CopyRect(RECT{0, 0, 4, 4}, src.Canvas(), RECT{0, 0, 2, 2});
  const uint32_t want[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(RgbAt(dst, x, y), want[y / 2][x / 2]) << x << "," << y;

  // SRCINVERT xors the source into what is there.
  Fill(dst, 2, 2, static_cast<TColor>(0x0F0F0F));
  // CopyMode stays on the canvas for later copies. The Fill above resized dst to 2x2, so this copy
  // is one to one.
  dst.Canvas().CopyMode = SRCINVERT;
  dst.Canvas().CopyRect(RECT{0, 0, 2, 2}, src.Canvas(), RECT{0, 0, 2, 2});
  // 0x0F0F0F xor red 0xFF0000 gives 0xF00F0F. At (1, 1), white xor 0x0F0F0F gives 0xF0F0F0.
  EXPECT_EQ(RgbAt(dst, 0, 0), 0xF00F0Fu);
  EXPECT_EQ(RgbAt(dst, 1, 1), 0xF0F0F0u);
}

TEST(Canvas, PenModesAndLines) {
  TBitmap b;
  Fill(b, 5, 3, static_cast<TColor>(0x203040));
  TCanvas& c = b.Canvas();
  c.Pen.SetMode(TPenMode::pmNot);
  c.MoveTo(0, 1);
  c.LineTo(5, 1);
  // pmNot ignores the pen colour and inverts the target. TColor 0x203040 reads as RGB 0x403020,
  // and its inverse is 0xBFCFDF. Row 0 keeps the fill.
  EXPECT_EQ(RgbAt(b, 2, 1), 0xBFCFDFu);  // inverted
  EXPECT_EQ(RgbAt(b, 2, 0), 0x403020u);
  c.MoveTo(0, 1);
  c.LineTo(5, 1);
  EXPECT_EQ(RgbAt(b, 2, 1), 0x403020u);  // inverted back
  c.Pen.SetMode(TPenMode::pmCopy);
  c.Pen.SetColor(clYellow);
  c.Pen.SetWidth(1);
  c.MoveTo(0, 0);
  c.LineTo(3, 0);
  EXPECT_EQ(RgbAt(b, 0, 0), 0xFFFF00u);
  EXPECT_EQ(RgbAt(b, 2, 0), 0xFFFF00u);
  EXPECT_EQ(RgbAt(b, 3, 0), 0x403020u);  // the end point is not drawn
  // A clear brush leaves the inside of a rectangle alone.
  c.Brush.SetStyle(TBrushStyle::bsClear);
  // With a 1-pixel pen the outline lies inside the rectangle, on x 0 and 4 and y 0 and 2, so (4,
  // 2) is yellow. The clear brush keeps the interior pixel (2, 1) at the fill colour.
  c.Rectangle(0, 0, 5, 3);
  EXPECT_EQ(RgbAt(b, 2, 1), 0x403020u);
  EXPECT_EQ(RgbAt(b, 4, 2), 0xFFFF00u);
}

TEST(Canvas, DrawsOnAForeignDCAndPutsItsObjectsBack) {
  BITMAPINFO bi{};
  // The negative height makes a top-down 4x2 section at 32 bits per pixel, so the pixel at (x, y)
  // is bits[y * 4 + x].
  bi.bmiHeader = BITMAPINFOHEADER{40, 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, section);
  // The DC's own brush and pen are recorded so the test can check that the canvas puts them back
  // when it lets go of the DC.
  HGDIOBJ oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
  HGDIOBJ oldPen = GetCurrentObject(dc, OBJ_PEN);
  {
    TCanvas c;
    EXPECT_THROW(c.Handle(), EInvalidOperation);
    c.SetHandle(dc);
    c.TextOut(0, 0, L"日本");  // a font is made and selected
    EXPECT_GT(c.TextWidth(L"日本"), 0);
    c.Brush.SetColor(clBlack);
    c.FillRect(RECT{0, 0, 4, 2});
    c.Brush.SetColor(clAqua);
    c.FillRect(RECT{1, 0, 3, 1});
    c.Pen.SetColor(clRed);
    c.MoveTo(0, 1);
    c.LineTo(2, 1);
    // Detaching the DC must reselect the DC's original brush and pen, as the next two checks
    // require.
    c.SetHandle(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), oldBrush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), oldPen);
  }
  // GDI may batch calls, so it is flushed before the section's memory is read directly.
  GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
  // Each pixel is stored as BGRA bytes, so a little-endian read gives 0x00RRGGBB after the mask.
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x00FFFFu);  // brush on row 0 (top-down section)
  EXPECT_EQ(px[4] & 0xFFFFFF, 0xFF0000u);  // pen on row 1
  EXPECT_EQ(px[5] & 0xFFFFFF, 0xFF0000u);
  // The line ran from x 0 to 2 on row 1, so px[6] at x 2 is the excluded end point and stays
  // black.
  EXPECT_EQ(px[6] & 0xFFFFFF, 0u);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  DeleteObject(section);
}

TEST(Canvas, DrawAndStretchDrawOfABitmap) {
  TBitmap src;
  Fill(src, 2, 1, clBlue);
  src.Canvas().SetPixels(1, 0, clRed);
  TBitmap dst;
  Fill(dst, 6, 3, clBlack);
  // Draw copies without scaling: the 2x1 source lands at x 1 to 2 of row 1, and its neighbours
  // keep the black fill.
  dst.Canvas().Draw(1, 1, src);
  EXPECT_EQ(RgbAt(dst, 1, 1), 0x0000FFu);
  EXPECT_EQ(RgbAt(dst, 2, 1), 0xFF0000u);
  EXPECT_EQ(RgbAt(dst, 0, 1), 0u);
  EXPECT_EQ(RgbAt(dst, 3, 1), 0u);
  // Stretched to 4x3, each source pixel becomes two columns over all three rows. Column 4 lies
  // outside the target rectangle and keeps its earlier black.
  dst.Canvas().StretchDraw(RECT{0, 0, 4, 3}, src);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(RgbAt(dst, 1, y), 0x0000FFu);
    EXPECT_EQ(RgbAt(dst, 2, y), 0xFF0000u);
    EXPECT_EQ(RgbAt(dst, 4, y), 0u);
  }
  // An 8-bit bitmap draws through its colour table.
  TBitmap pal;
  pal.SetPixelFormat(TPixelFormat::pf8bit);
  pal.SetSize(1, 1);
  static_cast<uint8_t*>(pal.ScanLine(0))[0] = 5;  // cube entry (0, 0, 255)
  // The 8-bit source's index is resolved through its colour table when drawn onto the 24-bit
  // destination.
  dst.Canvas().Draw(5, 0, pal);
  EXPECT_EQ(RgbAt(dst, 5, 0), 0x0000FFu);
}
