// Benchmarks of the pixel-format conversions on a generated 1920 x 1080
// screenshot-like picture: 24 -> 8 bits with both quantisers (with PSNR against
// the source), 24 bits -> 215-colour halftone, RLE8 encoding and decoding; and,
// when ImageMagick is installed, its 256-colour reduction without and with
// dithering on the same picture (written as PPM) for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dib/DwDIBConvert.h"
#include "dib/DwDIBHalftone.h"
#include "dib/DwDIBQuantize.h"
#include "dib/DwDIBRLE.h"

namespace {

// Every helper below assumes blocks of exactly this size: Expand, Psnr and the PPM reader and
// writer.
constexpr int kWidth = 1920, kHeight = 1080;

// A block that owns its bits.
struct TBlock {
  // Zero-initialised, so Bits stays null until a conversion or MakeScreenshot fills it; the lazy
  // getters below test exactly that.
  TDwDIBInfos Infos{};
  TBlock() = default;
  // Copying is deleted so that two blocks can never free the same bits.
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  ~TBlock() { Reset(); }
  // Bits is nulled after freeing, so the destructor after an explicit Reset frees nothing twice.
  void Reset() {
    if (Infos.Bits) FreeMemory(Infos.MappingHandle, Infos.Bits, false);
    Infos.Bits = nullptr;
  }
};

// A desktop: flat background, windows with title-bar gradients, text-like
// glyph rows on white, tool-bar icons, and one photo-like region.
void MakeScreenshot(TBlock& b) {
  const uint64_t rowSize = DwRowSize(24, kWidth);
  b.Infos.Header.biSize = sizeof(BITMAPINFOHEADER);
  b.Infos.Header.biWidth = kWidth;
  b.Infos.Header.biHeight = kHeight;
  b.Infos.Header.biPlanes = 1;
  b.Infos.Header.biBitCount = 24;
  b.Infos.Header.biCompression = BI_RGB;
  // The block takes kHeight stored rows of the size DwRowSize gives.
  GetMemory(uint32_t(rowSize * kHeight), b.Infos.MappingHandle, b.Infos.Bits, false);
  b.Infos.BitsSize = uint32_t(rowSize * kHeight);
  std::memset(b.Infos.Bits, 0, b.Infos.BitsSize);
  auto put = [&](int x, int y, int r, int g, int bl) {
    // Rows are stored bottom-up, so y = 0 (the top) lands in the last stored row, 1079. Each pixel
    // is blue, green, red.
    uint8_t* p = b.Infos.Bits + uint64_t(kHeight - 1 - y) * rowSize + 3 * uint64_t(x);
    p[0] = uint8_t(bl);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
  };
  // Fills the half-open rectangle [x0, x1) x [y0, y1), clipped to the picture, so a window frame
  // drawn one pixel outside a rectangle near the edge stays in range.
  auto fill = [&](int x0, int y0, int x1, int y1, int r, int g, int bl) {
    for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) put(x, y, r, g, bl);
    }
  };
  // A fixed seed makes every run draw the same picture, so sizes and PSNR figures are comparable
  // between runs.
  std::mt19937 rng(2024);
  fill(0, 0, kWidth, kHeight, 58, 110, 165);           // desktop
  fill(0, kHeight - 40, kWidth, kHeight, 32, 32, 40);  // task bar
  const int windows[][4] = {{60, 50, 1100, 760}, {700, 200, 1820, 980}, {200, 600, 900, 1030}};
  for (const auto& w : windows) {
    // A one-pixel grey frame: the enlarged rectangle is filled first and the interior then paints
    // over all but its edge.
    fill(w[0] - 1, w[1] - 1, w[2] + 1, w[3] + 1, 90, 90, 90);
    for (int y = w[1]; y < w[1] + 30; ++y) {
      // Title-bar gradient. Red runs from 20 at the left edge to just under 120 at the right;
      // green rises 2 per row, from 60 to 118 over the 30 rows.
      for (int x = w[0]; x < w[2]; ++x) put(x, y, 20 + (x - w[0]) * 100 / (w[2] - w[0]), 60 + (y - w[1]) * 2, 160);
    }
    fill(w[0], w[1] + 30, w[2], w[1] + 60, 240, 240, 240);  // tool bar
    // Tool-bar icons are 22 px squares every 30 px, placed while they fit in the window and start
    // within 400 px of its left edge.
    for (int x = w[0] + 6; x + 24 < w[2] && x < w[0] + 400; x += 30) {
      const int c = int(rng() % 6);
      fill(x, w[1] + 34, x + 22, w[1] + 56, 40 * c, 200 - 30 * c, 80 + 25 * c);
    }
    fill(w[0], w[1] + 60, w[2], w[3], 255, 255, 255);  // client area with text
    // Text lines every 18 px with glyphs 12 px high; the loop stops before a line would pass the
    // window's bottom.
    for (int y = w[1] + 70; y + 12 < w[3]; y += 18) {
      int x = w[0] + 10;
      while (x < w[2] - 60) {
        // A word is 3 to 10 glyphs. Each glyph cell is 7 px wide with an 8 px advance, and another
        // 8 px follow as the space.
        const int word = 3 + int(rng() % 8);
        for (int k = 0; k < word && x < w[2] - 12; ++k, x += 8) {
          for (int gy = 0; gy < 12; ++gy) {
            for (int gx = 0; gx < 7; ++gx) {
              // About one pixel in three of a cell is inked. One third of those are black and the
              // rest a grey-blue.
              if (rng() % 3 == 0) {
                const int v = int(rng() % 3);
                put(x + gx, y + gy, v == 0 ? 0 : 96, v == 0 ? 0 : 96, v == 0 ? 0 : 110);
              }
            }
          }
        }
        x += 8;
      }
    }
  }
  // A photo: smooth gradients with noise.
  for (int y = 250; y < 650; ++y) {
    for (int x = 760; x < 1360; ++x) {
      const double fx = (x - 760) / 600.0, fy = (y - 250) / 400.0;
      // Noise of -10 to +10 is added to each channel and clamped to 0..255.
      const int n = int(rng() % 21) - 10;
      put(x, y, std::clamp(int(200 * fx + 40 * std::sin(fy * 9)) + n, 0, 255),
          std::clamp(int(180 * fy + 50 * std::cos(fx * 7)) + n, 0, 255),
          std::clamp(int(120 + 100 * fx * fy) + n, 0, 255));
    }
  }
}

