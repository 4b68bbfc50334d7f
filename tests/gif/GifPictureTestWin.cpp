// The GIF picture class importing bitmaps of every depth, with and without
// colour reduction, and its size rules.
#include <gtest/gtest.h>

#include "formats/gif/GIFImageWin.h"

namespace {

std::unique_ptr<TBitmap> Indexed(TPixelFormat format, int w, int h, int colors) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  std::vector<RGBQUAD> table;
  for (int i = 0; i < colors; ++i) table.push_back(RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
  b->SetColorTable(table);
  b->SetSize(w, h);
  return b;
}

std::unique_ptr<TBitmap> TrueColor(int w, int h, TPixelFormat format = TPixelFormat::pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->SetSize(w, h);
  return b;
}

}  // namespace

TEST(GifPicture, IndexedBitmapsKeepTheirTableAndIndices) {
  // 8 bits, 256 colours: the frame's local table is the DIB's colour table.
  auto b8 = Indexed(TPixelFormat::pf8bit, 16, 16, 256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) static_cast<uint8_t*>(b8->ScanLine(y))[x] = uint8_t(y * 16 + x);
  TGIFImage gif;
  gif.Assign(b8.get());
  ASSERT_EQ(gif.Images.Count(), 1);
  TGIFSubImage* f = gif.Images[0];
  ASSERT_EQ(f->ColorMap.Count, 256);
  EXPECT_EQ(f->ColorMap.Data[7], (TGIFColor{21, 248, 7}));
  EXPECT_EQ(f->Pixels(5, 3), 53);
  TMemoryStream s;
  gif.SaveToStream(s);
  EXPECT_EQ(s.Memory()[10] & 0x80, 0);  // no global table
  // 4 and 1 bits: nibbles high first, bits most significant first.
  auto b4 = Indexed(TPixelFormat::pf4bit, 3, 1, 16);
  static_cast<uint8_t*>(b4->ScanLine(0))[0] = 0x5A;
  static_cast<uint8_t*>(b4->ScanLine(0))[1] = 0xC0;
  gif.Assign(b4.get());
  EXPECT_EQ(gif.Images[0]->Pixels(0, 0), 5);
  EXPECT_EQ(gif.Images[0]->Pixels(1, 0), 10);
  EXPECT_EQ(gif.Images[0]->Pixels(2, 0), 12);
  auto b1 = Indexed(TPixelFormat::pf1bit, 10, 1, 2);
  static_cast<uint8_t*>(b1->ScanLine(0))[0] = 0xA0;
  static_cast<uint8_t*>(b1->ScanLine(0))[1] = 0x40;
  gif.Assign(b1.get());
  EXPECT_EQ(gif.Images[0]->ColorMap.Count, 2);
  const uint8_t want[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(gif.Images[0]->Pixels(x, 0), want[x]) << x;
}

TEST(GifPicture, TrueColourIsReduced) {
  // By default: the web palette and the nearest entry.
  auto b = TrueColor(2, 1);
  uint8_t* p = static_cast<uint8_t*>(b->ScanLine(0));
  p[0] = 0, p[1] = 0, p[2] = 255;   // red
  p[3] = 48, p[4] = 48, p[5] = 48;  // grey 48
  TGIFImage gif;
  gif.Assign(b.get());
  TGIFSubImage* f = gif.Images[0];
  ASSERT_GE(f->ColorMap.Count, 216);
  EXPECT_EQ(f->ColorMap.Data[180], (TGIFColor{255, 0, 0}));
  EXPECT_EQ(f->ColorMap.Data[43], (TGIFColor{51, 51, 51}));
  EXPECT_EQ(f->Pixels(0, 0), 180);
  EXPECT_EQ(f->Pixels(1, 0), 43);
  // Without reduction: a table of the colours in order of first appearance,
  // and more than 256 of them overflow the table.
  for (int n : {200, 300}) {
    auto t = TrueColor(n, 1, TPixelFormat::pf32bit);
    for (int x = 0; x < n; ++x) static_cast<uint32_t*>(t->ScanLine(0))[x] = uint32_t(x * 131 + 7);
    TGIFImage g;
    g.ReductionMethod = ReduceNone;
    if (n == 300) {
      try {
        g.Assign(t.get());
        ADD_FAILURE();
      } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), L"Color table overflow");
      }
      continue;
    }
    g.Assign(t.get());
    TGIFSubImage* fr = g.Images[0];
    ASSERT_EQ(fr->ColorMap.Count, 200);
    for (int x = 0; x < 200; ++x) {
      const uint32_t c = uint32_t(x * 131 + 7);
      ASSERT_EQ(fr->ColorMap.Data[size_t(x)], (TGIFColor{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)})) << x;
      ASSERT_EQ(fr->Pixels(x, 0), x);
    }
  }
  // ReduceColors turns its source into 24 bits per pixel.
  auto src = TrueColor(5, 5, TPixelFormat::pf32bit);
  auto out = ReduceColors(*src, ReduceGray256, DitherFloydSteinberg, nullptr, 8);
  EXPECT_EQ(src->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(out->PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_THROW(ReduceColors(*src, 10, DitherNearest, nullptr, 8), GIFException);
}

TEST(GifPicture, ScreenSizeRules) {
  auto b = Indexed(TPixelFormat::pf8bit, 10, 8, 4);
  TGIFImage gif;
  gif.Assign(b.get());
  EXPECT_THROW(gif.SetWidth(9), GIFException);
  EXPECT_EQ(gif.Width(), 10);
  EXPECT_THROW(gif.SetHeight(7), GIFException);
  gif.SetWidth(12);
  EXPECT_EQ(gif.Width(), 12);
  TBitmap shown;
  shown.Assign(&gif);
  EXPECT_EQ(shown.Width(), 12);
  EXPECT_EQ(shown.Height(), 8);
}

// The screen and frame descriptors hold 16-bit sides: a bitmap with a side
// beyond 65535 pixels is refused whole, in every depth, and a screen side
// beyond it cannot be set.
TEST(GifPicture, SidesBeyondSixteenBitsAreRefused) {
  struct Case {
    TPixelFormat format;
    int w, h;
  } cases[] = {{TPixelFormat::pf8bit, 70000, 2},
               {TPixelFormat::pf24bit, 70000, 2},
               {TPixelFormat::pf1bit, 65536, 1},
               {TPixelFormat::pf8bit, 2, 70000},
               {TPixelFormat::pf24bit, 1, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto b = c.format == TPixelFormat::pf24bit ? TrueColor(c.w, c.h) : Indexed(c.format, c.w, c.h, 2);
    TGIFImage gif;
    try {
      gif.Assign(b.get());
      ADD_FAILURE() << "imported";
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), L"Image is too large");
    }
    EXPECT_EQ(gif.Width(), 0);
    EXPECT_EQ(gif.Height(), 0);
  }
  // The largest sides still import.
  auto edge = Indexed(TPixelFormat::pf8bit, 65535, 1, 2);
  TGIFImage gif;
  gif.Assign(edge.get());
  EXPECT_EQ(gif.Width(), 65535);
  EXPECT_THROW(gif.SetWidth(65536), GIFException);
  EXPECT_THROW(gif.SetHeight(65536), GIFException);
  EXPECT_EQ(gif.Width(), 65535);
  EXPECT_EQ(gif.Height(), 1);
}

