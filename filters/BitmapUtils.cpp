#include "filters/BitmapUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace rvfilter {

namespace {

// The weights by which one axis of the result reads the source: output o
// takes Weight[k] * source[Index[k]] for k in First[o] .. First[o + 1] - 1.
// Every result pixel is the product of its column's and its row's weights
// (the bilinear value is linear in each direction), so the work splits into
// a pass along the rows and a pass down the columns.
struct TAxis {
  std::vector<size_t> First;
  std::vector<int32_t> Index;
  std::vector<double> Weight;
  void Add(int32_t index, int32_t count, double weight) {
    Index.push_back(std::clamp(index, 0, count - 1));
    Weight.push_back(weight);
  }
  void Close() { First.push_back(Index.size()); }
};

// Bilinear: between the two source pixels around the output pixel's centre.
TAxis BilinearAxis(int32_t source, int32_t target) {
  TAxis a;
  const long double s = static_cast<long double>(source) / target;
  for (int32_t o = 0; o < target; ++o) {
    a.First.push_back(a.Index.size());
    const long double pos = (o + 0.5L) * s - 0.5L;
    const long double i = std::floor(pos);
    const double f = static_cast<double>(pos - i);
    a.Add(int32_t(i), source, 1.0 - f);
    a.Add(int32_t(i) + 1, source, f);
  }
  a.Close();
  return a;
}

// Overlap of the footprint x0 .. x1 with the cell i .. i + 1.
double Overlap(long double i, long double x0, long double x1) {
  if (i > x0 && i + 1 < x1) return 1.0;
  if (i <= x0 && i + 1 < x1) return static_cast<double>(1 - (x0 - i));
  if (i > x0 && i + 1 >= x1) return static_cast<double>(x1 - i);
  return static_cast<double>(x1 - x0);
}

// Area average: each covered source pixel by its overlap with the footprint.
TAxis AreaAxis(int32_t source, int32_t target) {
  TAxis a;
  const long double s = static_cast<long double>(source) / target;
  for (int32_t o = 0; o < target; ++o) {
    a.First.push_back(a.Index.size());
    const long double x0 = o * s, x1 = (o + 1) * s - 0.000001L;
    for (long double i = std::floor(x0); i <= std::floor(x1); ++i) a.Add(int32_t(i), source, Overlap(i, x0, x1));
  }
  a.Close();
  return a;
}

// Area between pixel centres: each covered cell i .. i + 1 by its overlap,
// read bilinearly at the centre of the overlap.
TAxis AreaBilinearAxis(int32_t source, int32_t target) {
  TAxis a;
  const long double s = static_cast<long double>(source) / target;
  for (int32_t o = 0; o < target; ++o) {
    a.First.push_back(a.Index.size());
    const long double x0 = o * s - 0.5L, x1 = (o + 1) * s - 0.500001L;
    for (long double i = std::floor(x0); i <= std::floor(x1); ++i) {
      long double w, f;
      if (i > x0 && i + 1 < x1) {
        w = 1, f = 0.5L;
      } else if (i <= x0 && i + 1 < x1) {
        w = 1 - (x0 - i), f = ((x0 - i) + 1) / 2;
      } else if (i > x0 && i + 1 >= x1) {
        w = x1 - i, f = w / 2;
      } else {
        w = x1 - x0, f = ((x1 - i) + (x0 - i)) / 2;
      }
      const double wd = static_cast<double>(w), fd = static_cast<double>(f);
      a.Add(int32_t(i), source, wd * (1.0 - fd));
      a.Add(int32_t(i) + 1, source, wd * fd);
    }
  }
  a.Close();
  return a;
}

// Nearest integer, halves to even, within 0 .. 255.
inline uint8_t RoundByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  // Adding 1.5 * 2^52 leaves no fraction bits: the sum is rounded to an
  // integer in the current (nearest, ties to even) mode.
  constexpr double kShift = 6755399441055744.0;
  return static_cast<uint8_t>((v + kShift) - kShift);
}

void Check(const TPixelRows& src, const TPixelRows& dest, const wchar_t* name) {
  if (src.Width < 1 || src.Height < 1 || dest.Width < 1 || dest.Height < 1 || src.BitCount != 24 || dest.BitCount != 24)
    throw EResampleError(std::wstring(name) + L": Invalid Size");
}

// Buffers of one band of result rows: the row passes of the last source rows
// (neighbouring result rows share most of theirs) and the running sum.
struct TBand {
  static constexpr size_t kCache = 4;
  std::array<std::vector<double>, kCache> Cache;
  std::array<int32_t, kCache> Cached;
  std::vector<double> Sum;
  explicit TBand(size_t values) : Sum(values) {
    Cached.fill(-1);
    for (auto& c : Cache) c.resize(values);
  }
};

