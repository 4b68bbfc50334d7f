/*
 * Decodes a PNG stream into a THvlImage. Decode reads the signature and then one chunk at a time.
 * ChunkLength holds what is left of the current chunk, and whatever a handler leaves unread is
 * skipped with the CRC. Ancillary chunks are only taken between IHDR and the end of the image
 * data. The first IDAT makes ReadImage set up zlib, create the bitmap and run DecodePasses.
 * DecodePasses gets the filtered rows either in one piece from InflateWhole or row by row from
 * InflateRow, which pulls further IDAT chunks through FeedIDAT; it then unfilters, converts and
 * places each row.
 */
#include "formats/png/HvlPNGRead.h"

#include <zlib.h>
#ifdef RV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "formats/png/PngPaeth.h"
#include "formats/png/SFunc.h"
#include "lib/rtl/PictureTooLarge.h"

namespace hvl {

namespace {

// The piece of IDAT data read per step; InflateWhole reads pieces of the same size, so a truncated
// file loses the same bytes on both paths.
constexpr int32_t kInputSize = 24576;
// Checked in ReadIHDR against padded destination rows times height: at 16384 pixels wide and 24
// bits a row takes 49152 bytes, so at most 21845 rows pass.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;  // bits of the destination picture
// Covers the filter byte too; ReadIHDR checks it before DecodePasses allocates three rows of this
// size.
constexpr int64_t kMaxRowBytes = int64_t(1) << 28;    // one raw row

// Every decode error leaves as an EHvlPNG exception; ReadImage frees the inflate state and row
// buffers before letting it pass on.
[[noreturn]] void Fail(const wchar_t* message) { throw EHvlPNG(message); }

#ifdef __SSE2__
// Average and Paeth of 3- and 4-byte pixels, one whole pixel per step in
// 16-bit lanes: each pixel depends on the one before, but its channels do not
// depend on each other. Four bytes are read and written per pixel: the rows
// have slack behind them, and a 3-byte pixel's fourth byte is overwritten by
// the next pixel.
inline __m128i LoadPixel(const uint8_t* p) {
  // Widens the four bytes to 16-bit lanes, so the sum of two bytes cannot wrap before the mask or
  // shift is applied.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

inline void StorePixel(uint8_t* p, __m128i v) {
  // Each lane is already masked to 0-255 before it gets here, so the saturating pack passes it
  // through unchanged.
  const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &bytes, 4);
}

template <size_t bpp>
void UnfilterAverage(const uint8_t* x, uint8_t* d, const uint8_t* p, size_t n) {
  // a is the previous decoded pixel and starts at zero, as the filter requires for the first
  // pixel. Each lane computes x + (a + b) / 2 modulo 256, e.g. x 10, a 200, b 100 gives 160. Lanes
  // never mix, so the stray fourth lane of a 3-byte pixel never reaches the three real channels.
  const __m128i mask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += bpp) {
    a = _mm_and_si128(_mm_add_epi16(LoadPixel(x + i), _mm_srli_epi16(_mm_add_epi16(a, LoadPixel(p + i)), 1)), mask);
    StorePixel(d + i, a);
  }
}

template <size_t bpp>
void UnfilterPaeth(const uint8_t* x, uint8_t* d, const uint8_t* p, size_t n) {
  // a, b and c are the left, above and upper-left pixels. c takes the old b each step, and both a
  // and c start at zero for the first pixel.
  const __m128i mask = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (size_t i = 0; i < n; i += bpp) {
    const __m128i b = LoadPixel(p + i);
    a = _mm_and_si128(_mm_add_epi16(LoadPixel(x + i), PaethLanes(a, b, c, zero)), mask);
    c = b;
    StorePixel(d + i, a);
  }
}
#endif

// Reverses filter Type of the N bytes X into D (which holds at least 4 bytes
// more), against the unfiltered previous row P; false for an unknown type.
bool Unfilter(int type, const uint8_t* x, uint8_t* d, const uint8_t* p, size_t n, size_t bpp) {
  // The first min(bpp, n) bytes have no left neighbour, which counts as zero. Sub copies them,
  // Average adds half the byte above, and Paeth adds the byte above, which is what the PNG Paeth
  // predictor gives for left 0 and upper-left 0.
  const size_t head = std::min(bpp, n);
  switch (type) {
    case 0: std::memcpy(d, x, n); return true;
    case 1:
      std::memcpy(d, x, head);
      // Each byte adds the already decoded byte bpp places back, so the loop must run forward.
      for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(x[i] + d[i - bpp]);
      return true;
    case 2:
      // DecodePasses zeroes the previous row at the start of each pass, so Up on a pass's first
      // row is a plain copy.
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(x[i] + p[i]);
      return true;
    case 3:
#ifdef __SSE2__
      // The vector paths cover 3-byte pixels (8-bit RGB) and 4-byte pixels (8-bit RGBA or 16-bit
      // grey with alpha). They write four bytes per pixel, which the 4 spare bytes behind each row
      // in DecodePasses absorb.
      if (bpp == 3 || bpp == 4) {
        bpp == 3 ? UnfilterAverage<3>(x, d, p, n) : UnfilterAverage<4>(x, d, p, n);
        return true;
      }
#endif
      for (size_t i = 0; i < head; ++i) d[i] = static_cast<uint8_t>(x[i] + (p[i] >> 1));
      // The sum is computed in int, so 255 + 255 halves to 255 instead of wrapping.
      for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(x[i] + ((d[i - bpp] + p[i]) >> 1));
      return true;
    case 4:
#ifdef __SSE2__
      if (bpp == 3 || bpp == 4) {
        bpp == 3 ? UnfilterPaeth<3>(x, d, p, n) : UnfilterPaeth<4>(x, d, p, n);
        return true;
      }
#endif
      for (size_t i = 0; i < head; ++i) d[i] = static_cast<uint8_t>(x[i] + p[i]);
      for (size_t i = bpp; i < n; ++i) d[i] = static_cast<uint8_t>(x[i] + Paeth(d[i - bpp], p[i], p[i - bpp]));
      return true;
    // The caller turns an unknown filter type into a read error.
    default: return false;
  }
}

}  // namespace

