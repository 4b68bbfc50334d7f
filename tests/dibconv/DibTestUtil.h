// Helpers of the conversion tests, written independently of the converters:
// building pictures, expanding any stored format to RGB, a plain RLE decoder
// and encoder, and a reference error diffusion.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "dib/DwDIBInternal.h"

namespace dibtest {

struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};

// A picture as seen from the top: Width x Height colours, row 0 at the top.
struct Image {
  int Width = 0, Height = 0;
  std::vector<Rgb> Px;
  Rgb& At(int x, int y) { return Px[size_t(y) * Width + x]; }
  const Rgb& At(int x, int y) const { return Px[size_t(y) * Width + x]; }
};

inline size_t RowBytes(int bits, int width) { return size_t((bits * width + 31) / 32) * 4; }

// Stored row of the top-based row y.
inline int StoredRow(const TDwDIBInfos& in, int y) {
  const int h = in.Header.biHeight < 0 ? -in.Header.biHeight : in.Header.biHeight;
  return in.Header.biHeight < 0 ? y : h - 1 - y;
}

// Plain RLE decoder for well-formed streams: returns the uncompressed rows in
// storage order (row 0 = bottom).
inline std::vector<uint8_t> DecodeRle(const uint8_t* s, size_t n, bool rle4, int width, int height) {
  const size_t rb = RowBytes(rle4 ? 4 : 8, width);
  std::vector<uint8_t> out(rb * size_t(height), 0);
  auto put = [&](int x, int y, int v) {
    if (y >= height || x >= (rle4 ? (width + 1) / 2 * 2 : width)) throw std::runtime_error("rle outside");
    uint8_t* r = &out[size_t(y) * rb];
    if (!rle4)
      r[x] = uint8_t(v);
    else if (x % 2 == 0)
      r[x / 2] = uint8_t((r[x / 2] & 0x0F) | (v << 4));
    else
      r[x / 2] = uint8_t((r[x / 2] & 0xF0) | v);
  };
  int x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < n) {
    int a = s[i], b = s[i + 1];
    i += 2;
    if (a > 0) {
      for (int k = 0; k < a; ++k) put(x++, y, rle4 ? (k % 2 ? b & 15 : b >> 4) : b);
    } else if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      return out;
    } else if (b == 2) {
      x += s[i];
      y += s[i + 1];
      i += 2;
    } else {
      for (int k = 0; k < b; ++k) put(x++, y, rle4 ? (k % 2 ? s[i + k / 2] & 15 : s[i + k / 2] >> 4) : s[i + k]);
      size_t bytes = rle4 ? size_t(b + 1) / 2 : size_t(b);
      i += (bytes + 1) / 2 * 2;
    }
  }
  throw std::runtime_error("rle stream without end of bitmap");
}

// Colour index of pixel x in an uncompressed palette row.
inline int IndexAt(const uint8_t* row, int bits, int x) {
  if (bits == 8) return row[x];
  if (bits == 4) return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Expands a block of any stored format to RGB as seen from the top.
inline Image Expand(const TDwDIBInfos& in) {
  Image img;
  const BITMAPINFOHEADER& h = in.Header;
  img.Width = h.biWidth;
  img.Height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  img.Px.resize(size_t(img.Width) * img.Height);
  std::vector<uint8_t> plain;
  const uint8_t* bits = in.Bits;
  if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
    plain = DecodeRle(in.Bits, in.BitsSize, h.biCompression == BI_RLE4, img.Width, img.Height);
    bits = plain.data();
  }
  const size_t rb = RowBytes(h.biBitCount, img.Width);
  for (int y = 0; y < img.Height; ++y) {
    const uint8_t* row = bits + size_t(StoredRow(in, y)) * rb;
    for (int x = 0; x < img.Width; ++x) {
      if (h.biBitCount == 24) {
        img.At(x, y) = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      } else {
        const RGBQUAD& c = in.Colors[IndexAt(row, h.biBitCount, x)];
        img.At(x, y) = Rgb{c.rgbRed, c.rgbGreen, c.rgbBlue};
      }
    }
  }
  return img;
}

// A storage made by CreateDIB with the given colour table; index(x, y) (y from
// the top) gives the pixel: a palette index, or for 24 bits 0xRRGGBB.
inline std::unique_ptr<TDwInternalDIB> MakeDib(int bits, int width, int height, const std::vector<Rgb>& colors,
                                               const std::function<uint32_t(int, int)>& pixel) {
  auto dib = std::make_unique<TDwInternalDIB>(false);
  dib->FreeDIB();
  dib->CreateDIB(width, height, int(colors.size()), bits);
  for (size_t i = 0; i < colors.size(); ++i) dib->Infos.Colors[i] = RGBQUAD{colors[i].B, colors[i].G, colors[i].R, 0};
  const int h = height < 0 ? -height : height;
  const size_t rb = RowBytes(bits, width);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib->Infos.Bits + size_t(StoredRow(dib->Infos, y)) * rb;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits == 24) {
        row[3 * x] = uint8_t(v);
        row[3 * x + 1] = uint8_t(v >> 8);
        row[3 * x + 2] = uint8_t(v >> 16);
      } else if (bits == 8) {
        row[x] = uint8_t(v);
      } else if (bits == 4) {
        row[x / 2] = uint8_t(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
      } else if (v) {
        row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
  }
  return dib;
}

