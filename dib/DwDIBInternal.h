// Shared, reference-counted storage of one packed Windows DIB: header, colour
// table and bits. The BMP and CF_DIB readers and writers live here too. This
// unit is portable: it builds without <windows.h> (bits then live on the heap
// and no palette handle is ever made).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/rtl/BitmapTypes.h"
#include "lib/rtl/BmpHeader.h"  // the header validator, the size limits and row sizes
#include "lib/rtl/Classes.h"
#include "lib/rtl/SysUtils.h"

// ---- exceptions of the DIB library

RV_DECLARE_EXCEPTION(EDwDIBError, Exception)
RV_DECLARE_EXCEPTION(EDwDIBInvalidDIB, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBInvalidDIBFile, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBInvalidDIBPara, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBBadDIBType, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBPixelPositionRange, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBInvalidPalette, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBCompressionFailed, EDwDIBError)
RV_DECLARE_EXCEPTION(EDwDIBCanvasFailed, EDwDIBError)

// Pixel formats of a picture; 6 and 7 exist only as conversion targets.
enum TDwPixelFormat : uint8_t {
  dpf1Bit = 0,
  dpf4Bit = 1,
  dpf4BitRLE = 2,
  dpf8Bit = 3,
  dpf8BitRLE = 4,
  dpf24Bit = 5,
  dpf8BitHalftone = 6,
  dpf1BitHalftone = 7,
};

enum TDwConvertQuality : uint8_t { cqLow = 0, cqHigh = 1 };

// The header block; always copied whole. Header and Colors together form a
// BITMAPINFO that GDI takes as it stands; Spare makes room for the three
// bit-field masks that a BI_BITFIELDS file stores before its colour table.
struct TDwDIBInfos {
  uint32_t BitsSize;
  HANDLE MappingHandle;
  uint8_t* Bits;
  BITMAPINFOHEADER Header;
  RGBQUAD Colors[256];
  uint8_t Spare[16];
};

// Allocation of bits: a page-file-backed file mapping (zero-filled) or a heap
// block (not cleared). Natively there are no mappings: both forms use the heap
// and the mapping form clears the block, as the system would. On Windows a
// block that would leave the address space less than the program needs for the
// rest of its work is refused, with the error of a failed view (or, on the
// heap, of a failed heap block).
void GetMemory(uint32_t size, HANDLE& handle, uint8_t*& bits, bool useFileMapping);
void FreeMemory(HANDLE handle, uint8_t* bits, bool useFileMapping);

int BitCountToColors(int bitCount);
int GetMaskShift(uint32_t mask);
// Turns a block whose Header holds a BITMAPCOREHEADER and RGBTRIPLE entries into the 40-byte form.
void CoreHeaderToInfoHeader(TDwDIBInfos& infos);
#ifdef _WIN32
HPALETTE GetPaletteFromDIBInfos(const TDwDIBInfos& infos);
#endif
// Deletes a palette handle (no handle is ever made natively).
void DwDeletePalette(HPALETTE palette);

// Where the bits of every new picture live (true: file mappings).
extern bool DIBUseFileMappingDefault;

class TDwInternalDIB {
 public:
  explicit TDwInternalDIB(bool useFileMapping);
  TDwInternalDIB(const TDwInternalDIB&) = delete;
  TDwInternalDIB& operator=(const TDwInternalDIB&) = delete;
  ~TDwInternalDIB();

  int32_t RefCount = 1;
  int32_t Width = 0;
  int32_t Height = 0;  // absolute value of biHeight
  HPALETTE PaletteHandle = nullptr;
  TDwDIBInfos Infos{};
  bool PaletteChangedFlag = false;
  const bool UseFileMapping;

  void CreateDIB(int32_t width, int32_t height, int colors, int bitCount);
  void FreeDIB();
  // Drops the cached palette handle and raises the flag.
  void PaletteChanged();
#ifdef _WIN32
  HPALETTE MakePalette() const { return GetPaletteFromDIBInfos(Infos); }
#endif

  void LoadFromStream(TStream& stream);  // BMP reader
  void SaveToStream(TStream& stream);    // BMP writer
  // CF_DIB reader and writer on the bytes of a packed DIB.
  void LoadFromClipboardData(const uint8_t* data, size_t size);
  size_t ClipboardDataSize() const;
  void SaveToClipboardData(uint8_t* dest) const;
#ifdef _WIN32
  void LoadFromClipboardFormat(HANDLE handle);
  void SaveToClipboardFormat(HANDLE& handle) const;
#endif

  TDwPixelFormat GetPixelFormat() const;

  // Copy of this storage (same flag, own bits); used by copy on write.
  TDwInternalDIB* Clone() const;
  // Replace the content with a block whose bits this storage now owns: the
  // earlier bits and palette handle are freed, the palette flag is raised.
  void TakeInfos(const TDwDIBInfos& infos);
  // New width and height for an uncompressed picture whose rows of the new
  // size fit in the bits block it already has: the block, the bit count, the
  // row order, the colour table and the resolution stay, and BitsSize becomes
  // the size of the new rows. The bytes are left as they are: the caller
  // rearranges or rewrites them. False (and nothing changed) when the rows do
  // not fit, the picture is compressed or a side is below 1.
  bool ReshapeInPlace(int32_t width, int32_t height);

 private:
  struct NoDIB {};
  TDwInternalDIB(bool useFileMapping, NoDIB) : UseFileMapping(useFileMapping) {}
};
