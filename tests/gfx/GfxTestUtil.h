// Pixel readers for the tests: decode a bitmap's rows by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "lib/gfx/Graphics.h"

// The colour at (x, y) as 0xRRGGBB, decoded from ScanLine and the colour table.
inline uint32_t RgbAt(TBitmap& b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  auto fromQuad = [](const RGBQUAD& q) { return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue; };
  const auto table = b.ColorTable();
  switch (b.PixelFormat()) {
    case TPixelFormat::pf1bit: return fromQuad(table.at((row[x / 8] >> (7 - x % 8)) & 1));
    case TPixelFormat::pf4bit: return fromQuad(table.at(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4));
    case TPixelFormat::pf8bit: return fromQuad(table.at(row[x]));
    case TPixelFormat::pf24bit: return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    case TPixelFormat::pf32bit: return uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
    default: {
      uint16_t v;
      std::memcpy(&v, row + x * 2, 2);
      return v;  // 16-bit formats: the raw value
    }
  }
}

// A TColor ($BBGGRR) as 0xRRGGBB.
inline uint32_t Rgb(TColor c) { return uint32_t(c & 0xFF) << 16 | (uint32_t(c) & 0xFF00) | (uint32_t(c) >> 16 & 0xFF); }
