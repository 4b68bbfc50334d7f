// Interoperability with other encoders and decoders: our files must pass
// pngcheck and decode to the source pixels in ImageMagick and netpbm; files of
// ImageMagick and netpbm must read to the pixels ImageMagick decodes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "PngTestUtil.h"
#include "tests/judges/RequireJudge.h"
#include "tests/judges/JudgeShell.h"

using namespace pngtest;
using namespace hvl;

namespace {

using judge::HaveTool;
using judge::Shell;

// ImageMagick's decoding as RGBA, 8 bits per sample: the high byte of its 16-bit samples.
std::vector<uint32_t> MagickRGBA(const std::string& file) {
  int status = -1;
  // The command writes each pixel as four 16-bit big-endian samples in R, G, B, A order, which is
  // 8 bytes per pixel. The loop keeps byte 0, 2, 4 and 6 of each pixel, the high byte of each
  // sample. For example, a red sample 0xABCD becomes 0xAB. A trailing group shorter than 8 bytes
  // is dropped by the i + 8 <= size bound.
  const std::string raw = Shell("convert-im6.q16 '" + file + "' -endian MSB -depth 16 rgba:- 2>/dev/null", &status);
  std::vector<uint32_t> out;
  // If the tool fails, the result is empty, so the caller's EXPECT_EQ against the expected pixels
  // reports a mismatch instead of reading garbage.
  if (status != 0) return out;
  for (size_t i = 0; i + 8 <= raw.size(); i += 8)
    out.push_back(uint32_t(uint8_t(raw[i])) << 24 | uint32_t(uint8_t(raw[i + 2])) << 16 |
                  uint32_t(uint8_t(raw[i + 4])) << 8 | uint8_t(raw[i + 6]));
  return out;
}

// netpbm's decoding (pngtopam, alpha included) as RGBA scaled to 8 bits.
std::vector<uint32_t> NetpbmRGBA(const std::string& file) {
  int status = -1;
  const std::string pam = Shell("pngtopam -alphapam '" + file + "' 2>/dev/null", &status);
  std::vector<uint32_t> out;
  if (status != 0) return out;
  std::istringstream in(pam);
  std::string line, key;
  int width = 0, height = 0, depth = 0, maxval = 0;
  // Header lines are read up to ENDHDR. Keys other than the four below, such as P7 or TUPLTYPE,
  // set nothing. The stream is then left at the first raster byte.
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream l(line);
    l >> key;
    if (key == "WIDTH") l >> width;
    if (key == "HEIGHT") l >> height;
    if (key == "DEPTH") l >> depth;
    if (key == "MAXVAL") l >> maxval;
  }
  // A header without 1 to 4 channels or a maxval gives no pixels (the caller
  // compares sizes), rather than reading channels that were never set.
  if (depth < 1 || depth > 4 || maxval < 1) return out;
  // PAM stores samples in two big-endian bytes when maxval exceeds 255, and in one byte otherwise.
  const size_t bytes = maxval > 255 ? 2 : 1;
  // The offset of the raster in pam, taken just after ENDHDR was consumed.
  size_t p = size_t(in.tellg());
  for (int i = 0; i < width * height; ++i) {
    uint32_t s[4] = {0, 0, 0, 0};
    for (int c = 0; c < depth; ++c, p += bytes) {
      uint32_t v = uint8_t(pam[p]);
      if (bytes == 2) v = v << 8 | uint8_t(pam[p + 1]);
      // Scales to 0..255 with truncation. For example, with maxval 1 a sample of 1 gives 255, and
      // with maxval 65535 a sample of 32768 gives 127.
      s[c] = v * 255 / uint32_t(maxval);
    }
    // Depth 1 or 2 is grey, repeated into red, green and blue. Alpha comes from channel 1 at depth
    // 2 or channel 3 at depth 4, and is opaque 255 otherwise.
    const uint32_t r = s[0], g = depth >= 3 ? s[1] : s[0], b = depth >= 3 ? s[2] : s[0];
    const uint32_t a = depth == 2 ? s[1] : depth == 4 ? s[3] : 255;
    out.push_back(r << 24 | g << 16 | b << 8 | a);
  }
  return out;
}

