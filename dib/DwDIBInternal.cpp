// Shared DIB storage, the BMP reader and writer and the CF_DIB reader and
// writer on bytes. Portable: everything that needs the system (file mappings,
// palettes, global memory handles) lives in DwDIBInternalWin.cpp.
//
// Every size that comes from a file or from clipboard data is computed in 64
// bits, checked against kDwMaxPixels / kDwMaxBitsSize, and nothing is
// allocated before the data that justifies it is known to be present.
#include "dib/DwDIBInternal.h"
#include "lib/rtl/PictureTooLarge.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

static_assert(std::endian::native == std::endian::little, "DIB structures are read and written little-endian");
static_assert(offsetof(TDwDIBInfos, Colors) == offsetof(TDwDIBInfos, Header) + sizeof(BITMAPINFOHEADER),
              "Header and Colors must form one BITMAPINFO");
static_assert(offsetof(TDwDIBInfos, Spare) == offsetof(TDwDIBInfos, Colors) + 256 * sizeof(RGBQUAD),
              "the spare bytes must follow the colour table");

bool DIBUseFileMappingDefault = true;

namespace {

// Header, colour table and spare bytes seen as one byte block.
constexpr size_t kInfoBlockBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 16;
constexpr size_t kBitFieldsBytes = 12;   // three 32-bit masks
constexpr size_t kMaxClipHeader = 1076;  // 40-byte header, masks and 256 entries
constexpr LONG kDefaultResolution = 3780;

uint8_t* InfoBytes(TDwDIBInfos& infos) { return reinterpret_cast<uint8_t*>(&infos.Header); }

uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint64_t AbsHeight(int32_t height) { return height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height); }

bool IsRLE(uint32_t compression) { return compression == BI_RLE8 || compression == BI_RLE4; }

