// Colour reduction of true-colour pictures to 8-bit pictures with a palette:
// the palettes (system, halftone, greys, black and white, web, octree, given),
// the colour lookups, and nearest-colour or error-diffusion mapping with a
// serpentine scan. Portable: pixels come as blue, green, red rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/gif/GIFImage.h"

enum : uint8_t {
  ReduceNone = 0,
  ReduceSystem20 = 1,
  ReduceHalftone256 = 2,
  ReduceGray4 = 3,
  ReduceBlackWhite = 4,
  ReduceGray256 = 5,
  ReduceWeb216 = 6,
  ReduceOctree = 7,
  ReduceOctreeWithSystem = 8,
  ReduceGivenPalette = 9,
};

enum : uint8_t {
  DitherNearest = 0,
  DitherFloydSteinberg = 1,
  DitherStucki = 2,
  DitherSierra = 3,
  DitherJarvisJudiceNinke = 4,
  DitherStevensonArce = 5,
  DitherBurkes = 6,
};

using TGIFPalette = std::vector<TGIFColor>;

// The 20 colours of the system's default palette (its entries 0-9 and 10-19).
const TGIFPalette& DefaultSystemPalette();
// 216 entries, index 36 r + 6 g + b, channel value 51 x step.
TGIFPalette WebPalette();

class TColorLookup {
 public:
  virtual ~TColorLookup() = default;
  int Count = 0;
  // The palette index for a colour, and that entry's colour.
  virtual uint8_t Lookup(int red, int green, int blue, int& r, int& g, int& b) = 0;
};

class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TGIFPalette& palette);
  uint8_t Lookup(int red, int green, int blue, int& r, int& g, int& b) override;

 private:
  TGIFPalette entries_;
  std::vector<uint16_t> cache_;  // one per 5-5-5 cell, 0xFFFF empty
};

class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() { Count = 216; }
  uint8_t Lookup(int red, int green, int blue, int& r, int& g, int& b) override;
};

class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() { Count = 256; }
  uint8_t Lookup(int red, int green, int blue, int& r, int& g, int& b) override;
};

class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() { Count = 2; }
  uint8_t Lookup(int red, int green, int blue, int& r, int& g, int& b) override;
};

// Maps pixels to palette indices along a serpentine scan: even rows left to
// right, odd rows right to left.
class TDitherEngine {
 public:
  TDitherEngine(int width, TColorLookup& lookup) : Lookup(&lookup), Width(width) {}
  virtual ~TDitherEngine() = default;
  virtual uint8_t Dither(int red, int green, int blue);
  virtual void NextLine();

  int Direction = 1;
  int Column = 0;
  TColorLookup* Lookup;
  int Width;
};

// Error diffusion by a kernel: per channel rows of accumulated errors.
class TErrorDiffusionDitherer : public TDitherEngine {
 public:
  struct TWeight {
    int Row, Offset, Weight;  // Offset in the scan direction
  };
  TErrorDiffusionDitherer(int width, TColorLookup& lookup, std::vector<TWeight> kernel, int divisor);
  uint8_t Dither(int red, int green, int blue) override;
  void NextLine() override;

 private:
  std::vector<TWeight> kernel_;
  int divisor_;
  int rows_;
  static constexpr int kMargin = 3;
  // errors_[channel][row][column + margin]
  std::vector<std::vector<std::vector<int32_t>>> errors_;
};

// Floyd-Steinberg with one error row per channel. The 7/16 part goes to the
// next pixel of the row; the 3/16, 5/16 and 1/16 parts for the next row are
// added up in running sums, and the row entry behind a pixel is written when
// that pixel's error is known. A pixel whose error is 0 for a channel spreads
// nothing: that channel's sums stay pending and are written behind the next
// pixel with an error, and the entry behind it keeps what it held. The sum
// still pending at the end of a row is written at its last column.
class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);
  uint8_t Dither(int red, int green, int blue) override;
  void NextLine() override;

 private:
  struct TChannel {
    std::vector<int32_t> Row;  // column + 1: one entry of margin on each side
    int32_t Ahead = 0, BelowPrevious = 0, Below = 0;
  };
  TChannel channels_[3];
};

// The engine of a dither method (0 to 6); others raise GIFException.
std::unique_ptr<TDitherEngine> CreateDitherEngine(uint8_t method, int width, TColorLookup& lookup);

// The octree palette of a picture given by its rows (blue, green, red).
TGIFPalette CreateOctreePalette(int width, int height, const std::function<const uint8_t*(int)>& row, int colors,
                                bool withSystemColors);

struct TReducedPicture {
  TGIFPalette Palette;
  std::vector<uint8_t> Pixels;  // rows from the top, Width bytes each
};

// Reduces a 24-bit picture (rows of blue, green, red) with one of the methods
// 1 to 9; Given is the palette of ReduceSystem20 (default palette),
// ReduceHalftone256 and ReduceGivenPalette. Methods or ditherers out of range
// and empty palettes raise GIFException.
TReducedPicture ReduceColorRows(int width, int height, const std::function<const uint8_t*(int)>& row,
                                uint8_t reductionMethod, uint8_t ditherMethod, const TGIFPalette& given,
                                int quantizeBits);
