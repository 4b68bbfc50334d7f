// The MAG picture class: loading through the picture registry, saving byte
// for byte when unchanged, encoding anew when changed, and assignment.
#include <gtest/gtest.h>

#include <cstring>

#include "MagTestUtil.h"
#include "TempDir.h"
#include "formats/mag/Mag.h"

using namespace magtest;

namespace {

Bytes Save(TMAGImage& m) {
  TMemoryStream s;
  m.SaveToStream(s);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

void Load(TMAGImage& m, const Bytes& b) {
  TMemoryStream s;
  s.Write(b.data(), b.size());
  s.SetPosition(0);
  m.LoadFromStream(s);
}

// The pixel index at (x, y) of a 4- or 8-bit bitmap.
int IndexAt(TBitmap& b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  return b.BitCount() == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
}
int IndexAt(const Picture& p, int x, int y) {
  const uint8_t* row = p.Row(y);
  return p.Mode ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
}

TEST(MagPicture, LoadsAndSavesAForeignFileByteForByte) {
  const Bytes file = ReadBytes<Bytes>(RV_TEST_DATA "/mag/copies16.mag");
  ASSERT_FALSE(file.empty());
  TMAGImage m;
  Load(m, file);
  EXPECT_EQ(m.Width(), 16);
  EXPECT_EQ(m.Height(), 3);
  EXPECT_EQ(m.Comment, L"seed ");
  EXPECT_EQ(m.Mode, 0);
  EXPECT_EQ(Save(m), file);
  const Picture ref = ReferenceDecode(file);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(IndexAt(*m.Bitmap(), x, y), IndexAt(ref, x, y)) << x << "," << y;
  // A copy shares the data and saves the same bytes.
  TMAGImage copy;
  copy.Assign(&m);
  EXPECT_TRUE(copy.Equals(m));
  EXPECT_EQ(Save(copy), file);
}

TEST(MagPicture, OpensThroughThePictureRegistry) {
  RegisterMAGImage();
  const Picture p = RandomPicture(24, 9, 1, 21);
  const Bytes file = mag::EncodeMag(SourceOf(p));
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring name = std::wstring(dir) + L"rv_mag_test.mag";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer(file.data(), file.size());
  }
  TPicture pic;
  pic.LoadFromFile(name);
  DeleteFileW(name.c_str());
  ASSERT_NE(dynamic_cast<TMAGImage*>(pic.Graphic()), nullptr);
  TBitmap b;
  b.Assign(pic.Graphic());
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(IndexAt(b, x, y), IndexAt(p, x, y)) << x << "," << y;
  EXPECT_EQ(b.ColorTable()[77].rgbGreen, p.Palette[77].rgbGreen);
}

// A picture's width in MAG is a whole number of pixel words: 8 pixels at 16
// colours, 4 at 256. Assigning, setting the width, saving and loading again
// all give that width; the new columns hold index 0.
TEST(MagPicture, AssignedPicturesChooseTheirModeAndTakeWholeWords) {
  struct Case {
    TPixelFormat in, bitmap;
    uint8_t mode;
    int width, aligned;
  } cases[] = {
      {TPixelFormat::pf24bit, TPixelFormat::pf8bit, 1, 13, 16},  // 13 at 256 colours becomes 16
      {TPixelFormat::pf1bit, TPixelFormat::pf4bit, 0, 13, 16},  {TPixelFormat::pf8bit, TPixelFormat::pf8bit, 1, 4, 4},
      {TPixelFormat::pf8bit, TPixelFormat::pf8bit, 1, 5, 8},    {TPixelFormat::pf4bit, TPixelFormat::pf4bit, 0, 7, 8},
      {TPixelFormat::pf4bit, TPixelFormat::pf4bit, 0, 17, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " at mode " + std::to_string(c.mode));
    TBitmap src;
    src.SetPixelFormat(c.in);
    src.SetSize(c.width, 5);
    src.Canvas().Brush.SetColor(clWhite);
    src.Canvas().FillRect(RECT{0, 0, c.width, 5});
    src.Canvas().Brush.SetColor(clBlack);
    src.Canvas().FillRect(RECT{1, 1, 3, 4});
    TMAGImage m;
    m.Assign(&src);
    EXPECT_EQ(m.Mode, c.mode);
    ASSERT_NE(m.Bitmap(), nullptr);
    EXPECT_EQ(m.Bitmap()->PixelFormat(), c.bitmap);
    EXPECT_EQ(m.Width(), c.aligned);
    const Bytes file = Save(m);
    const mag::TMagInfo info = mag::ReadMagInfo(file.data(), file.size());
    EXPECT_EQ(U16(file, info.MagHeaderAt + 4), 0u);                       // x1
    EXPECT_EQ(U16(file, info.MagHeaderAt + 8), uint32_t(c.aligned - 1));  // x2
    TMAGImage back;
    Load(back, file);
    ASSERT_EQ(back.Width(), c.aligned);
    ASSERT_EQ(back.Bitmap()->Width(), c.aligned);
    TBitmap b;
    b.Assign(&back);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < c.aligned; ++x) {
        if (x >= c.width) {
          EXPECT_EQ(IndexAt(*back.Bitmap(), x, y), 0) << x << "," << y;
          continue;
        }
        // The picture as assigned (24 bits went through the class library's 8-bit palette).
        EXPECT_EQ(b.Canvas().Pixels(x, y), m.Bitmap()->Canvas().Pixels(x, y)) << x << "," << y;
        if (c.in != TPixelFormat::pf24bit) {
          const bool black = x >= 1 && x < 3 && y >= 1 && y < 4;
          EXPECT_EQ(b.Canvas().Pixels(x, y), black ? clBlack : clWhite) << x << "," << y;
        }
      }
  }
}