// zlib state for one run of IDAT chunks. ReadImage creates a fresh one and releases it whether
// decoding succeeds or fails, and inflateEnd runs only after inflateInit succeeded.
struct THvlPNGReadStream::Inflater {
  z_stream z{};
  bool initialised = false;
  uint8_t input[kInputSize];
  std::vector<uint8_t> ahead;  // image data read ahead for a whole inflate
  ~Inflater() {
    if (initialised) inflateEnd(&z);
  }
};

// Palette entries that no tRNS chunk mentions stay fully opaque.
THvlPNGReadStream::THvlPNGReadStream() { std::memset(PaletteAlpha, 255, sizeof(PaletteAlpha)); }

THvlPNGReadStream::~THvlPNGReadStream() = default;

// 16-bit samples keep their high byte and 8-bit samples the low byte of the word. Red 0x12AB,
// green 0 and blue 0xFF00 at 16 bits give 0xFF0012.
int32_t THvlPNGReadStream::ReadRGBColor() {
  uint32_t c[3];
  for (uint32_t& v : c) v = BitDepth == 16 ? ReadWord() >> 8 : ReadWord() & 0xFF;
  Took(6);
  return static_cast<int32_t>(c[0] + 256 * c[1] + 65536 * c[2]);
}

// E.g. the 4-bit value 5 gives 5 * 255 / 15 = 85, which is 0x555555 after the grey is copied into
// all three channels.
int32_t THvlPNGReadStream::GreyToColor(uint32_t v) const {
  uint32_t g;
  switch (BitDepth) {
    case 16: g = (v >> 8) & 0xFF; break;
    case 8: g = v & 0xFF; break;
    default: {
      // A sample of 1, 2 or 4 bits spans the whole range: 1 of a 1-bit file is white.
      const uint32_t max = (1u << BitDepth) - 1;
      g = (v & max) * 255 / max;
    }
  }
  return static_cast<int32_t>(g * 0x010101);
}

