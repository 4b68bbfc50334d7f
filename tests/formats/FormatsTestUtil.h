// Pictures and file readers shared by the format tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "lib/gfx/Graphics.h"

inline void WriteText(const std::wstring& name, const char* text) {
  std::ofstream(std::filesystem::path(name), std::ios::binary) << text;
}

inline bool FileExists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// The pixels of a binary PPM file (ImageMagick's decode of a fixture), as
// 0xRRGGBB per pixel, top row first.
inline std::vector<uint32_t> ReadPpm(const std::string& name, int& w, int& h) {
  std::ifstream f(name, std::ios::binary);
  std::string magic;
  int maxval;
  f >> magic >> w >> h >> maxval;
  f.get();
  std::vector<uint32_t> px(size_t(w) * h);
  for (auto& p : px) {
    unsigned char rgb[3];
    f.read(reinterpret_cast<char*>(rgb), 3);
    p = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  return px;
}

// BMP file fields behind the 14-byte file header and a 40-byte info header.
struct BmpFields {
  int BitCount = 0;
  uint32_t Compression = 0;
};
inline BmpFields ReadBmpFields(const std::wstring& name) {
  const auto b = ReadBytes<std::vector<uint8_t>>(name);
  BmpFields f;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return f;
  f.BitCount = U16(b, 28);
  f.Compression = U32(b, 30);
  return f;
}

// A 24-bit picture: a smooth gradient with a flat rectangle.
inline std::unique_ptr<TBitmap> GradientBitmap(int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf24bit);
  bmp->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const bool box = x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
      row[x * 3 + 0] = box ? 0x40 : static_cast<uint8_t>(255 * y / (h > 1 ? h - 1 : 1));
      row[x * 3 + 1] = box ? 0xE0 : static_cast<uint8_t>(128);
      row[x * 3 + 2] = box ? 0x20 : static_cast<uint8_t>(255 * x / (w > 1 ? w - 1 : 1));
    }
  }
  return bmp;
}

// An 8-bit picture whose pixels follow no runs (a 256-colour grey table).
inline std::unique_ptr<TBitmap> NoiseBitmap8(int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf8bit);
  std::vector<RGBQUAD> table(256);
  for (int i = 0; i < 256; ++i)
    table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
  bmp->SetSize(w, h);
  bmp->SetColorTable(table);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = static_cast<uint8_t>(seed >> 16);
    }
  }
  return bmp;
}

// A 1-bit picture of stripes.
inline std::unique_ptr<TBitmap> StripesBitmap1(int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf1bit);
  bmp->SetSize(w, h);
  bmp->SetColorTable({RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < (w + 7) / 8; ++x) row[x] = (y / 4) % 2 ? 0xFF : 0x00;
  }
  return bmp;
}
