// Frames rendered for drawing (8 bits at any size), transparent bitmaps made
// into GIF frames, rendering on load, optimising on save, restarting an
// animation, and the resource check of drawing.
#include <gtest/gtest.h>

#include "formats/gif/GIFImageWin.h"

namespace {

TGIFColor PaletteColor(int i) { return TGIFColor{uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 0xFF)}; }
uint8_t PixelAt(int x, int y) { return uint8_t((x * 7 + y * 3) % 256); }

// One frame of W x H with a local table of 256 distinct colours.
std::unique_ptr<TGIFImage> BigFrame(int w, int h) {
  auto gif = std::make_unique<TGIFImage>();
  auto f = std::make_unique<TGIFSubImage>(gif.get());
  // The fill below indexes Data row by row as y * w + x, so it relies on the w x h size given
  // here.
  f->SetBounds(0, 0, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->Data[size_t(y) * size_t(w) + size_t(x)] = PixelAt(x, y);
  // All 256 entries are added, so every index PixelAt can produce has its own colour in the
  // frame's local table.
  for (int i = 0; i < 256; ++i) f->ColorMap.Add(PaletteColor(i));
  gif->Images.Add(std::move(f));
  return gif;
}

// A 24-bit target with three bytes per pixel, which At needs when it reads rows back; it is filled
// first so that undrawn pixels show the fill colour.
std::unique_ptr<TBitmap> Canvas24(int w, int h, TColor fill) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  b->Canvas().Brush.SetColor(fill);
  b->Canvas().FillRect(RECT{0, 0, w, h});
  return b;
}

// Red, green, blue of a 24-bit row pixel.
TGIFColor At(TBitmap& b, int x, int y) {
  // Rows of a 24-bit bitmap hold blue, green, red, so the bytes are reversed into TGIFColor's red,
  // green, blue order.
  const uint8_t* p = static_cast<const uint8_t*>(b.ScanLine(y)) + 3 * x;
  return TGIFColor{p[2], p[1], p[0]};
}

// One OnProgress call without its sender and rectangle; the defaulted == lets a whole recorded log
// be compared with an expected vector at once.
struct ProgressEvent {
  TProgressStage stage;
  int percent;
  bool redraw;
  std::wstring msg;
  bool operator==(const ProgressEvent&) const = default;
};

// The handler captures log by reference, so the vector must stay alive for as long as the picture
// may report progress.
TProgressEvent Recorder(std::vector<ProgressEvent>& log) {
  return [&log](TObject*, TProgressStage stage, int percent, bool redraw, const RECT&, const std::wstring& msg) {
    log.push_back(ProgressEvent{stage, percent, redraw, msg});
  };
}

}  // namespace

// A frame of 70 rows is rendered with progress at rows 0, 32 and 64
// (row x 100 / 70: 0, 45, 91), by either renderer. The end tells to redraw,
// and the picture tells that it changed, when its palette has changed.
TEST(GifRender, RenderingReportsProgressAndPaletteChange) {
  struct Case {
    uint16_t options;
    bool paletteModified;
  } cases[] = {{0, false}, {0, true}, {goDither, false}, {goDither, true}};
  for (const Case& c : cases) {
    auto gif = BigFrame(3, 70);
    gif->PaintOptions = c.options;
    gif->PaletteModified = c.paletteModified;
    std::vector<ProgressEvent> log;
    int changes = 0;
    gif->OnProgress = Recorder(log);
    gif->OnChange = [&](TObject*) { ++changes; };
    TGIFSubImage& f = *gif->Images[0];
    // FrameBitmap makes the frame render, which produces the events compared below; a null result
    // would leave nothing to check.
    ASSERT_NE(gif->FrameBitmap(f), nullptr);
    const std::wstring r = L"Rendering...";
    const std::vector<ProgressEvent> want = {{TProgressStage::psStarting, 0, false, r},
                                             {TProgressStage::psRunning, 0, false, r},
                                             {TProgressStage::psRunning, 45, false, r},
                                             {TProgressStage::psRunning, 91, false, r},
                                             {TProgressStage::psEnding, 100, c.paletteModified, r}};
    EXPECT_TRUE(log == want) << c.options << " " << c.paletteModified;
    // OnChange fires once, and only when the palette was marked as changed, matching the redraw
    // flag of the ending event.
    EXPECT_EQ(changes, c.paletteModified ? 1 : 0) << c.options;
    // Rendered once: drawing it again reports nothing.
    log.clear();
    auto target = Canvas24(3, 70, clWhite);
    // The frame was already rendered by FrameBitmap, so this draw must reuse that result without
    // new progress events or another change.
    gif->Draw(target->Canvas(), RECT{0, 0, 3, 70});
    EXPECT_TRUE(log.empty()) << c.options;
    EXPECT_EQ(changes, c.paletteModified ? 1 : 0) << c.options;
  }
}

