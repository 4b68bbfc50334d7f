// Writes a picture at each compression setting with the adaptive filter, reads
// it back, and times ImageMagick's PNG writer on the same pixels at the same
// zlib level with adaptive filtering (-quality L5), its whole process and its
// plain read-and-write of the same input (PPM in, PPM to /dev/null), so that
// its start and input reading can be subtracted. Also times reading the
// written files by ImageMagick.
// Usage: bench_png [PICTURE.png] [ROUNDS] [LEVEL]   (no picture: generated
// screenshot-like pictures of 1920x1080 and 3840x2160; LEVEL: one of
// none, normal, fast, max to time only that compression setting)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "bench/BenchTime.h"
#include "lib/rtl/Classes.h"

#include "formats/png/HvlPNGRead.h"
#include "formats/png/HvlPNGWrite.h"

using namespace hvl;
using namespace bench;

namespace {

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
    for (int x = 0; x < img.Width; ++x)
      row[3 * x] = char(p[3 * x + 2]), row[3 * x + 1] = char(p[3 * x + 1]), row[3 * x + 2] = char(p[3 * x]);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

// Median of Rounds runs of F (milliseconds).
template <class F>
double Median(int rounds, F f) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(Ms(t0, Clock::now()));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

double Shell(int rounds, const std::string& cmd) {
  return Median(rounds, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
}

void Run(const THvlImage& img, const std::string& label, int rounds, bool magick, const std::string& tmp,
         const std::string& only) {
  const char* names[] = {"none", "normal", "fast", "max"};
  const int zlevel[] = {0, 6, 1, 9};
  std::printf("\n%s (%dx%d), median of %d\n", label.c_str(), img.Width, img.Height, rounds);
  std::printf("%-8s %10s %10s %10s | %10s %10s %10s %10s | %8s %8s\n", "level", "ours ms", "bytes", "read ms",
              "IM whole", "IM plain", "IM net", "IM bytes", "net/ours", "IM rd/ours");
  const std::string ppm = tmp + "/src.ppm";
  if (magick) SavePPM(img, ppm);
  const double plain = magick ? Shell(rounds, "convert-im6.q16 " + ppm + " ppm:/dev/null") : 0;
  for (uint8_t level : {pcFast, pcNormal, pcMax, pcNone}) {
    if (!only.empty() && only != names[level]) continue;
    TMemoryStream m;
    const double write = Median(rounds, [&] {
      m.SetSize(0);
      m.SetPosition(0);
      THvlPNGWriteStream wr;
      wr.FilterMode = rfAdaptive;
      wr.Compression = level;
      wr.WriteGraphic(img, m);
    });
    const double read = Median(rounds, [&] {
      m.SetPosition(0);
      THvlPNGReadStream rd;
      THvlImage back;
      rd.ReadGraphic(back, m);
    });
    const std::string ours = tmp + "/ours.png";
    m.SaveToFile(std::wstring(ours.begin(), ours.end()));
    if (!magick) {
      std::printf("%-8s %10.1f %10lld %10.1f\n", names[level], write, static_cast<long long>(m.Size()), read);
      continue;
    }
    const std::string out = tmp + "/im.png";
    const double whole =
        Shell(rounds, "convert-im6.q16 " + ppm + " -quality " + std::to_string(zlevel[level] * 10 + 5) + " " + out);
    const double net = whole - plain;
    // ImageMagick reading our file, less its start (reading the PPM).
    const double imRead = Shell(rounds, "convert-im6.q16 " + ours + " ppm:/dev/null") - plain;
    std::printf("%-8s %10.1f %10lld %10.1f | %10.1f %10.1f %10.1f %10ld | %8.2f %8.2f\n", names[level], write,
                static_cast<long long>(m.Size()), read, whole, plain, net, FileSize(out), net / write, imRead / read);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tmp = "/tmp/rv_bench_png";
  std::system(("mkdir -p " + tmp).c_str());
  const bool magick = std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string only = argc > 3 ? argv[3] : "";
  if (argc > 1) {
    TMemoryStream file;
    const std::string name = argv[1];
    file.LoadFromFile(std::wstring(name.begin(), name.end()));
    file.SetPosition(0);
    THvlPNGReadStream rd;
    THvlImage img;
    rd.ReadGraphic(img, file);
    Run(img, name, rounds, magick, tmp, only);
  } else {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
      THvlImage img;
      MakeScreenshot(img, w, h);
      Run(img, "generated screenshot", rounds, magick, tmp, only);
    }
  }
  std::system(("rm -rf " + tmp).c_str());
  return 0;
}
