// Bytes in, a GIF picture or the reader's error out; a picture read is written
// again, as it is and with its frames optimised.
#include <cstddef>
#include <cstdint>

#include "formats/gif/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, size);
  TGIFImageCore gif;
  // Keeps each run small; the size checks themselves are the same at any limit.
  gif.MaxFramePixels = int64_t(1) << 20;
  gif.MaxTotalPixels = int64_t(1) << 22;
  int warnings = 0;
  gif.OnWarning = [&](const void*, int, const std::wstring&) { ++warnings; };
  try {
    gif.ReadGIF(stream);
  } catch (const GIFException&) {
    return 0;
  }
  // Touch every frame's pixels, then write the picture out.
  volatile uint8_t sink = 0;
  for (int i = 0; i < gif.Images.Count(); ++i) {
    TGIFSubImage* f = gif.Images[i];
    if (!f->Empty()) sink = sink + f->Data[0] + f->Data[size_t(f->DataSize - 1)];
  }
  try {
    TMemoryStream out;
    gif.WriteGIF(out);
    // And once more with the frames optimised.
    gif.OptimizeFrames();
    TMemoryStream optimised;
    gif.WriteGIF(optimised);
  } catch (const GIFException&) {
  }
  return 0;
}
