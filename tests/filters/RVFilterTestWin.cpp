// The filters on pictures of the store: status text, progress bar and the
// unsaved mark through the host, the 24-bit round trip of palette pictures,
// run-length pictures, failures that leave nothing behind, resize, margin
// removal, rotation and the colour count.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResampleReference.h"
#include "filters/RVFilter.h"

namespace {

// Records what a filter does to the window.
class TRecordingHost : public TFilterHost {
 public:
  std::vector<std::wstring> Status;
  std::vector<int> Positions;
  bool ProgressVisible = false;
  int ShownCount = 0;
  int Dropped = 0, Resized = 0;
  int FailAtPosition = -1;
  void SetFilterStatus(const std::wstring& text) override { Status.push_back(text); }
  void SetFilterProgress(int position) override {
    Positions.push_back(position);
    if (position == FailAtPosition) throw Exception(L"stopped");
  }
  void ShowFilterProgress(bool visible) override {
    ProgressVisible = visible;
    if (visible) ++ShownCount;
  }
  void DropSelection() override { ++Dropped; }
  void EntryResized() override { ++Resized; }
};

struct Entry {
  TDwDIB Image;
  std::wstring Name = L"pic";
  uint8_t Saved = 1;
  int32_t Scale = 100;
  TFilterEntry Ref() { return TFilterEntry{Image, Name, Saved, Scale}; }
};

void Make24(TDwDIB& d, int w, int h, TColor (*colour)(int, int)) {
  d.SetBitCount(24);
  d.SetWidth(w);
  d.SetHeight(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.SetPixels(x, y, colour(x, y));
}

// An 8-bit picture with a 4-colour palette and index (x + y) % 4.
void Make8(TDwDIB& d, int w, int h) {
  d.SetBitCount(8);
  d.SetWidth(w);
  d.SetHeight(h);
  const RGBQUAD colours[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 200, 0}, {40, 160, 0, 0}};
  d.DIB().Infos.Header.biClrUsed = 4;
  for (int i = 0; i < 4; ++i) d.DIB().Infos.Colors[i] = colours[i];
  d.DIB().PaletteChanged();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.SetPixels(x, y, (x + y) % 4);
}

// A picture that run-length coding makes smaller: index y % 4 across each row, 8-bit RLE.
void MakeRle(TDwDIB& d) {
  Make8(d, 16, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 16; ++x) d.SetPixels(x, y, y % 4);
  d.SetPixelFormat(dpf8BitRLE);
}

TColor Rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }
const RECT kWhole5x4{0, 0, 4, 3};

TEST(FilterFrame, StatusProgressAndUnsavedMark) {
  Entry e;
  Make24(e.Image, 5, 4, [](int x, int y) { return Rgb(x * 10, y * 20, 7); });
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  FilterXor(host, ref, kWhole5x4);
  ASSERT_EQ(host.Status.size(), 2u);
  EXPECT_EQ(host.Status[0], L"\"pic\"をXOR処理しています...");
  EXPECT_EQ(host.Status[1], L"");
  EXPECT_EQ(host.ShownCount, 1);
  EXPECT_FALSE(host.ProgressVisible);
  ASSERT_FALSE(host.Positions.empty());
  EXPECT_EQ(host.Positions.front(), 0);
  EXPECT_EQ(e.Saved, 0);
  EXPECT_EQ(e.Image.Pixels(3, 2), Rgb(255 - 30, 255 - 40, 255 - 7));
}

