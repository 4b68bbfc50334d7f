// A full-HD screenshot to GIF as the format hub writes it (24 -> 8 bits with
// the histogram quantiser, then the picture class's frame import and LZW),
// beside ImageMagick's `convert x.bmp x.gif` and `convert x.bmp +dither x.gif`
// on the same picture: time and size of each, and the ratios.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTime.h"
#include "dib/DwDIBQuantize.h"
#include "formats/gif/GIFImage.h"

using namespace bench;

namespace {

constexpr int kW = 1920, kH = 1080;

// A desktop with windows, title-bar gradients, glyph rows and a photo region
// (blue, green, red rows from the top).
std::vector<uint8_t> MakeScreenshot() {
  // Three bytes per pixel in blue, green, red order, with no row padding. Pixel (x, y) starts at
  // byte (y*kW+x)*3.
  std::vector<uint8_t> px(size_t(kW) * kH * 3);
  // The fixed seed keeps the glyph scatter and photo noise the same on every run.
  std::mt19937 rng(2024);
  auto put = [&](int x, int y, int r, int g, int b) {
    uint8_t* p = &px[(size_t(y) * kW + x) * 3];
    p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
  };
  // The rectangle is clamped to the screen and excludes x1 and y1. That is why outlines drawn one
  // pixel outside a window stay in bounds.
  auto fill = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
    for (int y = std::max(0, y0); y < std::min(kH, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(kW, x1); ++x) put(x, y, r, g, b);
  };
  fill(0, 0, kW, kH, 58, 110, 165);
  fill(0, kH - 40, kW, kH, 32, 32, 40);
  // The windows overlap, and each later entry is painted over the earlier ones.
  const int windows[][4] = {{60, 50, 1100, 760}, {700, 200, 1820, 980}, {200, 600, 900, 1030}};
  for (const auto& w : windows) {
    // A grey rectangle one pixel larger on every side. The title and body painted after it leave
    // only a one-pixel outline.
    fill(w[0] - 1, w[1] - 1, w[2] + 1, w[3] + 1, 90, 90, 90);
    for (int y = w[1]; y < w[1] + 30; ++y)
      for (int x = w[0]; x < w[2]; ++x) put(x, y, 20 + (x - w[0]) * 100 / (w[2] - w[0]), 60 + (y - w[1]) * 2, 160);
    fill(w[0], w[1] + 30, w[2], w[3], 255, 255, 255);
    // Text rows are 18 pixels apart and cells 8 pixels apart. About a third of each 7x12 cell
    // turns black or dark blue.
    for (int y = w[1] + 40; y + 12 < w[3]; y += 18)
      for (int x = w[0] + 10; x < w[2] - 20; x += 8)
        for (int gy = 0; gy < 12; ++gy)
          for (int gx = 0; gx < 7; ++gx)
            if (rng() % 3 == 0) put(x + gx, y + gy, 0, 0, rng() % 2 ? 0 : 110);
  }
  for (int y = 250; y < 650; ++y)
    for (int x = 760; x < 1360; ++x) {
      // fx and fy go from 0 to just under 1 across the 600x400 region. Noise from -10 to 10 is
      // added to each channel and clamped, which gives many distinct colours.
      const double fx = (x - 760) / 600.0, fy = (y - 250) / 400.0;
      const int n = int(rng() % 21) - 10;
      put(x, y, std::clamp(int(200 * fx + 40 * std::sin(fy * 9)) + n, 0, 255),
          std::clamp(int(180 * fy + 50 * std::cos(fx * 7)) + n, 0, 255),
          std::clamp(int(120 + 100 * fx * fy) + n, 0, 255));
    }
  return px;
}

void WriteBmp(const std::string& name, const std::vector<uint8_t>& px) {
  // Each row is padded to DwRowSize's width. The 54 bytes are the 14-byte file header plus the
  // 40-byte info header.
  const uint32_t row = uint32_t(DwRowSize(24, kW)), size = 54 + row * kH;
  std::vector<uint8_t> f(size, 0);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  // Writes the file size, the pixel-data offset, the info-header size, the width and the height. A
  // positive height means rows are stored bottom-up.
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, kW), put32(22, kH);
  f[26] = 1, f[28] = 24;
  // BMP rows run bottom-up, so screen row y goes to file row kH-1-y.
  for (int y = 0; y < kH; ++y) memcpy(&f[54 + size_t(kH - 1 - y) * row], &px[size_t(y) * kW * 3], size_t(kW) * 3);
  FILE* out = std::fopen(name.c_str(), "wb");
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
}