// The flags and chunk values that later steps test are reset first, so values from an earlier file
// do not decide this one.
void THvlPNGReadStream::Decode() {
  BeginProgress();
  ProgressStage(0, 0, 30);
  AlphaBitmap = nullptr;
  HasAlpha = Grayscale = false;
  Interlace = 0;
  ColorType = -1;
  PaletteAlphaMask = false;
  BackgroundColor = TransparentColor = -1;
  SignificantBits = 0;
  Gamma = 0;
  std::memset(PaletteAlpha, 255, sizeof(PaletteAlpha));
  if (TimeTarget) std::memset(TimeTarget, 0, sizeof(*TimeTarget));
  if (ChromaTarget) std::memset(ChromaTarget, 0, sizeof(*ChromaTarget));
  if (GifExtTarget) std::memset(GifExtTarget, 0, sizeof(*GifExtTarget));
  SourceBits = 0;
  ChunkFlags = 0;
  BitDepth = 0;

  // With CheckSignature off, the stream is taken to start at the first chunk's length field.
  if (CheckSignature) {
    uint8_t sig[8] = {};
    ReadBuffer(sig, 8);
    if (EndOfData || std::memcmp(sig, kPngSignature, 8) != 0) Fail(L"PNG LoadStream: Not PNG Format");
  }

  while (!EndOfData && !Stop && !(ChunkFlags & fIEND)) {
    const uint32_t length = ReadLong();
    ChunkType = ReadLong();
    if (EndOfData) break;
    // PNG limits chunk lengths to 2^31 - 1; anything larger is refused instead of being skipped.
    if (length > 0x7FFFFFFFu) Fail(L"PNG LoadStream: Error Chunk Length");
    ChunkLength = length;
    const bool header = ChunkFlags & fIHDR;
    // An ancillary chunk outside that window is not read, only skipped by the code after the
    // switch.
    const bool open = header && !(ChunkFlags & fImageDone);  // between the header and the image data
    switch (ChunkType) {
      case kIHDR: ReadIHDR(); break;
      case kPLTE:
        // Only the first PLTE counts, and only for colour types 2 and 3; a PLTE in a grey file is
        // skipped.
        if (open && !(ChunkFlags & fPLTE) && (ColorType == 2 || ColorType == 3)) ReadPLTE();
        break;
      case kIDAT: ReadImage(); break;
      case kIEND: ChunkFlags |= fIEND; break;
      case ktRNS:
        // Once the picture has an alpha channel, tRNS carries nothing more and is skipped.
        if (open && !HasAlpha) ReadTRNS();
        break;
      case kbKGD:
        if (open) ReadBKGD();
        break;
      case kpHYs:
        if (open && ChunkLength >= 9) {
          ResolutionX = static_cast<int32_t>(ReadLong());
          ResolutionY = static_cast<int32_t>(ReadLong());
          ResolutionUnit = ReadByte();
          Took(9);
          UpdateProgress(0);
        }
        break;
      case kgAMA:
        // gAMA holds the gamma times 100000, e.g. 45455 gives 0.45455. Like sBIT, cHRM and gIFg,
        // it is ignored once PLTE has been seen.
        if (open && !(ChunkFlags & fPLTE) && ChunkLength >= 4) {
          Gamma = ReadLong() / 100000.0;
          Took(4);
          UpdateProgress(0);
        }
        break;
      case ksBIT:
        // Red, green and blue significant bits fill bytes 0-2 and alpha byte 3; 5, 6 and 5 give
        // 0x050605.
        if (open && !(ChunkFlags & fPLTE) && (ColorType == 2 || ColorType == 3) && ChunkLength >= 3) {
          uint32_t r = ReadByte(), g = ReadByte(), b = ReadByte();
          Took(3);
          SignificantBits = r | g << 8 | b << 16;
          if (HasAlpha && ChunkLength >= 1) {
            SignificantBits |= uint32_t(ReadByte()) << 24;
            Took(1);
          }
          UpdateProgress(0);
        }
        break;
      case kcHRM:
        // cHRM is taken only at exactly 32 bytes (eight 4-byte values) and only when the caller
        // supplied somewhere to put them.
        if (open && !(ChunkFlags & fPLTE) && ChunkLength == 32 && ChromaTarget) {
          for (uint32_t& v : ChromaTarget->Values) v = ReadLong();
          Took(32);
          UpdateProgress(0);
        }
        break;
      case kgIFg:
        if (open && !(ChunkFlags & fPLTE) && ChunkLength == 4 && GifExtTarget) {
          ReadBuffer(GifExtTarget->Bytes, 4);
          Took(4);
          UpdateProgress(0);
        }
        break;
      case ktIME:
        // tIME is taken anywhere in the file, unlike the chunks that need the header-to-image
        // window.
        if (ChunkLength == 7 && TimeTarget) {
          TimeTarget->Year = static_cast<int16_t>(ReadWord());
          TimeTarget->Month = ReadByte();
          TimeTarget->Day = ReadByte();
          TimeTarget->Hour = ReadByte();
          TimeTarget->Minute = ReadByte();
          TimeTarget->Second = ReadByte();
          Took(7);
          UpdateProgress(0);
        }
        break;
      case ktEXt:
        if (ChunkLength > 0) ReadText();
        break;
      case ktpNg:
        if (open && !(ChunkFlags & fPrivate)) ReadPrivate();
        break;
      default: break;
    }
    // What a handler left of the chunk, or the whole of an ignored chunk, is skipped here,
    // followed by the 4 CRC bytes.
    if (ChunkLength > 0) Skip(ChunkLength);
    Skip(4);  // the CRC is not checked
  }

  // A file that never got to its pixels is a failure, not an empty picture.
  if (!(ChunkFlags & fImageDone)) Fail(L"Read Image (PNG): No Image Data");

  // A palette transparent colour is held as index | 0x1000000 and is turned into that entry's RGB
  // here. By this point CreateBitmap has already replaced the tRNS marker 0x1FFFFFF with an index
  // or -1.
  if (!HasAlpha && TransparentColor != -1) {
    if (TransparentColor & 0x1000000) {
      const RGBQUAD& e = Bitmap->Palette[TransparentColor & 0xFF];
      TransparentColor = e.rgbRed | e.rgbGreen << 8 | e.rgbBlue << 16;
    }
    Bitmap->Transparent = true;
    Bitmap->TransparentColor = TransparentColor;
  }
  // This runs only when the palette alpha was more than one fully clear entry and the caller
  // supplied an alpha target.
  if (PaletteAlphaMask && AlphaBitmap) BuildPaletteMask();
  EndProgress();
}

