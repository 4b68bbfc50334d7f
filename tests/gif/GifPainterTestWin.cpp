// The GIF picture class on the class library: the composited first frame, and
// the animation painter, synchronous with an injected clock (delays, loops,
// disposal methods) and asynchronous on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "GifTestUtil.h"
#include "formats/gif/GIFImageWin.h"
#include "lib/rtl/Threads.h"

namespace {

struct FrameSpec {
  int left, top, w, h, color;
  int delay = 0, disposal = 0;
  bool control = true;
  int loops = -1;  // a looping block with this count when >= 0
};

// Global table: 0 white (the background), 1 red, 2 blue, 3 green.
std::unique_ptr<TGIFImage> MakeGif(int w, int h, const std::vector<FrameSpec>& frames) {
  auto gif = std::make_unique<TGIFImage>();
  gif->Header.LogicalScreenDescriptor.Width = uint16_t(w);
  gif->Header.LogicalScreenDescriptor.Height = uint16_t(h);
  for (TGIFColor c : {TGIFColor{255, 255, 255}, TGIFColor{255, 0, 0}, TGIFColor{0, 0, 255}, TGIFColor{0, 255, 0}})
    gif->Header.ColorMap.Add(c);
  for (const FrameSpec& s : frames) {
    auto f = std::make_unique<TGIFSubImage>(gif.get());
    f->SetBounds(s.left, s.top, s.w, s.h);
    memset(f->Data.get(), s.color, size_t(f->DataSize));
    if (s.loops >= 0) {
      auto loop = std::make_unique<TGIFAppExtNSLoop>(f.get());
      loop->Loops = uint16_t(s.loops);
      f->Extensions.Add(std::move(loop));
    }
    if (s.control) {
      auto gce = std::make_unique<TGIFGraphicControlExtension>(f.get());
      gce->Delay = uint16_t(s.delay);
      gce->SetDisposal(uint8_t(s.disposal));
      f->Extensions.Add(std::move(gce));
    }
    gif->Images.Add(std::move(f));
  }
  return gif;
}

struct PaintRun {
  std::vector<int> frames;
  std::vector<uint32_t> times;
  std::vector<TColor> origin;  // canvas pixel (0, 0) after each frame
};

// Runs a synchronous painter with a clock that moves only when it sleeps.
PaintRun PaintSync(TGIFImage& gif, uint16_t options) {
  PaintRun run;
  uint32_t now = 0;
  gif.PainterClock = [&] { return now; };
  gif.PainterSleep = [&](uint32_t ms) { now += ms; };
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(gif.Width(), gif.Height());
  target.Canvas().Brush.SetColor(clWhite);
  target.Canvas().FillRect(RECT{0, 0, gif.Width(), gif.Height()});
  gif.OnPaint = [&](TGIFPainter* p) {
    run.frames.push_back(p->ActiveImage);
    run.times.push_back(now);
  };
  gif.OnAfterPaint = [&](TGIFPainter*) { run.origin.push_back(target.Canvas().Pixels(0, 0)); };
  TGIFPainter* ref = nullptr;
  EXPECT_EQ(gif.CreatePainter(&ref, target.Canvas(), options, RECT{0, 0, gif.Width(), gif.Height()}), nullptr);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(gif.PainterCount(), 0);
  return run;
}

std::vector<uint32_t> Intervals(const PaintRun& r) {
  std::vector<uint32_t> out;
  for (size_t i = 1; i < r.times.size(); ++i) out.push_back(r.times[i] - r.times[i - 1]);
  return out;
}

constexpr uint16_t kSync = goAnimate | goLoop;

}  // namespace

