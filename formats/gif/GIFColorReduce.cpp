// Colour reduction: palettes, lookups, dither engines and the octree.
#include "formats/gif/GIFColorReduce.h"

#include <algorithm>
#include <cstdlib>

// Built on the first call and returned by reference to the same object afterwards;
// CreateOctreePalette places entries 0-9 and 10-19 at the two ends of a 256-entry palette.
const TGIFPalette& DefaultSystemPalette() {
  static const TGIFPalette palette = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  return palette;
}

TGIFPalette WebPalette() {
  TGIFPalette p;
  // Blue varies fastest, so entry 36 r + 6 g + b is (51 r, 51 g, 51 b); for example entry 43 = 36
  // + 6 + 1 is (51, 51, 51) and entry 215 is (255, 255, 255).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(TGIFColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)});
  return p;
}

// Lookups ------------------------------------------------------------------

TFastColorLookup::TFastColorLookup(const TGIFPalette& palette) : entries_(palette), cache_(32768, 0xFFFF) {
  // Lookup returns the index as uint8_t, so only the first 256 entries can be addressed.
  if (entries_.size() > 256) entries_.resize(256);
  Count = int(entries_.size());
  for (int i = 0; i < Count; ++i) {
    const TGIFColor& c = entries_[size_t(i)];
    // Each 5-5-5 cell is seeded with the first palette entry whose colour falls in it, so a later
    // entry with the same cell leaves the lower index there.
    uint16_t& cell = cache_[size_t((c.Red >> 3) | (c.Green >> 3) << 5 | (c.Blue >> 3) << 10)];
    if (cell == 0xFFFF) cell = uint16_t(i);
  }
}

uint8_t TFastColorLookup::Lookup(int red, int green, int blue, int& r, int& g, int& b) {
  // Top five bits of each channel, red lowest: (200, 100, 8) gives 25 | 12 << 5 | 1 << 10 = 1433.
  uint16_t& cell = cache_[size_t((red >> 3) | (green >> 3) << 5 | (blue >> 3) << 10)];
  // An empty cell is filled by a Manhattan-distance search in which the strict comparison keeps
  // the lowest index on ties. The result then serves every colour of that cell, so the nearest
  // entry is found only for the first colour that reaches it.
  if (cell == 0xFFFF) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < Count; ++i) {
      const TGIFColor& c = entries_[size_t(i)];
      const int d = std::abs(c.Red - red) + std::abs(c.Green - green) + std::abs(c.Blue - blue);
      if (d < bestDistance) bestDistance = d, best = i;
    }
    cell = uint16_t(best);
  }
  const TGIFColor& c = entries_[cell];
  r = c.Red, g = c.Green, b = c.Blue;
  return uint8_t(cell);
}

uint8_t TNetscapeColorLookup::Lookup(int red, int green, int blue, int& r, int& g, int& b) {
  // Each channel becomes a step from 0 to 5: 100 gives 103 / 51 = 2, which is channel value 102,
  // and 255 gives 5.
  const int ri = (red + 3) / 51, gi = (green + 3) / 51, bi = (blue + 3) / 51;
  r = 51 * ri, g = 51 * gi, b = 51 * bi;
  return uint8_t(36 * ri + 6 * gi + bi);
}

uint8_t TGrayScaleLookup::Lookup(int red, int green, int blue, int& r, int& g, int& b) {
  // The weights add up to 256, so the result stays within 0 to 255; white gives 255 * 256 / 256 =
  // 255.
  const int i = (77 * red + 150 * green + 29 * blue) / 256;
  r = g = b = i;
  return uint8_t(i);
}

uint8_t TMonochromeLookup::Lookup(int red, int green, int blue, int& r, int& g, int& b) {
  // 32512 is 127 * 256, so a weighted grey of 127 or less is black; (128, 128, 128) gives 32768
  // and turns white.
  if (77 * red + 150 * green + 29 * blue <= 32512) {
    r = g = b = 0;
    return 0;
  }
  r = g = b = 255;
  return 1;
}

