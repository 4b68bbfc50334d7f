// Reference pictures that a peer tool wrote: binary PPM (P6) and PGM (P5)
// files with a maxval of 255 and no comments, as ImageMagick and netpbm write
// them. Portable: both trees read them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct TPnmPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBB, top row first
  uint32_t At(int x, int y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

// The picture of Path; empty when the file is missing or not such a file.
inline TPnmPicture ReadPnmFile(const std::string& path) {
  TPnmPicture out;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (!(f >> magic >> w >> h >> maxval) || (magic != "P6" && magic != "P5") || maxval != 255 || w <= 0 || h <= 0)
    return out;
  f.get();  // the one whitespace byte before the samples
  const size_t channels = magic == "P6" ? 3 : 1;
  std::vector<unsigned char> bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
  if (!f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return out;
  out.Width = w;
  out.Height = h;
  out.Pixels.reserve(bytes.size() / channels);
  for (size_t i = 0; i < bytes.size(); i += channels)
    out.Pixels.push_back(channels == 3 ? uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]
                                       : uint32_t(bytes[i]) * 0x010101u);
  return out;
}