// ---- writing

struct Source {
  const char* name;
  // bits is the source pixel layout as Expected decodes it: 15 and 16 are packed 5-5-5 and 5-6-5
  // words, and 24 and 32 are B, G, R bytes. colors is the palette length, and 0 means direct
  // colour.
  int bits, colors;
  // grey sets the writer's Grayscale option. alpha hands it the 8-bit alpha plane built by
  // MakeSource.
  bool grey, alpha;
};

// One test instance per entry, named by name. The grey and alpha flags are also combined with
// palette and direct-colour layouts.
const Source kSources[] = {
    {"pal1", 1, 2, false, false},   {"pal4", 4, 16, false, false},  {"pal8", 8, 256, false, false},
    {"grey1", 1, 2, true, false},   {"grey4", 4, 16, true, false},  {"grey8", 8, 256, true, false},
    {"grey8a", 8, 256, true, true}, {"rgb15", 15, 0, false, false}, {"rgb16", 16, 0, false, false},
    {"rgb24", 24, 0, false, false}, {"rgb32", 32, 0, false, false}, {"rgb24a", 24, 0, false, true},
    {"rgb32a", 32, 0, false, true}, {"rgb15a", 15, 0, false, true}, {"grey24a", 24, 0, true, true},
};

void MakeSource(const Source& s, THvlImage& img, THvlImage& alpha, int w, int h) {
  img.Setup(w, h, s.bits, nullptr, 0);
  img.ColorCount = s.colors;
  for (int i = 0; i < s.colors; ++i)
    img.Palette[i] = RGBQUAD{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 73), 0};
  // For the 1-bit grey source the palette becomes white then black, so the two indices fall on
  // opposite sides of Expected's 1-bit luminance threshold.
  if (s.colors == 2 && s.grey) img.Palette[0] = RGBQUAD{255, 255, 255, 0}, img.Palette[1] = RGBQUAD{0, 0, 0, 0};
  // A fixed seed makes every run produce the same source bytes.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int64_t i = 0; i < img.Stride; ++i) {
      // A linear congruential step. Only its top byte is used below.
      seed = seed * 1103515245 + 12345;
      // Runs of equal bytes among noise, like a screenshot's flat areas and text.
      img.ScanLine(y)[i] = (i / 7 + y / 3) % 3 == 0 ? uint8_t(seed >> 24) : uint8_t(i * 3 / 4 + y);
    }
  // The alpha plane stores x*19 + y*7 modulo 256; for example, pixel (2, 1) holds 45. Expected
  // treats the decoded alpha as 255 minus this value, so that pixel must decode to 210.
  alpha.Setup(w, h, 8, nullptr, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha.ScanLine(y)[x] = uint8_t(x * 19 + y * 7);
}

