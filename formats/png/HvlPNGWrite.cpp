#include "formats/png/HvlPNGWrite.h"

#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef RV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/png/PngPaeth.h"
#include "formats/png/SFunc.h"

namespace hvl {

namespace {

[[noreturn]] void WriteFail() { throw EHvlPNG(L"Write Image (PNG): Write Error"); }

#ifdef RV_HAVE_LIBDEFLATE
// Pictures whose filtered rows take at most this many bytes are compressed
// whole, which is faster and smaller than streaming the rows through zlib;
// larger ones are streamed so that memory stays bounded.
constexpr int64_t kWholePictureBytes = int64_t(64) << 20;

struct TCompressor {
  libdeflate_compressor* c;
  explicit TCompressor(int level) : c(libdeflate_alloc_compressor(level)) {}
  ~TCompressor() { libdeflate_free_compressor(c); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
};
#endif

inline uint8_t* Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
  return p + 4;
}
inline uint8_t* Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
  return p + 2;
}

inline int Luma(int r, int g, int b) { return (77 * r + 150 * g + 29 * b) >> 8; }

#ifdef __SSE2__
// Filter type 1 to 4 of the bytes from I on, 16 at a time, where all three
// neighbours are raw bytes already known; returns where the scalar rest starts.
size_t FilterWide(int type, const uint8_t* raw, const uint8_t* prev, size_t i, size_t n, size_t bpp, uint8_t* d) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto paeth = [zero](__m128i a, __m128i b, __m128i c) { return PaethLanes(a, b, c, zero); };
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load(raw + i);
    __m128i r;
    switch (type) {
      case 1: r = _mm_sub_epi8(x, load(raw + i - bpp)); break;
      case 2: r = _mm_sub_epi8(x, load(prev + i)); break;
      case 3: {
        // (a + b) >> 1 from the rounding-up average.
        const __m128i a = load(raw + i - bpp), b = load(prev + i);
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        r = _mm_sub_epi8(x, avg);
        break;
      }
      default: {
        const __m128i a = load(raw + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
        const __m128i lo = paeth(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = paeth(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        r = _mm_sub_epi8(x, _mm_packus_epi16(lo, hi));
        break;
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
  return i;
}
#endif

// Filters Raw (N data bytes) against Prev into Out, whose first byte is the filter type.
void FilterRow(int type, const uint8_t* raw, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
  out[0] = static_cast<uint8_t>(type);
  uint8_t* d = out + 1;
  const size_t head = std::min(bpp, n);
  size_t i = type == 2 ? 0 : bpp;
#ifdef __SSE2__
  if (type >= 1 && type <= 4) i = FilterWide(type, raw, prev, i, n, bpp, d);
#endif
  switch (type) {
    case 1:
      std::memcpy(d, raw, head);
      for (; i < n; ++i) d[i] = static_cast<uint8_t>(raw[i] - raw[i - bpp]);
      break;
    case 2:
      for (; i < n; ++i) d[i] = static_cast<uint8_t>(raw[i] - prev[i]);
      break;
    case 3:
      for (size_t k = 0; k < head; ++k) d[k] = static_cast<uint8_t>(raw[k] - (prev[k] >> 1));
      for (; i < n; ++i) d[i] = static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (size_t k = 0; k < head; ++k) d[k] = static_cast<uint8_t>(raw[k] - prev[k]);
      for (; i < n; ++i) d[i] = static_cast<uint8_t>(raw[i] - Paeth(raw[i - bpp], prev[i], prev[i - bpp]));
      break;
    default: std::memcpy(d, raw, n); break;
  }
}

void GatherPixels(const uint8_t* full, int64_t startX, int64_t stepX, int64_t n, int bitsPerPixel, uint8_t* out) {
  if (bitsPerPixel >= 8) {
    const size_t bpp = static_cast<size_t>(bitsPerPixel / 8);
    for (int64_t i = 0, x = startX; i < n; ++i, x += stepX) std::memcpy(out + i * bpp, full + x * bpp, bpp);
    return;
  }
  std::memset(out, 0, static_cast<size_t>((n * bitsPerPixel + 7) / 8));
  const int perByte = 8 / bitsPerPixel;
  const int mask = (1 << bitsPerPixel) - 1;
  for (int64_t i = 0, x = startX; i < n; ++i, x += stepX) {
    const int v = (full[x / perByte] >> (8 - bitsPerPixel * (x % perByte + 1))) & mask;
    out[i / perByte] |= static_cast<uint8_t>(v << (8 - bitsPerPixel * (i % perByte + 1)));
  }
}

}  // namespace

struct THvlPNGWriteStream::Deflater {
  z_stream z{};
  bool initialised = false;
  std::unique_ptr<uint8_t[]> out;
  size_t size = 0;
  ~Deflater() {
    if (initialised) deflateEnd(&z);
  }
};

// Buffers of one filtering thread: two raw rows (each with a writable
// filter-type byte in front), a whole source row for Adam7 gathering, two
// filtered candidates and the counters of the row score.
struct THvlPNGWriteStream::TRowWork {
  std::unique_ptr<uint8_t[]> block;
  uint8_t *cur, *prev, *full;
  uint8_t* filtered[2];
  uint32_t* histogram;
  explicit TRowWork(size_t fullBytes) {
    const size_t slot = (fullBytes + 15) & ~size_t(7);  // 8-aligned, room for the type byte
    block.reset(new uint8_t[5 * slot + 4 * 256 * sizeof(uint32_t)]);
    uint8_t* base = block.get();
    cur = base + 1;
    prev = base + slot + 1;
    full = base + 2 * slot;
    filtered[0] = base + 3 * slot;
    filtered[1] = base + 4 * slot;
    histogram = reinterpret_cast<uint32_t*>(base + 5 * slot);
  }
};

// One pass of the picture (the whole picture when not interlaced).
struct THvlPNGWriteStream::TPass {
  const THvlImage* img;
  const THvlImage* alpha;
  int startX, stepX, startY, stepY;
  int64_t width, height;
  size_t rowBytes;  // data bytes of a row, without the type byte
};

THvlPNGWriteStream::THvlPNGWriteStream() { std::memset(greyTable_, 0, sizeof(greyTable_)); }

THvlPNGWriteStream::~THvlPNGWriteStream() = default;

void THvlPNGWriteStream::SetIDATSize(int32_t value) {
  if (value < 256 || value > 100000) throw EHvlPNG(L"Write PNG Param: Err IDAT Size(min:256  max:100000)");
  idatSize_ = value;
}

void THvlPNGWriteStream::WritePngChunk(uint32_t type, const void* data, int64_t length) {
  WriteLong(static_cast<uint32_t>(length));
  WriteLong(type);
  uint8_t typeBytes[4];
  Put32(typeBytes, type);
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32(crc, typeBytes, 4);
  if (length >= 1) {
    WriteBuffer(data, length);
    crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(length));
  }
  WriteLong(static_cast<uint32_t>(crc));
}

int THvlPNGWriteStream::GreyLevel(TColorValue color) const {
  const int g = Luma(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  if (BitDepth == 1) return g > 127 ? 1 : 0;
  if (BitDepth == 4) return g / 16;
  return g;
}

int THvlPNGWriteStream::NearestIndex(const THvlImage& img, TColorValue color, int count) const {
  // Palette entries are blue, green, red: compare against the colour in that order.
  const uint32_t bgr = uint32_t((color >> 16) & 0xFF) | uint32_t(color & 0xFF00) | uint32_t(color & 0xFF) << 16;
  return NearestPaletteIndex(img.Palette, bgr, count);
}

void THvlPNGWriteStream::Encode() {
  const THvlImage& img = *Graphic;
  // An empty picture has no valid PNG form.
  if (img.Empty()) throw EHvlPNG(L"Write Image (PNG): Empty Image");
  SourceBits = img.BitCount;
  switch (SourceBits) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32: break;
    default: throw EHvlPNG(L"Write Image (PNG): Error BitCount");
  }
  BitDepth = SourceBits == 15 || SourceBits == 16 ? 24 : SourceBits;
  const THvlImage* alpha = AlphaSource;
  if (!alpha || alpha == &img || alpha->Empty() || alpha->Width != img.Width || alpha->Height != img.Height ||
      alpha->BitCount != 8)
    alpha = nullptr;
  HasAlpha = false;

  BeginProgress();
  ProgressStage(10, 30);
  if (WriteSignature) WriteBuffer(kPngSignature, 8);

  // A palette picture without palette entries has nothing to index: its
  // values are written as grey levels of the same depth.
  GrayOutput = Grayscale || (BitDepth <= 8 && img.ColorCount <= 0);
  int colorType, depth;
  if (GrayOutput) {
    depth = BitDepth <= 8 ? BitDepth : 8;
    BitDepth = depth;
    RowBitsPerPixel = depth;
    if (alpha && depth == 8) {
      HasAlpha = true;
      colorType = 4;
      RowBitsPerPixel = 16;
    } else {
      colorType = 0;
    }
  } else if (BitDepth <= 8) {
    depth = BitDepth;
    colorType = 3;
    RowBitsPerPixel = depth;
  } else {
    depth = 8;
    HasAlpha = alpha != nullptr;
    colorType = HasAlpha ? 6 : 2;
    RowBitsPerPixel = HasAlpha ? 32 : 24;
  }
  if (!HasAlpha) alpha = nullptr;

  uint8_t ihdr[13];
  uint8_t* p = Put32(ihdr, static_cast<uint32_t>(img.Width));
  p = Put32(p, static_cast<uint32_t>(img.Height));
  p[0] = static_cast<uint8_t>(depth), p[1] = static_cast<uint8_t>(colorType), p[2] = 0, p[3] = 0;
  p[4] = Interlaced ? 1 : 0;
  WritePngChunk(kIHDR, ihdr, 13);
  WriteHeaderChunks(img, alpha, colorType);
  UpdateProgress(10);

  if (!Stop) WriteImageData(img, alpha);
  if (!Stop) {
    WritePngChunk(kIEND, nullptr, 0);
    EndProgress();
  }
}

void THvlPNGWriteStream::WriteHeaderChunks(const THvlImage& img, const THvlImage* /*alpha*/, int /*colorType*/) {
  uint8_t buf[64];
  // tIME
  THvlPNGTime t{};
  bool haveTime = false;
  if (AutoTime) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    t = THvlPNGTime{static_cast<int16_t>(tm.tm_year + 1900),
                    uint8_t(tm.tm_mon + 1),
                    uint8_t(tm.tm_mday),
                    uint8_t(tm.tm_hour),
                    uint8_t(tm.tm_min),
                    uint8_t(tm.tm_sec)};
    haveTime = true;
  } else if (TimeRecord) {
    t = *TimeRecord;
    haveTime = true;
  }
  if (haveTime && t.Year > 0 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour < 24 &&
      t.Minute < 60 && t.Second < 61) {
    uint8_t* q = Put16(buf, static_cast<uint16_t>(t.Year));
    q[0] = t.Month, q[1] = t.Day, q[2] = t.Hour, q[3] = t.Minute, q[4] = t.Second;
    WritePngChunk(ktIME, buf, 7);
  }
  // tEXt: Latin-1 text as the format defines it.
  auto text = [this](const char* keyword, const std::wstring& value) {
    const size_t k = std::strlen(keyword);
    if (value.empty() || k >= 80) return;
    std::string data(keyword);
    data.push_back('\0');
    for (wchar_t c : value) data.push_back(c >= 1 && c <= 255 ? static_cast<char>(c) : '?');
    WritePngChunk(ktEXt, data.data(), static_cast<int64_t>(data.size()));
  };
  text("Comment", Comment);
  text("Software", L"HvlPNG ver 3.3");
  // tpNg
  std::memcpy(buf, "Hvl3\0\0\0\0", 8);
  WritePngChunk(ktpNg, buf, 8);
  // gIFg
  if (GifExtRecord &&
      (GifExtRecord->Bytes[0] | GifExtRecord->Bytes[1] | GifExtRecord->Bytes[2] | GifExtRecord->Bytes[3]))
    WritePngChunk(kgIFg, GifExtRecord->Bytes, 4);
  // gAMA
  const double g = std::round(Gamma * 100000.0);
  if (g >= 1 && g <= 0x7FFFFFFF) {
    Put32(buf, static_cast<uint32_t>(g));
    WritePngChunk(kgAMA, buf, 4);
  }
  // cHRM
  if (ChromaRecord && ChromaRecord->Values[0] != 0 && static_cast<int32_t>(ChromaRecord->Values[1]) > 0) {
    uint8_t* q = buf;
    for (uint32_t v : ChromaRecord->Values) q = Put32(q, v);
    WritePngChunk(kcHRM, buf, 32);
  }
  // sBIT: every value must lie within the written sample depth (8).
  if (SourceBits == 15) SignificantBits = 5 | 5 << 8 | 5 << 16 | (HasAlpha ? 8u << 24 : 0);
  if (SourceBits == 16) SignificantBits = 5 | 6 << 8 | 5 << 16 | (HasAlpha ? 8u << 24 : 0);
  if (SignificantBits >= 1 && !GrayOutput) {
    const int n = HasAlpha ? 4 : 3;
    bool valid = true;
    for (int i = 0; i < n; ++i) {
      buf[i] = static_cast<uint8_t>(SignificantBits >> (8 * i));
      if (buf[i] == 0 || buf[i] > 8) valid = false;
    }
    if (valid) WritePngChunk(ksBIT, buf, n);
  }
  // PLTE, cut to the entries that the depth can index.
  paletteCount_ = 0;
  if (!GrayOutput && BitDepth <= 8) {
    paletteCount_ = std::min(img.ColorCount, 1 << BitDepth);
    uint8_t pal[768];
    for (int i = 0; i < paletteCount_; ++i) {
      pal[3 * i] = img.Palette[i].rgbRed;
      pal[3 * i + 1] = img.Palette[i].rgbGreen;
      pal[3 * i + 2] = img.Palette[i].rgbBlue;
    }
    if (paletteCount_ > 0) WritePngChunk(kPLTE, pal, 3 * paletteCount_);
  }
  const bool palette = !GrayOutput && BitDepth <= 8;
  // bKGD and tRNS give a colour of a grey or RGB picture as 16-bit samples:
  // puts them into buf and gives their size (0 for a palette picture).
  auto colorSamples = [&](TColorValue c) -> int {
    if (GrayOutput) {
      Put16(buf, static_cast<uint16_t>(GreyLevel(c)));
      return 2;
    }
    if (palette) return 0;
    Put16(Put16(Put16(buf, c & 0xFF), (c >> 8) & 0xFF), (c >> 16) & 0xFF);
    return 6;
  };
  // bKGD
  if (BackgroundColor != kNoColor) {
    const TColorValue c = BackgroundColor;
    if (const int n = colorSamples(c)) {
      WritePngChunk(kbKGD, buf, n);
    } else if (paletteCount_ > 0) {
      buf[0] = static_cast<uint8_t>(NearestIndex(img, c, paletteCount_));
      WritePngChunk(kbKGD, buf, 1);
    }
  }
  // tRNS
  if (!HasAlpha) {
    const TColorValue c = img.Transparent ? img.TransparentColor : TransparentColor;
    if (c != kNoColor) {
      if (const int n = colorSamples(c)) {
        WritePngChunk(ktRNS, buf, n);
      } else if (paletteCount_ > 0) {
        const int i = NearestIndex(img, c, paletteCount_);
        uint8_t a[256];
        std::memset(a, 255, sizeof(a));
        a[i] = 0;
        WritePngChunk(ktRNS, a, i + 1);
      }
    }
  }
  // pHYs
  if (ResolutionX >= 1 && ResolutionY >= 1) {
    uint32_t x = static_cast<uint32_t>(ResolutionX), y = static_cast<uint32_t>(ResolutionY);
    uint8_t unit = ResolutionUnit == 1 ? 1 : 0;
    if (ResolutionUnit == 2) {
      x = static_cast<uint32_t>(std::trunc(ResolutionX * 100.0 / 254.0 * 100.0));
      y = static_cast<uint32_t>(std::trunc(ResolutionY * 100.0 / 254.0 * 100.0));
      unit = 1;
    }
    Put32(Put32(buf, x), y)[0] = unit;
    WritePngChunk(kpHYs, buf, 9);
  }
}

void THvlPNGWriteStream::BuildRawRow(const THvlImage& img, const THvlImage* alpha, int y, uint8_t* out) const {
  const uint8_t* s = img.ScanLine(y);
  const uint8_t* a = alpha ? alpha->ScanLine(y) : nullptr;
  const int64_t w = img.Width;
  switch (SourceBits) {
    case 1: {
      const size_t n = static_cast<size_t>((w + 7) / 8);
      if (GrayOutput && greyTable_[0] == 255)
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~s[i]);
      else
        std::memcpy(out, s, n);
      break;
    }
    case 4: {
      const size_t n = static_cast<size_t>((w + 1) / 2);
      if (GrayOutput)
        for (size_t i = 0; i < n; ++i)
          out[i] = static_cast<uint8_t>(greyTable_[s[i] >> 4] << 4 | greyTable_[s[i] & 15]);
      else
        std::memcpy(out, s, n);
      break;
    }
    case 8:
      if (!GrayOutput)
        std::memcpy(out, s, static_cast<size_t>(w));
      else if (a)
        for (int64_t x = 0; x < w; ++x)
          out[2 * x] = greyTable_[s[x]], out[2 * x + 1] = static_cast<uint8_t>(255 - a[x]);
      else
        for (int64_t x = 0; x < w; ++x) out[x] = greyTable_[s[x]];
      break;
    case 15:
    case 16:
      for (int64_t x = 0; x < w; ++x) {
        const unsigned v = s[2 * x] | s[2 * x + 1] << 8;
        int r, g, b = v & 31;
        if (SourceBits == 15) {
          r = (v >> 10) & 31, g = (v >> 5) & 31;
          g = g << 3 | g >> 2;
        } else {
          r = (v >> 11) & 31, g = (v >> 5) & 63;
          g = g << 2 | g >> 4;
        }
        r = r << 3 | r >> 2;
        b = b << 3 | b >> 2;
        if (GrayOutput) {
          *out++ = static_cast<uint8_t>(Luma(r, g, b));
        } else {
          out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
          out += 3;
        }
        if (a) *out++ = static_cast<uint8_t>(255 - a[x]);
      }
      break;
    default: {  // 24 and 32
      const int step = SourceBits / 8;
      if (GrayOutput) {
        for (int64_t x = 0; x < w; ++x, s += step) {
          *out++ = static_cast<uint8_t>(Luma(s[2], s[1], s[0]));
          if (a) *out++ = static_cast<uint8_t>(255 - a[x]);
        }
      } else if (a) {
        for (int64_t x = 0; x < w; ++x, s += step, out += 4)
          out[0] = s[2], out[1] = s[1], out[2] = s[0], out[3] = static_cast<uint8_t>(255 - a[x]);
      } else {
        for (int64_t x = 0; x < w; ++x, s += step, out += 3) out[0] = s[2], out[1] = s[1], out[2] = s[0];
      }
      break;
    }
  }
}

int64_t THvlPNGWriteStream::RowScore(uint32_t* h, const uint8_t* row, size_t n) const {
  // Four interleaved counters per value: a filtered row is mostly runs of one
  // value, and one counter array would make every increment wait for the last.
  std::memset(h, 0, 4 * 256 * sizeof(uint32_t));
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes of one value (flat areas filter to runs) are counted at once.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(row[i])))) == 0xFFFF) {
      h[row[i]] += 16;
      continue;
    }
    for (size_t k = i; k < i + 16; k += 4) {
      ++h[row[k]];
      ++h[256 + row[k + 1]];
      ++h[512 + row[k + 2]];
      ++h[768 + row[k + 3]];
    }
  }