void THvlPNGReadStream::ReadIHDR() {
  if (ChunkFlags & fIHDR) Fail(L"Read Header(PNG): appear two IHDR");
  if (ChunkLength < 13) Fail(L"Read Header(PNG): Error IHDR");
  const uint32_t width = ReadLong(), height = ReadLong();
  BitDepth = SourceBits = ReadByte();
  // Taken modulo 8, so the checks below leave only types 0, 2, 3, 4 and 6.
  int type = ReadByte() % 8;
  const int compression = ReadByte(), filter = ReadByte(), interlace = ReadByte();
  Took(13);
  if (EndOfData) Fail(L"Read Header(PNG): Error IHDR");
  if (type == 1 || type == 5 || type == 7) Fail(L"Read Header(PNG): Error ColorType");
  // The alpha types 4 and 6 are handled as 0 and 2 with HasAlpha set.
  if (type == 4 || type == 6) {
    HasAlpha = true;
    type -= 4;
  }
  if (type == 0) Grayscale = true;
  ColorType = type;
  if (compression >= 2) Fail(L"Read Header(PNG): not support Compression");
  if (filter >= 2) Fail(L"Read Header(PNG): not supprt Filter");
  if (interlace >= 2) Fail(L"Read Header(PNG): not interlace type");
  Interlace = static_cast<uint8_t>(interlace);

  int samples = 1;
  switch (type) {
    case 0:
      if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8 && BitDepth != 16)
        Fail(L"Read Header(PNG): Error Bitdepth");
      if (HasAlpha && BitDepth < 8) Fail(L"Read Header(PNG): not Use AlphaChannel");
      // Destination depths: 1 bit stays 1, 2 and 4 bits become 4, and 8 and 16 bits become 8. The
      // TwoToFour converter widens 2-bit samples.
      BitCount = BitDepth == 1 ? 1 : BitDepth <= 4 ? 4 : 8;
      samples = HasAlpha ? 2 : 1;
      // The converter fixed here is the only thing ConvertRow switches on for every row.
      Converter = BitDepth == 2    ? Conv::TwoToFour
                  : BitDepth == 16 ? (HasAlpha ? Conv::GreyAlpha16 : Conv::Grey16)
                  : HasAlpha       ? Conv::GreyAlpha8
                                   : Conv::Copy;
      break;
    case 2:
      if (BitDepth != 8 && BitDepth != 16) Fail(L"Read Header(PNG): Error BitDepth");
      BitCount = 24;
      samples = HasAlpha ? 4 : 3;
      // Colour files report 24 or 48 source bits.
      SourceBits = BitDepth * 3;
      Converter = BitDepth == 8 ? (HasAlpha ? Conv::RGBA8 : Conv::RGB8) : (HasAlpha ? Conv::RGBA16 : Conv::RGB16);
      break;
    default:  // 3, palette
      if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8) Fail(L"Read Header(PNG): Error BitDepth");
      BitCount = BitDepth == 1 ? 1 : BitDepth <= 4 ? 4 : 8;
      Converter = BitDepth == 2 ? Conv::TwoToFour : Conv::Copy;
      break;
  }
  // E.g. 16-bit RGBA gives 64 bits per pixel, and 4-bit palette data gives 4.
  SourceBitsPerPixel = BitDepth * samples;

  // Sizes are refused before anything is allocated for them.
  const int64_t w = width, h = height;
  if (w == 0 || h == 0) Fail(L"Read Header(PNG): Error Image Size");
  // The limits are the pixel count against MaxPixels, the padded destination against 1 GiB and one
  // filtered row against 256 MiB. Failing any of them throws ETooLarge instead of a plain format
  // error.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > MaxPixels || BytesPerScanline(w, BitCount) * h > kMaxImageBytes ||
      (w * SourceBitsPerPixel + 7) / 8 + 1 > kMaxRowBytes)
    throw ETooLarge<EHvlPNG>(L"Read Header(PNG): Error Image Size");
  Width = static_cast<int32_t>(w);
  Height = static_cast<int32_t>(h);
  ChunkFlags |= fIHDR;
  UpdateProgress(0);
}

void THvlPNGReadStream::ReadPLTE() {
  // Capped at 256 entries and rounded down to whole triples: 10 bytes give 3 entries, and the
  // spare byte is skipped by Decode.
  const int entries = static_cast<int>(std::min<int64_t>(ChunkLength / 3, 256));
  RGBQUAD* pal = GetPalette();
  for (int i = 0; i < entries; ++i) {
    pal[i].rgbRed = ReadByte();
    pal[i].rgbGreen = ReadByte();
    pal[i].rgbBlue = ReadByte();
    pal[i].rgbReserved = 0;
  }
  Took(entries * 3);
  ColorCount = entries;
  ChunkFlags |= fPLTE;
  UpdateProgress(0);
}

// Grey and RGB files get one transparent colour. A palette file gets an alpha per entry, at most
// ColorCount of them, and the marker 0x1FFFFFF until CreateBitmap decides between a single index
// and a mask.
void THvlPNGReadStream::ReadTRNS() {
  if (ColorType == 0 && ChunkLength >= 2) {
    TransparentColor = GreyToColor(ReadWord());
    Took(2);
  } else if (ColorType == 2 && ChunkLength >= 6) {
    TransparentColor = ReadRGBColor();
  } else if (ColorType == 3 && (ChunkFlags & fPLTE)) {
    const int64_t n = std::min<int64_t>(ChunkLength, ColorCount);
    ReadBuffer(PaletteAlpha, n);
    Took(n);
    TransparentColor = 0x1FFFFFF;
  } else {
    return;
  }
  UpdateProgress(0);
}

// A palette index is kept as index + 0x1000000 until CreateBitmap can look up its RGB in the
// bitmap's palette.
void THvlPNGReadStream::ReadBKGD() {
  if (ColorType == 0 && ChunkLength >= 2) {
    BackgroundColor = GreyToColor(ReadWord());
    Took(2);
  } else if (ColorType == 2 && ChunkLength >= 6) {
    BackgroundColor = ReadRGBColor();
  } else if (ColorType == 3 && ChunkLength >= 1 && (ChunkFlags & fPLTE)) {
    // An index is kept only when the palette has that entry.
    const int index = ReadByte();
    Took(1);
    if (index >= ColorCount) return;
    BackgroundColor = index + 0x1000000;
  } else {
    return;
  }
  UpdateProgress(0);
}

