// Thumbnails drawn on real bitmaps: the rectangle, the pixels inside and
// outside it, and the reducers on a TBitmap (8- and 24-bit sources).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/RVGraphicFmts.h"
#include "formats/linear/LinearGraphic.h"
#include "import/dialogs/Thumbnails.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/SysUtils.h"
#include "tests/gfx/GfxTestUtil.h"
#include "tests/gfx/IconBytes.h"
#include "tests/gfx/PnmFile.h"
#include "tests/picdlg/AddressSpace.h"
#include "tests/picdlg/QuadrantPng.h"

namespace {
std::unique_ptr<TBitmap> Solid(int w, int h, TColor color) {
  auto bp = std::make_unique<TBitmap>();
  TBitmap& b = *bp;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(w, h);
  b.Canvas().Brush.SetColor(color);
  b.Canvas().FillRect(RECT{0, 0, w, h});
  return bp;
}

TEST(DrawThumbnail, RectangleAndPixels) {
  struct Case {
    int w, h;
    RECT expect;
  } cases[] = {
      {10, 30, {10, 0, 59, 69}},
      {1000, 100, {0, 31, 70, 38}},
      {100, 1000, {31, 0, 38, 70}},
      {1000, 5, {0, 34, 70, 35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto src = Solid(c.w, c.h, clRed);
    TPicture pic;
    pic.SetGraphic(src.get());
    TBitmap box;
    box.SetPixelFormat(TPixelFormat::pf24bit);
    box.SetSize(70, 70);
    RECT r{};
    DrawThumbnail(box, pic, r);
    EXPECT_EQ(r.left, c.expect.left);
    EXPECT_EQ(r.top, c.expect.top);
    EXPECT_EQ(r.right, c.expect.right);
    EXPECT_EQ(r.bottom, c.expect.bottom);
    TCanvas& cv = box.Canvas();
    EXPECT_EQ(cv.Pixels(r.left, r.top), clRed);
    EXPECT_EQ(cv.Pixels(r.right - 1, r.bottom - 1), clRed);
    if (r.top > 0) {
      EXPECT_EQ(cv.Pixels(r.left, r.top - 1), clWhite);
    }
    if (r.left > 0) {
      EXPECT_EQ(cv.Pixels(r.left - 1, r.top), clWhite);
    }
    if (r.bottom < 70) {
      EXPECT_EQ(cv.Pixels(r.left, r.bottom), clWhite);
    }
    // The source picture is left as it was.
    EXPECT_EQ(pic.Width(), c.w);
    EXPECT_EQ(pic.Height(), c.h);
  }
}

TEST(Reducers, MeansOfBlocksOnATBitmap) {
  // 4 x 4: left half (0,0,200) -> left column blue, right half grey stripes.
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b.Canvas().SetPixels(x, y, x < 2 ? 0xC80000 : (y % 2 ? 0x000000 : 0x0F0F0F));
  ReduceHalf(b);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Canvas().Pixels(0, 0), 0xC80000);
  EXPECT_EQ(b.Canvas().Pixels(1, 0), 0x070707);  // (15 + 15 + 0 + 0) / 4 truncated
  EXPECT_EQ(b.Canvas().Pixels(1, 1), 0x070707);

  // An 8-bit source is read through its colours; 16 x 8 by eight -> 2 x 1.
  TBitmap p;
  p.SetPixelFormat(TPixelFormat::pf8bit);
  p.SetSize(16, 8);
  p.Canvas().Brush.SetColor(clWhite);
  p.Canvas().FillRect(RECT{0, 0, 8, 8});
  p.Canvas().Brush.SetColor(clBlack);
  p.Canvas().FillRect(RECT{8, 0, 16, 8});
  ReduceEighth(p);
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 1);
  EXPECT_EQ(p.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(p.Canvas().Pixels(0, 0), clWhite);
  EXPECT_EQ(p.Canvas().Pixels(1, 0), clBlack);

  // Thinner than the factor: one row, never empty.
  auto t = Solid(40, 3, clLime);
  ReduceQuarter(*t);
  EXPECT_EQ(t->Width(), 10);
  EXPECT_EQ(t->Height(), 1);
  EXPECT_EQ(t->Canvas().Pixels(5, 0), clLime);
}

TEST(WorkArea, InsideTheScreen) {
  RECT r;
  GetWorkAreaRect(r);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_GT(r.bottom - r.top, 0);
}
}  // namespace

namespace {
// An icon file, read through the picture registry, gives a thumbnail of its
// largest picture: transparent pixels white, opaque ones in their colour.
TEST(DrawThumbnail, IconFileShowsItsLargestPictureOnWhite) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring path = std::wstring(tmp) + L"rv_thumb_icon.ico";
  // Cyan 16 x 16 and red 32 x 32, the left half of the larger transparent.
  const auto bytes = testicon::File({{16, 16, 0xFF00FFFF, false}, {32, 32, 0xFFFF0000, true}});
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer(bytes.data(), bytes.size());
  }
  TPicture pic;
  pic.LoadFromFile(path);
  DeleteFileW(path.c_str());
  EXPECT_EQ(pic.Graphic()->ClassName(), L"TIcon");
  EXPECT_EQ(pic.Width(), 32);
  EXPECT_EQ(pic.Height(), 32);
  TBitmap box;
  box.SetPixelFormat(TPixelFormat::pf24bit);
  box.SetSize(70, 70);
  RECT r{};
  DrawThumbnail(box, pic, r);
  // 32 x 32 grows by the same amount on both sides to 69 x 69, centred at (0, 0).
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 69);
  EXPECT_EQ(r.bottom, 69);
  EXPECT_EQ(box.Canvas().Pixels(10, 35), clWhite);  // transparent half
  EXPECT_EQ(box.Canvas().Pixels(55, 35), clRed);    // opaque half
}
}  // namespace

