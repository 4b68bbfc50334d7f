// The first bytes choose width, depth, encoder and interlace; the rest are the
// pixels. Encoded and decoded, the frame must come back index for index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/gif/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Ten bits give a width from 1 to 1024.
  const int width = 1 + (data[0] | (data[1] & 0x03) << 8);
  const int bits = 1 + (data[2] & 7);
  const bool rle = (data[2] & 0x08) != 0;
  const bool interlaced = (data[2] & 0x10) != 0;
  const bool local = (data[2] & 0x20) != 0;
  const uint8_t* px = data + 3;
  const size_t count = size - 3;
  // Only whole rows are used. With 10 bytes and width 3, count is 7, height is 2 and the last byte
  // is dropped; fewer bytes than one row end the run.
  const int height = int(count / size_t(width));
  if (height == 0) return 0;
  TGIFImageCore out;
  out.EncoderKind = rle ? EncoderRLE : EncoderLZW;
  auto frame = std::make_unique<TGIFSubImage>(&out);
  frame->SetBounds(0, 0, width, height);
  frame->SetInterlaced(interlaced);
  const int colors = 1 << bits;
  // Each byte is folded into the palette's range. With bits 2 there are 4 colours, so byte 7
  // becomes index 3.
  for (int64_t i = 0; i < frame->DataSize; ++i) frame->Data[size_t(i)] = uint8_t(px[i] % colors);
  // Bit 5 puts the same grey ramp in the frame's own map or in the header's global map.
  TGIFColorMap& map = local ? static_cast<TGIFColorMap&>(frame->ColorMap) : out.Header.ColorMap;
  for (int i = 0; i < colors; ++i) map.Add(TGIFColor{uint8_t(i), uint8_t(i), uint8_t(i)});
  out.Images.Add(std::move(frame));
  TMemoryStream file;
  out.WriteGIF(file);
  file.SetPosition(0);
  TGIFImageCore in;
  int warnings = 0;
  in.OnWarning = [&](const void*, int, const std::wstring&) { ++warnings; };
  // ReadGIF sits outside any try, so an exception from reading back its own output ends the run as
  // a failure.
  in.ReadGIF(file);
  if (warnings != 0 || in.Images.Count() != 1 || in.Images[0]->DataSize != out.Images[0]->DataSize ||
      memcmp(in.Images[0]->Data.get(), out.Images[0]->Data.get(), size_t(in.Images[0]->DataSize)) != 0)
    abort();
  return 0;
}
