// BI_RLE8 and BI_RLE4 codecs between compressed streams and uncompressed 8- and
// 4-bit bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dib/DwDIBConvert.h"

void Convert8BitRLETo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert4BitRLETo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert8BitRGBTo8BitRLE(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert4BitRGBTo4BitRLE(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);

// The encoder's core: encodes the uncompressed 8-bit (rle4 false) or 4-bit
// block src into out[0, capacity), bottom row first, and returns the number of
// bytes written. Raises EDwDIBCompressionFailed "<who>: Compression Failed"
// when the space reserve of a code is missing.
size_t DwEncodeRLE(const TDwDIBInfos& src, bool rle4, uint8_t* out, size_t capacity, const wchar_t* who);
