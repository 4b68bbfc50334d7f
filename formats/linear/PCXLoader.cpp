/*
 * Reads and writes PCX pictures for the linear bitmap library. Loading pulls bytes through
 * TByteSource, which reads the stream in 64 KiB pieces with the stream's short-read check off. It
 * checks the 128-byte header and refuses data too short for the picture's size before allocating.
 * It then decodes runs into the bitmap, either one plane laid down in order or three colour planes
 * interleaved into pixels, and for one plane looks for a palette after the data. Saving converts
 * 16-bit grey and 32-bit pictures first, then writes the header, each row through EncodeRuns, and
 * for 8-bit the palette, all through a write buffer flushed at the end.
 */
#include "formats/linear/PCXLoader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace linear {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 12;
constexpr int kMaxRun = 63;
// Saving refuses any side above this, since the header keeps the last column and row in signed
// 16-bit fields.
constexpr int32_t kMaxSide = 32767;  // the header's signed 16-bit fields

// Little-endian and signed: bytes 0x34 0x12 give 0x1234, and bytes 0xFF 0xFF give -1.
int16_t Int16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void PutInt16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Bytes of a stream in large pieces, without a check of its own.
class TByteSource {
 public:
  explicit TByteSource(TBaseStream& s) : s_(s), buf_(new uint8_t[kPiece]) {}
  // Bytes read from the stream and not yet taken.
  size_t Buffered() const { return end_ - pos_; }
  bool Next(uint8_t& b) {
    if (pos_ == end_ && !Refill()) return false;
    b = buf_[pos_++];
    return true;
  }
  // Up to Count bytes; returns how many came.
  size_t Take(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (pos_ == end_ && !Refill()) break;
      const size_t n = std::min(count - done, end_ - pos_);
      std::memcpy(out + done, buf_.get() + pos_, n);
      pos_ += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr size_t kPiece = 65536;
  // The check is off during the read because a full piece comes short at the end of the data. It
  // is put back on every path, an exception included. Returns false when nothing more came.
  bool Refill() {
    const bool check = s_.ShortReadCheck;
    s_.SetShortReadCheck(false);
    try {
      end_ = s_.Read(buf_.get(), kPiece);
    } catch (...) {
      s_.SetShortReadCheck(check);
      throw;
    }
    s_.SetShortReadCheck(check);
    pos_ = 0;
    return end_ > 0;
  }
  TBaseStream& s_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0, end_ = 0;
};

[[noreturn]] void Unsupported() { throw ELinearBitmap(L"Unsupported file format"); }
[[noreturn]] void ShortData() { throw EInOutError(L"Read less than expected"); }

// Appends the run-length form of N bytes taken every Step bytes from Src.
void EncodeRuns(const uint8_t* src, int32_t n, int step, std::vector<uint8_t>& out) {
  int32_t i = 0;
  // Runs stop at 63 because the count has six bits, and they never cross N, so each call encodes
  // one plane of one row on its own.
  while (i < n) {
    const uint8_t v = src[static_cast<size_t>(i) * step];
    int run = 1;
    while (run < kMaxRun && i + run < n && src[static_cast<size_t>(i + run) * step] == v) ++run;
    // A single byte below 0xC0 is written as itself. A longer run, or any byte with both top bits
    // set (which would read back as a count), becomes 0xC0|run and the value. Three 0x07 give 0xC3
    // 0x07; one 0xC8 gives 0xC1 0xC8.
    if (run == 1 && v < 0xC0) {
      out.push_back(v);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
    }
    i += run;
  }
}

}  // namespace

bool TPCXLoader::CanLoad(const std::wstring& ext) {
  // Case-insensitive match of the extension without a dot: "pcx" and "PCX" pass, ".pcx" does not.
  return ext.size() == 3 && (ext[0] | 0x20) == L'p' && (ext[1] | 0x20) == L'c' && (ext[2] | 0x20) == L'x';
}

bool TPCXLoader::CanSave(const std::wstring& ext) { return CanLoad(ext); }

