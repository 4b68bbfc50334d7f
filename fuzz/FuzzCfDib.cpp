// Fuzz target of the CF_DIB reader on the bytes of a packed DIB. A picture
// that loads must be consistent and, when its pixel format is valid, its own
// CF_DIB form must read back unchanged.
#include <cstdint>
#include <vector>

#include "DibChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the block is caught.
  std::vector<uint8_t> block(data, data + size);
  TDwInternalDIB dib(false);
  try {
    dib.LoadFromClipboardData(block.data(), block.size());
  } catch (const Exception&) {
    return 0;
  }
  CheckLoadedDib(dib, size);
  if (!UsableDib(dib)) return 0;
  std::vector<uint8_t> packed(dib.ClipboardDataSize());
  dib.SaveToClipboardData(packed.data());
  TDwInternalDIB again(true);
  again.LoadFromClipboardData(packed.data(), packed.size());
  CheckSameDib(again, dib);
  return 0;
}
