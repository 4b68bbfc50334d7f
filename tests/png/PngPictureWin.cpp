// THvlPNG over the class library: registration, TBitmap round trips of every
// pixel format, alpha, assignment and linked bitmaps.
#include <gtest/gtest.h>

#include "PngTestUtil.h"
#include "formats/png/HvlPNG.h"

using namespace hvl;

namespace {

// The colour of pixel (x, y) of a bitmap as red | green << 8 | blue << 16,
// with 5- and 6-bit channels spread to 8 bits as the PNG writer does.
uint32_t ColorAt(TBitmap& b, int x, int y) {
  const uint8_t* s = static_cast<const uint8_t*>(b.ScanLine(y));
  const int bits = PixelFormatToBits(b.PixelFormat());
  auto fromTable = [&](int i) {
    const RGBQUAD q = b.ColorTable()[size_t(i)];
    // The result has red in the low byte, matching TColor order.
    return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
  };
  switch (bits) {
    // Pixel 0 is the top bit of its byte. At 4 bits an even x takes the high nibble.
    case 1: return fromTable((s[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromTable(x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4);
    case 8: return fromTable(s[x]);
    case 15:
    case 16: {
      // A little-endian word laid out as 5-5-5 or 5-6-5. Bit replication maps 31 to 255 and 16 to
      // 132.
      const unsigned v = s[2 * x] | s[2 * x + 1] << 8;
      unsigned r, g, bl = v & 31;
      if (bits == 15)
        r = (v >> 10) & 31, g = (v >> 5) & 31, g = g << 3 | g >> 2;
      else
        r = (v >> 11) & 31, g = (v >> 5) & 63, g = g << 2 | g >> 4;
      r = r << 3 | r >> 2, bl = bl << 3 | bl >> 2;
      return r | g << 8 | bl << 16;
    }
    default: {
      const int step = bits / 8;
      // The bytes are B, G, R. A 32-bit pixel's fourth byte is ignored.
      return uint32_t(s[step * x + 2]) | uint32_t(s[step * x + 1]) << 8 | uint32_t(s[step * x]) << 16;
    }
  }
}

void Pattern(TBitmap& b, TPixelFormat format, int w, int h) {
  b.SetPixelFormat(format);
  b.SetSize(w, h);
  if (PixelFormatToBits(format) <= 8) {
    // The palette has 2^bits entries, so every byte pattern written below is a valid index.
    std::vector<RGBQUAD> colors(size_t(1) << PixelFormatToBits(format));
    for (size_t i = 0; i < colors.size(); ++i)
      colors[i] = RGBQUAD{uint8_t(i * 29), uint8_t(255 - i * 13), uint8_t(i * 71 + 3), 0};
    b.SetPalette(gfx::PaletteFromColors(colors));
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.ScanLine(y));
    // RowBytes covers the whole row, padding included.
    for (int i = 0; i < b.RowBytes(); ++i) row[i] = uint8_t(i * 37 + y * 11 + (i >> 2));
  }
}

}  // namespace

TEST(HvlPNG, RegisteredForPng) {
  EXPECT_EQ(TPicture::FindFileFormat(L"png"), &GraphicClassOf<THvlPNG>());
  EXPECT_EQ(TPicture::FindFileFormat(L".PNG"), &GraphicClassOf<THvlPNG>());
}

TEST(HvlPNG, BitmapRoundTripOfEveryPixelFormat) {
  const TPixelFormat formats[] = {TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit,
                                  TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                                  TPixelFormat::pf32bit};
  for (TPixelFormat f : formats) {
    for (bool interlaced : {false, true}) {
      // The trace value is bits times 10 plus the interlace flag; for example, 241 means 24-bit
      // interlaced.
      SCOPED_TRACE(PixelFormatToBits(f) * 10 + interlaced);
      TBitmap source;
      Pattern(source, f, 23, 9);
      THvlPNG png;
      png.Assign(&source);
      png.Interlaced = interlaced;
      png.FilterMode = rfAdaptive;
      TMemoryStream m;
      png.SaveToStream(m);
      m.SetPosition(0);
      THvlPNG back;
      back.LoadFromStream(m);
      ASSERT_EQ(back.Width(), 23);
      ASSERT_EQ(back.Height(), 9);
      EXPECT_EQ(back.Interlaced, interlaced);
      TBitmap& b = back.CurrentBitmap();
      const int bits = PixelFormatToBits(f);
      // Formats of up to 8 bits read back at their own depth, and the rest read back at 24 bits.
      // This is why ColorAt compares colours rather than raw bytes.
      EXPECT_EQ(PixelFormatToBits(b.PixelFormat()), bits <= 8 ? bits : 24);
      int wrong = 0;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) wrong += ColorAt(b, x, y) != ColorAt(source, x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(HvlPNG, AlphaSurvivesSavingAndAssignCopiesEverything) {
  TBitmap source;
  Pattern(source, TPixelFormat::pf24bit, 7, 5);
  THvlPNG png;
  png.Assign(&source);
  TBitmap& alpha = png.AlphaBitmap();
  alpha.SetPixelFormat(TPixelFormat::pf8bit);
  alpha.SetSize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) static_cast<uint8_t*>(alpha.ScanLine(y))[x] = uint8_t(x * 40 + y);
  // The alpha bitmap and HasAlpha are both set before saving, and byte 25 then shows colour type
  // 6.
  png.HasAlpha = true;
  png.Comment = L"hello";
  png.GifExtension = THvlPNGGifExt{{1, 0, 0, 10}};
  TMemoryStream m;
  png.SaveToStream(m);
  EXPECT_EQ(m.Memory()[25], 6);  // RGBA
  m.SetPosition(0);
  THvlPNG back;
  back.LoadFromStream(m);
  EXPECT_TRUE(back.HasAlpha);
  EXPECT_EQ(back.SourceBits, 24);
  // The comment is read back with a trailing CR LF.
  EXPECT_EQ(back.Comment, L"hello\r\n");
  EXPECT_EQ(back.GifExtension.Bytes[3], 10);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(static_cast<uint8_t*>(back.AlphaBitmap().ScanLine(y))[x], uint8_t(x * 40 + y));
  THvlPNG copy;
  // Assign is checked on the alpha plane, SourceBits, the GIF extension, the comment and the
  // colours.
  copy.Assign(&back);
  EXPECT_TRUE(copy.HasAlpha);
  EXPECT_EQ(copy.SourceBits, 24);
  EXPECT_EQ(copy.GifExtension.Bytes[0], 1);
  EXPECT_EQ(copy.Comment, back.Comment);
  EXPECT_EQ(static_cast<uint8_t*>(copy.AlphaBitmap().ScanLine(4))[6], uint8_t(6 * 40 + 4));
  EXPECT_EQ(ColorAt(copy.CurrentBitmap(), 3, 2), ColorAt(source, 3, 2));
  EXPECT_TRUE(back.HasAlpha);  // the source is left as it was
}

TEST(HvlPNG, LinkedBitmapPictureFileAndEmptyCases) {
  TBitmap source;
  Pattern(source, TPixelFormat::pf8bit, 6, 4);
  THvlPNG png;
  png.Assign(&source);
  TMemoryStream m;
  png.SaveToStream(m);

  auto linked = std::make_unique<TBitmap>();
  {
    THvlPNG reader;
    // The reader decodes into the linked bitmap. Ownership stays with the unique_ptr, so that
    // bitmap is still valid after the reader goes out of scope.
    reader.LinkBitmap(linked.get());
    m.SetPosition(0);
    reader.LoadFromStream(m);
    EXPECT_EQ(reader.Width(), 6);
    EXPECT_TRUE(reader.Bitmap()->Empty());  // its own bitmap is untouched
  }
  EXPECT_EQ(linked->Width(), 6);  // and the linked one outlives it
  EXPECT_EQ(ColorAt(*linked, 5, 3), ColorAt(source, 5, 3));

  // Through the picture registry.
  const std::wstring name = L"rv_png_picture_test.png";
  // The file is written in the current directory and removed after the second load.
  m.SaveToFile(name);
  TPicture picture;
  picture.LoadFromFile(name);
  ASSERT_NE(dynamic_cast<THvlPNG*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 6);
  picture.SaveToFile(name);
  TPicture again;
  again.LoadFromFile(name);
  EXPECT_EQ(again.Height(), 4);
  rtl::RemoveFile(name);

  THvlPNG empty;
  // Setting only the width leaves the picture empty, and saving it throws.
  empty.SetWidth(10);
  EXPECT_TRUE(empty.Empty());
  TMemoryStream none;
  EXPECT_THROW(empty.SaveToStream(none), EHvlPNG);
  empty.IDATSize = 100;
  png.IDATSize = 100;
  TMemoryStream bad;
  // With IDATSize set to 100, saving throws before any byte reaches the stream.
  EXPECT_THROW(png.SaveToStream(bad), EHvlPNG);
  EXPECT_EQ(bad.Size(), 0);
}
