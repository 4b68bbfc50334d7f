#include "filters/RVFilterCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/rtl/Clamp.h"

namespace rvfilter {

namespace {

inline uint8_t Byte(int32_t v) { return static_cast<uint8_t>(ClampByte(v)); }

void SetValueAt(uint8_t* row, int bitCount, int32_t x, uint32_t v) {
  switch (bitCount) {
    case 1: {
      const uint8_t mask = uint8_t(0x80 >> (x & 7));
      if (v)
        row[x >> 3] |= mask;
      else
        row[x >> 3] &= uint8_t(~mask);
      break;
    }
    case 4:
      if ((x & 1) == 0)
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (v & 15) << 4);
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 15));
      break;
    case 8: row[x] = uint8_t(v); break;
    default: {
      uint8_t* q = row + size_t(x) * 3;
      q[0] = uint8_t(v >> 16);
      q[1] = uint8_t(v >> 8);
      q[2] = uint8_t(v);
    }
  }
}

void Require24(const TPixelRows& p) {
  if (p.BitCount != 24) throw EDwDIBBadDIBType(L"RVFilter: 24-bit picture expected");
}

// Copies of the original rows that a 3 x 3 window reads: each copy covers the
// columns Left - 1 .. Right + 1, clamped into the picture, so that the window
// of column Left + m sees its samples at byte offsets -3, 0 and +3 of 3 * m.
class TWindowRows {
 public:
  TWindowRows(const TPixelRows& p, const TFilterRect& r) : p_(p), r_(r) {
    w_ = size_t(r.Right - r.Left + 1);
    stride_ = (w_ + 2) * 3;
    buffer_.resize(stride_ * 3);
    for (int k = 0; k < 3; ++k) rows_[k] = buffer_.data() + stride_ * size_t(k);
  }
  // Loads picture row Y (clamped) into slot K.
  void Load(int k, int32_t y) {
    y = ClampInt(y, 0, p_.Height - 1);
    const uint8_t* src = p_.Rows[size_t(y)];
    uint8_t* dst = rows_[k];
    const int32_t xl = ClampInt(r_.Left - 1, 0, p_.Width - 1);
    const int32_t xr = ClampInt(r_.Right + 1, 0, p_.Width - 1);
    std::memcpy(dst, src + size_t(xl) * 3, 3);
    std::memcpy(dst + 3, src + size_t(r_.Left) * 3, w_ * 3);
    std::memcpy(dst + 3 + w_ * 3, src + size_t(xr) * 3, 3);
  }
  // Slots in the order above, centre, below after a roll.
  void Roll() { std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end()); }
  // Slot K; the window of byte i of the rectangle is at i, i + 3 and i + 6.
  const uint8_t* At(int k) const { return rows_[k]; }
  size_t Bytes() const { return w_ * 3; }

 private:
  const TPixelRows& p_;
  TFilterRect r_;
  size_t w_ = 0, stride_ = 0;
  std::vector<uint8_t> buffer_;
  std::array<uint8_t*, 3> rows_{};
};

// Runs Kernel(above, centre, below, out, bytes) for each row of the rectangle
// (odd rows skipped when asked), reading the original rows from copies.
template <class Kernel>
void Run3x3(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress, bool skipOddRows, Kernel&& kernel) {
  Require24(p);
  TWindowRows window(p, r);
  window.Load(0, r.Top - 1);
  window.Load(1, r.Top);
  const int64_t n = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step(y - r.Top, n);
    // Row y + 1 is still unfiltered: it is either below the rectangle or not reached yet.
    window.Load(2, y + 1);
    if (!(skipOddRows && (y & 1)))
      kernel(window.At(0), window.At(1), window.At(2), p.Rows[size_t(y)] + size_t(r.Left) * 3, window.Bytes());
    window.Roll();
  }
}

inline void Sort2(uint8_t& a, uint8_t& b) {
  const uint8_t lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}
inline uint8_t Med3(uint8_t a, uint8_t b, uint8_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// The median of nine values given as three columns: after sorting each column,
// the median is the median of (largest low, median of middles, smallest high).
inline uint8_t Median9(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t c0, uint8_t c1,
                       uint8_t c2) {
  Sort2(a0, a1), Sort2(a1, a2), Sort2(a0, a1);
  Sort2(b0, b1), Sort2(b1, b2), Sort2(b0, b1);
  Sort2(c0, c1), Sort2(c1, c2), Sort2(c0, c1);
  return Med3(std::max(std::max(a0, b0), c0), Med3(a1, b1, c1), std::min(std::min(a2, b2), c2));
}

}  // namespace

