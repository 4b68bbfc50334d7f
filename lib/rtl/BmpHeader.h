// The one validator of BMP file headers and packed-DIB headers, shared by every
// reader of the program (the DIB storage's BMP and CF_DIB readers and the
// bitmap class's reader), and the one set of size limits they all apply.
// Portable: works on bytes, builds without <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rtl/BitmapTypes.h"

class TStream;

// Largest picture any reader accepts: 2^28 pixels and 1 GiB of bits.
constexpr uint64_t kDwMaxPixels = uint64_t(1) << 28;
constexpr uint64_t kDwMaxBitsSize = uint64_t(1) << 30;

// Row size in bytes of a BI_RGB row: padded to a multiple of 4 bytes, in 64 bits.
inline uint64_t DwRowSize(uint64_t bitCount, uint64_t width) { return ((bitCount * width + 31) / 32) * 4; }
// Size of the bits that BI_RGB rows of this format need (64 bits: never wraps).
inline uint64_t DwImageSize(uint64_t bitCount, uint64_t width, uint64_t absHeight) {
  return DwRowSize(bitCount, width) * absHeight;
}
// True when a picture of this size lies within kDwMaxPixels and kDwMaxBitsSize
// (width >= 1, height != 0).
bool DwSizeWithinLimits(int64_t width, int64_t height, uint32_t bitCount);

// Largest header (BITMAPINFOHEADER and its later, longer forms) a reader takes.
constexpr uint32_t kBmpMaxHeaderSize = 1024;
// Bytes from the start of a BMP file that hold every header the validator reads:
// file header, the largest info header and three masks behind a 40-byte header.
constexpr size_t kBmpHeadBytes = 14 + kBmpMaxHeaderSize + 12;

// What is wrong with a header, in the order the validator looks.
enum class TBmpFault : uint8_t {
  None,
  Short,       // the data ends inside the headers, the colour table or the rows
  FileType,    // a file that does not start with "BM"
  HeaderSize,  // a header size the reader does not take
  BitCount,    // 1, 4, 8, 16, 24 or 32 bits (1, 4, 8 or 24 with the 12-byte header)
  OffBits,     // the file's bits would start inside the headers or the colour table
  Size,        // width below 1, height 0, or beyond the limits
};

// Forms a reader takes (flags).
enum : unsigned {
  kBmpFileHeader = 1,    // the data starts with a 14-byte BITMAPFILEHEADER (else a packed DIB)
  kBmpLaterHeaders = 2,  // info headers longer than 40 bytes (up to kBmpMaxHeaderSize) are taken
  kBmpZeroOffBits = 4,   // a bfOffBits of 0 means the bits follow the colour table
};

// A header that passed the validator. Offsets count from the first byte of the
// data (the file header's when there is one).
struct TBmpHeader {
  uint32_t fileSize = 0;    // bfSize as stored (file form)
  uint32_t offBits = 0;     // bfOffBits as stored (file form)
  uint32_t headerSize = 0;  // 12, 40 or a later form's size
  bool core = false;        // the 12-byte OS/2 header with RGBTRIPLE entries
  int32_t width = 0;
  int32_t height = 0;  // as stored; negative: top-down rows
  uint64_t rows = 0;   // |height|
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;       // BI_RGB for the 12-byte header
  uint32_t clrUsed = 0;           // as stored
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue: in a later header, or behind a 40-byte one with BI_BITFIELDS
  uint64_t colorEntries = 0;      // entries of the colour table: biClrUsed, or 2^bits for 1, 4 and 8 bits when 0
  uint32_t entrySize = 4;         // bytes per entry: 3 with the 12-byte header
  uint64_t maskOffset = 0;        // where masks behind a 40-byte header start (the colour table when none)
  uint64_t tableOffset = 0;       // where the colour table starts
  uint64_t bitsOffset = 0;        // where the bits start
  uint64_t rowBytes = 0;          // one stored row of an uncompressed picture
  bool rle = false;               // BI_RLE8 or BI_RLE4: the bits are a stream of codes, not rows

  uint64_t TableEnd() const { return tableOffset + colorEntries * entrySize; }
};

// Checks the headers at the start of `head` (`headSize` bytes of it, at most
// kBmpHeadBytes are looked at) of data that holds `total` bytes from that
// start. Checks, in this order: the headers are present, the file type, the
// header size, the bit count, bfOffBits past the colour table, the colour
// table present, the size within the limits, and the rows of an
// uncompressed picture present. Nothing is allocated; every size is 64-bit.
// `out` holds what was read up to the fault (the header form, for messages).
TBmpFault DwCheckBmpHeader(const uint8_t* head, size_t headSize, uint64_t total, unsigned forms, TBmpHeader& out);

// Reads the head of a BMP file or packed DIB at the stream's position into
// `head` (kBmpHeadBytes, fewer when the stream ends first) and checks it; the
// stream is left behind what was read. `total` receives the bytes present from
// the start position.
TBmpFault DwReadBmpHeader(TStream& stream, unsigned forms, TBmpHeader& out, uint8_t (&head)[kBmpHeadBytes],
                          uint64_t& total);
