// The BMP header validator: every reader of BMP files and packed DIBs checks
// its input here before it reads a colour or allocates a byte.
#include "lib/rtl/BmpHeader.h"

#include <algorithm>
#include <cstring>

#include "lib/rtl/Classes.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMaskBytes = 12;
constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool DwSizeWithinLimits(int64_t width, int64_t height, uint32_t bitCount) {
  if (width < 1 || height == 0) return false;
  const uint64_t w = uint64_t(width);
  const uint64_t h = height < 0 ? uint64_t(-height) : uint64_t(height);
  if (w > kDwMaxPixels || h > kDwMaxPixels || w * h > kDwMaxPixels) return false;
  return DwImageSize(bitCount, w, h) <= kDwMaxBitsSize;
}

TBmpFault DwCheckBmpHeader(const uint8_t* head, size_t headSize, uint64_t total, unsigned forms, TBmpHeader& out) {
  TBmpHeader& h = out;  // filled as far as the checks get (a caller's message may depend on it)
  h = TBmpHeader{};
  const uint64_t have = std::min<uint64_t>({headSize, total, kBmpHeadBytes});
  uint64_t at = 0;  // where the info header starts

  // The file header.
  if (forms & kBmpFileHeader) {
    if (have < kFileHeaderBytes) return TBmpFault::Short;
    if (Get16(head) != 0x4D42) return TBmpFault::FileType;
    h.fileSize = Get32(head + 2);
    h.offBits = Get32(head + 10);
    at = kFileHeaderBytes;
  }

  // The header size, then the header.
  if (have < at + 4) return TBmpFault::Short;
  h.headerSize = Get32(head + at);
  const bool later = (forms & kBmpLaterHeaders) && h.headerSize > kInfoHeaderBytes && h.headerSize <= kBmpMaxHeaderSize;
  if (h.headerSize != kCoreHeaderBytes && h.headerSize != kInfoHeaderBytes && !later) return TBmpFault::HeaderSize;
  if (have < at + h.headerSize) return TBmpFault::Short;
  const uint8_t* p = head + at;
  if (h.headerSize == kCoreHeaderBytes) {
    h.core = true;
    h.width = Get16(p + 4);
    h.height = Get16(p + 6);
    h.planes = Get16(p + 8);
    h.bitCount = Get16(p + 10);
    h.entrySize = 3;
  } else {
    h.width = static_cast<int32_t>(Get32(p + 4));
    h.height = static_cast<int32_t>(Get32(p + 8));
    h.planes = Get16(p + 12);
    h.bitCount = Get16(p + 14);
    h.compression = Get32(p + 16);
    h.clrUsed = Get32(p + 32);
  }

  // The bit count.
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    case 16:
    case 32:
      if (h.core) return TBmpFault::BitCount;
      break;
    default: return TBmpFault::BitCount;
  }
  h.rle = h.compression == kRle8 || h.compression == kRle4;

  // Masks, colour table and bits, in this order.
  h.maskOffset = at + h.headerSize;
  uint64_t maskBytes = 0;
  if (h.headerSize >= kInfoHeaderBytes + kMaskBytes) {
    for (int i = 0; i < 3; ++i) h.masks[i] = Get32(p + kInfoHeaderBytes + 4 * i);
  } else if (h.headerSize == kInfoHeaderBytes && h.compression == kBitFields) {
    maskBytes = kMaskBytes;
    if (have >= h.maskOffset + kMaskBytes) {
      for (int i = 0; i < 3; ++i) h.masks[i] = Get32(head + h.maskOffset + 4 * i);
    }
  }
  h.tableOffset = h.maskOffset + maskBytes;
  h.colorEntries = h.core ? 0 : h.clrUsed;
  if (h.colorEntries == 0 && h.bitCount <= 8) h.colorEntries = uint64_t(1) << h.bitCount;
  const uint64_t tableEnd = h.TableEnd();
  h.bitsOffset = tableEnd;
  if (forms & kBmpFileHeader) {
    if (h.offBits == 0 && (forms & kBmpZeroOffBits)) {
      h.bitsOffset = tableEnd;
    } else if (h.offBits < tableEnd) {
      return TBmpFault::OffBits;
    } else {
      h.bitsOffset = h.offBits;
    }
  }
  if (tableEnd > total) return TBmpFault::Short;

  // The size.
  if (h.width < 1 || h.height == 0 || !DwSizeWithinLimits(h.width, h.height, h.bitCount)) return TBmpFault::Size;
  h.rows = h.height < 0 ? uint64_t(-int64_t(h.height)) : uint64_t(h.height);
  h.rowBytes = DwRowSize(h.bitCount, uint64_t(h.width));

  // The rows, before anyone allocates them: an RLE stream may be of any length
  // but must start within the data.
  if (h.bitsOffset > total) return TBmpFault::Short;
  if (!h.rle && h.rowBytes * h.rows > total - h.bitsOffset) return TBmpFault::Short;
  return TBmpFault::None;
}

TBmpFault DwReadBmpHeader(TStream& stream, unsigned forms, TBmpHeader& out, uint8_t (&head)[kBmpHeadBytes],
                          uint64_t& total) {
  const int64_t left = stream.Size() - stream.Position();
  total = left > 0 ? uint64_t(left) : 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(total, kBmpHeadBytes));
  std::memset(head, 0, kBmpHeadBytes);
  stream.ReadBuffer(head, n);
  return DwCheckBmpHeader(head, n, total, forms, out);
}
