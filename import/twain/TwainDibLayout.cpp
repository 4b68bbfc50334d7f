/*
 * Reads the header of a packed DIB byte by byte as little-endian and checks size, planes, bit
 * depth and which compression goes with which depth. It then works out where the colour table and
 * the bits lie and checks both against the block; out is written only on success.
 */
#include "import/twain/TwainDibLayout.h"

#include <cstring>

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Byte-wise reads need no alignment and give little-endian values on any host.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool GetDibLayout(const void* data, size_t size, TDibLayout& out) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < 12) return false;
  TDibLayout l;
  const uint32_t headerSize = U32(p);
  uint32_t clrUsed = 0, sizeImage = 0;
  int64_t height = 0;
  uint16_t planes = 0;
  if (headerSize == 12) {
    l.Core = true;
    l.Width = U16(p + 4);
    // The core header's sizes are unsigned 16-bit, so such a picture is never top-down.
    height = U16(p + 6);
    planes = U16(p + 8);
    l.BitCount = U16(p + 10);
  } else if (headerSize >= 40 && headerSize <= 1024) {
    if (size < headerSize) return false;
    l.Width = static_cast<int32_t>(U32(p + 4));
    height = static_cast<int32_t>(U32(p + 8));
    planes = U16(p + 12);
    l.BitCount = U16(p + 14);
    l.Compression = U32(p + 16);
    sizeImage = U32(p + 20);
    clrUsed = U32(p + 32);
  } else {
    return false;
  }
  if (planes != 1 || l.Width <= 0 || height == 0) return false;
  l.TopDown = height < 0;
  // Height is 64-bit so that negating INT32_MIN gives 2^31, which the next check refuses.
  if (height < 0) height = -height;
  if (height > INT32_MAX) return false;
  l.Height = static_cast<int32_t>(height);
  if (static_cast<uint64_t>(l.Width) * static_cast<uint64_t>(l.Height) > kDwMaxPixels) return false;

  switch (l.BitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
  }
  switch (l.Compression) {
    case kRgb: break;
    case kRle8:
      if (l.BitCount != 8 || l.TopDown) return false;
      break;
    case kRle4:
      if (l.BitCount != 4 || l.TopDown) return false;
      break;
    case kBitFields:
      if (l.BitCount != 16 && l.BitCount != 32) return false;
      break;
    default: return false;
  }

  // A 40-byte header is followed by the three masks of a BI_BITFIELDS picture;
  // longer headers hold them inside.
  l.HeaderSize = headerSize + (headerSize == 40 && l.Compression == kBitFields ? 12 : 0);
  // Colour table: biClrUsed entries, or 2^bits when 0 (none above 8 bits);
  // more than 256 is not a DIB.
  if (clrUsed > 256) return false;
  // An 8-bit picture with biClrUsed 0 has 256 four-byte entries, so after a 40-byte header its
  // bits start at 1064.
  l.ColorCount = clrUsed != 0 ? clrUsed : l.BitCount <= 8 ? size_t{1} << l.BitCount : 0;
  const size_t entry = l.Core ? 3 : 4;
  const uint64_t bitsOffset = uint64_t{l.HeaderSize} + uint64_t{l.ColorCount} * entry;
  uint64_t bitsSize;
  if (l.Compression == kRle8 || l.Compression == kRle4) {
    bitsSize = sizeImage;
    if (bitsSize == 0) return false;
  } else {
    bitsSize = DwImageSize(l.BitCount, static_cast<uint64_t>(l.Width), static_cast<uint64_t>(l.Height));
  }
  if (bitsSize > kDwMaxBitsSize) return false;
  // The second test subtracts instead of adding, so it cannot overflow.
  if (bitsOffset > size || bitsSize > size - bitsOffset) return false;
  l.BitsOffset = static_cast<size_t>(bitsOffset);
  l.BitsSize = static_cast<size_t>(bitsSize);
  out = l;
  return true;
}