// Replaces the bits of a bottom-up 8- or 4-bit storage by a plain RLE stream of
// its rows: encoded runs of equal pixels only (at most 255 pixels each).
inline void CompressPlain(TDwInternalDIB& dib) {
  TDwDIBInfos& in = dib.Infos;
  const bool rle4 = in.Header.biBitCount == 4;
  const int w = in.Header.biWidth, h = in.Header.biHeight;
  const size_t rb = RowBytes(in.Header.biBitCount, w);
  std::vector<uint8_t> s;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = in.Bits + size_t(y) * rb;
    for (int x = 0; x < w;) {
      const int v = IndexAt(row, in.Header.biBitCount, x);
      int n = 1;
      while (x + n < w && n < 255 && IndexAt(row, in.Header.biBitCount, x + n) == v) ++n;
      s.push_back(uint8_t(n));
      s.push_back(uint8_t(rle4 ? v * 17 : v));
      x += n;
    }
    s.push_back(0);
    s.push_back(0);
  }
  s.push_back(0);
  s.push_back(1);
  HANDLE handle = nullptr;
  uint8_t* bits = nullptr;
  GetMemory(uint32_t(s.size()), handle, bits, dib.UseFileMapping);
  std::memcpy(bits, s.data(), s.size());
  FreeMemory(in.MappingHandle, in.Bits, dib.UseFileMapping);
  in.Bits = bits;
  in.MappingHandle = handle;
  in.BitsSize = uint32_t(s.size());
  in.Header.biCompression = rle4 ? BI_RLE4 : BI_RLE8;
  in.Header.biSizeImage = uint32_t(s.size());
}

// ---- reference error diffusion, written out from the rules of the halftone targets

// Level values and the lowest corrected value of each level above 0.
const int kRefRed[] = {0, 51, 102, 153, 204, 255};
const int kRefGreen[] = {0, 43, 85, 128, 171, 214, 255};
const int kRefBlue[] = {0, 64, 128, 192, 255};
const std::vector<int> kRefRedLow = {26, 77, 128, 179, 231};
const std::vector<int> kRefGreenLow = {22, 64, 107, 150, 193, 234};
const std::vector<int> kRefBlueLow = {32, 96, 160, 224};

inline int RefLevel(int v, const std::vector<int>& lows) {
  int level = 0;
  for (size_t k = 0; k < lows.size(); ++k) {
    if (v >= lows[k]) level = int(k) + 1;
  }
  return level;
}

inline Rgb RefHalftoneColor(int index) {
  if (index < 210)
    return Rgb{uint8_t(kRefRed[index / 35]), uint8_t(kRefGreen[index / 5 % 7]), uint8_t(kRefBlue[index % 5])};
  const Rgb extra[5] = {{128, 0, 0}, {128, 128, 0}, {128, 0, 128}, {192, 192, 192}, {128, 128, 128}};
  return extra[index - 210];
}

// Diffuses an image given in storage order (row 0 = first stored row) and
// returns per pixel the palette index (8-bit target) or 0/1 (1-bit target).
inline std::vector<int> RefHalftone(const std::vector<Rgb>& rows, int w, int h, bool mono) {
  std::vector<int> out(size_t(w) * h);
  // err[y][x][c]: the error left at pixel x of row y (only the row above is ever read).
  std::vector<std::array<int, 3>> above(size_t(w), {0, 0, 0}), here(size_t(w), {0, 0, 0});
  auto get = [&](const std::vector<std::array<int, 3>>& r, int x, int c) {
    return x < 0 || x >= w ? 0 : r[size_t(x)][size_t(c)];
  };
  for (int y = 0; y < h; ++y) {
    above = here;
    std::array<int, 3> prev = {0, 0, 0};
    for (int k = 0; k < w; ++k) {
      const int x = y % 2 == 0 ? k : w - 1 - k;
      const int behind = y % 2 == 0 ? x - 1 : x + 1;
      const Rgb p = rows[size_t(y) * w + x];
      const int value[3] = {p.R, p.G, p.B};
      int corrected[3];
      for (int c = 0; c < 3; ++c) {
        const int sum = 12 * get(above, x, c) + 12 * prev[size_t(c)] + 5 * get(above, behind, c);
        // Signed division truncating toward zero, written out.
        const int d = sum >= 0 ? sum / 32 : -((-sum) / 32);
        corrected[c] = value[c] - d;
      }
      std::array<int, 3> e;
      if (mono) {
        const bool white = corrected[0] + corrected[1] + corrected[2] >= 384;
        for (int c = 0; c < 3; ++c) e[size_t(c)] = (white ? 255 : 0) - corrected[c];
        out[size_t(y) * w + x] = white;
      } else {
        const int r = RefLevel(corrected[0], kRefRedLow), g = RefLevel(corrected[1], kRefGreenLow),
                  b = RefLevel(corrected[2], kRefBlueLow);
        e = {kRefRed[r] - corrected[0], kRefGreen[g] - corrected[1], kRefBlue[b] - corrected[2]};
        out[size_t(y) * w + x] = r * 35 + g * 5 + b;
      }
      here[size_t(x)] = e;
      prev = e;
    }
  }
  return out;
}

// Rows of an image in the storage order of a block with the given height sign.
inline std::vector<Rgb> StorageOrder(const Image& img, bool topDown) {
  std::vector<Rgb> rows;
  for (int s = 0; s < img.Height; ++s) {
    const int y = topDown ? s : img.Height - 1 - s;
    rows.insert(rows.end(), img.Px.begin() + ptrdiff_t(y) * img.Width, img.Px.begin() + ptrdiff_t(y + 1) * img.Width);
  }
  return rows;
}

inline void CountStep(void* data) { ++*static_cast<int*>(data); }

}  // namespace dibtest
