// Fuzz target of the check of what a Susie plug-in hands back: the input is
// split into the header block and the bits block (the first two bytes give the
// header block's length); a pair the check accepts must hold everything the
// layout names (every byte is read, so a part past either block is caught).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "import/spi/SPIDib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t infoLen = data[0] | (size_t{data[1]} << 8);
  data += 2;
  size -= 2;
  if (infoLen > size) infoLen = size;
  // Copies of exactly their lengths, so that a read past a block is caught.
  std::vector<uint8_t> info(data, data + infoLen);
  std::vector<uint8_t> bits(data + infoLen, data + size);
  TSPIDibLayout l;
  if (!CheckSPIDib(info.data(), info.size(), bits.size(), l)) return 0;
  if (l.Width <= 0 || l.Height == 0 || l.InfoSize > info.size() || l.ImageSize > bits.size()) std::abort();
  if (l.HeaderSize < 40 || l.InfoSize < uint64_t{l.HeaderSize} + l.MaskBytes + uint64_t{l.ColorCount} * 4) std::abort();
  volatile uint8_t sum = 0;
  for (uint64_t i = 0; i < l.InfoSize; ++i) sum = uint8_t(sum + info.data()[i]);
  for (uint64_t i = 0; i < l.ImageSize; ++i) sum = uint8_t(sum + bits.data()[i]);
  return 0;
}
