// Fuzz target of the BMP reader. A picture that loads must be consistent and
// its bits no larger than the input can justify (16 bits become 24: at most
// twice the rows read); it must then, when its pixel format is valid, write back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dib/DwDIBInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDwInternalDIB dib(false);
  try {
    TReadOnlyMemoryStream in(data, size);
    dib.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  const BITMAPINFOHEADER& h = dib.Infos.Header;
  if (dib.Infos.BitsSize > 2 * uint64_t(size) + 8 || dib.Width < 1 || dib.Height < 1 || h.biClrUsed > 256 ||
      uint64_t(dib.Width) * uint64_t(dib.Height) > kDwMaxPixels)
    std::abort();
  if (h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4 &&
      dib.Infos.BitsSize < DwImageSize(h.biBitCount, uint64_t(dib.Width), uint64_t(dib.Height)))
    std::abort();
  // Pictures the library can use (a valid pixel format) must survive the round trip.
  try {
    dib.GetPixelFormat();
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream out;
  dib.SaveToStream(out);
  TDwInternalDIB again(true);
  out.SetPosition(0);
  again.LoadFromStream(out);
  if (again.Infos.BitsSize != dib.Infos.BitsSize ||
      std::memcmp(again.Infos.Bits, dib.Infos.Bits, dib.Infos.BitsSize) != 0 ||
      std::memcmp(&again.Infos.Header, &dib.Infos.Header, sizeof(BITMAPINFOHEADER)) != 0)
    std::abort();
  return 0;
}