// Dither engines -----------------------------------------------------------

uint8_t TDitherEngine::Dither(int red, int green, int blue) {
  // Nearest colour only: the entry's colour is ignored and no error is carried.
  int r, g, b;
  const uint8_t i = Lookup->Lookup(red, green, blue, r, g, b);
  Column += Direction;
  return i;
}

void TDitherEngine::NextLine() {
  Direction = -Direction;
  // Odd rows start at the right edge; Column leaves the range 0 to Width - 1 when a row is done.
  Column = Direction > 0 ? 0 : Width - 1;
}

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int width, TColorLookup& lookup, std::vector<TWeight> kernel,
                                                 int divisor)
    : TDitherEngine(width, lookup), kernel_(std::move(kernel)), divisor_(divisor) {
  // One error row per kernel row: Stevenson-Arce uses rows 0 to 3 and so keeps 4 rows per channel.
  // kMargin 3 covers its offsets of up to 3 columns beyond either edge.
  rows_ = 1;
  for (const TWeight& w : kernel_) rows_ = std::max(rows_, w.Row + 1);
  errors_.assign(
      3, std::vector<std::vector<int32_t>>(size_t(rows_), std::vector<int32_t>(size_t(width + 2 * kMargin), 0)));
}

uint8_t TErrorDiffusionDitherer::Dither(int red, int green, int blue) {
  const int in[3] = {red, green, blue};
  int value[3];
  const int col = Column + kMargin;
  for (int c = 0; c < 3; ++c)
    value[c] = std::clamp(in[c] + (errors_[size_t(c)][0][size_t(col)] + divisor_ / 2) / divisor_, 0, 255);
  int out[3];
  const uint8_t index = Lookup->Lookup(value[0], value[1], value[2], out[0], out[1], out[2]);
  for (int c = 0; c < 3; ++c) {
    const int error = value[c] - out[c];
    if (error == 0) continue;
    auto& rows = errors_[size_t(c)];
    // Offsets are mirrored on right-to-left rows, so "ahead" always follows the scan.
    for (const TWeight& w : kernel_) rows[size_t(w.Row)][size_t(col + w.Offset * Direction)] += w.Weight * error;
  }
  Column += Direction;
  return index;
}

void TErrorDiffusionDitherer::NextLine() {
  for (auto& rows : errors_) {
    // Row 0 has been read for every column; cleared and rotated to the back, it becomes the
    // farthest row ahead while row 1 becomes the current one.
    std::fill(rows[0].begin(), rows[0].end(), 0);
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
  }
  TDitherEngine::NextLine();
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
  // Two extra entries so that column - 1 and column + 1 stay inside the row at both edges.
  for (TChannel& c : channels_) c.Row.assign(size_t(std::max(width, 0)) + 2, 0);
}

uint8_t TFloydSteinbergDitherer::Dither(int red, int green, int blue) {
  const int in[3] = {red, green, blue};
  const size_t col = size_t(Column + 1);
  int value[3];
  for (int c = 0; c < 3; ++c) {
    const TChannel& ch = channels_[c];
    // Ahead holds 7 times the previous pixel's error and Row[col] the sum from the row above, both
    // in sixteenths; adding 8 rounds the division.
    value[c] = std::clamp(in[c] + (ch.Ahead + ch.Row[col] + 8) / 16, 0, 255);
  }
  int out[3];
  const uint8_t index = Lookup->Lookup(value[0], value[1], value[2], out[0], out[1], out[2]);
  for (int c = 0; c < 3; ++c) {
    TChannel& ch = channels_[c];
    const int error = value[c] - out[c];
    if (error == 0) {
      // A zero error passes nothing to the next pixel, and the pending sums stay as they are.
      ch.Ahead = 0;
      continue;
    }
    // The entry behind is done: 1/16 of two pixels back, 5/16 of the last one, 3/16 of this one.
    ch.Row[size_t(int(col) - Direction)] = ch.BelowPrevious + 3 * error;
    // After pixel k, BelowPrevious holds e(k-1) + 5 e(k) and Below holds e(k), so at pixel k + 1
    // column k receives e(k-1) + 5 e(k) + 3 e(k+1).
    ch.BelowPrevious = ch.Below + 5 * error;
    ch.Below = error;
    ch.Ahead = 7 * error;
  }
  Column += Direction;
  return index;
}

