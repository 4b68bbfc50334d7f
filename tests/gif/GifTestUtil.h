// Helpers of the GIF tests: hand-made files, pictures of known indices, and
// reading and writing through the library with the warnings collected.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/gif/GIFImage.h"
#include "lib/rtl/Classes.h"

namespace giftest {

using Bytes = std::string;

inline void Put16(Bytes& b, int v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); }

// A GIF file assembled block by block.
struct GifFile {
  Bytes bytes;
  // Header and logical screen; a global table of 2^bits grey entries when bits > 0.
  GifFile(int width, int height, int globalBits = 1, const char* sig = "GIF89a") {
    bytes = sig;
    Put16(bytes, width), Put16(bytes, height);
    bytes += char(globalBits > 0 ? 0x80 | (globalBits - 1) | ((globalBits - 1) << 4) : 0);
    bytes += char(0), bytes += char(0);
    for (int i = 0; globalBits > 0 && i < (1 << globalBits); ++i)
      bytes += Bytes(3, char(i * 255 / ((1 << globalBits) - 1)));
  }
  GifFile& Raw(const Bytes& b) { return bytes += b, *this; }
  GifFile& Descriptor(int left, int top, int w, int h, int packed = 0) {
    bytes += ',';
    Put16(bytes, left), Put16(bytes, top), Put16(bytes, w), Put16(bytes, h);
    bytes += char(packed);
    return *this;
  }
  // Image data: the minimum code size and the data bytes in one or more sub-blocks.
  GifFile& Data(int minCodeSize, const Bytes& data) {
    bytes += char(minCodeSize);
    for (size_t p = 0; p < data.size(); p += 255) {
      const size_t n = std::min<size_t>(255, data.size() - p);
      bytes += char(n);
      bytes += data.substr(p, n);
    }
    bytes += char(0);
    return *this;
  }
  GifFile& Trailer() { return bytes += ';', *this; }
};

// Packs codes least significant bit first at the given widths.
inline Bytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc |= uint32_t(code) << n;
    n += width;
    while (n >= 8) out += char(acc & 0xFF), acc >>= 8, n -= 8;
  }
  if (n > 0) out += char(acc & 0xFF);
  return out;
}

// The image-data codes of an encoded frame (after the minimum code size and
// with the sub-blocks joined), read with an independent LZW width tracker.
inline std::vector<int> UnpackCodes(const Bytes& data, int minCodeSize) {
  std::vector<int> codes;
  const int clear = 1 << minCodeSize, end = clear + 1;
  int width = minCodeSize + 1, next = clear + 2;
  bool afterClear = true;
  uint32_t acc = 0;
  int n = 0;
  size_t p = 0;
  for (;;) {
    while (n < width && p < data.size()) acc |= uint32_t(uint8_t(data[p++])) << n, n += 8;
    if (n < width) break;
    const int code = int(acc & ((1u << width) - 1));
    acc >>= width, n -= width;
    codes.push_back(code);
    if (code == end) break;
    if (code == clear) {
      width = minCodeSize + 1, next = clear + 2, afterClear = true;
      continue;
    }
    if (!afterClear && next < 4096) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    afterClear = false;
  }
  return codes;
}

// The sub-blocks of image data at Pos joined; Pos ends after the terminator.
inline Bytes JoinSubBlocks(const Bytes& b, size_t& pos) {
  Bytes out;
  while (pos < b.size()) {
    const size_t n = uint8_t(b[pos++]);
    if (n == 0) break;
    out += b.substr(pos, n);
    pos += n;
  }
  return out;
}

// A 2 x 2 screen with black, red, lime, blue and a 2 x 2 frame of red, lime,
// blue, red at 1,1, half outside the screen.
inline Bytes FrameOutsideTheScreen() {
  Bytes file = "GIF89a";
  Put16(file, 2), Put16(file, 2);
  file += Bytes("\x81\x00\x00", 3);
  file += Bytes("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
  const Bytes codes = PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {5, 4}});
  file += ',';
  Put16(file, 1), Put16(file, 1), Put16(file, 2), Put16(file, 2);
  return file + Bytes(1, '\0') + "\x02" + char(codes.size()) + codes + Bytes(1, '\0') + ";";
}

struct Picture {
  int width = 0, height = 0, bits = 8;
  std::vector<uint8_t> pixels;
  // Distinct colours, so that decoders that give RGB show the index.
  std::vector<TGIFColor> palette;
};

inline std::vector<TGIFColor> DistinctPalette(int count) {
  std::vector<TGIFColor> pal;
  for (int i = 0; i < count; ++i) pal.push_back(TGIFColor{uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 0xFF)});
  return pal;
}

// Noise, runs, or both, with colours below 2^bits.
inline Picture MakePicture(int width, int height, int bits, int kind, uint32_t seed) {
  Picture p{width, height, bits, {}, DistinctPalette(1 << bits)};
  std::mt19937 rng(seed);
  const int colors = 1 << bits;
  p.pixels.resize(size_t(width) * height);
  int run = 0, value = 0;
  for (auto& px : p.pixels) {
    if (kind == 0) {
      px = uint8_t(rng() % colors);
    } else {
      if (run == 0) {
        value = int(rng() % colors);
        run = kind == 1 ? 1 + int(rng() % 200) : (rng() % 3 == 0 ? 1 + int(rng() % 40) : 1);
      }
      px = uint8_t(value);
      --run;
    }
  }
  return p;
}

struct Loaded {
  std::vector<std::wstring> warnings;
  bool HasWarning(const std::wstring& w) const {
    for (auto& x : warnings)
      if (x == w) return true;
    return false;
  }
};

// A picture core that records its warnings.
struct Gif : TGIFImageCore {
  Loaded log;
  Gif() {
    OnWarning = [this](const void*, int, const std::wstring& m) { log.warnings.push_back(m); };
  }
  void Load(const Bytes& b) {
    TReadOnlyMemoryStream s(b.data(), b.size());
    ReadGIF(s);
  }
  Bytes Save() {
    TMemoryStream s;
    WriteGIF(s);
    return Bytes(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
  }
  // One frame of the picture with its palette as the global (or local) table.
  void Build(const Picture& p, bool interlaced, uint8_t encoder, bool local = false) {
    ClearGIF();
    EncoderKind = encoder;
    auto f = std::make_unique<TGIFSubImage>(this);
    f->SetBounds(0, 0, p.width, p.height);
    f->SetInterlaced(interlaced);
    memcpy(f->Data.get(), p.pixels.data(), p.pixels.size());
    TGIFColorMap& map = local ? static_cast<TGIFColorMap&>(f->ColorMap) : Header.ColorMap;
    for (const auto& c : p.palette) map.Add(c);
    Images.Add(std::move(f));
  }
  std::vector<uint8_t> Pixels(int frame = 0) {
    TGIFSubImage* f = Images[frame];
    return std::vector<uint8_t>(f->Data.get(), f->Data.get() + f->DataSize);
  }
};

}  // namespace giftest