TEST(FilterFrame, EveryCommandShowsItsStatusText) {
  struct Case {
    const wchar_t* Name;
    const wchar_t* Text;
  };
  const Case cases[] = {
      {L"negative", L"をXOR処理しています..."},
      {L"soften", L"にソフトネスをかけています..."},
      {L"soften-strong", L"にソフトネスをかけています..."},
      {L"sharpen", L"にシャープネスをかけています..."},
      {L"sharpen-strong", L"にシャープネスをかけています..."},
      {L"outline", L"の輪郭を抽出しています..."},
      {L"grey", L"をグレースケール化しています..."},
      {L"sepia", L"をセピア調化しています..."},
      {L"emboss", L"にエンボスを施しています..."},
      {L"median", L"にメディアンフィルタをかけています..."},
      {L"smoother", L"にデジタイズスムーサをかけています..."},
      {L"mosaic", L"をモザイク処理しています..."},
      {L"shift", L"を色変換しています..."},
      {L"mirror-v", L"を上下反転しています..."},
      {L"mirror-h", L"を左右反転しています..."},
      {L"rotate-right", L"を右90°回転しています..."},
      {L"rotate-left", L"を左90°回転しています..."},
      {L"resize", L"をリサイズしています..."},
      {L"autoclip", L"の余白を除去しています..."},
      {L"count", L"の使用色数をカウントしています..."},
  };
  ASSERT_EQ(FilterCommands().size(), std::size(cases));
  for (const auto& c : cases) {
    const TFilterCommand* cmd = FindFilterCommand(c.Name);
    ASSERT_NE(cmd, nullptr) << c.Name;
    Entry e;
    Make24(e.Image, 5, 4, [](int x, int y) { return Rgb(x * 50, y * 60, x * y); });
    e.Scale = 50;
    TRecordingHost host;
    TFilterEntry ref = e.Ref();
    cmd->Run(host, ref, cmd->Arg, kWhole5x4, TFilterSettings{});
    ASSERT_GE(host.Status.size(), 2u) << c.Name;
    EXPECT_EQ(host.Status.front(), L"\"pic\"" + std::wstring(c.Text)) << c.Name;
    EXPECT_EQ(host.Status.back(), L"") << c.Name;
    EXPECT_FALSE(host.ProgressVisible) << c.Name;
    EXPECT_EQ(e.Saved, std::wstring(c.Name) == L"count" ? 1 : 0) << c.Name;
  }
}

