/*
 * Decodes BI_RLE8 and BI_RLE4 streams into new uncompressed rows and encodes uncompressed 8- and
 * 4-bit rows back into such streams. DecodeRLE reads the stream two bytes at a time, handling
 * encoded runs and the escape codes, and places pixels through TPixelSink. Encoding goes from
 * EncodeConverter to DwEncodeRLE to EncodeRow, which splits each row into runs and literal
 * stretches and hands them to TRLEWriter. The writer appends codes into a fixed buffer and checks
 * its capacity before each code. EncodeConverter sizes that buffer at the uncompressed size, so an
 * encoding that would be larger fails rather than grows.
 */
#include "dib/DwDIBRLE.h"

#include <cstring>
#include <memory>

using namespace dwconv;

namespace {

// ---- decoders

// Writes pixels into the rows of the new bits. RLE8 stores bytes; RLE4 nibbles,
// where a high nibble clears the low one of its byte and a low nibble keeps the high one.
template <bool Rle4>
struct TPixelSink {
  uint8_t* Bits;
  uint64_t RowSize;
  // The row starts at row * RowSize from the first stored row. In RLE4, pixel 5 lands in the low
  // nibble of byte 2.
  void Put(uint64_t row, uint64_t x, unsigned v) const {
    uint8_t* r = Bits + row * RowSize;
    if (!Rle4) {
      r[x] = uint8_t(v);
    } else if ((x & 1) == 0) {
      r[x >> 1] = uint8_t(v << 4);
    } else {
      r[x >> 1] = uint8_t((r[x >> 1] & 0xF0) | v);
    }
  }
};

template <bool Rle4>
void DecodeRLE(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, const wchar_t* who, const int (&codes)[4]) {
  const WORD bits = Rle4 ? 4 : 8;
  const DWORD compression = Rle4 ? BI_RLE4 : BI_RLE8;
  if (src.Header.biBitCount != bits || src.Header.biCompression != compression) {
    throw EDwDIBBadDIBType(Msg(who, L"Invalid Bitcount & Compression Combination"));
  }
  const TGeometry g = StreamGeometry(src, bits, who);
  TNewBits nb(g.RowSize * g.Rows, fm, who);
  // Pixels the stream never writes are 0: new bits always start cleared.

  auto fail = [&](int check) -> void {
    throw EDwDIBInvalidDIB(Msg(who, (L"Bad RLE Data " + std::to_wstring(codes[check])).c_str()));
  };
  const TPixelSink<Rle4> sink{nb.Bits(), g.RowSize};
  // RLE4 codes fill whole bytes, so the limit is the width rounded up to even. With width 5, x may
  // reach 6, which lets a run of 2 fill the last byte's spare nibble.
  const uint64_t limit = Rle4 ? (uint64_t(g.Width) + 1) & ~uint64_t(1) : g.Width;
  const uint64_t height = g.Rows;
  const uint8_t* p = src.Bits;
  const uint8_t* const end = src.Bits + src.BitsSize;
  uint64_t x = 0, row = 0;
  // Every read is bounded by the stream; a stream that ends without the
  // end-of-bitmap code keeps what was decoded up to there.
  while (end - p >= 2) {
    // A non-zero count is an encoded run of count pixels of second. In RLE4 the run alternates
    // second's high and low nibble, so 05 3A gives 3 A 3 A 3.
    const unsigned count = p[0], second = p[1];
    p += 2;
    if (count > 0) {
      if (x + count > limit || row >= height) fail(3);
      for (unsigned i = 0; i < count; ++i, ++x) {
        sink.Put(row, x, Rle4 ? ((i & 1) ? second & 0x0F : second >> 4) : second);
      }
    } else if (second == 0) {
      // Row may reach height here, because an end-of-line after the last row is normal. Any pixel
      // code after that fails through its row >= height check.
      x = 0;
      if (++row > height) fail(0);
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      // A delta whose two offset bytes are missing ends decoding the same way the end of the
      // stream does.
      if (end - p < 2) break;
      x += p[0];
      row += p[1];
      p += 2;
      if (x > limit || row > height) fail(1);
    } else {
      const unsigned n = second;
      if (x + n > limit || row >= height) fail(2);
      // Absolute data is padded to a 16-bit boundary. RLE8 n=3 uses 3 bytes plus 1 pad. RLE4 n=5
      // uses 3 bytes, padded to 4 by (5+3)/4*2.
      const uint64_t dataBytes = Rle4 ? (n + 1) / 2 : n;
      const uint64_t padded = Rle4 ? (uint64_t(n) + 3) / 4 * 2 : (uint64_t(n) + 1) & ~uint64_t(1);
      const uint64_t avail = uint64_t(end - p);
      // A run cut short by the end of the data stores the pixels that are there.
      const uint64_t have = dataBytes <= avail ? n : (Rle4 ? avail * 2 : avail);
      for (uint64_t i = 0; i < have; ++i, ++x)
        sink.Put(row, x, Rle4 ? ((i & 1) ? p[i >> 1] & 0x0F : p[i >> 1] >> 4) : p[i]);
      if (padded > avail) break;
      p += padded;
    }
  }
  nb.Finish(src, dest, bits);
}

// Index 0 reports end-of-line past the last row, 1 a delta, 2 an absolute run and 3 an encoded
// run. RLE4 uses 5 to 8 so the two formats give distinct numbers.
constexpr int kCodes8[4] = {1, 2, 3, 4};
constexpr int kCodes4[4] = {5, 6, 7, 8};

// ---- encoder

class TRLEWriter {
 public:
  TRLEWriter(uint8_t* out, size_t capacity, bool rle4, uint64_t width, const wchar_t* who)
      : out_(out), capacity_(capacity), rle4_(rle4), width_(width), who_(who) {}