[[noreturn]] void InvalidSize() { throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromStream: Invalid Width or Height"); }
// A size refused by the header check: a side of 0 is invalid, anything else
// lies beyond the readers' limits (marked as a picture too large).
[[noreturn]] void RefusedSize(const TBmpHeader& h) {
  if (h.width >= 1 && h.height != 0)
    throw ETooLarge<EDwDIBInvalidDIB>(L"TDwInternalDIB.LoadFromStream: Invalid Width or Height");
  InvalidSize();
}

[[noreturn]] void InvalidClipboardData() {
  throw EDwDIBInvalidDIB(L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data");
}

// Bits allocated by a reader: freed again unless the reader hands them over.
class PendingBits {
 public:
  PendingBits(TDwDIBInfos& infos, bool useFileMapping) : infos_(infos), mapping_(useFileMapping) {}
  PendingBits(const PendingBits&) = delete;
  PendingBits& operator=(const PendingBits&) = delete;
  ~PendingBits() {
    if (infos_.Bits) FreeMemory(infos_.MappingHandle, infos_.Bits, mapping_);
  }
  void Allocate(uint64_t size) {
    GetMemory(static_cast<uint32_t>(size), infos_.MappingHandle, infos_.Bits, mapping_);
    infos_.BitsSize = static_cast<uint32_t>(size);
  }
  void Release() {
    infos_.Bits = nullptr;
    infos_.MappingHandle = nullptr;
  }

 private:
  TDwDIBInfos& infos_;
  bool mapping_;
};

// Size kept for the bits of a 1-, 4-, 8- or 24-bit picture: `declared` bytes
// as the header states them, `available` bytes actually present. RLE data is
// kept as far as it is both declared and present. Uncompressed rows need at
// least what the header implies (`onShort` reports a shortfall); declared
// bytes behind the rows are kept too when present, within the bits limit.
template <typename Short>
uint64_t KeptBitsSize(const BITMAPINFOHEADER& h, uint64_t declared, uint64_t available, Short onShort) {
  const uint64_t present = std::min(declared, available);
  if (IsRLE(h.biCompression)) {
    if (present > kDwMaxBitsSize) InvalidSize();
    return present;
  }
  const uint64_t implied = DwImageSize(h.biBitCount, uint64_t(h.biWidth), AbsHeight(h.biHeight));
  if (available < implied) onShort();
  return std::max(implied, std::min(present, kDwMaxBitsSize));
}

// Masks of a 16- or 32-bit picture: fixed 5-5-5 / 8-8-8 for BI_RGB, else the
// first three entries in front of the colour table.
void GetBitFieldMasks(const TDwDIBInfos& info, uint32_t masks[3]) {
  const BITMAPINFOHEADER& h = info.Header;
  if (h.biCompression == BI_RGB) {
    if (h.biBitCount == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
  } else {
    std::memcpy(masks, info.Colors, kBitFieldsBytes);
  }
  if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
    throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromStream: Invalid Masks");
}

struct ChannelDecoder {
  uint32_t mask;
  int shift;
  uint32_t normalised;
  explicit ChannelDecoder(uint32_t m) : mask(m), shift(GetMaskShift(m)) { normalised = Apply(m); }
  uint32_t Apply(uint32_t v) const { return shift >= 0 ? v >> shift : v << -shift; }
  uint8_t operator()(uint32_t pixel) const { return static_cast<uint8_t>(Apply(pixel & mask) * 255u / normalised); }
};

uint64_t BitFieldSourceRow(uint32_t bitCount, uint64_t width) {
  return bitCount == 16 ? (width * 2 + 3) / 4 * 4 : width * 4;
}

// Converts the rows of a 16- or 32-bit picture to 24 bits, in their order (a
// top-down picture stays top-down). `sourceRow(y)` gives source row y in
// file order. The bits are allocated here; the masks are checked already.
template <typename RowSource>
void ConvertBitFieldRows(TDwDIBInfos& info, PendingBits& pending, const uint32_t masks[3], RowSource sourceRow) {
  BITMAPINFOHEADER& h = info.Header;
  const uint64_t width = uint64_t(h.biWidth);
  const uint64_t rows = AbsHeight(h.biHeight);
  const uint64_t targetRow = (width * 3 + 3) / 4 * 4;
  const bool is16 = h.biBitCount == 16;
  const ChannelDecoder red(masks[0]), green(masks[1]), blue(masks[2]);
  pending.Allocate(targetRow * rows);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* src = sourceRow(y);
    uint8_t* dst = info.Bits + y * targetRow;
    std::memset(dst + targetRow - 4, 0, 4);  // the row padding ends up 0
    for (uint64_t x = 0; x < width; ++x) {
      const uint32_t pixel = is16 ? Get16(src + x * 2) : Get32(src + x * 4);
      dst[0] = blue(pixel);
      dst[1] = green(pixel);
      dst[2] = red(pixel);
      dst += 3;
    }
  }
  if (h.biCompression == BI_BITFIELDS) {
    // The colour table was read behind the masks: move it over them.
    uint8_t* block = InfoBytes(info);
    std::memmove(block + sizeof(BITMAPINFOHEADER), block + sizeof(BITMAPINFOHEADER) + kBitFieldsBytes,
                 256 * sizeof(RGBQUAD));
    std::memset(info.Spare, 0, sizeof(info.Spare));
  }
  h.biCompression = BI_RGB;
  h.biBitCount = 24;
  h.biSizeImage = 0;
}

}  // namespace

// ---- memory of the bits (natively: heap blocks only)

#ifndef _WIN32
void GetMemory(uint32_t size, HANDLE& handle, uint8_t*& bits, bool useFileMapping) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw EOutOfMemory(L"Out of memory");
  // A new page-file-backed mapping is zero-filled; the native stand-in is too.
  if (useFileMapping) std::memset(p, 0, size);
  handle = nullptr;
  bits = static_cast<uint8_t*>(p);
}