TEST(GifPainter, SynchronousDelaysAndLoops) {
  // Delays 0, 2, 5000 units: 120 ms, 36 ms, and 12 s (the synchronous bound); two passes.
  auto gif = MakeGif(4, 4, {{0, 0, 4, 4, 1, 0, 1, true, 2}, {0, 0, 4, 4, 2, 2, 1}, {0, 0, 4, 4, 3, 5000, 1}});
  PaintRun r = PaintSync(*gif, kSync);
  EXPECT_EQ(r.frames, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(Intervals(r), (std::vector<uint32_t>{120, 36, 12000, 120, 36}));
  // Speed 200 halves every wait.
  gif->AnimationSpeedPercent = 200;
  r = PaintSync(*gif, kSync);
  EXPECT_EQ(Intervals(r), (std::vector<uint32_t>{60, 18, 6000, 60, 18}));

  struct Case {
    const char* name;
    std::vector<FrameSpec> frames;
    std::vector<int> painted;
  } cases[] = {
      {"Loops 3: three passes", {{0, 0, 4, 4, 1, 5, 1, true, 3}, {0, 0, 4, 4, 2, 5, 1}}, {0, 1, 0, 1, 0, 1}},
      {"Loops 0 plays once synchronously", {{0, 0, 4, 4, 1, 5, 1, true, 0}, {0, 0, 4, 4, 2, 5, 1}}, {0, 1}},
      {"no looping block plays once", {{0, 0, 4, 4, 1, 5, 1}, {0, 0, 4, 4, 2, 5, 1}}, {0, 1}},
      {"later passes start at the looping block",
       {{0, 0, 4, 4, 1}, {0, 0, 4, 4, 2, 0, 1, true, 2}, {0, 0, 4, 4, 3}},
       {0, 1, 2, 1, 2}},
      {"no control block: 120 ms", {{0, 0, 4, 4, 1, 0, 0, false}, {0, 0, 4, 4, 2, 0, 0, false}}, {0, 1}},
  };
  for (const Case& c : cases) {
    auto g = MakeGif(4, 4, c.frames);
    const PaintRun run = PaintSync(*g, kSync);
    EXPECT_EQ(run.frames, c.painted) << c.name;
  }
  auto plain = MakeGif(4, 4, {{0, 0, 4, 4, 1, 0, 0, false}, {0, 0, 4, 4, 2, 0, 0, false}});
  EXPECT_EQ(Intervals(PaintSync(*plain, kSync)), std::vector<uint32_t>{120});
}

TEST(GifPainter, DisposalMethods) {
  // Red screen, then a blue 2 x 2 at the origin with disposal D, then a green
  // pixel elsewhere: what the origin shows after the last frame.
  struct Case {
    int disposal;
    TColor origin;
  } cases[] = {{0, clBlue}, {1, clBlue}, {2, clWhite}, {3, clRed}};
  for (const Case& c : cases) {
    auto gif = MakeGif(4, 4, {{0, 0, 4, 4, 1, 5, 1}, {0, 0, 2, 2, 2, 5, c.disposal}, {3, 3, 1, 1, 3, 5, 1}});
    const PaintRun r = PaintSync(*gif, kSync);
    ASSERT_EQ(r.origin.size(), 3u) << c.disposal;
    EXPECT_EQ(r.origin[0], clRed) << c.disposal;
    EXPECT_EQ(r.origin[1], clBlue) << c.disposal;
    EXPECT_EQ(r.origin[2], c.origin) << c.disposal;
  }
}

// Tiled painting of a 2 x 2 screen into 4 x 4: red screen, a blue pixel at
// 0,0 with disposal 2, a green pixel at 1,1. The blue pixel is drawn at every
// tile position and each of them goes back to the background (white).
TEST(GifPainter, TiledDisposalRestoresEveryTile) {
  auto gif = MakeGif(2, 2, {{0, 0, 2, 2, 1, 5, 1}, {0, 0, 1, 1, 2, 5, 2}, {1, 1, 1, 1, 3, 5, 1}});
  uint32_t now = 0;
  gif->PainterClock = [&] { return now; };
  gif->PainterSleep = [&](uint32_t ms) { now += ms; };
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(4, 4);
  target.Canvas().Brush.SetColor(clWhite);
  target.Canvas().FillRect(RECT{0, 0, 4, 4});
  std::vector<std::vector<TColor>> shown;
  gif->OnAfterPaint = [&](TGIFPainter*) {
    std::vector<TColor> px;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) px.push_back(target.Canvas().Pixels(x, y));
    shown.push_back(px);
  };
  TGIFPainter* ref = nullptr;
  EXPECT_EQ(gif->CreatePainter(&ref, target.Canvas(), kSync | goTile, RECT{0, 0, 4, 4}), nullptr);
  ASSERT_EQ(shown.size(), 3u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool even = x % 2 == 0 && y % 2 == 0, odd = x % 2 == 1 && y % 2 == 1;
      EXPECT_EQ(shown[1][size_t(y * 4 + x)], even ? clBlue : clRed) << x << "," << y;
      EXPECT_EQ(shown[2][size_t(y * 4 + x)], even ? clWhite : odd ? clLime : clRed) << x << "," << y;
    }
}

