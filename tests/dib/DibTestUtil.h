// Helpers of the DIB tests: a BMP file builder that writes every field by hand
// (so that files with lying or odd headers can be made), row encoders for the
// uncompressed formats, and a pixel reader that expands any uncompressed
// picture's pixel to RGB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dib/DwDIBInternal.h"
#include "lib/rtl/Classes.h"

namespace dibtest {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void Put16(Bytes& b, uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// 0xRRGGBB colours.
using Rgb = uint32_t;
inline Rgb MakeRGB(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// A BMP file described field by field.
struct BmpFile {
  uint32_t headerSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xRes = 2835;
  int32_t yRes = 2835;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  std::vector<uint32_t> masks;  // written in front of the table (BI_BITFIELDS)
  std::vector<Rgb> table;       // RGBQUADs, or RGBTRIPLEs behind a 12-byte header
  Bytes bits;
  std::optional<uint32_t> bfSize;     // default: the real file size
  std::optional<uint32_t> bfOffBits;  // default: where the bits start

  Bytes InfoHeader() const {
    Bytes b;
    if (headerSize == 12) {
      Put32(b, 12);
      Put16(b, uint32_t(width));
      Put16(b, uint32_t(height));
      Put16(b, planes);
      Put16(b, bitCount);
      return b;
    }
    Put32(b, headerSize);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, planes);
    Put16(b, bitCount);
    Put32(b, compression);
    Put32(b, sizeImage);
    Put32(b, uint32_t(xRes));
    Put32(b, uint32_t(yRes));
    Put32(b, clrUsed);
    Put32(b, clrImportant);
    while (b.size() < headerSize) b.push_back(0);  // later header versions
    return b;
  }
  Bytes Table() const {
    Bytes b;
    for (uint32_t m : masks) Put32(b, m);
    for (Rgb c : table) {
      Put8(b, c);
      Put8(b, c >> 8);
      Put8(b, c >> 16);
      if (headerSize != 12) Put8(b, 0);
    }
    return b;
  }
  // The packed DIB of the clipboard: header, table, bits.
  Bytes Packed() const {
    Bytes b = InfoHeader();
    Bytes t = Table();
    b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
  }
  Bytes Build() const {
    Bytes packed = Packed();
    const uint32_t off = uint32_t(14 + packed.size() - bits.size());
    Bytes b;
    Put16(b, 0x4D42);
    Put32(b, bfSize.value_or(uint32_t(14 + packed.size())));
    Put32(b, 0);
    Put32(b, bfOffBits.value_or(off));
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
  }
};

inline uint32_t RowBytes(uint32_t bitCount, uint32_t width) { return (bitCount * width + 31) / 32 * 4; }

// Rows of an uncompressed picture, bottom-up unless topDown. `value(x, y)`
// (y from the top) is an index for 1-8 bits, else the pixel as stored:
// 0xRRGGBB for 24 bits, the 16- or 32-bit unit for those.
inline Bytes EncodeRows(uint32_t bitCount, int width, int height, bool topDown,
                        const std::function<uint32_t(int, int)>& value) {
  const uint32_t row = RowBytes(bitCount, uint32_t(width));
  Bytes b(size_t(row) * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = b.data() + size_t(topDown ? y : height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      switch (bitCount) {
        case 1:
          if (v & 1) p[x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
        case 4: p[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: p[x] = uint8_t(v); break;
        case 16:
          p[2 * x] = uint8_t(v);
          p[2 * x + 1] = uint8_t(v >> 8);
          break;
        case 24:
          p[3 * x] = uint8_t(v);
          p[3 * x + 1] = uint8_t(v >> 8);
          p[3 * x + 2] = uint8_t(v >> 16);
          break;
        case 32:
          for (int i = 0; i < 4; ++i) p[4 * x + i] = uint8_t(v >> (8 * i));
          break;
      }
    }
  }
  return b;
}

// The pixel at (x, y), y from the top, of an uncompressed stored picture.
inline Rgb PixelRGB(const TDwInternalDIB& dib, int x, int y) {
  const BITMAPINFOHEADER& h = dib.Infos.Header;
  const int row = h.biHeight < 0 ? y : dib.Height - 1 - y;
  const uint8_t* p = dib.Infos.Bits + size_t(row) * RowBytes(h.biBitCount, uint32_t(h.biWidth));
  uint32_t index;
  switch (h.biBitCount) {
    case 1: index = (p[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (p[x / 2] >> (x % 2 ? 0 : 4)) & 15; break;
    case 8: index = p[x]; break;
    case 24: return MakeRGB(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    default: ADD_FAILURE() << "no pixels for bit count " << h.biBitCount; return 0;
  }
  const RGBQUAD& q = dib.Infos.Colors[index];
  return MakeRGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

inline Bytes Save(TDwInternalDIB& dib) {
  TMemoryStream m;
  dib.SaveToStream(m);
  return Bytes(m.Memory(), m.Memory() + m.Size());
}

inline void Load(TDwInternalDIB& dib, const Bytes& file) {
  TReadOnlyMemoryStream s(file.data(), file.size());
  dib.LoadFromStream(s);
}

// Runs fn and checks that it raises E with exactly this message.
template <typename E, typename Fn>
void ExpectError(Fn fn, const std::wstring& message, const std::string& what = "") {
  try {
    fn();
    ADD_FAILURE() << what << ": no exception, expected " << rtl::WideToUtf8(message);
  } catch (const E& e) {
    EXPECT_EQ(rtl::WideToUtf8(e.Message()), rtl::WideToUtf8(message)) << what;
  } catch (const Exception& e) {
    ADD_FAILURE() << what << ": wrong exception class, message " << e.what();
  }
}

}  // namespace dibtest
