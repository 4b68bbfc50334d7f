// THvlPNG: the PNG picture class (Windows side), registered for "png".
#pragma once

#include <memory>
#include <string>

#include "formats/png/HvlGFileObject.h"
#include "formats/png/HvlPNGTypes.h"

namespace hvl {

// Presents a TBitmap as a PNG graphic object. The public fields hold per-picture PNG settings and
// chunk values next to the pixels: compression and filter choices, gamma, resolution, significant
// bits, time, chromaticity, the GIF extension and the text comment.
class THvlPNG : public THvlGraphicFileObject {
 public:
  THvlPNG();
  ~THvlPNG() override;
  static std::wstring StaticClassName() { return L"THvlPNG"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<THvlPNG>(); }

  int32_t IDATSize = 32768;  // 256 to 100,000, checked when saving
  uint8_t Compression = pcNormal;
  uint8_t FilterMode = rfNone;
  bool Interlaced = false;
  bool Grayscale = false;
  bool HasAlpha = false;
  int32_t SourceBits = 0;
  TColor BackgroundColor = -1;
  TColor TransparentColor = -1;
  std::wstring Comment;
  double Gamma = 0;
  uint32_t SignificantBits = 0;
  uint8_t ResolutionUnit = 0;
  int32_t ResolutionX = 0, ResolutionY = 0;
  bool MacBinary = true;
  bool AutoTime = true;
  THvlPNGTime ModifiedTime{};
  THvlPNGChroma Chromaticity{};
  THvlPNGGifExt GifExtension{};

  // 255 - alpha per pixel (pf8bit, grey palette) after loading a picture with transparency.
  TBitmap& AlphaBitmap() { return *alpha_; }
  // Null while no bitmap is linked; in that case both CurrentBitmap overloads fall back to the own
  // bitmap_.
  TBitmap* LinkedBitmap() const { return linked_; }
  // Reads into and saves from Bitmap (not owned) instead of the own bitmap; null unlinks.
  void LinkBitmap(TBitmap* bitmap);
  // Anything that goes through CurrentBitmap switches target as soon as LinkBitmap changes
  // linked_, so a link set between two calls splits them across two bitmaps.
  TBitmap& CurrentBitmap() { return linked_ ? *linked_ : *bitmap_; }
  const TBitmap& CurrentBitmap() const { return linked_ ? *linked_ : *bitmap_; }

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  HPALETTE Palette() const override;
  void SetPalette(HPALETTE value) override;
  void SetTransparent(bool value) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;

 private:
  void Load(TStream& stream, TBitmap& target, bool progress);
  void Save(TStream& stream, TBitmap& source, bool allOptions);
  void SyncTransparency();
  bool syncing_ = false;
  // Held by pointer and handed out by AlphaBitmap as a plain reference, so it must exist whenever
  // that accessor is called.
  std::unique_ptr<TBitmap> alpha_;
  // Not owned: a linked bitmap must outlive its use here.
  TBitmap* linked_ = nullptr;
};

}  // namespace hvl