// With goTile the cached picture is repeated unscaled from Rect's corner, not stretched.
TEST(GifPainter, CachedBitmapIsTiled) {
  auto gif = MakeGif(2, 2, {{0, 0, 2, 2, 1}, {0, 0, 2, 2, 2}});
  const uint8_t pattern[4] = {1, 2, 3, 0};  // red, blue / green, white
  memcpy(gif->Images[0]->Data.get(), pattern, 4);
  ASSERT_NE(gif->Bitmap(), nullptr);
  gif->PaintOptions = goAnimate | goTile;
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(6, 6);
  target.Canvas().Brush.SetColor(clBlack);
  target.Canvas().FillRect(RECT{0, 0, 6, 6});
  gif->Draw(target.Canvas(), RECT{1, 1, 5, 5});
  const TColor colors[4] = {clWhite, clRed, clBlue, clLime};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
      const TColor want = inside ? colors[pattern[((y - 1) % 2) * 2 + (x - 1) % 2]] : clBlack;
      EXPECT_EQ(target.Canvas().Pixels(x, y), want) << x << "," << y;
    }
}

namespace {

// The palette selections and the blits of a metafile, in order (a selection
// as the index of the object selected).
struct PaletteRecords {
  std::vector<std::pair<int, DWORD>> order;
};

int CALLBACK CollectPaletteRecords(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) {
  auto* out = reinterpret_cast<PaletteRecords*>(data);
  if (rec->iType == EMR_SELECTPALETTE)
    out->order.push_back({EMR_SELECTPALETTE, reinterpret_cast<const EMRSELECTPALETTE*>(rec)->ihPal});
  else if (rec->iType == EMR_STRETCHBLT || rec->iType == EMR_BITBLT || rec->iType == EMR_REALIZEPALETTE)
    out->order.push_back({int(rec->iType), 0});
  return 1;
}

}  // namespace

