// Fuzz target of the BMP reader. A picture that loads must be consistent and
// within the pixel limit; it must then, when its pixel format is valid, write
// back and read again unchanged.
#include <cstdint>
#include <cstdlib>

#include "DibChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDwInternalDIB dib(false);
  try {
    TReadOnlyMemoryStream in(data, size);
    dib.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  CheckLoadedDib(dib, size);
  if (uint64_t(dib.Width) * uint64_t(dib.Height) > kDwMaxPixels) std::abort();
  if (!UsableDib(dib)) return 0;
  TMemoryStream out;
  dib.SaveToStream(out);
  TDwInternalDIB again(true);
  out.SetPosition(0);
  again.LoadFromStream(out);
  CheckSameDib(again, dib);
  return 0;
}