TPixelRows RowsOf(TDwInternalDIB& dib) {
  const BITMAPINFOHEADER& h = dib.Infos.Header;
  if (h.biCompression != BI_RGB) throw EDwDIBBadDIBType(L"TDwDIB.GetPixels: Bad DIB Type");
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    throw EDwDIBInvalidDIB(L"TDwDIB.GetPixels: GetPixel supports only Uncompressed DIB");
  TPixelRows p;
  p.Width = dib.Width;
  p.Height = dib.Height;
  p.BitCount = h.biBitCount;
  const uint64_t rowSize = DwRowSize(h.biBitCount, uint32_t(dib.Width));
  if (dib.Width < 1 || dib.Height < 1 || dib.Infos.Bits == nullptr ||
      rowSize * uint64_t(dib.Height) > dib.Infos.BitsSize)
    throw EDwDIBInvalidDIB(L"TDwDIB.GetPixels: GetPixel supports only Uncompressed DIB");
  p.Rows.resize(size_t(dib.Height));
  for (int32_t y = 0; y < dib.Height; ++y) {
    const uint64_t stored = h.biHeight < 0 ? uint64_t(y) : uint64_t(dib.Height - 1 - y);
    p.Rows[size_t(y)] = dib.Infos.Bits + stored * rowSize;
  }
  return p;
}

bool ClipRect(const TPixelRows& p, TFilterRect& r) {
  if (p.Width < 1 || p.Height < 1) return false;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, p.Width - 1);
  r.Bottom = std::min(r.Bottom, p.Height - 1);
  return r.Left <= r.Right && r.Top <= r.Bottom;
}

uint32_t ValueAt(const uint8_t* row, int bitCount, int32_t x) {
  switch (bitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    case 8: return row[x];
    default: {
      const uint8_t* q = row + size_t(x) * 3;
      return uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
    }
  }
}

void Mosaic(TPixelRows& p, int32_t s, const TFilterRect& r, TFilterProgress& progress) {
  Require24(p);
  // Sums stay within 64 bits for blocks up to 2^20 pixels wide.
  s = std::clamp<int32_t>(s, 1, int32_t(1) << 20);
  const int64_t rows = int64_t(r.Bottom) - r.Top;
  const int64_t blockRows = rows / s + 1;
  const int64_t blockCols = (int64_t(r.Right) - r.Left) / s + 1;
  // Columns Left .. Left + blockCols * s - 1; those past the picture read its last column.
  const int64_t span = blockCols * s;
  const int32_t lastReal = int32_t(std::min<int64_t>(int64_t(r.Left) + span - 1, p.Width - 1));
  std::vector<int64_t> colSums(size_t(lastReal - r.Left + 1) * 3);
  const int64_t area = int64_t(s) * s;
  for (int64_t by = 0; by < blockRows; ++by) {
    progress.Step(by, blockRows);
    const int64_t y0 = r.Top + by * s;
    std::fill(colSums.begin(), colSums.end(), 0);
    // Rows past the picture repeat its last row.
    const int64_t inside = std::min<int64_t>(s, p.Height - y0);
    for (int64_t dy = 0; dy < s && dy <= inside; ++dy) {
      const int64_t times = dy < inside ? 1 : s - inside;
      if (times == 0) break;
      const uint8_t* row = p.Rows[size_t(std::min<int64_t>(y0 + dy, p.Height - 1))] + size_t(r.Left) * 3;
      for (size_t i = 0; i < colSums.size(); ++i) colSums[i] += row[i] * times;
    }
    const int64_t last = int64_t(colSums.size() / 3) - 1;
    for (int64_t bx = 0; bx < blockCols; ++bx) {
      const int64_t x0 = int64_t(r.Left) + bx * s;
      int64_t sum[3] = {0, 0, 0};
      // Columns past the picture repeat its last column.
      const int64_t first = x0 - r.Left;
      const int64_t real = std::min<int64_t>(s, last - first + 1);
      for (int64_t dx = 0; dx < real; ++dx) {
        const size_t c = size_t(first + dx) * 3;
        sum[0] += colSums[c];
        sum[1] += colSums[c + 1];
        sum[2] += colSums[c + 2];
      }
      if (real < s) {
        const size_t c = size_t(last) * 3;
        sum[0] += colSums[c] * (s - real);
        sum[1] += colSums[c + 1] * (s - real);
        sum[2] += colSums[c + 2] * (s - real);
      }
      const uint8_t mean[3] = {uint8_t(sum[0] / area), uint8_t(sum[1] / area), uint8_t(sum[2] / area)};
      const int64_t xEnd = std::min<int64_t>(x0 + s - 1, r.Right);
      const int64_t yEnd = std::min<int64_t>(y0 + s - 1, r.Bottom);
      for (int64_t y = y0; y <= yEnd; ++y) {
        uint8_t* q = p.Rows[size_t(y)] + size_t(x0) * 3;
        for (int64_t x = x0; x <= xEnd; ++x, q += 3) {
          q[0] = mean[0];
          q[1] = mean[1];
          q[2] = mean[2];
        }
      }
    }
  }
}

