// TIcon: a picture read from an icon file (.ico). It keeps the file's bytes
// and shows the largest picture the file holds, transparent where its mask
// says so.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/gfx/Graphics.h"

class TIcon : public TGraphic {
 public:
  TIcon() = default;
  ~TIcon() override;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;
  static std::wstring StaticClassName() { return L"TIcon"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TIcon>(); }

  HICON Handle() const { return icon_; }
  void Assign(TPersistent* source) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return icon_ == nullptr; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // The size of an icon cannot be set: EInvalidGraphicOperation.
  void SetWidth(int value) override;
  void SetHeight(int value) override;

  // Reads an icon file from the stream's position to its end; EInvalidGraphic
  // "Icon image is not valid" for anything else (the icon stays as it was).
  void LoadFromStream(TStream& stream) override;
  // Writes the icon file as it was read.
  void SaveToStream(TStream& stream) override;
  // Icons do not go through the clipboard: EInvalidGraphic.
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

 private:
  void LoadBytes(std::vector<uint8_t> bytes);
  std::vector<uint8_t> data_;
  HICON icon_ = nullptr;
  int width_ = 0, height_ = 0;
};
