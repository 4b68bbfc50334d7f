// TGIFImage: the GIF picture class over the class library. It holds the file
// as objects (TGIFImageCore), loads and saves it, exchanges it through the
// clipboard ("GIF Image" and CF_BITMAP), imports any other picture as one
// frame (reducing colours when it has more than 8 bits per pixel), and shows
// its first frame composited on the logical screen.
#pragma once

#include <windows.h>

#include <memory>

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

  void Warning(const void* sender, int severity, const std::wstring& message) override;
  void GIFProgress(int stage, int percent, bool redraw, const std::wstring& message) override;
  void GlobalPaletteChanged() override;
  void FramePaletteChanged(TGIFSubImage*) override { FreeBitmap(); }

 private:
  void ImportBitmap(TGIFSubImage& frame, TBitmap& source);
  std::unique_ptr<TBitmap> bitmap_;
  mutable PaletteHandle palette_;
};

// Reduces a picture of more than 8 bits per pixel to an 8-bit bitmap with a
// palette (methods and ditherers of GIFColorReduce.h; Palette is the given
// palette of ReduceGivenPalette). The source becomes 24 bits per pixel.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, uint8_t reductionMethod, uint8_t ditherMethod, HPALETTE palette,
                                      int quantizeBits);