#endif
  for (; i + 4 <= n; i += 4) {
    ++h[row[i]];
    ++h[256 + row[i + 1]];
    ++h[512 + row[i + 2]];
    ++h[768 + row[i + 3]];
  }
  for (; i < n; ++i) ++h[row[i]];
  uint32_t d = 0, c1 = 0, c2 = 0, c3 = 0;
  for (int v = 0; v < 256; ++v) {
    const uint32_t c = h[v] + h[256 + v] + h[512 + v] + h[768 + v];
    if (!c) continue;
    ++d;
    if (c >= c1)
      c3 = c2, c2 = c1, c1 = c;
    else if (c >= c2)
      c3 = c2, c2 = c;
    else if (c > c3)
      c3 = c;
  }
  if (d < 9 || uint64_t(c1) * 100 / n >= 90) return -1;
  const double nn = static_cast<double>(n);
  if (RowBitsPerPixel >= 8) return static_cast<int64_t>(nn / 1.5 / d * 1000 + (double(c1) + c2 + c3) / nn * 1000);
  return static_cast<int64_t>(nn / 1.5 / d * 1500 + (double(c1) + c2) / nn * 1000);
}

// Picks the filter of one row; Out is set to the filtered row (type byte included).
size_t THvlPNGWriteStream::ChooseRowFilter(TRowWork& work, const uint8_t* raw, const uint8_t* prev, size_t n,
                                           size_t bpp, uint8_t*& out) const {
  uint8_t* const* filtered_ = work.filtered;
  // Raw and Prev point just behind a filter-type byte slot: raw[-1] is writable.
  uint8_t* none = const_cast<uint8_t*>(raw) - 1;
  none[0] = 0;
  const int mode = FilterMode;
  if (mode >= 2 && mode <= 5) {
    FilterRow(mode - 1, raw, prev, n, bpp, filtered_[0]);
    out = filtered_[0];
    return n + 1;
  }
  out = none;
  if (mode != rfAdaptive) return n + 1;
  int64_t best = RowScore(work.histogram, none, n + 1);
  if (best == -1) return n + 1;
  if (BitDepth == 1 || BitDepth == 8) best *= 2;
  if (BitDepth == 4) return n + 1;
  int slot = 0;
  for (int type = 1; type <= 4; ++type) {
    FilterRow(type, raw, prev, n, bpp, filtered_[slot]);
    const int64_t score = RowScore(work.histogram, filtered_[slot], n + 1);
    if (score == -1) {
      out = filtered_[slot];
      break;
    }
    if (score > best) {
      best = score;
      out = filtered_[slot];
      slot ^= 1;  // keep the best row, try the next in the other buffer
    }
  }
  return n + 1;
}