// The RGBA that a correct decoder must give for a source pixel, from the format's definitions.
uint32_t Expected(const Source& s, const THvlImage& img, const THvlImage& alpha, int x, int y) {
  const uint8_t* p = img.ScanLine(y);
  int r, g, b;
  // The weights sum to 256, so the result shifted right by 8 is a 0..255 luminance. For example,
  // white gives 65280 >> 8 = 255.
  auto lum = [](int rr, int gg, int bb) { return 77 * rr + 150 * gg + 29 * bb; };
  if (s.bits <= 8) {
    // At 4 bits an even x takes the high nibble. At 1 bit, pixel 0 is the most significant bit of
    // its byte.
    const int i = s.bits == 8   ? p[x]
                  : s.bits == 4 ? (x & 1 ? p[x >> 1] & 15 : p[x >> 1] >> 4)
                                : (p[x >> 3] >> (7 - (x & 7))) & 1;
    const RGBQUAD q = img.Palette[i];
    r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
    if (s.grey) {
      const int l = lum(r, g, b);
      // At 4 bits the luminance is cut to 0..15 and multiplied by 17 to span 0..255; for example,
      // 65280 >> 12 = 15, which becomes 255. At 1 bit it is thresholded at 127 to black or white.
      r = g = b = s.bits == 8 ? l >> 8 : s.bits == 4 ? (l >> 12) * 17 : (l >> 8) > 127 ? 255 : 0;
    }
  } else if (s.bits == 15 || s.bits == 16) {
    // The pixel is a little-endian 16-bit word. At 15 bits the top bit is not read.
    const unsigned v = p[2 * x] | p[2 * x + 1] << 8;
    if (s.bits == 15)
      r = (v >> 10) & 31, g = (v >> 5) & 31, g = g << 3 | g >> 2;
    else
      r = (v >> 11) & 31, g = (v >> 5) & 63, g = g << 2 | g >> 4;
    b = v & 31;
    // Bit replication spreads 5 bits to 8: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    r = r << 3 | r >> 2, b = b << 3 | b >> 2;
  } else {
    const int step = s.bits / 8;
    // The bytes are B, G, R. The fourth byte of a 32-bit pixel is not read.
    b = p[step * x], g = p[step * x + 1], r = p[step * x + 2];
    if (s.grey) r = g = b = lum(r, g, b) >> 8;
  }
  const int a = s.alpha ? 255 - alpha.ScanLine(y)[x] : 255;
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

class PngWriteInterop : public testing::TestWithParam<Source> {};

TEST_P(PngWriteInterop, EveryFilterLevelAndInterlaceDecodesToTheSource) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "pngtopam", "pnmtopng", "pngcheck");
  const Source& s = GetParam();
  // At 13 pixels, 1- and 4-bit rows end in a partly used byte.
  const int w = 13, h = 11;
  THvlImage img, alpha;
  MakeSource(s, img, alpha, w, h);
  std::vector<uint32_t> expect;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) expect.push_back(Expected(s, img, alpha, x, y));
  const TempDir temp;
  const std::string dir = temp.Path().string();
  std::vector<std::string> files;
  // Every filter mode from rfAdaptive to rfPaeth, every compression level from pcNone to pcMax,
  // each with and without interlace.
  for (int filter = rfAdaptive; filter <= rfPaeth; ++filter)
    for (int level = pcNone; level <= pcMax; ++level)
      for (int interlace = 0; interlace < 2; ++interlace) {
        THvlPNGWriteStream wr;
        wr.FilterMode = uint8_t(filter);
        wr.Compression = uint8_t(level);
        wr.Interlaced = interlace;
        wr.Grayscale = s.grey;
        wr.SetIDATSize(256);
        if (s.alpha) wr.AlphaSource = &alpha;
        // The file name carries the filter, level and interlace, so a failing expectation names
        // the combination that produced it.
        files.push_back(dir + "/" + s.name + "_f" + std::to_string(filter) + "_c" + std::to_string(level) + "_i" +
                        std::to_string(interlace) + ".png");
        judge::SaveFile(files.back(), Write(wr, img));
      }
  struct Verdict {
    std::string check;
    std::vector<uint32_t> magick, netpbm;
  };
  std::vector<std::future<Verdict>> jobs;
  for (const std::string& f : files)
    jobs.push_back(std::async(std::launch::async, [f] {
      int status = -1;
      Verdict v;
      v.check = Shell("pngcheck -v '" + f + "' 2>&1", &status);
      // pngcheck's report is kept only when it fails, so a passing file compares equal to the
      // empty string.
      if (status == 0) v.check.clear();
      v.magick = MagickRGBA(f);
      v.netpbm = NetpbmRGBA(f);
      return v;
    }));
  for (size_t i = 0; i < files.size(); ++i) {
    const Verdict v = jobs[i].get();
    EXPECT_EQ(v.check, "") << files[i];
    EXPECT_EQ(v.magick, expect) << "ImageMagick: " << files[i];
    EXPECT_EQ(v.netpbm, expect) << "netpbm: " << files[i];
  }
}

