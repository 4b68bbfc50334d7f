// TGIFImage: the GIF picture class over the class library. It holds the file
// as objects (TGIFImageCore), loads and saves it, exchanges it through the
// clipboard ("GIF Image" and CF_BITMAP), imports any other picture as one
// frame (reducing colours when it has more than 8 bits per pixel), and shows
// its first frame composited on the logical screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <vector>

#include "formats/gif/GIFColorReduce.h"
#include "formats/gif/GIFImage.h"
#include "lib/gfx/Graphics.h"

// The registered clipboard format "GIF Image".
extern UINT CF_GIF;

// Paint options (bits of PaintOptions).
enum : uint16_t {
  goAsync = 0x0001,
  goTransparent = 0x0002,
  goAnimate = 0x0004,
  goLoop = 0x0008,
  goLoopContinously = 0x0010,
  goValidateCanvas = 0x0020,
  goDirectDraw = 0x0040,
  goClearOnLoop = 0x0080,
  goTile = 0x0100,
  goDither = 0x0200,
  goAutoDither = 0x0400,
};

// Raises EOutOfResources with the system's text for the last error (or, when
// there is none, "システム リソースが足りません") when Value is null.
[[noreturn]] void GDIError();
template <class T>
T GDICheck(T value) {
  if (!value) GDIError();
  return value;
}

class TGIFPainter;
using TGIFPainterEvent = std::function<void(TGIFPainter* sender)>;

// Units of a frame delay in milliseconds, and the delay bounds in units.
constexpr int GIFDelayUnitMs = 12;
constexpr int GIFDefaultDelay = 10;
constexpr int GIFMinDelay = 3;
constexpr int GIFMaxDelay = 1000;

class TGIFImage : public TGraphic, public TGIFImageCore {
 public:
  TGIFImage();
  ~TGIFImage() override;
  static std::wstring StaticClassName() { return L"TGIFImage"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TGIFImage>(); }

  uint16_t PaintOptions = 0x060F;
  uint8_t ReductionMethod = ReduceWeb216;
  int32_t QuantizeBits = 8;
  uint8_t DitherMethod = DitherNearest;
  uint8_t PainterPriority = 3;
  int32_t AnimationSpeedPercent = 100;
  TColor BackgroundFillColor = clNone;

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return IsEmpty(); }
  int Width() const override { return ScreenWidth(); }
  int Height() const override { return ScreenHeight(); }
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  HPALETTE Palette() const override;
  void SetPalette(HPALETTE value) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

  // Appends a frame made from a graphic; returns its index.
  int Add(TGraphic& source);
  void Clear();
  // The first frame composited on the logical screen (8 bits with the
  // frame's colours), made on demand; null when there are no frames.
  TBitmap* Bitmap();
  void FreeBitmap();

  // The frame drawn into Rect: its place on the logical screen scaled into
  // Rect, or with Tile unscaled copies at steps of the logical screen; with
  // Transparent its transparent pixels leave the canvas as it is.
  void DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const RECT& rect, bool transparent, bool tile);
  // The frame rendered for drawing (8 bits per pixel, made on demand and
  // kept until the frame changes); null for an empty frame.
  TBitmap* FrameBitmap(TGIFSubImage& frame);
  // Whether the rendered frame has transparent pixels to mask.
  bool FrameHasMask(TGIFSubImage& frame);
  // Frames are drawn dithered to the web palette (goDither, and with
  // goAutoDither only on a display of 8 bits or fewer).
  bool WebPaletteDrawing() const;

  // Painters: animation of pictures with several frames (see TGIFPainter).
  // Starts a painter; a synchronous one runs to its end here and null is returned.
  TGIFPainter* CreatePainter(TGIFPainter** ref, TCanvas& canvas, uint16_t options, const RECT& rect);
  // Stops every painter and waits for the threads (servicing their calls to the
  // GUI thread) for a bounded time; those still running are detached.
  void StopDraw();
  void StopDrawPainter();
  // An empty bitmap of the logical screen with the picture's palette.
  TBitmap* NewBitmap();
  int PainterCount();

  TGIFPainterEvent OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;
  // The painters' clock and sleep (milliseconds); tests replace them.
  std::function<uint32_t()> PainterClock;
  std::function<void(uint32_t)> PainterSleep;

  void Warning(const void* sender, int severity, const std::wstring& message) override;
  void GIFProgress(int stage, int percent, bool redraw, const std::wstring& message) override;
  void GlobalPaletteChanged() override;
  void FramePaletteChanged(TGIFSubImage*) override { FreeBitmap(); }

 private:
  void ImportBitmap(TGIFSubImage& frame, TBitmap& source);
  // The cached bitmap into Rect: stretched, or with goTile repeated unscaled.
  void DrawCachedBitmap(TCanvas& canvas, const RECT& rect);
  std::unique_ptr<TBitmap> bitmap_;
  mutable PaletteHandle palette_;
  bool drawing_ = false;

 public:
  // The running painters (guarded by PaintersLock) and the one Draw started.
  std::mutex PaintersLock;
  std::vector<TGIFPainter*> Painters;
  TGIFPainter* DrawPainter = nullptr;
};

