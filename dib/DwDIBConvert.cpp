/*
 * Converts a DIB block from one stored pixel format to another, either with the simple converters
 * written here or by chaining them with the RLE, quantiser and halftone units. Each converter
 * checks its source with CheckSource and SourceGeometry, then fills a TNewBits buffer.
 * TNewBits::Finish then copies the source infos into dest and hands it the new bits.
 * ConvertPixelFormat looks up a chain of at most three steps in kChains and runs them through
 * RunStep. Results alternate between two TOwnedBlock holders, and the dib's own block is swapped
 * only after the last step has succeeded.
 */
#include "dib/DwDIBConvert.h"

#include <cstring>
#include <new>

#include "dib/DwDIBHalftone.h"
#include "dib/DwDIBQuantize.h"
#include "dib/DwDIBRLE.h"

namespace dwconv {

// Negation happens in 64 bits, so a biHeight of -2147483648 gives 2147483648 without overflow; a
// negative height marks a top-down picture.
static uint64_t AbsHeight(const TDwDIBInfos& src) {
  int64_t h = src.Header.biHeight;
  return uint64_t(h < 0 ? -h : h);
}

TGeometry StreamGeometry(const TDwDIBInfos& src, int bitCount, const wchar_t* who) {
  const uint64_t rows = AbsHeight(src);
  // Only the shape is checked here; a stream source's bits may have any length, but null bits with
  // a nonzero size are refused.
  if (src.Header.biWidth < 1 || rows == 0 || (src.Bits == nullptr && src.BitsSize != 0)) {
    throw EDwDIBInvalidDIB(Msg(who, L"Invalid DIB Size"));
  }
  return TGeometry{uint32_t(src.Header.biWidth), uint32_t(rows),
                   DwRowSize(uint64_t(bitCount), uint64_t(src.Header.biWidth))};
}

TGeometry SourceGeometry(const TDwDIBInfos& src, int bitCount, const wchar_t* who) {
  TGeometry g = StreamGeometry(src, bitCount, who);
  // Bits shorter than the rows are refused; bytes behind the last row are allowed and never read.
  if (g.RowSize * g.Rows > src.BitsSize) throw EDwDIBInvalidDIB(Msg(who, L"Invalid DIB Size"));
  return g;
}

TNewBits::TNewBits(uint64_t size, bool useFileMapping, const wchar_t* who) : useFileMapping_(useFileMapping) {
  // The limit check runs before the narrowing to uint32_t and before anything is allocated.
  if (size == 0 || size > kDwMaxBitsSize) throw EOutOfMemory(Msg(who, L"Out Of Memory"));
  size_ = uint32_t(size);
  GetMemory(size_, handle_, bits_, useFileMapping);
  // Heap bits are not cleared by the allocator; clearing them keeps row padding
  // and unwritten pixels 0, as in a new file mapping.
  if (!useFileMapping) std::memset(bits_, 0, size_);
}

// Bits are still set only if Finish was never reached, so a converter that throws frees its new
// buffer here.
TNewBits::~TNewBits() {
  if (bits_ != nullptr) FreeMemory(handle_, bits_, useFileMapping_);
}

// Dest gets the source's header and colour table, including biClrUsed. Callers that change the
// palette must do so after this call, because this copy would overwrite it.
void TNewBits::Finish(const TDwDIBInfos& src, TDwDIBInfos& dest, int bitCount) {
  if (&dest != &src) dest = src;
  dest.BitsSize = size_;
  dest.MappingHandle = handle_;
  dest.Bits = bits_;
  dest.Header.biBitCount = WORD(bitCount);
  dest.Header.biCompression = BI_RGB;
  dest.Header.biSizeImage = 0;
  // Clearing both members hands ownership to dest, so the destructor frees nothing.
  handle_ = nullptr;
  bits_ = nullptr;
}

}  // namespace dwconv

using namespace dwconv;

