// Windows side of the picture codecs: a TGraphic that owns one TBitmap and
// passes the picture protocol to it, and the glue between a TBitmap and the
// codec cores' neutral picture.
#pragma once

#include <memory>

#include "formats/png/HvlImage.h"
#include "formats/png/HvlStream.h"
#include "lib/gfx/Graphics.h"

namespace hvl {

TPixelFormat BitsToPixelFormat(int bits);
int PixelFormatToBits(TPixelFormat format);

// A neutral picture whose rows are a TBitmap's own bits: a codec reading into
// it fills the bitmap directly, with no copy.
class TBitmapImage : public THvlImage {
 public:
  explicit TBitmapImage(TBitmap& bitmap) : bitmap_(bitmap) {}
  void Setup(int width, int height, int bitCount, const RGBQUAD* palette, int colorCount) override;
  void Clear() override;

 private:
  TBitmap& bitmap_;
};

// Points Image at the rows, depth and palette of Bitmap (nothing is copied);
// an empty bitmap gives an empty picture.
void ViewBitmap(TBitmap& bitmap, THvlImage& image);

// The percent events of the codec cores as the picture's progress.
THvlProgressEvent ProgressOf(TGraphic& graphic);

class THvlGraphicFileObject : public TGraphic {
 public:
  THvlGraphicFileObject() = default;
  ~THvlGraphicFileObject() override;
  std::wstring ClassName() const override { return L"THvlGraphicFileObject"; }

  TBitmap* Bitmap() const { return bitmap_.get(); }
  // Takes Bitmap over (freeing the one held), hooks its change and progress events, then Changed.
  void SetBitmap(TBitmap* bitmap);
  // Gives the bitmap away without freeing it (null when there is none).
  virtual TBitmap* ReleaseBitmap();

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
  virtual void SetTransparent(bool value);
  bool Transparent() const { return transparent_; }
  // Loads a BMP; saves the bitmap as BMP.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  // The picture's stored form: PNG data running to the end of the stream.
  virtual void ReadData(TStream& stream);
  virtual void WriteData(TStream& stream);

 protected:
  std::unique_ptr<TBitmap> bitmap_;
  bool transparent_ = false;  // the bitmap class keeps no transparency of its own
};

}  // namespace hvl