void Median(TPixelRows& p, bool smoother, const TFilterRect& r, TFilterProgress& progress) {
  if (!smoother) {
    // Each byte's window is the bytes at -3, 0, +3 in the three rows; sorting
    // every column once serves the three windows that contain it.
    std::vector<uint8_t> lo, mid, hi;
    Run3x3(p, r, progress, false, [&](const uint8_t* a, const uint8_t* c, const uint8_t* b, uint8_t* out, size_t n) {
      lo.resize(n + 6), mid.resize(n + 6), hi.resize(n + 6);
      for (size_t i = 0; i < n + 6; ++i) {
        uint8_t x0 = a[i], x1 = c[i], x2 = b[i];
        Sort2(x0, x1), Sort2(x1, x2), Sort2(x0, x1);
        lo[i] = x0, mid[i] = x1, hi[i] = x2;
      }
      for (size_t i = 0; i < n; ++i) {
        const uint8_t l = std::max(std::max(lo[i], lo[i + 3]), lo[i + 6]);
        const uint8_t m = Med3(mid[i], mid[i + 3], mid[i + 6]);
        const uint8_t h = std::min(std::min(hi[i], hi[i + 3]), hi[i + 6]);
        out[i] = Med3(l, m, h);
      }
    });
  } else {
    // The left and right neighbours count as 255 and 0: the result is the
    // median of the seven pixels of the rows above and below and the centre.
    Run3x3(p, r, progress, true, [](const uint8_t* a, const uint8_t* c, const uint8_t* b, uint8_t* out, size_t n) {
      for (size_t i = 0; i < n; ++i)
        out[i] = Median9(a[i], 255, b[i], a[i + 3], c[i + 3], b[i + 3], a[i + 6], 0, b[i + 6]);
    });
  }
}

void Emboss(TPixelRows& p, uint8_t baseR, uint8_t baseG, uint8_t baseB, const TFilterRect& r,
            TFilterProgress& progress) {
  Require24(p);
  // g of the rectangle's columns and the one to their right, for row y and row y + 1.
  const size_t w = size_t(r.Right - r.Left + 1);
  std::vector<int32_t> gCur(w + 1), gNext(w + 1);
  auto load = [&](std::vector<int32_t>& g, int32_t y) {
    const uint8_t* row = p.Rows[size_t(ClampInt(y, 0, p.Height - 1))];
    for (size_t i = 0; i <= w; ++i) {
      const uint8_t* q = row + size_t(ClampInt(r.Left + int32_t(i), 0, p.Width - 1)) * 3;
      g[i] = (q[0] + q[1] + q[2]) / 3;
    }
  };
  load(gCur, r.Top);
  const int64_t n = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step(y - r.Top, n);
    load(gNext, y + 1);
    uint8_t* q = p.Rows[size_t(y)] + size_t(r.Left) * 3;
    for (size_t i = 0; i < w; ++i, q += 3) {
      const int32_t d = 2 * (2 * gCur[i] - gNext[i] - gCur[i + 1]);
      q[0] = Byte(baseB + d);
      q[1] = Byte(baseG + d);
      q[2] = Byte(baseR + d);
    }
    gCur.swap(gNext);
  }
}