void TFloydSteinbergDitherer::NextLine() {
  // Column has already moved one step past the last pixel: a 4-wide left-to-right row ends with
  // Column 4, so last is 3 and index 4 is written.
  const int last = std::clamp(Column - Direction, -1, Width);
  for (TChannel& ch : channels_) {
    ch.Row[size_t(last + 1)] = ch.BelowPrevious;
    ch.Ahead = ch.BelowPrevious = ch.Below = 0;
  }
  TDitherEngine::NextLine();
}

std::unique_ptr<TDitherEngine> CreateDitherEngine(uint8_t method, int width, TColorLookup& lookup) {
  using W = TErrorDiffusionDitherer::TWeight;
  // Rows of five weights run from two columns behind to two ahead.
  auto five = [](int row, std::initializer_list<int> weights, std::vector<W>& k) {
    // Offsets run -2 to 2 for the five weights in order.
    int offset = -2;
    for (int w : weights) k.push_back(W{row, offset++, w});
  };
  std::vector<W> k;
  switch (method) {
    case DitherNearest: return std::make_unique<TDitherEngine>(width, lookup);
    case DitherFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case DitherStucki:
      // Each divisor equals the sum of its kernel's weights, so the whole error is spread: 12 + 20
      // + 10 = 42.
      k = {{0, 1, 8}, {0, 2, 4}};
      five(1, {2, 4, 8, 4, 2}, k);
      five(2, {1, 2, 4, 2, 1}, k);
      return std::make_unique<TErrorDiffusionDitherer>(width, lookup, k, 42);
    case DitherSierra:
      k = {{0, 1, 5}, {0, 2, 3}};
      five(1, {2, 4, 5, 4, 2}, k);
      // 8 + 17 + 7 = 32.
      k.insert(k.end(), {{2, -1, 2}, {2, 0, 3}, {2, 1, 2}});
      return std::make_unique<TErrorDiffusionDitherer>(width, lookup, k, 32);
    case DitherJarvisJudiceNinke:
      k = {{0, 1, 7}, {0, 2, 5}};
      // 12 + 23 + 13 = 48.
      five(1, {3, 5, 7, 5, 3}, k);
      five(2, {1, 3, 5, 3, 1}, k);
      return std::make_unique<TErrorDiffusionDitherer>(width, lookup, k, 48);
    case DitherStevensonArce:
      // 32 + 84 + 50 + 34 = 200.
      k = {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30},  {1, 3, 16}, {2, -2, 12},
           {2, 0, 26}, {2, 2, 12},  {3, -3, 5},  {3, -1, 12}, {3, 1, 12}, {3, 3, 5}};
      return std::make_unique<TErrorDiffusionDitherer>(width, lookup, k, 200);
    case DitherBurkes:
      k = {{0, 1, 8}, {0, 2, 4}};
      five(1, {2, 4, 8, 4, 2}, k);
      // 12 + 20 = 32.
      return std::make_unique<TErrorDiffusionDitherer>(width, lookup, k, 32);
    default: GIFError(L"Invalid dither method");
  }
}

// Octree -------------------------------------------------------------------

