// PNG writer: writes a neutral picture (and optionally an 8-bit picture of
// inverted alpha) as a PNG file with a chosen filter, level and interlacing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/png/HvlPNGTypes.h"
#include "formats/png/HvlStream.h"

namespace hvl {

class THvlPNGWriteStream : public THvlCustomGraphicWriteStream {
 public:
  THvlPNGWriteStream();
  ~THvlPNGWriteStream() override;

  int32_t IDATSize() const { return idatSize_; }
  // 256 to 100,000; other values raise EHvlPNG.
  void SetIDATSize(int32_t value);

  uint8_t Compression = pcNormal;
  uint8_t FilterMode = rfNone;
  bool Interlaced = false;
  bool Grayscale = false;
  std::wstring Comment;
  TColorValue BackgroundColor = kNoColor;
  TColorValue TransparentColor = kNoColor;
  double Gamma = 0;
  uint32_t SignificantBits = 0;  // red | green << 8 | blue << 16 | alpha << 24
  uint8_t ResolutionUnit = 0;    // 0 none, 1 metre, 2 inch
  int32_t ResolutionX = 0, ResolutionY = 0;
  bool AutoTime = true;
  const THvlPNGTime* TimeRecord = nullptr;
  const THvlPNGChroma* ChromaRecord = nullptr;
  const THvlPNGGifExt* GifExtRecord = nullptr;
  bool WriteSignature = true;
  const THvlImage* AlphaSource = nullptr;  // 255 - alpha per pixel, pf8bit
  // Threads that filter the rows of a picture compressed in one piece: 0 lets
  // the writer choose (one for small pictures, else up to four). The file is
  // the same whatever the number.
  int Threads = 0;

  // State of the last Encode.
  int32_t SourceBits = 0, BitDepth = 0, RowBitsPerPixel = 0;
  bool HasAlpha = false, GrayOutput = false;

  void WritePngChunk(uint32_t type, const void* data, int64_t length);

 protected:
  void Encode() override;

 private:
  struct Deflater;
  struct TRowWork;
  struct TPass;
  void WriteHeaderChunks(const THvlImage& img, const THvlImage* alpha, int colorType);
  void WriteImageData(const THvlImage& img, const THvlImage* alpha);
  void BuildRawRow(const THvlImage& img, const THvlImage* alpha, int y, uint8_t* out) const;
  template <class RowDone>
  void FilterRows(const TPass& pass, int64_t first, int64_t end, TRowWork& work, RowDone done) const;
  void FilterPassInParallel(const TPass& pass, int threads, std::vector<TRowWork>& works, uint8_t* dst,
                            int64_t& rowNumber);
  size_t ChooseRowFilter(TRowWork& work, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp,
                         uint8_t*& out) const;
  int64_t RowScore(uint32_t* histogram, const uint8_t* row, size_t n) const;
  void DeflateBytes(const uint8_t* data, size_t n, int flush);
  int GreyLevel(TColorValue color) const;
  int NearestIndex(const THvlImage& img, TColorValue color, int count) const;

  int32_t idatSize_ = 32768;
  int paletteCount_ = 0;  // palette entries written
  uint8_t greyTable_[256];
  std::unique_ptr<Deflater> zip_;
};

}  // namespace hvl
