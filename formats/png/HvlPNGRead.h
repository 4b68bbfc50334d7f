// PNG reader: decodes a PNG file into a neutral picture and, when the file
// carries transparency, an 8-bit picture of inverted alpha (255 - alpha).
#pragma once

#include <cstdint>
#include <memory>

#include "formats/png/HvlPNGTypes.h"
#include "formats/png/HvlStream.h"

namespace hvl {

class THvlPNGReadStream : public THvlCustomGraphicReadStream {
 public:
  THvlPNGReadStream();
  ~THvlPNGReadStream() override;

  // Options, set before ReadGraphic.
  bool CheckSignature = true;
  THvlImage* AlphaTarget = nullptr;  // receives 255 - alpha when the picture has transparency
  THvlPNGTime* TimeTarget = nullptr;
  THvlPNGChroma* ChromaTarget = nullptr;
  THvlPNGGifExt* GifExtTarget = nullptr;
  // Pictures with more pixels than this are refused.
  int64_t MaxPixels = int64_t(1) << 28;

  // Results.
  bool HasAlpha = false;
  bool Grayscale = false;
  uint8_t Interlace = 0;
  int32_t ColorType = -1;  // 0, 2 or 3 once the header is read
  double Gamma = 0;
  uint32_t SignificantBits = 0;
  // -1 when absent; a TColor, or after reading a palette index in the low byte with bit 24 set.
  int32_t BackgroundColor = -1;
  int32_t TransparentColor = -1;
  THvlImage* AlphaBitmap = nullptr;  // AlphaTarget once it was prepared

 protected:
  void Decode() override;
  void CreateBitmap() override;

 private:
  enum Flag : uint8_t { fIHDR = 1, fImageDone = 2, fIEND = 4, fPLTE = 8, fPrivate = 16 };
  enum class Conv : uint8_t { Copy, TwoToFour, GreyAlpha8, Grey16, GreyAlpha16, RGB8, RGBA8, RGB16, RGBA16 };
  struct Inflater;

  void ReadIHDR();
  void ReadPLTE();
  void ReadTRNS();
  void ReadBKGD();
  void ReadText();
  void ReadPrivate();
  void ReadImage();
  void DecodePasses();
  int FeedIDAT();
  // Reads the image data of the following IDAT chunks ahead and inflates all
  // RawTotal bytes of filtered rows at once; null when that is not possible,
  // and the rows are then inflated one by one, from the bytes read ahead first.
  std::unique_ptr<uint8_t[]> InflateWhole(int64_t rawTotal);
  bool InflateRow(uint8_t* out, size_t length);
  void ConvertRow(const uint8_t* raw, int64_t pixels, uint8_t* dst, uint8_t* alpha) const;
  void PlaceRow(const uint8_t* src, const uint8_t* alpha, int64_t pixels, int y, int startX, int stepX);
  void BuildPaletteMask();
  // Consumes N bytes of the current chunk (the caller has read them).
  void Took(int64_t n) { ChunkLength -= n; }
  int32_t GreyToColor(uint32_t v) const;
  // Reads the red, green, blue samples of a colour chunk (bKGD, tRNS) as a colour.
  int32_t ReadRGBColor();

  int64_t ChunkLength = 0;
  uint32_t ChunkType = 0;
  uint8_t ChunkFlags = 0;
  int32_t BitDepth = 0;
  int32_t SourceBitsPerPixel = 0;
  bool PaletteAlphaMask = false;
  Conv Converter = Conv::Copy;
  uint8_t PaletteAlpha[256];
  std::unique_ptr<Inflater> Zip;
  std::unique_ptr<uint8_t[]> Rows;
};

}  // namespace hvl