void FreeMemory(HANDLE, uint8_t* bits, bool) { std::free(bits); }

void DwDeletePalette(HPALETTE) {}
#endif

// ---- unit routines

int BitCountToColors(int bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int GetMaskShift(uint32_t mask) {
  if (mask == 0) return 0;  // no set bit to move; zero masks are refused by the callers
  int shift = 0;
  while (mask >= 256) {
    mask >>= 1;
    ++shift;
  }
  while (mask < 128) {
    mask <<= 1;
    --shift;
  }
  return shift;
}

void CoreHeaderToInfoHeader(TDwDIBInfos& infos) {
  // Work from a full copy: the triples overlap the header that replaces them.
  uint8_t src[kInfoBlockBytes];
  std::memcpy(src, InfoBytes(infos), sizeof(src));
  const uint16_t bitCount = Get16(src + 10);
  const int colors = BitCountToColors(bitCount);
  BITMAPINFOHEADER& h = infos.Header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = Get16(src + 4);
  h.biHeight = Get16(src + 6);
  h.biPlanes = Get16(src + 8);
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = 0;
  h.biXPelsPerMeter = kDefaultResolution;
  h.biYPelsPerMeter = kDefaultResolution;
  h.biClrUsed = static_cast<DWORD>(colors);
  h.biClrImportant = 0;
  std::memset(infos.Colors, 0, sizeof(infos.Colors));
  std::memset(infos.Spare, 0, sizeof(infos.Spare));
  for (int i = 0; i < colors; ++i) {
    const uint8_t* t = src + sizeof(BITMAPCOREHEADER) + i * sizeof(RGBTRIPLE);
    infos.Colors[i] = RGBQUAD{t[0], t[1], t[2], 0};
  }
}

// ---- TDwInternalDIB

TDwInternalDIB::TDwInternalDIB(bool useFileMapping) : UseFileMapping(useFileMapping) { CreateDIB(1, 1, 256, 8); }

TDwInternalDIB::~TDwInternalDIB() { FreeDIB(); }

void TDwInternalDIB::CreateDIB(int32_t width, int32_t height, int colors, int bitCount) {
  const bool bitCountOk = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
  if (width <= 0 || height == 0 || colors < 0 || colors > 256 || !bitCountOk ||
      !DwSizeWithinLimits(width, height, static_cast<uint32_t>(bitCount)))
    throw EDwDIBInvalidDIBPara(L"TDwInternalDIB.CreateDIB: Invalid Parameters");
  const uint64_t rows = AbsHeight(height);
  const uint32_t size = static_cast<uint32_t>(DwImageSize(uint32_t(bitCount), uint32_t(width), rows));
  HANDLE handle = nullptr;
  uint8_t* bits = nullptr;
  GetMemory(size, handle, bits, UseFileMapping);
  // A new mapping is zero-filled already: clearing it again would touch every
  // page now instead of when the picture is drawn (the cost of a large picture).
  if (!UseFileMapping) std::memset(bits, 0, size);
  Infos.BitsSize = size;
  Infos.MappingHandle = handle;
  Infos.Bits = bits;
  PaletteHandle = nullptr;
  Width = width;
  Height = static_cast<int32_t>(rows);
  BITMAPINFOHEADER& h = Infos.Header;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = BI_RGB;
  h.biXPelsPerMeter = kDefaultResolution;
  h.biYPelsPerMeter = kDefaultResolution;
  h.biClrUsed = static_cast<DWORD>(colors);
  std::memset(Infos.Colors, 0, sizeof(Infos.Colors));
  std::memset(Infos.Spare, 0, sizeof(Infos.Spare));
  PaletteChangedFlag = true;
}

void TDwInternalDIB::FreeDIB() {
  if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, UseFileMapping);
  Infos.BitsSize = 0;
  Infos.MappingHandle = nullptr;
  Infos.Bits = nullptr;
  if (PaletteHandle) {
    DwDeletePalette(PaletteHandle);
    PaletteHandle = nullptr;
  }
}