// Instance names come from Source::name, for example rgb24a.
INSTANTIATE_TEST_SUITE_P(Formats, PngWriteInterop, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& i) { return std::string(i.param.name); });

// ---- reading

// A PAM source picture: Depth 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
Bytes Pam(int w, int h, int depth, int maxval, const std::function<unsigned(int x, int y, int c)>& sample) {
  // Indexed by depth; entry 0 is never used by depths 1 to 4.
  static const char* types[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
  std::ostringstream o;
  o << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << depth << "\nMAXVAL " << maxval << "\nTUPLTYPE "
    << types[depth] << "\nENDHDR\n";
  Bytes b = o.str();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < depth; ++c) {
        // Samples are reduced modulo maxval + 1 to fit the range. For example, with maxval 3, a
        // sample of 10 becomes 2.
        const unsigned v = sample(x, y, c) % (unsigned(maxval) + 1);
        if (maxval > 255) b.push_back(char(v >> 8));
        b.push_back(char(v));
      }
  return b;
}

// A deterministic value for each pixel and channel. The low 7 bits of the mixed product are
// dropped.
unsigned Noise(int x, int y, int c) { return unsigned(x * 2654435761u ^ y * 40503u ^ c * 977u) >> 7; }

struct ReadCase {
  const char* name;
  int depth, maxval;    // of the source PAM
  unsigned colors;      // distinct values per sample, 0 for noise
  const char* command;  // %s = source, %d = result
  // The values the tool is expected to write in IHDR, compared with file bytes 24, 25 and 28.
  int colorType, bitDepth, interlace;
  int32_t background;  // expected bKGD as a TColor, -2 not checked
};