void THvlPNGWriteStream::DeflateBytes(const uint8_t* data, size_t n, int flush) {
  z_stream& z = zip_->z;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  for (;;) {
    const int r = deflate(&z, flush);
    if (r < 0) WriteFail();
    if (z.avail_out == 0) {
      // A full output buffer is one IDAT chunk of exactly IDATSize bytes.
      WritePngChunk(kIDAT, zip_->out.get(), static_cast<int64_t>(zip_->size));
      z.next_out = zip_->out.get();
      z.avail_out = static_cast<uInt>(zip_->size);
      continue;
    }
    if (flush == Z_FINISH) {
      if (r == Z_STREAM_END) {
        const size_t used = zip_->size - z.avail_out;
        if (used) WritePngChunk(kIDAT, zip_->out.get(), static_cast<int64_t>(used));
        return;
      }
    } else if (z.avail_in == 0) {
      return;
    }
  }
}

// Filters rows First to End-1 of a pass, handing each filtered row (type byte
// first) to Done, which returns false to stop. The row above First is built
// again, so that any band of rows can be filtered on its own.
template <class RowDone>
void THvlPNGWriteStream::FilterRows(const TPass& pass, int64_t first, int64_t end, TRowWork& work, RowDone done) const {
  const size_t n = pass.rowBytes, bpp = static_cast<size_t>((RowBitsPerPixel + 7) / 8);
  auto build = [&](int64_t k, uint8_t* out) {
    const int y = static_cast<int>(pass.startY + k * pass.stepY);
    if (pass.stepX > 1 || pass.startX > 0) {
      BuildRawRow(*pass.img, pass.alpha, y, work.full);
      GatherPixels(work.full, pass.startX, pass.stepX, pass.width, RowBitsPerPixel, out);
    } else {
      BuildRawRow(*pass.img, pass.alpha, y, out);
    }
  };
  if (first == 0)
    std::memset(work.prev, 0, n);
  else
    build(first - 1, work.prev);
  for (int64_t k = first; k < end; ++k) {
    build(k, work.cur);
    uint8_t* row;
    const size_t len = ChooseRowFilter(work, work.cur, work.prev, n, bpp, row);
    if (!done(row, len)) return;
    std::swap(work.cur, work.prev);
  }
}