namespace {
// Icons written by another program: the largest picture, PNG or DIB, in its colour.
TEST(DrawThumbnail, IconsOfAnotherProgram) {
  const struct {
    const char* file;
    int side;
    TColor color;
  } cases[] = {{"im_green.ico", 256, clLime}, {"im_blue.ico", 48, clBlue}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TPicture pic;
    pic.LoadFromFile(rtl::Utf8ToWide(std::string(RV_TEST_DATA) + "/icons/" + c.file));
    EXPECT_EQ(pic.Width(), c.side);
    EXPECT_EQ(pic.Height(), c.side);
    TBitmap box;
    box.SetPixelFormat(TPixelFormat::pf24bit);
    box.SetSize(70, 70);
    RECT r{};
    DrawThumbnail(box, pic, r);
    EXPECT_EQ(box.Canvas().Pixels(35, 35), c.color);
  }
}
}  // namespace

namespace {
std::string PicdlgData(const char* name) { return std::string(RV_TEST_DATA) + "/picdlg/" + name; }

// Thumbnails of a black and white checkerboard of single pixels in every kind
// of picture file (see tests/data/picdlg/README.md), shrunk by 2, 4 and 8 and
// fitted by the final stretch alone: each thumbnail pixel is the mean of the
// source pixels it stands for (127.5 here, to within rounding), never a pick
// of black or white pixels.
TEST(DrawThumbnail, EveryKindOfPictureIsReducedByAveraging) {
  SetupPictureFormats(TFormatOptions{});
  const TPnmPicture pattern = ReadPnmFile(PicdlgData("checker16.ppm"));
  ASSERT_EQ(pattern.Width, 16);
  const char* files[] = {"checker16.gif", "checker16_8.pcx", "checker16_24.pcx", "checker16_8.bmp",
                         "checker16_565.bmp"};
  const struct {
    int w, h;
    RECT expect;
  } boxes[] = {
      {8, 8, {0, 0, 8, 8}},    // shrunk by 2 first
      {4, 4, {0, 0, 4, 4}},    // by 4
      {2, 2, {0, 0, 2, 2}},    // by 8
      {16, 8, {4, 0, 12, 8}},  // not shrunk first: 16 x 16 fitted to 8 x 8
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    TPicture pic;
    pic.LoadFromFile(rtl::Utf8ToWide(PicdlgData(file)));
    ASSERT_EQ(pic.Width(), 16);
    for (const auto& b : boxes) {
      SCOPED_TRACE(testing::Message() << "box " << b.w << "x" << b.h);
      TBitmap box;
      box.SetPixelFormat(TPixelFormat::pf24bit);
      box.SetSize(b.w, b.h);
      RECT r{};
      DrawThumbnail(box, pic, r);
      ASSERT_EQ(r.left, b.expect.left);
      ASSERT_EQ(r.top, b.expect.top);
      ASSERT_EQ(r.right, b.expect.right);
      ASSERT_EQ(r.bottom, b.expect.bottom);
      const int k = 16 / (r.right - r.left);
      int off = 0;
      std::string first;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          // The mean of the k x k source pixels, per channel.
          double mean[3] = {0, 0, 0};
          for (int sy = (y - r.top) * k; sy < (y - r.top + 1) * k; ++sy)
            for (int sx = (x - r.left) * k; sx < (x - r.left + 1) * k; ++sx)
              for (int c = 0; c < 3; ++c) mean[c] += double(pattern.At(sx, sy) >> (16 - 8 * c) & 0xFF) / (k * k);
          const uint32_t got = Rgb(box.Canvas().Pixels(x, y));
          bool isMean = true;
          for (int c = 0; c < 3; ++c) isMean = isMean && std::abs(double(got >> (16 - 8 * c) & 0xFF) - mean[c]) < 1.0;
          if (!isMean && off++ == 0)
            first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(got);
        }
      EXPECT_EQ(off, 0) << "pixels not the mean of what they stand for, the first " << first;
    }
  }
}
}  // namespace