// Paints the frames of a picture one after another with their delays and
// disposal methods, looping as the looping block says; on a thread of its own
// (goAsync) or in the caller. All drawing happens on the GUI thread.
class TGIFPainter {
 public:
  TGIFPainter(TGIFImage* image, TGIFPainter** ref, TCanvas* canvas, uint16_t options, const RECT& rect);
  ~TGIFPainter();
  void Execute();
  void Start();
  void Stop();
  // Plays the animation again from its first frame with fresh loop counts
  // (from an event handler, or from the GUI thread while the painter runs).
  void RestartAnimation();
  bool Async() const { return (Options & goAsync) != 0; }
  bool Terminated() const { return terminated_; }

  TGIFImage* Image;  // null once detached
  TCanvas* Canvas;
  RECT Rect;
  uint16_t Options;
  int AnimationSpeedPercent;
  int ActiveImage = -1;
  uint8_t Disposal = 0, PreviousDisposal = 0;
  bool Painted = false;
  // Set to play again from the first frame; the current wait ends.
  std::atomic<bool> Restart{false};
  TGIFPainter** PainterRef;
  // The canvas's device context as the painter started (goValidateCanvas):
  // a buffered paint stops the painter once it is no device context any more.
  HDC CanvasHandle = nullptr;
  HANDLE Event = nullptr;
  // The thread of an asynchronous painter (it owns the painter).
  class TPainterThread* Thread = nullptr;
  TGIFPainterEvent OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;
  std::function<uint32_t()> Now;
  std::function<void(uint32_t)> SleepMs;

  // What the thread needs of each frame, read when the painter is made.
  struct TFrameInfo {
    bool Empty;
    int Delay;     // units, 0 = none
    int Disposal;  // 0 to 7
    bool HasLoop;
    int Loops;
    bool HasControl;
  };
  std::vector<TFrameInfo> Frames;

 private:
  friend class TGIFImage;
  friend class TPainterThread;
  void Fire(const TGIFPainterEvent& e);
  void DoSynchronize(const std::function<void()>& method);
  void Wait(int& delay, uint32_t& oldTime, int& lastDelay);
  void PaintFrame();
  void DrawWithPalette(TGIFSubImage& frame, TCanvas& target, const RECT& rect, bool transparent);
  void RestoreBackground(TBitmap& buffer, TGIFSubImage& frame);
  void DoOnTerminate();
  std::atomic<bool> terminated_{false};
  std::unique_ptr<TBitmap> backup_, previous_, snapshot_;
  TColor background_ = clWhite;
};

// Stretches Image into Target on Dst, leaving the canvas as it is where the
// monochrome Mask has set bits; MaskIndex is the colour-table entry those
// pixels use in Image (-1: none).
void TransparentStretchBlt(HDC dst, const RECT& target, TBitmap& image, HBITMAP mask, int maskIndex);

// Reduces a picture of more than 8 bits per pixel to an 8-bit bitmap with a
// palette (methods and ditherers of GIFColorReduce.h; Palette is the given
// palette of ReduceGivenPalette). The source becomes 24 bits per pixel.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, uint8_t reductionMethod, uint8_t ditherMethod, HPALETTE palette,
                                      int quantizeBits);