void TDwInternalDIB::PaletteChanged() {
  if (PaletteHandle) {
    DwDeletePalette(PaletteHandle);
    PaletteHandle = nullptr;
  }
  PaletteChangedFlag = true;
}

TDwPixelFormat TDwInternalDIB::GetPixelFormat() const {
  const uint32_t compression = Infos.Header.biCompression;
  switch (Infos.Header.biBitCount) {
    case 1:
      if (compression == BI_RGB) return dpf1Bit;
      throw EDwDIBInvalidDIB(L"TDwInternalDIB.GetPixelFormat: Invalid DIB(1Bit)");
    case 4:
      if (compression == BI_RGB) return dpf4Bit;
      if (compression == BI_RLE4) return dpf4BitRLE;
      throw EDwDIBInvalidDIB(L"TDwInternalDIB.GetPixelFormat: Invalid DIB(4Bit)");
    case 8:
      if (compression == BI_RGB) return dpf8Bit;
      if (compression == BI_RLE8) return dpf8BitRLE;
      throw EDwDIBInvalidDIB(L"TDwInternalDIB.GetPixelFormat: Invalid DIB(8Bit)");
    case 24:
      if (compression == BI_RGB) return dpf24Bit;
      throw EDwDIBInvalidDIB(L"TDwInternalDIB.GetPixelFormat: Invalid DIB(24Bit)");
    default: throw EDwDIBInvalidDIB(L"TDwInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)");
  }
}

TDwInternalDIB* TDwInternalDIB::Clone() const {
  std::unique_ptr<TDwInternalDIB> copy(new TDwInternalDIB(UseFileMapping, NoDIB{}));
  copy->Width = Width;
  copy->Height = Height;
  copy->Infos = Infos;
  copy->Infos.MappingHandle = nullptr;
  copy->Infos.Bits = nullptr;
  copy->Infos.BitsSize = 0;
  HANDLE handle = nullptr;
  uint8_t* bits = nullptr;
  GetMemory(Infos.BitsSize, handle, bits, UseFileMapping);
  if (Infos.BitsSize) std::memcpy(bits, Infos.Bits, Infos.BitsSize);
  copy->Infos.BitsSize = Infos.BitsSize;
  copy->Infos.MappingHandle = handle;
  copy->Infos.Bits = bits;
  copy->PaletteHandle = nullptr;
  copy->PaletteChangedFlag = true;
  return copy.release();
}

bool TDwInternalDIB::ReshapeInPlace(int32_t width, int32_t height) {
  BITMAPINFOHEADER& h = Infos.Header;
  if (width < 1 || height < 1 || h.biCompression != BI_RGB || Infos.Bits == nullptr) return false;
  const uint64_t size = DwImageSize(h.biBitCount, uint32_t(width), uint32_t(height));
  if (size > Infos.BitsSize) return false;
  Width = width;
  Height = height;
  h.biWidth = width;
  h.biHeight = h.biHeight < 0 ? -height : height;
  h.biSizeImage = 0;
  Infos.BitsSize = static_cast<uint32_t>(size);
  return true;
}

void TDwInternalDIB::TakeInfos(const TDwDIBInfos& infos) {
  FreeDIB();
  Infos = infos;
  Width = infos.Header.biWidth;
  Height = static_cast<int32_t>(AbsHeight(infos.Header.biHeight));
  PaletteChanged();
}

// ---- BMP reader

