// PCX and TIFF judged by other programs: our PCX files decode to the source
// pixels in ImageMagick and netpbm; PCX files of ppmtopcx and ImageMagick read
// to their source pixels; our TIFF files pass tiffinfo, show the layout in
// tiffdump with the right type and count in every entry, and decode to the
// source pixels in ImageMagick.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "LinearTestUtil.h"
#include "formats/linear/Bmp2Tiff.h"
#include "tests/judges/JudgeShell.h"

using namespace linear;
using namespace lineartest;

namespace {

using judge::HaveTool;
using judge::Shell;

// Gives every test its own temporary directory. Path names a file inside it, and the cases of a
// test overwrite the same names.
class Interop : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (temp_.Path() / name).string(); }
  TempDir temp_;
};

// RGB bytes (8 bits a sample) as ImageMagick decodes File.
std::string MagickRGB(const std::string& file) {
  // A non-zero exit gives a marker string that equals no pixel string, so the comparison fails
  // with a readable message. Stderr is discarded.
  int status = -1;
  std::string rgb = Shell("convert-im6.q16 '" + file + "' -depth 8 rgb:- 2>/dev/null", &status);
  return status == 0 ? rgb : "(ImageMagick failed)";
}

// The samples of a binary PPM (P6, maxval 255).
std::string PpmRGB(const std::string& ppm) {
  // Skips the four header fields: magic, width, height and maxval. A '#' starts a comment that
  // runs to the end of its line and is not counted as a field. After maxval, "at" points at the
  // single whitespace byte that ends the header, so the samples begin at at + 1. For "P6\n2
  // 1\n255\n" that is just past the last newline.
  size_t at = 0;
  int fields = 0;
  while (fields < 4 && at < ppm.size()) {
    while (at < ppm.size() && isspace(uint8_t(ppm[at]))) ++at;
    if (at < ppm.size() && ppm[at] == '#') {
      while (at < ppm.size() && ppm[at] != '\n') ++at;
      // Returning to the loop after a comment counts no field.
      continue;
    }
    while (at < ppm.size() && !isspace(uint8_t(ppm[at]))) ++at;
    ++fields;
  }
  return fields == 4 ? ppm.substr(at + 1) : "(bad PPM)";
}

// Same failure marker scheme as MagickRGB, but through netpbm; the PPM header is removed by
// PpmRGB.
std::string NetpbmRGB(const std::string& pcx) {
  int status = -1;
  const std::string ppm = Shell("pcxtoppm '" + pcx + "' 2>/dev/null", &status);
  return status == 0 ? PpmRGB(ppm) : "(pcxtoppm failed)";
}

// The source pixels of a linear bitmap as RGB bytes.
std::string RGBOf(const TLinearBitmap& b) {
  // For 8 bits each pixel is looked up as a palette triple, and otherwise it is read as a 3-byte
  // pixel. Both are blue, green, red, so the bytes are emitted in reverse. Only the 8-bit and
  // 24-bit layouts are covered.
  std::string out;
  for (int y = 0; y < b.Height; ++y)
    for (int x = 0; x < b.Width; ++x) {
      const uint8_t* p = b.PixelFormat == lpf8Bit ? b.Palette + b.ScanLine(y)[x] * 3 : b.ScanLine(y) + x * 3;
      out += char(p[2]), out += char(p[1]), out += char(p[0]);
    }
  return out;
}

// The sizes include 1 x 1, odd widths and a wide, short picture. Each size is tried in both
// formats with a fresh seed, overwriting the same file.
TEST_F(Interop, OurPcxFilesDecodeToTheSourcePixels) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "pcxtoppm");
  const int sizes[][2] = {{1, 1}, {3, 2}, {13, 5}, {101, 37}, {640, 4}};
  unsigned seed = 10;
  for (auto [w, h] : sizes)
    for (uint8_t format : {lpf8Bit, lpf24Bit}) {
      TLinearBitmap b;
      RandomPicture(b, w, h, format, seed++);
      const std::string file = Path("ours.pcx");
      judge::SaveFile(file, EncodePcx(b));
      const std::string want = RGBOf(b);
      EXPECT_EQ(MagickRGB(file), want) << w << "x" << h << " format " << int(format);
      EXPECT_EQ(NetpbmRGB(file), want) << w << "x" << h << " format " << int(format);
    }
}

