/*
 * Reads, decodes and encodes MAG files as plain byte buffers. ReadMagInfo checks the signature,
 * finds the comment and the MAG header, derives the word-aligned size and checks that each data
 * block lies inside the file. DecodeMag walks the rows keeping one flag byte per two pixel words
 * from row to row; wherever flag A has a set bit it XORs in a flag B byte, and each word is either
 * taken fresh from the pixel data or copied from an earlier position. EncodeMag does the reverse:
 * it picks a matching copy flag for each word and writes a header whose block offsets count from
 * the MAG header's start.
 */
#include "formats/mag/MagTypes.h"
#include "lib/rtl/PictureTooLarge.h"

#include <algorithm>
#include <cstring>

namespace mag {

namespace {

// Upper bound on Width × Height, checked before any buffer is sized from the header.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Little-endian reads and writes; Put16 keeps only the low 16 bits of v.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The block [Offset, Offset + Size) from the MAG header must lie in the file.
void CheckBlock(const TMagInfo& info, size_t fileSize, uint32_t offset, uint64_t size, const wchar_t* what) {
  // Both sums are done in 64 bits, so an offset and a size near 4 GiB cannot wrap. A block
  // starting exactly at the end of the file passes only when its size is 0.
  const uint64_t start = uint64_t{info.MagHeaderAt} + offset;
  if (start > fileSize || start + size > fileSize) throw EMagError(std::wstring(what) + L" out of file");
}

// Bits of flag A, bytes of flag B and words of the pixel data, each giving 0
// once its data has run out.
class TReader {
 public:
  TReader(const uint8_t* data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}
  uint8_t Byte() { return pos_ < end_ ? data_[pos_++] : 0; }
  void Word(uint8_t* out) {
    out[0] = Byte();
    out[1] = Byte();
  }
  // Takes bits most significant first, matching the 0x80 >> (bit % 8) order of EncodeMag. Past the
  // end each new byte is 0, so flag A then reports no change.
  bool Bit() {
    if (bit_ == 0) {
      cur_ = Byte();
      bit_ = 8;
    }
    --bit_;
    return (cur_ >> bit_) & 1;
  }