  size_t Size() const { return pos_; }
  void BeginRow() { written_ = 0; }

  // Each Reserve asks for 4 bytes beyond the code itself, so the row's end-of-line and the
  // end-of-bitmap always fit. A run therefore needs its 2 bytes plus 4.
  void Run(unsigned units, uint8_t value) {
    Reserve(6);
    Put(uint8_t(PixelCount(units)));
    Put(value);
  }
  void Literal(const uint8_t* units, unsigned n) {
    Reserve(2 * ((uint64_t(n) + 1) / 2) + 6);
    // Absolute mode needs at least 3 pixels, because 00 00, 00 01 and 00 02 are escapes. A single
    // unit (2 pixels in RLE4) or two RLE8 pixels are written as runs of one unit each.
    if (n == 1 || (!rle4_ && n == 2)) {
      for (unsigned i = 0; i < n; ++i) {
        Put(uint8_t(PixelCount(1)));
        Put(units[i]);
      }
      return;
    }
    Put(0);
    Put(uint8_t(PixelCount(n)));
    for (unsigned i = 0; i < n; ++i) Put(units[i]);
    if (n & 1) Put(0);
  }
  void EndOfLine() {
    // Reserves its own 2 bytes plus the 2 of the end-of-bitmap that follows last.
    Reserve(4);
    Put(0);
    Put(0);
  }
  void EndOfBitmap() {
    Reserve(2);
    Put(0);
    Put(1);
  }

 private:
  // RLE8 counts pixels one per unit; RLE4 two per unit, clipped to what is left of the row.
  unsigned PixelCount(unsigned units) {
    if (!rle4_) return units;
    // For example, width 5 and 3 units give 6 pixels, which written_ clips to 5 so the count never
    // passes the row's end.
    uint64_t n = uint64_t(units) * 2;
    if (written_ + n > width_) n = width_ - written_;
    written_ += n;
    return unsigned(n);
  }
  void Reserve(uint64_t bytes) {
    if (capacity_ - pos_ < bytes) throw EDwDIBCompressionFailed(Msg(who_, L"Compression Failed"));
  }
  void Put(uint8_t b) { out_[pos_++] = b; }

