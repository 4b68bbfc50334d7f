// Fuzz target of the RLE decoders. The first three bytes choose the picture:
// width 1..64, height 1..64 (bit 6 of the second byte: top-down), bit count
// (bit 0 of the third byte: 4, else 8); the rest is the compressed stream,
// handed over in a block of exactly its size so that any read past it shows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dib/DwDIBRLE.h"

namespace {

struct TBlock {
  TDwDIBInfos Infos{};
  ~TBlock() {
    if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, false);
  }
};

unsigned PixelAt(const TDwDIBInfos& in, uint32_t x, uint32_t row) {
  const uint64_t rowSize = DwRowSize(in.Header.biBitCount, uint64_t(in.Header.biWidth));
  const uint8_t* r = in.Bits + row * rowSize;
  if (in.Header.biBitCount == 8) return r[x];
  return (x & 1) ? r[x >> 1] & 0x0F : r[x >> 1] >> 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % 64;
  const int height = 1 + (data[1] & 63);
  const bool topDown = (data[1] & 64) != 0;
  const bool rle4 = (data[2] & 1) != 0;
  const size_t n = size - 3;

  TDwDIBInfos src{};
  src.Header.biSize = sizeof(BITMAPINFOHEADER);
  src.Header.biWidth = width;
  src.Header.biHeight = topDown ? -height : height;
  src.Header.biPlanes = 1;
  src.Header.biBitCount = rle4 ? 4 : 8;
  src.Header.biCompression = rle4 ? BI_RLE4 : BI_RLE8;
  src.Header.biClrUsed = rle4 ? 16 : 256;
  src.BitsSize = uint32_t(n);
  std::vector<uint8_t> stream(data + 3, data + size);
  src.Bits = stream.empty() ? nullptr : stream.data();

  TBlock decoded;
  try {
    if (rle4)
      Convert4BitRLETo4BitRGB(src, decoded.Infos, false);
    else
      Convert8BitRLETo8BitRGB(src, decoded.Infos, false);
  } catch (const EDwDIBError&) {
    return 0;
  }
  if (decoded.Infos.BitsSize != DwRowSize(src.Header.biBitCount, uint64_t(width)) * uint64_t(height)) std::abort();

  // Encode the result (with room for any stream) and decode it again: every pixel must survive.
  const uint64_t units = rle4 ? (uint64_t(width) + 1) / 2 : uint64_t(width);
  std::vector<uint8_t> encoded(size_t(height) * size_t(units * 2 + 8) + 16);
  const size_t len = DwEncodeRLE(decoded.Infos, rle4, encoded.data(), encoded.size(), L"fuzz");
  TDwDIBInfos again = decoded.Infos;
  again.Header.biCompression = rle4 ? BI_RLE4 : BI_RLE8;
  again.Header.biHeight = height;
  again.Bits = encoded.data();
  again.BitsSize = uint32_t(len);
  TBlock round;
  if (rle4)
    Convert4BitRLETo4BitRGB(again, round.Infos, false);
  else
    Convert8BitRLETo8BitRGB(again, round.Infos, false);
  for (int y = 0; y < height; ++y) {
    // The encoder writes rows from the bottom of the picture: top-down rows come back reversed.
    const uint32_t from = topDown ? uint32_t(height - 1 - y) : uint32_t(y);
    for (int x = 0; x < width; ++x) {
      if (PixelAt(decoded.Infos, uint32_t(x), from) != PixelAt(round.Infos, uint32_t(x), uint32_t(y))) std::abort();
    }
  }
  return 0;
}
