/*
 * Implements ReduceAverage. After checking the source and the requested part, it picks a Reduce
 * instance for the bit depth. For each target row, Reduce sums the source block under each target
 * column through SumRow and writes the rounded means as blue, green and red bytes. Column spans
 * are computed once per call and row spans once per target row, so the source is read row by row.
 */
#include "lib/gfx/StretchAverage.h"

#include <algorithm>
#include <vector>

namespace gfx {

namespace {
// A target row whose block is taller reads this many pairs of adjacent rows,
// spread over the block.
constexpr int32_t kRowPairs = 4;

// The first source index that target index I covers, of N source over D target.
int32_t Start(int64_t i, int32_t n, int32_t d) { return static_cast<int32_t>(i * n / d); }

// Adds blue, green and red of source pixels [from, to) to the sums. 24 and 32 bits read the bytes
// directly, and at 32 bits the fourth byte is ignored. At 4 bits the high nibble holds the even
// pixel; at 1 bit the most significant bit comes first. An index at or past ColorCount adds
// nothing but is still counted in the divisor, so it averages as black.
template <int Bits>
void SumRow(const TAverageSource& s, const uint8_t* row, int32_t from, int32_t to, uint64_t& b, uint64_t& g,
            uint64_t& r) {
  for (int32_t x = from; x < to; ++x) {
    const uint8_t* p;
    if constexpr (Bits >= 24) {
      p = row + static_cast<ptrdiff_t>(x) * (Bits / 8);
    } else {
      unsigned index;
      if constexpr (Bits == 8) index = row[x];
      if constexpr (Bits == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      if constexpr (Bits == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
      if (static_cast<int>(index) >= s.ColorCount) continue;  // black
      p = s.Colors + index * 4;
    }
    b += p[0];
    g += p[1];
    r += p[2];
  }
}

template <int Bits>
void Reduce(const TAverageSource& s, int32_t destW, int32_t destH, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            uint8_t* out, ptrdiff_t outStride) {
  const size_t cols = static_cast<size_t>(x1 - x0);
  std::vector<int32_t> sx0(cols), sx1(cols);
  for (size_t i = 0; i < cols; ++i) {
    const int64_t x = x0 + static_cast<int64_t>(i);
    sx0[i] = Start(x, s.Width, destW);
    // The max keeps at least one source column when enlarging. With W=2 and destW=5, column 1 gets
    // Start=0 and next Start=0, so its span is [0,1). When reducing with W=10 and destW=3, column
    // 0 spans [0,3) and column 2 spans [6,10).
    sx1[i] = std::max(sx0[i] + 1, Start(x + 1, s.Width, destW));
  }
  std::vector<uint64_t> sums(cols * 3);
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t sy0 = Start(y, s.Height, destH);
    const int32_t sy1 = std::max(sy0 + 1, Start(int64_t(y) + 1, s.Height, destH));
    std::fill(sums.begin(), sums.end(), 0);
    int32_t rowsRead = 0;
    auto sumRow = [&](int32_t sy) {
      const uint8_t* row = s.Top + s.Step * sy;
      for (size_t i = 0; i < cols; ++i)
        SumRow<Bits>(s, row, sx0[i], sx1[i], sums[i * 3], sums[i * 3 + 1], sums[i * 3 + 2]);
      ++rowsRead;
    };
    const int32_t len = sy1 - sy0;
    // Blocks of up to eight rows are read whole. With len=20 and sy0=0, first becomes k*19/4 = 0,
    // 4, 9 and 14, so rows 0-1, 4-5, 9-10 and 14-15 are read, and first+1 stays below sy1.
    if (len <= 2 * kRowPairs) {
      for (int32_t sy = sy0; sy < sy1; ++sy) sumRow(sy);
    } else {
      for (int32_t k = 0; k < kRowPairs; ++k) {
        const int32_t first = sy0 + static_cast<int32_t>(int64_t(k) * (len - 1) / kRowPairs);
        sumRow(first);
        sumRow(first + 1);
      }
    }
    uint8_t* o = out + outStride * (y - y0);
    for (size_t i = 0; i < cols; ++i) {
      // The divisor is columns times rows actually read, and both are at least 1. Adding n/2
      // rounds to nearest; for example, a sum of 5 over n=2 gives 3.
      const uint64_t n = uint64_t(sx1[i] - sx0[i]) * uint64_t(rowsRead);
      for (int c = 0; c < 3; ++c) o[i * 3 + c] = static_cast<uint8_t>((sums[i * 3 + c] + n / 2) / n);
    }
  }
}
}  // namespace

bool CanAverage(const TAverageSource& s) {
  // Step is not checked here; callers must give a Step that reaches every row.
  if (s.Width <= 0 || s.Height <= 0 || !s.Top) return false;
  switch (s.BitCount) {
    case 1:
    case 4:
    case 8: return s.Colors != nullptr && s.ColorCount > 0;
    case 24:
    case 32: return true;
    default: return false;
  }
}

void ReduceAverage(const TAverageSource& src, int32_t destW, int32_t destH, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, uint8_t* out, ptrdiff_t outStride) {
  if (!CanAverage(src) || destW <= 0 || destH <= 0 || !out) return;
  // The part must be non-empty and lie inside the DestW x DestH target.
  if (x0 < 0 || y0 < 0 || x1 > destW || y1 > destH || x0 >= x1 || y0 >= y1) return;
  switch (src.BitCount) {
    case 1: Reduce<1>(src, destW, destH, x0, y0, x1, y1, out, outStride); break;
    case 4: Reduce<4>(src, destW, destH, x0, y0, x1, y1, out, outStride); break;
    case 8: Reduce<8>(src, destW, destH, x0, y0, x1, y1, out, outStride); break;
    case 24: Reduce<24>(src, destW, destH, x0, y0, x1, y1, out, outStride); break;
    // Only 32 bits reaches the default, since CanAverage admits just 1, 4, 8, 24 and 32.
    default: Reduce<32>(src, destW, destH, x0, y0, x1, y1, out, outStride); break;
  }
}

}  // namespace gfx
