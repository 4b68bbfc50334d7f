// Fuzz target of the layout check of packed DIBs from TWAIN sources: a block
// it accepts must hold everything the layout names (every byte of the header,
// colour table and bits is read, so a part past the block is caught), with a
// positive size within the pixel limit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "import/twain/TwainDibLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the block is caught.
  std::vector<uint8_t> block(data, data + size);
  TDibLayout l;
  if (!GetDibLayout(block.data(), block.size(), l)) return 0;
  if (l.Width <= 0 || l.Height <= 0 || uint64_t(l.Width) * uint64_t(l.Height) > kDwMaxPixels) std::abort();
  if (l.BitsOffset < l.HeaderSize || l.BitsOffset > block.size() || l.BitsSize > block.size() - l.BitsOffset)
    std::abort();
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < l.BitsOffset + l.BitsSize; ++i) sum = uint8_t(sum + block.data()[i]);
  return 0;
}