namespace {
// Pointwise filters: F(q) changes the three bytes (blue, green, red) at q.
template <class F>
void Pointwise(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress, F&& f) {
  Require24(p);
  const int64_t n = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step(y - r.Top, n);
    uint8_t* q = p.Rows[size_t(y)] + size_t(r.Left) * 3;
    uint8_t* const end = p.Rows[size_t(y)] + size_t(r.Right + 1) * 3;
    for (; q != end; q += 3) f(q);
  }
}
}  // namespace

void Shift(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  Pointwise(p, r, progress, [](uint8_t* q) {
    const uint8_t b = q[0], g = q[1], red = q[2];
    q[0] = g;    // B' = G
    q[1] = red;  // G' = R
    q[2] = b;    // R' = B
  });
}

void Xor(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  Require24(p);
  const int64_t n = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step(y - r.Top, n);
    uint8_t* q = p.Rows[size_t(y)] + size_t(r.Left) * 3;
    const size_t bytes = size_t(r.Right - r.Left + 1) * 3;
    // Sixteen bytes a step as one vector (the compiler does not widen this
    // loop by itself), the rest byte by byte.
    typedef uint8_t TBytes16 __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
      TBytes16 v;
      std::memcpy(&v, q + i, 16);
      v = ~v;
      std::memcpy(q + i, &v, 16);
    }
    for (; i < bytes; ++i) q[i] = uint8_t(~q[i]);
  }
}

namespace {

// An exact half of 1000 Y: decided in extended precision, the products summed
// in the formula's order.
[[gnu::noinline]] uint8_t GrayOfHalf(uint8_t r, uint8_t g, uint8_t b, uint32_t q) {
  const long double y = static_cast<long double>(r) * 0.299L + static_cast<long double>(g) * 0.587L +
                        static_cast<long double>(b) * 0.114L;
  // y lies within a few units of its last place of q + 0.5, so the
  // difference is exact: its sign picks the side, zero picks the even one.
  const long double d = y - (static_cast<long double>(q) + 0.5L);
  if (d > 0) return uint8_t(q + 1);
  if (d < 0) return uint8_t(q);
  return uint8_t(q % 2 ? q + 1 : q);
}

// 1000 Y exactly; only an exact half can round differently in extended
// precision (the next candidate is 0.001 away). The division by a constant
// is a multiplication; a half is rare, so its branch is predicted well.
inline uint8_t Gray(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t x = 299u * r + 587u * g + 114u * b + 500u;
  const uint32_t q = x / 1000;
  if (q * 1000 == x) return GrayOfHalf(r, g, b, q - 1);
  return uint8_t(q);
}

}  // namespace

uint8_t GrayOf(uint8_t r, uint8_t g, uint8_t b) { return Gray(r, g, b); }

void GrayOrSepia(TPixelRows& p, bool sepia, const TFilterRect& r, TFilterProgress& progress) {
  if (!sepia) {
    // Flat areas repeat one colour: there the last result is kept. Where
    // colours change at nearly every pixel (photos) the test for a repeat
    // costs more than it saves, so each row takes the way that suited the
    // row before it.
    Require24(p);
    const int64_t n = int64_t(r.Bottom) - r.Top + 1;
    const size_t width = size_t(r.Right - r.Left + 1);
    bool flat = true;
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
      progress.Step(y - r.Top, n);
      uint8_t* q = p.Rows[size_t(y)] + size_t(r.Left) * 3;
      uint8_t* const end = q + width * 3;
      uint32_t last = 0xFFFFFFFF;
      size_t repeats = 0;
      if (flat) {
        uint8_t lastGrey = 0;
        for (; q != end; q += 3) {
          const uint32_t c = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
          if (c != last) {
            last = c;
            lastGrey = Gray(q[2], q[1], q[0]);
          } else {
            ++repeats;
          }
          q[0] = q[1] = q[2] = lastGrey;
        }
      } else {
        for (; q != end; q += 3) {
          const uint32_t c = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
          repeats += c == last;
          last = c;
          q[0] = q[1] = q[2] = Gray(q[2], q[1], q[0]);
        }
      }
      flat = repeats * 2 >= width;
    }
    return;
  }
  // Sepia depends only on R + G + B.
  uint8_t tr[766], tg[766], tb[766];
  for (int s = 0; s <= 765; ++s) {
    const int32_t t = Byte(s / 3 - 16);
    tr[s] = Byte((t * 152) >> 7);
    tg[s] = uint8_t(t);
    tb[s] = Byte((t * 102) >> 7);
  }
  Pointwise(p, r, progress, [&](uint8_t* q) {
    const int s = q[0] + q[1] + q[2];
    q[0] = tb[s];
    q[1] = tg[s];
    q[2] = tr[s];
  });
}