TEST(FilterFrame, PalettePicturesGoThroughTrueColourAndBack) {
  Entry e;
  Make8(e.Image, 6, 5);
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  // Channel shift of the palette colours: each pixel's colour moves R->G->B->R
  // and the picture comes back in 8 bits (colours re-quantised).
  FilterShift(host, ref, RECT{0, 0, 5, 4});
  EXPECT_EQ(e.Image.PixelFormat(), dpf8Bit);
  const RGBQUAD* pal = e.Image.DIB().Infos.Colors;
  auto colourAt = [&](int x, int y) {
    const RGBQUAD q = pal[e.Image.Pixels(x, y)];
    return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  // Index 2 was (R 200, G 0, B 0): now (0, 200, 0). Index 3 (0, 160, 40): (40, 0, 160).
  EXPECT_EQ(colourAt(2, 0), Rgb(0, 200, 0));
  EXPECT_EQ(colourAt(3, 0), Rgb(40, 0, 160));
  EXPECT_EQ(colourAt(1, 0), Rgb(255, 255, 255));
  EXPECT_EQ(colourAt(0, 0), Rgb(0, 0, 0));
}

TEST(FilterFrame, RunLengthPictures) {
  // Mirrors, margin removal and the colour count read stored values: a
  // run-length picture fails with the pixel reader's error and stays as it was.
  for (const wchar_t* name : {L"mirror-h", L"mirror-v", L"autoclip", L"count"}) {
    Entry e;
    MakeRle(e.Image);
    TRecordingHost host;
    TFilterEntry ref = e.Ref();
    try {
      FindFilterCommand(name)->Run(host, ref, 0, RECT{0, 0, 5, 4}, TFilterSettings{});
      ADD_FAILURE() << "no error from " << name;
    } catch (const EDwDIBBadDIBType& ex) {
      EXPECT_EQ(ex.Message(), L"TDwDIB.GetPixels: Bad DIB Type");
    }
    EXPECT_EQ(e.Image.PixelFormat(), dpf8BitRLE);
    EXPECT_EQ(e.Saved, 1);
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_EQ(host.Status.back(), L"");
  }
  // The others decompress through 24 bits and store the result compressed again.
  Entry e;
  MakeRle(e.Image);
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  FilterXor(host, ref, RECT{0, 0, 15, 4});
  EXPECT_EQ(e.Image.PixelFormat(), dpf8BitRLE);
  e.Image.SetPixelFormat(dpf24Bit);
  EXPECT_EQ(e.Image.Pixels(3, 1), Rgb(0, 0, 0));        // white negated
  EXPECT_EQ(e.Image.Pixels(5, 0), Rgb(255, 255, 255));  // black negated
}

TEST(FilterFrame, FailureLeavesNoProgressNoStatusAndTheOriginalFormat) {
  Entry e;
  Make8(e.Image, 40, 300);
  TRecordingHost host;
  host.FailAtPosition = 50;  // the work stops half-way
  TFilterEntry ref = e.Ref();
  EXPECT_THROW(FilterMedian(host, ref, false, RECT{0, 0, 39, 299}), Exception);
  EXPECT_FALSE(host.ProgressVisible);
  EXPECT_EQ(host.Status.back(), L"");
  EXPECT_EQ(e.Image.PixelFormat(), dpf8Bit);
}

TEST(Emboss, SystemColourBaseIsResolvedToItsRgb) {
  // A flat picture: d = 0 everywhere, so every pixel becomes the base colour.
  for (TColor view : {clBtnFace, Rgb(10, 200, 30)}) {
    Entry e;
    Make24(e.Image, 5, 4, [](int, int) { return Rgb(90, 90, 90); });
    TRecordingHost host;
    TFilterEntry ref = e.Ref();
    FilterEmboss(host, ref, view, kWhole5x4);
    const TColor want = view == clBtnFace ? TColor(GetSysColor(COLOR_BTNFACE)) : view;
    EXPECT_EQ(e.Image.Pixels(2, 2), want);
  }
}

TEST(Resize, ScaleRulesAndMethods) {
  struct Case {
    int W, H, Scale, Method;
    int WantW, WantH;
    bool Changes;  // Saved and Scale change
  };
  const Case cases[] = {
      {20, 10, 100, 1, 20, 10, false},  // 100 %: nothing at all
      {20, 10, 0, 1, 20, 10, false},    // 0 %: nothing
      {20, 10, 50, 1, 10, 5, true},    {20, 10, 150, 1, 30, 15, true},
      {20, 10, 50, 2, 10, 5, true},    {20, 10, 200, 2, 40, 20, true},
      {20, 10, 50, 0, 10, 5, true},    {5, 3, 10, 1, 1, 1, true},     // sides below one pixel become one pixel
      {5, 3, 10, 0, 1, 1, true},       {20, 10, 50, 7, 10, 5, true},  // an unknown method resamples as the default
  };
  for (const auto& c : cases) {
    Entry e;
    Make24(e.Image, c.W, c.H, [](int, int) { return Rgb(30, 60, 90); });
    e.Scale = c.Scale;
    TRecordingHost host;
    TFilterEntry ref = e.Ref();
    FilterResize(host, ref, c.Method);
    EXPECT_EQ(e.Image.Width(), c.WantW) << c.Scale << " " << c.Method;
    EXPECT_EQ(e.Image.Height(), c.WantH) << c.Scale << " " << c.Method;
    EXPECT_EQ(e.Image.PixelFormat(), dpf24Bit);
    EXPECT_EQ(e.Image.Pixels(c.WantW - 1, c.WantH - 1), Rgb(30, 60, 90)) << c.Scale << " " << c.Method;
    EXPECT_EQ(e.Saved, c.Changes ? 0 : 1);
    EXPECT_EQ(e.Scale, c.Changes ? 100 : c.Scale);
    EXPECT_TRUE(host.Status.empty() || host.Status.back().empty());
  }
}

// A stored method that names no method (the settings keep it as stored)
// resamples as the default method 1 does: by area average when the picture
// shrinks, bilinear when it grows; the entry is then unsaved at scale 100.
TEST(Resize, AStoredMethodWithoutAMethodResamplesAsTheDefault) {
  const std::pair<int, filtertest::Ref> scales[] = {{50, filtertest::AreaRef}, {170, filtertest::BilinearRef}};
  for (int method : {3, 7, 255, -1})
    for (const auto& [scale, reference] : scales) {
      const filtertest::Picture src = filtertest::Random(13, 9, uint32_t(method * 1000 + scale));
      Entry e;
      Make24(e.Image, 13, 9, [](int, int) { return Rgb(0, 0, 0); });
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
          const filtertest::Rgb c = src.At(x, y);
          e.Image.SetPixels(x, y, Rgb(c.R, c.G, c.B));
        }
      e.Scale = scale;
      TRecordingHost host;
      TFilterEntry ref = e.Ref();
      FilterResize(host, ref, method);
      const int w = 13 * scale / 100, h = 9 * scale / 100;
      ASSERT_EQ(e.Image.Width(), w) << method << " at " << scale << " %";
      ASSERT_EQ(e.Image.Height(), h) << method << " at " << scale << " %";
      filtertest::Picture got(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t v = uint32_t(e.Image.Pixels(x, y));
          got.Set(x, y, filtertest::Rgb{int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF)});
        }
      const std::string name = "method " + std::to_string(method) + " at " + std::to_string(scale) + " %";
      filtertest::ExpectResultLikeReference(name.c_str(), reference, src, got);
      EXPECT_EQ(e.Saved, 0) << name;
      EXPECT_EQ(e.Scale, 100) << name;
    }
}