// A frame with disposal 3 after one with disposal 1 is drawn straight onto the
// canvas; a metafile canvas records what the painter does there: the frame's
// palette (made from the global table) or, for a frame without any colour
// table, the default palette is selected before the frame is drawn, and the
// default palette is selected back afterwards. (The palette is realised too;
// Wine's metafiles do not record that, and on Wine's displays it changes no
// colour, so it is not checked here.)
TEST(GifPainter, BufferedPaintSelectsTheFramePalette) {
  const DWORD stockDefault = ENHMETA_STOCK_OBJECT | DEFAULT_PALETTE;
  for (bool withTable : {true, false}) {
    auto gif = MakeGif(2, 2, {{0, 0, 2, 2, 1, 5, 1}, {0, 0, 2, 2, 2, 5, 3}});
    if (!withTable) gif->Header.ColorMap.Clear();
    uint32_t now = 0;
    gif->PainterClock = [&] { return now; };
    gif->PainterSleep = [&](uint32_t ms) { now += ms; };
    HDC emf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    {
      TCanvas canvas;
      canvas.SetHandle(emf);
      TGIFPainter* ref = nullptr;
      gif->CreatePainter(&ref, canvas, kSync, RECT{0, 0, 2, 2});
      canvas.SetHandle(nullptr);
    }
    HENHMETAFILE meta = CloseEnhMetaFile(emf);
    ASSERT_NE(meta, nullptr);
    PaletteRecords rec;
    EnumEnhMetaFile(nullptr, meta, CollectPaletteRecords, &rec, nullptr);
    DeleteEnhMetaFile(meta);
    rec.order.erase(std::remove_if(rec.order.begin(), rec.order.end(),
                                   [](const std::pair<int, DWORD>& r) { return r.first == EMR_REALIZEPALETTE; }),
                    rec.order.end());
    // Frame 0 reaches the canvas as a copy of the buffer; frame 1 is drawn there.
    ASSERT_EQ(rec.order.size(), 4u) << withTable;
    EXPECT_EQ(rec.order[0].first, EMR_BITBLT) << withTable;
    EXPECT_EQ(rec.order[1].first, EMR_SELECTPALETTE) << withTable;
    EXPECT_EQ(rec.order[1].second == stockDefault, !withTable) << withTable;
    EXPECT_EQ(rec.order[2].first, EMR_STRETCHBLT) << withTable;
    EXPECT_EQ(rec.order[3], (std::pair<int, DWORD>{EMR_SELECTPALETTE, stockDefault})) << withTable;
  }
}

