// Fuzz target of the icon file directory. Every picture it accepts must lie
// inside the input, with a size the system can draw, and what the picture
// needs in full must cover its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/gfx/IconFile.h"
#include "lib/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the input is caught.
  std::vector<uint8_t> block(data, data + size);
  std::vector<gfx::TIconImage> images;
  try {
    images = gfx::ReadIconDirectory(block.data(), block.size());
  } catch (const Exception&) {
    return 0;
  }
  if (images.empty()) std::abort();
  for (const auto& im : images) {
    if (im.Offset > size || im.Size > size - im.Offset || im.Size == 0) std::abort();
    if (im.Width < 1 || im.Height < 1 || im.Width > 1024 || im.Height > 1024) std::abort();
    if (im.Needed < im.Size) std::abort();
    // Touch the picture's bytes: they must be readable.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < im.Size; ++i) sum = static_cast<uint8_t>(sum + block[im.Offset + i]);
  }
  if (gfx::BestIconImage(images) >= images.size()) std::abort();
  return 0;
}