// Only text under the keyword Comment is kept, and each byte becomes a wide character of the same
// value.
void THvlPNGReadStream::ReadText() {
  // The length field is not trusted with an allocation beyond the data present.
  if (ChunkLength > Remaining()) return;  // the skip that follows ends the data
  std::string text(static_cast<size_t>(ChunkLength), '\0');
  ReadBuffer(text.data(), ChunkLength);
  Took(ChunkLength);
  const size_t zero = text.find('\0');
  // The keyword must be exactly "Comment": its terminating zero must sit at offset 7.
  if (zero == std::string::npos || text.compare(0, zero, "Comment") != 0 || zero != 7) return;
  if (zero + 1 >= text.size()) return;
  std::wstring comment = Comment;
  // Every piece ends with CRLF, so an existing "A\r\n" followed by text B becomes
  // "A\r\n\r\nB\r\n".
  if (!comment.empty()) comment += L"\r\n";
  for (size_t i = zero + 1; i < text.size(); ++i) comment += static_cast<wchar_t>(static_cast<uint8_t>(text[i]));
  comment += L"\r\n";
  Comment = std::move(comment);
  UpdateProgress(0);
}

// The flag is set before any check, so at most one tpNg chunk is read. After the "Hvl3" signature,
// four further bytes are read and discarded.
void THvlPNGReadStream::ReadPrivate() {
  ChunkFlags |= fPrivate;
  if (ChunkLength >= 4) {
    char sig[4];
    ReadBuffer(sig, 4);
    Took(4);
    if (std::memcmp(sig, "Hvl3", 4) == 0 && ChunkLength >= 4) {
      ReadByte();
      ReadByte();
      ReadWord();
      Took(4);
    }
  }
  UpdateProgress(0);
}

// ---- image data

int THvlPNGReadStream::FeedIDAT() {
  // Zero-length IDAT chunks between others carry nothing and are passed over.
  while (ChunkLength == 0) {
    // Skips the CRC of the used-up chunk, then reads the next header; anything other than a
    // further IDAT ends the row with -1.
    Skip(4);
    const uint32_t length = ReadLong();
    ChunkType = ReadLong();
    if (EndOfData || Stop || ChunkType != kIDAT || length > 0x7FFFFFFFu) return -1;
    ChunkLength = length;
  }
  // ChunkLength keeps what is still unread in the current IDAT, so the next call goes on from
  // there.
  const int64_t n = std::min<int64_t>(ChunkLength, kInputSize);
  ReadBuffer(Zip->input, n);
  if (EndOfData || Stop) return -1;
  ChunkLength -= n;
  Zip->z.next_in = Zip->input;
  Zip->z.avail_in = static_cast<uInt>(n);
  return 0;
}

// Returns the filtered rows of all passes in one buffer, or null so that DecodePasses falls back
// to InflateRow. Either way z.next_in is left on the bytes read ahead, so zlib can start from the
// zlib header in them.
std::unique_ptr<uint8_t[]> THvlPNGReadStream::InflateWhole(int64_t rawTotal) {
#ifdef RV_HAVE_LIBDEFLATE
  // Pictures up to this many bytes of filtered rows are inflated in one piece.
  constexpr int64_t kWholeBytes = int64_t(64) << 20;
  // Limits the whole-picture buffer to 64 MiB of filtered rows.
  if (rawTotal <= 0 || rawTotal > kWholeBytes) return nullptr;
  // Deflate data holding RawTotal bytes is never much longer: read no more
  // than that ahead, so that a hostile file cannot make this buffer grow.
  const int64_t cap = rawTotal + rawTotal / 64 + 65536;
  std::vector<uint8_t>& ahead = Zip->ahead;
  while (!Stop && !EndOfData && static_cast<int64_t>(ahead.size()) < cap) {
    if (ChunkLength == 0) {
      // Only a following IDAT chunk is entered; anything else is left to the chunk loop.
      uint8_t next[12];
      // The 12 bytes are the finished chunk's CRC followed by the next chunk's big-endian length
      // and type.
      if (!Peek(next, 12)) break;
      const uint32_t length = uint32_t(next[4]) << 24 | uint32_t(next[5]) << 16 | uint32_t(next[6]) << 8 | next[7];
      const uint32_t type = uint32_t(next[8]) << 24 | uint32_t(next[9]) << 16 | uint32_t(next[10]) << 8 | next[11];
      if (type != kIDAT || length > 0x7FFFFFFFu) break;
      Skip(4);
      ChunkLength = ReadLong();
      ChunkType = ReadLong();
      continue;
    }
    // The same pieces as FeedIDAT reads, so that a cut file loses the same bytes.
    const int64_t n = std::min<int64_t>({ChunkLength, kInputSize, cap - static_cast<int64_t>(ahead.size())});
    // A piece cut short by the end of the file is left for the row by row
    // inflate, which reaches the end of the data only if the rows need it.
    if (n > Remaining()) break;
    const size_t at = ahead.size();
    ahead.resize(at + static_cast<size_t>(n));
    ReadBuffer(ahead.data() + at, n);
    ChunkLength -= n;
  }
  // The bytes read ahead are where the row by row inflate starts, if needed.
  Zip->z.next_in = ahead.data();
  // ahead never exceeds cap, a little over 64 MiB, so the size fits in zlib's uInt.
  Zip->z.avail_in = static_cast<uInt>(ahead.size());
  const uint8_t* p = ahead.data();
  const size_t size = ahead.size();
  // A zlib header without a preset dictionary; the deflate data follows it.
  if (size < 3 || (p[0] & 0x0F) != 8 || (p[0] >> 4) > 7 || (p[0] * 256 + p[1]) % 31 != 0 || (p[1] & 0x20))
    return nullptr;
  // The 8 zeroed spare bytes keep the four-byte vector loads of the last row inside the buffer.
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[static_cast<size_t>(rawTotal) + 8]());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!rows || !d) {
    libdeflate_free_decompressor(d);
    return nullptr;
  }
  size_t used = 0, made = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d, p + 2, size - 2, rows.get(), static_cast<size_t>(rawTotal), &used, &made);
  libdeflate_free_decompressor(d);
  // Anything else (short, damaged or longer data) is left to zlib, which
  // stops where the rows are full, as it always has.
  if (r != LIBDEFLATE_SUCCESS || made != static_cast<size_t>(rawTotal)) return nullptr;
  return rows;
