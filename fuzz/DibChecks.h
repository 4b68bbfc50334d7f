// Checks shared by the fuzz targets of the DIB readers (BMP file, CF_DIB block).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dib/DwDIBInternal.h"

// A picture read from Size bytes must be consistent: its bits no larger than
// the input can justify (16 bits become 24: at most twice the rows read), a
// positive size, at most 256 colours, and, when not RLE, bits for every row.
inline void CheckLoadedDib(const TDwInternalDIB& dib, size_t size) {
  const BITMAPINFOHEADER& h = dib.Infos.Header;
  if (dib.Infos.BitsSize > 2 * uint64_t(size) + 8 || dib.Width < 1 || dib.Height < 1 || h.biClrUsed > 256) std::abort();
  if (h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4 &&
      dib.Infos.BitsSize < DwImageSize(h.biBitCount, uint64_t(dib.Width), uint64_t(dib.Height)))
    std::abort();
}

// Whether the library can use the picture (a valid pixel format): only those
// must survive a round trip.
inline bool UsableDib(const TDwInternalDIB& dib) {
  try {
    dib.GetPixelFormat();
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// A picture written and read again must have the same header and bits.
inline void CheckSameDib(const TDwInternalDIB& again, const TDwInternalDIB& dib) {
  if (again.Infos.BitsSize != dib.Infos.BitsSize ||
      std::memcmp(again.Infos.Bits, dib.Infos.Bits, dib.Infos.BitsSize) != 0 ||
      std::memcmp(&again.Infos.Header, &dib.Infos.Header, sizeof(BITMAPINFOHEADER)) != 0)
    std::abort();
}
