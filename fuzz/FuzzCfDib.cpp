// Fuzz target of the CF_DIB reader on the bytes of a packed DIB. A picture
// that loads must be consistent, its bits no larger than the input can
// justify, and, when its pixel format is valid, its own CF_DIB form must read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dib/DwDIBInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the block is caught.
  std::vector<uint8_t> block(data, data + size);
  TDwInternalDIB dib(false);
  try {
    dib.LoadFromClipboardData(block.data(), block.size());
  } catch (const Exception&) {
    return 0;
  }
  const BITMAPINFOHEADER& h = dib.Infos.Header;
  if (dib.Infos.BitsSize > 2 * uint64_t(size) + 8 || dib.Width < 1 || dib.Height < 1 || h.biClrUsed > 256)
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
  std::vector<uint8_t> packed(dib.ClipboardDataSize());
  dib.SaveToClipboardData(packed.data());
  TDwInternalDIB again(true);
  again.LoadFromClipboardData(packed.data(), packed.size());
  if (again.Infos.BitsSize != dib.Infos.BitsSize ||
      std::memcmp(again.Infos.Bits, dib.Infos.Bits, dib.Infos.BitsSize) != 0 ||
      std::memcmp(&again.Infos.Header, &dib.Infos.Header, sizeof(BITMAPINFOHEADER)) != 0)
    std::abort();
  return 0;
}
