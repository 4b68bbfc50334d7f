#include "dib/DwDIBQuantize.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace dwconv;

namespace {

// Channel numbers of the split: 0 red, 1 green, 2 blue (also the node kinds of the tree).
constexpr int kLeaf = 3;

// Exact sums of a range: pixel count, and per channel the sum of values and of
// squared values, each weighted by the entry's count.
struct TSums {
  uint64_t N = 0;
  uint64_t S1[3] = {0, 0, 0};
  uint64_t S2[3] = {0, 0, 0};
  void Add(unsigned r, unsigned g, unsigned b, uint64_t count) {
    const unsigned v[3] = {r, g, b};
    N += count;
    for (int c = 0; c < 3; ++c) {
      S1[c] += uint64_t(v[c]) * count;
      S2[c] += uint64_t(v[c]) * v[c] * count;
    }
  }
};

// Means and variances in extended precision. Every channel goes through the
// same expression, so equal sums give exactly equal statistics.
struct TMoments {
  long double Mean[3];
  long double Var[3];
  explicit TMoments(const TSums& s) {
    const long double n = static_cast<long double>(s.N);
    for (int c = 0; c < 3; ++c) {
      Mean[c] = static_cast<long double>(s.S1[c]) / n;
      Var[c] = static_cast<long double>(s.S2[c]) / n - Mean[c] * Mean[c];
    }
  }
  // The channel to split on: variance weighted 3 (red), 4 (green), 2 (blue).
  int Channel() const {
    const long double wr = 3 * Var[0], wg = 4 * Var[1], wb = 2 * Var[2];
    if (wr >= wg && wr >= wb) return 0;
    if (wg >= wb) return 1;
    return 2;
  }
  // Integer values v satisfy v <= mean exactly when v <= floor(mean).
  int Threshold(int channel) const { return static_cast<int>(floorl(Mean[channel])); }
  RGBQUAD Color() const { return RGBQUAD{Round(Mean[2]), Round(Mean[1]), Round(Mean[0]), 0}; }