TEST(GifRender, FramesOfAnySizeKeepEveryColour) {
  // Above and below half a million pixels, and a tiny frame.
  struct Case {
    int w, h;
  } cases[] = {{800, 700}, {700, 700}, {3, 2}};
  for (const Case& c : cases) {
    auto gif = BigFrame(c.w, c.h);
    gif->PaintOptions = 0;
    TGIFSubImage& f = *gif->Images[0];
    TBitmap* r = gif->FrameBitmap(f);
    ASSERT_NE(r, nullptr);
    // The result stays 8-bit at any size: 800 x 700 is 560000 pixels, 700 x 700 is 490000, and 3 x
    // 2 is 6.
    EXPECT_EQ(r->PixelFormat(), TPixelFormat::pf8bit) << c.w;
    EXPECT_EQ(r->Width(), c.w);
    EXPECT_EQ(r->Height(), c.h);
    // The bitmap's colour table must be the frame's 256 local entries in the same order, which the
    // loop checks entry by entry.
    const std::vector<RGBQUAD> table = r->ColorTable();
    ASSERT_EQ(table.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      const TGIFColor want = PaletteColor(i);
      ASSERT_EQ((TGIFColor{table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue}), want) << i;
    }
    // Drawn onto a 24-bit canvas, every pixel has its table colour.
    auto target = Canvas24(c.w, c.h, clWhite);
    gif->Draw(target->Canvas(), RECT{0, 0, c.w, c.h});
    // Mismatches are counted rather than asserted per pixel, so a failure at 560000 pixels gives
    // one message.
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) wrong += !(At(*target, x, y) == PaletteColor(PixelAt(x, y)));
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
  }
}

