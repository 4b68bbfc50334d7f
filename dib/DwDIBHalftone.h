// Halftone targets: any uncompressed picture reduced with serpentine error
// diffusion to a fixed 215-colour palette (8 bits) or to black and white (1 bit).
#pragma once

#include "dib/DwDIBConvert.h"

constexpr int kDwHalftoneColorCount = 215;

// The 215 halftone palette entries in index order.
const RGBQUAD* DwHalftoneColors();

void ConvertTo8BitHalftone(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void ConvertTo1BitHalftone(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
