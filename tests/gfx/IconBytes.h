// Icon files for tests, written byte by byte from the icon file layout: a
// 6-byte header, 16 bytes per picture, then each picture as a packed DIB of
// 32-bit rows (bottom-up, twice the height in the header) and the 1-bit mask.
#pragma once

#include <cstdint>
#include <vector>

namespace testicon {

struct Picture {
  int width, height;
  uint32_t bgra;             // every pixel's colour (blue in the low byte)
  bool leftHalfTransparent;  // mask bit 1 over the left half
  bool withMask = true;      // false: the mask rows are left out
};

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

inline std::vector<uint8_t> Dib(const Picture& p) {
  std::vector<uint8_t> d;
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(p.width));
  Put32(d, static_cast<uint32_t>(p.height * 2));
  Put16(d, 1);
  Put16(d, 32);
  for (int i = 0; i < 6; ++i) Put32(d, 0);
  // Transparent pixels are clear in the alpha channel as in the mask.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) Put32(d, p.leftHalfTransparent && x < p.width / 2 ? 0 : p.bgra);
  if (p.withMask) {
    const int rowBytes = (p.width + 31) / 32 * 4;
    for (int y = 0; y < p.height; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
      if (p.leftHalfTransparent)
        for (int x = 0; x < p.width / 2; ++x) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      d.insert(d.end(), row.begin(), row.end());
    }
  }
  return d;
}

inline std::vector<uint8_t> File(const std::vector<Picture>& pictures) {
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, static_cast<uint32_t>(pictures.size()));
  std::vector<std::vector<uint8_t>> dibs;
  for (const auto& p : pictures) dibs.push_back(Dib(p));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    f.push_back(static_cast<uint8_t>(pictures[i].width & 0xFF));
    f.push_back(static_cast<uint8_t>(pictures[i].height & 0xFF));
    f.push_back(0);
    f.push_back(0);
    Put16(f, 1);
    Put16(f, 32);
    Put32(f, static_cast<uint32_t>(dibs[i].size()));
    Put32(f, offset);
    offset += static_cast<uint32_t>(dibs[i].size());
  }
  for (const auto& d : dibs) f.insert(f.end(), d.begin(), d.end());
  return f;
}

}  // namespace testicon