// background is in TColor order, with red in the low byte, so -background rgb:12/34/56 is expected
// as 0x563412. The pnm rgba cases write the alpha channel to a separate mask file named after the
// output plus ".a".
const ReadCase kReads[] = {
    {"IM grey 1", 1, 255, 2, "convert-im6.q16 %s -define png:color-type=0 -define png:bit-depth=1 %d", 0, 1, 0, -2},
    {"IM grey 2", 1, 255, 4, "convert-im6.q16 %s -define png:color-type=0 -define png:bit-depth=2 %d", 0, 2, 0, -2},
    {"IM grey 4", 1, 255, 16, "convert-im6.q16 %s -define png:color-type=0 -define png:bit-depth=4 %d", 0, 4, 0, -2},
    {"IM grey 8", 1, 255, 0, "convert-im6.q16 %s -define png:color-type=0 -define png:bit-depth=8 %d", 0, 8, 0, -2},
    {"IM grey 16", 1, 65535, 0, "convert-im6.q16 %s -define png:color-type=0 -define png:bit-depth=16 %d", 0, 16, 0,
     -2},
    {"IM grey alpha 8", 2, 255, 0, "convert-im6.q16 %s -define png:color-type=4 -define png:bit-depth=8 %d", 4, 8, 0,
     -2},
    {"IM grey alpha 16", 2, 65535, 0, "convert-im6.q16 %s -define png:color-type=4 -define png:bit-depth=16 %d", 4, 16,
     0, -2},
    {"IM rgb 8", 3, 255, 0, "convert-im6.q16 %s -define png:color-type=2 -define png:bit-depth=8 %d", 2, 8, 0, -2},
    {"IM rgb 16", 3, 65535, 0, "convert-im6.q16 %s -define png:color-type=2 -define png:bit-depth=16 %d", 2, 16, 0, -2},
    {"IM rgba 8", 4, 255, 0, "convert-im6.q16 %s -define png:color-type=6 -define png:bit-depth=8 %d", 6, 8, 0, -2},
    {"IM rgba 16", 4, 65535, 0, "convert-im6.q16 %s -define png:color-type=6 -define png:bit-depth=16 %d", 6, 16, 0,
     -2},
    // Every row with one filter: Average and Paeth of 3-, 4- and 8-byte pixels.
    {"pnm rgb average", 3, 255, 0, "pamtopnm %s | pnmtopng -force -avg > %d", 2, 8, 0, -2},
    {"pnm rgb paeth", 3, 255, 0, "pamtopnm %s | pnmtopng -force -paeth > %d", 2, 8, 0, -2},
    {"pnm rgba average", 4, 255, 0,
     "pamchannel -infile %s 3 | pamtopnm -assume > %d.a && pamchannel -infile %s 0 1 2 | pamtopnm -assume | pnmtopng "
     "-force -avg -alpha=%d.a > %d",
     6, 8, 0, -2},
    {"pnm rgba paeth", 4, 255, 0,
     "pamchannel -infile %s 3 | pamtopnm -assume > %d.a && pamchannel -infile %s 0 1 2 | pamtopnm -assume | pnmtopng "
     "-force -paeth -alpha=%d.a > %d",
     6, 8, 0, -2},
    {"pnm rgba 16 paeth", 4, 65535, 0,
     "pamchannel -infile %s 3 | pamtopnm -assume > %d.a && pamchannel -infile %s 0 1 2 | pamtopnm -assume | pnmtopng "
     "-force -paeth -alpha=%d.a > %d",
     6, 16, 0, -2},
    {"pnm palette 1", 3, 255, 2, "pamtopnm %s | pnmtopng > %d", 3, 1, 0, -2},
    {"IM palette 2", 3, 255, 3, "convert-im6.q16 %s -define png:color-type=3 -define png:bit-depth=2 %d", 3, 2, 0, -2},
    {"IM palette 4", 3, 255, 2, "convert-im6.q16 %s -define png:color-type=3 -define png:bit-depth=4 %d", 3, 4, 0, -2},
    {"IM palette 8", 3, 255, 5, "convert-im6.q16 %s -define png:color-type=3 -define png:bit-depth=8 %d", 3, 8, 0, -2},
    {"IM palette alpha", 4, 255, 2, "convert-im6.q16 %s -define png:color-type=3 -define png:bit-depth=8 %d", 3, 8, 0,
     -2},
    {"IM interlaced rgba", 4, 255, 0, "convert-im6.q16 %s -interlace PNG -define png:color-type=6 %d", 6, 8, 1, -2},
    {"IM interlaced palette 4", 3, 255, 2,
     "convert-im6.q16 %s -interlace PNG -define png:color-type=3 -define png:bit-depth=4 %d", 3, 4, 1, -2},
    {"pnm grey 1 tRNS bKGD", 1, 1, 0, "pamtopnm %s | pnmtopng -transparent =rgb:ff/ff/ff -background rgb:ff/ff/ff > %d",
     0, 1, 0, 0xFFFFFF},
    {"pnm grey 2 tRNS bKGD", 1, 3, 0, "pamtopnm %s | pnmtopng -transparent =rgb:55/55/55 -background rgb:aa/aa/aa > %d",
     0, 2, 0, 0xAAAAAA},
    {"pnm grey 4 tRNS interlaced", 1, 15, 0, "pamtopnm %s | pnmtopng -interlace -transparent =rgb:ff/ff/ff > %d", 0, 4,
     1, -2},
    {"pnm grey 16 bKGD", 1, 65535, 0, "pamtopnm %s | pnmtopng -background rgb:80/80/80 > %d", 0, 16, 0, 0x808080},
    {"pnm rgb tRNS bKGD", 3, 255, 0,
     "pamtopnm %s | pnmtopng -force -transparent =rgb:00/00/00 -background rgb:12/34/56 > %d", 2, 8, 0, 0x563412},
    {"pnm rgb 16 interlaced", 3, 65535, 0, "pamtopnm %s | pnmtopng -interlace > %d", 2, 16, 1, -2},
    {"pnm palette tRNS bKGD", 3, 255, 3,
     "pamtopnm %s | pnmtopng -transparent =rgb:00/00/00 -background rgb:00/00/00 > %d", 3, 2, 0, 0},
    {"pnm palette interlaced", 3, 255, 5,
     "pamtopnm %s | pnmtopng -interlace -palette=/dev/null > %d 2>/dev/null || pamtopnm %s | pnmtopng -interlace > %d",
     3, 4, 1, -2},
    {"pnm rgba", 4, 255, 0, "pamrgbatopng %s > %d 2>/dev/null || pnmtopng -alpha=/dev/null %s > %d", 6, 8, 0, -2},
};

