// LZW encoding and decoding of an 8-bit full-HD screenshot-like picture: ours
// (LZW and RLE encoders, the decoder) beside giflib's library (when built
// with it) and ImageMagick's convert on the same indices.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchTime.h"
#include "formats/gif/GIFImage.h"
#ifdef RV_BENCH_GIFLIB
#include <gif_lib.h>
#endif

using namespace bench;

namespace {

constexpr int kW = 1920, kH = 1080;

// Window frames, flat panels, a gradient title bar, glyph rows, and a
// photo-like panel of many indices.
std::vector<uint8_t> MakeScreenshot() {
  // One index byte per pixel, row after row with no padding, so pixel (x, y) sits at y*kW+x: (5,
  // 2) is at 2*1920+5 = 3845. GiflibEncode reads the same layout one kW-wide line at a time.
  std::vector<uint8_t> px(size_t(kW) * kH);
  // A fixed seed gives the same photo and glyph indices on every run, so byte counts and times
  // compare between runs.
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The screen repeats in 640x480 tiles, and wx, wy are the position inside a tile: x = 700
      // gives wx = 60.
      const int wx = x % 640, wy = y % 480;
      uint8_t v = 10;  // desktop
      // Only the inside of a tile becomes a window. Everything else keeps the desktop index 10.
      if (wx > 20 && wx < 620 && wy > 20 && wy < 460) {
        if (wy < 44) {
          // The title bar is a stepped gradient, one step per 20 pixels: wx = 21 gives 16+1 = 17,
          // and wx = 619 gives 16+30 = 46.
          v = uint8_t(16 + wx / 20);  // title bar
        } else if (x > 1300 && y > 500) {
          seed = seed * 1103515245 + 12345;
          // The largest value is 64+95+15 = 174, because seed>>28 is at most 15. It always fits in
          // a byte.
          v = uint8_t(64 + ((x / 3 + y / 5) % 96) + (seed >> 28));  // photo
        } else {
          v = 255;  // panel
          const int line = (wy - 50) % 18, col = (wx - 30) % 9;
          // Glyph cells repeat every 9 columns and 18 rows. The modulo-11 test leaves some cells
          // blank, like gaps between words.
          if (wy > 50 && line < 12 && col < 7 && ((wx / 9 * 7 + wy / 18 * 3) % 11) != 0) {
            seed = seed * 1103515245 + 12345;
            // About one pixel in three of a glyph cell gets an index from 200 to 239. The rest
            // keep the panel's 255.
            if ((seed >> 16) % 3 == 0) v = uint8_t(200 + (seed >> 24) % 40);  // glyph pixels
          }
        }
        // This runs last, so the frame overwrites any title, photo or glyph index on the window's
        // border lines.
        if (wx == 21 || wx == 619 || wy == 21 || wy == 459) v = 50;  // frame
      }
      px[size_t(y) * kW + x] = v;
    }
  return px;
}

// Serialises the whole image with whichever encoder gif.EncoderKind selects. The returned string
// is both the size figure and the decoder's input.
std::string Encode(TGIFImageCore& gif) {
  TMemoryStream s;
  gif.WriteGIF(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// A nonzero exit status is reported but still timed, so a missing tool shows on stderr instead of
// stopping the run.
double ProcessMs(const std::string& cmd, int runs = 3) {
  return Best(runs, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
}

#ifdef RV_BENCH_GIFLIB
// giflib's write callback appends every block to the std::string given to EGifOpen and reports all
// n bytes as written.
int ToMemory(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(data), size_t(n));
  return n;
}

struct Reader {
  const std::string* data;
  size_t pos;
};

int FromMemory(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // The copy is capped at what is left after pos, so a request past the end returns fewer bytes,
  // or 0.
  const size_t k = std::min(size_t(n), r->data->size() - r->pos);
  memcpy(buf, r->data->data() + r->pos, k);
  r->pos += k;
  return int(k);
}

// Writes one full-screen frame with the same 256-entry colour map, line by line, into a string
// through ToMemory.
std::string GiflibEncode(const std::vector<uint8_t>& px, const std::vector<GifColorType>& pal) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, ToMemory, &err);
  ColorMapObject* map = GifMakeMapObject(256, pal.data());
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  for (int y = 0; y < kH; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(px.data() + size_t(y) * kW), kW);
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

void GiflibDecode(const std::string& file) {
  Reader r{&file, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&r, FromMemory, &err);
  // DGifSlurp decodes every frame into giflib's own structures, so the timing covers full decoding
  // of the indices.
  DGifSlurp(gif);
  DGifCloseFile(gif, &err);
}
#endif

}  // namespace