// Method 0 is the system's stretch of the picture (colour on colour): the
// result equals one StretchDIBits of the whole picture into a plain 24-bit
// section, whether the picture's bits are in a file mapping or on the heap,
// also for results large enough to be drawn in several bands.
TEST(Resize, StretchMethodEqualsTheSystemStretch) {
  const bool mappingDefault = DIBUseFileMappingDefault;
  for (auto [mapping, later] : {std::pair{true, true}, std::pair{false, false}, std::pair{true, false}})
    for (auto [sw, sh] : {std::pair{23, 17}, std::pair{1301, 997}})
      for (int scale : {50, 37, 180}) {
        // The entry's bits and then those of new pictures in a file mapping or on the heap.
        DIBUseFileMappingDefault = mapping;
        Entry e;
        Make24(e.Image, sw, sh,
               [](int x, int y) { return Rgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x + 3 * y) % 256); });
        const int w = sw * scale / 100, h = sh * scale / 100;
        // The reference: the same bits stretched by GDI into a top-down section.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP section = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        SetStretchBltMode(dc, COLORONCOLOR);
        const TDwInternalDIB& src = e.Image.DIB();
        StretchDIBits(dc, 0, 0, w, h, 0, 0, sw, sh, src.Infos.Bits,
                      reinterpret_cast<const BITMAPINFO*>(&src.Infos.Header), DIB_RGB_COLORS, SRCCOPY);
        GdiFlush();
        e.Scale = scale;
        TRecordingHost host;
        TFilterEntry ref = e.Ref();
        DIBUseFileMappingDefault = later;
        FilterResize(host, ref, 0);
        DIBUseFileMappingDefault = mappingDefault;
        ASSERT_EQ(e.Image.Width(), w);
        ASSERT_EQ(e.Image.Height(), h);
        const size_t stride = size_t(w * 3 + 3) / 4 * 4;
        int bad = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint8_t* q = static_cast<const uint8_t*>(bits) + size_t(y) * stride + size_t(x) * 3;
            bad += e.Image.Pixels(x, y) != Rgb(q[2], q[1], q[0]);
          }
        EXPECT_EQ(bad, 0) << sw << " x " << sh << " at " << scale << " %" << (mapping ? " (file mapping" : " (heap")
                          << (later ? ", then mapping)" : ", then heap)");
        SelectObject(dc, old);
        DeleteObject(section);
        DeleteDC(dc);
      }
}

TEST(Resize, TooLargeIsRefusedAndChangesNothing) {
  Entry e;
  Make24(e.Image, 1920, 1080, [](int, int) { return Rgb(1, 2, 3); });
  e.Scale = 5000;
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  try {
    FilterResize(host, ref, 1);
    ADD_FAILURE() << "no error";
  } catch (const Exception& ex) {
    EXPECT_NE(ex.Message().find(L"96000 x 54000"), std::wstring::npos);
  }
  EXPECT_EQ(e.Image.Width(), 1920);
  EXPECT_EQ(e.Saved, 1);
  EXPECT_EQ(e.Scale, 5000);
}

TEST(Resize, PaletteFormatComesBack) {
  Entry e;
  Make8(e.Image, 8, 8);
  e.Scale = 200;
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  FilterResize(host, ref, 1);
  EXPECT_EQ(e.Image.Width(), 16);
  EXPECT_EQ(e.Image.PixelFormat(), dpf8Bit);
}

TEST(AutoClip, OneColourKeepsEverythingAndACropKeepsThePalette) {
  {
    Entry e;
    Make24(e.Image, 6, 5, [](int, int) { return Rgb(1, 2, 3); });
    TRecordingHost host;
    TFilterEntry ref = e.Ref();
    FilterAutoClip(host, ref, 0, RECT{0, 0, 5, 4});
    EXPECT_EQ(e.Saved, 1);
    EXPECT_EQ(e.Image.Width(), 6);
    EXPECT_EQ(host.Dropped, 0);
    EXPECT_EQ(host.Status.back(), L"");
  }
  // An 8-bit picture: index 1 everywhere but a block of indices 2 and 3.
  Entry e;
  Make8(e.Image, 10, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) e.Image.SetPixels(x, y, (x >= 3 && x <= 6 && y >= 2 && y <= 4) ? 2 + x % 2 : 1);
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  FilterAutoClip(host, ref, 1, RECT{0, 0, 9, 7});
  EXPECT_EQ(e.Image.Width(), 6);   // 2..7
  EXPECT_EQ(e.Image.Height(), 5);  // 1..5
  EXPECT_EQ(e.Image.PixelFormat(), dpf8Bit);
  EXPECT_EQ(e.Image.DIB().Infos.Header.biClrUsed, 4u);
  EXPECT_EQ(e.Image.Pixels(0, 0), 1);
  EXPECT_EQ(e.Image.Pixels(1, 1), 3);  // old (3, 2)
  EXPECT_EQ(e.Image.Pixels(2, 1), 2);  // old (4, 2)
  EXPECT_EQ(e.Image.DIB().Infos.Colors[2].rgbRed, 200);
  EXPECT_EQ(e.Saved, 0);
  EXPECT_EQ(host.Dropped, 1);
  EXPECT_EQ(host.Resized, 1);
}