namespace {

// Key conversion from 24 bits passes checkCompression false, so only its bit count is tested.
void CheckSource(const TDwDIBInfos& src, int bitCount, bool checkCompression, const wchar_t* who, const wchar_t* text) {
  if (src.Header.biBitCount != bitCount || (checkCompression && src.Header.biCompression != BI_RGB)) {
    throw EDwDIBBadDIBType(Msg(who, text));
  }
}

const wchar_t kCombination[] = L"Invalid Bitcount & Compression Combination";

// Pixel readers of the palette formats.
inline unsigned Pixel1(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// The even pixel is in the high nibble; for x = 3 the result is row[1] & 0x0F.
inline unsigned Pixel4(const uint8_t* row, uint32_t x) { return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4; }

// Depth increases: the colour table is kept and every pixel keeps its index.
template <int SrcBits, int DestBits>
void Widen(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, const wchar_t* who) {
  CheckSource(src, SrcBits, true, who, kCombination);
  const TGeometry g = SourceGeometry(src, SrcBits, who);
  const uint64_t destRow = DwRowSize(DestBits, g.Width);
  TNewBits nb(destRow * g.Rows, useFileMapping, who);
  for (uint32_t y = 0; y < g.Rows; ++y) {
    // y is widened by the uint64_t row size, so the offset of a large picture does not wrap at 32
    // bits.
    const uint8_t* s = src.Bits + y * g.RowSize;
    uint8_t* d = nb.Bits() + y * destRow;
    for (uint32_t x = 0; x < g.Width; ++x) {
      // Indices 0..1 or 0..15 stay valid in the wider format because the colour table is copied
      // unchanged.
      const unsigned v = SrcBits == 1 ? Pixel1(s, x) : Pixel4(s, x);
      if (DestBits == 8) {
        d[x] = uint8_t(v);
      } else if ((x & 1) == 0) {
        // Storing the whole byte also clears the odd nibble before it is ORed in; pixels 1,0,1
        // give the bytes 0x10 and 0x10.
        d[x >> 1] = uint8_t(v << 4);
      } else {
        d[x >> 1] = uint8_t(d[x >> 1] | v);
      }
    }
  }
  nb.Finish(src, dest, DestBits);
}

// Expansion to 24 bits through the colour table (which the result keeps).
template <int SrcBits>
void ToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, const wchar_t* who) {
  CheckSource(src, SrcBits, true, who, kCombination);
  const TGeometry g = SourceGeometry(src, SrcBits, who);
  const uint64_t destRow = DwRowSize(24, g.Width);
  TNewBits nb(destRow * g.Rows, useFileMapping, who);
  for (uint32_t y = 0; y < g.Rows; ++y) {
    const uint8_t* s = src.Bits + y * g.RowSize;
    uint8_t* d = nb.Bits() + y * destRow;
    for (uint32_t x = 0; x < g.Width; ++x, d += 3) {
      const unsigned v = SrcBits == 1 ? Pixel1(s, x) : SrcBits == 4 ? Pixel4(s, x) : s[x];
      // v is at most 255, so the lookup stays inside the 256-entry table even where it goes beyond
      // biClrUsed.
      const RGBQUAD& c = src.Colors[v];
      // Bytes are stored blue, green, red, the order of a 24-bit DIB row.
      d[0] = c.rgbBlue;
      d[1] = c.rgbGreen;
      d[2] = c.rgbRed;
    }
  }
  nb.Finish(src, dest, 24);
}

// Reduction to 1 bit by key colour: a pixel whose colour equals the key in all
// three channels becomes 1 (white), every other pixel 0 (black).
template <int SrcBits>
void KeyTo1Bit(const TDwDIBInfos& src, TDwDIBInfos& dest, bool useFileMapping, uint32_t keyRGB, const wchar_t* who,
               const wchar_t* text) {
  // The message text differs per caller, but the check is the same bit count test.
  CheckSource(src, SrcBits, SrcBits != 24, who, text);
  const TGeometry g = SourceGeometry(src, SrcBits, who);
  // Red sits in the lowest byte: a key of 0x00FF0000 gives kr = 0, kg = 0, kb = 255.
  const uint8_t kr = uint8_t(keyRGB), kg = uint8_t(keyRGB >> 8), kb = uint8_t(keyRGB >> 16);
  // For palette sources the key test is made once per colour-table entry.
  uint8_t isKey[256] = {};
  // All 256 entries are tested whatever biClrUsed says, so any index found in the bits has a table
  // entry.
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& c = src.Colors[i];
    isKey[i] = c.rgbRed == kr && c.rgbGreen == kg && c.rgbBlue == kb;
  }
  const uint64_t destRow = DwRowSize(1, g.Width);
  TNewBits nb(destRow * g.Rows, useFileMapping, who);
  for (uint32_t y = 0; y < g.Rows; ++y) {
    const uint8_t* s = src.Bits + y * g.RowSize;
    uint8_t* d = nb.Bits() + y * destRow;
    for (uint32_t x = 0; x < g.Width; ++x) {
      bool key;
      if (SrcBits == 24) {
        const uint8_t* p = s + 3 * uint64_t(x);
        key = p[0] == kb && p[1] == kg && p[2] == kr;
      } else {
        key = isKey[SrcBits == 4 ? Pixel4(s, x) : s[x]];
      }
      // The first pixel of a byte clears that byte, so no earlier contents survive the OR.
      if ((x & 7) == 0) d[x >> 3] = 0;
      if (key) d[x >> 3] = uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  nb.Finish(src, dest, 1);
  // The palette is set after Finish, because Finish copies the source palette.
  dest.Header.biClrUsed = 2;
  dest.Colors[0] = RGBQUAD{0, 0, 0, 0};
  dest.Colors[1] = RGBQUAD{255, 255, 255, 0};
}

}  // namespace

void Convert1BitRGBTo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  Widen<1, 4>(src, dest, fm, L"Convert1BitRGBTo4BitRGB");
}
void Convert1BitRGBTo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  Widen<1, 8>(src, dest, fm, L"Convert1BitRGBTo8BitRGB");
}
void Convert4BitRGBTo8BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  Widen<4, 8>(src, dest, fm, L"Convert4BitRGBTo8BitRGB");
}
void Convert1BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  ToTrueColor<1>(src, dest, fm, L"Convert1BitRGBToTrueColor");
}
void Convert4BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  ToTrueColor<4>(src, dest, fm, L"Convert4BitRGBToTrueColor");
}
void Convert8BitRGBToTrueColor(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  ToTrueColor<8>(src, dest, fm, L"Convert8BitRGBToTrueColor");
}
void ConvertTrueColorTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, uint32_t keyRGB) {
  KeyTo1Bit<24>(src, dest, fm, keyRGB, L"ConvertTrueColorTo1BitRGB", L"Invalid Bitcount");
}
void Convert8BitTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, uint32_t keyRGB) {
  KeyTo1Bit<8>(src, dest, fm, keyRGB, L"Convert8BitTo1BitRGB", L"Invalid Bitcount or Compression");
}
void Convert4BitRGBTo1BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, uint32_t keyRGB) {
  KeyTo1Bit<4>(src, dest, fm, keyRGB, L"Convert4BitRGBTo1BitRGB", L"Invalid Bitcount");
}