namespace {

struct TOctreeNode {
  // Set when a node is created at the deepest level, or later by Reduce.
  bool IsLeaf = false;
  // 64-bit sums: a leaf may gather the pixels of a whole large picture.
  uint64_t PixelCount = 0, RedSum = 0, GreenSum = 0, BlueSum = 0;
  TOctreeNode* Next = nullptr;
  TOctreeNode* Children[8] = {};
  ~TOctreeNode() {
    for (TOctreeNode* c : Children) delete c;
  }
};

class TColorQuantizer {
 public:
  TColorQuantizer(int maxColors, int colorBits) : MaxColors(maxColors), ColorBits(colorBits) {
    Root = new TOctreeNode;
    // The root is listed as reducible at level 0 like any inner node.
    Root->Next = ReducibleNodes[0];
    ReducibleNodes[0] = Root;
  }
  ~TColorQuantizer() { delete Root; }

  void Add(int red, int green, int blue) {
    TOctreeNode* node = Root;
    int level = 0;
    // Insertion stops at a node that is a leaf, also one made a leaf by reduction.
    while (!node->IsLeaf) {
      const int shift = 7 - level;
      // One bit per channel from the top, red highest: (200, 100, 8) at level 0 gives 1 << 2 = 4.
      const int index = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
      TOctreeNode*& child = node->Children[index];
      if (!child) {
        child = new TOctreeNode;
        // With 8 colour bits, leaves sit at depth 8 and hold one exact colour.
        if (level + 1 >= ColorBits) {
          child->IsLeaf = true;
          ++LeafCount;
        } else {
          // The newest inner node goes to the head of its level's list, so Reduce folds it first.
          child->Next = ReducibleNodes[level + 1];
          ReducibleNodes[level + 1] = child;
        }
      }
      node = child;
      ++level;
    }
    // The leaf reached gathers the pixel; afterwards the tree is reduced until no more than
    // MaxColors leaves remain.
    ++node->PixelCount;
    node->RedSum += uint64_t(red);
    node->GreenSum += uint64_t(green);
    node->BlueSum += uint64_t(blue);
    while (LeafCount > MaxColors) Reduce();
  }

  void Reduce() {
    // Reduction takes the deepest level that still lists a node. Every inner node below that level
    // has been folded already, so the chosen node's children are leaves.
    int level = ColorBits - 1;
    while (level > 0 && !ReducibleNodes[level]) --level;
    TOctreeNode* node = ReducibleNodes[level];
    if (!node) return;
    ReducibleNodes[level] = node->Next;
    int children = 0;
    for (TOctreeNode*& c : node->Children) {
      if (!c) continue;
      node->PixelCount += c->PixelCount;
      node->RedSum += c->RedSum;
      node->GreenSum += c->GreenSum;
      node->BlueSum += c->BlueSum;
      delete c;
      c = nullptr;
      ++children;
    }
    node->IsLeaf = true;
    // Folding three leaf children into their parent leaves one leaf instead of three: the count
    // drops by 2.
    LeafCount += 1 - children;
  }

  void Colors(TOctreeNode* node, TGIFPalette& out) const {
    if (node->IsLeaf) {
      // A leaf with no pixels gives black; any other leaf gives the average of its pixels.
      if (node->PixelCount == 0)
        out.push_back(TGIFColor{});
      else
        out.push_back(TGIFColor{uint8_t(node->RedSum / node->PixelCount), uint8_t(node->GreenSum / node->PixelCount),
                                uint8_t(node->BlueSum / node->PixelCount)});
      return;
    }
    // Children are visited in index order, so the palette follows the red, green, blue bit order
    // of the tree.
    for (TOctreeNode* c : node->Children)
      if (c) Colors(c, out);
  }

  TOctreeNode* Root;
  int LeafCount = 0;
  TOctreeNode* ReducibleNodes[9] = {};
  int MaxColors;
  int ColorBits;
};

}  // namespace

