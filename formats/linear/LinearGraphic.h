// TLinearGraphic: a picture class of the class library that owns a linear
// bitmap, so that formats of the codec registry open like any other picture.
// Windows tree only.
#pragma once

#include <memory>

#include "formats/linear/LinarBitmap.h"
#include "lib/gfx/Graphics.h"

namespace linear {

class TLinearGraphic : public TGraphic {
 public:
  TLinearGraphic();
  ~TLinearGraphic() override;
  static std::wstring StaticClassName() { return L"TLinearGraphic"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TLinearGraphic>(); }

  TLinearBitmap& Bitmap() { return *bitmap_; }
  const TLinearBitmap& Bitmap() const { return *bitmap_; }

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return !bitmap_->Present; }
  int Width() const override { return bitmap_->Width; }
  int Height() const override { return bitmap_->Height; }
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  // BMP data, through a temporary class-library bitmap.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // By the file's extension, through the codec registry.
  void LoadFromFile(const std::wstring& fileName) override;
  void SaveToFile(const std::wstring& fileName) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

 private:
  std::unique_ptr<TLinearBitmap> bitmap_;
};

}  // namespace linear