// Copying another GIF picture reports "Copying..." to the source's handlers,
// at 1/3, 2/3 and 3/3 of three frames (rounded: 33, 67, 100). This picture's
// own handlers hear nothing of it and serve it again afterwards.
TEST(GifPicture, CopyReportsToTheSourcesHandlers) {
  struct Event {
    TProgressStage stage;
    int percent;
    std::wstring msg;
    bool operator==(const Event&) const = default;
  };
  auto recorder = [](std::vector<Event>& log) {
    return [&log](TObject*, TProgressStage stage, int percent, bool, const RECT&, const std::wstring& msg) {
      log.push_back(Event{stage, percent, msg});
    };
  };
  TGIFImage src;
  src.Header.LogicalScreenDescriptor.Width = 4;
  src.Header.LogicalScreenDescriptor.Height = 4;
  src.Header.ColorMap.Add(TGIFColor{0, 0, 0});
  src.Header.ColorMap.Add(TGIFColor{255, 255, 255});
  for (int i = 0; i < 3; ++i) {
    auto f = std::make_unique<TGIFSubImage>(&src);
    f->SetBounds(i, 0, 1, 4);
    src.Images.Add(std::move(f));
  }
  std::vector<Event> srcLog, ownLog;
  std::vector<std::wstring> srcWarnings, ownWarnings;
  src.OnProgress = recorder(srcLog);
  src.OnWarning = [&](const void*, int, const std::wstring& m) { srcWarnings.push_back(m); };
  TGIFImage dst;
  dst.OnProgress = recorder(ownLog);
  dst.OnWarning = [&](const void*, int, const std::wstring& m) { ownWarnings.push_back(m); };
  dst.Assign(&src);
  ASSERT_EQ(dst.Images.Count(), 3);
  const std::wstring copying = L"Copying...";
  EXPECT_EQ(srcLog, (std::vector<Event>{{TProgressStage::psStarting, 0, copying},
                                        {TProgressStage::psRunning, 33, copying},
                                        {TProgressStage::psRunning, 67, copying},
                                        {TProgressStage::psRunning, 100, copying},
                                        {TProgressStage::psEnding, 100, copying}}));
  EXPECT_TRUE(ownLog.empty());
  // Afterwards: saving reports to this picture's handler, a bad colour index warns it.
  srcLog.clear();
  TMemoryStream s;
  dst.SaveToStream(s);
  ASSERT_FALSE(ownLog.empty());
  EXPECT_EQ(ownLog.front(), (Event{TProgressStage::psStarting, 0, L"Saving..."}));
  EXPECT_TRUE(srcLog.empty());
  dst.Header.LogicalScreenDescriptor.BackgroundColorIndex = 9;
  dst.Header.BackgroundColor();
  EXPECT_EQ(ownWarnings, std::vector<std::wstring>{L"Invalid color index"});
  EXPECT_TRUE(srcWarnings.empty());
}
