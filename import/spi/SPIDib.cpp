/*
 * Checks a DIB given as a header block plus a pixel block and, when it is usable, fills
 * TSPIDibLayout with its sizes. Accepted are uncompressed 1 to 32-bit pictures and 16 or 32-bit
 * bitfields with the standard masks. The pixel count and image size are bounded, and the header,
 * masks, colour table and rows must fit the given byte counts. On any failure the result is false
 * and layout keeps its defaults.
 */
#include "import/spi/SPIDib.h"

#include <cstring>

#include "lib/rtl/BitmapTypes.h"
#include "lib/rtl/BmpHeader.h"

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool MasksUsable(int bits, const uint32_t m[3]) {
  if (bits == 16)
    return (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) || (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F);
  return m[0] == 0xFF0000 && m[1] == 0x00FF00 && m[2] == 0x0000FF;
}

}  // namespace

bool CheckSPIDib(const void* info, size_t infoBytes, size_t bitsBytes, TSPIDibLayout& layout) {
  layout = TSPIDibLayout();
  if (!info || infoBytes < sizeof(BITMAPINFOHEADER)) return false;
  const auto* p = static_cast<const uint8_t*>(info);
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kBmpMaxHeaderSize || h.biSize > infoBytes) return false;
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // A negative height means top-down rows. INT32_MIN is refused because negating it overflows.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  const bool bitfields = h.biCompression == kBiBitfields;
  if (h.biCompression != kBiRgb && !(bitfields && (bits == 16 || bits == 32))) return false;

  const uint64_t maxColors = bits <= 8 ? (uint64_t{1} << bits) : 256;
  if (h.biClrUsed > maxColors) return false;
  // For 8 bits or fewer, 0 means the full table, for example 256 entries at 8 bits. Above 8 bits,
  // 0 means no table.
  const uint32_t colors = h.biClrUsed != 0 ? h.biClrUsed : (bits <= 8 ? (1u << bits) : 0);

  // Masks are counted apart only after a 40-byte header.
  const uint32_t maskBytes = (bitfields && h.biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
  if (bitfields) {
    // A header between 40 and 52 bytes would cut the masks in two.
    if (h.biSize != sizeof(BITMAPINFOHEADER) && h.biSize < sizeof(BITMAPINFOHEADER) + 12) return false;
    // The masks follow a 40-byte header; a longer header holds them itself.
    const uint64_t at = sizeof(BITMAPINFOHEADER);
    if (at + 12 > infoBytes) return false;
    const uint32_t m[3] = {Get32(p + at), Get32(p + at + 4), Get32(p + at + 8)};
    if (!MasksUsable(bits, m)) return false;
  }

  const uint64_t width = static_cast<uint64_t>(h.biWidth);
  const uint64_t height =
      h.biHeight < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.biHeight)) : static_cast<uint64_t>(h.biHeight);
  // Width and height are below 2^31, so the 64-bit product cannot overflow.
  if (width * height > kDwMaxPixels) return false;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 x 4 = 12 bytes.
  const uint64_t stride = ((width * static_cast<uint64_t>(bits) + 31) / 32) * 4;
  const uint64_t imageSize = stride * height;
  if (imageSize > kDwMaxBitsSize) return false;
  const uint64_t infoSize = uint64_t{h.biSize} + maskBytes + uint64_t{colors} * 4;
  // Example: 8 bits, a 40-byte header and biClrUsed 0 give 40 + 0 + 256 x 4 = 1064 bytes.
  if (infoSize > infoBytes || imageSize > bitsBytes) return false;

  layout.Width = h.biWidth;
  layout.Height = h.biHeight;
  layout.BitCount = bits;
  layout.HeaderSize = h.biSize;
  layout.ColorCount = colors;
  layout.MaskBytes = maskBytes;
  layout.InfoSize = infoSize;
  layout.ImageSize = imageSize;
  return true;
}