 private:
  // Round half to even, whatever rounding mode a caller may have left behind.
  static uint8_t Round(long double m) {
    const int saved = fegetround();
    if (saved != FE_TONEAREST) fesetround(FE_TONEAREST);
    const long double r = nearbyintl(m);
    if (saved != FE_TONEAREST) fesetround(saved);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  }
};

inline void Step(TDwProgressProc progress, void* data) {
  if (progress != nullptr) progress(data);
}

// Every path to the target depth makes one progress step, also through empty parts.
void EmptySteps(int depth, int targetDepth, TDwProgressProc progress, void* data) {
  const int64_t steps = depth >= targetDepth ? 1 : int64_t(1) << (targetDepth - depth);
  for (int64_t i = 0; i < steps; ++i) Step(progress, data);
}

inline int EntryValue(const TDwColorEntry& e, int channel) {
  return channel == 0 ? e.Red : channel == 1 ? e.Green : e.Blue;
}

// ---- High quantiser: a split tree over a copy of the pixels (3 bytes blue, green, red each)

struct TNode {
  uint8_t Kind = kLeaf;
  long double Threshold = 0;
  int IntThreshold = 0;
  uint8_t Index = 0;
  int32_t Left = 0;
  int32_t Right = 0;
};

struct TTree {
  std::vector<TNode> Nodes;
  int32_t Count = 0;
};

// Byte offset of a channel within a blue, green, red pixel.
constexpr int kPixelOffset[3] = {2, 1, 0};

void BuildColorTree(uint8_t* px, uint64_t first, uint64_t last, int depth, int targetDepth, int32_t node, TTree& tree,
                    RGBQUAD* palette, int& paletteCount, TDwProgressProc progress, void* data) {
  if (first >= last) {
    EmptySteps(depth, targetDepth, progress, data);
    return;
  }
  TSums sums;
  {
    // Sums per channel over a histogram of the values, which keeps the inner loop to counting.
    uint64_t hist[3][256] = {};
    for (const uint8_t *p = px + first * 3, *e = px + last * 3; p < e; p += 3) {
      ++hist[0][p[2]];
      ++hist[1][p[1]];
      ++hist[2][p[0]];
    }
    sums.N = last - first;
    for (int c = 0; c < 3; ++c) {
      for (uint64_t v = 0; v < 256; ++v) {
        sums.S1[c] += v * hist[c][v];
        sums.S2[c] += v * v * hist[c][v];
      }
    }
  }
  const TMoments m(sums);
  TNode& n = tree.Nodes[size_t(node)];
  if (depth >= targetDepth) {
    n.Kind = kLeaf;
    n.Index = uint8_t(paletteCount);
    palette[paletteCount++] = m.Color();
    Step(progress, data);
    return;
  }
  const int c = m.Channel();
  const int t = m.Threshold(c);
  const int off = kPixelOffset[c];
  uint64_t i = first, j = last;
  for (;;) {
    while (i < j && px[i * 3 + off] <= t) ++i;
    while (j > i && px[(j - 1) * 3 + off] > t) --j;
    if (i >= j) break;
    std::swap(px[i * 3], px[(j - 1) * 3]);
    std::swap(px[i * 3 + 1], px[(j - 1) * 3 + 1]);
    std::swap(px[i * 3 + 2], px[(j - 1) * 3 + 2]);
  }
  n.Kind = uint8_t(c);
  n.Threshold = m.Mean[c];
  n.IntThreshold = t;
  const int32_t right = tree.Count++;
  tree.Nodes[size_t(node)].Right = right;
  BuildColorTree(px, i, last, depth + 1, targetDepth, right, tree, palette, paletteCount, progress, data);
  const int32_t left = tree.Count++;
  tree.Nodes[size_t(node)].Left = left;
  BuildColorTree(px, first, i, depth + 1, targetDepth, left, tree, palette, paletteCount, progress, data);
}

// Writes pixel x of a row of the given bit count (4-bit: even x sets the high nibble and clears the low one).
template <int Bits>
inline void PutIndex(uint8_t* row, uint32_t x, uint8_t v) {
  if (Bits == 8) {
    row[x] = v;
  } else if ((x & 1) == 0) {
    row[x >> 1] = uint8_t(v << 4);
  } else {
    row[x >> 1] = uint8_t(row[x >> 1] | v);
  }
}

// Dest := Source with the new bits and the palette as colour table.
void FinishWithPalette(TNewBits& nb, const TDwDIBInfos& src, TDwDIBInfos& dest, int bits, const RGBQUAD* palette,
                       int count) {
  nb.Finish(src, dest, bits);
  dest.Header.biClrUsed = DWORD(count);
  std::memcpy(dest.Colors, palette, sizeof(RGBQUAD) * size_t(count));
}

// The frame of both quantisers: checks the 24-bit source, takes the new bits,
// lets Choose(geometry, depth, palette, count) build the palette and give back
// the palette index of a pixel, maps every pixel through it and finishes Dest.
template <int Bits, class Choose>
void ReduceColors(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, const wchar_t* who, Choose choose) {
  if (src.Header.biBitCount != 24) throw EDwDIBBadDIBType(Msg(who, L"Invalid Bitcount"));
  const TGeometry g = SourceGeometry(src, 24, who);
  const uint64_t destRow = DwRowSize(Bits, g.Width);
  TNewBits nb(destRow * g.Rows, fm, who);

  RGBQUAD palette[256];
  int count = 0;
  auto indexOf = choose(g, Bits == 8 ? 8 : 4, palette, count);
  for (uint32_t y = 0; y < g.Rows; ++y) {
    const uint8_t* s = src.Bits + y * g.RowSize;
    uint8_t* d = nb.Bits() + y * destRow;
    for (uint32_t x = 0; x < g.Width; ++x, s += 3) PutIndex<Bits>(d, x, indexOf(s));
  }
  FinishWithPalette(nb, src, dest, Bits, palette, count);
}

template <int Bits>
void ReduceColorsHigh(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc progress, void* data,
                      const wchar_t* who) {
  TTree tree;
  ReduceColors<Bits>(src, dest, fm, who, [&](const TGeometry& g, int depth, RGBQUAD* palette, int& count) {
    const uint64_t pixels = uint64_t(g.Width) * g.Rows;
    std::vector<uint8_t> copy(size_t(pixels * 3 + 4));
    for (uint32_t y = 0; y < g.Rows; ++y) {
      std::memcpy(copy.data() + uint64_t(y) * g.Width * 3, src.Bits + y * g.RowSize, size_t(g.Width) * 3);
    }
    tree.Nodes.resize((size_t(1) << (depth + 1)) - 1);
    tree.Count = 1;
    BuildColorTree(copy.data(), 0, pixels, 0, depth, 0, tree, palette, count, progress, data);
    // Runs of one colour are common in screen pictures: the last colour's index is kept.
    return [nodes = static_cast<const TNode*>(tree.Nodes.data()), lastColor = uint32_t(0xFFFFFFFF),
            lastIndex = uint8_t(0)](const uint8_t* s) mutable {
      const uint32_t color = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
      if (color != lastColor) {
        const TNode* n = nodes;
        while (n->Kind != kLeaf) n = &nodes[s[kPixelOffset[n->Kind]] <= n->IntThreshold ? n->Left : n->Right];
        lastColor = color;
        lastIndex = n->Index;
      }
      return lastIndex;
    };
  });
}

// ---- Low quantiser: a 32 x 64 x 32 histogram

inline uint32_t CellOf(const uint8_t* bgr) {
  return (uint32_t(bgr[2] >> 3) << 11) | (uint32_t(bgr[1] >> 2) << 5) | (bgr[0] >> 3);
}

template <int Bits>
void ReduceColorsLow(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc progress, void* data,
                     const wchar_t* who) {
  std::vector<uint8_t> map;
  ReduceColors<Bits>(src, dest, fm, who, [&](const TGeometry& g, int depth, RGBQUAD* palette, int& count) {
    // Per cell: the sums of the dropped low bits and the pixel count. 32-bit sums
    // suffice: at most 2^30 / 3 pixels, each adding at most 7.
    struct TCell {
      uint32_t R, G, B, Count;
    };
    std::vector<TCell> cells(65536, TCell{0, 0, 0, 0});
    for (uint32_t y = 0; y < g.Rows; ++y) {
      const uint8_t* s = src.Bits + y * g.RowSize;
      for (const uint8_t* e = s + uint64_t(g.Width) * 3; s < e; s += 3) {
        TCell& c = cells[CellOf(s)];
        c.R += s[2] & 7u;
        c.G += s[1] & 3u;
        c.B += s[0] & 7u;
        ++c.Count;
      }
    }
    std::vector<TDwColorEntry> entries;
    entries.reserve(4096);
    for (uint32_t id = 0; id < 65536; ++id) {
      const TCell& c = cells[id];
      if (c.Count == 0) continue;
      entries.push_back(TDwColorEntry{int32_t((id >> 11) * 8 + c.R / c.Count),
                                      int32_t(((id >> 5) & 63) * 4 + c.G / c.Count),
                                      int32_t((id & 31) * 8 + c.B / c.Count), int32_t(c.Count), int32_t(id)});
    }
    cells = std::vector<TCell>();
    SplitColorSpace(entries.data(), 0, int64_t(entries.size()), 0, depth, palette, count, progress, data);
    map.assign(65536, 0);
    for (const TDwColorEntry& e : entries) map[size_t(e.Id)] = uint8_t(e.Count);
    return [m = static_cast<const uint8_t*>(map.data())](const uint8_t* s) { return m[CellOf(s)]; };
  });
}

}  // namespace