TEST(Rotation, ThreeByTwoTurnsAndDropsTheSelection) {
  Entry e;
  Make24(e.Image, 3, 2, [](int x, int y) { return Rgb(x + 1, y + 1, 0); });
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  FilterRotate90(host, ref, true);
  EXPECT_EQ(e.Image.Width(), 2);
  EXPECT_EQ(e.Image.Height(), 3);
  EXPECT_EQ(e.Image.Pixels(1, 0), Rgb(1, 1, 0));  // the old top-left is the new top-right
  EXPECT_EQ(e.Image.Pixels(0, 2), Rgb(3, 2, 0));  // the old bottom-right is the new bottom-left
  EXPECT_EQ(host.Dropped, 1);
}

// Both turns of pictures with padded rows, stored bottom-up and top-down,
// against new (x, y) = old (y, h - 1 - x) turning right and old (w - 1 - y, x)
// turning left; the bytes behind each new row are 0.
TEST(Rotation, BothWaysInBothRowOrders) {
  auto colour = [](int x, int y) { return Rgb(x * 9 % 256, y * 5 % 256, (x * y) % 256); };
  for (int topDown : {0, 1})
    for (bool right : {true, false})
      // Sizes whose turned rows need more bytes than the picture had (5 x 3)
      // and fewer or as many (the others).
      for (auto [w, h] : {std::pair{5, 3}, std::pair{6, 5}, std::pair{72, 8}, std::pair{1, 4}}) {
        Entry e;
        e.Image.SetBitCount(24);
        e.Image.SetWidth(w);
        e.Image.SetHeight(topDown ? -h : h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) e.Image.SetPixels(x, y, colour(x, y));
        TRecordingHost host;
        TFilterEntry ref = e.Ref();
        FilterRotate90(host, ref, right);
        ASSERT_EQ(e.Image.Width(), h);
        ASSERT_EQ(e.Image.Height(), w);
        int bad = 0;
        for (int y = 0; y < w; ++y)
          for (int x = 0; x < h; ++x)
            bad += e.Image.Pixels(x, y) != (right ? colour(y, h - 1 - x) : colour(w - 1 - y, x));
        const TDwInternalDIB& d = e.Image.DIB();
        const size_t stride = size_t(h * 3 + 3) / 4 * 4;
        EXPECT_EQ(d.Infos.BitsSize, stride * size_t(w));
        for (int y = 0; y < w; ++y)
          for (size_t i = size_t(h) * 3; i < stride; ++i) bad += d.Infos.Bits[size_t(y) * stride + i] != 0;
        EXPECT_EQ(bad, 0) << w << "x" << h << (right ? " right" : " left") << (topDown ? " top-down" : "");
        EXPECT_EQ(e.Saved, 0);
      }
}

TEST(Rotation, AFailureHalfWayLeavesThePictureAsItWas) {
  Entry e;
  Make24(e.Image, 72, 8, [](int x, int y) { return Rgb(x, y, x ^ y); });
  TRecordingHost host;
  host.FailAtPosition = 44;  // after the first 32 columns
  TFilterEntry ref = e.Ref();
  EXPECT_THROW(FilterRotate90(host, ref, true), Exception);
  ASSERT_EQ(e.Image.Width(), 72);
  ASSERT_EQ(e.Image.Height(), 8);
  int bad = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 72; ++x) bad += e.Image.Pixels(x, y) != Rgb(x, y, x ^ y);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(e.Saved, 1);
  EXPECT_FALSE(host.ProgressVisible);
}

TEST(CountColors, BlackAndWhiteIsTwoInTheMessage) {
  Entry e;
  Make24(e.Image, 8, 8, [](int x, int y) { return (x ^ y) & 1 ? Rgb(255, 255, 255) : Rgb(0, 0, 0); });
  TRecordingHost host;
  TFilterEntry ref = e.Ref();
  const uint32_t n = CountColors(host, ref, RECT{0, 0, 7, 7});
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(ColorCountMessage(n), L"使用色数：2色");
  EXPECT_EQ(e.Saved, 1);
}

}  // namespace
