// Pictures for the filter tests: pixels held top-down in plain vectors, with
// row tables over them, and straightforward per-pixel readers written apart
// from the filters.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "filters/RVFilterCore.h"

namespace filtertest {

struct Rgb {
  int R, G, B;
  bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};

// A 24-bit picture (rows padded to 4 bytes, as a DIB's).
class Picture {
 public:
  Picture(int w, int h, int bitCount = 24) : w_(w), h_(h), bits_(bitCount) {
    stride_ = size_t((bitCount * w + 31) / 32) * 4;
    data_.assign(stride_ * size_t(h), 0);
  }
  int Width() const { return w_; }
  int Height() const { return h_; }
  Rgb At(int x, int y) const {
    const uint8_t* p = &data_[size_t(y) * stride_ + size_t(x) * 3];
    return Rgb{p[2], p[1], p[0]};
  }
  void Set(int x, int y, Rgb c) {
    uint8_t* p = &data_[size_t(y) * stride_ + size_t(x) * 3];
    p[0] = uint8_t(c.B), p[1] = uint8_t(c.G), p[2] = uint8_t(c.R);
  }
  // Palette index of pixel x, y in a 1-, 4- or 8-bit picture.
  int Index(int x, int y) const {
    const uint8_t* row = &data_[size_t(y) * stride_];
    if (bits_ == 8) return row[x];
    if (bits_ == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  }
  void SetIndex(int x, int y, int v) {
    uint8_t* row = &data_[size_t(y) * stride_];
    if (bits_ == 8) {
      row[x] = uint8_t(v);
    } else if (bits_ == 4) {
      const int shift = x % 2 ? 0 : 4;
      row[x / 2] = uint8_t((row[x / 2] & ~(15 << shift)) | (v << shift));
    } else {
      const int bit = 7 - x % 8;
      row[x / 8] = uint8_t((row[x / 8] & ~(1 << bit)) | (v << bit));
    }
  }
  rvfilter::TPixelRows Rows() {
    rvfilter::TPixelRows p;
    p.Width = w_, p.Height = h_, p.BitCount = bits_;
    for (int y = 0; y < h_; ++y) p.Rows.push_back(&data_[size_t(y) * stride_]);
    return p;
  }
  // Clamped reader, as the 3 x 3 window reads.
  Rgb Clamped(int x, int y) const {
    x = x < 0 ? 0 : (x >= w_ ? w_ - 1 : x);
    y = y < 0 ? 0 : (y >= h_ ? h_ - 1 : y);
    return At(x, y);
  }
  bool operator==(const Picture& o) const { return w_ == o.w_ && h_ == o.h_ && data_ == o.data_; }

 private:
  int w_, h_, bits_;
  size_t stride_;
  std::vector<uint8_t> data_;
};

inline Picture Random(int w, int h, uint32_t seed) {
  Picture p(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.Set(x, y, Rgb{int(rng() % 256), int(rng() % 256), int(rng() % 256)});
  return p;
}

inline Picture Filled(int w, int h, Rgb c) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.Set(x, y, c);
  return p;
}

inline int Channel(const Rgb& c, int k) { return k == 0 ? c.R : (k == 1 ? c.G : c.B); }
inline void SetChannel(Rgb& c, int k, int v) { (k == 0 ? c.R : (k == 1 ? c.G : c.B)) = v; }
inline int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace filtertest
