// Helpers of the MAG tests: pictures from a seed, encoding through the codec,
// and a small decoder of our own written from the format's tables.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/mag/MagTypes.h"

namespace magtest {

using Bytes = std::vector<uint8_t>;

struct Picture {
  int32_t Width = 0, Height = 0;
  uint8_t Mode = 0;  // 0: 4 bits a pixel, 1: 8 bits
  std::vector<RGBQUAD> Palette;
  Bytes Pixels;  // packed rows, top first
  size_t RowBytes() const { return size_t(Width) * (Mode ? 8 : 4) / 8; }
  const uint8_t* Row(int32_t y) const { return Pixels.data() + size_t(y) * RowBytes(); }
};

// Random pictures with runs, repeats of earlier rows and noise, so that every flag has work.
inline Picture RandomPicture(int32_t w, int32_t h, uint8_t mode, unsigned seed) {
  std::mt19937 r(seed);
  Picture p{w, h, mode, {}, {}};
  for (int i = 0; i < (mode ? 256 : 16); ++i) p.Palette.push_back(RGBQUAD{uint8_t(r()), uint8_t(r()), uint8_t(r()), 0});
  p.Pixels.resize(p.RowBytes() * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = p.Pixels.data() + size_t(y) * p.RowBytes();
    const int kind = int(r() % 4);
    for (size_t i = 0; i < p.RowBytes(); ++i) {
      if (kind == 0 && y > 0)
        row[i] = p.Pixels[size_t(y - 1) * p.RowBytes() + i];
      else if (kind == 1)
        row[i] = i ? row[i - 1] : uint8_t(r());
      else if (kind == 2 && i >= 2)
        row[i] = (r() % 3) ? row[i - 2] : uint8_t(r());
      else
        row[i] = uint8_t(r());
    }
  }
  return p;
}

inline mag::TMagSource SourceOf(const Picture& p) {
  mag::TMagSource s;
  s.Width = p.Width, s.Height = p.Height, s.Mode = p.Mode;
  s.Palette = p.Palette.data(), s.PaletteCount = int(p.Palette.size());
  s.Row = [&p](int32_t y) { return p.Row(y); };
  s.UserName = ">?\?<";
  s.Comment = "rix's TMAGImage Ver 1.01";
  return s;
}

inline uint32_t U16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
inline uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// An independent decoder after the format's description: the header follows
// the 0x1A; flag bytes are XOR-ed changes against the row above, announced by
// the bits of flag A; flag 0 takes the next pixel word, flags 1 to 15 copy.
inline Picture ReferenceDecode(const Bytes& f) {
  static const int dx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
  static const int dy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
  size_t h = 32;
  while (f.at(h) != 0x1A) ++h;
  ++h;
  Picture p;
  p.Mode = (f.at(h + 3) & 0x80) ? 1 : 0;
  const int align = p.Mode ? 4 : 8;
  const uint32_t x1 = U16(f, h + 4), y1 = U16(f, h + 6), x2 = U16(f, h + 8), y2 = U16(f, h + 10);
  p.Width = int32_t((x2 / align + 1) * align - (x1 / align) * align);
  p.Height = int32_t(y2 - y1 + 1);
  const int colors = p.Mode ? 256 : 16;
  for (int i = 0; i < colors; ++i) {
    const size_t at = h + 32 + size_t(i) * 3;
    p.Palette.push_back(RGBQUAD{f.at(at + 2), f.at(at), f.at(at + 1), 0});
  }
  size_t a = h + U32(f, h + 12), b = h + U32(f, h + 16), px = h + U32(f, h + 24);
  const size_t words = p.RowBytes() / 2;
  std::vector<uint16_t> grid(words * size_t(p.Height));  // one entry per pixel word, both bytes
  std::vector<uint8_t> flagRow(words / 2, 0);
  int bit = 7;
  for (int32_t y = 0; y < p.Height; ++y)
    for (size_t i = 0; i < words / 2; ++i) {
      if ((f.at(a) >> bit) & 1) flagRow[i] ^= f.at(b++);
      if (bit-- == 0) bit = 7, ++a;
      for (int k = 0; k < 2; ++k) {
        const int flag = k ? flagRow[i] & 15 : flagRow[i] >> 4;
        const size_t x = i * 2 + size_t(k);
        uint16_t& w = grid[size_t(y) * words + x];
        if (flag == 0) {
          w = uint16_t(f.at(px) | f.at(px + 1) << 8);
          px += 2;
        } else {
          w = grid[size_t(y - dy[flag]) * words + (x - size_t(dx[flag]))];
        }
      }
    }
  for (uint16_t w : grid) p.Pixels.push_back(uint8_t(w)), p.Pixels.push_back(uint8_t(w >> 8));
  return p;
}

}  // namespace magtest