TGIFPalette CreateOctreePalette(int width, int height, const std::function<const uint8_t*(int)>& row, int colors,
                                bool withSystemColors) {
  // With system colours, 20 places of the 256 are kept for them, which leaves 236 for the leaves.
  const int maxColors = withSystemColors ? 236 : std::clamp(colors, 1, 256);
  TColorQuantizer q(maxColors, 8);
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = row(y);
    // Rows are blue, green, red, so p[2] is red.
    for (int x = 0; x < width; ++x, p += 3) q.Add(p[2], p[1], p[0]);
  }
  TGIFPalette leaves;
  q.Colors(q.Root, leaves);
  TGIFPalette palette;
  if (withSystemColors) {
    const TGIFPalette& sys = DefaultSystemPalette();
    palette.assign(256, TGIFColor{});
    // System entries 0-9 go to 0-9 and entries 10-19 go to 246-255; the leaves fill 10 to 245.
    for (int i = 0; i < 10; ++i) palette[size_t(i)] = sys[size_t(i)], palette[size_t(246 + i)] = sys[size_t(10 + i)];
    for (size_t i = 0; i < leaves.size() && i < 236; ++i) palette[10 + i] = leaves[i];
  } else {
    // Entries the leaves do not fill stay black.
    palette.assign(size_t(maxColors), TGIFColor{});
    for (size_t i = 0; i < leaves.size() && i < palette.size(); ++i) palette[i] = leaves[i];
  }
  return palette;
}

TReducedPicture ReduceColorRows(int width, int height, const std::function<const uint8_t*(int)>& row,
                                uint8_t reductionMethod, uint8_t ditherMethod, const TGIFPalette& given,
                                int quantizeBits) {
  if (width <= 0 || height <= 0) GIFError(L"Invalid image dimensions");
  if (ditherMethod > DitherBurkes) GIFError(L"Invalid dither method");
  TReducedPicture out;
  std::unique_ptr<TColorLookup> lookup;
  switch (reductionMethod) {
    case ReduceSystem20:
    case ReduceHalftone256:
    case ReduceGivenPalette: out.Palette = given; break;
    case ReduceGray4: out.Palette = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}}; break;
    case ReduceBlackWhite:
      out.Palette = {{0, 0, 0}, {255, 255, 255}};
      lookup = std::make_unique<TMonochromeLookup>();
      break;
    case ReduceGray256:
      for (int i = 0; i < 256; ++i) out.Palette.push_back(TGIFColor{uint8_t(i), uint8_t(i), uint8_t(i)});
      lookup = std::make_unique<TGrayScaleLookup>();
      break;
    case ReduceWeb216:
      out.Palette = WebPalette();
      lookup = std::make_unique<TNetscapeColorLookup>();
      break;
    // quantizeBits 3 gives 8 colours; 0 or less gives 2, and 9 or more gives 256.
    case ReduceOctree:
      // More than 8 bits would not fit a 256-entry table.
      out.Palette = CreateOctreePalette(width, height, row, 1 << std::clamp(quantizeBits, 1, 8), false);
      break;
    case ReduceOctreeWithSystem: out.Palette = CreateOctreePalette(width, height, row, 236, true); break;
    default: GIFError(L"Invalid reduction method");
  }
  // Pixels are bytes, so the palette is cut to 256 entries.
  if (out.Palette.size() > 256) out.Palette.resize(256);
  // Methods with a fixed palette supply their own lookup; all others search the palette.
  if (!lookup) lookup = std::make_unique<TFastColorLookup>(out.Palette);
  if (lookup->Count == 0) GIFError(L"Invalid palette for color reduction");
  std::unique_ptr<TDitherEngine> engine = CreateDitherEngine(ditherMethod, width, *lookup);
  out.Pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = row(y);
    uint8_t* dst = out.Pixels.data() + size_t(y) * size_t(width);
    // Dither advances Column itself, so each row ends when Column leaves the picture: at width on
    // left-to-right rows and at -1 on right-to-left ones.
    while (engine->Column >= 0 && engine->Column < width) {
      const int x = engine->Column;
      // Source pixels are blue, green, red, so the red value is at offset 2.
      dst[x] = engine->Dither(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
    }
    // Clears or shifts the error rows and reverses the direction for the next row.
    engine->NextLine();
  }
  return out;
}
