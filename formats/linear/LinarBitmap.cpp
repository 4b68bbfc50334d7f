/*
 * Implements the in-memory bitmap and the codec registry. TLinearBitmap keeps one malloc'd pixel
 * buffer and, in 8-bit format only, a 768-byte blue-green-red palette. Format conversions build a
 * second bitmap and copy it back through Assign, which reallocates through New. File and stream
 * I/O look up the upper-cased extension in the registry, where the first matching codec wins. The
 * TBitmapLoader base turns a stream call into a file call through a temporary file and back, and a
 * per-thread depth guard stops a codec that overrides neither pair.
 */
#include "formats/linear/LinarBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "formats/linear/FileUtils.h"
#include "formats/linear/PCXLoader.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/Paths.h"
#include "lib/rtl/PictureTooLarge.h"

namespace linear {

namespace {
// 0 marks a format that New refuses.
int32_t PixelSizeOf(uint8_t format) {
  switch (format) {
    case lpf8Bit: return 1;
    case lpf16BitGray: return 2;
    case lpf24Bit: return 3;
    case lpf32Bit: return 4;
    default: return 0;
  }
}

// A failed allocation raises EOutOfMemory instead of returning null.
uint8_t* Allocate(int64_t bytes) {
  void* p = std::malloc(static_cast<size_t>(bytes));
  if (!p) throw EOutOfMemory(L"Out of memory");
  return static_cast<uint8_t*>(p);
}
}  // namespace

// Each macro level expands to four of the level below, giving 256 triples of i, i, i.
const uint8_t GrayPalette[768] = {
#define G(i) i, i, i
#define G4(i) G(i), G(i + 1), G(i + 2), G(i + 3)
#define G16(i) G4(i), G4(i + 4), G4(i + 8), G4(i + 12)
#define G64(i) G16(i), G16(i + 16), G16(i + 32), G16(i + 48)
    G64(0), G64(64), G64(128), G64(192)
#undef G64
#undef G16
#undef G4
#undef G
};
static_assert(sizeof GrayPalette == 768);

TLinearBitmap::~TLinearBitmap() {
  std::free(Map);
  std::free(Palette);
}

// Size is worked out in 64 bits before the checks, so width x height cannot wrap. For example, 100
// x 50 at 24 bits gives BytesPerLine 300 and Size 15000, and 15001 bytes are allocated. Both new
// buffers are obtained before anything is freed, so a failed allocation leaves the old picture
// intact.
void TLinearBitmap::New(int32_t width, int32_t height, uint8_t pixelFormat) {
  if (Present && width == Width && height == Height && pixelFormat == PixelFormat) return;
  const int32_t pixelSize = PixelSizeOf(pixelFormat);
  if (pixelSize == 0) throw ELinearBitmap(L"Unsupported pixel format");
  const int64_t pixels = int64_t{width} * height;
  const int64_t bytesPerLine = int64_t{width} * pixelSize;
  const int64_t size = bytesPerLine * height;
  if (width < 1 || height < 1) throw ELinearBitmap(L"Invalid bitmap size");
  if (pixels > kMaxPixels || size > kMaxBytes) throw ETooLarge<ELinearBitmap>(L"Invalid bitmap size");
  uint8_t* map = Allocate(size + 1);
  // An existing palette is kept for 8-bit. A newly allocated one holds undefined bytes until the
  // caller fills it, as CopyFrom and Resize do.
  uint8_t* palette = Palette;
  if (pixelFormat == lpf8Bit && !palette) {
    palette = static_cast<uint8_t*>(std::malloc(768));
    if (!palette) {
      std::free(map);
      throw EOutOfMemory(L"Out of memory");
    }
  }
  std::free(Map);
  Map = map;
  if (pixelFormat != lpf8Bit && palette) {
    std::free(palette);
    palette = nullptr;
  }
  Palette = palette;
  // The spare byte after the last row is zeroed, so a 32-bit read of the final 24-bit pixel sees a
  // defined value.
  map[size] = 0;
  Width = width;
  Height = height;
  PixelFormat = pixelFormat;
  PixelSize = pixelSize;
  BytesPerLine = static_cast<int32_t>(bytesPerLine);
  Size = size;
  Present = true;
}

void TLinearBitmap::Clear() {
  std::free(Map);
  std::free(Palette);
  Map = Palette = nullptr;
  Present = false;
  Width = Height = BytesPerLine = PixelSize = 0;
  Size = 0;
  PixelFormat = lpfNone;
}

// New gives tight rows, so a source with longer rows is copied row by row at the shorter length.
// 8-bit targets take the source palette, or the grey palette when the source has none.
void TLinearBitmap::CopyFrom(const TLinearBitmap& source) {
  if (&source == this) return;
  if (!source.Present) {
    Clear();
    return;
  }
  New(source.Width, source.Height, source.PixelFormat);
  if (source.BytesPerLine == BytesPerLine) {
    std::memcpy(Map, source.Map, static_cast<size_t>(Size));
  } else {
    const size_t n = static_cast<size_t>(std::min(source.BytesPerLine, BytesPerLine));
    for (int32_t y = 0; y < Height; ++y) std::memcpy(ScanLine(y), source.ScanLine(y), n);
  }
  if (PixelFormat == lpf8Bit) std::memcpy(Palette, source.Palette ? source.Palette : GrayPalette, 768);
}

void TLinearBitmap::Assign(TAssignObject& source) {
  if (auto* other = dynamic_cast<TLinearBitmap*>(&source)) {
    CopyFrom(*other);
    return;
  }
  TAssignObject::Assign(source);
}

void TLinearBitmap::AssignTo(TAssignObject& dest) {
  if (auto* other = dynamic_cast<TLinearBitmap*>(&dest)) {
    other->CopyFrom(*this);
    return;
  }
  TAssignObject::AssignTo(dest);
}

void TLinearBitmap::Compact() {
  // Rows are moved forward in increasing order. Each target lies before its source, so no row is
  // overwritten before it moves. For example, with Width 10, PixelSize 3 and BytesPerLine 32, row
  // 1 moves from offset 32 to 30. The buffer itself is not shrunk.
  const int32_t tight = Width * PixelSize;
  if (!Present || BytesPerLine == tight) return;
  for (int32_t y = 1; y < Height; ++y) std::memmove(Map + int64_t{y} * tight, ScanLine(y), static_cast<size_t>(tight));
  BytesPerLine = tight;
  Size = int64_t{tight} * Height;
}

void TLinearBitmap::FillBytes(uint8_t value) {
  if (Present) std::memset(Map, value, static_cast<size_t>(Size));
}

void TLinearBitmap::ClearTo(uint32_t color) {
  if (!Present) return;
  // Red is the low byte. For example, pure red 0x0000FF on an 8-bit picture sets every byte to
  // (510 + 3) / 6 = 85, which is a palette index there, not a colour.
  const uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if ((color & 0xFFFFFF) == 0) {
    FillBytes(0);
  } else if (PixelFormat == lpf24Bit) {
    uint8_t* p = Map;
    for (int64_t i = 0; i < Size; i += 3, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  } else {
    FillBytes(static_cast<uint8_t>((2 * r + 3 * g + b + 3) / 6));
  }
}

void TLinearBitmap::Resize(int32_t width, int32_t height, uint32_t color, int32_t rowOffset, int32_t columnOffset) {
  if (width < 1 || height < 1) {
    Clear();
    return;
  }
  if (!Present) {
    New(width, height, lpf8Bit);
    std::memcpy(Palette, GrayPalette, 768);
    ClearTo(color);
    return;
  }
  if (width == Width && height == Height && rowOffset == 0 && columnOffset == 0) return;
  TLinearBitmap next;
  next.New(width, height, PixelFormat);
  if (PixelFormat == lpf8Bit) std::memcpy(next.Palette, Palette, 768);
  next.ClearTo(color);
  // x0 to x1 are the source columns that land inside the new width. For example, with old Width
  // 10, new width 6 and columnOffset -2, x0 = 2 and x1 = 8, so source columns 2 to 7 fill new
  // columns 0 to 5.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{columnOffset});
  const int64_t x1 = std::min<int64_t>(Width, int64_t{width} - columnOffset);
  if (x1 > x0) {
    for (int32_t y = 0; y < Height; ++y) {
      const int64_t ny = int64_t{y} + rowOffset;
      if (ny < 0 || ny >= height) continue;
      std::memcpy(next.ScanLine(static_cast<int32_t>(ny)) + (x0 + columnOffset) * PixelSize,
                  ScanLine(y) + x0 * PixelSize, static_cast<size_t>((x1 - x0) * PixelSize));
    }
  }
  // Swapping hands the old buffers to next, whose destructor frees them; PixelFormat and PixelSize
  // are unchanged.
  std::swap(Map, next.Map);
  std::swap(Palette, next.Palette);
  Width = next.Width;
  Height = next.Height;
  BytesPerLine = next.BytesPerLine;
  Size = next.Size;
}

void TLinearBitmap::SetPixelFormat(uint8_t target) {
  if (!Present || target == PixelFormat) return;
  const int64_t pixels = int64_t{Width} * Height;
  if (target == lpf24Bit) {
    TLinearBitmap next;
    next.New(Width, Height, lpf24Bit);
    uint8_t* d = next.Map;
    const uint8_t* s = Map;
    switch (PixelFormat) {
      case lpf8Bit:
        // Each 8-bit index selects three palette bytes, already in blue, green, red order.
        for (int64_t i = 0; i < pixels; ++i, d += 3) std::memcpy(d, Palette + s[i] * 3, 3);
        break;
      case lpf32Bit:
        for (int64_t i = 0; i < pixels; ++i, d += 3, s += 4) std::memcpy(d, s, 3);
        break;
      case lpf16BitGray:
        // The high byte of the little-endian word is the grey level and is copied to all three
        // channels.
        for (int64_t i = 0; i < pixels; ++i, d += 3, s += 2) d[0] = d[1] = d[2] = s[1];
        break;
      default: throw ELinearBitmap(L"Unsupported pixel format");
    }
    Assign(next);
    return;
  }
  if (target == lpf32Bit) {
    // 8-bit and 16-bit grey pictures first become 24-bit, so the loop below always reads three
    // bytes per pixel; the fourth byte is set to 0.
    if (PixelFormat == lpf8Bit || PixelFormat == lpf16BitGray) SetPixelFormat(lpf24Bit);
    TLinearBitmap next;
    next.New(Width, Height, lpf32Bit);
    const uint8_t* s = Map;
    uint8_t* d = next.Map;
    for (int64_t i = 0; i < pixels; ++i, s += 3, d += 4) {
      std::memcpy(d, s, 3);
      d[3] = 0;
    }
    Assign(next);
    return;
  }
  if (target == lpf8Bit) {
    if (PixelFormat == lpf32Bit) SetPixelFormat(lpf24Bit);
    TLinearBitmap next;
    next.New(Width, Height, lpf8Bit);
    const uint8_t* s = Map;
    uint8_t* d = next.Map;
    if (PixelFormat == lpf16BitGray) {
      for (int64_t i = 0; i < pixels; ++i, s += 2) d[i] = s[1];
      std::memcpy(next.Palette, GrayPalette, 768);
    } else {
      for (int64_t i = 0; i < pixels; ++i, s += 3)
        d[i] = static_cast<uint8_t>((s[0] >> 6) | ((s[1] >> 5) << 2) | (s[2] & 0xE0));
      for (int i = 0; i < 256; ++i) {
        next.Palette[i * 3] = static_cast<uint8_t>((i & 3) * 85);
        next.Palette[i * 3 + 1] = static_cast<uint8_t>((((i >> 2) & 7) * 255 + 3) / 7);
        next.Palette[i * 3 + 2] = static_cast<uint8_t>(((i >> 5) * 255 + 3) / 7);
      }
    }
    Assign(next);
    return;
  }
  throw ELinearBitmap(L"Unsupported pixel format");
}

std::wstring UpperExtension(const std::wstring& fileName) {
  std::wstring ext = rtl::ExtractFileExt(fileName);
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return ext;
}

namespace {
std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}
}  // namespace

// FindLoader throws before Clear, so an unknown extension leaves the picture untouched; a codec
// that fails leaves it empty rather than half-loaded.
TBitmapLoader* TLinearBitmap::LoadFromFile(const std::wstring& fileName) {
  const std::wstring ext = UpperExtension(fileName);
  TBitmapLoader* loader = BitmapLoaders().FindLoader(ext);
  Clear();
  try {
    loader->LoadFromFile(fileName, ext, *this);
  } catch (...) {
    Clear();
    throw;
  }
  return loader;
}

TBitmapLoader* TLinearBitmap::SaveToFile(const std::wstring& fileName) {
  const std::wstring ext = UpperExtension(fileName);
  TBitmapLoader* saver = BitmapLoaders().FindSaver(ext);
  saver->SaveToFile(fileName, ext, *this);
  return saver;
}

TBitmapLoader* TLinearBitmap::LoadFromStream(TBaseStream& stream, const std::wstring& ext) {
  TBitmapLoader* loader = BitmapLoaders().FindLoader(Upper(ext));
  Clear();
  try {
    loader->LoadFromStream(stream, Upper(ext), *this);
  } catch (...) {
    Clear();
    throw;
  }
  return loader;
}

TBitmapLoader* TLinearBitmap::SaveToStream(TBaseStream& stream, const std::wstring& ext) {
  TBitmapLoader* saver = BitmapLoaders().FindSaver(Upper(ext));
  saver->SaveToStream(stream, Upper(ext), *this);
  return saver;
}

// ---- codec base

bool TBitmapLoader::CanLoad(const std::wstring& ext) {
  // A substring test, so the extension matches wherever "*.EXT" appears in the filter, including
  // as the start of a longer extension.
  return !ext.empty() && Upper(GetLoadFilter()).find(L"*." + Upper(ext)) != std::wstring::npos;
}

bool TBitmapLoader::CanSave(const std::wstring& ext) {
  return !ext.empty() && Upper(GetSaveFilter()).find(L"*." + Upper(ext)) != std::wstring::npos;
}

namespace {
// Deletes a temporary file when it goes out of scope, whatever happened.
class TTempFile {
 public:
  // CreateTempFile gives the name the same extension, so the codec picked by that extension can
  // still handle the file.
  explicit TTempFile(const std::wstring& ext) : name_(CreateTempFile(ext)) {}
  ~TTempFile() { rtl::RemoveFile(name_); }
  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
};

// A codec that overrides neither pair would turn each into the other for
// ever: the second turn raises instead.
thread_local int baseDepth = 0;
class TBaseTurn {
 public:
  // The depth is per thread. For a codec that overrides neither pair, base LoadFromFile raises the
  // depth to 1 and calls base LoadFromStream, which raises it to 2; the nested LoadFromFile call
  // then raises here because the depth is already 2.
  TBaseTurn() {
    if (baseDepth >= 2) throw EUnsupportedFileFormat(L"Unsupported file format");
    ++baseDepth;
  }
  ~TBaseTurn() { --baseDepth; }
};
}  // namespace

void TBitmapLoader::LoadFromStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap) {
  TBaseTurn turn;
  TTempFile temp(ext);
  {
    // Everything the stream holds goes into the file: nothing is cut off.
    TFileStream file(temp.Name(), fsWrite | fsShareRead);
    file.CopyFrom(stream);
  }
  // The write stream's scope has ended, so the file is closed and complete before it is opened
  // again for reading.
  LoadFromFile(temp.Name(), ext, bitmap);
}

