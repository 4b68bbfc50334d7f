// TMAGImage: the picture class of MAG files. The file's bytes are kept in a
// data object shared by copies; an unchanged loaded picture is saved byte for
// byte as loaded, a changed one is encoded anew from its bitmap. Windows tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/mag/MagTypes.h"
#include "lib/gfx/Graphics.h"

// The bytes of one MAG file, shared by the pictures that copy each other.
class TMagData {
 public:
  std::vector<uint8_t> FileData;  // the whole file; empty for a picture not loaded from one
  uint8_t FileHeader[mag::kFileHeaderSize] = {};
  uint8_t MagHeader[mag::kMagHeaderSize] = {};
  int32_t Width = 0;  // the picture's width in whole pixel words
  int32_t Height = 0;
};

class TMAGImage : public TGraphic {
 public:
  TMAGImage();
  ~TMAGImage() override;
  static std::wstring StaticClassName() { return L"TMAGImage"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TMAGImage>(); }

  uint8_t Mode = 0;  // 0: 16 colours, 1: 256 colours
  std::wstring UserName;
  std::wstring Comment;
  uint16_t Flag = 0;
  uint16_t Top = 0;
  uint16_t Left = 0;

  // Mode 0, the comment "rix's TMAGImage Ver 1.01", the user name ">??<", Flag, Top and Left 0.
  virtual void InitDefaults();

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  // True for a picture that shares this one's file data.
  bool Equals(const TMAGImage& other) const { return data_ == other.data_; }
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  // The width is rounded up to whole pixel words (8 pixels at 16 colours, 4 at
  // 256). Sizes whose corner would lie beyond 65,535 raise EInvalidMagOperation "range over".
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  HPALETTE Palette() const override;
  void SetPalette(HPALETTE value) override;
  // Reads from the stream's position to its end.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;
  // Stored form: a 32-bit length followed by the file's bytes.
  void ReadData(TStream& stream);
  void WriteData(TStream& stream);

  // The decoded picture (4 or 8 bits), or null for an empty one.
  TBitmap* Bitmap() const { return bitmap_.get(); }

 private:
  void LoadBytes(std::vector<uint8_t> bytes);
  // The file's bytes: as loaded when unchanged, else encoded from the bitmap.
  const std::vector<uint8_t>& FileBytes();
  std::shared_ptr<TMagData> data_;
  std::unique_ptr<TBitmap> bitmap_;
};

// Registers "MAG" / "MAki chan Graphic format" with the picture registry (once).
void RegisterMAGImage();
