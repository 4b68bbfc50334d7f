// The MAG format: a 16- or 256-colour picture compressed by copying 16-bit
// pixel words from nearby positions. This part works on bytes only: it reads
// the headers of a file, decodes its pixels into packed rows and encodes
// packed rows into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/rtl/BitmapTypes.h"
#include "lib/rtl/SysUtils.h"

// "MAG image error:" followed directly by the detail.
class EMagError : public Exception {
 public:
  explicit EMagError(const std::wstring& detail) : Exception(L"MAG image error:" + detail) {}
};

// "MAG invaild operation:" followed directly by the detail.
class EInvalidMagOperation : public EInvalidGraphicOperation {
 public:
  explicit EInvalidMagOperation(const std::wstring& detail)
      : EInvalidGraphicOperation(L"MAG invaild operation:" + detail) {}
};

namespace mag {

constexpr size_t kFileHeaderSize = 32;
constexpr size_t kMagHeaderSize = 32;
constexpr char kSignature[] = "MAKI02  ";
constexpr uint8_t kEndOfComment = 0x1A;

// Copy offsets of flags 1 to 15 (index 0 unused): words to the left, rows up.
constexpr int kDx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int kDy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

// What the headers of a MAG file say.
struct TMagInfo {
  uint8_t FileHeader[kFileHeaderSize] = {};
  uint8_t MagHeader[kMagHeaderSize] = {};
  size_t MagHeaderAt = 0;  // offsets of the data blocks count from here
  std::string UserName;    // the 18 bytes at file-header offset 13
  std::string Comment;     // the bytes from offset 32 up to the 0x1A
  uint8_t Mode = 0;        // 0: 16 colours, 1: 256 colours
  uint16_t Flag = 0;       // screen-mode bit 0
  uint16_t Top = 0;        // y1
  uint16_t Left = 0;       // x1 rounded down to the word
  // Whole words from the word that holds x1 to the word that holds x2: the
  // picture's width. Other readers and the files of other programs count the
  // padding of both edges in, so the picture keeps it.
  int32_t Width = 0;
  int32_t Height = 0;
  int Colors() const { return Mode ? 256 : 16; }
  int Bits() const { return Mode ? 8 : 4; }
  size_t RowBytes() const { return static_cast<size_t>(Width) * Bits() / 8; }
};

// Reads and checks the headers: every offset and size must lie in the file.
// Raises EMagError ("is not MAG." for a wrong signature).
TMagInfo ReadMagInfo(const uint8_t* data, size_t size);

// Decodes the pixels into Pixels (Height rows of RowBytes, top first, packed
// 4 or 8 bits, most significant nibble left) and the palette into Palette
// (Colors() entries). Copies from outside the picture and data that runs out
// give 0.
void DecodeMag(const uint8_t* data, size_t size, const TMagInfo& info, uint8_t* pixels, RGBQUAD* palette);

// A picture to encode: rows of Width pixels packed as above.
struct TMagSource {
  int32_t Width = 0;  // a multiple of 8 (16 colours) or 4 (256 colours); x2 = Left + Width - 1
  int32_t Height = 0;
  uint8_t Mode = 0;
  const RGBQUAD* Palette = nullptr;  // missing entries are written black
  int PaletteCount = 0;
  std::function<const uint8_t*(int32_t y)> Row;
  std::string UserName;  // at most 18 bytes are written
  std::string Comment;
  uint16_t Flag = 0, Top = 0, Left = 0;
};

// The bytes of a MAG file. Raises EInvalidMagOperation "range over" when a
// corner lies beyond 65,535.
std::vector<uint8_t> EncodeMag(const TMagSource& source);

}  // namespace mag