// With goValidateCanvas a buffered paint first checks that the canvas's DC,
// as the painter started, is still a device context: a deleted DC stops the
// painter before it paints; a live one (a bitmap's memory DC, a window's DC)
// is painted on every frame; without the option the frames are painted as before.
// (A window's released DC goes back to the system's cache and stays a DC.)
TEST(GifPainter, ValidatedCanvasStopsThePainterOnceItsDcIsGone) {
  struct Case {
    const char* Name;
    bool Window;      // a window's DC, else a memory DC with a bitmap
    bool Release;     // the DC goes when the painting starts
    bool Validate;    // goValidateCanvas
    int AfterPaints;  // frames painted
  } cases[] = {
      {"memory DC, validated", false, false, true, 3},
      {"window DC, validated", true, false, true, 3},
      {"memory DC released, validated", false, true, true, 0},
      {"memory DC released, not validated", false, true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Disposal 2 needs the buffers: every frame takes the buffered paint.
    auto gif = MakeGif(4, 4, {{0, 0, 4, 4, 1, 5, 2}, {0, 0, 2, 2, 2, 5, 2}, {2, 2, 2, 2, 3, 5, 2}});
    uint32_t now = 0;
    gif->PainterClock = [&] { return now; };
    gif->PainterSleep = [&](uint32_t ms) { now += ms; };
    HWND wnd = nullptr;
    HBITMAP bmp = nullptr;
    HDC dc = nullptr;
    if (c.Window) {
      wnd = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(wnd, nullptr);
      dc = GetDC(wnd);
    } else {
      HDC screen = GetDC(nullptr);
      dc = CreateCompatibleDC(screen);
      bmp = CreateCompatibleBitmap(screen, 4, 4);
      ReleaseDC(nullptr, screen);
      SelectObject(dc, bmp);
      PatBlt(dc, 0, 0, 4, 4, WHITENESS);
    }
    ASSERT_NE(dc, nullptr);
    bool released = false;
    int afterPaints = 0;
    gif->OnStartPaint = [&](TGIFPainter*) {
      if (!c.Release || released) return;
      released = true;
      if (c.Window) {
        ReleaseDC(wnd, dc);
        DestroyWindow(wnd);
        wnd = nullptr;
      } else {
        DeleteDC(dc);
      }
    };
    gif->OnAfterPaint = [&](TGIFPainter*) { ++afterPaints; };
    {
      TCanvas canvas;
      canvas.SetHandle(dc);
      TGIFPainter* ref = nullptr;
      EXPECT_EQ(
          gif->CreatePainter(&ref, canvas, uint16_t(kSync | (c.Validate ? goValidateCanvas : 0)), RECT{0, 0, 4, 4}),
          nullptr);
      canvas.SetHandle(nullptr);
    }
    EXPECT_EQ(afterPaints, c.AfterPaints);
    EXPECT_EQ(gif->PainterCount(), 0);
    if (bmp && c.Release) {
      // The bitmap the DC held: nothing reached it after the DC went.
      HDC probe = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(probe, bmp);
      EXPECT_EQ(GetPixel(probe, 0, 0), RGB(255, 255, 255));
      SelectObject(probe, old);
      DeleteDC(probe);
    }
    if (!c.Release) {
      if (c.Window) {
        ReleaseDC(wnd, dc);
      } else {
        // Each frame's area goes back to the background in the buffer after
        // it is shown: the canvas shows the last frame alone.
        EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
        DeleteDC(dc);
      }
    }
    if (wnd) DestroyWindow(wnd);
    if (bmp) DeleteObject(bmp);
  }
}

TEST(GifPainter, AsynchronousOnMemoryBitmapEndsWithThePicture) {
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(40, 30);
  const RECT rect{0, 0, 40, 30};
  // A single frame never starts a thread.
  auto single = MakeGif(40, 30, {{0, 0, 40, 30, 2}});
  single->Draw(target.Canvas(), rect);
  EXPECT_EQ(single->PainterCount(), 0);
  EXPECT_EQ(target.Canvas().Pixels(5, 5), clBlue);

  for (int round = 0; round < 3; ++round) {
    auto gif = MakeGif(40, 30, {{0, 0, 40, 30, 1, 3, 1, true, 0}, {0, 0, 40, 30, 2, 3, 2}, {0, 0, 20, 15, 3, 3, 3}});
    gif->Draw(target.Canvas(), rect);
    EXPECT_EQ(gif->PainterCount(), 1);
    // The same canvas and rectangle again: no second painter.
    gif->Draw(target.Canvas(), rect);
    EXPECT_EQ(gif->PainterCount(), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300 + 100 * round);
    while (std::chrono::steady_clock::now() < until) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
      TThread::CheckSynchronize();
    }
    const TColor c = gif->Bitmap()->Canvas().Pixels(30, 20);
    EXPECT_TRUE(c == clRed || c == clBlue || c == clWhite) << std::hex << c;
    const auto start = std::chrono::steady_clock::now();
    gif.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  // Nothing is left to call back into the destroyed pictures.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    TThread::CheckSynchronize();
  }
}