// Filters a pass into Dst with one band of rows per thread; the calling thread
// takes the first band and reports the progress of all. A thread that cannot
// be started leaves its band to the calling thread.
void THvlPNGWriteStream::FilterPassInParallel(const TPass& pass, int threads, std::vector<TRowWork>& works,
                                              uint8_t* dst, int64_t& rowNumber) {
  const size_t rowLen = pass.rowBytes + 1;
  const int64_t rows = pass.height, base = rowNumber;
  auto bandStart = [&](int b) { return rows * b / threads; };
  std::atomic<int64_t> done{0};
  std::atomic<bool> abort{false};
  auto runBand = [&](int b) {
    uint8_t* at = dst + static_cast<size_t>(bandStart(b)) * rowLen;
    FilterRows(pass, bandStart(b), bandStart(b + 1), works[static_cast<size_t>(b)],
               [&](const uint8_t* row, size_t len) {
                 std::memcpy(at, row, len);
                 at += len;
                 done.fetch_add(1, std::memory_order_relaxed);
                 return !abort.load(std::memory_order_relaxed);
               });
  };
  std::vector<std::thread> pool;
  std::vector<int> left;  // bands whose thread could not be started
  // The threads are joined however this ends, also when a progress handler throws.
  struct TJoin {
    std::vector<std::thread>& pool;
    std::atomic<bool>& abort;
    ~TJoin() {
      abort = true;
      for (std::thread& t : pool) t.join();
    }
  } join{pool, abort};
  pool.reserve(static_cast<size_t>(threads));
  for (int b = 1; b < threads; ++b) {
    try {
      pool.emplace_back(runBand, b);
    } catch (const std::system_error&) {
      left.push_back(b);
    }
  }
  left.insert(left.begin(), 0);
  int64_t own = 0;
  for (int b : left) {
    uint8_t* at = dst + static_cast<size_t>(bandStart(b)) * rowLen;
    FilterRows(pass, bandStart(b), bandStart(b + 1), works[static_cast<size_t>(b)],
               [&](const uint8_t* row, size_t len) {
                 std::memcpy(at, row, len);
                 at += len;
                 done.fetch_add(1, std::memory_order_relaxed);
                 if (++own % 4 == 2) UpdateProgress(base + done.load(std::memory_order_relaxed));
                 if (Stop) abort = true;
                 return !Stop;
               });
    if (Stop) break;
  }
  abort = Stop;
  for (std::thread& t : pool) t.join();
  pool.clear();
  rowNumber = base + rows;
  if (!Stop) UpdateProgress(rowNumber);
}