void Rotate90(const TPixelRows& src, TPixelRows& dest, bool right, TFilterProgress& progress) {
  Require24(src);
  Require24(dest);
  if (dest.Width != src.Height || dest.Height != src.Width)
    throw EDwDIBInvalidDIBPara(L"RVFilter: rotation target of the wrong size");
  const int32_t ow = src.Width, oh = src.Height;
  // Tiles keep both the source rows and the target rows in the cache. Each
  // target row is written in rising addresses, a pixel as one 4-byte store
  // whose fourth byte the next pixel overwrites; so the tiles go in the order
  // of their target columns, and the last pixel of a target row (whose fourth
  // byte lies behind the row) and pixels of the last source column (whose
  // 4-byte read would reach behind the source row) go byte by byte.
  constexpr int32_t kTile = 32;
  uint8_t* const* rows = src.Rows.data();
  const int32_t tiles = (oh + kTile - 1) / kTile;
  for (int32_t x0 = 0; x0 < ow; x0 += kTile) {
    progress.Step(x0, ow);
    const int32_t x1 = std::min(ow, x0 + kTile);
    for (int32_t t = 0; t < tiles; ++t) {
      const int32_t y0 = (right ? tiles - 1 - t : t) * kTile, y1 = std::min(oh, y0 + kTile);
      const int32_t n = y1 - y0;
      const bool holdsRowEnd = right ? y0 == 0 : y1 == oh;
      // right: new (oh - 1 - y, x) := old (x, y); left: new (y, ow - 1 - x) := old (x, y).
      const int32_t dy = right ? -1 : 1;
      for (int32_t x = x0; x < x1; ++x) {
        const size_t sx = size_t(x) * 3;
        uint8_t* d = dest.Rows[size_t(right ? x : ow - 1 - x)] + size_t(right ? oh - y1 : y0) * 3;
        const int32_t wide = x == ow - 1 ? 0 : (holdsRowEnd ? n - 1 : n);
        int32_t y = right ? y1 - 1 : y0;
        int32_t k = 0;
        for (; k < wide; ++k, y += dy, d += 3) {
          uint32_t v;
          std::memcpy(&v, rows[y] + sx, 4);
          std::memcpy(d, &v, 4);
        }
        for (; k < n; ++k, y += dy, d += 3) {
          const uint8_t* q = rows[y] + sx;
          d[0] = q[0];
          d[1] = q[1];
          d[2] = q[2];
        }
      }
    }
  }
}

void SoftSharp(TPixelRows& p, int32_t amount, const TFilterRect& r, TFilterProgress& progress) {
  const int32_t k = amount / 8;  // truncated toward zero
  const int32_t w = 256 - 8 * k;
  std::vector<int32_t> col;
  Run3x3(p, r, progress, false, [&](const uint8_t* a, const uint8_t* c, const uint8_t* b, uint8_t* out, size_t n) {
    col.resize(n + 6);
    for (size_t i = 0; i < n + 6; ++i) col[i] = a[i] + c[i] + b[i];
    for (size_t i = 0; i < n; ++i) {
      const int32_t centre = c[i + 3];
      const int32_t sum8 = col[i] + col[i + 3] + col[i + 6] - centre;
      out[i] = Byte((k * sum8 + w * centre + 128) / 256);
    }
  });
}

void Outline(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  std::vector<int32_t> col;
  Run3x3(p, r, progress, false, [&](const uint8_t* a, const uint8_t* c, const uint8_t* b, uint8_t* out, size_t n) {
    col.resize(n + 6);
    for (size_t i = 0; i < n + 6; ++i) col[i] = a[i] + c[i] + b[i];
    for (size_t i = 0; i < n; ++i) {
      const int32_t m = (col[i] + col[i + 3] + col[i + 6] + 3) / 9;
      out[i] = Byte(std::abs(m - c[i + 3]) * 8);
    }
  });
}

