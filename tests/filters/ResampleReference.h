// A double-precision rendering of the resamplers' definitions, pixel by
// pixel (footprints, overlap weights, the bilinear value of the four
// neighbours), and the comparison of a result with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "FilterTestUtil.h"

namespace filtertest {

// Channel k of source pixel (i, j), indices clamped into the picture.
inline double Src(const Picture& s, int i, int j, int k) { return Channel(s.Clamped(i, j), k); }

inline double BilinearValue(const Picture& s, int i, int j, double fx, double fy, int k) {
  const double c00 = Src(s, i, j, k), c10 = Src(s, i + 1, j, k), c01 = Src(s, i, j + 1, k),
               c11 = Src(s, i + 1, j + 1, k);
  return fx * (c10 - c00) + fx * fy * (c11 + c00 - c10 - c01) + fy * (c01 - c00) + c00;
}

inline double BilinearRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double fy1 = (y + 0.5) * sy - 0.5, fx1 = (x + 0.5) * sx - 0.5;
  const int j = int(std::floor(fy1)), i = int(std::floor(fx1));
  return BilinearValue(s, i, j, fx1 - i, fy1 - j, k);
}

inline double AreaRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double area = double(s.Width()) * s.Height() / nw / nh;
  const double x0 = x * sx, x1 = (x + 1) * sx - 0.000001, y0 = y * sy, y1 = (y + 1) * sy - 0.000001;
  auto weight = [](double i, double a0, double a1) {
    if (i > a0 && i + 1 < a1) return 1.0;
    if (i <= a0 && i + 1 < a1) return 1 - (a0 - i);
    if (i > a0 && i + 1 >= a1) return a1 - i;
    return a1 - a0;
  };
  double sum = 0;
  for (int j = int(std::floor(y0)); j <= int(std::floor(y1)); ++j)
    for (int i = int(std::floor(x0)); i <= int(std::floor(x1)); ++i)
      sum += weight(i, x0, x1) * weight(j, y0, y1) * Src(s, i, j, k);
  return sum / area;
}

inline double AreaBilinearRef(const Picture& s, int nw, int nh, int x, int y, int k) {
  const double sx = double(s.Width()) / nw, sy = double(s.Height()) / nh;
  const double area = double(s.Width()) * s.Height() / nw / nh;
  const double x0 = x * sx - 0.5, x1 = (x + 1) * sx - 0.500001, y0 = y * sy - 0.5, y1 = (y + 1) * sy - 0.500001;
  // Overlap weight and the fraction of its centre within the cell.
  auto wf = [](double i, double a0, double a1, double& w, double& f) {
    if (i > a0 && i + 1 < a1)
      w = 1, f = 0.5;
    else if (i <= a0 && i + 1 < a1)
      w = 1 - (a0 - i), f = ((a0 - i) + 1) / 2;
    else if (i > a0 && i + 1 >= a1)
      w = a1 - i, f = w / 2;
    else
      w = a1 - a0, f = ((a1 - i) + (a0 - i)) / 2;
  };
  double sum = 0;
  for (int j = int(std::floor(y0)); j <= int(std::floor(y1)); ++j)
    for (int i = int(std::floor(x0)); i <= int(std::floor(x1)); ++i) {
      double wx, fx, wy, fy;
      wf(i, x0, x1, wx, fx);
      wf(j, y0, y1, wy, fy);
      sum += wx * wy * BilinearValue(s, i, j, fx, fy, k);
    }
  return sum / area;
}

using Ref = std::function<double(const Picture&, int, int, int, int, int)>;

// Every channel of Dst equals the reference rounded to nearest, halves to
// even; where the reference lies within 1e-6 of a half, either neighbour is
// accepted (the order of the additions may tip it).
inline void ExpectResultLikeReference(const char* name, const Ref& ref, const Picture& src, const Picture& dst) {
  const int nw = dst.Width(), nh = dst.Height();
  int bad = 0;
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      for (int k = 0; k < 3; ++k) {
        const double v = std::min(255.0, std::max(0.0, ref(src, nw, nh, x, y, k)));
        const int got = Channel(dst.At(x, y), k);
        const double frac = v - std::floor(v);
        const bool nearHalf = std::fabs(frac - 0.5) < 1e-6;
        const bool ok =
            nearHalf ? (got == int(std::floor(v)) || got == int(std::ceil(v))) : got == int(std::nearbyint(v));
        if (!ok && ++bad < 4)
          ADD_FAILURE() << name << " " << src.Width() << "x" << src.Height() << " -> " << nw << "x" << nh << " at " << x
                        << "," << y << " channel " << k << ": reference " << v << ", got " << got;
      }
  EXPECT_EQ(bad, 0) << name;
}

}  // namespace filtertest
