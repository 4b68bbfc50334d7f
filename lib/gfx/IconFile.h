// The directory of an icon file (.ico): which pictures it holds and where.
// Portable (no <windows.h>), so that it runs under the sanitizers; the icon
// class hands the chosen picture's bytes to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

// One picture of an icon file: its bytes lie at Offset, Size long, inside the
// file; either a packed DIB (colour rows, then the transparency mask) or a
// PNG stream.
struct TIconImage {
  size_t Offset = 0;
  size_t Size = 0;
  int Width = 0;
  int Height = 0;
  int BitCount = 0;  // 0 when the picture does not say (PNG)
  bool Png = false;
  // The bytes the picture needs in full: more than Size when the file leaves
  // out the mask rows at its end (they read as zero: opaque).
  size_t Needed = 0;
};

// The pictures of an icon file of Size bytes. Every picture's bytes lie in
// the data and its header is checked; EInvalidGraphic "Icon image is not
// valid" when the file is not an icon file or any picture is damaged.
std::vector<TIconImage> ReadIconDirectory(const uint8_t* data, size_t size);

// The picture to show: the largest, and of those the one with the most colours.
size_t BestIconImage(const std::vector<TIconImage>& images);

}  // namespace gfx