// Result rows Y0 to Y1 - 1.
void ResampleRows(const TPixelRows& src, TPixelRows& dest, const TAxis& h, const TAxis& v, long double area,
                  TBand& band, int32_t y0, int32_t y1) {
  const size_t values = size_t(dest.Width) * 3;
  constexpr size_t kCache = TBand::kCache;
  auto& cache = band.Cache;
  auto& cached = band.Cached;
  auto rowPass = [&](int32_t j) -> const std::vector<double>& {
    std::vector<double>& out = cache[size_t(j) % kCache];
    if (cached[size_t(j) % kCache] == j) return out;
    const uint8_t* row = src.Rows[size_t(j)];
    for (int32_t x = 0; x < dest.Width; ++x) {
      double b = 0, g = 0, r = 0;
      for (size_t k = h.First[size_t(x)]; k < h.First[size_t(x) + 1]; ++k) {
        const uint8_t* p = row + size_t(h.Index[k]) * 3;
        const double w = h.Weight[k];
        b += w * p[0];
        g += w * p[1];
        r += w * p[2];
      }
      out[size_t(x) * 3] = b;
      out[size_t(x) * 3 + 1] = g;
      out[size_t(x) * 3 + 2] = r;
    }
    cached[size_t(j) % kCache] = j;
    return out;
  };
  // Each result row: the weighted source rows summed, the last one added in
  // the same pass as the rounding (the sums are the same as adding each row
  // to zeros in turn, so the results are too).
  // Dividing by a power of two is multiplying by its exact reciprocal (the
  // same results, at a fraction of the cost); any other divisor divides.
  const double divisor = static_cast<double>(area);
  int exponent = 0;
  const bool byReciprocal = std::frexp(divisor, &exponent) == 0.5;
  const double reciprocal = 1.0 / divisor;
  auto finish = [&](uint8_t* out, const double* s, const double* a, double w) {
    if (byReciprocal) {
      if (s) {
        for (size_t i = 0; i < values; ++i) out[i] = RoundByte((s[i] + w * a[i]) * reciprocal);
      } else {
        for (size_t i = 0; i < values; ++i) out[i] = RoundByte(w * a[i] * reciprocal);
      }
    } else {
      if (s) {
        for (size_t i = 0; i < values; ++i) out[i] = RoundByte((s[i] + w * a[i]) / divisor);
      } else {
        for (size_t i = 0; i < values; ++i) out[i] = RoundByte(w * a[i] / divisor);
      }
    }
  };
  for (int32_t y = y0; y < y1; ++y) {
    const size_t first = v.First[size_t(y)], last = v.First[size_t(y) + 1] - 1;
    uint8_t* out = dest.Rows[size_t(y)];
    if (first == last) {
      finish(out, nullptr, rowPass(v.Index[first]).data(), v.Weight[first]);
      continue;
    }
    double* s = band.Sum.data();
    {
      const double* a = rowPass(v.Index[first]).data();
      const double w = v.Weight[first];
      for (size_t i = 0; i < values; ++i) s[i] = w * a[i];
    }
    for (size_t k = first + 1; k < last; ++k) {
      const double* a = rowPass(v.Index[k]).data();
      const double w = v.Weight[k];
      for (size_t i = 0; i < values; ++i) s[i] += w * a[i];
    }
    finish(out, s, rowPass(v.Index[last]).data(), v.Weight[last]);
  }
}

// Every result row depends only on the source, so bands of rows are made on
// up to four threads when the result is large enough to pay for starting
// them. A thread that cannot be started leaves its band to this one.
void Resample(const TPixelRows& src, TPixelRows& dest, const TAxis& h, const TAxis& v, long double area) {
  const size_t values = size_t(dest.Width) * 3;
  int bands = 1;
  if (int64_t(dest.Width) * dest.Height >= (int64_t(1) << 18))
    bands = static_cast<int>(
        std::clamp<int64_t>(std::min<int64_t>(std::thread::hardware_concurrency(), dest.Height / 16), 1, 4));
  std::vector<TBand> buffers;
  buffers.reserve(size_t(bands));
  for (int b = 0; b < bands; ++b) buffers.emplace_back(values);
  auto start = [&](int b) { return static_cast<int32_t>(int64_t(dest.Height) * b / bands); };
  std::vector<std::thread> pool;
  std::vector<int> left{0};
  struct TJoin {
    std::vector<std::thread>& pool;
    ~TJoin() {
      for (std::thread& t : pool) t.join();
    }
  } join{pool};
  for (int b = 1; b < bands; ++b) {
    try {
      pool.emplace_back([&, b] { ResampleRows(src, dest, h, v, area, buffers[size_t(b)], start(b), start(b + 1)); });
    } catch (const std::system_error&) {
      left.push_back(b);
    }
  }
  for (int b : left) ResampleRows(src, dest, h, v, area, buffers[size_t(b)], start(b), start(b + 1));
}

}  // namespace

void ResampleBilinear(const TPixelRows& src, TPixelRows& dest) {
  Check(src, dest, L"ResampleBilinear");
  Resample(src, dest, BilinearAxis(src.Width, dest.Width), BilinearAxis(src.Height, dest.Height), 1.0L);
}

void ResampleAreaAverage(const TPixelRows& src, TPixelRows& dest) {
  Check(src, dest, L"ResampleAreaAverage");
  const long double area = static_cast<long double>(int64_t(src.Width) * src.Height) / dest.Width / dest.Height;
  Resample(src, dest, AreaAxis(src.Width, dest.Width), AreaAxis(src.Height, dest.Height), area);
}

void ResampleAreaBilinear(const TPixelRows& src, TPixelRows& dest) {
  Check(src, dest, L"ResampleAreaBilinear");
  const long double area = static_cast<long double>(int64_t(src.Width) * src.Height) / dest.Width / dest.Height;
  Resample(src, dest, AreaBilinearAxis(src.Width, dest.Width), AreaBilinearAxis(src.Height, dest.Height), area);
}

}  // namespace rvfilter
