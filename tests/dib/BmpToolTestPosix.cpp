// BMP files made by independent tools (ImageMagick, netpbm) from a PPM that the
// test writes: our reader must give the PPM's pixels, and what our writer
// gives must decode (by ImageMagick) to the same pixels again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "DibTestUtil.h"
#include "tests/judges/JudgeShell.h"

using namespace dibtest;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // top row first
  Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

void WritePpm(const std::string& path, const Picture& p) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << p.width << " " << p.height << "\n255\n";
  for (Rgb c : p.pixels) f.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
}

// A binary PPM as ImageMagick writes it (P6, maxval 255).
Picture ParsePpm(const Bytes& b) {
  Picture p;
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  const size_t start = size_t(in.tellg()) + 1;
  const size_t count = size_t(p.width) * size_t(p.height);
  if (b.size() < start + count * 3) {
    ADD_FAILURE() << "short PPM";
    return p;
  }
  for (size_t i = 0; i < count; ++i)
    p.pixels.push_back(MakeRGB(b[start + 3 * i], b[start + 3 * i + 1], b[start + 3 * i + 2]));
  return p;
}

class BmpTools : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (temp_.Path() / name).string(); }

  // Runs a shell command in the work folder; true on success.
  bool Run(const std::string& command) const {
    return std::system(("cd '" + temp_.Path().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
  }

  // Our reader on the tool's file must give the picture's pixels; our writer's
  // file, decoded by ImageMagick, must give them too.
  void Check(const std::string& bmp, const Picture& want, int bitCount, uint32_t compression) {
    SCOPED_TRACE(bmp);
    TDwInternalDIB dib(false);
    const Bytes file = ReadBytes<Bytes>(Path(bmp));
    ASSERT_FALSE(file.empty());
    ASSERT_NO_THROW(Load(dib, file));
    EXPECT_EQ(dib.Width, want.width);
    EXPECT_EQ(dib.Height, want.height);
    EXPECT_EQ(dib.Infos.Header.biBitCount, bitCount);
    EXPECT_EQ(dib.Infos.Header.biCompression, compression);
    if (compression == BI_RGB) {
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) ASSERT_EQ(PixelRGB(dib, x, y), want.At(x, y)) << x << "," << y;
    } else {
      // Compressed bits are kept as the file holds them.
      const size_t offBits = Get32(file, 10);
      EXPECT_EQ(Bytes(dib.Infos.Bits, dib.Infos.Bits + dib.Infos.BitsSize),
                Bytes(file.begin() + long(offBits), file.end()));
    }
    const Bytes out = Save(dib);
    {
      std::ofstream f(Path("ours.bmp"), std::ios::binary);
      f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    }
    ASSERT_TRUE(Run("convert-im6.q16 ours.bmp -depth 8 ppm:ours.ppm"));
    const Picture back = ParsePpm(ReadBytes<Bytes>(Path("ours.ppm")));
    ASSERT_EQ(back.width, want.width);
    ASSERT_EQ(back.height, want.height);
    EXPECT_EQ(back.pixels, want.pixels);
  }

  TempDir temp_;
};

Picture MakePicture(int width, int height, int colors) {
  Picture p;
  p.width = width, p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (colors == 0) {
        p.pixels.push_back(MakeRGB((x * 23 + 7) & 255, (y * 41 + 3) & 255, (x * y * 13 + 90) & 255));
      } else {
        const int i = (x * 3 + y * 5) % colors;
        p.pixels.push_back(MakeRGB((i * 59 + 17) & 255, (i * 113 + 40) & 255, (i * 31 + 201) & 255));
      }
    }
  return p;
}

TEST_F(BmpTools, NetpbmFiles) {
  RV_REQUIRE_TOOLS("ppmtobmp", "convert-im6.q16");
  struct {
    const char* options;
    int colors, width, height, bitCount;
  } cases[] = {
      {"-bpp 1", 2, 13, 5, 1},        {"-bpp 4", 9, 7, 4, 4},        {"-bpp 8", 60, 11, 6, 8},
      {"-bpp 24", 0, 7, 5, 24},       {"-os2 -bpp 1", 2, 10, 3, 1},  {"-os2 -bpp 4", 12, 5, 3, 4},
      {"-os2 -bpp 8", 100, 13, 9, 8}, {"-os2 -bpp 24", 0, 6, 4, 24},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Picture p = MakePicture(c.width, c.height, c.colors);
    WritePpm(Path("in.ppm"), p);
    ASSERT_TRUE(Run(std::string("ppmtobmp ") + c.options + " in.ppm > tool.bmp"));
    Check("tool.bmp", p, c.bitCount, BI_RGB);
  }
}

TEST_F(BmpTools, ImageMagickFiles) {
  RV_REQUIRE_TOOLS("convert-im6.q16");
  struct {
    const char* options;
    int colors, width, height, bitCount;
    uint32_t compression;
  } cases[] = {
      {"-type palette -compress none BMP3:tool.bmp", 2, 9, 4, 1, BI_RGB},
      {"-type palette -compress none BMP3:tool.bmp", 7, 7, 3, 4, BI_RGB},
      {"-type palette -compress none BMP3:tool.bmp", 50, 9, 7, 8, BI_RGB},
      {"-type truecolor BMP3:tool.bmp", 0, 7, 5, 24, BI_RGB},
      // 32 bits with an alpha channel, read as 24 bits.
      {"-alpha on -define bmp3:alpha=true BMP3:tool.bmp", 0, 5, 3, 24, BI_RGB},
      // RLE8 is kept compressed: its pixels are judged by ImageMagick on our written file.
      {"-type palette -compress RLE BMP3:tool.bmp", 50, 17, 6, 8, BI_RLE8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.options);
    Picture p = MakePicture(c.width, c.height, c.colors);
    WritePpm(Path("in.ppm"), p);
    ASSERT_TRUE(Run(std::string("convert-im6.q16 in.ppm ") + c.options));
    if (std::string(c.options).find("alpha") != std::string::npos) {
      const Bytes file = ReadBytes<Bytes>(Path("tool.bmp"));
      ASSERT_GE(file.size(), 30u);
      EXPECT_EQ(file[28], 32) << "ImageMagick wrote no 32-bit file";
    }
    Check("tool.bmp", p, c.bitCount, c.compression);
  }
}

}  // namespace
