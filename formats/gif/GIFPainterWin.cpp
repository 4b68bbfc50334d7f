// Frame drawing and the animation painter of the GIF picture class.
#include <algorithm>
#include <cstring>

#include "formats/gif/GIFImageWin.h"
#include "lib/rtl/Threads.h"

namespace {

// A frame rendered for drawing: its pixels in an 8-bit bitmap (one byte per
// pixel at any size) with the frame's colours or the web palette, and, for a
// transparent frame, a monochrome mask whose set bits are transparent.
struct TGIFFrameRender : TGIFFrameCache {
  TBitmap Image;
  BitmapHandle Mask;
  // The colour-table entry that transparent pixels use in Image, or -1.
  int MaskIndex = -1;
  // The frame's colours (or the web palette) as a palette; none for a frame
  // without any colour table.
  PaletteHandle Palette;
};

std::unique_ptr<TGIFFrameRender> MakeRender(TGIFImage& image, TGIFSubImage& frame, bool webPalette) {
  auto r = std::make_unique<TGIFFrameRender>();
  const int w = frame.Width(), h = frame.Height();
  TGIFColorMap& map = frame.ActiveColorMap();
  std::vector<RGBQUAD> colors(256, RGBQUAD{0, 0, 0, 0});
  if (map.Count > 0) {
    for (int i = 0; i < map.Count; ++i)
      colors[size_t(i)] = RGBQUAD{map.Data[size_t(i)].Blue, map.Data[size_t(i)].Green, map.Data[size_t(i)].Red, 0};
  } else {
    const TGIFPalette& sys = DefaultSystemPalette();
    for (size_t i = 0; i < sys.size() && i < 256; ++i) colors[i] = RGBQUAD{sys[i].Blue, sys[i].Green, sys[i].Red, 0};
  }
  const bool masked = frame.Transparent && frame.GraphicControlExtension;
  const int t = masked ? frame.GraphicControlExtension->TransparentColorIndex() : -1;
  // The web palette: 216 colours, and entry 216 for transparent pixels.
  std::vector<RGBQUAD> web;
  if (webPalette) {
    for (int i = 0; i < 216; ++i)
      web.push_back(RGBQUAD{uint8_t(51 * (i % 6)), uint8_t(51 * (i / 6 % 6)), uint8_t(51 * (i / 36)), 0});
    web.push_back(t >= 0 ? colors[size_t(t)] : RGBQUAD{0, 0, 0, 0});
  }
  if (webPalette)
    r->Palette.reset(gfx::PaletteFromColors(std::vector<RGBQUAD>(web.begin(), web.begin() + 216)));
  else if (map.Count > 0)
    r->Palette.reset(gfx::PaletteFromColors(std::vector<RGBQUAD>(colors.begin(), colors.begin() + map.Count)));
  r->Image.SetPixelFormat(TPixelFormat::pf8bit);
  r->Image.SetColorTable(webPalette ? web : colors);
  r->Image.SetSize(w, h);
  // Mask rows: one bit per pixel, most significant first, each row a whole number of 16-bit words.
  const int maskStride = (w + 15) / 16 * 2;
  std::vector<uint8_t> maskBits;
  if (masked) maskBits.assign(size_t(maskStride) * size_t(h), 0);
  bool anyMasked = false;
  TNetscapeColorLookup lookup;
  std::unique_ptr<TDitherEngine> dither =
      webPalette ? CreateDitherEngine(DitherFloydSteinberg, std::max(w, 1), lookup) : nullptr;
  GdiFlush();
  for (int y = 0; y < h && !frame.Empty(); ++y) {
    if (y % 32 == 0) image.GIFProgress(1, int(int64_t(y) * 100 / h), false, L"Rendering...");
    const uint8_t* src = frame.Data.get() + int64_t(y) * w;
    uint8_t* dst = static_cast<uint8_t*>(r->Image.ScanLine(y));
    uint8_t* m = masked ? maskBits.data() + size_t(y) * size_t(maskStride) : nullptr;
    if (!dither) {
      memcpy(dst, src, size_t(w));
      if (m)
        for (int x = 0; x < w; ++x)
          if (src[x] == t) m[x / 8] = uint8_t(m[x / 8] | (0x80 >> (x % 8))), anyMasked = true;
      continue;
    }
    // Floyd-Steinberg along the serpentine scan; transparent pixels are stepped over.
    if (m) memset(dst, 216, size_t(w));
    for (int i = 0; i < w; ++i) {
      const int x = dither->Column;
      if (src[x] == t) {
        dither->Column += dither->Direction;
        m[x / 8] = uint8_t(m[x / 8] | (0x80 >> (x % 8)));
        anyMasked = true;
        continue;
      }
      const RGBQUAD& c = colors[src[x]];
      dst[x] = uint8_t(dither->Dither(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    dither->NextLine();
  }
  if (anyMasked) {
    r->Mask.reset(GDICheck(CreateBitmap(w, h, 1, 1, maskBits.data())));
    r->MaskIndex = webPalette ? 216 : t;
  }
  return r;
}

// The frame rendered for drawing, made on first use with progress reports;
// a picture whose palette changed is told that it changed again.
TGIFFrameRender& Render(TGIFImage& image, TGIFSubImage& frame, bool webPalette) {
  if (auto* r = dynamic_cast<TGIFFrameRender*>(frame.Cache.get())) return *r;
  image.GIFProgress(0, 0, false, L"Rendering...");
  std::unique_ptr<TGIFFrameRender> made;
  try {
    made = MakeRender(image, frame, webPalette);
  } catch (...) {
    image.GIFProgress(2, 0, image.PaletteModified, L"Rendering...");
    throw;
  }
  image.GIFProgress(2, 100, image.PaletteModified, L"Rendering...");
  TGIFFrameRender* out = made.get();
  frame.Cache = std::move(made);
  frame.NeedMask = false;
  if (image.PaletteModified) {
    image.Changed(&image);
    // A change handler that dropped the render gets a new one, without
    // telling of the change again.
    if (frame.Cache.get() != out) {
      auto again = MakeRender(image, frame, webPalette);
      out = again.get();
      frame.Cache = std::move(again);
      frame.NeedMask = false;
    }
  }
  return *out;
}

RECT FrameTarget(const TGIFImage& image, const TGIFSubImage& frame, const RECT& rect) {
  const int sw = std::max(1, image.Width()), sh = std::max(1, image.Height());
  const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  return RECT{MulDiv(frame.Left(), rw, sw) + rect.left, MulDiv(frame.Top(), rh, sh) + rect.top,
              MulDiv(frame.Left() + frame.Width(), rw, sw) + rect.left,
              MulDiv(frame.Top() + frame.Height(), rh, sh) + rect.top};
}

uint32_t RealClock() { return GetTickCount(); }

}  // namespace

// The thread of an asynchronous painter; it owns the painter and frees itself.
class TPainterThread : public TThread {
 public:
  explicit TPainterThread(std::unique_ptr<TGIFPainter> painter) : TThread(true), Painter(std::move(painter)) {
    FreeOnTerminate = true;
    OnTerminate = [this](TThread*) { Painter->DoOnTerminate(); };
  }
  std::unique_ptr<TGIFPainter> Painter;
  void Sync(const std::function<void()>& method) { Synchronize(method); }

 protected:
  void Execute() override { Painter->Execute(); }
};

TBitmap* TGIFImage::FrameBitmap(TGIFSubImage& frame) {
  if (frame.Empty()) return nullptr;
  return &Render(*this, frame, WebPaletteDrawing()).Image;
}

bool TGIFImage::FrameHasMask(TGIFSubImage& frame) {
  if (frame.Empty()) return false;
  return Render(*this, frame, WebPaletteDrawing()).Mask.get() != nullptr;
}

bool TGIFImage::WebPaletteDrawing() const {
  // Asked for, and (with automatic choice) only on a palette display.
  return (PaintOptions & goDither) && (!(PaintOptions & goAutoDither) || gfx::ScreenBitsPerPixel() < 9);
}

void TransparentStretchBlt(HDC dst, const RECT& target, TBitmap& image, HBITMAP mask, int maskIndex) {
  const int w = image.Width(), h = image.Height();
  const int tw = target.right - target.left, th = target.bottom - target.top;
  MemoryDC maskDC(GDICheck(CreateCompatibleDC(dst)));
  SelectedObject selected(maskDC.get(), mask);
  const COLORREF text = SetTextColor(dst, RGB(0, 0, 0)), back = SetBkColor(dst, RGB(255, 255, 255));
  // The mask clears the opaque pixels (set bits are white and keep the canvas) ...
  StretchBlt(dst, target.left, target.top, tw, th, maskDC.get(), 0, 0, w, h, SRCAND);
  // ... and the picture is added with its transparent entry black for the time of the copy.
  HDC src = image.Canvas().Handle();
  RGBQUAD entry{}, black{0, 0, 0, 0};
  const bool swap = maskIndex >= 0 && GetDIBColorTable(src, UINT(maskIndex), 1, &entry) == 1;
  if (swap) SetDIBColorTable(src, UINT(maskIndex), 1, &black);
  StretchBlt(dst, target.left, target.top, tw, th, src, 0, 0, w, h, SRCPAINT);
  if (swap) SetDIBColorTable(src, UINT(maskIndex), 1, &entry);
  GdiFlush();
  SetTextColor(dst, text);
  SetBkColor(dst, back);
}

void TGIFImage::DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const RECT& rect, bool transparent, bool tile) {
  if (frame.Empty()) return;
  TGIFFrameRender& r = Render(*this, frame, WebPaletteDrawing());
  HDC dst = canvas.Handle();
  SetStretchBltMode(dst, COLORONCOLOR);
  const int w = frame.Width(), h = frame.Height();
  auto blit = [&](const RECT& t) {
    if (transparent && r.Mask) {
      TransparentStretchBlt(dst, t, r.Image, r.Mask.get(), r.MaskIndex);
    } else {
      StretchBlt(dst, t.left, t.top, t.right - t.left, t.bottom - t.top, r.Image.Canvas().Handle(), 0, 0, w, h,
                 SRCCOPY);
    }
  };
  if (!tile) {
    // A frame reaching past the logical screen is cut at Rect's edges.
    const int saved = SaveDC(dst);
    IntersectClipRect(dst, rect.left, rect.top, rect.right, rect.bottom);
    try {
      blit(FrameTarget(*this, frame, rect));
    } catch (...) {
      RestoreDC(dst, saved);
      throw;
    }
    RestoreDC(dst, saved);
    return;
  }
  // Tiled: unscaled copies at steps of the logical screen while they start inside Rect.
  const int sw = std::max(1, Width()), sh = std::max(1, Height());
  for (int y = rect.top + frame.Top(); y < rect.bottom; y += sh)
    for (int x = rect.left + frame.Left(); x < rect.right; x += sw) blit(RECT{x, y, x + w, y + h});
}

TBitmap* TGIFImage::NewBitmap() {
  FreeBitmap();
  bitmap_ = std::make_unique<TBitmap>();
  bitmap_->SetPixelFormat(TPixelFormat::pf24bit);
  bitmap_->SetSize(ScreenWidth(), ScreenHeight());
  return bitmap_.get();
}

int TGIFImage::PainterCount() {
  std::lock_guard<std::mutex> lock(PaintersLock);
  return int(Painters.size());
}

TGIFPainter* TGIFImage::CreatePainter(TGIFPainter** ref, TCanvas& canvas, uint16_t options, const RECT& rect) {
  if (ref) *ref = nullptr;
  if (IsEmpty() || rect.left >= rect.right || rect.top >= rect.bottom) return nullptr;
  if (Images.Count() == 1) options = uint16_t(options & ~(goAsync | goAnimate));
  auto painter = std::make_unique<TGIFPainter>(this, ref, &canvas, options, rect);
  painter->OnStartPaint = OnStartPaint;
  painter->OnPaint = OnPaint;
  painter->OnAfterPaint = OnAfterPaint;
  painter->OnLoop = OnLoop;
  painter->OnEndPaint = OnEndPaint;
  TGIFPainter* p = painter.get();
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    Painters.push_back(p);
  }
  if (p->Async()) {
    auto* thread = new TPainterThread(std::move(painter));
    p->Thread = thread;
    thread->SetPriority(PainterPriority);
    return p;
  }
  p->Execute();
  p->DoOnTerminate();
  return nullptr;
}

void TGIFImage::StopDrawPainter() { FreeBitmap(); }

void TGIFImage::StopDraw() {
  // Stop and signal every painter, then wait on their threads while their
  // calls to the GUI thread are serviced, for at most a few seconds.
  std::vector<HANDLE> handles;
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    for (TGIFPainter* p : Painters) {
      p->Stop();
      if (p->Async() && p->Thread) {
        HANDLE h = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), p->Thread->Handle(), GetCurrentProcess(), &h, SYNCHRONIZE, FALSE, 0))
          handles.push_back(h);
      }
    }
  }
  const DWORD deadline = GetTickCount() + 5000;
  bool quit = false;
  for (HANDLE h : handles) {
    while (!quit) {
      const DWORD now = GetTickCount();
      if (int32_t(deadline - now) <= 0) break;
      const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, deadline - now, QS_POSTMESSAGE | QS_SENDMESSAGE);
      if (r != WAIT_OBJECT_0 + 1) break;
      TThread::CheckSynchronize(&quit);
    }
    CloseHandle(h);
  }
  // Painters still running (a quit, or the bound) are detached: they no
  // longer reach the picture, and end on their own.
  std::lock_guard<std::mutex> lock(PaintersLock);
  for (TGIFPainter* p : Painters) p->Image = nullptr;
  Painters.clear();
  DrawPainter = nullptr;
  bitmap_.reset();
}