// ---- dispatcher

namespace {

enum class TStep : uint8_t {
  None,
  D4,
  D8,
  E4,
  E8,  // RLE codecs
  W14,
  W18,
  W48,  // depth increases
  T1,
  T4,
  T8,  // to 24 bits
  K4,
  K8,
  K24,  // to 1 bit by key colour
  R4,
  R8,
  P4,  // quantisers
};

// A None step ends the chain early; the third slot is used only by some RLE-to-RLE chains.
struct TChain {
  TStep Steps[3];
};

using S = TStep;
// Rows are indexed by source format and columns by target format, so dpf1Bit to dpf24Bit must be 0
// to 5. For example, 4BitRLE to 8BitRLE decodes (D4), widens (W48) and encodes (E8).
constexpr S N = S::None;
// kChains[source][target] for the six stored formats.
constexpr TChain kChains[6][6] = {
    /* dpf1Bit    */ {{N, N, N}, {S::W14, N, N}, {S::W14, S::E4, N}, {S::W18, N, N}, {S::W18, S::E8, N}, {S::T1, N, N}},
    /* dpf4Bit    */ {{S::K4, N, N}, {N, N, N}, {S::E4, N, N}, {S::W48, N, N}, {S::W48, S::E8, N}, {S::T4, N, N}},
    /* dpf4BitRLE */
    {{S::D4, S::K4, N}, {S::D4, N, N}, {N, N, N}, {S::D4, S::W48, N}, {S::D4, S::W48, S::E8}, {S::D4, S::T4, N}},
    /* dpf8Bit    */ {{S::K8, N, N}, {S::P4, N, N}, {S::P4, S::E4, N}, {N, N, N}, {S::E8, N, N}, {S::T8, N, N}},
    /* dpf8BitRLE */
    {{S::D8, S::K8, N}, {S::D8, S::P4, N}, {S::D8, S::P4, S::E4}, {S::D8, N, N}, {N, N, N}, {S::D8, S::T8, N}},
    /* dpf24Bit   */ {{S::K24, N, N}, {S::R4, N, N}, {S::R4, S::E4, N}, {S::R8, N, N}, {S::R8, S::E8, N}, {N, N, N}},
};

// Gathers every parameter any step may need, so RunStep has a single signature; the key steps read
// only KeyRGB, and the quantisers read Quality and the progress callback.
struct TStepContext {
  bool UseFileMapping;
  TDwConvertQuality Quality;
  TDwProgressProc Progress;
  void* ProgressData;
  uint32_t KeyRGB;
};

void RunStep(TStep step, const TDwDIBInfos& src, TDwDIBInfos& dest, const TStepContext& c) {
  const bool fm = c.UseFileMapping;
  switch (step) {
    case S::D4: Convert4BitRLETo4BitRGB(src, dest, fm); break;
    case S::D8: Convert8BitRLETo8BitRGB(src, dest, fm); break;
    case S::E4: Convert4BitRGBTo4BitRLE(src, dest, fm); break;
    case S::E8: Convert8BitRGBTo8BitRLE(src, dest, fm); break;
    case S::W14: Convert1BitRGBTo4BitRGB(src, dest, fm); break;
    case S::W18: Convert1BitRGBTo8BitRGB(src, dest, fm); break;
    case S::W48: Convert4BitRGBTo8BitRGB(src, dest, fm); break;
    case S::T1: Convert1BitRGBToTrueColor(src, dest, fm); break;
    case S::T4: Convert4BitRGBToTrueColor(src, dest, fm); break;
    case S::T8: Convert8BitRGBToTrueColor(src, dest, fm); break;
    case S::K4: Convert4BitRGBTo1BitRGB(src, dest, fm, c.KeyRGB); break;
    case S::K8: Convert8BitTo1BitRGB(src, dest, fm, c.KeyRGB); break;
    case S::K24: ConvertTrueColorTo1BitRGB(src, dest, fm, c.KeyRGB); break;
    case S::R4:
      // Any quality other than cqHigh selects the low variant.
      if (c.Quality == cqHigh)
        ConvertTrueColorTo4BitRGBHigh(src, dest, fm, c.Progress, c.ProgressData);
      else
        ConvertTrueColorTo4BitRGBLow(src, dest, fm, c.Progress, c.ProgressData);
      break;
    case S::R8:
      if (c.Quality == cqHigh)
        ConvertTrueColorTo8BitRGBHigh(src, dest, fm, c.Progress, c.ProgressData);
      else
        ConvertTrueColorTo8BitRGBLow(src, dest, fm, c.Progress, c.ProgressData);
      break;
    case S::P4: Convert8BitRGBTo4BitRGB(src, dest, fm, c.Progress, c.ProgressData); break;
    case S::None: break;
  }
}

// A block made by one step of a chain; its bits are freed unless the block is handed on.
class TOwnedBlock {
 public:
  explicit TOwnedBlock(bool useFileMapping) : useFileMapping_(useFileMapping) {}
  TOwnedBlock(const TOwnedBlock&) = delete;
  TOwnedBlock& operator=(const TOwnedBlock&) = delete;
  ~TOwnedBlock() { Clear(); }
  // Clearing a block that holds no bits does nothing, so Clear may be called more than once;
  // fields other than the bits and handle are kept.
  void Clear() {
    if (Infos.Bits != nullptr) FreeMemory(Infos.MappingHandle, Infos.Bits, useFileMapping_);
    Infos.Bits = nullptr;
    Infos.MappingHandle = nullptr;
  }
  TDwDIBInfos Infos{};