void TPCXLoader::LoadFromStream(TBaseStream& stream, const std::wstring&, TLinearBitmap& bitmap) {
  TByteSource in(stream);
  uint8_t h[kHeaderSize];
  if (in.Take(h, kHeaderSize) < kHeaderSize) ShortData();
  const int planes = h[65];
  // Only the layout this codec writes is read: the first four header bytes must match it, and
  // there must be one or three planes.
  if (h[0] != 10 || h[1] != 5 || h[2] != 1 || h[3] != 8 || (planes != 1 && planes != 3)) Unsupported();
  const int32_t xmin = Int16At(h + 4), ymin = Int16At(h + 6), xmax = Int16At(h + 8), ymax = Int16At(h + 10);
  const int32_t bytesPerLine = Int16At(h + 66);
  if (bytesPerLine < 1 || ymax < ymin || xmax < xmin) Unsupported();
  // The side fields are inclusive: xmin 0 and xmax 639 give a width of 640.
  const int32_t height = ymax - ymin + 1;
  const int32_t width = xmax - xmin + 1;
  // A run gives at most 63 bytes from 2: a file too short for its size is
  // refused before anything is allocated.
  const int64_t total = int64_t{bytesPerLine} * planes * height;
  const int64_t left = stream.BytesLeft() + static_cast<int64_t>(in.Buffered());
  // With 10 bytes left the limit is (11 / 2) * 63 + 63 = 378 decoded bytes, and any larger total
  // is refused.
  if (total > (left + 1) / 2 * kMaxRun + kMaxRun) ShortData();

  // The bitmap is made bytesPerLine wide because each decoded line fills that many bytes per
  // plane. It is cut to the header's width at the end.
  bitmap.New(bytesPerLine, height, planes == 1 ? lpf8Bit : lpf24Bit);
  uint8_t* map = bitmap.Map;
  // Destination of decoded byte i: one plane fills the rows in order; three
  // planes fill byte 2 (red), 1 (green), 0 (blue) of each pixel of a row.
  int64_t done = 0;
  int32_t x = 0, plane = 0;
  uint8_t* row = map;
  const int64_t rowBytes = int64_t{bytesPerLine} * planes;
  while (done < total) {
    uint8_t b;
    if (!in.Next(b)) ShortData();
    int count = 1;
    // A byte with both top bits set is a count (its low six bits, with 0 read as 1) followed by
    // the value byte. Any other byte is one literal. 0xC5 0x20 gives five bytes of 0x20.
    if ((b & 0xC0) == 0xC0) {
      count = b & 0x3F;
      if (count == 0) count = 1;
      if (!in.Next(b)) ShortData();
    }
    // A run may cross line ends but not the end of the picture.
    if (done + count > total) throw ELinearBitmap(L"Error in bitmap data");
    if (planes == 1) {
      // With one plane, decoded byte i is written at offset i of the map.
      std::memset(map + done, b, static_cast<size_t>(count));
      done += count;
      continue;
    }
    for (int k = 0; k < count; ++k) {
      // x and plane carry from one run to the next, so a run may span plane and row ends.
      row[x * 3 + (2 - plane)] = b;
      if (++x == bytesPerLine) {
        x = 0;
        if (++plane == 3) {
          plane = 0;
          row += rowBytes;
        }
      }
    }
    done += count;
  }

  if (planes == 1) {
    // Grey until a complete palette follows the marker.
    std::memcpy(bitmap.Palette, GrayPalette, 768);
    uint8_t b;
    // Bytes after the picture are scanned for the first marker. If fewer than 768 bytes follow it,
    // the grey palette stays.
    while (in.Next(b)) {
      if (b != kPaletteMarker) continue;
      uint8_t rgb[768];
      if (in.Take(rgb, 768) == 768)
        for (int i = 0; i < 256; ++i) {
          // Each file entry is reversed into the bitmap's palette: file byte 0 of an entry goes to
          // byte 2.
          bitmap.Palette[i * 3] = rgb[i * 3 + 2];
          bitmap.Palette[i * 3 + 1] = rgb[i * 3 + 1];
          bitmap.Palette[i * 3 + 2] = rgb[i * 3];
        }
      break;
    }
  }
  // Drops the columns past the header's width that padded each line.
  bitmap.Resize(width, height, 0, 0, 0);
}

void TPCXLoader::SaveToStream(TBaseStream& stream, const std::wstring&, TLinearBitmap& source) {
  if (!source.Present) throw ELinearBitmap(L"Invalid bitmap size");
  if (source.Width > kMaxSide || source.Height > kMaxSide) throw ELinearBitmap(L"Invalid bitmap size");
  TLinearBitmap converted;
  const TLinearBitmap* bitmap = &source;
  // 16-bit grey becomes 8-bit and 32-bit becomes 24-bit in a copy, so the caller's bitmap stays as
  // it was.
  if (source.PixelFormat == lpf16BitGray || source.PixelFormat == lpf32Bit) {
    converted.Assign(source);
    converted.SetPixelFormat(source.PixelFormat == lpf32Bit ? lpf24Bit : lpf8Bit);
    bitmap = &converted;
  }
  const bool indexed = bitmap->PixelFormat == lpf8Bit;
  const int32_t w = bitmap->Width, hgt = bitmap->Height;

  // No read buffer and the default write buffer; the stream is not taken over.
  TBufferedStream out(0, &stream, -1);
  uint8_t h[kHeaderSize] = {};
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  // The first column and row stay 0, so these hold width - 1 and height - 1, which the loader
  // turns back into the same size.
  PutInt16(h + 8, w - 1);
  PutInt16(h + 10, hgt - 1);
  PutInt16(h + 12, 96);
  PutInt16(h + 14, 96);
  h[65] = indexed ? 1 : 3;
  // Each line is written with exactly width bytes per plane, which the loader reads as
  // bytesPerLine.
  PutInt16(h + 66, w);
  out.Write(h, kHeaderSize);

  std::vector<uint8_t> line;
  // A line can grow to two bytes for each input byte when every byte needs a count.
  line.reserve(static_cast<size_t>(w) * 3 * 2 + 16);
  for (int32_t y = 0; y < hgt; ++y) {
    line.clear();
    const uint8_t* row = bitmap->ScanLine(y);
    if (indexed) {
      EncodeRuns(row, w, 1, line);
    } else {
      // Red (byte 2) first, then green, then blue, the order in which the loader fills them back.
      EncodeRuns(row + 2, w, 3, line);
      EncodeRuns(row + 1, w, 3, line);
      EncodeRuns(row, w, 3, line);
    }
    out.Write(line.data(), line.size());
  }
  if (indexed) {
    // The marker followed by 768 palette bytes, reversed back to file order.
    uint8_t tail[769];
    tail[0] = kPaletteMarker;
    for (int i = 0; i < 256; ++i) {
      tail[1 + i * 3] = bitmap->Palette[i * 3 + 2];
      tail[2 + i * 3] = bitmap->Palette[i * 3 + 1];
      tail[3 + i * 3] = bitmap->Palette[i * 3];
    }
    out.Write(tail, sizeof tail);
  }
  // Flushed here so that a write error raises, because the buffer's destructor swallows it.
  out.Flush();
}

TPCXLoader& PCXLoader() {
  // Built on the first call and shared by every caller after it.
  static TPCXLoader loader;
  return loader;
}

}  // namespace linear