// Each converter makes a PCX file from a generated PPM, and our decoder must give back the PPM's
// exact samples. A count of 200 colours yields palette pictures. A count of 100000, above 256,
// draws a new random 24-bit colour at each change.
TEST_F(Interop, PcxFilesOfOtherProgramsReadToTheirPixels) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "ppmtopcx");
  struct Case {
    const char* what;
    std::string command;  // makes out.pcx from in.ppm
    int colors;           // colours of the source picture
  } cases[] = {
      {"ppmtopcx -8bit", "ppmtopcx -8bit in.ppm > out.pcx", 200},
      {"ppmtopcx -24bit", "ppmtopcx -24bit in.ppm > out.pcx", 100000},
      {"ImageMagick truecolour", "convert-im6.q16 in.ppm -type TrueColor PCX:out.pcx", 100000},
      {"ImageMagick palette", "convert-im6.q16 in.ppm -type Palette PCX:out.pcx", 200},
  };
  for (const Case& c : cases)
    for (auto [w, h] : {std::pair{37, 11}, std::pair{64, 3}, std::pair{5, 1}}) {
      // A picture of runs and noise from a limited set of colours.
      std::mt19937 r(w * h + c.colors);
      std::vector<uint32_t> palette(size_t(std::min(c.colors, 256)));
      for (auto& p : palette) p = r() & 0xFFFFFF;
      std::string rgb;
      uint32_t v = 0;
      for (int i = 0; i < w * h; ++i) {
        // About one pixel in three changes value, so runs of equal pixels are common.
        if (r() % 3 == 0) v = c.colors > 256 ? r() & 0xFFFFFF : palette[r() % palette.size()];
        rgb += char(v >> 16), rgb += char(v >> 8), rgb += char(v);
      }
      const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
      judge::SaveFile(Path("in.ppm"), Bytes(header.begin(), header.end()) + Bytes(rgb.begin(), rgb.end()));
      int status = -1;
      // The commands use the relative names in.ppm and out.pcx, so they run inside the temporary
      // directory.
      Shell("cd '" + temp_.Path().string() + "' && " + c.command + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0) << c.what;
      TLinearBitmap b;
      DecodePcx(ReadBytes<Bytes>(Path("out.pcx")), b);
      ASSERT_EQ(b.Width, w) << c.what;
      ASSERT_EQ(b.Height, h) << c.what;
      EXPECT_EQ(RGBOf(b), rgb) << c.what << " " << w << "x" << h;
    }
}

// A picture given as raw rows plus a colour table. The table is filled only for 8 bits or fewer,
// and the rows are padded to whole 4-byte words.
struct TiffSource {
  int w, h, bits;
  std::vector<RGBQUAD> colors;
  std::vector<Bytes> rows;
};

TiffSource MakeTiffSource(int w, int h, int bits, unsigned seed) {
  std::mt19937 r(seed);
  TiffSource s{w, h, bits, {}, {}};
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i) s.colors.push_back(RGBQUAD{uint8_t(r()), uint8_t(r()), uint8_t(r()), 0});
  // For example, w = 13 at 4 bits is 52 bits, and (52 + 31) / 32 * 4 gives 8 bytes.
  const size_t rowBytes = (size_t(w) * bits + 31) / 32 * 4;
  for (int y = 0; y < h; ++y) {
    Bytes row(rowBytes);
    for (auto& b : row) b = uint8_t(r());
    s.rows.push_back(row);
  }
  return s;
}

