/*
 * Exercises the shared Clipboard() object: Open and Close nest through a counter, raw memory
 * blocks go on and come back by format, and bitmaps and pictures are copied through their
 * clipboard formats. Each test also checks that the system clipboard is closed again after every
 * call, including calls that throw. PackedDib and ToGlobal build the raw CF_DIB blocks the tests
 * hand over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GfxTestUtil.h"
#include "lib/gfx/Clipbrd.h"

namespace {

// A packed 2x2 24-bit DIB: header and rows (bottom-up, 8 bytes each).
std::vector<uint8_t> PackedDib() {
  // 40 header bytes plus two rows of 8 bytes each: two pixels of 3 bytes give 6 bytes, padded to a
  // multiple of 4.
  std::vector<uint8_t> d(40 + 16);
  const BITMAPINFOHEADER ih{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  std::memcpy(d.data(), &ih, 40);
  // Pixels are stored as B, G, R, and each row ends with two pad bytes. The first row, which is
  // the bottom one, holds red then green; the second holds blue then yellow.
  const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0};
  std::memcpy(d.data() + 40, rows, 16);
  return d;
}

HGLOBAL ToGlobal(const std::vector<uint8_t>& bytes) {
  // The block is moveable, as SetClipboardData expects, and must be locked to get a pointer for
  // the copy.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  return g;
}

}  // namespace

TEST(Clipboard, OpenIsCountedAndCloseReleases) {
  TClipboard& c = Clipboard();
  c.Open();
  // The second Open only raises the count: the system clipboard stays open until the count returns
  // to zero, as the checks after each Close show.
  c.Open();
  EXPECT_EQ(c.OpenCount(), 2);
  EXPECT_EQ(GetOpenClipboardWindow(), c.OwnerHandle());
  c.Close();
  EXPECT_EQ(GetOpenClipboardWindow(), c.OwnerHandle());
  c.Close();
  EXPECT_EQ(c.OpenCount(), 0);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  // The owner is a hidden top-level window.
  EXPECT_EQ(GetParent(c.OwnerHandle()), nullptr);
  EXPECT_FALSE(IsWindowVisible(c.OwnerHandle()));
}

TEST(Clipboard, DibHandleGoesOnAndComesBack) {
  TClipboard& c = Clipboard();
  const std::vector<uint8_t> dib = PackedDib();
  c.Clear();
  // SetAsHandle opens and closes the clipboard around itself, so afterwards the clipboard is
  // closed but owned by the object's window.
  c.SetAsHandle(CF_DIB, ToGlobal(dib));
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_EQ(GetClipboardOwner(), c.OwnerHandle());
  EXPECT_TRUE(c.HasFormat(CF_DIB));
  HANDLE h = c.GetAsHandle(CF_DIB);
  ASSERT_NE(h, nullptr);
  // GlobalSize may round the block up, so only a lower bound is checked.
  ASSERT_GE(GlobalSize(h), dib.size());
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p + 40, dib.data() + 40, 16), 0);
  BITMAPINFOHEADER ih;
  std::memcpy(&ih, p, sizeof(ih));
  GlobalUnlock(h);
  EXPECT_EQ(ih.biWidth, 2);
  EXPECT_EQ(ih.biBitCount, 24);

  // A bitmap reads the block as a graphic source.
  TBitmap b;
  // Reading through Assign also leaves the open count at zero, as checked at the end of the test.
  b.Assign(&c);
  ASSERT_EQ(b.Width(), 2);
  EXPECT_EQ(RgbAt(b, 0, 1), 0xFF0000u);  // first bytes in the block are the bottom row
  EXPECT_EQ(RgbAt(b, 1, 1), 0x00FF00u);
  EXPECT_EQ(RgbAt(b, 0, 0), 0x0000FFu);
  EXPECT_EQ(RgbAt(b, 1, 0), 0xFFFF00u);
  EXPECT_EQ(c.OpenCount(), 0);
}

TEST(Clipboard, GraphicsGoThroughTheirClipboardFormat) {
  TBitmap a;
  a.SetPixelFormat(TPixelFormat::pf24bit);
  a.SetSize(3, 2);
  a.Canvas().Brush.SetColor(static_cast<TColor>(0x336699));
  a.Canvas().FillRect(RECT{0, 0, 3, 2});
  a.Canvas().SetPixels(2, 1, clRed);
  Clipboard().SetAsText(L"before");
  // Assigning a graphic empties the clipboard first, so the earlier text does not survive, as the
  // next check shows.
  Clipboard().Assign(&a);
  EXPECT_TRUE(Clipboard().HasFormat(CF_BITMAP));
  EXPECT_FALSE(Clipboard().HasFormat(CF_UNICODETEXT));  // emptied first
  TBitmap b;
  b.Assign(&Clipboard());
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  // TColor 0x336699 is in BGR order, so it reads back as 0x996633.
  EXPECT_EQ(RgbAt(b, 0, 0), 0x996633u);
  EXPECT_EQ(RgbAt(b, 2, 1), 0xFF0000u);
  // The system offers the same picture as CF_DIB.
  TPicture pic;
  // TPicture chooses TBitmap as the graphic class for these clipboard contents.
  pic.Assign(&Clipboard());
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.Graphic()), nullptr);
  EXPECT_EQ(pic.Width(), 3);
  TBitmap viaDib;
  HANDLE h = Clipboard().GetAsHandle(CF_DIB);
  ASSERT_NE(h, nullptr);
  viaDib.LoadFromClipboardFormat(CF_DIB, h, nullptr);
  EXPECT_EQ(RgbAt(viaDib, 2, 1), 0xFF0000u);

  // A palette goes along as CF_PALETTE.
  TBitmap p8;
  p8.SetPixelFormat(TPixelFormat::pf8bit);
  p8.SetSize(2, 2);
  // An 8-bit bitmap has a colour table, so a palette is placed on the clipboard along with it.
  Clipboard().Assign(&p8);
  EXPECT_TRUE(Clipboard().HasFormat(CF_PALETTE));
  EXPECT_EQ(Clipboard().OpenCount(), 0);
}

TEST(Clipboard, ClosedAfterAFailure) {
  TBitmap empty;
  // An empty bitmap has nothing to copy. The exception still leaves the count at zero and the
  // clipboard closed.
  EXPECT_THROW(Clipboard().Assign(&empty), EInvalidGraphic);
  EXPECT_EQ(Clipboard().OpenCount(), 0);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  Clipboard().Clear();
  TBitmap b;
  // The cleared clipboard offers no format a bitmap reads, which gives EConvertError rather than
  // an empty bitmap.
  EXPECT_THROW(b.Assign(&Clipboard()), EConvertError);  // nothing a bitmap reads
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  // A block too short for its rows is refused by the reader.
  std::vector<uint8_t> shortDib = PackedDib();
  // 44 bytes hold the header and only 4 of the 16 row bytes the header promises.
  shortDib.resize(40 + 4);
  Clipboard().SetAsHandle(CF_DIB, ToGlobal(shortDib));
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_DIB, Clipboard().GetAsHandle(CF_DIB), nullptr), EReadError);
  // A null handle and a format other than CF_DIB are both refused as invalid graphics, before any
  // row is read.
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_DIB, nullptr, nullptr), EInvalidGraphic);
  EXPECT_THROW(b.LoadFromClipboardFormat(CF_TEXT, Clipboard().GetAsHandle(CF_DIB), nullptr), EInvalidGraphic);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
}
