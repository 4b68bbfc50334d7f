// TLinearBitmap: an in-memory picture with unpadded top-down rows in one of
// four pixel formats, and the registry of codecs (TBitmapLoader) that read and
// write it by file extension. The pixel work is portable; the exchange with
// the class library's bitmaps and the painting are Windows-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/linear/MemUtils.h"
#include "formats/linear/Streams.h"

#ifdef _WIN32
#include <windows.h>
class TPersistent;
#endif

namespace linear {

RV_DECLARE_EXCEPTION(ELinearBitmap, Exception)
RV_DECLARE_EXCEPTION(EUnsupportedFileFormat, Exception)

// Pixel formats: the ordinals of the class library's pixel-format enumeration.
enum : uint8_t {
  lpf8Bit = 3,       // palette index
  lpf16BitGray = 5,  // little-endian word, the high byte is the grey level
  lpf24Bit = 6,      // blue, green, red
  lpf32Bit = 7,      // blue, green, red, a fourth byte
  lpfNone = 8,       // no picture
};

// Pictures above these are refused with "Invalid bitmap size".
constexpr int64_t kMaxPixels = int64_t{1} << 28;
constexpr int64_t kMaxBytes = int64_t{1} << 30;

// 256 entries of blue, green, red with all three equal to the index.
extern const uint8_t GrayPalette[768];

class TBitmapLoader;

class TLinearBitmap : public TAssignObject {
 public:
  TLinearBitmap() = default;
  ~TLinearBitmap() override;
  std::wstring ClassName() const override { return L"TLinearBitmap"; }

  // Read-only for users; New, Clear, Assign and the loaders set them.
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t PixelFormat = lpfNone;
  int32_t BytesPerLine = 0;
  int32_t PixelSize = 0;  // bytes per pixel, 0 when empty
  int64_t Size = 0;       // BytesPerLine x Height
  bool Present = false;
  uint8_t* Map = nullptr;      // Size + 1 bytes (a 24-bit pixel may be read as a 32-bit word)
  uint8_t* Palette = nullptr;  // 768 bytes (blue, green, red) in the 8-bit format only

  // A picture of the given size and format; the buffers are not cleared.
  // Nothing happens when one of exactly that kind is present. Raises
  // ELinearBitmap "Unsupported pixel format" / "Invalid bitmap size" (a side
  // below 1 or a picture above the limits), keeping the old state.
  void New(int32_t width, int32_t height, uint8_t pixelFormat);
  virtual void Clear();
  void Assign(TAssignObject& source) override;
  void AssignTo(TAssignObject& dest) override;
  // Makes the rows tight when BytesPerLine is longer than Width x PixelSize.
  virtual void Compact();
  uint8_t* ScanLine(int32_t row) const { return Map + static_cast<int64_t>(row) * BytesPerLine; }
  void FillBytes(uint8_t value);
  // Color is $00BBGGRR: 0 clears every byte; 24-bit pixels get the colour;
  // other formats get every byte set to (2 R + 3 G + B + 3) div 6.
  void ClearTo(uint32_t color);
  // New size, filled with Color, the old rows shifted down by RowOffset and
  // right by ColumnOffset (negative: up, left) and clipped. A side below 1
  // clears; an empty bitmap becomes an 8-bit grey picture.
  void Resize(int32_t width, int32_t height, uint32_t color, int32_t rowOffset, int32_t columnOffset);
  // Converts to 24-bit, 32-bit or 8-bit (3-3-2 colours from 24 bits, the grey
  // palette from 16-bit grey); other targets raise "Unsupported pixel format".
  void SetPixelFormat(uint8_t target);

  // By the upper-case extension of the name, through the registry; the
  // bitmap is cleared before loading. Return the codec used.
  TBitmapLoader* LoadFromFile(const std::wstring& fileName);
  TBitmapLoader* SaveToFile(const std::wstring& fileName);
  TBitmapLoader* LoadFromStream(TBaseStream& stream, const std::wstring& ext);
  TBitmapLoader* SaveToStream(TBaseStream& stream, const std::wstring& ext);

#ifdef _WIN32
  // From a class-library bitmap (8, 24, 32 bits as they are, other formats
  // through 24 bits), any other graphic or persistent object through a
  // temporary bitmap, or another linear bitmap.
  void Assign(TPersistent* source);
  // Into a class-library bitmap or a picture's bitmap.
  void AssignTo(TPersistent& dest);
  // Stretches the picture onto Rect of DC.
  void Paint(HDC dc, const RECT& rect, bool halftone) const;
#endif

 private:
  void CopyFrom(const TLinearBitmap& source);
};

// The upper-case extension of a file name: the text after the last "." that
// follows the last "\", "/" or ":", else empty.
std::wstring UpperExtension(const std::wstring& fileName);

// A codec of the registry. A codec overrides the stream pair or the file pair:
// the base turns either into the other (through a temporary file, or a
// file stream).
class TBitmapLoader {
 public:
  TBitmapLoader() = default;
  TBitmapLoader(const TBitmapLoader&) = delete;
  TBitmapLoader& operator=(const TBitmapLoader&) = delete;
  virtual ~TBitmapLoader() = default;

  // False for an empty Ext, else whether "*." + Ext occurs in the upper-cased filter.
  virtual bool CanLoad(const std::wstring& ext);
  virtual bool CanSave(const std::wstring& ext);
  // Filters in the open-dialog form "Description (*.a;*.b)|*.a;*.b".
  virtual std::wstring GetLoadFilter() { return L""; }
  virtual std::wstring GetSaveFilter() { return GetLoadFilter(); }
  virtual void LoadFromStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap);
  virtual void SaveToStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap);
  virtual void LoadFromFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap);
  virtual void SaveToFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap);
};

// The codecs in registration order; it does not own them.
class TBitmapLoaders {
 public:
  void Add(TBitmapLoader* loader) { items_.push_back(loader); }
  void Remove(TBitmapLoader* loader);
  int Count() const { return static_cast<int>(items_.size()); }
  TBitmapLoader* Items(int i) const { return items_[static_cast<size_t>(i)]; }
  // The first codec that loads (saves) Ext; else EUnsupportedFileFormat
  // "Unsupported file format: EXT".
  TBitmapLoader* FindLoader(const std::wstring& ext) const;
  TBitmapLoader* FindSaver(const std::wstring& ext) const;

 private:
  std::vector<TBitmapLoader*> items_;
};

// The one registry, made on first use with the PCX codec registered first.
TBitmapLoaders& BitmapLoaders();
void RegisterBitmapLoader(TBitmapLoader* loader);
void UnregisterBitmapLoader(TBitmapLoader* loader);

}  // namespace linear
