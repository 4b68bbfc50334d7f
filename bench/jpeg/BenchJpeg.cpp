// bench_jpeg OUTDIR [PICTURE.ppm]: JPEG quality 80 and 90 encoding and
// decoding of a picture through TJPEGImage, and BMP and RLE8 writing of the
// same picture through TDwDIB. The picture is a binary PPM (run.sh makes one
// from any picture file); without one, a 1920x1080 screenshot-like picture is
// made and written as OUTDIR/screen.ppm so that run.sh can time the peers on
// the same input. Prints one line per case: name, milliseconds (best of N), bytes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/BenchTime.h"
#include "dib/DwDIB.h"
#include "lib/gfx/Jpeg.h"

namespace {

// A screenshot-like picture: window frames, flat panels, text-like strokes,
// a gradient title bar and a photo-like noisy area.
void PaintScreen(TBitmap& bmp) {
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(1920, 1080);
  uint32_t seed = 1;
  for (int y = 0; y < 1080; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < 1920; ++x) {
      uint8_t r = 0xEC, g = 0xE9, b = 0xD8;  // panel face
      if (y < 30) {
        r = static_cast<uint8_t>(10 + x * 60 / 1920), g = static_cast<uint8_t>(36 + x * 100 / 1920),
        b = 106 + x * 140 / 1920;
      } else if (x > 1200 && y > 500 && y < 900) {
        seed = seed * 1664525u + 1013904223u;
        const int n = static_cast<int>(seed >> 28);
        r = static_cast<uint8_t>(90 + x % 97 + n), g = static_cast<uint8_t>(120 + y % 61 + n),
        b = static_cast<uint8_t>(60 + n * 3);
      } else if ((y / 16) % 3 == 1 && x > 40 && x < 1100 && ((x / 7 + y / 2) % 5 == 0 || (x * 3 + y) % 11 == 0)) {
        r = g = b = 0;  // text strokes
      } else if (x % 480 < 2 || y % 270 < 2) {
        r = g = b = 0x80;  // frames
      } else if (x > 300 && x < 900 && y > 600 && y < 1000) {
        r = g = b = 0xFF;  // a white document
      }
      row[x * 3] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
    }
  }
}

void WritePpm(TBitmap& bmp, const std::wstring& name) {
  FILE* f = _wfopen(name.c_str(), L"wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", bmp.Width(), bmp.Height());
  std::string line(static_cast<size_t>(bmp.Width()) * 3, '\0');
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      line[x * 3] = static_cast<char>(row[x * 3 + 2]);
      line[x * 3 + 1] = static_cast<char>(row[x * 3 + 1]);
      line[x * 3 + 2] = static_cast<char>(row[x * 3]);
    }
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fclose(f);
}

// Reads a binary PPM (P6, maxval 255) into a 24-bit bitmap; false when the
// file is not one.
bool ReadPpm(TBitmap& bmp, const std::wstring& name) {
  FILE* f = _wfopen(name.c_str(), L"rb");
  if (!f) return false;
  int w = 0, h = 0, maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF;
  if (!header || w <= 0 || h <= 0 || w > 30000 || h > 30000 || maxval != 255) {
    std::fclose(f);
    return false;
  }
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(w, h);
  std::string line(static_cast<size_t>(w) * 3, '\0');
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    ok = std::fread(line.data(), 1, line.size(), f) == line.size();
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(line[x * 3 + 2]);
      row[x * 3 + 1] = static_cast<uint8_t>(line[x * 3 + 1]);
      row[x * 3 + 2] = static_cast<uint8_t>(line[x * 3]);
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring dir = argc > 1 ? argv[1] : L".";
  TBitmap screen;
  if (argc > 2) {
    if (!ReadPpm(screen, argv[2])) {
      std::printf("not a binary PPM with maxval 255\n");
      return 1;
    }
  } else {
    PaintScreen(screen);
    WritePpm(screen, dir + L"\\screen.ppm");
  }
  const int runs = 5;
  for (int quality : {80, 90}) {
    TMemoryStream out;
    const double enc = bench::Best(runs, [&] {
      // As the format hub saves a picture: encoded from its own rows.
      TJPEGImage jpeg;
      jpeg.CompressionQuality = quality;
      jpeg.CompressFrom(screen);
      out.Clear();
      jpeg.SaveToStream(out);
    });
    std::printf("ours-encode-q%d %.2f %lld\n", quality, enc, static_cast<long long>(out.Size()));
    const double dec = bench::Best(runs, [&] {
      out.SetPosition(0);
      TJPEGImage jpeg;
      jpeg.LoadFromStream(out);
      jpeg.Bitmap();
    });
    std::printf("ours-decode-q%d %.2f %lld\n", quality, dec, static_cast<long long>(out.Size()));
  }
  TDwDIB dib;
  dib.Assign(&screen);
  {
    TMemoryStream out;
    const double t = bench::Best(runs, [&] {
      out.Clear();
      dib.SaveToStream(out);
    });
    std::printf("ours-bmp24-write %.2f %lld\n", t, static_cast<long long>(out.Size()));
  }
  {
    TDwDIB eight;
    eight.Assign(&dib);
    eight.ConvertQuality = cqLow;
    eight.SetPixelFormat(dpf8Bit);
    TMemoryStream out;
    const double t = bench::Best(runs, [&] {
      TDwDIB rle;
      rle.Assign(&eight);
      rle.SetPixelFormat(dpf8BitRLE);
      out.Clear();
      rle.SaveToStream(out);
    });
    std::printf("ours-rle8-write %.2f %lld\n", t, static_cast<long long>(out.Size()));
  }
  return 0;
}