// The picture is made on the first call and kept for the whole program; every benchmark and
// Compare reads this one block.
TBlock& Source() {
  static TBlock src;
  if (!src.Infos.Bits) MakeScreenshot(src);
  return src;
}

// Colours of the 24-bit pixels of a block (blue, green, red per pixel), top row first.
std::vector<uint8_t> Expand(const TDwDIBInfos& in) {
  // The output is top-down, three bytes per pixel with no row padding. Any block that is not
  // 24-bit is read as one palette index per byte.
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
  const uint64_t rowSize = DwRowSize(in.Header.biBitCount, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = in.Bits + uint64_t(kHeight - 1 - y) * rowSize;
    uint8_t* d = out.data() + size_t(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x, d += 3) {
      if (in.Header.biBitCount == 24) {
        std::memcpy(d, row + 3 * x, 3);
      } else {
        const RGBQUAD& c = in.Colors[row[x]];
        d[0] = c.rgbBlue;
        d[1] = c.rgbGreen;
        d[2] = c.rgbRed;
      }
    }
  }
  return out;
}

// The mean squared error is taken over every channel byte; the two vectors must be the same size,
// a's size being used for both. For example, an MSE of 65.025 gives 10 * log10(65025 / 65.025) =
// 30 dB. Identical data gives infinity.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  const double mse = se / double(a.size());
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

void BM_Quantize8Low(benchmark::State& state) {
  for (auto _ : state) {
    // The output block lives inside the loop, so each iteration's time includes allocating and
    // freeing the result.
    TBlock out;
    ConvertTrueColorTo8BitRGBLow(Source().Infos, out.Infos, false, nullptr, nullptr);
    benchmark::DoNotOptimize(out.Infos.Bits);
  }
}
void BM_Quantize8High(benchmark::State& state) {
  for (auto _ : state) {
    TBlock out;
    ConvertTrueColorTo8BitRGBHigh(Source().Infos, out.Infos, false, nullptr, nullptr);
    benchmark::DoNotOptimize(out.Infos.Bits);
  }
}
void BM_Halftone215(benchmark::State& state) {
  for (auto _ : state) {
    TBlock out;
    ConvertTo8BitHalftone(Source().Infos, out.Infos, false);
    benchmark::DoNotOptimize(out.Infos.Bits);
  }
}
// The cqLow result, made once and shared as the input of both RLE benchmarks and of Compare's size
// line.
TBlock& Indexed() {
  static TBlock b;
  if (!b.Infos.Bits) ConvertTrueColorTo8BitRGBLow(Source().Infos, b.Infos, false, nullptr, nullptr);
  return b;
}
// The RLE-encoded block, made once. It is the decode benchmark's input and the source of the size
// counter.
TBlock& Compressed() {
  static TBlock b;
  if (!b.Infos.Bits) Convert8BitRGBTo8BitRLE(Indexed().Infos, b.Infos, false);
  return b;
}
void BM_Rle8Encode(benchmark::State& state) {
  for (auto _ : state) {
    TBlock out;
    Convert8BitRGBTo8BitRLE(Indexed().Infos, out.Infos, false);
    benchmark::DoNotOptimize(out.Infos.Bits);
  }
  // Reports the encoded size from the shared block, not from the last timed output, which is
  // already freed.
  state.counters["bytes"] = double(Compressed().Infos.BitsSize);
}
void BM_Rle8Decode(benchmark::State& state) {
  for (auto _ : state) {
    TBlock out;
    Convert8BitRLETo8BitRGB(Compressed().Infos, out.Infos, false);
    benchmark::DoNotOptimize(out.Infos.Bits);
  }
}
BENCHMARK(BM_Quantize8Low)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize8High)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Halftone215)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle8Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle8Decode)->Unit(benchmark::kMillisecond);