#else
  (void)rawTotal;
  return nullptr;
#endif
}

// Fills exactly Length bytes and refills the input from FeedIDAT whenever it runs dry; false on
// any shortfall.
bool THvlPNGReadStream::InflateRow(uint8_t* out, size_t length) {
  z_stream& z = Zip->z;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(length);
  while (z.avail_out > 0) {
    if (z.avail_in == 0 && FeedIDAT() != 0) return false;
    const uInt inBefore = z.avail_in, outBefore = z.avail_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    // The stream ending before the row is full, an error, or a step without
    // progress all end the row: a hostile stream cannot make this loop spin.
    if (r == Z_STREAM_END) return z.avail_out == 0;
    if (r != Z_OK) return false;
    if (z.avail_in == inBefore && z.avail_out == outBefore) return false;
  }
  return true;
}

// Only the first run of IDAT data is decoded; later IDAT chunks find fImageDone set and are
// skipped by Decode.
void THvlPNGReadStream::ReadImage() {
  if (!(ChunkFlags & fIHDR)) Fail(L"Read Header(PNG): IDAT before IHDR");
  if (ChunkFlags & fImageDone) return;
  // A palette picture without PLTE has nothing to map its indices to.
  if (ColorType == 3 && ColorCount == 0) Fail(L"Read Header(PNG): not found PLTE");
  Zip = std::make_unique<Inflater>();
  if (inflateInit(&Zip->z) != Z_OK) Fail(L"PNG LoadStream: Error ZLIB");
  Zip->initialised = true;
  try {
    CreateBitmap();
    DecodePasses();
  } catch (...) {
    Zip.reset();
    Rows.reset();
    ProgressStage(0, 0, 0);
    throw;
  }
  ChunkFlags |= fImageDone;
  Zip.reset();
  Rows.reset();
  ProgressStage(0, 0, 0);
}

