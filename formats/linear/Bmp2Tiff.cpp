/*
 * Writes one uncompressed little-endian TIFF with a single strip. The header goes out first with
 * the directory offset set to 8 as a placeholder. The colour map, the resolutions, the three RGB
 * bit counts, the software string and the pixel rows follow, and the lambdas record where each one
 * lands. The directory entries are built from those recorded offsets, so they can only be built
 * after every lambda has run. The directory goes last, and its real offset is then patched back
 * into byte 4.
 */
#include "formats/linear/Bmp2Tiff.h"

#include <cstring>
#include <vector>

#include "lib/rtl/Classes.h"

namespace linear {

namespace {

// TIFF field type codes, as stored in each directory entry's Type.
enum : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };
enum : uint16_t {
  tagNewSubfileType = 254,
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagXResolution = 282,
  tagYResolution = 283,
  tagPlanarConfiguration = 284,
  tagResolutionUnit = 296,
  tagSoftware = 305,
  tagColorMap = 320,
};
enum : uint16_t { kWhiteIsZero = 0, kBlackIsZero = 1, kRGB = 2, kPalette = 3 };
// An ASCII value ends with its zero byte, which its count includes.
const char kSoftware[] = "Tovrin Art";
constexpr uint32_t kSoftwareLength = sizeof kSoftware;

// One directory entry before encoding. Value holds either the value itself or the file offset of
// values stored elsewhere.
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count, Value;
};

// Writes bytes least significant first and counts them. Pos equals the file offset only because
// the stream is set to position 0 before the object is made.
class TOut {
 public:
  explicit TOut(::TStream& s) : s_(s) {}
  void U16(uint16_t v) { Bytes({uint8_t(v), uint8_t(v >> 8)}); }
  void U32(uint32_t v) { Bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void Bytes(std::initializer_list<uint8_t> b) { Raw(b.begin(), b.size()); }
  void Raw(const void* p, size_t n) {
    s_.WriteBuffer(p, n);
    pos_ += n;
  }
  uint64_t Pos() const { return pos_; }

 private:
  ::TStream& s_;
  uint64_t pos_ = 0;
};

// Compares red, green and blue only; rgbReserved is ignored.
bool Same(const RGBQUAD& c, uint8_t r, uint8_t g, uint8_t b) {
  return c.rgbRed == r && c.rgbGreen == g && c.rgbBlue == b;
}

}  // namespace

