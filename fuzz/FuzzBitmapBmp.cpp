// Fuzz target of the bitmap class's BMP reader, as a file and as a packed DIB.
// A raster that loads must be consistent, within the limits, and, unless run-
// length coded, its rows no larger than the input (they were read from it);
// nothing may be allocated for input that is refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/gfx/BmpRaster.h"
#include "lib/rtl/BmpHeader.h"
#include "lib/rtl/SysUtils.h"

namespace {

void ReadAs(const uint8_t* data, size_t size, bool fileHeader) {
  std::vector<uint8_t> bits;
  bool allocated = false;
  gfx::TBmpRaster r;
  try {
    TReadOnlyMemoryStream in(data, size);
    gfx::ReadBmpRaster(in, fileHeader, r, [&](const gfx::TBmpRaster& l) {
      // Plain rows are read from the input: they cannot be more than it
      // holds. Run-length codes may describe a larger picture (within the limits).
      TBmpHeader h;
      const unsigned forms = (fileHeader ? kBmpFileHeader : 0u) | kBmpLaterHeaders | kBmpZeroOffBits;
      if (DwCheckBmpHeader(data, size, size, forms, h) != TBmpFault::None) std::abort();
      if (!h.rle && l.stride * uint64_t(l.height) > size) std::abort();
      allocated = true;
      bits.resize(static_cast<size_t>(l.stride * uint64_t(l.height)));
      return bits.data();
    });
  } catch (const Exception&) {
    return;
  }
  const bool bpp =
      r.bitCount == 1 || r.bitCount == 4 || r.bitCount == 8 || r.bitCount == 16 || r.bitCount == 24 || r.bitCount == 32;
  if (!allocated || !bpp || r.width < 1 || r.height < 1 || uint64_t(r.width) * uint64_t(r.height) > kDwMaxPixels ||
      r.stride != DwRowSize(uint64_t(r.bitCount), uint64_t(r.width)) ||
      r.colors.size() > (r.bitCount <= 8 ? (size_t{1} << r.bitCount) : 0) || (r.rgb565 && r.bitCount != 16))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the input is caught.
  std::vector<uint8_t> block(data, data + size);
  ReadAs(block.data(), block.size(), true);
  ReadAs(block.data(), block.size(), false);
  return 0;
}