TEST(MagPicture, SetWidthRoundsUpToWholeWords) {
  struct Case {
    uint8_t mode;
    int set, want;
  } cases[] = {{1, 13, 16}, {1, 12, 12}, {1, 1, 4}, {0, 13, 16}, {0, 8, 8}, {0, 1, 8}};
  for (const Case& c : cases) {
    TMAGImage m;
    m.Mode = c.mode;
    m.SetHeight(2);
    m.SetWidth(c.set);
    EXPECT_EQ(m.Width(), c.want) << int(c.mode) << " " << c.set;
  }
}

// Files of other programs: the header's x1 and x2 need not fall on word
// edges; the picture holds the whole words they touch, as the file stores them.
TEST(MagPicture, ForeignFilesOpenAtTheWidthOfTheirWords) {
  struct Case {
    uint8_t mode;
    uint16_t x1, x2;
    int width;  // after the format's rule, from x1 and x2
  } cases[] = {{0, 0, 636, 640}, {0, 5, 636, 640}, {0, 0, 633, 640}, {1, 0, 637, 640}, {1, 2, 639, 640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "-" + std::to_string(c.x2) + " at mode " + std::to_string(c.mode));
    const Picture p = RandomPicture(640, 3, c.mode, 31 + c.x2);
    Bytes file = mag::EncodeMag(SourceOf(p));
    const size_t h = mag::ReadMagInfo(file.data(), file.size()).MagHeaderAt;
    file[h + 4] = uint8_t(c.x1), file[h + 5] = uint8_t(c.x1 >> 8);
    file[h + 8] = uint8_t(c.x2), file[h + 9] = uint8_t(c.x2 >> 8);
    TMAGImage m;
    Load(m, file);
    ASSERT_EQ(m.Width(), c.width);
    EXPECT_EQ(m.Left, 0);
    const Picture ref = ReferenceDecode(file);
    ASSERT_EQ(ref.Width, c.width);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(IndexAt(*m.Bitmap(), x, y), IndexAt(ref, x, y)) << x << "," << y;
    EXPECT_EQ(Save(m), file);  // unchanged: saved byte for byte
  }
}

TEST(MagPicture, ChangedPicturesAreEncodedAnew) {
  const Bytes file = ReadBytes<Bytes>(RV_TEST_DATA "/mag/copies16.mag");
  TMAGImage m;
  Load(m, file);
  auto* row = static_cast<uint8_t*>(m.Bitmap()->ScanLine(2));
  row[7] ^= 0x0F;
  m.Changed(&m);
  const Bytes again = Save(m);
  EXPECT_NE(again, file);
  const Picture ref = ReferenceDecode(again);
  EXPECT_EQ(IndexAt(ref, 15, 2), IndexAt(*m.Bitmap(), 15, 2));
  EXPECT_EQ(IndexAt(ref, 14, 2), IndexAt(*m.Bitmap(), 14, 2));
}

TEST(MagPicture, FailuresRaiseTheirTexts) {
  TMAGImage empty;
  try {
    Save(empty);
    ADD_FAILURE();
  } catch (const EInvalidMagOperation& e) {
    EXPECT_EQ(e.Message(), L"MAG invaild operation:not have DIB");
  }
  TMAGImage m;
  m.Top = 65000;
  EXPECT_THROW(m.SetHeight(600), EInvalidMagOperation);
  TMAGImage bad;
  EXPECT_THROW(Load(bad, Bytes(64, 'x')), EMagError);
}

}  // namespace