void MirrorH(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  const int32_t half = (r.Right - r.Left + 1) / 2;
  const int64_t n = int64_t(half) + 1;
  // Rows outer for the cache; the progress follows the rows at the same rate.
  const int64_t rows = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step((y - r.Top) * n / rows, n);
    uint8_t* row = p.Rows[size_t(y)];
    if (p.BitCount == 24) {
      uint8_t* a = row + size_t(r.Left) * 3;
      uint8_t* b = row + size_t(r.Right) * 3;
      for (int32_t i = 0; i < half; ++i, a += 3, b -= 3) {
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
        std::swap(a[2], b[2]);
      }
    } else if (p.BitCount == 8) {
      std::reverse(row + r.Left, row + r.Right + 1);
    } else {
      for (int32_t i = 0; i < half; ++i) {
        const uint32_t a = ValueAt(row, p.BitCount, r.Left + i), b = ValueAt(row, p.BitCount, r.Right - i);
        SetValueAt(row, p.BitCount, r.Left + i, b);
        SetValueAt(row, p.BitCount, r.Right - i, a);
      }
    }
  }
}

void MirrorV(TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  const int32_t half = (r.Bottom - r.Top + 1) / 2;
  const int64_t n = int64_t(half) + 1;
  const bool whole = p.BitCount >= 8 || (r.Left == 0 && r.Right == p.Width - 1);
  // Whole bytes cover the rectangle's columns exactly for 8 and 24 bits; for
  // 1 and 4 bits only the rectangle's own positions are exchanged.
  const size_t first = p.BitCount >= 8 ? size_t(r.Left) * size_t(p.BitCount / 8) : 0;
  const size_t bytes = p.BitCount >= 8 ? size_t(r.Right - r.Left + 1) * size_t(p.BitCount / 8)
                                       : size_t((int64_t(p.Width) * p.BitCount + 7) / 8);
  for (int32_t i = 0; i < half; ++i) {
    progress.Step(i, n);
    uint8_t* a = p.Rows[size_t(r.Top + i)];
    uint8_t* b = p.Rows[size_t(r.Bottom - i)];
    if (whole) {
      std::swap_ranges(a + first, a + first + bytes, b + first);
    } else {
      for (int32_t x = r.Left; x <= r.Right; ++x) {
        const uint32_t va = ValueAt(a, p.BitCount, x), vb = ValueAt(b, p.BitCount, x);
        SetValueAt(a, p.BitCount, x, vb);
        SetValueAt(b, p.BitCount, x, va);
      }
    }
  }
}

TClipArea AutoClipArea(const TPixelRows& p, const TFilterRect& r, int32_t range) {
  const int bc = p.BitCount;
  auto at = [&](int32_t x, int32_t y) { return ValueAt(p.Rows[size_t(y)], bc, x); };
  // Left edge: the first column holding a value other than the top-left one.
  int32_t left = r.Right;
  {
    const uint32_t c = at(r.Left, r.Top);
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
      for (int32_t x = r.Left; x < left; ++x)
        if (at(x, y) != c) {
          left = x;
          break;
        }
  }
  // Right edge: the last column holding a value other than the top-right one.
  int32_t right = r.Left;
  {
    const uint32_t c = at(r.Right, r.Top);
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
      for (int32_t x = r.Right; x > right; --x)
        if (at(x, y) != c) {
          right = x;
          break;
        }
  }
  auto rowDiffers = [&](int32_t y, uint32_t c) {
    for (int32_t x = r.Left; x <= r.Right; ++x)
      if (at(x, y) != c) return true;
    return false;
  };
  // Top edge: the first row with a value other than the top-right one.
  int32_t top = r.Bottom;
  {
    const uint32_t c = at(r.Right, r.Top);
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
      if (rowDiffers(y, c)) {
        top = y;
        break;
      }
  }
  // Bottom edge: the last row with a value other than the bottom-right one.
  int32_t bottom = r.Top;
  {
    const uint32_t c = at(r.Right, r.Bottom);
    for (int32_t y = r.Bottom; y >= r.Top; --y)
      if (rowDiffers(y, c)) {
        bottom = y;
        break;
      }
  }
  TClipArea result;
  if (left == r.Right && right == r.Left && top == r.Bottom && bottom == r.Top) return result;  // one colour
  if (left > right || top > bottom) return result;
  const int64_t rg = range;
  result.Crop = true;
  result.Area.Left = int32_t(std::clamp<int64_t>(int64_t(left) - rg, r.Left, r.Right));
  result.Area.Top = int32_t(std::clamp<int64_t>(int64_t(top) - rg, r.Top, r.Bottom));
  result.Area.Right = int32_t(std::clamp<int64_t>(int64_t(right) + rg, r.Left, r.Right));
  result.Area.Bottom = int32_t(std::clamp<int64_t>(int64_t(bottom) + rg, r.Top, r.Bottom));
  return result;
}

