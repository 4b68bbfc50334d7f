// The pixel work of the image filters, on row tables of an uncompressed
// picture. Portable: the Windows layer (RVFilter) wraps these with the status
// text, the progress bar, the 24-bit conversion and the picture's bookkeeping.
//
// Every routine touches only positions inside the picture. The filters that
// must see unfiltered input (the 3 x 3 windows, rotation) read it from copies
// of the original rows, so every output pixel is computed from the original.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dib/DwDIBInternal.h"

namespace rvfilter {

// Rows[y] is the first byte of pixel row y counted from the top.
struct TPixelRows {
  int32_t Width = 0;
  int32_t Height = 0;
  int BitCount = 0;  // 1, 4, 8 or 24
  std::vector<uint8_t*> Rows;
};

// The row table of a storage (the caller makes it unique before writing).
// A compressed picture raises EDwDIBBadDIBType "TDwDIB.GetPixels: Bad DIB
// Type"; bits shorter than the rows raise EDwDIBInvalidDIB.
TPixelRows RowsOf(TDwInternalDIB& dib);

// Inclusive rectangle in picture coordinates.
struct TFilterRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline TFilterRect WholeRect(const TPixelRows& p) { return TFilterRect{0, 0, p.Width - 1, p.Height - 1}; }
// Clips R to the picture; false when nothing of it lies inside.
bool ClipRect(const TPixelRows& p, TFilterRect& r);

// Progress of a filter's outer loop: at the start of step k of n the position
// is k * 100 div n. Only changes are passed on (each one repaints the bar).
class TFilterProgress {
 public:
  TFilterProgress() = default;
  explicit TFilterProgress(std::function<void(int)> report) : report_(std::move(report)) {}
  void Step(int64_t k, int64_t n) {
    const int position = n > 0 ? static_cast<int>(k * 100 / n) : 0;
    if (position == last_) return;
    last_ = position;
    if (report_) report_(position);
  }

 private:
  std::function<void(int)> report_;
  int last_ = -1;
};

// Stored value of pixel x in a row: palette index, or $00BBGGRR for 24 bits.
uint32_t ValueAt(const uint8_t* row, int bitCount, int32_t x);

// ---- 24-bit filters (the picture must be 24 bits per pixel)

// Square blocks of size S anchored at the rectangle's top-left corner; each
// gets the truncated mean of its S x S samples (positions past the picture
// clamped), written where the block lies inside the rectangle.
void Mosaic(TPixelRows& p, int32_t blockSize, const TFilterRect& r, TFilterProgress& progress);
// 3 x 3 median per channel; the smoother leaves odd rows alone and takes the
// median of the three pixels above, the pixel and the three below.
void Median(TPixelRows& p, bool smoother, const TFilterRect& r, TFilterProgress& progress);
// Relief around the base colour (red, green, blue bytes).
void Emboss(TPixelRows& p, uint8_t baseR, uint8_t baseG, uint8_t baseB, const TFilterRect& r,
            TFilterProgress& progress);
// (R, G, B) -> (B, R, G).
void Shift(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);
// Value xor $FFFFFF.
void Xor(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);
// Grey Y = R * 0.299 + G * 0.587 + B * 0.114 (extended precision, halves to
// even), or the sepia tone.
void GrayOrSepia(TPixelRows& p, bool sepia, const TFilterRect& r, TFilterProgress& progress);
// The grey value of one colour, as GrayOrSepia computes it.
uint8_t GrayOf(uint8_t r, uint8_t g, uint8_t b);
// Dest (Src.Height wide, Src.Width high) := Src turned by 90 degrees, clockwise when Right.
void Rotate90(const TPixelRows& src, TPixelRows& dest, bool right, TFilterProgress& progress);
// 3 x 3 soften (amount > 0) or sharpen (amount <= 0) kernel whose weights sum to 256.
void SoftSharp(TPixelRows& p, int32_t amount, const TFilterRect& r, TFilterProgress& progress);
// Absolute difference between each pixel and its 3 x 3 mean, times 8.
void Outline(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);

// ---- filters on stored values (any bit count)

void MirrorH(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);
void MirrorV(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);

// The area margin removal keeps: Crop is false when nothing is to be cut (a
// one-colour rectangle, or margins that contradict each other).
struct TClipArea {
  bool Crop = false;
  TFilterRect Area;
};
TClipArea AutoClipArea(const TPixelRows& p, const TFilterRect& r, int32_t range);
// Copies the area of Src into Dest (same bit count, area-sized).
void CopyArea(const TPixelRows& src, const TFilterRect& area, TPixelRows& dest);
// The same within one bits block: Dest (area-sized) holds rows over the block
// of Src, each starting at or before the source row it takes (the block
// reshaped to the smaller size, rows in the same order). Bytes behind the
// pixels of each row become 0.
void CropInPlace(const TPixelRows& src, const TFilterRect& area, TPixelRows& dest);

// Number of distinct stored values inside the rectangle.
uint32_t CountColors(const TPixelRows& p, const TFilterRect& r, TFilterProgress& progress);

}  // namespace rvfilter