 private:
  const uint8_t* data_;
  size_t pos_, end_;
  uint8_t cur_ = 0;
  int bit_ = 0;
};

}  // namespace

TMagInfo ReadMagInfo(const uint8_t* data, size_t size) {
  TMagInfo info;
  // The 8-byte signature must open a buffer of at least 32 bytes.
  if (size < kFileHeaderSize || std::memcmp(data, kSignature, 8) != 0) throw EMagError(L"is not MAG.");
  std::memcpy(info.FileHeader, data, kFileHeaderSize);
  info.UserName.assign(reinterpret_cast<const char*>(data + 13), 18);
  // The search starts at offset 32, and the comment is everything up to the first 0x1A.
  const void* eoc = std::memchr(data + kFileHeaderSize, kEndOfComment, size - kFileHeaderSize);
  if (!eoc) throw EMagError(L"no end of comment");
  const size_t eocAt = static_cast<size_t>(static_cast<const uint8_t*>(eoc) - data);
  info.Comment.assign(reinterpret_cast<const char*>(data + kFileHeaderSize), eocAt - kFileHeaderSize);
  // The MAG header begins at the first zero byte after the comment.
  const void* zero = std::memchr(data + eocAt + 1, 0, size - eocAt - 1);
  if (!zero) throw EMagError(L"no MAG header");
  info.MagHeaderAt = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
  // The whole 32-byte header must fit after the zero byte that starts it; EncodeMag writes that
  // zero as the header's first byte.
  if (info.MagHeaderAt + kMagHeaderSize > size) throw EMagError(L"MAG header out of file");
  const uint8_t* h = data + info.MagHeaderAt;
  std::memcpy(info.MagHeader, h, kMagHeaderSize);

  const uint8_t mode = h[3];
  // Bit 7 of the mode byte selects 256 colours, and bit 0 is kept as Flag.
  info.Mode = (mode & 0x80) ? 1 : 0;
  info.Flag = mode & 1;
  const uint16_t x1 = U16(h + 4), y1 = U16(h + 6), x2 = U16(h + 8), y2 = U16(h + 10);
  if (x2 < x1 || y2 < y1) throw EMagError(L"invalid picture size");
  const int n = info.Mode ? 4 : 8;
  info.Top = y1;
  info.Left = static_cast<uint16_t>(x1 - x1 % n);
  // n is the pixels per 16-bit word. Example at 16 colours with x1 = 3 and x2 = 20: Left = 0 and
  // Width = 2 × 8 + 8 − 1 − 0 + 1 = 24, which is three words, from the word holding x1 to the one
  // holding x2.
  info.Width = (x2 / n) * n + n - 1 - info.Left + 1;
  info.Height = y2 - y1 + 1;
  // The product is taken in 64 bits, because it later sizes the decode buffer.
  if (int64_t{info.Width} * info.Height > kMaxPixels) throw ETooLarge<EMagError>(L"picture too large");

  const uint32_t flagA = U32(h + 12), flagB = U32(h + 16), flagBSize = U32(h + 20), pixelsAt = U32(h + 24),
                 pixelsSize = U32(h + 28);
  // The palette follows the header directly, 3 bytes per colour. Flag A has no stored size, so
  // only its start is checked.
  CheckBlock(info, size, kMagHeaderSize, uint64_t(info.Colors()) * 3, L"palette");
  CheckBlock(info, size, flagA, 0, L"flag A");
  CheckBlock(info, size, flagB, flagBSize, L"flag B");
  CheckBlock(info, size, pixelsAt, pixelsSize, L"pixel data");
  return info;
}

// Rows are decoded top first into Pixels. Every copy source, whether a row above or a word to the
// left in the same row, is therefore already final when it is read.
void DecodeMag(const uint8_t* data, size_t size, const TMagInfo& info, uint8_t* pixels, RGBQUAD* palette) {
  const uint8_t* h = data + info.MagHeaderAt;
  const uint8_t* pal = h + kMagHeaderSize;
  for (int i = 0; i < info.Colors(); ++i)
    palette[i] = RGBQUAD{pal[i * 3 + 2], pal[i * 3], pal[i * 3 + 1], 0};  // stored green, red, blue

  const size_t base = info.MagHeaderAt;
  const uint32_t flagBAt = U32(h + 16), flagBSize = U32(h + 20), pixelsAt = U32(h + 24), pixelsSize = U32(h + 28);
  // Flag A has no size of its own: it may run up to the end of the file.
  TReader flagA(data, base + U32(h + 12), size);
  TReader flagB(data, base + flagBAt, base + flagBAt + flagBSize);
  TReader words(data, base + pixelsAt, base + pixelsAt + pixelsSize);

  const size_t rowBytes = info.RowBytes();
  const int32_t wordsPerRow = static_cast<int32_t>(rowBytes / 2);
  // There is one flag byte per two words, and the array persists across rows, so a flag stays in
  // force until flag A marks a change. Widths are multiples of 8 or 4 pixels, so wordsPerRow is
  // even. Example: 24 pixels at 16 colours give 12 row bytes, 6 words and 3 flag bytes.
  std::vector<uint8_t> flags(static_cast<size_t>(wordsPerRow / 2), 0);
  for (int32_t y = 0; y < info.Height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    for (size_t i = 0; i < flags.size(); ++i) {
      // A set flag-A bit XORs the next flag-B byte into this flag byte.
      if (flagA.Bit()) flags[i] ^= flagB.Byte();
      for (int half = 0; half < 2; ++half) {
        // The high nibble governs the left word and the low nibble the right one.
        const int flag = half == 0 ? flags[i] >> 4 : flags[i] & 15;
        const int32_t x = static_cast<int32_t>(i * 2 + half);
        uint8_t* word = row + x * 2;
        // Flag 0 takes a new word from the pixel data. Flags 1–15 copy the word kDx words left and
        // kDy rows up; for example, flag 5 copies from one word left and one row up.
        if (flag == 0) {
          words.Word(word);
        } else {
          const int32_t sy = y - kDy[flag], sx = x - kDx[flag];
          if (sy < 0 || sx < 0) {
            word[0] = word[1] = 0;
          } else {
            const uint8_t* from = pixels + static_cast<size_t>(sy) * rowBytes + sx * 2;
            word[0] = from[0];
            word[1] = from[1];
          }
        }
      }
    }
  }
}

// Row must keep each returned row valid while the next 16 rows are requested, since up to 17 row
// pointers are held at once.
std::vector<uint8_t> EncodeMag(const TMagSource& s) {
  const int n = s.Mode ? 4 : 8;
  if (s.Width < n || s.Width % n != 0 || s.Height < 1 || !s.Row) throw EInvalidMagOperation(L"not have DIB");
  if (int64_t{s.Left} + s.Width - 1 > 0xFFFF || int64_t{s.Top} + s.Height - 1 > 0xFFFF)
    throw EInvalidMagOperation(L"range over");
  const int colors = s.Mode ? 256 : 16;
  const size_t rowBytes = static_cast<size_t>(s.Width) * (s.Mode ? 8 : 4) / 8;
  const int32_t wordsPerRow = static_cast<int32_t>(rowBytes / 2);
  const int32_t flagBytesPerRow = wordsPerRow / 2;
  // One flag-A bit per flag byte, rounded up to whole bytes and then to an even count.
  const uint64_t flagABits = uint64_t(flagBytesPerRow) * s.Height;
  // Example: 3 flag bytes per row over 3 rows give 9 bits, which is 2 bytes. 1 flag byte over 1
  // row gives 1 byte, padded to 2.
  size_t flagASize = static_cast<size_t>((flagABits + 7) / 8);
  flagASize += flagASize & 1;

  // File header, comment, end of comment.
  std::vector<uint8_t> out;
  // Only a capacity hint; the pixel words take at most Width × Height bytes.
  out.reserve(kFileHeaderSize + s.Comment.size() + 2 + kMagHeaderSize + static_cast<size_t>(s.Mode ? 768 : 48) +
              flagASize + static_cast<size_t>(s.Width) * static_cast<size_t>(s.Height));
  // The 32-byte file header starts as spaces, so byte 12 and any unused user-name bytes stay 0x20.
  out.assign(kFileHeaderSize, 0x20);
  std::memcpy(out.data(), kSignature, 8);
  std::memcpy(out.data() + 8, "rixP", 4);
  std::memcpy(out.data() + 13, s.UserName.data(), std::min<size_t>(s.UserName.size(), 18));
  for (char c : s.Comment) out.push_back(static_cast<uint8_t>(c));
  // Example with a 4-byte comment: 32 + 4 + 1 pad + 1 = 38 bytes.
  if (s.Comment.size() % 2 == 0) out.push_back(0x20);  // header, comment and 0x1A of even length
  out.push_back(kEndOfComment);

  // Flags, change bytes and pixel words.
  std::vector<uint8_t> flagA(flagASize, 0), flagB, words;
  std::vector<uint8_t> prevFlags(static_cast<size_t>(flagBytesPerRow), 0);
  std::vector<const uint8_t*> rows(17, nullptr);  // rows y, y-1, ... y-16
  uint64_t bit = 0;
  for (int32_t y = 0; y < s.Height; ++y) {
    // Shifting keeps rows[k] at row y − k. Rows above the picture stay null and are never read,
    // because fits rejects y < kDy.
    for (int k = 16; k > 0; --k) rows[k] = rows[k - 1];
    rows[0] = s.Row(y);
    const uint8_t* row = rows[0];
    for (int32_t i = 0; i < flagBytesPerRow; ++i, ++bit) {
      int pair[2];
      for (int half = 0; half < 2; ++half) {
        const int32_t x = i * 2 + half;
        const uint8_t* word = row + x * 2;
        auto fits = [&](int f) {
          if (y < kDy[f] || x < kDx[f]) return false;
          const uint8_t* from = rows[kDy[f]] + (x - kDx[f]) * 2;
          return from[0] == word[0] && from[1] == word[1];
        };
        const int previous = half == 0 ? prevFlags[i] >> 4 : prevFlags[i] & 15;
        int flag = 0;
        // Keeping the previous flag while it still matches leaves the XOR change at 0, so no
        // flag-B byte is spent. Otherwise the lowest matching flag wins.
        if (previous != 0 && fits(previous)) {
          flag = previous;
        } else {
          for (int f = 1; f < 16 && flag == 0; ++f)
            if (fits(f)) flag = f;
        }
        // When nothing matches, the word itself goes to the pixel data, in the order DecodeMag
        // reads it.
        if (flag == 0) words.insert(words.end(), word, word + 2);
        pair[half] = flag;
      }
      const uint8_t next = static_cast<uint8_t>(pair[0] << 4 | pair[1]);
      // A nonzero change sets this flag byte's flag-A bit and appends the XOR to flag B. The
      // decoder applies the same XOR to its own flags carried from the previous row.
      const uint8_t change = prevFlags[i] ^ next;
      prevFlags[i] = next;
      if (change) {
        flagA[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        flagB.push_back(change);
      }
    }
  }

  std::vector<uint8_t> header(kMagHeaderSize, 0);
  uint8_t* h = header.data();
  // h[0] stays 0, which is how ReadMagInfo finds the header right after the comment.
  h[3] = static_cast<uint8_t>((s.Mode ? 0x80 : 0) | (s.Flag & 1));
  Put16(h + 4, s.Left);
  Put16(h + 6, s.Top);
  Put16(h + 8, static_cast<uint32_t>(s.Left + s.Width - 1));
  Put16(h + 10, static_cast<uint32_t>(s.Top + s.Height - 1));
  // Offsets count from the MAG header: the palette follows it, then flag A, flag B and the pixel
  // words, in this order.
  const uint32_t flagAAt = static_cast<uint32_t>(kMagHeaderSize + colors * 3);
  const uint32_t flagBAt = flagAAt + static_cast<uint32_t>(flagASize);
  const uint32_t pixelsAt = flagBAt + static_cast<uint32_t>(flagB.size());
  Put32(h + 12, flagAAt);
  Put32(h + 16, flagBAt);
  Put32(h + 20, static_cast<uint32_t>(flagB.size()));
  Put32(h + 24, pixelsAt);
  Put32(h + 28, static_cast<uint32_t>(words.size()));
  out.insert(out.end(), header.begin(), header.end());
  for (int i = 0; i < colors; ++i) {
    // Entries are stored as green, red, blue; palette entries beyond PaletteCount are written
    // black.
    const RGBQUAD c = i < s.PaletteCount ? s.Palette[i] : RGBQUAD{0, 0, 0, 0};
    out.insert(out.end(), {c.rgbGreen, c.rgbRed, c.rgbBlue});
  }
  out.insert(out.end(), flagA.begin(), flagA.end());
  out.insert(out.end(), flagB.begin(), flagB.end());
  out.insert(out.end(), words.begin(), words.end());
  return out;
}

}  // namespace mag
