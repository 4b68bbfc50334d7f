// Bytes in, a picture or the MAG reader's error out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/mag/MagTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const mag::TMagInfo info = mag::ReadMagInfo(data, size);
    // Keeps each run small: larger pictures decode the same way.
    if (int64_t(info.Width) * info.Height > (int64_t(1) << 22)) return 0;
    std::vector<uint8_t> pixels(info.RowBytes() * size_t(info.Height));
    std::vector<RGBQUAD> palette(size_t(info.Colors()));
    mag::DecodeMag(data, size, info, pixels.data(), palette.data());
  } catch (const EMagError&) {
  }
  return 0;
}