// Every %s is replaced first, then every %d, each by a single-quoted path. In "%d.a" the shell
// joins 'out.png' and .a into out.png.a, which names the mask file.
std::string Substitute(std::string cmd, const std::string& src, const std::string& dst) {
  for (size_t p; (p = cmd.find("%s")) != std::string::npos;) cmd.replace(p, 2, "'" + src + "'");
  for (size_t p; (p = cmd.find("%d")) != std::string::npos;) cmd.replace(p, 2, "'" + dst + "'");
  return cmd;
}

class PngReadInterop : public testing::TestWithParam<ReadCase> {};

TEST_P(PngReadInterop, ReadsToThePixelsImageMagickDecodes) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "pngtopam", "pnmtopng", "pngcheck");
  const ReadCase& c = GetParam();
  const int w = 21, h = 10;
  const int maxval = c.maxval;
  auto sample = [&](int x, int y, int ch) -> unsigned {
    const bool alphaChannel = (c.depth == 2 && ch == 1) || (c.depth == 4 && ch == 3);
    // With a colour count, alpha is either fully transparent or fully opaque. Without one, it is
    // noise.
    if (alphaChannel) return c.colors ? ((x + y) % 3 == 0 ? 0 : maxval) : Noise(x, y, ch);
    if (!c.colors) {
      // Near the tRNS colours of the netpbm cases, so that some pixels match them.
      if ((x + 2 * y) % 5 == 0) return ch == 0 && c.depth == 1 ? maxval : 0;
      return Noise(x, y, ch);
    }
    const unsigned k = unsigned(x * 3 + y) % c.colors;
    // The pixels use at most colors distinct values. Grey spreads k evenly over 0..maxval; for
    // example, 4 colours with maxval 255 gives 0, 85, 170 and 255. Colour channels take
    // (k*(ch+1)*85) % 256, so k = 2 on channel 1 gives 254.
    return c.depth == 1 ? k * maxval / (c.colors - 1) : (k * (ch + 1) * 85) % 256;
  };
  const TempDir temp;
  const std::string dir = temp.Path().string();
  const std::string src = dir + "/src.pam", png = dir + "/out.png";
  judge::SaveFile(src, Pam(w, h, c.depth, maxval, sample));
  int status = -1;
  // The exit status is not checked. The tool's success is judged by the file it leaves.
  Shell(Substitute(c.command, src, png) + " 2>&1", &status);
  const Bytes file = ReadBytes<Bytes>(png);
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length, type, 13 data bytes and
  // CRC.
  ASSERT_GT(file.size(), 33u) << "the tool made no file: " << Substitute(c.command, src, png);
  // IHDR data starts at byte 16, so bit depth is at 24, colour type at 25 and interlace method at
  // 28.
  EXPECT_EQ(int(uint8_t(file[25])), c.colorType) << "tool chose another colour type";
  EXPECT_EQ(int(uint8_t(file[24])), c.bitDepth) << "tool chose another bit depth";
  EXPECT_EQ(int(uint8_t(file[28])), c.interlace);
  // The reader is compared with ImageMagick's decoding of the same file, not with the source PAM.
  const std::vector<uint32_t> magick = MagickRGBA(png);
  Decoded d;
  Read(d, file);
  EXPECT_EQ(ToRGBA(d), magick);
  // A background of -2 marks cases whose bKGD is not checked.
  if (c.background != -2) {
    EXPECT_EQ(d.reader.BackgroundColor, c.background);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, PngReadInterop, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<ReadCase>& i) {
                           // Characters other than letters and digits become underscores, so "IM
                           // grey 1" becomes IM_grey_1.
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

}  // namespace