TEST(GifPicture, FirstFrameCompositedAndEmptyFilesRefused) {
  // A frame smaller than the screen sits at its place on the background colour.
  auto gif = MakeGif(6, 5, {{2, 1, 3, 2, 1}, {0, 0, 6, 5, 2}});
  TBitmap out;
  out.Assign(gif.get());
  ASSERT_EQ(out.Width(), 6);
  ASSERT_EQ(out.Height(), 5);
  EXPECT_EQ(out.Canvas().Pixels(0, 0), clWhite);
  EXPECT_EQ(out.Canvas().Pixels(2, 1), clRed);
  EXPECT_EQ(out.Canvas().Pixels(4, 2), clRed);
  EXPECT_EQ(out.Canvas().Pixels(5, 3), clWhite);
  // A file with only a header is no picture.
  TGIFImage empty;
  TMemoryStream s;
  s.WriteBuffer("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  s.SetPosition(0);
  EXPECT_THROW(empty.LoadFromStream(s), GIFException);
  EXPECT_EQ(s.Position(), 0);
  // Without any colour table it still draws (with the default colours).
  TGIFImage bare;
  TMemoryStream b;
  b.WriteBuffer("GIF89a\x02\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x0C\x0A\x00;", 29);
  b.SetPosition(0);
  bare.LoadFromStream(b);
  TBitmap bo;
  bo.Assign(&bare);
  EXPECT_EQ(bo.Width(), 2);
}

TEST(GifPicture, FrameOutsideTheScreenIsCut) {
  // ImageMagick's coalesced picture of this file is 2 x 2, black with red at
  // 1,1 (GifInterop.FrameOutsideTheScreenIsCutAsImageMagickShowsIt).
  const std::string file = giftest::FrameOutsideTheScreen();
  TGIFImage gif;
  TMemoryStream s;
  s.WriteBuffer(file.data(), file.size());
  s.SetPosition(0);
  gif.LoadFromStream(s);
  EXPECT_EQ(gif.Width(), 2);
  EXPECT_EQ(gif.Height(), 2);
  TBitmap out;
  out.Assign(&gif);
  ASSERT_EQ(out.Width(), 2);
  ASSERT_EQ(out.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(out.Canvas().Pixels(x, y), x == 1 && y == 1 ? clRed : clBlack) << x << "," << y;
  // A copy keeps the screen and the frame's place, without a warning (a
  // copy warns through the source's handler).
  TGIFImage copy;
  int warnings = 0;
  gif.OnWarning = copy.OnWarning = [&](const void*, int, const std::wstring&) { ++warnings; };
  copy.Assign(&gif);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.Height(), 2);
  EXPECT_EQ(copy.Images[0]->Left(), 1);
  EXPECT_EQ(copy.Images[0]->Width(), 2);
  EXPECT_EQ(warnings, 0);
  // Drawn into 0,0-2,2 of a larger canvas: the frame at its place, nothing past Rect.
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(4, 4);
  target.Canvas().Brush.SetColor(clLime);
  target.Canvas().FillRect(RECT{0, 0, 4, 4});
  gif.PaintOptions = 0;
  gif.Draw(target.Canvas(), RECT{0, 0, 2, 2});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.Canvas().Pixels(x, y), x == 1 && y == 1 ? clRed : clLime) << x << "," << y;
}

TEST(GifPicture, DrawTransparentTiledAndWebPalette) {
  // A 2 x 2 frame whose index 0 is transparent, drawn tiled on green.
  auto gif = MakeGif(2, 2, {{0, 0, 2, 2, 1}});
  TGIFSubImage* f = gif->Images[0];
  f->Data[0] = 0;
  f->Extensions.Clear();
  auto gce = std::make_unique<TGIFGraphicControlExtension>(f);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(0);
  f->Extensions.Add(std::move(gce));
  TBitmap target;
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(4, 4);
  target.Canvas().Brush.SetColor(clLime);
  target.Canvas().FillRect(RECT{0, 0, 4, 4});
  gif->PaintOptions = goTransparent | goTile;
  gif->Draw(target.Canvas(), RECT{0, 0, 4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.Canvas().Pixels(x, y), (x % 2 == 0 && y % 2 == 0) ? clLime : clRed) << x << "," << y;
  // Web-palette drawing asked for without the automatic choice: only web colours.
  auto odd = MakeGif(3, 3, {{0, 0, 3, 3, 1}});
  odd->Header.ColorMap.Data[1] = TGIFColor{200, 100, 50};
  odd->Images[0]->FreeCache();
  odd->PaintOptions = goDither;
  odd->Draw(target.Canvas(), RECT{0, 0, 3, 3});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const TColor c = target.Canvas().Pixels(x, y);
      EXPECT_EQ((c & 0xFF) % 51 + ((c >> 8) & 0xFF) % 51 + ((c >> 16) & 0xFF) % 51, 0) << std::hex << c;
    }
}