// At 24 and 32 bits a pixel is read as blue, green, red at a stride of bits / 8, so a 32-bit
// pixel's fourth byte is skipped. Below that, indices are packed most significant bit first.
std::string RGBOf(const TiffSource& s) {
  std::string out;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const uint8_t* row = s.rows[size_t(y)].data();
      if (s.bits >= 24) {
        const uint8_t* p = row + x * (s.bits / 8);
        out += char(p[2]), out += char(p[1]), out += char(p[0]);
        continue;
      }
      const int bit = x * s.bits;
      // At 4 bits, x = 3 gives bit 12, so the index is row[1] shifted by 0 and masked with 15, the
      // low nibble. At 1 bit, x = 9 reads row[1] >> 6 & 1.
      const int index = (row[bit / 8] >> (8 - s.bits - bit % 8)) & ((1 << s.bits) - 1);
      const RGBQUAD c = s.colors[size_t(index)];
      out += char(c.rgbRed), out += char(c.rgbGreen), out += char(c.rgbBlue);
    }
  return out;
}

// The Row callback and the Colors pointer both point into s, which lives through the whole
// WriteTiffData call. For 24 and 32 bits the table is empty, so ColorCount is 0.
Bytes TiffOf(const TiffSource& s) {
  TTiffPicture p;
  p.Width = s.w, p.Height = s.h, p.BitCount = s.bits;
  p.Colors = s.colors.data(), p.ColorCount = int(s.colors.size());
  p.Row = [&s](int32_t y) { return s.rows[size_t(y)].data(); };
  TMemoryStream m;
  WriteTiffData(m, p);
  return BytesOf(m);
}

// Tag -> "TYPE count" of every entry of the first directory, as tiffdump lists them.
std::map<int, std::string> DumpedCounts(const std::string& file) {
  std::map<int, std::string> out;
  std::istringstream lines(Shell("tiffdump '" + file + "' 2>&1"));
  std::string line;
  while (std::getline(lines, line)) {
    // "Software (305) ASCII (2) 11<Tovrin Art\0>"
    const size_t open = line.find(" ("), close = line.find(") ", open == std::string::npos ? 0 : open);
    const size_t type = close == std::string::npos ? close : line.find(" (", close);
    const size_t count = type == std::string::npos ? type : line.find(") ", type);
    const size_t values = count == std::string::npos ? count : line.find('<', count);
    // "Directory" header lines are skipped explicitly.
    if (values == std::string::npos || line.compare(0, 9, "Directory") == 0) continue;
    const int tag = std::atoi(line.c_str() + open + 2);
    out[tag] = line.substr(close + 2, type - close - 2) + " " + line.substr(count + 2, values - count - 2);
  }
  return out;
}

// What the entries' types and counts must be (TIFF 6.0): one value each, but
// three BitsPerSample values for RGB, the software name with its terminating
// zero byte, and a colour map of 3 x 2^bits values.
std::map<int, std::string> ExpectedCounts(int bits, const std::vector<RGBQUAD>& colors) {
  // A 1-bit picture whose two colours are pure black and white, in either order, counts as bilevel
  // and expects no colour map entry 320. Reading colors[0] and colors[1] needs at least two
  // colours. Pictures of more than 8 bits count as RGB and add entry 284. Every other picture
  // expects a map of 3 << bits values: 48 at 4 bits, 768 at 8 bits.
  const bool rgb = bits > 8;
  bool bilevel = false;
  if (bits == 1) {
    auto is = [](const RGBQUAD& c, int v) { return c.rgbRed == v && c.rgbGreen == v && c.rgbBlue == v; };
    bilevel = (is(colors[0], 0) && is(colors[1], 255)) || (is(colors[0], 255) && is(colors[1], 0));
  }
  std::map<int, std::string> want = {
      {254, "LONG 1"},     {256, "SHORT 1"},
      {257, "SHORT 1"},    {258, rgb ? "SHORT 3" : "SHORT 1"},
      {259, "SHORT 1"},    {262, "SHORT 1"},
      {273, "LONG 1"},     {277, "SHORT 1"},
      {278, "LONG 1"},     {279, "LONG 1"},
      {282, "RATIONAL 1"}, {283, "RATIONAL 1"},
      {296, "SHORT 1"},    {305, "ASCII " + std::to_string(std::strlen("Tovrin Art") + 1)},
  };
  if (rgb) want[284] = "SHORT 1";
  if (!rgb && !bilevel) want[320] = "SHORT " + std::to_string(3 << bits);
  return want;
}