// Painter ----------------------------------------------------------------------

TGIFPainter::TGIFPainter(TGIFImage* image, TGIFPainter** ref, TCanvas* canvas, uint16_t options, const RECT& rect)
    : Image(image),
      Canvas(canvas),
      Rect(rect),
      Options(options),
      AnimationSpeedPercent(image->AnimationSpeedPercent),
      PainterRef(ref) {
  if (ref) *ref = this;
  Now = image->PainterClock ? image->PainterClock : RealClock;
  SleepMs = image->PainterSleep ? image->PainterSleep : [](uint32_t ms) { Sleep(ms); };
  bool disposal2 = (Options & goClearOnLoop) != 0, disposal23 = disposal2;
  for (auto& f : image->Images.Items) {
    TFrameInfo info{f->Empty(), 0, 0, false, 0, false};
    for (auto& e : f->Extensions.Items) {
      if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e.get()); loop && !info.HasLoop)
        info.HasLoop = true, info.Loops = loop->Loops;
    }
    if (auto* gce = f->GraphicControlExtension) {
      info.HasControl = true;
      info.Delay = gce->Delay;
      info.Disposal = gce->Disposal();
      disposal2 = disposal2 || info.Disposal == 2;
      disposal23 = disposal23 || info.Disposal == 2 || info.Disposal == 3;
    }
    Frames.push_back(info);
  }
  if (Async() && (Options & goAnimate) && Frames.size() >= 2 && AnimationSpeedPercent >= 0)
    Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The background: the fill colour, else the global table's background colour.
  if (image->BackgroundFillColor != clNone) {
    background_ = ColorToRGB(image->BackgroundFillColor);
  } else if (image->Header.ColorMap.Count > 0) {
    const TGIFColor c = image->Header.BackgroundColor();
    background_ = TColor(c.Red | c.Green << 8 | c.Blue << 16);
  } else {
    background_ = ColorToRGB(clWindow);
  }
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  auto copyOfCanvas = [&] {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf24bit);
    b->SetSize(w, h);
    BitBlt(b->Canvas().Handle(), 0, 0, w, h, canvas->Handle(), rect.left, rect.top, SRCCOPY);
    return b;
  };
  if (disposal2 && (Options & goTransparent)) snapshot_ = copyOfCanvas();
  if (disposal23) {
    backup_ = copyOfCanvas();
    previous_ = std::make_unique<TBitmap>();
    previous_->SetPixelFormat(TPixelFormat::pf24bit);
    previous_->SetSize(w, h);
  }
}