 private:
  bool useFileMapping_;
};

}  // namespace

static void ConvertChain(TDwInternalDIB& dib, TDwPixelFormat target, TDwConvertQuality quality,
                         TDwProgressProc progress, void* progressData, uint32_t keyRGB) {
  const TDwPixelFormat source = dib.GetPixelFormat();
  const TStepContext context{dib.UseFileMapping, quality, progress, progressData, keyRGB};
  const bool fm = dib.UseFileMapping;

  // Whichever block receives the last step, the result is moved into b before the common tail.
  TOwnedBlock a(fm), b(fm);
  const TDwDIBInfos* current = &dib.Infos;
  // Halftone targets do not use kChains, so any source format is accepted.
  if (target == dpf8BitHalftone || target == dpf1BitHalftone) {
    // Compressed sources are decoded first; the diffusion reads uncompressed rows.
    if (source == dpf4BitRLE || source == dpf8BitRLE) {
      // The decoded copy goes into a, which keeps b free for the halftone result.
      RunStep(source == dpf4BitRLE ? S::D4 : S::D8, dib.Infos, a.Infos, context);
      current = &a.Infos;
    }
    if (target == dpf8BitHalftone)
      ConvertTo8BitHalftone(*current, b.Infos, fm);
    else
      ConvertTo1BitHalftone(*current, b.Infos, fm);
  } else {
    // The same format returns at once: no bits are freed and PaletteChanged is not raised.
    if (target == source) return;
    // Steps alternate between the two owned blocks; the one before last is freed
    // as soon as the next step is done, so at most one intermediate stays alive.
    TOwnedBlock* blocks[2] = {&b, &a};
    int n = 0;
    for (TStep step : kChains[source][target].Steps) {
      if (step == S::None) break;
      TOwnedBlock& out = *blocks[n & 1];
      out.Clear();
      RunStep(step, *current, out.Infos, context);
      // Only an intermediate input is freed here; the dib's own bits stay alive until the chain is
      // complete, so a failing step leaves the dib unchanged.
      if (current != &dib.Infos) blocks[(n + 1) & 1]->Clear();
      current = &out.Infos;
      ++n;
    }
    if (n == 0) return;
    // Nulling a's pointers after the copy stops a's destructor from freeing the bits that b now
    // owns.
    if (current != &b.Infos) {
      b.Infos = a.Infos;
      a.Infos.Bits = nullptr;
      a.Infos.MappingHandle = nullptr;
    }
  }
  // The chain is complete: the old bits go, the new block comes in.
  FreeMemory(dib.Infos.MappingHandle, dib.Infos.Bits, dib.UseFileMapping);
  dib.Infos = b.Infos;
  // b gives up its bits, which dib.Infos now owns.
  b.Infos.Bits = nullptr;
  b.Infos.MappingHandle = nullptr;
  dib.PaletteChanged();
}

void ConvertPixelFormat(TDwInternalDIB& dib, TDwPixelFormat target, TDwConvertQuality quality, TDwProgressProc progress,
                        void* progressData, uint32_t keyRGB) {
  // Any format value after dpf1BitHalftone is ignored without an error.
  if (target > dpf1BitHalftone) return;
  try {
    ConvertChain(dib, target, quality, progress, progressData, keyRGB);
  } catch (const std::bad_alloc&) {
    // Work tables of the quantisers and the encoder come from the C++ heap; in a
    // 32-bit process they can run out like the bits themselves.
    throw EOutOfMemory(L"ConvertPixelFormat: Out Of Memory");
  }
}