// The cases cover both black and white orders, random 1-bit colours, 4 and 8 bits, and 24 and 32
// bits. Each file must pass tiffinfo with exit 0 and no error or warning, and must report its
// width and length. It must also decode in ImageMagick to the source pixels and match the expected
// entry types and counts.
TEST_F(Interop, TiffFilesPassLibtiffAndDecodeToTheSourcePixels) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "tiffinfo", "tiffdump");
  struct Case {
    int w, h, bits;
    std::vector<RGBQUAD> colors;  // empty: random
  } cases[] = {
      {10, 2, 1, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}},
      {17, 3, 1, {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}}},
      {9, 4, 1, {}},
      {13, 5, 4, {}},
      {3, 2, 4, {}},
      {3, 1, 8, {}},
      {31, 7, 8, {}},
      {11, 6, 24, {}},
      {5, 3, 32, {}},
  };
  unsigned seed = 40;
  for (Case& c : cases) {
    TiffSource s = MakeTiffSource(c.w, c.h, c.bits, seed++);
    // A given colour pair replaces the random table, while the rows stay random.
    if (!c.colors.empty()) s.colors = c.colors;
    const std::string file = Path("ours.tif");
    judge::SaveFile(file, TiffOf(s));
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits);
    int status = -1;
    const std::string info = Shell("tiffinfo '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << what << "\n" << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << what << "\n" << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << what << "\n" << info;
    EXPECT_NE(info.find("Image Width: " + std::to_string(c.w) + " Image Length: " + std::to_string(c.h)),
              std::string::npos)
        << what << "\n"
        << info;
    EXPECT_EQ(MagickRGB(file), RGBOf(s)) << what;
    EXPECT_EQ(DumpedCounts(file), ExpectedCounts(c.bits, s.colors)) << what;
  }
}

// The expected numbers add up as follows. In the 8-bit case the strip starts at 1571: 8 header
// bytes, 1536 colour-map bytes, 16 resolution bytes and the 11-byte name. Its three unpadded pixel
// bytes then bring the directory to 1574. In the 1-bit case the strip starts at 8, and the
// directory at 39 is 8 plus 4 pixel bytes plus 16 plus 11.
TEST_F(Interop, TiffdumpShowsTheDirectoryOffsets) {
  RV_REQUIRE_TOOLS("tiffdump");
  struct Case {
    int w, h, bits;
    const char* offset;
    const char* strip;
  } cases[] = {
      {10, 2, 1, "Directory 0: offset 39 ", "StripOffsets (273) LONG (4) 1<8>"},
      {3, 1, 8, "Directory 0: offset 1574 ", "StripOffsets (273) LONG (4) 1<1571>"},
  };
  for (const Case& c : cases) {
    TiffSource s = MakeTiffSource(c.w, c.h, c.bits, 7);
    if (c.bits == 1) s.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    const std::string file = Path("dump.tif");
    judge::SaveFile(file, TiffOf(s));
    const std::string dump = Shell("tiffdump '" + file + "' 2>&1");
    EXPECT_NE(dump.find(c.offset), std::string::npos) << dump;
    EXPECT_NE(dump.find(c.strip), std::string::npos) << dump;
    // The doubled backslash matches the two characters backslash and zero that tiffdump prints for
    // the terminating byte.
    EXPECT_NE(dump.find("Software (305) ASCII (2) 11<Tovrin Art\\0>"), std::string::npos) << dump;
  }
}

}  // namespace
