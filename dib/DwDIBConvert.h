// Pixel-format conversions of the DIB storage: the dispatcher that chains the
// converters between the six stored formats and the two halftone targets, and
// the simple converters (depth increases, expansion to 24 bits through the
// colour table, reduction to 1 bit by key colour).
//
// Every converter reads a source block and fills a destination block: new bits
// from GetMemory with the caller's UseFileMapping, Dest a full copy of Source
// with the new bits, bit count and compression. On an exception the new bits
// are freed and Dest is not touched.
#pragma once

#include <cstdint>

#include "dib/DwDIBInternal.h"

typedef void (*TDwProgressProc)(void* data);

// Converts the (already unique) storage to Target. The storage's block is
// replaced only when the whole chain succeeded; then its old bits are freed and
// PaletteChanged is raised. keyRGB is the key colour as $00BBGGRR.
void ConvertPixelFormat(TDwInternalDIB& dib, TDwPixelFormat target, TDwConvertQuality quality, TDwProgressProc progress,
                        void* progressData, uint32_t keyRGB);

// ---- simple converters
void Convert1BitRGBTo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert1BitRGBTo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert4BitRGBTo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert1BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert4BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void Convert8BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping);
void ConvertTrueColorTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, uint32_t keyRGB);
void Convert8BitTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, uint32_t keyRGB);
void Convert4BitRGBTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, uint32_t keyRGB);

// ---- helpers shared by the converter units

namespace dwconv {

// Width, row count and row size of an uncompressed block, validated against
// its bits: a block whose bits are shorter than its rows is refused with
// EDwDIBInvalidDIB "<who>: Invalid DIB Size", so that no converter reads past them.
struct TGeometry {
  uint32_t Width;
  uint32_t Rows;
  uint64_t RowSize;
};
TGeometry SourceGeometry(const TDwDIBInfos& src, int bitCount, const wchar_t* who);
// Width and row count only (compressed sources, whose bits are a stream).
TGeometry StreamGeometry(const TDwDIBInfos& src, int bitCount, const wchar_t* who);

// New bits for one converter: freed on destruction unless Release()d.
class TNewBits {
 public:
  TNewBits(uint64_t size, bool useFileMapping, const wchar_t* who);
  TNewBits(const TNewBits&) = delete;
  TNewBits& operator=(const TNewBits&) = delete;
  ~TNewBits();
  uint8_t* Bits() const { return bits_; }
  uint32_t Size() const { return size_; }
  // Dest := Source with these bits, bitCount, biCompression 0 and biSizeImage 0; ownership passes to Dest.
  void Finish(const TDwDIBInfos& src, TDwDIBInfos& dest, int bitCount);

 private:
  HANDLE handle_ = nullptr;
  uint8_t* bits_ = nullptr;
  uint32_t size_ = 0;
  bool useFileMapping_;
};

inline std::wstring Msg(const wchar_t* who, const wchar_t* what) { return std::wstring(who) + L": " + what; }

}  // namespace dwconv
