// Frame optimisation of an animation before it is written: ours (optimise and
// write) beside gifsicle -O2 and ImageMagick's "-layers Optimize" on the same
// unoptimised file: time and bytes. The animation is a screen recording: a
// still desktop with a window that moves and a small area that changes, and
// a frame now and then that repeats the one before.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchTime.h"
#include "formats/gif/GIFImage.h"

using namespace bench;

namespace {

constexpr int kW = 800, kH = 600, kFrames = 24;

uint8_t Desktop(int x, int y) { return uint8_t(10 + ((x / 40 + y / 30) % 4) * 20 + ((x * 7 + y * 3) % 5)); }

void Build(TGIFImageCore& gif) {
  gif.ClearGIF();
  gif.Header.LogicalScreenDescriptor.Width = kW;
  gif.Header.LogicalScreenDescriptor.Height = kH;
  for (int i = 0; i < 256; ++i) gif.Header.ColorMap.Add(TGIFColor{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
  for (int n = 0; n < kFrames; ++n) {
    const int step = n % 4 == 3 ? n - 1 : n;  // every fourth frame repeats the one before
    auto f = std::make_unique<TGIFSubImage>(&gif);
    f->SetBounds(0, 0, kW, kH);
    const int wx = 100 + step * 9, wy = 80 + step * 4;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t v = Desktop(x, y);
        if (x >= wx && x < wx + 300 && y >= wy && y < wy + 200) v = uint8_t(y - wy < 20 ? 200 + (x - wx) / 10 : 250);
        if (x >= 600 && x < 640 && y >= 500 && y < 520) v = uint8_t(120 + (x + step) % 30);  // a clock
        f->Data[size_t(y) * kW + size_t(x)] = v;
      }
    auto gce = std::make_unique<TGIFGraphicControlExtension>(f.get());
    gce->SetDisposal(1);
    gce->Delay = 10;
    f->Extensions.Add(std::move(gce));
    gif.Images.Add(std::move(f));
  }
}

std::string Encode(TGIFImageCore& gif) {
  TMemoryStream s;
  gif.WriteGIF(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Milliseconds of a shell command, best of three.
double Run(const std::string& cmd) {
  return Best(3, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
}

}  // namespace

int main() {
  const std::string dir = "/tmp/rv_bench_gifopt";
  std::system(("mkdir -p " + dir).c_str());
  TGIFImageCore gif;
  Build(gif);
  const std::string plain = Encode(gif);
  std::ofstream(dir + "/plain.gif", std::ios::binary).write(plain.data(), std::streamsize(plain.size()));
  // Ours: read the file, optimise, write, as the peers do.
  double ours = 1e30;
  std::string optimised;
  for (int i = 0; i < 3; ++i) {
    const auto a = Clock::now();
    TGIFImageCore g;
    TReadOnlyMemoryStream in(plain.data(), plain.size());
    g.ReadGIF(in);
    g.OptimizeFrames();
    optimised = Encode(g);
    ours = std::min(ours, Ms(a, Clock::now()));
  }
  std::ofstream(dir + "/ours.gif", std::ios::binary).write(optimised.data(), std::streamsize(optimised.size()));
  const double sicle = Run("gifsicle -O2 " + dir + "/plain.gif > " + dir + "/sicle.gif");
  const double im = Run("convert-im6.q16 " + dir + "/plain.gif -layers Optimize " + dir + "/im.gif");
  const double imStart = Run("convert-im6.q16 -size 1x1 xc:white null:");
  std::printf("%d frames of %dx%d, unoptimised %zu bytes\n", kFrames, kW, kH, plain.size());
  std::printf("%-34s %12s %12s\n", "read, optimise, write", "ms", "bytes");
  std::printf("%-34s %12.1f %12zu\n", "ours", ours, optimised.size());
  std::printf("%-34s %12.1f %12ld\n", "gifsicle -O2", sicle, FileSize(dir + "/sicle.gif"));
  std::printf("%-34s %12.1f %12ld\n", "ImageMagick -layers Optimize", im - imStart, FileSize(dir + "/im.gif"));
  std::printf("(ImageMagick's start-up, %.1f ms, is left out of its figure)\n", imStart);
  std::printf("ratio ours/gifsicle: time %.2f, bytes %.2f\n", ours / sicle,
              double(optimised.size()) / double(FileSize(dir + "/sicle.gif")));
  std::printf("ratio ours/ImageMagick: time %.2f, bytes %.2f\n", ours / (im - imStart),
              double(optimised.size()) / double(FileSize(dir + "/im.gif")));
  return 0;
}
