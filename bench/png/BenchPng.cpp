// Writes generated screenshot-like pictures (1920x1080 and 3840x2160) at each
// compression setting with the adaptive filter, reads them back, and times
// ImageMagick's PNG writer at zlib levels 6 and 9 on the same pixels.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/png/HvlPNGRead.h"
#include "formats/png/HvlPNGWrite.h"

using namespace hvl;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Window frames, flat panels, a gradient title bar and text-like glyph rows.
void MakeScreenshot(THvlImage& img, int w, int h) {
  img.Setup(w, h, 24, nullptr, 0);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = img.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int wx = x % 640, wy = y % 480;
      uint8_t r = 0x3a, g = 0x6e, b = 0xa5;  // desktop
      if (wx > 20 && wx < 620 && wy > 20 && wy < 460) {
        if (wy < 44) {
          r = uint8_t(40 + wx / 4), g = uint8_t(80 + wx / 6), b = 200;  // title bar
        } else {
          r = g = b = 0xf0;  // panel
          const int line = (wy - 50) % 18, col = (wx - 30) % 9;
          if (wy > 50 && line < 12 && col < 7 && ((wx / 9 * 7 + wy / 18 * 3) % 11) != 0) {
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) % 3 == 0) r = g = b = uint8_t(0x20 + (seed >> 24) % 0x60);  // glyph pixels
          }
        }
        if (wx == 21 || wx == 619 || wy == 21 || wy == 459) r = g = b = 0x80;  // frame
      }
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
}

void SavePPM(const THvlImage& img, const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", img.Width, img.Height);
  std::string row(size_t(img.Width) * 3, '\0');
  for (int y = 0; y < img.Height; ++y) {
    const uint8_t* p = img.ScanLine(y);
    for (int x = 0; x < img.Width; ++x) row[3 * x] = char(p[3 * x + 2]), row[3 * x + 1] = char(p[3 * x + 1]), row[3 * x + 2] = char(p[3 * x]);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

long FileSize(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

}  // namespace

int main() {
  const char* names[] = {"none", "normal", "fast", "max"};
  const std::string tmp = "/tmp/rv_bench_png";
  std::system(("mkdir -p " + tmp).c_str());
  const bool magick = std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0;
  std::printf("%-10s %-16s %10s %10s %12s\n", "size", "writer", "write ms", "read ms", "bytes");
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    THvlImage img;
    MakeScreenshot(img, w, h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (uint8_t level : {pcNone, pcFast, pcNormal, pcMax}) {
      TMemoryStream m;
      THvlPNGWriteStream wr;
      wr.FilterMode = rfAdaptive;
      wr.Compression = level;
      const auto t0 = Clock::now();
      wr.WriteGraphic(img, m);
      const auto t1 = Clock::now();
      m.SetPosition(0);
      THvlPNGReadStream rd;
      THvlImage back;
      rd.ReadGraphic(back, m);
      const auto t2 = Clock::now();
      std::printf("%-10s %-16s %10.1f %10.1f %12lld\n", size.c_str(), (std::string("ours ") + names[level]).c_str(), Ms(t0, t1),
                  Ms(t1, t2), static_cast<long long>(m.Size()));
    }
    if (!magick) continue;
    const std::string ppm = tmp + "/src.ppm";
    SavePPM(img, ppm);
    for (int zl : {6, 9}) {
      const std::string out = tmp + "/im" + std::to_string(zl) + ".png";
      const auto t0 = Clock::now();
      std::system(("convert-im6.q16 " + ppm + " -define png:compression-level=" + std::to_string(zl) + " " + out).c_str());
      const auto t1 = Clock::now();
      // ImageMagick's time includes its start and reading the PPM; its reading of the PNG is timed too.
      std::system(("convert-im6.q16 " + out + " ppm:/dev/null").c_str());
      const auto t2 = Clock::now();
      std::printf("%-10s %-16s %10.1f %10.1f %12ld\n", size.c_str(), ("ImageMagick z" + std::to_string(zl)).c_str(), Ms(t0, t1),
                  Ms(t1, t2), FileSize(out));
    }
  }
  std::system(("rm -rf " + tmp).c_str());
  return 0;
}