void TBitmapLoader::SaveToStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap) {
  TBaseTurn turn;
  TTempFile temp(ext);
  SaveToFile(temp.Name(), ext, bitmap);
  // file is declared after temp, so it is closed before temp's destructor removes the file.
  TFileStream file(temp.Name(), fsRead | fsShareRead);
  stream.CopyFrom(file);
}

void TBitmapLoader::LoadFromFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) {
  TBaseTurn turn;
  TFileStream file(fileName, fsRead | fsShareRead);
  LoadFromStream(file, ext, bitmap);
}

void TBitmapLoader::SaveToFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) {
  TBaseTurn turn;
  try {
    // fsCreateAlways empties an existing file first; on failure the catch below deletes the file,
    // even one that existed before the call.
    TFileStream file(fileName, fsRead | fsWrite | fsCreateAlways | fsShareRead);
    SaveToStream(file, ext, bitmap);
  } catch (...) {
    // No half-written file is left behind.
    rtl::RemoveFile(fileName);
    throw;
  }
}

// ---- registry

void TBitmapLoaders::Remove(TBitmapLoader* loader) {
  // Removes every occurrence of the pointer; the codec itself is not destroyed, because the
  // registry owns none of them.
  items_.erase(std::remove(items_.begin(), items_.end(), loader), items_.end());
}

// Searches in registration order; the first codec whose CanLoad accepts the extension wins.
TBitmapLoader* TBitmapLoaders::FindLoader(const std::wstring& ext) const {
  const std::wstring e = Upper(ext);
  for (TBitmapLoader* l : items_)
    if (l->CanLoad(e)) return l;
  throw EUnsupportedFileFormat(L"Unsupported file format: " + e);
}

TBitmapLoader* TBitmapLoaders::FindSaver(const std::wstring& ext) const {
  const std::wstring e = Upper(ext);
  for (TBitmapLoader* l : items_)
    if (l->CanSave(e)) return l;
  throw EUnsupportedFileFormat(L"Unsupported file format: " + e);
}

TBitmapLoaders& BitmapLoaders() {
  // Built once on first use; later Add and Remove calls change this single instance.
  static TBitmapLoaders loaders = [] {
    TBitmapLoaders l;
    l.Add(&PCXLoader());
    return l;
  }();
  return loaders;
}

void RegisterBitmapLoader(TBitmapLoader* loader) { BitmapLoaders().Add(loader); }

void UnregisterBitmapLoader(TBitmapLoader* loader) { BitmapLoaders().Remove(loader); }

}  // namespace linear