namespace {
// A picture larger than one drawing piece, of pseudo-random colours, shrunk
// by several factors: each pixel is the truncated mean of the K x K source
// pixels it stands for (of those present where the picture is thinner than K).
TEST(ReduceDrawn, PiecesGiveTheMeansOfTheWholePicture) {
  const struct {
    int w, h, k;
  } cases[] = {{2300, 1100, 1}, {2300, 1100, 3}, {2300, 1100, 8}, {2300, 5, 8}, {5, 1300, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.k);
    TBitmap src;
    src.SetPixelFormat(TPixelFormat::pf8bit);
    src.SetSize(c.w, c.h);
    std::vector<uint32_t> palette(256);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (auto& p : palette) p = next() >> 8 & 0xFFFFFF;
    std::vector<RGBQUAD> table(256);
    for (int i = 0; i < 256; ++i)
      table[size_t(i)] =
          RGBQUAD{uint8_t(palette[size_t(i)]), uint8_t(palette[size_t(i)] >> 8), uint8_t(palette[size_t(i)] >> 16), 0};
    src.SetColorTable(table);
    std::vector<uint8_t> index(size_t(c.w) * size_t(c.h));
    for (int y = 0; y < c.h; ++y) {
      auto* row = static_cast<uint8_t*>(src.ScanLine(y));
      for (int x = 0; x < c.w; ++x) row[x] = index[size_t(y) * size_t(c.w) + size_t(x)] = uint8_t(next() >> 16);
    }
    src.Changed();
    TBitmap dst;
    ReduceDrawn(src, c.k, dst);
    const int dw = std::max(c.w / c.k, 1), dh = std::max(c.h / c.k, 1);
    ASSERT_EQ(dst.Width(), dw);
    ASSERT_EQ(dst.Height(), dh);
    ASSERT_EQ(dst.PixelFormat(), TPixelFormat::pf24bit);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < dh; ++y) {
      const auto* row = static_cast<const uint8_t*>(dst.ScanLine(y));
      for (int x = 0; x < dw; ++x) {
        uint32_t sum[3] = {0, 0, 0}, n = 0;
        for (int sy = y * c.k; sy < std::min((y + 1) * c.k, c.h); ++sy)
          for (int sx = x * c.k; sx < std::min((x + 1) * c.k, c.w); ++sx, ++n)
            for (int ch = 0; ch < 3; ++ch)
              sum[ch] += palette[index[size_t(sy) * size_t(c.w) + size_t(sx)]] >> (8 * ch) & 0xFF;
        for (int ch = 0; ch < 3; ++ch)
          if (row[x * 3 + ch] != sum[ch] / n && wrong++ == 0)
            first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(wrong, 0) << "bytes unlike the mean, the first at " << first;
  }
}

// Where no copy of a giant picture's size can be made any more, its
// thumbnail is still drawn: the picture's four quadrants in their colours
// (the column and row where they meet may mix). A PNG file, and a picture of
// the linear bitmap (PCX files, loader DLLs) made in memory.
TEST(DrawThumbnail, AGiantPictureIsShownWhereNoCopyOfItsSizeFits) {
  SetupPictureFormats(TFormatOptions{});
  const uint32_t colors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  const struct {
    const char* kind;
    std::function<void(TPicture&)> make;
  } cases[] = {
      {"PNG file", [](TPicture& pic) { pic.LoadFromFile(picdlgtest::GiantQuadrantPng()); }},
      {"linear bitmap",
       [&colors](TPicture& pic) {
         auto g = std::make_unique<linear::TLinearGraphic>();
         linear::TLinearBitmap& b = g->Bitmap();
         b.New(15000, 15000, linear::lpf24Bit);
         for (int y = 0; y < 15000; ++y) {
           uint8_t* row = b.ScanLine(y);
           for (int x = 0; x < 15000; ++x) {
             const uint32_t c = colors[(y < 7500 ? 0 : 2) + (x < 7500 ? 0 : 1)];
             row[x * 3] = uint8_t(c), row[x * 3 + 1] = uint8_t(c >> 8), row[x * 3 + 2] = uint8_t(c >> 16);
           }
         }
         pic.SetGraphic(g.get());  // a copy; the original goes
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TPicture pic;
    c.make(pic);
    ASSERT_EQ(pic.Width(), 15000);
    ASSERT_EQ(pic.Height(), 15000);
    TBitmap box;
    box.SetPixelFormat(TPixelFormat::pf24bit);
    box.SetSize(70, 70);
    RECT r{};
    {
      const picdlgtest::TAddressSpaceSqueeze squeeze(size_t{64} << 20);
      ASSERT_FALSE(picdlgtest::TAddressSpaceSqueeze::CanReserve(size_t{256} << 20));
      EXPECT_NO_THROW(DrawThumbnail(box, pic, r));
    }
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 70);
    EXPECT_EQ(r.bottom, 70);
    const struct {
      int x0, y0;
      TColor color;
    } quadrants[] = {{0, 0, clRed}, {36, 0, clLime}, {0, 36, clBlue}, {36, 36, clYellow}};
    for (const auto& q : quadrants) {
      int wrong = 0;
      for (int y = q.y0; y < q.y0 + 34; ++y)
        for (int x = q.x0; x < q.x0 + 34; ++x) wrong += box.Canvas().Pixels(x, y) != q.color;
      EXPECT_EQ(wrong, 0) << "quadrant at " << q.x0 << "," << q.y0;
    }
  }
}
}  // namespace