TGIFPainter::~TGIFPainter() {
  if (Event) CloseHandle(Event);
}

void TGIFPainter::Start() {
  if (Async() && Thread) Thread->Resume();
}

void TGIFPainter::Stop() {
  terminated_ = true;
  if (Async()) {
    if (Event) SetEvent(Event);
    if (Thread && Thread->Suspended()) Thread->Resume();
  }
}

void TGIFPainter::RestartAnimation() {
  Restart = true;
  if (Event) SetEvent(Event);
}

void TGIFPainter::DoOnTerminate() {
  TGIFImage* image = Image;
  if (!image) return;
  std::lock_guard<std::mutex> lock(image->PaintersLock);
  if (PainterRef && *PainterRef == this) *PainterRef = nullptr;
  auto& list = image->Painters;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Image = nullptr;
}

void TGIFPainter::DoSynchronize(const std::function<void()>& method) {
  if (terminated_) return;
  if (Async() && Thread)
    Thread->Sync([&] {
      // A stopped painter's pending call paints nothing: its canvas may be gone.
      if (Image && !terminated_) method();
    });
  else
    method();
}

void TGIFPainter::Fire(const TGIFPainterEvent& e) {
  if (e) DoSynchronize([&] { e(this); });
}

void TGIFPainter::Wait(int& delay, uint32_t& oldTime, int& lastDelay) {
  if (delay <= 0) {
    SleepMs(0);
    return;
  }
  const uint32_t newTime = Now();
  if (AnimationSpeedPercent <= 0) {
    delay = Async() ? int(INFINITE) : GIFMaxDelay * GIFDelayUnitMs;
  } else {
    const int drift = int(newTime - oldTime - uint32_t(lastDelay)) / 2;
    delay = MulDiv(delay * GIFDelayUnitMs - drift, 100, AnimationSpeedPercent);
    lastDelay = delay;
  }
  oldTime = newTime;
  if (!Async()) {
    delay = std::max(delay, 1);
    while (delay > 0 && !terminated_ && !Restart) {
      const uint32_t before = Now();
      SleepMs(uint32_t(std::min(delay, 100)));
      delay -= int(Now() - before);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          PostQuitMessage(int(msg.wParam));
          terminated_ = true;
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return;
  }
  if (Event && (delay > 0 || AnimationSpeedPercent == 0) && AnimationSpeedPercent >= 0) {
    if (WaitForSingleObject(Event, DWORD(delay)) == WAIT_OBJECT_0) {
      lastDelay = 0;
      oldTime = Now();
    }
  }
}

void TGIFPainter::RestoreBackground(TBitmap& buffer, TGIFSubImage& frame) {
  const RECT whole{0, 0, buffer.Width(), buffer.Height()};
  std::vector<RECT> areas;
  if (Options & goTile) {
    // Every copy that tiled drawing made: unscaled, at steps of the logical screen.
    const int sw = std::max(1, Image->Width()), sh = std::max(1, Image->Height());
    for (int y = whole.top + frame.Top(); y < whole.bottom; y += sh)
      for (int x = whole.left + frame.Left(); x < whole.right; x += sw)
        areas.push_back(RECT{x, y, x + frame.Width(), y + frame.Height()});
  } else {
    areas.push_back(FrameTarget(*Image, frame, whole));
  }
  for (const RECT& t : areas) {
    if ((Options & goTransparent) && snapshot_) {
      BitBlt(buffer.Canvas().Handle(), t.left, t.top, t.right - t.left, t.bottom - t.top, snapshot_->Canvas().Handle(),
             t.left, t.top, SRCCOPY);
    } else {
      buffer.Canvas().Brush.SetColor(background_);
      buffer.Canvas().Brush.SetStyle(TBrushStyle::bsSolid);
      buffer.Canvas().FillRect(t);
    }
  }
}

void TGIFPainter::DrawWithPalette(TGIFSubImage& frame, TCanvas& target, const RECT& rect, bool transparent) {
  // The frame's palette, or the default one, is realised in the target while the frame is drawn.
  HPALETTE palette = frame.Empty() ? nullptr : Render(*Image, frame, Image->WebPaletteDrawing()).Palette.get();
  if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  HDC dc = target.Handle();
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  struct TSelectBack {
    HDC Dc;
    HPALETTE Old;
    ~TSelectBack() {
      if (Old) SelectPalette(Dc, Old, FALSE);
    }
  } selectBack{dc, old};
  Image->DrawFrame(frame, target, rect, transparent, (Options & goTile) != 0);
}

namespace {
// A handle that still is a device context: a screen or window DC, a memory DC
// (a bitmap's canvas) or a metafile DC.
bool IsDeviceContext(HDC dc) {
  if (!dc) return false;
  switch (GetObjectType(dc)) {
    case OBJ_DC:
    case OBJ_MEMDC:
    case OBJ_METADC:
    case OBJ_ENHMETADC: return true;
    default: return false;
  }
}
}  // namespace

// On the GUI thread: one frame onto the canvas, by its disposal method.
void TGIFPainter::PaintFrame() {
  TGIFSubImage& frame = *Image->Images[ActiveImage];
  const bool transparent = (Options & goTransparent) != 0;
  if (!backup_) {
    Image->DrawFrame(frame, *Canvas, Rect, transparent, (Options & goTile) != 0);
    Painted = true;
    return;
  }
  if ((Options & goValidateCanvas) && !IsDeviceContext(CanvasHandle)) {
    // The canvas's DC was released (its window or bitmap went away): the
    // animation ends without painting.
    terminated_ = true;
    return;
  }
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  const RECT whole{0, 0, w, h};
  auto toCanvas = [&](TBitmap& b) {
    BitBlt(Canvas->Handle(), Rect.left, Rect.top, w, h, b.Canvas().Handle(), 0, 0, SRCCOPY);
  };
  if ((Options & goClearOnLoop) && ActiveImage == 0) RestoreBackground(*backup_, frame);
  switch (Disposal) {
    case 0:
    case 1:
    case 2:
      DrawWithPalette(frame, backup_->Canvas(), whole, transparent);
      toCanvas(*backup_);
      if (Disposal == 2) RestoreBackground(*backup_, frame);
      break;
    case 3:
      if (PreviousDisposal <= 1) {
        // The buffer keeps the picture as it was before this frame.
        DrawWithPalette(frame, *Canvas, Rect, transparent);
      } else {
        BitBlt(previous_->Canvas().Handle(), 0, 0, w, h, backup_->Canvas().Handle(), 0, 0, SRCCOPY);
        DrawWithPalette(frame, previous_->Canvas(), whole, transparent);
        toCanvas(*previous_);
      }
      break;
    default: break;
  }
  Painted = true;
}

void TGIFPainter::Execute() {
  const int count = int(Frames.size());
  const bool animate = (Options & goAnimate) != 0, loop = (Options & goLoop) != 0,
             forever = (Options & goLoopContinously) != 0;
  if (Options & goValidateCanvas) DoSynchronize([this] { CanvasHandle = Canvas->Handle(); });
  Restart = true;
  while (Restart && !terminated_) {
    ActiveImage = 0;
    Fire(OnStartPaint);
    Painted = false;
    Restart = false;
    int loopCount = 1, startIndex = 0;
    bool loopFound = false;
    int delay = Async() ? 0 : 1;
    PreviousDisposal = 1;
    uint32_t oldTime = Now();
    int lastDelay = 0;
    while ((loopCount != 0 || forever) && !terminated_ && !Restart) {
      ActiveImage = startIndex;
      if (Painted) Fire(OnLoop);
      while (ActiveImage >= 0 && ActiveImage < count && !terminated_ && !Restart &&
             !Frames[size_t(ActiveImage)].Empty) {
        Wait(delay, oldTime, lastDelay);
        if (terminated_ || Restart) break;
        Fire(OnPaint);
        if (terminated_) break;
        const TFrameInfo& info = Frames[size_t(ActiveImage)];
        Disposal = 1;
        if (info.HasLoop && !loopFound) {
          loopFound = true;
          loopCount = info.Loops;
          if ((loopCount == 0 || forever) && Async()) loopCount = -1;
          startIndex = ActiveImage;
        }
        if (info.HasControl) Disposal = uint8_t(info.Disposal);
        DoSynchronize([this] { PaintFrame(); });
        PreviousDisposal = Disposal;
        if (!terminated_) {
          delay = info.Delay != 0 ? info.Delay : GIFDefaultDelay;
          delay = std::max(delay, GIFMinDelay);
          if (!Async()) delay = std::min(delay, GIFMaxDelay);
        }
        const int before = ActiveImage;
        Fire(OnAfterPaint);
        if (terminated_) break;
        if (ActiveImage == before) ++ActiveImage;
        if (!animate) break;
      }
      if (loopCount > 0) --loopCount;
      if (!animate || !loop) break;
    }
  }
  ActiveImage = -1;
  Fire(OnEndPaint);
}