// The hub's road: quantise, import as one frame, write with LZW to a file.
void OursToGif(const std::vector<uint8_t>& px, const std::string& name) {
  TDwDIBInfos src{}, dst{};
  const uint64_t row24 = DwRowSize(24, kW);
  src.Header.biSize = 40, src.Header.biWidth = kW, src.Header.biHeight = kH, src.Header.biPlanes = 1;
  src.Header.biBitCount = 24, src.Header.biCompression = BI_RGB;
  GetMemory(uint32_t(row24 * kH), src.MappingHandle, src.Bits, false);
  src.BitsSize = uint32_t(row24 * kH);
  // The DIB is bottom-up like the BMP, and only kW*3 bytes per row are copied, leaving the padding
  // as it was.
  for (int y = 0; y < kH; ++y) memcpy(src.Bits + (kH - 1 - y) * row24, &px[size_t(y) * kW * 3], size_t(kW) * 3);
  // Quantises the 24-bit DIB into an 8-bit DIB with its own palette in dst. The source is left as
  // it was.
  ConvertTrueColorTo8BitRGBLow(src, dst, false, nullptr, nullptr);
  TGIFImageCore gif;
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetBounds(0, 0, kW, kH);
  const uint64_t row8 = DwRowSize(8, kW);
  // Turns the rows back to top-down order for the frame, copying kW index bytes per row and
  // dropping the DIB's padding.
  for (int y = 0; y < kH; ++y) memcpy(frame->Scanlines(y), dst.Bits + (kH - 1 - y) * row8, kW);
  // A biClrUsed of 0 is taken as a full 256-entry table.
  const int colors = dst.Header.biClrUsed ? int(dst.Header.biClrUsed) : 256;
  frame->ColorMap.ImportColorTable(reinterpret_cast<const uint8_t*>(dst.Colors), colors);
  gif.Images.Add(std::move(frame));
  TFileStream out(rtl::Utf8ToWide(name), fmCreate);
  gif.WriteGIF(out);
  FreeMemory(src.MappingHandle, src.Bits, false);
  FreeMemory(dst.MappingHandle, dst.Bits, false);
}

}  // namespace

int main() {
  const std::string dir = "/tmp/rv_bench_gifhub";
  std::system(("mkdir -p " + dir).c_str());
  const std::vector<uint8_t> px = MakeScreenshot();
  WriteBmp(dir + "/shot.bmp", px);
  // Each timed run includes quantising, encoding and writing the file, just as ImageMagick's runs
  // include reading and writing.
  const double ours = Best(5, [&] { OursToGif(px, dir + "/ours.gif"); });
  auto im = [&](const std::string& args, const std::string& out) {
    return Best(3, [&] {
      // These times include ImageMagick's process start-up.
      if (std::system(("convert-im6.q16 " + dir + "/shot.bmp " + args + dir + "/" + out + " 2>/dev/null").c_str()) != 0)
        std::fprintf(stderr, "ImageMagick failed\n");
    });
  };
  const double imDither = im("", "im.gif");
  const double imPlain = im("+dither ", "im_plain.gif");
  std::printf("1920x1080 screenshot to GIF    %10s %12s\n", "ms", "bytes");
  std::printf("%-30s %10.1f %12ld\n", "ours (hub: quantise + LZW)", ours, FileSize(dir + "/ours.gif"));
  std::printf("%-30s %10.1f %12ld\n", "ImageMagick convert", imDither, FileSize(dir + "/im.gif"));
  std::printf("%-30s %10.1f %12ld\n", "ImageMagick convert +dither", imPlain, FileSize(dir + "/im_plain.gif"));
  // Values above 1 mean ours is slower or larger than ImageMagick.
  std::printf("time ours/ImageMagick: %.2f (dithered), %.2f (+dither); size ours/+dither: %.2f\n", ours / imDither,
              ours / imPlain, double(FileSize(dir + "/ours.gif")) / double(FileSize(dir + "/im_plain.gif")));
  return 0;
}