void THvlPNGReadStream::DecodePasses() {
  // The filter byte plus the row's bytes, e.g. 5 pixels at 4 bits give (20 + 7) / 8 + 1 = 4.
  const int64_t rawMax = (int64_t(Width) * SourceBitsPerPixel + 7) / 8 + 1;
  // 4 spare bytes per row take the four-byte writes of the vector unfilter paths.
  const int64_t rawSize = rawMax + 4;
  const int64_t convSize = BytesPerScanline(Width, BitCount) + 4;
  const int64_t alphaSize = BytesPerScanline(Width, 8);
  // The filtered row as inflated, and the unfiltered current and previous rows.
  Rows.reset(new uint8_t[static_cast<size_t>(3 * rawSize + convSize + alphaSize)]());
  uint8_t* raw = Rows.get();
  uint8_t* cur = raw + rawSize;
  uint8_t* prev = cur + rawSize;
  uint8_t* conv = prev + rawSize;
  uint8_t* alphaRow = conv + convSize;
  // Filters work on whole bytes, so depths below 8 bits still use 1.
  const size_t bpp = static_cast<size_t>((SourceBitsPerPixel + 7) / 8);
  const int lastPass = Interlace ? 6 : 0;
  const int64_t destRowBytes = (int64_t(Width) * BitCount + 7) / 8;
  const int64_t stride = Bitmap->Stride < 0 ? -Bitmap->Stride : Bitmap->Stride;

  int64_t total = 0, rawTotal = 0;
  // Passes with no columns or no rows have no bytes in the stream, so they add nothing to
  // rawTotal.
  for (int p = 0; p <= lastPass; ++p) {
    const int64_t passWidth = PassCount(Width, Interlace ? kAdam7StartX[p] : 0, Interlace ? kAdam7StepX[p] : 1);
    const int64_t passHeight = PassCount(Height, Interlace ? kAdam7StartY[p] : 0, Interlace ? kAdam7StepY[p] : 1);
    if (Interlace)
      total += passHeight * (passWidth > 0);
    else
      total = Height;
    if (passWidth > 0) rawTotal += passHeight * ((passWidth * SourceBitsPerPixel + 7) / 8 + 1);
  }
  ProgressStage(1, total, 98);
  // All filtered rows at once when they can be inflated in one piece.
  const std::unique_ptr<uint8_t[]> whole = InflateWhole(rawTotal);
  size_t wholeAt = 0;

  if (Interlace) {
    // Interlaced rows are filled pass by pass; start from clean rows.
    for (int y = 0; y < Height; ++y) {
      // Every pass fills only its own pixels, and PlaceRow keeps the neighbouring bits of 1- and
      // 4-bit bytes, so each row must start cleared.
      std::memset(Bitmap->ScanLine(y), 0, static_cast<size_t>(stride));
      if (AlphaBitmap)
        std::memset(AlphaBitmap->ScanLine(y), 0,
                    static_cast<size_t>(AlphaBitmap->Stride < 0 ? -AlphaBitmap->Stride : AlphaBitmap->Stride));
    }
  }

  int64_t rowNumber = 0;
  // Ending the data or stopping leaves the remaining rows as they are instead of failing.
  for (int p = 0; p <= lastPass && !EndOfData && !Stop; ++p) {
    const int startX = Interlace ? kAdam7StartX[p] : 0, stepX = Interlace ? kAdam7StepX[p] : 1;
    const int startY = Interlace ? kAdam7StartY[p] : 0, stepY = Interlace ? kAdam7StepY[p] : 1;
    const int64_t passWidth = PassCount(Width, startX, stepX);
    const int64_t passHeight = PassCount(Height, startY, stepY);
    if (passWidth == 0 || passHeight == 0) continue;
    const size_t rawLength = static_cast<size_t>((passWidth * SourceBitsPerPixel + 7) / 8 + 1);
    // Each pass starts its own filter chain against a zero row above.
    std::memset(prev, 0, rawLength);
    for (int64_t k = 0; k < passHeight && !Stop; ++k) {
      const int y = static_cast<int>(startY + k * stepY);
      const uint8_t* filtered = raw;
      if (whole) {
        filtered = whole.get() + wholeAt;
        wholeAt += rawLength;
      } else if (!InflateRow(raw, rawLength)) {
        Fail(L"Read Image (PNG): Read Error");
      }
      // Byte 0 of the filtered row is its filter type; byte 0 of cur and prev stays unused.
      if (!Unfilter(filtered[0], filtered + 1, cur + 1, prev + 1, rawLength - 1, bpp))
        Fail(L"Read Image (PNG): Read Error");
      if (!Interlace) {
        uint8_t* dst = Bitmap->ScanLine(y);
        // Alpha goes straight into the alpha bitmap when there is one; otherwise it lands in the
        // scratch alphaRow.
        ConvertRow(cur + 1, passWidth, dst, AlphaBitmap && HasAlpha ? AlphaBitmap->ScanLine(y) : alphaRow);
        // Zeroes the padding between the row's pixel bytes and the stride.
        std::memset(dst + destRowBytes, 0, static_cast<size_t>(stride - destRowBytes));
      } else {
        ConvertRow(cur + 1, passWidth, conv, alphaRow);
        // A pass row is converted into conv first and then spread out by stepX into the picture.
        PlaceRow(conv, alphaRow, passWidth, y, startX, stepX);
      }
      // The row just decoded becomes the previous row for the next one; no data is copied.
      std::swap(cur, prev);
      ++rowNumber;
      // Progress is reported at rows 2, 6, 10 and so on, and after every row when the picture is
      // shorter than 4 rows.
      if (rowNumber % 4 == 2 || Height < 4) UpdateProgress(rowNumber);
    }
  }
}