void WriteTiffData(::TStream& stream, const TTiffPicture& pic) {
  const int bits = pic.BitCount;
  // Row is called once for each y from 0 to Height - 1, so it must be set.
  if (pic.Width < 1 || pic.Height < 1 || !pic.Row) throw EInvalidGraphic(L"TIFF: Empty picture");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    throw EInvalidGraphic(L"TIFF: Unsupported pixel depth " + std::to_wstring(bits));
  const uint32_t w = static_cast<uint32_t>(pic.Width), h = static_cast<uint32_t>(pic.Height);

  // The colour table with missing entries black.
  const int colors = bits <= 8 ? 1 << bits : 0;
  // For palette depths there are 2^bits entries (16 for 4 bits). Colour entries past that count
  // are ignored.
  std::vector<RGBQUAD> table(static_cast<size_t>(colors), RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < colors && i < pic.ColorCount; ++i) table[static_cast<size_t>(i)] = pic.Colors[i];

  // Two colours that are black and white keep the bilevel form (white first:
  // white is zero); any other pair is written with its colour map.
  uint16_t photometric = bits > 8 ? kRGB : kPalette;
  if (bits == 1) {
    if (Same(table[0], 0, 0, 0) && Same(table[1], 255, 255, 255))
      photometric = kBlackIsZero;
    else if (Same(table[0], 255, 255, 255) && Same(table[1], 0, 0, 0))
      photometric = kWhiteIsZero;
  }
  const bool rgb = photometric == kRGB, paletted = photometric == kPalette;
  // RGB rows are always 3 bytes per pixel, so 32-bit input loses its fourth byte. Packed rows
  // round up to whole bytes: w = 10 at 4 bits gives (40 + 7) / 8 = 5 bytes.
  const uint64_t rowBytes = rgb ? uint64_t{w} * 3 : (uint64_t{w} * bits + 7) / 8;
  const uint64_t stripBytes = rowBytes * h;
  // Offsets and the strip byte count are 32-bit, so the strip must fit with 4096 bytes to spare
  // for the header and the other values.
  if (stripBytes > 0xFFFFFFFFu - 4096) throw EInvalidGraphic(L"TIFF: Picture too large");
  // Width and length are written as SHORT when both fit in 16 bits, else as LONG.
  const uint16_t sideType = (w > 0xFFFF || h > 0xFFFF) ? kLong : kShort;

  stream.SetPosition(0);
  TOut out(stream);
  // "II" marks little-endian order, and 42 is the TIFF magic number.
  out.Bytes({'I', 'I', 42, 0});
  out.U32(8);

  // Each offset stays 0 unless its lambda runs.
  uint32_t colorMapAt = 0, xResAt = 0, yResAt = 0, softwareAt = 0, bitsAt = 0, pixelsAt = 0;
  auto writeColorMap = [&] {
    colorMapAt = static_cast<uint32_t>(out.Pos());
    // Six bytes per colour: all reds, then all greens, then all blues. With 16 colours, red i is
    // at 2i, green i at 2(16 + i) and blue i at 2(32 + i).
    std::vector<uint8_t> map(static_cast<size_t>(colors) * 6);
    for (int i = 0; i < colors; ++i) {
      // Each 16-bit value is the 8-bit component times 257 (in both bytes),
      // so that readers scaling to 8 bits get the component back exactly.
      const RGBQUAD c = table[static_cast<size_t>(i)];
      const size_t at[3] = {static_cast<size_t>(i) * 2, static_cast<size_t>(colors + i) * 2,
                            static_cast<size_t>(2 * colors + i) * 2};
      const uint8_t v[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
      for (int k = 0; k < 3; ++k) map[at[k]] = map[at[k] + 1] = v[k];
    }
    out.Raw(map.data(), map.size());
  };
  // Each resolution is a RATIONAL: a numerator of 877 and a denominator of 10, each as a LONG.
  auto writeResolutions = [&] {
    xResAt = static_cast<uint32_t>(out.Pos());
    out.U32(877), out.U32(10);
    yResAt = static_cast<uint32_t>(out.Pos());
    out.U32(877), out.U32(10);
  };
  auto writeSoftware = [&] {
    softwareAt = static_cast<uint32_t>(out.Pos());
    out.Raw(kSoftware, kSoftwareLength);
  };
  // Rows go out top first, each padded to rowBytes. The whole strip is exactly stripBytes long,
  // which the StripByteCounts entry relies on.
  auto writePixels = [&] {
    pixelsAt = static_cast<uint32_t>(out.Pos());
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* s = pic.Row(static_cast<int32_t>(y));
      if (!rgb) {
        std::memcpy(row.data(), s, row.size());
        // Bits past the width in the last byte are written as 0.
        const unsigned used = static_cast<unsigned>((uint64_t{w} * bits) % 8);
        if (used) row.back() &= static_cast<uint8_t>(0xFF00 >> used);
      } else {
        // Input pixels take 3 or 4 bytes. Each pixel's blue, green, red is reversed into red,
        // green, blue.
        const int step = bits / 8;
        uint8_t* d = row.data();
        for (uint32_t x = 0; x < w; ++x, s += step, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
      }
      out.Raw(row.data(), row.size());
    }
  };

  if (paletted) {
    writeColorMap();
    writeResolutions();
    writeSoftware();
    writePixels();
  } else if (rgb) {
    writeResolutions();
    bitsAt = static_cast<uint32_t>(out.Pos());
    out.U16(8), out.U16(8), out.U16(8);
    writeSoftware();
    writePixels();
  } else {
    writePixels();
    writeResolutions();
    writeSoftware();
  }

  // Entries are pushed in ascending tag order, as the TIFF directory requires.
  std::vector<TEntry> e;
  e.push_back({tagNewSubfileType, kLong, 1, 0});
  e.push_back({tagImageWidth, sideType, 1, w});
  e.push_back({tagImageLength, sideType, 1, h});
  if (rgb)
    e.push_back({tagBitsPerSample, kShort, 3, bitsAt});
  else
    e.push_back({tagBitsPerSample, kShort, 1, static_cast<uint32_t>(bits)});
  e.push_back({tagCompression, kShort, 1, 1});
  e.push_back({tagPhotometric, kShort, 1, photometric});
  e.push_back({tagStripOffsets, kLong, 1, pixelsAt});
  e.push_back({tagSamplesPerPixel, kShort, 1, rgb ? 3u : 1u});
  // Rows per strip equals the height, so the whole image is one strip.
  e.push_back({tagRowsPerStrip, kLong, 1, h});
  // The cast cannot truncate, because of the size check above.
  e.push_back({tagStripByteCounts, kLong, 1, static_cast<uint32_t>(stripBytes)});
  e.push_back({tagXResolution, kRational, 1, xResAt});
  e.push_back({tagYResolution, kRational, 1, yResAt});
  if (rgb) e.push_back({tagPlanarConfiguration, kShort, 1, 1});
  e.push_back({tagResolutionUnit, kShort, 1, 2});
  e.push_back({tagSoftware, kAscii, kSoftwareLength, softwareAt});
  if (paletted) e.push_back({tagColorMap, kShort, static_cast<uint32_t>(3 * colors), colorMapAt});

  // The directory follows all the data. It is a 16-bit count, then 12 bytes per entry, then the
  // next-directory offset.
  const uint32_t directoryAt = static_cast<uint32_t>(out.Pos());
  out.U16(static_cast<uint16_t>(e.size()));
  for (const TEntry& t : e) {
    out.U16(t.Tag), out.U16(t.Type), out.U32(t.Count);
    // Values that are not a single SHORT are written as a full 32-bit value or offset.
    if (t.Type == kShort && t.Count == 1)
      out.U16(static_cast<uint16_t>(t.Value)), out.U16(0);  // a SHORT sits in the low two bytes
    else
      out.U32(t.Value);
  }
  // A next-directory offset of 0 ends the chain after this one image.
  out.U32(0);
  // The patch goes straight to the stream, bypassing out, and the stream is then returned to its
  // end.
  stream.SetPosition(4);
  const uint8_t at[4] = {uint8_t(directoryAt), uint8_t(directoryAt >> 8), uint8_t(directoryAt >> 16),
                         uint8_t(directoryAt >> 24)};
  stream.WriteBuffer(at, 4);
  stream.Seek(0, TSeekOrigin::soEnd);
}

}  // namespace linear
