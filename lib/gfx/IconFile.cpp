/*
 * Parses an icon file's directory and checks each picture's own header, without calling the
 * system. The 6-byte header gives the picture count, and each 16-byte entry gives a size and
 * offset that must lie inside the data, past the directory. Each picture is then read either as a
 * PNG, whose size comes from IHDR, or as a DIB, whose colour rows must be present. BestIconImage
 * ranks the results, and any failure throws EInvalidGraphic.
 */
#include "lib/gfx/IconFile.h"

#include <algorithm>

#include "lib/rtl/SysUtils.h"

namespace gfx {
namespace {
constexpr int kMaxSide = 1024;  // far beyond any icon size the system draws

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

[[noreturn]] void Invalid() { throw EInvalidGraphic(L"Icon image is not valid"); }
}  // namespace

std::vector<TIconImage> ReadIconDirectory(const uint8_t* data, size_t size) {
  // Header: reserved 0, type 1 (icon), picture count; then 16 bytes per picture.
  if (!data || size < 6 || Le16(data) != 0 || Le16(data + 2) != 1) Invalid();
  const size_t count = Le16(data + 4);
  // Every entry must lie inside the data; count is at most 65535, so 16 * count cannot overflow.
  if (count == 0 || size < 6 + 16 * count) Invalid();
  std::vector<TIconImage> images;
  images.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + 16 * i;
    TIconImage im;
    const uint64_t bytes = Le32(e + 8), offset = Le32(e + 12);
    // offset is checked against size first, so size - offset cannot wrap.
    if (bytes == 0 || offset < 6 + 16 * count || offset > size || bytes > size - offset) Invalid();
    im.Offset = static_cast<size_t>(offset);
    im.Size = static_cast<size_t>(bytes);
    const uint8_t* p = data + im.Offset;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (im.Size >= 8 && std::equal(kPng, kPng + 8, p)) {
      // The size comes from the first chunk, which must be IHDR.
      if (im.Size < 24 || Be32(p + 12) != 0x49484452u) Invalid();
      const uint32_t w = Be32(p + 16), h = Be32(p + 20);
      if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) Invalid();
      im.Png = true;
      im.Needed = im.Size;
      im.Width = static_cast<int>(w);
      im.Height = static_cast<int>(h);
    } else {
      // A packed DIB of twice the picture's height: the colour rows, then the mask.
      if (im.Size < 40) Invalid();
      const uint32_t headerSize = Le32(p);
      const int32_t w = static_cast<int32_t>(Le32(p + 4)), h2 = static_cast<int32_t>(Le32(p + 8));
      const uint32_t planes = Le16(p + 12), bits = Le16(p + 14), compression = Le32(p + 16);
      if (headerSize < 40 || headerSize > im.Size || planes != 1 || compression != 0) Invalid();
      if (w <= 0 || w > kMaxSide || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > kMaxSide) Invalid();
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
      const uint64_t h = static_cast<uint64_t>(h2) / 2;
      uint64_t colors = Le32(p + 32);
      // Pictures of 8 bits or fewer default to a full palette; deeper ones ignore the count.
      if (bits <= 8 && colors == 0) colors = 1ull << bits;
      if (bits > 8) colors = 0;
      if (colors > 256) Invalid();
      // Rows are padded to 4 bytes. For example, 32 pixels at 4 bits gives (128+31)/32*4 = 16
      // bytes, and the mask row is 4 bytes.
      const uint64_t colorRow = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
      const uint64_t maskRow = (static_cast<uint64_t>(w) + 31) / 32 * 4;
      const uint64_t need = headerSize + colors * 4 + colorRow * h + maskRow * h;
      // Pictures without their mask rows are common enough to draw; the rows of
      // colour must be there.
      if (need - maskRow * h > im.Size) Invalid();
      im.Width = w;
      im.Height = static_cast<int>(h);
      im.BitCount = static_cast<int>(bits);
      im.Needed = static_cast<size_t>(std::max<uint64_t>(need, im.Size));
    }
    images.push_back(im);
  }
  return images;
}

size_t BestIconImage(const std::vector<TIconImage>& images) {
  size_t best = 0;
  for (size_t i = 1; i < images.size(); ++i) {
    const int64_t area = static_cast<int64_t>(images[i].Width) * images[i].Height;
    const int64_t bestArea = static_cast<int64_t>(images[best].Width) * images[best].Height;
    const int depth = images[i].Png ? 32 : images[i].BitCount;
    const int bestDepth = images[best].Png ? 32 : images[best].BitCount;
    // A PNG counts as 32 bits, and a tie in both area and depth keeps the earlier picture.
    if (area > bestArea || (area == bestArea && depth > bestDepth)) best = i;
  }
  return best;
}

}  // namespace gfx