  uint8_t* out_;
  size_t capacity_;
  size_t pos_ = 0;
  bool rle4_;
  uint64_t width_;
  uint64_t written_ = 0;
  const wchar_t* who_;
};

// OneHeld holds one unit at lit[0]. Run counts repeats of lit[0]. Literal collects litCount units,
// each differing from the one before.
enum class TState { OneHeld, Run, Literal };

// Units 5 5 5 7 8 8 in RLE8 become 03 05, 01 07, 02 08, then 00 00. Limit caps both run and
// literal lengths at one count byte's worth of units.
void EncodeRow(TRLEWriter& w, const uint8_t* units, uint64_t count, unsigned limit) {
  w.BeginRow();
  // The literal list lives in the row itself: it is always a stretch of consecutive units.
  const uint8_t* lit = units;
  unsigned litCount = 1, run = 0;
  TState state = TState::OneHeld;
  for (uint64_t k = 1; k < count; ++k) {
    const uint8_t u = units[k];
    switch (state) {
      case TState::OneHeld:
        if (u == lit[0]) {
          run = 2;
          state = TState::Run;
        } else {
          litCount = 2;
          state = TState::Literal;
        }
        break;
      case TState::Run:
        if (u == lit[0] && run < limit) {
          ++run;
        } else {
          w.Run(run, lit[0]);
          lit = units + k;
          litCount = 1;
          state = TState::OneHeld;
        }
        break;
      case TState::Literal:
        if (u != lit[litCount - 1]) {
          if (litCount < limit) {
            ++litCount;
          } else {
            w.Literal(lit, litCount);
            lit = units + k;
            litCount = 1;
            state = TState::OneHeld;
          }
        } else {
          // A repeat of the last literal unit cuts the literal one short. That unit then starts a
          // run of 2.
          w.Literal(lit, litCount - 1);
          lit = units + k - 1;
          run = 2;
          state = TState::Run;
        }
        break;
    }
  }
  // The held unit, run or literal left at the row's end is flushed before the end-of-line.
  switch (state) {
    case TState::OneHeld: w.Run(1, lit[0]); break;
    case TState::Run: w.Run(run, lit[0]); break;
    case TState::Literal: w.Literal(lit, litCount); break;
  }
  w.EndOfLine();
}

template <bool Rle4>
void EncodeConverter(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, const wchar_t* who) {
  const WORD bits = Rle4 ? 4 : 8;
  if (src.Header.biBitCount != bits || src.Header.biCompression != BI_RGB) {
    throw EDwDIBBadDIBType(Msg(who, L"Invalid Bitcount & Compression Combination"));
  }
  const TGeometry g = SourceGeometry(src, bits, who);
  // The uncompressed size is the most the stream may take. A longer encoding raises
  // EDwDIBCompressionFailed.
  const uint64_t capacity = g.RowSize * g.Rows;
  std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(capacity)]);
  const size_t size = DwEncodeRLE(src, Rle4, work.get(), size_t(capacity), who);
  TNewBits nb(size, fm, who);
  std::memcpy(nb.Bits(), work.get(), size);
  nb.Finish(src, dest, bits);
  // The stream runs bottom row first, so the height is stored positive, as bottom-up RLE bits
  // need.
  const int64_t h = dest.Header.biHeight;
  dest.Header.biHeight = LONG(h < 0 ? -h : h);
  dest.Header.biCompression = Rle4 ? BI_RLE4 : BI_RLE8;
  dest.Header.biSizeImage = DWORD(size);
}

}  // namespace

size_t DwEncodeRLE(const TDwDIBInfos& src, bool rle4, uint8_t* out, size_t capacity, const wchar_t* who) {
  const TGeometry g = SourceGeometry(src, rle4 ? 4 : 8, who);
  const uint64_t units = rle4 ? (uint64_t(g.Width) + 1) / 2 : g.Width;
  // RLE4 caps units at 127 so that 2 * 127 = 254 pixels still fit the count byte.
  const unsigned limit = rle4 ? 127 : 255;
  const bool topDown = src.Header.biHeight < 0;
  TRLEWriter w(out, capacity, rle4, g.Width, who);
  // Bottom row of the picture first: storage order for bottom-up bits, reversed for top-down ones.
  for (uint32_t k = 0; k < g.Rows; ++k) {
    // With 3 top-down rows, storage rows 2, 1, 0 are encoded in that order.
    const uint32_t y = topDown ? g.Rows - 1 - k : k;
    EncodeRow(w, src.Bits + y * g.RowSize, units, limit);
  }
  w.EndOfBitmap();
  return w.Size();
}

void Convert8BitRLETo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  DecodeRLE<false>(src, dest, fm, L"Convert8BitRLETo8BitRGB", kCodes8);
}
void Convert4BitRLETo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  DecodeRLE<true>(src, dest, fm, L"Convert4BitRLETo4BitRGB", kCodes4);
}
void Convert8BitRGBTo8BitRLE(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  EncodeConverter<false>(src, dest, fm, L"Convert8BitRGBTo8BitRLE");
}
void Convert4BitRGBTo4BitRLE(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  EncodeConverter<true>(src, dest, fm, L"Convert4BitRGBTo4BitRLE");
}
