// Colour quantisers: a recursive variance split of the colour space, cutting at
// the mean, down to a fixed depth (8 levels for 256 colours, 4 for 16). The Low
// form splits a 32 x 64 x 32 histogram, the High form every pixel (recorded as
// a binary tree), the palette reduction the used colour-table entries. None of
// them dithers; each makes one progress step per palette slot.
#pragma once

#include <cstdint>

#include "dib/DwDIBConvert.h"

// One colour of the split: Count is the number of pixels it stands for, and is
// replaced by the palette index once its group becomes a palette entry; Id is
// the histogram cell or colour-table position it came from.
struct TDwColorEntry {
  int32_t Red;
  int32_t Green;
  int32_t Blue;
  int32_t Count;
  int32_t Id;
};

// Splits entries[first, last) from depth down to targetDepth, appending the
// group colours to palette (room for 2^targetDepth entries) and counting them in paletteCount.
void SplitColorSpace(TDwColorEntry* entries, int64_t first, int64_t last, int depth, int targetDepth, RGBQUAD* palette,
                     int& paletteCount, TDwProgressProc progress, void* progressData);

void ConvertTrueColorTo8BitRGBLow(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping,
                                  TDwProgressProc progress, void* progressData);
void ConvertTrueColorTo4BitRGBLow(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping,
                                  TDwProgressProc progress, void* progressData);
void ConvertTrueColorTo8BitRGBHigh(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping,
                                   TDwProgressProc progress, void* progressData);
void ConvertTrueColorTo4BitRGBHigh(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping,
                                   TDwProgressProc progress, void* progressData);
// 8 -> 4 bits through ReducePalette.
void Convert8BitRGBTo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, TDwProgressProc progress,
                             void* progressData);