void TDwInternalDIB::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  TDwDIBInfos info{};  // cleared: entries past the colour table read stay 0
  uint8_t* block = InfoBytes(info);
  BITMAPINFOHEADER& h = info.Header;

  // File header, header, colour table, bfOffBits, size and the rows
  // present: all checked by the shared validator before anything is allocated.
  uint8_t head[kBmpHeadBytes];
  uint64_t total = 0;
  TBmpHeader bmp;
  switch (DwReadBmpHeader(stream, kBmpFileHeader, bmp, head, total)) {
    case TBmpFault::None: break;
    case TBmpFault::Short: throw EReadError(L"Stream read error");
    case TBmpFault::FileType: throw EDwDIBInvalidDIBFile(L"TDwInternalDIB.LoadFromFile: File type is invalid");
    case TBmpFault::HeaderSize: throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromStream: Invalid Bitmap Header Size");
    case TBmpFault::BitCount:
      if (bmp.core) throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromStream: Invalid BitCount");
      throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromStream: Invalid BitCout");
    case TBmpFault::OffBits: throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromFile: bfOffBits is too small");
    case TBmpFault::Size: RefusedSize(bmp);
  }
  // The bits as the file header states them (wraps when bfSize is below bfOffBits).
  const uint32_t declaredBits = bmp.fileSize - bmp.offBits;
  const uint8_t* header = head + sizeof(BITMAPFILEHEADER);
  if (bmp.core) {
    // OS/2 12-byte header with an RGBTRIPLE table (within the head: at most 256 triples).
    std::memcpy(block, header, static_cast<size_t>(bmp.TableEnd() - sizeof(BITMAPFILEHEADER)));
    CoreHeaderToInfoHeader(info);
  } else {
    // 40-byte header; masks (BI_BITFIELDS) and up to 256 colours are kept.
    std::memcpy(block, header, sizeof(BITMAPINFOHEADER));
    if (h.biXPelsPerMeter == 0) h.biXPelsPerMeter = kDefaultResolution;
    if (h.biYPelsPerMeter == 0) h.biYPelsPerMeter = kDefaultResolution;
    if (h.biClrUsed == 0) h.biClrUsed = static_cast<DWORD>(BitCountToColors(h.biBitCount));
    const uint64_t maskEntries = h.biCompression == BI_BITFIELDS ? 3 : 0;
    const uint64_t keptEntries = std::min<uint64_t>(uint64_t(h.biClrUsed) + maskEntries, 256 + maskEntries);
    stream.SetPosition(start + int64_t(bmp.maskOffset));
    stream.ReadBuffer(info.Colors, static_cast<size_t>(keptEntries * sizeof(RGBQUAD)));
    if (h.biClrUsed > 256) h.biClrUsed = 256;
  }
  stream.SetPosition(start + int64_t(bmp.bitsOffset));

  const int64_t left = stream.Size() - stream.Position();
  const uint64_t available = left > 0 ? uint64_t(left) : 0;
  PendingBits pending(info, UseFileMapping);
  if (h.biBitCount == 16 || h.biBitCount == 32) {
    // Bit fields, converted to 24 bits row by row.
    uint32_t masks[3];
    GetBitFieldMasks(info, masks);
    const uint64_t sourceRow = BitFieldSourceRow(h.biBitCount, uint64_t(h.biWidth));
    if (sourceRow * AbsHeight(h.biHeight) > available) throw EReadError(L"Stream read error");
    std::vector<uint8_t> row(static_cast<size_t>(sourceRow));
    ConvertBitFieldRows(info, pending, masks, [&](uint64_t) {
      stream.ReadBuffer(row.data(), row.size());
      return row.data();
    });
  } else {
    // Bits as they are (compressed data too).
    const uint64_t size = KeptBitsSize(h, declaredBits, available, [] { throw EReadError(L"Stream read error"); });
    pending.Allocate(size);
    stream.ReadBuffer(info.Bits, static_cast<size_t>(size));
  }

  // Replace the content.
  TakeInfos(info);
  pending.Release();
}

// ---- BMP writer

