// TDwDIB: the program's working picture. A TGraphic whose content is one
// packed DIB held in a shared, reference-counted TDwInternalDIB: copies share
// the storage and copy it on write. It reads and writes BMP streams and CF_DIB,
// draws itself (optionally through a halftoned copy made at the destination
// size), converts between pixel formats with progress reports, and offers a
// canvas (TDwDIBCanvas) that paints straight into its bits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "dib/DwDIBInternal.h"
#include "lib/gfx/Graphics.h"

enum TDwDrawMode : uint8_t { dmNormal = 0, dm8BitHalftone = 1, dm1BitHalftone = 2 };

// A graphic that names its clipboard format; assigning a TClipboard to it reads
// that format from the clipboard.
class TDwGraphic : public TGraphic {
 public:
  std::wstring ClassName() const override { return L"TDwGraphic"; }
  // A TClipboard source: the clipboard is opened, the graphic loads the data
  // of ClipboardFormat() (with CF_PALETTE), and the clipboard is closed in
  // every case. Other sources go to the inherited assignment.
  void Assign(TPersistent* source) override;
  virtual UINT ClipboardFormat() const = 0;
};

class TDwDIB : public TDwGraphic {
 public:
  TDwDIB();
  ~TDwDIB() override;
  static std::wstring StaticClassName() { return L"TDwDIB"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TDwDIB>(); }

  // Null: a blank 1 x 1 picture. TDwDIB: shares its storage (and copies its
  // KeyColor, ConvertQuality and DrawMode). TBitmap: its pixels through
  // GetDIBits (16 and 32 bits become 24). TClipboard: CF_DIB.
  void Assign(TPersistent* source) override;
  // TDwDIB: assigns from this picture. TBitmap: same size, matching pixel
  // format and palette, the bits drawn 1:1.
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return false; }
  int Width() const override { return dib_->Width; }
  int Height() const override { return dib_->Height; }
  // Both setters blank the picture when the size changes (same bit count and
  // colour count, all bits and colours 0); a negative height makes a top-down picture.
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  // By DrawMode: the shared 215-colour halftone palette, the shared black and
  // white palette, or the picture's own (made from the colour table, cached).
  // The handle stays owned by the picture or the unit.
  HPALETTE Palette() const override;
  // Takes Value over: its entries become the colour table. 0 removes the table.
  void SetPalette(HPALETTE value) override;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  UINT ClipboardFormat() const override { return CF_DIB; }

  int BitCount() const { return dib_->Infos.Header.biBitCount; }
  // 1, 4, 8 or 24: a new blank picture of the same size.
  void SetBitCount(int value);
  TDwPixelFormat PixelFormat() const { return dib_->GetPixelFormat(); }
  // Converts (reducing conversions report progress through OnProgress).
  void SetPixelFormat(TDwPixelFormat value);

  // Y counts from the top row. Palette index for 1, 4 and 8 bits; a TColor
  // ($00BBGGRR) for 24 bits. Only uncompressed pictures.
  TColor Pixels(int x, int y) const;
  // Does not call Changed. For 24 bits the low three bytes are stored as they
  // are (system colours are not translated).
  void SetPixels(int x, int y, TColor value);

  TDwDrawMode DrawMode() const { return drawMode_; }
  void SetDrawMode(TDwDrawMode value);

  // Copy on write: afterwards this picture's storage is its own.
  void MakeUnique();
  bool UseFileMapping() const { return dib_->UseFileMapping; }

  // The storage (shared: call MakeUnique before changing it in place).
  TDwInternalDIB& DIB() const { return *dib_; }

  TDwConvertQuality ConvertQuality = cqLow;
  // The colour that stays white in conversions to 1 bit.
  TColor KeyColor = clWhite;

 private:
  friend class TDwDIBCanvas;
  // Moves the storage's palette-changed flag into PaletteModified.
  void TakeOverPaletteFlag();
  // Releases the current storage and uses Fresh (already counted for this picture).
  void ReplaceStorage(TDwInternalDIB* fresh);
  // A new storage with this picture's UseFileMapping, made blank by CreateDIB.
  TDwInternalDIB* NewStorage(int32_t width, int32_t height, int colors, int bitCount) const;
  void AssignFromBitmap(TBitmap& bitmap);
  void AssignToBitmap(TBitmap& bitmap);
  void DrawNormal(TCanvas& canvas, const RECT& rect);
  void DrawHalftone(TCanvas& canvas, const RECT& rect, TDwPixelFormat target);
  // Offset of pixel row Y (counted from the top) in the bits.
  uint64_t RowOffset(int y) const;
  static void ProgressStep(void* data);
  void ReportProgress(TProgressStage stage, int percent, bool redraw);

  TDwInternalDIB* dib_;
  TDwDrawMode drawMode_ = dmNormal;
  int32_t progressCount_ = 0;
  int32_t progressMax_ = 0;
  std::wstring progressCaption_;
};

// A run-length compressed picture becomes its plain 4- or 8-bit form (the
// image store and its commands never hold compressed pixels); any other stays.
void ExpandRunLength(TDwDIB& dib);

// A canvas whose DC holds a DIB section over the picture's own bits (the
// section is made on the storage's file mapping), so that drawing changes the
// picture. The picture is made unique first; destroying the canvas calls its Changed.
class TDwDIBCanvas : public TCanvas {
 public:
  // Raises EDwDIBCanvasFailed "TDwDIBCanvas.Create: Cannot Create Canvas" for
  // a null picture or one whose bits are not in a file mapping, and
  // EOutOfResources "TDwDIBCanvas.Create: Cannot Create Memory DC" when the DC
  // or the section cannot be made (always for compressed pictures).
  explicit TDwDIBCanvas(TDwDIB* dib);
  ~TDwDIBCanvas() override;
  std::wstring ClassName() const override { return L"TDwDIBCanvas"; }

 private:
  HDC memoryDC_ = nullptr;
  HBITMAP section_ = nullptr;
  TDwDIB* dib_;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
  void* sectionBits_ = nullptr;
};
