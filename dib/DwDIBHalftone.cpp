#include "dib/DwDIBHalftone.h"

#include <cstring>
#include <vector>

using namespace dwconv;

namespace {

constexpr uint8_t kRedLevels[6] = {0, 51, 102, 153, 204, 255};
constexpr uint8_t kGreenLevels[7] = {0, 43, 85, 128, 171, 214, 255};
constexpr uint8_t kBlueLevels[5] = {0, 64, 128, 192, 255};
// Lowest corrected value of each level above level 0.
constexpr int kRedBounds[5] = {26, 77, 128, 179, 231};
constexpr int kGreenBounds[6] = {22, 64, 107, 150, 193, 234};
constexpr int kBlueBounds[4] = {32, 96, 160, 224};

// Level lookups for corrected values -256..512; the diffusion keeps every
// corrected value within -29..284, so the tables are never left.
constexpr int kLookupMin = -256;
constexpr int kLookupSize = 769;

struct TTables {
  uint8_t Red[kLookupSize];
  uint8_t Green[kLookupSize];
  uint8_t Blue[kLookupSize];
  RGBQUAD Palette[kDwHalftoneColorCount];

  TTables() {
    Fill(Red, kRedBounds, 5);
    Fill(Green, kGreenBounds, 6);
    Fill(Blue, kBlueBounds, 4);
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 7; ++g) {
        for (int b = 0; b < 5; ++b)
          Palette[r * 35 + g * 5 + b] = RGBQUAD{kBlueLevels[b], kGreenLevels[g], kRedLevels[r], 0};
      }
    }
    Palette[210] = RGBQUAD{0, 0, 128, 0};
    Palette[211] = RGBQUAD{0, 128, 128, 0};
    Palette[212] = RGBQUAD{128, 0, 128, 0};
    Palette[213] = RGBQUAD{192, 192, 192, 0};
    Palette[214] = RGBQUAD{128, 128, 128, 0};
  }
  static void Fill(uint8_t* table, const int* bounds, int n) {
    for (int i = 0; i < kLookupSize; ++i) {
      const int v = i + kLookupMin;
      int level = 0;
      while (level < n && v >= bounds[level]) ++level;
      table[i] = uint8_t(level);
    }
  }
};

const TTables& Tables() {
  static const TTables tables;
  return tables;
}

// Source pixels as red, green, blue, whatever the source depth.
struct TSourceRow {
  const uint8_t* Row;
  const RGBQUAD* Colors;
  int Bits;
  void Get(uint32_t x, int& r, int& g, int& b) const {
    if (Bits == 24) {
      const uint8_t* p = Row + 3 * uint64_t(x);
      b = p[0];
      g = p[1];
      r = p[2];
      return;
    }
    unsigned i;
    if (Bits == 8)
      i = Row[x];
    else if (Bits == 4)
      i = (x & 1) ? Row[x >> 1] & 0x0F : Row[x >> 1] >> 4;
    else
      i = (Row[x >> 3] >> (7 - (x & 7))) & 1;
    r = Colors[i].rgbRed;
    g = Colors[i].rgbGreen;
    b = Colors[i].rgbBlue;
  }
};

struct TError {
  int16_t R, G, B;
};

// Serpentine error diffusion over the source; Quantize(x, row, r, g, b, er, eg, eb)
// sets the pixel from the corrected values and returns the new errors.
template <int DestBits, class Quantize>
void Diffuse(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, const wchar_t* who, Quantize quantize) {
  const int bits = src.Header.biBitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || src.Header.biCompression != BI_RGB) {
    throw EDwDIBBadDIBType(Msg(who, L"Invalid Bitcount & Compression Combination"));
  }
  const TGeometry g = SourceGeometry(src, bits, who);
  const uint64_t destRow = DwRowSize(DestBits, g.Width);
  TNewBits nb(destRow * g.Rows, fm, who);
  // Element x + 1 belongs to pixel x; elements 0 and Width + 1 stand for the
  // neighbours beyond the edges and stay 0.
  std::vector<TError> current(size_t(g.Width) + 2, TError{0, 0, 0});
  std::vector<TError> previous(current.size(), TError{0, 0, 0});
  for (uint32_t y = 0; y < g.Rows; ++y) {
    std::memcpy(previous.data(), current.data(), current.size() * sizeof(TError));
    const TSourceRow s{src.Bits + y * g.RowSize, src.Colors, bits};
    uint8_t* d = nb.Bits() + y * destRow;
    const bool even = (y & 1) == 0;
    // The element behind a pixel: x - 1 on even rows, x + 1 on odd ones.
    const int behind = even ? 0 : 2;
    TError last{0, 0, 0};
    for (uint32_t k = 0; k < g.Width; ++k) {
      const uint32_t x = even ? k : g.Width - 1 - k;
      const TError& above = previous[x + 1];
      const TError& aboveBehind = previous[x + size_t(behind)];
      // C++ division truncates toward zero, as the diffusion requires for negative errors.
      const int dr = (12 * above.R + 12 * last.R + 5 * aboveBehind.R) / 32;
      const int dg = (12 * above.G + 12 * last.G + 5 * aboveBehind.G) / 32;
      const int db = (12 * above.B + 12 * last.B + 5 * aboveBehind.B) / 32;
      int r, gr, b;
      s.Get(x, r, gr, b);
      last = quantize(d, x, r - dr, gr - dg, b - db);
      current[x + 1] = last;
    }
  }
  nb.Finish(src, dest, DestBits);
}

}  // namespace

const RGBQUAD* DwHalftoneColors() { return Tables().Palette; }

void ConvertTo8BitHalftone(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  const TTables& t = Tables();
  Diffuse<8>(src, dest, fm, L"ConvertTo8BitHalftone", [&t](uint8_t* row, uint32_t x, int r, int g, int b) {
    const int lr = t.Red[r - kLookupMin], lg = t.Green[g - kLookupMin], lb = t.Blue[b - kLookupMin];
    row[x] = uint8_t(lr * 35 + lg * 5 + lb);
    return TError{int16_t(kRedLevels[lr] - r), int16_t(kGreenLevels[lg] - g), int16_t(kBlueLevels[lb] - b)};
  });
  dest.Header.biClrUsed = kDwHalftoneColorCount;
  std::memcpy(dest.Colors, t.Palette, sizeof(t.Palette));
}

void ConvertTo1BitHalftone(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm) {
  Diffuse<1>(src, dest, fm, L"ConvertTo1BitHalftone", [](uint8_t* row, uint32_t x, int r, int g, int b) {
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    if (r + g + b >= 384) {
      row[x >> 3] = uint8_t(row[x >> 3] | mask);
      return TError{int16_t(255 - r), int16_t(255 - g), int16_t(255 - b)};
    }
    row[x >> 3] = uint8_t(row[x >> 3] & ~mask);
    return TError{int16_t(-r), int16_t(-g), int16_t(-b)};
  });
  dest.Header.biClrUsed = 2;
  dest.Colors[0] = RGBQUAD{0, 0, 0, 0};
  dest.Colors[1] = RGBQUAD{255, 255, 255, 0};
}