void TDwInternalDIB::SaveToStream(TStream& stream) {
  const uint32_t tableBytes = std::min<uint32_t>(Infos.Header.biClrUsed, 256) * sizeof(RGBQUAD);
  const uint32_t offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableBytes;
  uint8_t fileHeader[sizeof(BITMAPFILEHEADER)] = {};
  Put16(fileHeader, 0x4D42);
  Put32(fileHeader + 2, offBits + Infos.BitsSize);
  Put32(fileHeader + 10, offBits);
  stream.WriteBuffer(fileHeader, sizeof(fileHeader));
  stream.WriteBuffer(&Infos.Header, sizeof(BITMAPINFOHEADER));
  stream.WriteBuffer(Infos.Colors, tableBytes);
  stream.WriteBuffer(Infos.Bits, Infos.BitsSize);
}

// ---- CF_DIB reader and writer on bytes

void TDwInternalDIB::LoadFromClipboardData(const uint8_t* data, size_t size) {
  if (!data) InvalidClipboardData();
  TDwDIBInfos info{};
  uint8_t* block = InfoBytes(info);
  BITMAPINFOHEADER& h = info.Header;
  // Header, table, size and rows present: the shared validator.
  TBmpHeader bmp;
  switch (DwCheckBmpHeader(data, size, size, 0, bmp)) {
    case TBmpFault::None: break;
    case TBmpFault::BitCount: throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromClipboardFormat: Invalid biBitCount");
    case TBmpFault::Size: RefusedSize(bmp);
    default: InvalidClipboardData();
  }
  const uint64_t headerSize = bmp.TableEnd();
  if (bmp.core) {
    std::memcpy(block, data, static_cast<size_t>(headerSize));
    CoreHeaderToInfoHeader(info);
  } else {
    std::memcpy(block, data, static_cast<size_t>(std::min<uint64_t>(headerSize, kMaxClipHeader)));
    if (h.biXPelsPerMeter == 0) h.biXPelsPerMeter = kDefaultResolution;
    if (h.biYPelsPerMeter == 0) h.biYPelsPerMeter = kDefaultResolution;
    h.biClrUsed = static_cast<DWORD>(std::min<uint64_t>(bmp.colorEntries, 256));
  }

  const uint8_t* bits = data + headerSize;
  const uint64_t present = size - headerSize;
  PendingBits pending(info, UseFileMapping);
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: {
      const uint64_t kept = KeptBitsSize(h, present, present, [] { InvalidClipboardData(); });
      pending.Allocate(kept);
      std::memcpy(info.Bits, bits, static_cast<size_t>(kept));
      break;
    }
    case 16:
    case 32: {
      uint32_t masks[3];
      GetBitFieldMasks(info, masks);
      const uint64_t sourceRow = BitFieldSourceRow(h.biBitCount, uint64_t(h.biWidth));
      if (sourceRow * AbsHeight(h.biHeight) > present) InvalidClipboardData();
      ConvertBitFieldRows(info, pending, masks, [&](uint64_t y) { return bits + y * sourceRow; });
      break;
    }
    default: throw EDwDIBInvalidDIB(L"TDwInternalDIB.LoadFromClipboardFormat: Invalid biBitCount");
  }
  TakeInfos(info);
  pending.Release();
}

size_t TDwInternalDIB::ClipboardDataSize() const {
  return sizeof(BITMAPINFOHEADER) + std::min<uint32_t>(Infos.Header.biClrUsed, 256) * sizeof(RGBQUAD) + Infos.BitsSize;
}

void TDwInternalDIB::SaveToClipboardData(uint8_t* dest) const {
  const size_t tableBytes = std::min<uint32_t>(Infos.Header.biClrUsed, 256) * sizeof(RGBQUAD);
  std::memcpy(dest, &Infos.Header, sizeof(BITMAPINFOHEADER));
  dest += sizeof(BITMAPINFOHEADER);
  std::memcpy(dest, Infos.Colors, tableBytes);
  dest += tableBytes;
  if (Infos.BitsSize) std::memcpy(dest, Infos.Bits, Infos.BitsSize);
}