// RGB is written in the order blue, green, red, and alpha is stored inverted, so opaque 255
// becomes 0. 16-bit samples keep their first, high byte.
void THvlPNGReadStream::ConvertRow(const uint8_t* s, int64_t n, uint8_t* d, uint8_t* a) const {
  switch (Converter) {
    case Conv::Copy: std::memcpy(d, s, static_cast<size_t>((n * BitDepth + 7) / 8)); break;
    case Conv::TwoToFour:
      for (int64_t i = 0; i < n; i += 2) {
        const uint8_t b = s[i >> 2];
        const int shift = 6 - 2 * (i & 3);  // i is even: pixels i and i + 1 share a byte
        // The byte 0xE4 holds pixels 3, 2, 1 and 0, which become 0x32 and 0x10.
        d[i >> 1] = static_cast<uint8_t>(((b >> shift) & 3) << 4 | ((b >> (shift - 2)) & 3));
      }
      break;
    case Conv::GreyAlpha8:
      for (int64_t i = 0; i < n; ++i) d[i] = s[2 * i], a[i] = static_cast<uint8_t>(255 - s[2 * i + 1]);
      break;
    case Conv::Grey16:
      for (int64_t i = 0; i < n; ++i) d[i] = s[2 * i];
      break;
    case Conv::GreyAlpha16:
      for (int64_t i = 0; i < n; ++i) d[i] = s[4 * i], a[i] = static_cast<uint8_t>(255 - s[4 * i + 2]);
      break;
    case Conv::RGB8:
      for (int64_t i = 0; i < n; ++i, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
      break;
    case Conv::RGBA8:
      for (int64_t i = 0; i < n; ++i, s += 4, d += 3)
        d[0] = s[2], d[1] = s[1], d[2] = s[0], a[i] = static_cast<uint8_t>(255 - s[3]);
      break;
    case Conv::RGB16:
      for (int64_t i = 0; i < n; ++i, s += 6, d += 3) d[0] = s[4], d[1] = s[2], d[2] = s[0];
      break;
    case Conv::RGBA16:
      for (int64_t i = 0; i < n; ++i, s += 8, d += 3)
        d[0] = s[4], d[1] = s[2], d[2] = s[0], a[i] = static_cast<uint8_t>(255 - s[6]);
      break;
  }
}

// Pixel i of the pass goes to column startX + i * stepX.
void THvlPNGReadStream::PlaceRow(const uint8_t* src, const uint8_t* alpha, int64_t n, int y, int startX, int stepX) {
  uint8_t* d = Bitmap->ScanLine(y);
  int64_t x = startX;
  switch (BitCount) {
    case 1:
      for (int64_t i = 0; i < n; ++i, x += stepX) {
        // E.g. column 10 lies in byte 1 under mask 0x20.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        if (src[i >> 3] & (0x80 >> (i & 7)))
          d[x >> 3] |= mask;
        else
          d[x >> 3] &= static_cast<uint8_t>(~mask);
      }
      break;
    case 4:
      for (int64_t i = 0; i < n; ++i, x += stepX) {
        const uint8_t v = (i & 1) ? src[i >> 1] & 0x0F : src[i >> 1] >> 4;
        uint8_t& t = d[x >> 1];
        // An even column takes the high nibble of its byte and an odd one the low nibble.
        t = (x & 1) ? static_cast<uint8_t>((t & 0xF0) | v) : static_cast<uint8_t>((t & 0x0F) | v << 4);
      }
      break;
    case 8:
      for (int64_t i = 0; i < n; ++i, x += stepX) d[x] = src[i];
      break;
    default:
      for (int64_t i = 0; i < n; ++i, x += stepX) std::memcpy(d + 3 * x, src + 3 * i, 3);
      break;
  }
  // Only a real alpha channel is placed here; a palette mask is built from the finished picture in
  // BuildPaletteMask.
  if (AlphaBitmap && HasAlpha) {
    uint8_t* a = AlphaBitmap->ScanLine(y);
    x = startX;
    for (int64_t i = 0; i < n; ++i, x += stepX) a[x] = alpha[i];
  }
}

void THvlPNGReadStream::CreateBitmap() {
  // Grey pictures get a ramp of their depth (16-bit samples keep their high byte: 256 greys).
  if (ColorType == 0) ColorCount = MakeGrayPalette(GetPalette(), SourceBits);
  // A palette tRNS with exactly one fully clear entry and all others opaque becomes a single
  // transparent index: alphas 255, 0, 255 give index 1. Any other mix, such as 255 and 128, turns
  // into a per-pixel mask.
  if (TransparentColor == 0x1FFFFFF) {
    int clear = 0, opaque = 0, index = 0;
    for (int i = 0; i < ColorCount; ++i) {
      if (PaletteAlpha[i] == 0)
        ++clear, index = i;
      else if (PaletteAlpha[i] == 255)
        ++opaque;
    }
    if (clear == 1 && clear + opaque == ColorCount) {
      TransparentColor = index | 0x1000000;
    } else {
      TransparentColor = -1;
      PaletteAlphaMask = true;
    }
  }
  // From here on the palette is in Bitmap, so background indices can be looked up.
  THvlCustomGraphicReadStream::CreateBitmap();
  if (BackgroundColor != -1 && (BackgroundColor & 0x1000000)) {
    const RGBQUAD& e = Bitmap->Palette[BackgroundColor & 0xFF];
    BackgroundColor = e.rgbRed | e.rgbGreen << 8 | e.rgbBlue << 16;
  }
  // Alpha is kept only when the caller supplied AlphaTarget: an 8-bit picture under a 256-step
  // grey ramp, with each row's padding past Width zeroed.
  if ((HasAlpha || PaletteAlphaMask) && AlphaTarget) {
    RGBQUAD grey[256];
    MakeGrayPalette(grey, 8);
    AlphaTarget->Setup(Width, Height, 8, grey, 256);
    AlphaTarget->Transparent = false;
    const int64_t stride = AlphaTarget->Stride < 0 ? -AlphaTarget->Stride : AlphaTarget->Stride;
    for (int y = 0; y < Height; ++y)
      std::memset(AlphaTarget->ScanLine(y) + Width, 0, static_cast<size_t>(stride - Width));
    AlphaBitmap = AlphaTarget;
  }
}

// Looks up each pixel's palette alpha and stores 255 minus it, so a fully clear entry gives 255.
// E.g. at 4 bits, column 3 is the low nibble of byte 1.
void THvlPNGReadStream::BuildPaletteMask() {
  const int bits = Bitmap->BitCount;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* s = Bitmap->ScanLine(y);
    uint8_t* a = AlphaBitmap->ScanLine(y);
    for (int x = 0; x < Width; ++x) {
      int index = bits == 8   ? s[x]
                  : bits == 4 ? (x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4)
                              : (s[x >> 3] >> (7 - (x & 7))) & 1;
      a[x] = static_cast<uint8_t>(255 - PaletteAlpha[index]);
    }
  }
  // Set only after the mask is complete, so code that runs earlier still sees a picture without an
  // alpha channel.
  HasAlpha = true;
}

}  // namespace hvl
