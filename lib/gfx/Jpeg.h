// TJPEGImage: a JPEG picture over libjpeg-turbo. It keeps the compressed
// bytes and decodes them into a TBitmap when the pixels are needed; a picture
// assigned from a bitmap is compressed when saved.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/gfx/Graphics.h"

RV_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic)

// Large pictures are encoded in stripes joined into one file; a join that
// does not find the layout it knows encodes the picture again in one piece.
// Tests set this to make the join refuse (true) and take that way.
extern bool (*JpegRefuseJoin)();

enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  static std::wstring StaticClassName() { return L"TJPEGImage"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TJPEGImage>(); }

  // Encoding settings, used by the next Compress (SaveToStream of a picture made from a bitmap).
  int CompressionQuality = 90;  // 1..100
  bool ProgressiveEncoding = false;

  // Decoding settings: changing one drops the decoded bitmap.
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale value);
  // jf8Bit gives 256 colours chosen by the decoder (grey pictures are 8-bit grey either way).
  TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TJPEGPixelFormat value);
  // Decode as 8-bit grey.
  bool Grayscale() const { return grayscale_ || components_ == 1; }
  void SetGrayscale(bool value);
  // Whether the compressed data is progressive (known after loading or compressing).
  bool ProgressiveFile() const { return progressiveFile_; }

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override;
  // The size the picture decodes to (after Scale).
  int Width() const override;
  int Height() const override;
  // The size of a JPEG picture cannot be set: EInvalidGraphicOperation.
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  HPALETTE Palette() const override;

  // Reads the rest of the stream; the header is checked at once (EJPEG
  // "JPEG error #N" for data the decoder refuses).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

  // Encodes the bitmap with the current settings (reports progress).
  void Compress();
  // Encodes Source with the current settings, as Assign followed by Compress
  // would, but reads Source's rows where they are instead of keeping a copy:
  // afterwards the picture holds only the compressed data. An empty Source
  // leaves an empty picture.
  void CompressFrom(TBitmap& source);
  // Decodes when needed (reports progress) and returns the pixels.
  TBitmap& Bitmap();
  // Drops the decoded pixels (they are made again from the data when needed).
  void FreeBitmap();
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  void ReadHeader();
  void Decode();
  void DropBitmap();
  void Encode(TBitmap& source);
  std::vector<uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_;
  int width_ = 0, height_ = 0, components_ = 0;
  bool progressiveFile_ = false;
  TJPEGScale scale_ = TJPEGScale::jsFullSize;
  TJPEGPixelFormat pixelFormat_ = TJPEGPixelFormat::jf24Bit;
  bool grayscale_ = false;
};