void CopyArea(const TPixelRows& src, const TFilterRect& a, TPixelRows& dest) {
  if (dest.BitCount != src.BitCount || dest.Width != a.Right - a.Left + 1 || dest.Height != a.Bottom - a.Top + 1)
    throw EDwDIBInvalidDIBPara(L"RVFilter: crop target of the wrong size");
  for (int32_t y = 0; y < dest.Height; ++y) {
    const uint8_t* s = src.Rows[size_t(a.Top + y)];
    uint8_t* d = dest.Rows[size_t(y)];
    if (src.BitCount >= 8) {
      const size_t bpp = size_t(src.BitCount / 8);
      std::memcpy(d, s + size_t(a.Left) * bpp, size_t(dest.Width) * bpp);
    } else {
      for (int32_t x = 0; x < dest.Width; ++x) SetValueAt(d, src.BitCount, x, ValueAt(s, src.BitCount, a.Left + x));
    }
  }
}

void CropInPlace(const TPixelRows& src, const TFilterRect& a, TPixelRows& dest) {
  const int32_t w = a.Right - a.Left + 1, h = a.Bottom - a.Top + 1;
  if (dest.BitCount != src.BitCount || dest.Width != w || dest.Height != h)
    throw EDwDIBInvalidDIBPara(L"RVFilter: crop target of the wrong size");
  const int bc = src.BitCount;
  const size_t rowBytes = size_t(DwRowSize(uint32_t(bc), uint32_t(w)));
  const size_t pixelBytes = bc >= 8 ? size_t(w) * size_t(bc / 8) : (size_t(w) * size_t(bc) + 7) / 8;
  // Rows in the order of their addresses: a row is written only after every
  // source row below its end has been read.
  const bool ascending = h < 2 || dest.Rows[0] < dest.Rows[size_t(h) - 1];
  std::vector<uint8_t> line(bc >= 8 ? 0 : rowBytes);
  for (int32_t k = 0; k < h; ++k) {
    const int32_t y = ascending ? k : h - 1 - k;
    const uint8_t* s = src.Rows[size_t(a.Top + y)];
    uint8_t* d = dest.Rows[size_t(y)];
    if (bc >= 8) {
      std::memmove(d, s + size_t(a.Left) * size_t(bc / 8), pixelBytes);
    } else {
      std::fill(line.begin(), line.end(), uint8_t(0));
      for (int32_t x = 0; x < w; ++x) SetValueAt(line.data(), bc, x, ValueAt(s, bc, a.Left + x));
      std::memcpy(d, line.data(), pixelBytes);
    }
    std::memset(d + pixelBytes, 0, rowBytes - pixelBytes);
  }
}

uint32_t CountColors(const TPixelRows& p, const TFilterRect& r, TFilterProgress& progress) {
  // One bit per possible 24-bit value.
  std::vector<uint8_t> seen(size_t(1) << 21, 0);
  const int64_t n = int64_t(r.Bottom) - r.Top + 1;
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    progress.Step(y - r.Top, n);
    const uint8_t* row = p.Rows[size_t(y)];
    if (p.BitCount == 24) {
      const uint8_t* q = row + size_t(r.Left) * 3;
      for (int32_t x = r.Left; x <= r.Right; ++x, q += 3) {
        const uint32_t v = uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
        seen[v >> 3] |= uint8_t(1u << (v & 7));
      }
    } else {
      for (int32_t x = r.Left; x <= r.Right; ++x) {
        const uint32_t v = ValueAt(row, p.BitCount, x);
        seen[v >> 3] |= uint8_t(1u << (v & 7));
      }
    }
  }
  uint8_t bitsOf[256];
  for (int i = 0; i < 256; ++i)
    bitsOf[i] = uint8_t((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) + (i >> 4 & 1) + (i >> 5 & 1) +
                        (i >> 6 & 1) + (i >> 7 & 1));
  uint32_t count = 0;
  for (uint8_t b : seen) count += bitsOf[b];
  return count;
}

}  // namespace rvfilter
