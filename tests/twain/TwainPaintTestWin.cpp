// Pictures handed over by a TWAIN source become the program's pictures with
// exactly their pixels: palette depths, 24 bits both ways up, 32 bits with
// BI_BITFIELDS masks, the old 12-byte header; part of a picture drawn from a
// source position counted from the top; blocks that hold no complete DIB.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "dib/DwDIB.h"
#include "import/twain/Twain.h"
#include "import/twain/TwainDIB.h"
#include "lib/gfx/Graphics.h"
#include "lib/rtl/SysUtils.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The colour every test picture has at (x, y), counted from the top left.
COLORREF Expected(int x, int y) { return RGB((x * 40 + 5) & 255, (y * 30 + 7) & 255, ((x + y) * 11 + 1) & 255); }

struct TDibShape {
  const char* name;
  int bits;
  bool topDown = false;
  bool bitFields = false;
  bool core = false;
};

// A block holding the picture of SHAPE (W x H) as a packed DIB. Palette
// pictures get one palette entry per pixel position (cycling), so that every
// pixel tells where its colour came from.
HGLOBAL MakeDib(const TDibShape& s, int w, int h, size_t cut = 0) {
  const int colors = s.bits <= 8 ? 1 << s.bits : 0;
  const size_t entry = s.core ? 3 : 4;
  const size_t headerSize = s.core ? 12 : 40;
  const size_t masks = s.bitFields ? 12 : 0;
  const size_t row = (size_t(w) * s.bits + 31) / 32 * 4;
  const size_t offset = headerSize + masks + colors * entry;
  Bytes b(offset + row * h, 0);
  auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v), put16(at + 2, v >> 16); };
  put32(0, uint32_t(headerSize));
  if (s.core) {
    put16(4, w), put16(6, h), put16(8, 1), put16(10, s.bits);
  } else {
    put32(4, w), put32(8, uint32_t(s.topDown ? -h : h)), put16(12, 1), put16(14, s.bits);
    put32(16, s.bitFields ? 3 : 0);
  }
  if (s.bitFields) put32(headerSize, 0x000000FF), put32(headerSize + 4, 0x0000FF00), put32(headerSize + 8, 0x00FF0000);
  // Palette entry i is the colour of pixel position i (x + y*w), cycling.
  for (int i = 0; i < colors; ++i) {
    const COLORREF c = Expected(i % w, (i / w) % h);
    const size_t at = headerSize + masks + i * entry;
    b[at] = GetBValue(c), b[at + 1] = GetGValue(c), b[at + 2] = GetRValue(c);
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* r = b.data() + offset + row * size_t(s.topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const COLORREF c = Expected(x, y);
      const int index = colors ? (x + y * w) % colors : 0;
      switch (s.bits) {
        case 1: r[x / 8] |= uint8_t(index << (7 - x % 8)); break;
        case 4: r[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4)); break;
        case 8: r[x] = uint8_t(index); break;
        case 24: r[3 * x] = GetBValue(c), r[3 * x + 1] = GetGValue(c), r[3 * x + 2] = GetRValue(c); break;
        case 32:  // masks: red in the lowest byte, blue in the third
          r[4 * x] = GetRValue(c), r[4 * x + 1] = GetGValue(c), r[4 * x + 2] = GetBValue(c);
          break;
      }
    }
  }
  const size_t size = cut ? cut : b.size();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(g), b.data(), size);
  GlobalUnlock(g);
  return g;
}

TEST(TwainPicture, EveryKindArrivesWithExactlyItsPixels) {
  // 1-bit pictures get 2 pixels of their own colours, 4-bit 16: sizes keep the
  // pixel count within the palette so that each position has its own entry.
  const struct {
    TDibShape shape;
    int w, h;
  } cases[] = {
      {{"1 bit", 1}, 2, 1},
      {{"4 bits", 4}, 5, 3},
      {{"8 bits", 8}, 13, 7},
      {{"8 bits, top-down", 8, true}, 13, 7},
      {{"24 bits", 24}, 11, 6},
      {{"24 bits, top-down", 24, true}, 11, 6},
      {{"32 bits, swapped masks", 32, false, true}, 7, 5},
      {{"32 bits, swapped masks, top-down", 32, true, true}, 7, 5},
      {{"8 bits, 12-byte header", 8, false, false, true}, 9, 4},
      {{"24 bits, 12-byte header", 24, false, false, true}, 9, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape.name);
    HGLOBAL dib = MakeDib(c.shape, c.w, c.h);
    EXPECT_EQ(TWAIN_GetDibWidth(dib), c.w);
    EXPECT_EQ(TWAIN_GetDibHeight(dib), c.h);
    std::unique_ptr<TDwDIB> picture = MakeDIBFromTwain(dib);
    TWAIN_ReleaseDib(dib);
    ASSERT_EQ(picture->Width(), c.w);
    ASSERT_EQ(picture->Height(), c.h);
    ASSERT_EQ(picture->BitCount(), 24);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(static_cast<COLORREF>(picture->Pixels(x, y)), Expected(x, y)) << x << "," << y;
  }
}

TEST(TwainPicture, PartOfAPictureIsTakenFromTheTop) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    HGLOBAL dib = MakeDib({"24", 24, topDown}, 10, 8);
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(4, 3);
    TWAIN_PaintDib(bitmap.Canvas().Handle(), 0, 0, 4, 3, dib, 5, 2);
    TWAIN_ReleaseDib(dib);
    TDwDIB picture;
    picture.Assign(&bitmap);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(static_cast<COLORREF>(picture.Pixels(x, y)), Expected(x + 5, y + 2)) << x << "," << y;
  }
}

TEST(TwainPicture, BlocksWithoutACompleteDibAreRefused) {
  HGLOBAL header = MakeDib({"24", 24}, 64, 64, 60);  // the header and a few bytes
  HGLOBAL zero = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
  for (HGLOBAL dib : {header, zero, HGLOBAL(nullptr)}) {
    EXPECT_EQ(TWAIN_GetDibWidth(dib), 0);
    EXPECT_EQ(TWAIN_GetDibHeight(dib), 0);
    EXPECT_THROW(MakeDIBFromTwain(dib), Exception);
    // Nothing is drawn: the white bitmap stays white.
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(8, 8);
    bitmap.Canvas().Brush.SetColor(clWhite);
    bitmap.Canvas().FillRect(RECT{0, 0, 8, 8});
    TWAIN_PaintDib(bitmap.Canvas().Handle(), 0, 0, 8, 8, dib, 0, 0);
    TDwDIB picture;
    picture.Assign(&bitmap);
    EXPECT_EQ(static_cast<COLORREF>(picture.Pixels(3, 3)), RGB(255, 255, 255));
    TWAIN_ReleaseDib(dib);
  }
}

}  // namespace
