// Bytes in, a picture or the PNG reader's error out.
#include <cstddef>
#include <cstdint>

#include "formats/png/HvlPNGRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, size);
  hvl::THvlPNGReadStream reader;
  hvl::THvlImage image, alpha;
  hvl::THvlPNGTime time;
  hvl::THvlPNGChroma chroma;
  hvl::THvlPNGGifExt gif;
  reader.AlphaTarget = &alpha;
  reader.TimeTarget = &time;
  reader.ChromaTarget = &chroma;
  reader.GifExtTarget = &gif;
  // Keeps each run small; the size checks themselves are the same at any limit.
  reader.MaxPixels = int64_t(1) << 22;
  try {
    reader.ReadGraphic(image, stream);
    // Touch every decoded row so that a wrong row pointer shows.
    volatile uint8_t sink = 0;
    for (int y = 0; y < image.Height; ++y)
      sink = sink + image.ScanLine(y)[0] + image.ScanLine(y)[(image.Width * image.BitCount + 7) / 8 - 1];
    if (reader.HasAlpha)
      for (int y = 0; y < alpha.Height; ++y) sink = sink + alpha.ScanLine(y)[alpha.Width - 1];
  } catch (const hvl::EHvlPNG&) {
  }
  return 0;
}
