// Writers at sizes around their header fields' limits: the first bytes choose
// the writer (GIF, MAG 16 or 256 colours, PCX 8 or 24 bits), a long side of
// up to 70000 pixels (across or down) and a short side of 1 or 2; the rest
// are pixels. Each writer either refuses the picture with its format's error
// before writing anything, exactly when a side is beyond what its fields
// hold, or writes a header that states the picture's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/gif/GIFImage.h"
#include "formats/linear/PCXLoader.h"
#include "formats/mag/MagTypes.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/PictureTooLarge.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// GIF: the screen and the frame descriptor hold each side in 16 bits.
void Gif(int w, int h, const uint8_t* px, size_t n) {
  const bool fits = w <= 65535 && h <= 65535;
  TGIFImageCore out;
  auto frame = std::make_unique<TGIFSubImage>(&out);
  try {
    frame->SetBounds(0, 0, w, h);
  } catch (const GIFException& e) {
    Check(!fits && dynamic_cast<const EPictureTooLarge*>(&e) != nullptr);
    Check(frame->Width() == 0 && frame->Height() == 0 && frame->DataSize == 0);
    return;
  }
  Check(fits);
  for (int64_t i = 0; i < frame->DataSize; ++i) frame->Data[size_t(i)] = px[size_t(i) % n] & 1;
  out.Header.ColorMap.Add(TGIFColor{0, 0, 0});
  out.Header.ColorMap.Add(TGIFColor{255, 255, 255});
  out.Images.Add(std::move(frame));
  TMemoryStream file;
  out.WriteGIF(file);
  const uint8_t* b = file.Memory();
  Check(file.Size() > 13 + 6 + 10);
  Check(U16(b + 6) == uint32_t(w) && U16(b + 8) == uint32_t(h));
  const uint8_t* d = b + 13 + 6;  // after the two-entry global table
  Check(d[0] == ',' && U16(d + 5) == uint32_t(w) && U16(d + 7) == uint32_t(h));
}

// MAG: the corners (x2 = width - 1) are 16-bit fields.
void Mag(int w, int h, bool mode256, const uint8_t* px, size_t n) {
  const int align = mode256 ? 4 : 8;
  w = (w + align - 1) / align * align;
  const bool fits = w <= 65536 && h <= 65536;
  const size_t rowBytes = size_t(w) * (mode256 ? 8 : 4) / 8;
  std::vector<uint8_t> row(rowBytes);
  for (size_t i = 0; i < rowBytes; ++i) row[i] = px[i % n];
  mag::TMagSource s;
  s.Width = w;
  s.Height = h;
  s.Mode = mode256 ? 1 : 0;
  s.Row = [&](int32_t) { return row.data(); };
  std::vector<uint8_t> file;
  try {
    file = mag::EncodeMag(s);
  } catch (const EInvalidMagOperation&) {
    Check(!fits);
    return;
  }
  Check(fits);
  size_t at = 8;
  while (at < file.size() && file[at] != 0x1A) ++at;
  const size_t hd = at + 1;
  Check(hd + 12 <= file.size());
  Check(U16(&file[hd + 4]) == 0 && U16(&file[hd + 8]) == uint32_t(w - 1) && U16(&file[hd + 10]) == uint32_t(h - 1));
}

// PCX: Xmax, Ymax and the bytes per line are signed 16-bit fields.
void Pcx(int w, int h, bool truecolor, const uint8_t* px, size_t n) {
  const bool fits = w <= 32767 && h <= 32767;
  linear::TLinearBitmap b;
  b.New(w, h, truecolor ? linear::lpf24Bit : linear::lpf8Bit);
  for (int32_t i = 0; i < b.Size; ++i) b.Map[i] = px[size_t(i) % n];
  if (b.Palette)
    for (int i = 0; i < 768; ++i) b.Palette[i] = uint8_t(i);
  TMemoryStream m;
  linear::THostFilterStream host(m);
  try {
    linear::PCXLoader().SaveToStream(host, L"PCX", b);
  } catch (const linear::ELinearBitmap&) {
    Check(!fits && m.Size() == 0);
    return;
  }
  Check(fits && m.Size() > 128);
  const uint8_t* f = m.Memory();
  Check(U16(f + 8) == uint32_t(w - 1) && U16(f + 10) == uint32_t(h - 1) && U16(f + 66) == uint32_t(w));
  Check(f[65] == (truecolor ? 3 : 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // A long side of 1 to 70000 pixels, most often near the fields' limits.
  const uint32_t raw = data[1] | uint32_t(data[2]) << 8 | uint32_t(data[3] & 1) << 16;
  static const int kNear[] = {32767, 65535, 65536};
  const int longSide = (data[3] & 2) ? kNear[raw % 3] + int(raw >> 2) % 9 - 4 : 1 + int(raw % 70000);
  const int shortSide = 1 + ((data[3] >> 2) & 1);
  const bool across = (data[3] & 8) != 0;
  const int w = across ? longSide : shortSide, h = across ? shortSide : longSide;
  const uint8_t* px = data + 4;
  const size_t n = size - 4;
  switch (data[0] % 5) {
    case 0: Gif(w, h, px, n); break;
    case 1: Mag(w, h, false, px, n); break;
    case 2: Mag(w, h, true, px, n); break;
    case 3: Pcx(w, h, false, px, n); break;
    default: Pcx(w, h, true, px, n); break;
  }
  return 0;
}