void THvlPNGWriteStream::WriteImageData(const THvlImage& img, const THvlImage* alpha) {
  const int64_t w = img.Width, h = img.Height;
  const size_t fullBytes = static_cast<size_t>((w * RowBitsPerPixel + 7) / 8);

  // Grey levels of the palette entries.
  if (GrayOutput && BitDepth <= 8) {
    const int n = 1 << BitDepth;
    if (img.ColorCount <= 0) {
      for (int i = 0; i < n; ++i) greyTable_[i] = static_cast<uint8_t>(i);
      if (BitDepth == 1) greyTable_[0] = 0;
    } else {
      const RGBQUAD* q = img.Palette;
      auto lum = [&](int i) { return 77 * q[i].rgbRed + 150 * q[i].rgbGreen + 29 * q[i].rgbBlue; };
      if (BitDepth == 1)
        greyTable_[0] = img.ColorCount >= 2 && lum(1) < lum(0) ? 255 : 0;
      else
        for (int i = 0; i < n; ++i)
          greyTable_[i] = static_cast<uint8_t>(i < img.ColorCount ? lum(i) / (BitDepth == 4 ? 4096 : 256) : 0);
    }
  }

  const int lastPass = Interlaced ? 6 : 0;
  int64_t total = 0, filteredBytes = 0;
  std::vector<TPass> passes;
  for (int p = 0; p <= lastPass; ++p) {
    TPass pass{&img, alpha, 0, 1, 0, 1, 0, 0, 0};
    if (Interlaced)
      pass.startX = kAdam7StartX[p], pass.stepX = kAdam7StepX[p], pass.startY = kAdam7StartY[p],
      pass.stepY = kAdam7StepY[p];
    pass.width = PassCount(w, pass.startX, pass.stepX);
    pass.height = PassCount(h, pass.startY, pass.stepY);
    total += Interlaced ? pass.height * (pass.width > 0) : h;
    if (pass.width == 0 || pass.height == 0) continue;
    pass.rowBytes = static_cast<size_t>((pass.width * RowBitsPerPixel + 7) / 8);
    filteredBytes += pass.height * static_cast<int64_t>(pass.rowBytes + 1);
    passes.push_back(pass);
  }

  zip_ = std::make_unique<Deflater>();
  const int level = Compression == pcNone   ? 0
                    : Compression == pcFast ? 1
                    : Compression == pcMax  ? 9
                                            : Z_DEFAULT_COMPRESSION;
  zip_->size = static_cast<size_t>(idatSize_ >= 1 && idatSize_ <= 262143 ? idatSize_ : 24576);
  zip_->out.reset(new uint8_t[zip_->size]);
  // The filtered rows of the whole picture, when it is compressed in one piece.
  std::unique_ptr<uint8_t[]> whole;
#ifdef RV_HAVE_LIBDEFLATE
  if (Compression != pcNone && filteredBytes <= kWholePictureBytes)
    whole.reset(new (std::nothrow) uint8_t[static_cast<size_t>(filteredBytes)]);
#endif
  if (!whole) {
    if (deflateInit(&zip_->z, level) != Z_OK) WriteFail();
    zip_->initialised = true;
    zip_->z.next_out = zip_->out.get();
    zip_->z.avail_out = static_cast<uInt>(zip_->size);
  }
  ProgressStage(total, 0);

  // Rows are filtered on several threads only when the picture is compressed
  // in one piece (a stream takes the rows in order) and large enough to pay
  // for starting them.
  int threads = 1;
  if (whole) {
    if (Threads >= 1)
      threads = Threads;
    else if (filteredBytes >= (int64_t(1) << 20))
      threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }
  std::vector<TRowWork> works;
  works.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) works.emplace_back(fullBytes);

  int64_t rowNumber = 0;
  size_t wholeUsed = 0;
  for (const TPass& pass : passes) {
    if (Stop) break;
    const int bands = static_cast<int>(std::min<int64_t>(threads, pass.height / 16));
    if (whole && bands >= 2) {
      FilterPassInParallel(pass, bands, works, whole.get() + wholeUsed, rowNumber);
      wholeUsed += static_cast<size_t>(pass.height) * (pass.rowBytes + 1);
      continue;
    }
    FilterRows(pass, 0, pass.height, works[0], [&](const uint8_t* row, size_t len) {
      if (whole) {
        std::memcpy(whole.get() + wholeUsed, row, len);
        wholeUsed += len;
      } else {
        DeflateBytes(row, len, Z_NO_FLUSH);
      }
      ++rowNumber;
      if (rowNumber % 4 == 2 || h < 4) UpdateProgress(rowNumber);
      return !Stop;
    });
  }
  works.clear();
  if (whole) {
#ifdef RV_HAVE_LIBDEFLATE
    if (!Stop) {
      // libdeflate's levels that beat zlib's 1, 6 and 9 in both time and size
      // on desktop screenshots. Its levels 11 and 12 save under 1 % more at
      // up to twice the time of 10.
      TCompressor compressor(Compression == pcFast ? 1 : Compression == pcMax ? 10 : 7);
      if (!compressor.c) WriteFail();
      const size_t bound = libdeflate_zlib_compress_bound(compressor.c, wholeUsed);
      std::unique_ptr<uint8_t[]> packed(new uint8_t[bound]);
      const size_t size = libdeflate_zlib_compress(compressor.c, whole.get(), wholeUsed, packed.get(), bound);
      if (size == 0) WriteFail();
      whole.reset();
      // IDAT chunks of IDATSize bytes each, the rest in the last one.
      for (size_t at = 0; at < size && !Stop; at += zip_->size)
        WritePngChunk(kIDAT, packed.get() + at, static_cast<int64_t>(std::min(zip_->size, size - at)));
    }
#endif
  } else {
    if (!Stop) DeflateBytes(nullptr, 0, Z_FINISH);
    deflateReset(&zip_->z);
  }
  zip_.reset();
}

}  // namespace hvl
