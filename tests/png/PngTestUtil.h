// Helpers of the PNG tests: a small chunk builder for hand-made files, reading
// and writing through the library, and a picture-to-RGBA view for comparisons.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png/HvlPNGRead.h"
#include "formats/png/HvlPNGWrite.h"
#include "lib/rtl/Classes.h"

namespace pngtest {

using Bytes = std::string;

inline void Put32(Bytes& b, uint32_t v) {
  b.push_back(char(v >> 24)), b.push_back(char(v >> 16)), b.push_back(char(v >> 8)), b.push_back(char(v));
}

// Assembles a PNG file chunk by chunk (correct CRCs unless told otherwise).
struct PngFile {
  Bytes bytes;
  explicit PngFile(bool signature = true) {
    if (signature) bytes.assign("\x89PNG\r\n\x1a\n", 8);
  }
  PngFile& Chunk(const char* type, const Bytes& data, int64_t lengthField = -1) {
    Put32(bytes, lengthField < 0 ? uint32_t(data.size()) : uint32_t(lengthField));
    Bytes td = Bytes(type, 4) + data;
    bytes += td;
    Put32(bytes, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
    return *this;
  }
  PngFile& IHDR(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0) {
    Bytes d;
    Put32(d, w), Put32(d, h);
    d += char(depth), d += char(colorType), d += char(0), d += char(0), d += char(interlace);
    return Chunk("IHDR", d);
  }
  PngFile& IEND() { return Chunk("IEND", ""); }
};

inline Bytes Zlib(const Bytes& raw, int level = 6) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
            level);
  out.resize(n);
  return out;
}

inline Bytes Word(unsigned v) { return Bytes{char(v >> 8), char(v)}; }

struct Decoded {
  hvl::THvlPNGReadStream reader;
  hvl::THvlImage image, alpha;
  hvl::THvlPNGTime time{};
};

// Reads Bytes with the library's reader (through a memory stream).
inline void Read(Decoded& d, const Bytes& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  d.reader.AlphaTarget = &d.alpha;
  d.reader.TimeTarget = &d.time;
  d.reader.ReadGraphic(d.image, m);
}

inline std::wstring ReadError(const Bytes& bytes) {
  Decoded d;
  try {
    Read(d, bytes);
  } catch (const hvl::EHvlPNG& e) {
    return e.Message();
  }
  return L"(no error)";
}

// Red, green, blue, alpha of a pixel of a decoded picture, alpha taken from
// the alpha picture (255 - value) or from the transparent colour.
inline uint32_t PixelRGBA(const hvl::THvlImage& img, const hvl::THvlImage* alpha, bool hasAlpha, int x, int y) {
  const uint8_t* s = img.ScanLine(y);
  uint8_t r, g, b;
  auto pal = [&](int i) { r = img.Palette[i].rgbRed, g = img.Palette[i].rgbGreen, b = img.Palette[i].rgbBlue; };
  switch (img.BitCount) {
    case 1: pal((s[x >> 3] >> (7 - (x & 7))) & 1); break;
    case 4: pal(x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4); break;
    case 8: pal(s[x]); break;
    default: b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2]; break;
  }
  uint8_t a = 255;
  if (hasAlpha && alpha && !alpha->Empty())
    a = uint8_t(255 - alpha->ScanLine(y)[x]);
  else if (img.Transparent && int32_t(r | g << 8 | b << 16) == img.TransparentColor)
    a = 0;
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}

inline std::vector<uint32_t> ToRGBA(const Decoded& d) {
  std::vector<uint32_t> out;
  for (int y = 0; y < d.image.Height; ++y)
    for (int x = 0; x < d.image.Width; ++x) out.push_back(PixelRGBA(d.image, &d.alpha, d.reader.HasAlpha, x, y));
  return out;
}

// Writes Image with a configured writer into bytes.
inline Bytes Write(hvl::THvlPNGWriteStream& w, const hvl::THvlImage& img) {
  TMemoryStream m;
  w.WriteGraphic(img, m);
  return Bytes(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// The chunk types of a PNG file in order (no checks).
inline std::vector<std::string> ChunkTypes(const Bytes& f, std::vector<uint32_t>* lengths = nullptr) {
  std::vector<std::string> out;
  for (size_t p = 8; p + 8 <= f.size();) {
    uint32_t len = uint32_t(uint8_t(f[p])) << 24 | uint32_t(uint8_t(f[p + 1])) << 16 |
                   uint32_t(uint8_t(f[p + 2])) << 8 | uint8_t(f[p + 3]);
    out.push_back(f.substr(p + 4, 4));
    if (lengths) lengths->push_back(len);
    p += 12 + size_t(len);
  }
  return out;
}

}  // namespace pngtest