void SplitColorSpace(TDwColorEntry* entries, int64_t first, int64_t last, int depth, int targetDepth, RGBQUAD* palette,
                     int& paletteCount, TDwProgressProc progress, void* progressData) {
  if (first >= last) {
    EmptySteps(depth, targetDepth, progress, progressData);
    return;
  }
  TSums sums;
  for (int64_t k = first; k < last; ++k) {
    const TDwColorEntry& e = entries[k];
    sums.Add(unsigned(e.Red), unsigned(e.Green), unsigned(e.Blue), uint64_t(e.Count));
  }
  const TMoments m(sums);
  if (depth >= targetDepth) {
    const int index = paletteCount++;
    palette[index] = m.Color();
    for (int64_t k = first; k < last; ++k) entries[k].Count = index;
    Step(progress, progressData);
    return;
  }
  const int c = m.Channel();
  const int t = m.Threshold(c);
  int64_t i = first, j = last;
  for (;;) {
    while (i < j && EntryValue(entries[i], c) <= t) ++i;
    while (j > i && EntryValue(entries[j - 1], c) > t) --j;
    if (i >= j) break;
    std::swap(entries[i], entries[j - 1]);
  }
  // The upper part first: the brighter group along each split gets the lower index.
  SplitColorSpace(entries, i, last, depth + 1, targetDepth, palette, paletteCount, progress, progressData);
  SplitColorSpace(entries, first, i, depth + 1, targetDepth, palette, paletteCount, progress, progressData);
}