TEST(GifRender, TransparentBitmapsBecomeTransparentFrames) {
  // A 24-bit picture: blue background, red at some places, green bottom-left.
  auto b = Canvas24(6, 4, clBlue);
  auto redAt = [](int x, int y) { return (x + y) % 3 == 0 && !(x == 0 && y == 3); };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      if (redAt(x, y)) b->Canvas().SetPixels(x, y, clRed);
  b->Canvas().SetPixels(0, 3, clLime);
  struct Case {
    const char* name;
    bool transparent;
    TColor color;  // clDefault: the bottom-left pixel's
    TPixelFormat format;
    std::function<bool(int, int)> clear;
  } cases[] = {
      {"red given", true, clRed, TPixelFormat::pf24bit, redAt},
      {"bottom-left pixel", true, clDefault, TPixelFormat::pf24bit, [](int x, int y) { return x == 0 && y == 3; }},
      {"8 bits, red given", true, clRed, TPixelFormat::pf8bit, redAt},
      {"not transparent", false, clRed, TPixelFormat::pf24bit, [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    // Each case starts from its own copy of b, so one case's format and transparency settings do
    // not carry into the next.
    TBitmap src;
    src.Assign(b.get());
    src.SetPixelFormat(c.format);
    src.SetTransparentColor(c.color);
    src.SetTransparent(c.transparent);
    // A copy keeps the flag and the colour.
    TBitmap copy;
    copy.Assign(&src);
    EXPECT_EQ(copy.Transparent(), c.transparent) << c.name;
    // clDefault resolves to the bottom-left pixel's colour, which is lime.
    EXPECT_EQ(copy.TransparentColor(), c.color == clDefault ? clLime : c.color) << c.name;
    TGIFImage gif;
    gif.Assign(&copy);
    TGIFSubImage& f = *gif.Images[0];
    EXPECT_EQ(f.Transparent, c.transparent) << c.name;
    if (c.transparent) {
      ASSERT_NE(f.GraphicControlExtension, nullptr) << c.name;
      // The check runs both ways: a pixel has the transparent index exactly when c.clear says so,
      // and no other pixel shares it.
      const int t = f.GraphicControlExtension->TransparentColorIndex();
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(f.Pixels(x, y) == t, c.clear(x, y)) << c.name << " " << x << "," << y;
    }
    // Saved, loaded and drawn on yellow, with the frame's colours and dithered
    // to the web palette (which holds these colours): the transparent pixels show yellow.
    TMemoryStream s;
    // The picture is saved once; the stream is rewound before each load because each load reads
    // from the start.
    gif.SaveToStream(s);
    for (uint16_t options : {uint16_t(goTransparent), uint16_t(goTransparent | goDither)}) {
      s.SetPosition(0);
      TGIFImage back;
      back.LoadFromStream(s);
      back.PaintOptions = options;
      auto target = Canvas24(6, 4, clYellow);
      back.Draw(target->Canvas(), RECT{0, 0, 6, 4});
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
          // Transparent pixels let the yellow canvas show through; every other pixel keeps its
          // colour from b.
          const TColor want = c.clear(x, y) ? clYellow : redAt(x, y) ? clRed : (x == 0 && y == 3) ? clLime : clBlue;
          EXPECT_EQ(target->Canvas().Pixels(x, y), want) << c.name << " " << options << " " << x << "," << y;
        }
    }
  }
}

TEST(GifRender, RenderOnLoadAndOptimiseOnSave) {
  // Two frames, the second equal to the first: 16 x 8, disposal 1, delays 4 and 6.
  auto build = [] {
    auto gif = std::make_unique<TGIFImage>();
    for (TGIFColor c : {TGIFColor{0, 0, 0}, TGIFColor{255, 0, 0}, TGIFColor{0, 0, 255}, TGIFColor{255, 255, 255}})
      gif->Header.ColorMap.Add(c);
    for (int delay : {4, 6}) {
      auto f = std::make_unique<TGIFSubImage>(gif.get());
      f->SetBounds(0, 0, 16, 8);
      // Indices cycle 0, 1, 2 (black, red, blue), so pixel 1,0 is red and 2,0 is blue, as checked
      // at the end.
      for (int i = 0; i < 128; ++i) f->Data[size_t(i)] = uint8_t(i % 3);
      auto gce = std::make_unique<TGIFGraphicControlExtension>(f.get());
      gce->SetDisposal(1);
      gce->Delay = uint16_t(delay);
      f->Extensions.Add(std::move(gce));
      gif->Images.Add(std::move(f));
    }
    return gif;
  };
  for (bool flags : {false, true}) {
    GIFOptimizeOnWrite = flags;
    GIFRenderOnLoad = flags;
    auto gif = build();
    TMemoryStream s;
    gif->SaveToStream(s);
    s.SetPosition(0);
    TGIFImage back;
    back.LoadFromStream(s);
    // The globals are reset before the first assertion, because a failing ASSERT returns early and
    // would leave them set for later tests.
    GIFOptimizeOnWrite = GIFRenderOnLoad = false;
    // Optimised: one frame showing 10 units; otherwise both frames as they were.
    ASSERT_EQ(back.Images.Count(), flags ? 1 : 2) << flags;
    // When optimised, the second frame equals the first and is merged into it, and its delay is
    // added: 4 + 6 = 10.
    EXPECT_EQ(back.Images[0]->GraphicControlExtension->Delay, flags ? 10 : 4);
    for (int i = 0; i < back.Images.Count(); ++i) EXPECT_EQ(back.Images[i]->Cache != nullptr, flags) << i;
    TBitmap shown;
    // Assigning the GIF to a bitmap draws its first frame, which must look the same whether or not
    // the frames were merged.
    shown.Assign(&back);
    EXPECT_EQ(shown.Canvas().Pixels(1, 0), clRed);
    EXPECT_EQ(shown.Canvas().Pixels(2, 0), clBlue);
  }
}

TEST(GifRender, RestartPlaysFromTheFirstFrame) {
  auto gif = std::make_unique<TGIFImage>();
  for (TGIFColor c : {TGIFColor{255, 255, 255}, TGIFColor{255, 0, 0}}) gif->Header.ColorMap.Add(c);
  for (int i = 0; i < 3; ++i) {
    auto f = std::make_unique<TGIFSubImage>(gif.get());
    f->SetBounds(0, 0, 2, 2);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(f.get());
    gce->Delay = 5;
    f->Extensions.Add(std::move(gce));
    gif->Images.Add(std::move(f));
  }
  // With the fake clock, each sleep advances now, so the delays of 5 pass without real waiting.
  uint32_t now = 0;
  gif->PainterClock = [&] { return now; };
  gif->PainterSleep = [&](uint32_t ms) { now += ms; };
  std::vector<int> painted;
  int starts = 0, restarts = 0;
  gif->OnStartPaint = [&](TGIFPainter*) { ++starts; };
  gif->OnPaint = [&](TGIFPainter* p) { painted.push_back(p->ActiveImage); };
  gif->OnAfterPaint = [&](TGIFPainter* p) {
    // The restart happens only the first time frame 1 finishes, so playback runs 0, 1, then 0, 1,
    // 2, and OnStartPaint fires twice.
    if (p->ActiveImage == 1 && restarts++ == 0) p->RestartAnimation();
  };
  auto target = Canvas24(2, 2, clWhite);
  TGIFPainter* ref = nullptr;
  // The call returns null here, and all painting is already recorded by the time it returns.
  EXPECT_EQ(gif->CreatePainter(&ref, target->Canvas(), goAnimate, RECT{0, 0, 2, 2}), nullptr);
  EXPECT_EQ(painted, (std::vector<int>{0, 1, 0, 1, 2}));
  EXPECT_EQ(starts, 2);
}

TEST(GifRender, ResourceCheck) {
  // Any non-null handle passes through unchanged.
  EXPECT_EQ(GDICheck(reinterpret_cast<HBITMAP>(uintptr_t(7))), reinterpret_cast<HBITMAP>(uintptr_t(7)));
  struct Case {
    DWORD error;
  } cases[] = {{0}, {ERROR_NOT_ENOUGH_MEMORY}, {ERROR_INVALID_HANDLE}};
  for (const Case& c : cases) {
    // The expected message is the system text for the error with trailing CR, LF and spaces
    // removed; for error 0 no text is fetched and the fixed fallback text is expected.
    wchar_t text[257] = {};
    DWORD n = c.error ? FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.error, 0,
                                       text, 256, nullptr)
                      : 0;
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
    const std::wstring want = n ? std::wstring(text, n) : L"システム リソースが足りません";
    // The error is set just before the call, which reads it; a null handle must throw, so reaching
    // ADD_FAILURE means no exception was raised.
    SetLastError(c.error);
    try {
      GDICheck(static_cast<HDC>(nullptr));
      ADD_FAILURE() << c.error;
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message(), want) << c.error;
    }
  }
}
