// Writes a generated full-HD screenshot as PCX (24-bit and 8-bit) and TIFF
// (24-bit) files and reads the PCX files back, and runs ImageMagick on the
// same pixels: its whole process converting the picture from a PPM file to
// PCX and TIFF, and reading our PCX files. Prints the times and the ratio
// ImageMagick / ours (above 1: ours is faster). Best of five runs each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchTime.h"
#include "formats/linear/Bmp2Tiff.h"
#include "formats/linear/PCXLoader.h"
#include "lib/rtl/Classes.h"

using namespace linear;
using namespace bench;

namespace {

constexpr int kRuns = 5;

template <class F>
double BestMs(F f) {
  return Best(kRuns, f);
}

// Window frames, flat panels, a gradient title bar and text-like glyph rows.
void MakeScreenshot(TLinearBitmap& b, int w, int h) {
  b.New(w, h, lpf24Bit);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int wx = x % 640, wy = y % 480;
      uint8_t r = 0x3a, g = 0x6e, bl = 0xa5;
      if (wx > 20 && wx < 620 && wy > 20 && wy < 460) {
        if (wy < 44) {
          r = uint8_t(40 + wx / 4), g = uint8_t(80 + wx / 6), bl = 200;
        } else {
          r = g = bl = 0xf0;
          const int line = (wy - 50) % 18, col = (wx - 30) % 9;
          if (wy > 50 && line < 12 && col < 7 && ((wx / 9 * 7 + wy / 18 * 3) % 11) != 0) {
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) % 3 == 0) r = g = bl = uint8_t(0x20 + (seed >> 24) % 0x60);
          }
        }
        if (wx == 21 || wx == 619 || wy == 21 || wy == 459) r = g = bl = 0x80;
      }
      p[0] = bl, p[1] = g, p[2] = r;
    }
  }
}

void SavePPM(const TLinearBitmap& b, const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", b.Width, b.Height);
  std::string row(size_t(b.Width) * 3, '\0');
  for (int y = 0; y < b.Height; ++y) {
    const uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < b.Width; ++x)
      row[3 * x] = char(p[3 * x + 2]), row[3 * x + 1] = char(p[3 * x + 1]), row[3 * x + 2] = char(p[3 * x]);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

void Row(const char* what, double ours, double theirs) {
  if (theirs > 0)
    std::printf("%-28s %10.1f %14.1f %8.2f\n", what, ours, theirs, theirs / ours);
  else
    std::printf("%-28s %10.1f %14s %8s\n", what, ours, "-", "-");
}

}  // namespace

int main() {
  const std::string tmp = "/tmp/rv_bench_pcx_tiff";
  std::system(("rm -rf " + tmp + " && mkdir -p " + tmp).c_str());
  const bool magick = std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0;
  auto im = [&](const std::string& args) {
    return magick ? BestMs([&] { std::system(("convert-im6.q16 " + args + " 2>/dev/null").c_str()); }) : -1.0;
  };

  TLinearBitmap shot, shot8;
  MakeScreenshot(shot, 1920, 1080);
  shot8.Assign(shot);
  shot8.SetPixelFormat(lpf8Bit);
  const std::wstring pcx24 = rtl::Utf8ToWide(tmp + "/ours24.pcx"), pcx8 = rtl::Utf8ToWide(tmp + "/ours8.pcx");
  const std::string tif = tmp + "/ours.tif";
  SavePPM(shot, tmp + "/src.ppm");
  TLinearBitmap shot8as24;
  shot8as24.Assign(shot8);
  shot8as24.SetPixelFormat(lpf24Bit);
  SavePPM(shot8as24, tmp + "/src8.ppm");

  std::printf("1920x1080 screenshot, best of %d (ms)\n", kRuns);
  std::printf("%-28s %10s %14s %8s\n", "", "ours", "ImageMagick", "ratio");
  Row("PCX 24-bit write", BestMs([&] { shot.SaveToFile(pcx24); }), im(tmp + "/src.ppm " + tmp + "/im24.pcx"));
  Row("PCX 24-bit read", BestMs([&] {
        TLinearBitmap b;
        b.LoadFromFile(pcx24);
      }),
      im(tmp + "/ours24.pcx ppm:/dev/null"));
  Row("PCX 8-bit write", BestMs([&] { shot8.SaveToFile(pcx8); }),
      im(tmp + "/src8.ppm -type Palette " + tmp + "/im8.pcx"));
  Row("PCX 8-bit read", BestMs([&] {
        TLinearBitmap b;
        b.LoadFromFile(pcx8);
      }),
      im(tmp + "/ours8.pcx ppm:/dev/null"));
  Row("TIFF 24-bit write", BestMs([&] {
        TTiffPicture p;
        p.Width = shot.Width, p.Height = shot.Height, p.BitCount = 24;
        p.Row = [&](int32_t y) { return static_cast<const uint8_t*>(shot.ScanLine(y)); };
        ::TFileStream f(rtl::Utf8ToWide(tif), fmCreate);
        WriteTiffData(f, p);
      }),
      im(tmp + "/src.ppm -compress None " + tmp + "/im.tif"));
  // TIFF is written only; the time ImageMagick takes to read our file, for scale.
  if (magick) std::printf("%-28s %10s %14.1f\n", "TIFF 24-bit read", "-", im(tif + " ppm:/dev/null"));
  std::system(("rm -rf " + tmp).c_str());
  return 0;
}