void WritePpm(const std::string& path, const std::vector<uint8_t>& bgr) {
  std::ofstream f(path, std::ios::binary);
  // P6 header: width, height and a maximum of 255, followed by raw RGB triples.
  f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  std::vector<uint8_t> rgb(bgr.size());
  for (size_t i = 0; i < bgr.size(); i += 3) {
    // The swap turns Expand's blue, green, red order into the red, green, blue order PPM expects.
    rgb[i] = bgr[i + 2];
    rgb[i + 1] = bgr[i + 1];
    rgb[i + 2] = bgr[i];
  }
  f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

// Reads a binary PPM of the bench size back as blue, green, red; empty on any mismatch.
std::vector<uint8_t> ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  // Consumes the single whitespace byte that follows the maximum value, so the read below starts
  // at the first pixel.
  f.get();
  if (magic != "P6" || w != kWidth || h != kHeight || max != 255) return {};
  std::vector<uint8_t> px(size_t(w) * h * 3);
  f.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
  if (!f) return {};
  // Swapped back to blue, green, red so that Psnr compares like with like against Expand's output.
  for (size_t i = 0; i < px.size(); i += 3) std::swap(px[i], px[i + 2]);
  return px;
}

// Runs after the benchmarks and times a single run of each quantiser with the steady clock.
// Halftone is reported by quality only.
void Compare() {
  const std::vector<uint8_t> src = Expand(Source().Infos);
  struct Q {
    const char* Name;
    void (*Run)(const TDwDIBInfos&, TDwDIBInfos&, bool, TDwProgressProc, void*);
  } qs[] = {{"cqLow (histogram)", ConvertTrueColorTo8BitRGBLow},
            {"cqHigh (split tree)", ConvertTrueColorTo8BitRGBHigh}};
  std::printf("\n24 -> 8 bits on %d x %d:\n", kWidth, kHeight);
  for (const Q& q : qs) {
    TBlock out;
    const auto t0 = std::chrono::steady_clock::now();
    q.Run(Source().Infos, out.Infos, false, nullptr, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("  %-34s %8.1f ms  PSNR %6.2f dB  (%u colours)\n", q.Name, ms, Psnr(src, Expand(out.Infos)),
                unsigned(out.Infos.Header.biClrUsed));
  }
  {
    TBlock out;
    ConvertTo8BitHalftone(Source().Infos, out.Infos, false);
    std::printf("  %-34s %8s     PSNR %6.2f dB\n", "halftone 215 (diffused)", "", Psnr(src, Expand(out.Infos)));
  }
  std::printf("  RLE8 of the cqLow result: %u bytes of %u\n", unsigned(Compressed().Infos.BitsSize),
              unsigned(Indexed().Infos.BitsSize));
  // The shell's command -v fails when the program is not on the path; the ImageMagick part is then
  // skipped.
  if (std::system("command -v convert-im6.q16 >/dev/null 2>&1") != 0) {
    std::printf("  (convert-im6.q16 not found: no ImageMagick comparison)\n");
    return;
  }
  char dir[] = "/tmp/bench_dibconv.XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder; on failure the comparison ends
  // silently.
  if (!mkdtemp(dir)) return;
  const std::string in = std::string(dir) + "/in.ppm", out = std::string(dir) + "/out.ppm";
  WritePpm(in, src);
  const char* modes[][2] = {{"ImageMagick -colors 256 +dither", "+dither"},
                            {"ImageMagick -colors 256 (dither)", "-dither FloydSteinberg"}};
  for (const auto& m : modes) {
    const std::string cmd = "convert-im6.q16 " + in + " " + m[1] + " -colors 256 " + out;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // A non-zero exit code or an output that does not read back at the bench size is reported as
    // failed.
    const std::vector<uint8_t> px = rc == 0 ? ReadPpm(out) : std::vector<uint8_t>();
    if (px.empty()) {
      std::printf("  %-34s failed\n", m[0]);
      continue;
    }
    std::printf("  %-34s %8.1f ms  PSNR %6.2f dB  (process time included)\n", m[0], ms, Psnr(src, px));
  }
  // The two files are removed first, because remove deletes a folder only once it is empty.
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(dir);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef RV_BENCH_SANITIZED
  std::printf("note: built with sanitizers; build with -DRV_SANITIZE=OFF for meaningful times\n");
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Compare runs whatever filter was passed to the benchmark library.
  Compare();
  return 0;
}