int main() {
  const std::vector<uint8_t> px = MakeScreenshot();
  TGIFImageCore gif;
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetBounds(0, 0, kW, kH);
  // The frame's index buffer is filled straight from px, so our encoders and giflib encode the
  // same indices.
  memcpy(frame->Data.get(), px.data(), px.size());
  for (int i = 0; i < 256; ++i) gif.Header.ColorMap.Add(TGIFColor{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)});
  gif.Images.Add(std::move(frame));

  std::printf("%-26s %10s %10s %12s\n", "1920x1080, 8 bits", "encode ms", "decode ms", "bytes");
  std::string lzw, rle;
  // Only EncoderKind changes between the two timings, so the picture is built once and shared.
  gif.EncoderKind = EncoderLZW;
  const double lzwMs = Best(7, [&] { lzw = Encode(gif); });
  gif.EncoderKind = EncoderRLE;
  const double rleMs = Best(7, [&] { rle = Encode(gif); });
  auto decode = [](const std::string& file) {
    return Best(7, [&] {
      // Each run decodes into a fresh image from a read-only stream over the string, so no state
      // carries over between runs.
      TReadOnlyMemoryStream s(file.data(), file.size());
      TGIFImageCore in;
      in.ReadGIF(s);
    });
  };
  const double lzwDec = decode(lzw), rleDec = decode(rle);
  std::printf("%-26s %10.1f %10.1f %12zu\n", "ours LZW", lzwMs, lzwDec, lzw.size());
  std::printf("%-26s %10.1f %10.1f %12zu\n", "ours RLE", rleMs, rleDec, rle.size());
#ifdef RV_BENCH_GIFLIB
  std::vector<GifColorType> pal(256);
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = GifColorType{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
  std::string ref;
  const double glEnc = Best(7, [&] { ref = GiflibEncode(px, pal); });
  const double glDec = Best(7, [&] { GiflibDecode(ref); });
  std::printf("%-26s %10.1f %10.1f %12zu\n", "giflib (library)", glEnc, glDec, ref.size());
  // Values above 1 mean ours takes longer than giflib.
  std::printf("ratio ours/giflib: encode %.2f, decode %.2f\n", lzwMs / glEnc, lzwDec / glDec);
#endif
  // ImageMagick as a process on our LZW file: the start-up alone, decoding, and
  // decoding plus encoding; the difference of the last two is its encoding.
  const std::string dir = "/tmp/rv_bench_gif";
  std::system(("mkdir -p " + dir).c_str());
  FILE* f = std::fopen((dir + "/ours.gif").c_str(), "wb");
  std::fwrite(lzw.data(), 1, lzw.size(), f);
  std::fclose(f);
  const std::string im = "convert-im6.q16 ";
  // Turning a generated 1x1 picture into the null output measures process start-up alone.
  const double start = ProcessMs(im + "-size 1x1 xc:black null: 2>/dev/null");
  const double dec = ProcessMs(im + dir + "/ours.gif null: 2>/dev/null");
  const double both = ProcessMs(im + dir + "/ours.gif " + dir + "/im.gif 2>/dev/null");
  FILE* g = std::fopen((dir + "/im.gif").c_str(), "rb");
  // Stays -1 when im.gif cannot be opened.
  long imSize = -1;
  if (g) {
    std::fseek(g, 0, SEEK_END);
    imSize = std::ftell(g);
    std::fclose(g);
  }
  // Encoding is (decode+encode) minus decode, and decoding is decode minus start-up.
  std::printf("%-26s %10.1f %10.1f %12ld\n", "ImageMagick (process)", both - dec, dec - start, imSize);
  std::printf("ImageMagick start-up %.1f ms is left out of its figures\n", start);
  std::printf("ratio ours/ImageMagick: encode %.2f, decode %.2f\n", lzwMs / (both - dec), lzwDec / (dec - start));
  return 0;
}