void ConvertTrueColorTo8BitRGBLow(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc p, void* d) {
  ReduceColorsLow<8>(src, dest, fm, p, d, L"ConvertTrueColorTo8BitRGBLow");
}
void ConvertTrueColorTo4BitRGBLow(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc p, void* d) {
  ReduceColorsLow<4>(src, dest, fm, p, d, L"ConvertTrueColorTo4BitRGBLow");
}
void ConvertTrueColorTo8BitRGBHigh(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc p, void* d) {
  ReduceColorsHigh<8>(src, dest, fm, p, d, L"ConvertTrueColorTo8BitRGBHigh");
}
void ConvertTrueColorTo4BitRGBHigh(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc p, void* d) {
  ReduceColorsHigh<4>(src, dest, fm, p, d, L"ConvertTrueColorTo4BitRGBHigh");
}

void Convert8BitRGBTo4BitRGB(const TDwDIBInfos& src, TDwDIBInfos& dest, bool fm, TDwProgressProc progress, void* data) {
  const wchar_t* who = L"Convert8BitRGBTo4BitRGB";
  if (src.Header.biBitCount != 8 || src.Header.biCompression != BI_RGB) {
    throw EDwDIBBadDIBType(Msg(who, L"Invalid Bitcount or Compression"));
  }
  const TGeometry g = SourceGeometry(src, 8, who);
  const uint64_t destRow = DwRowSize(4, g.Width);
  TNewBits nb(destRow * g.Rows, fm, who);

  // ReducePalette: the used colour-table positions, weighted by their use.
  uint64_t use[256] = {};
  for (uint32_t y = 0; y < g.Rows; ++y) {
    const uint8_t* s = src.Bits + y * g.RowSize;
    for (uint32_t x = 0; x < g.Width; ++x) ++use[s[x]];
  }
  TDwColorEntry entries[256];
  int n = 0;
  for (int i = 0; i < 256; ++i) {
    if (use[i] == 0) continue;
    const RGBQUAD& c = src.Colors[i];
    entries[n++] = TDwColorEntry{c.rgbRed, c.rgbGreen, c.rgbBlue, int32_t(use[i]), i};
  }
  RGBQUAD palette[16];
  int count = 0;
  SplitColorSpace(entries, 0, n, 0, 4, palette, count, progress, data);
  uint8_t map[256] = {};
  for (int i = 0; i < n; ++i) map[entries[i].Id] = uint8_t(entries[i].Count);

  for (uint32_t y = 0; y < g.Rows; ++y) {
    const uint8_t* s = src.Bits + y * g.RowSize;
    uint8_t* d = nb.Bits() + y * destRow;
    for (uint32_t x = 0; x < g.Width; ++x) PutIndex<4>(d, x, map[s[x]]);
  }
  FinishWithPalette(nb, src, dest, 4, palette, count);
}
