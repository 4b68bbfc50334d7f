// The format hub under Wine: folders, names, quiet mode, the writers'
// settings, RLE and its fallback, loading and the registry set-up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "FormatsTestUtil.h"
#include "TempDir.h"
#include "dib/DwDIB.h"
#include "formats/RVGraphicFmts.h"
#include "formats/linear/PCXLoader.h"
#include "formats/mag/Mag.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/PictureTooLarge.h"
#include "lib/rtl/SysUtils.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

// Collects the hub's messages instead of showing boxes; restores the settings.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatMessageHook = [this](const std::wstring& t) { messages.push_back(t); };
    SetupPictureFormats(Fmt);
  }
  void TearDown() override {
    Fmt.JPEGQuality = 80;
    Fmt.JPEGProgressive = false;
    Fmt.PNGCompressionLevel = 1;
    Fmt.PNGFilter = 0;
    Fmt.PNGInterlace = false;
    Fmt.UseSPI = false;
    SearchPicturePlugins = nullptr;
  }
  std::vector<std::wstring> messages;
  TempDir dir;
};

}  // namespace

TEST_F(HubTest, EveryFormatIntoNewFoldersWithItsExtension) {
  auto bmp = GradientBitmap(40, 30);
  struct Case {
    TSaveFormat format;
    bool written;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}, {8, true}};
  for (const Case& c : cases) {
    const std::wstring folder = dir.File(L"f" + std::to_wstring(c.format) + L"\\a\\b");
    const std::wstring want = folder + L"\\pic." + GraphicExtensions[c.format];
    SCOPED_TRACE(c.format);
    EXPECT_EQ(SaveGraphicToFile(c.format, folder + L"\\pic.png", *bmp, Fmt, true, nullptr), c.written);
    EXPECT_EQ(FileExists(want), c.written);
    // The folders are made whether or not a writer exists for the format.
    EXPECT_TRUE(FileExists(folder));
    if (!c.written) {
      // Without a writer the format fails as a codec error does: raised outside quiet mode.
      EXPECT_THROW(SaveGraphicToFile(c.format, folder + L"\\pic.png", *bmp, Fmt, false, nullptr), Exception);
      EXPECT_FALSE(FileExists(want));
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(HubTest, JPEG2000WithoutASavingDLL) {
  // No image-loader DLL lies beside the test program.
  auto bmp = GradientBitmap(8, 8);
  EXPECT_FALSE(SaveGraphicToFile(sfJPEG2000, dir.File(L"p.bmp"), *bmp, Fmt, true, nullptr));
  try {
    SaveGraphicToFile(sfJPEG2000, dir.File(L"p.bmp"), *bmp, Fmt, false, nullptr);
    FAIL() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Unsupported file format: JP2");
  }
  EXPECT_FALSE(FileExists(dir.File(L"p.jp2")));
  EXPECT_TRUE(messages.empty());
}

TEST_F(HubTest, ExtensionReplacedOrAppended) {
  auto bmp = GradientBitmap(8, 8);
  ASSERT_TRUE(SaveGraphicToFile(sfJPEG, dir.File(L"noext"), *bmp, Fmt, false, nullptr));
  EXPECT_TRUE(FileExists(dir.File(L"noext.jpg")));
  ASSERT_TRUE(SaveGraphicToFile(sfRLE, dir.File(L"x.tmp.gif"), *bmp, Fmt, false, nullptr));
  EXPECT_TRUE(FileExists(dir.File(L"x.tmp.rle")));
  EXPECT_FALSE(FileExists(dir.File(L"x.tmp.gif")));
}

TEST_F(HubTest, FormatAboveEightWritesNothing) {
  auto bmp = GradientBitmap(8, 8);
  EXPECT_FALSE(SaveGraphicToFile(9, dir.File(L"new\\p.bmp"), *bmp, Fmt, true, nullptr));
  EXPECT_THROW(SaveGraphicToFile(9, dir.File(L"new\\p.bmp"), *bmp, Fmt, false, nullptr), EInvalidGraphic);
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST_F(HubTest, UnwritableTargetQuietAndLoud) {
  auto bmp = GradientBitmap(8, 8);
  // A folder stands where the file should go.
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"busy.bmp").c_str(), nullptr));
  EXPECT_FALSE(SaveGraphicToFile(sfBMP, dir.File(L"busy.png"), *bmp, Fmt, true, nullptr));
  EXPECT_THROW(SaveGraphicToFile(sfBMP, dir.File(L"busy.png"), *bmp, Fmt, false, nullptr), EStreamError);
  EXPECT_TRUE(messages.empty());

  // A file stands where a folder should be made.
  WriteText(dir.File(L"plain"), "x");
  const std::wstring inside = dir.File(L"plain") + L"\\sub\\";
  EXPECT_FALSE(SaveGraphicToFile(sfBMP, inside + L"p.bmp", *bmp, Fmt, true, nullptr));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(SaveGraphicToFile(sfBMP, inside + L"p.bmp", *bmp, Fmt, false, nullptr));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], L"ディレクトリ[" + inside + L"]の作成に失敗しました");
}

TEST_F(HubTest, RleDepthsAndFallback) {
  struct Case {
    const char* name;
    std::unique_ptr<TBitmap> bmp;
    int bits;
    uint32_t compression;
  };
  Case cases[] = {{"1-bit becomes RLE4", StripesBitmap1(64, 16), 4, BI_RLE4},
                  {"24-bit becomes RLE8", GradientBitmap(64, 16), 8, BI_RLE8},
                  {"noise stays plain 8-bit", NoiseBitmap8(64, 16), 8, BI_RGB}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool quiet : {true, false}) {
      messages.clear();
      const std::wstring name = dir.File(L"r.rle");
      ASSERT_TRUE(SaveGraphicToFile(sfRLE, name, *c.bmp, Fmt, quiet, nullptr));
      const BmpFields f = ReadBmpFields(name);
      EXPECT_EQ(f.BitCount, c.bits);
      EXPECT_EQ(f.Compression, c.compression);
      if (c.compression == BI_RGB && !quiet) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], L"無圧縮よりファイルサイズが大きくなりました。BMPで保存します");
      } else {
        EXPECT_TRUE(messages.empty());
      }
    }
  }
}

namespace {
// The IDAT data of a PNG file, inflated: filter byte + row bytes per row.
std::vector<uint8_t> PngImageData(const std::vector<uint8_t>& png, uint8_t& interlace, uint8_t& zlibFlags) {
  std::vector<uint8_t> z;
  size_t at = 8;
  auto be32 = [&](size_t p) {
    return uint32_t(png[p]) << 24 | uint32_t(png[p + 1]) << 16 | uint32_t(png[p + 2]) << 8 | png[p + 3];
  };
  while (at + 8 <= png.size()) {
    const uint32_t len = be32(at);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    if (type == "IHDR") interlace = png[at + 8 + 12];
    if (type == "IDAT") z.insert(z.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
    at += 12 + len;
  }
  zlibFlags = z.size() > 1 ? z[1] : 0;
  std::vector<uint8_t> out(1 << 20);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, z.data(), z.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}
}  // namespace

TEST_F(HubTest, PngSettingsMapping) {
  auto bmp = GradientBitmap(16, 6);  // 24-bit rows of 48 bytes
  struct Case {
    int level, filter;
    bool interlace;
    int wantFlevel;  // zlib's FLEVEL: 0 stored/fastest, 2 default, 3 maximum
    int wantFilter;  // the row filter byte (-1: any)
  } cases[] = {{3, 1, false, 0, 0}, {2, 2, false, 3, 1}, {0, 3, false, 2, 2},
               {7, 5, false, 2, 4}, {1, 4, true, 0, -1}, {1, 9, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << "/" << c.filter);
    Fmt.PNGCompressionLevel = c.level;
    Fmt.PNGFilter = c.filter;
    Fmt.PNGInterlace = c.interlace;
    ASSERT_TRUE(SaveGraphicToFile(sfPNG, dir.File(L"p.png"), *bmp, Fmt, false, nullptr));
    uint8_t interlace = 9, flags = 0;
    const auto data = PngImageData(ReadBytes<std::vector<uint8_t>>(dir.File(L"p.png")), interlace, flags);
    EXPECT_EQ(interlace, c.interlace ? 1 : 0);
    EXPECT_EQ(flags >> 6, c.wantFlevel);
    if (c.wantFilter >= 0) {
      ASSERT_EQ(data.size(), 6u * 49u);
      for (int y = 0; y < 6; ++y) EXPECT_EQ(data[y * 49], c.wantFilter) << "row " << y;
    }
  }
}

TEST_F(HubTest, JpegSettingsAndProgress) {
  auto bmp = GradientBitmap(64, 48);
  int reports = 0;
  TProgressEvent progress = [&](TObject*, TProgressStage, int, bool, const RECT&, const std::wstring&) { ++reports; };
  for (bool progressive : {false, true}) {
    Fmt.JPEGProgressive = progressive;
    Fmt.JPEGQuality = 90;
    ASSERT_TRUE(SaveGraphicToFile(sfJPEG, dir.File(L"j.jpg"), *bmp, Fmt, false, progress));
    const auto b = ReadBytes<std::vector<uint8_t>>(dir.File(L"j.jpg"));
    bool sof0 = false, sof2 = false;
    for (size_t i = 0; i + 1 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xC0) sof0 = true;
      if (b[i] == 0xFF && b[i + 1] == 0xC2) sof2 = true;
    }
    EXPECT_EQ(sof2, progressive);
    EXPECT_EQ(sof0, !progressive);
  }
  EXPECT_GT(reports, 0);
  // Quality 90 against 20: the lower quality makes a smaller file.
  const size_t size90 = ReadBytes<std::vector<uint8_t>>(dir.File(L"j.jpg")).size();
  Fmt.JPEGQuality = 20;
  ASSERT_TRUE(SaveGraphicToFile(sfJPEG, dir.File(L"j.jpg"), *bmp, Fmt, false, nullptr));
  EXPECT_LT(ReadBytes<std::vector<uint8_t>>(dir.File(L"j.jpg")).size(), size90);
}

TEST_F(HubTest, LoadBitmapFromFileByExtensionAndContent) {
  auto bmp = GradientBitmap(12, 5);
  ASSERT_TRUE(SaveGraphicToFile(sfBMP, dir.File(L"a.bmp"), *bmp, Fmt, false, nullptr));
  ASSERT_TRUE(MoveFileW(dir.File(L"a.bmp").c_str(), dir.File(L"x.dat").c_str()));
  auto loaded = LoadBitmapFromFile(dir.File(L"x.dat"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Width(), 12);
  EXPECT_EQ(loaded->Height(), 5);
  ASSERT_TRUE(SaveGraphicToFile(sfPNG, dir.File(L"a.png"), *bmp, Fmt, false, nullptr));
  loaded = LoadBitmapFromFile(dir.File(L"a.png"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Width(), 12);
  WriteText(dir.File(L"t.bmp"), "just some text, not a picture");
  EXPECT_FALSE(LoadBitmapFromFile(dir.File(L"t.bmp")));
  EXPECT_FALSE(LoadBitmapFromFile(dir.File(L"missing.bmp")));
}

// One reader gives the converter its bitmap and the image store its DIB. An
// RLE8 file under the ".rle" extension, which no picture class claims, is read
// by the DIB reader: the store's DIB comes expanded to plain 8 bits, the
// bitmap as 8 bits, both with ImageMagick's pixels. A file that nothing reads
// raises the DIB reader's error for both.
TEST_F(HubTest, OneReaderGivesTheBitmapAndTheExpandedDib) {
  const std::wstring rle = dir.File(L"pic.rle");
  ASSERT_TRUE(CopyFileW(rtl::Utf8ToWide(RV_TEST_DATA "/formats/rle8.bmp").c_str(), rle.c_str(), FALSE));
  int w = 0, h = 0;
  const std::vector<uint32_t> want = ReadPpm(RV_TEST_DATA "/formats/rle8.ppm", w, h);
  auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };

  std::unique_ptr<TDwDIB> dib = ReadPictureFile<TDwDIB>(rle, TProgressEvent());
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->PixelFormat(), dpf8Bit);
  ASSERT_EQ(dib->Width(), w);
  ASSERT_EQ(dib->Height(), h);
  const auto table = dib->DIB().Infos.Colors;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RGBQUAD q = table[dib->Pixels(x, y)];
      ASSERT_EQ(rgb(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)), want[size_t(y) * w + x]) << x << "," << y;
    }

  std::unique_ptr<TBitmap> bmp = ReadPictureFile<TBitmap>(rle, TProgressEvent());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(bmp->Width(), w);
  ASSERT_EQ(bmp->Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(rgb(ColorToRGB(bmp->Canvas().Pixels(x, y))), want[size_t(y) * w + x]) << x << "," << y;

  WriteText(dir.File(L"t.rle"), "just some text, not a picture");
  EXPECT_THROW(ReadPictureFile<TDwDIB>(dir.File(L"t.rle"), TProgressEvent()), Exception);
  EXPECT_THROW(ReadPictureFile<TBitmap>(dir.File(L"t.rle"), TProgressEvent()), Exception);
}

TEST_F(HubTest, SetupRegistersAndSetsTheFilter) {
  EXPECT_EQ(OpenImageFilter, BuiltInOpenFilter());
  EXPECT_EQ(TPicture::FindFileFormat(L"JPG"), &GraphicClassOf<TJPEGImage>());
  EXPECT_EQ(TPicture::FindFileFormat(L"bmp"), &GraphicClassOf<TBitmap>());
  // Set up twice: no entry is added again.
  const size_t count = TPicture::FileFormats().size();
  SetupPictureFormats(Fmt);
  EXPECT_EQ(TPicture::FileFormats().size(), count);

  Fmt.UseSPI = true;
  std::wstring askedMask;
  SearchPicturePlugins = [&](const std::wstring& mask) {
    askedMask = mask;
    return std::vector<TPluginFilterEntry>{{L"*.PIC", L"PIC picture"}};
  };
  SetupPictureFormats(Fmt);
  EXPECT_EQ(askedMask, L"*.spi");
  EXPECT_EQ(OpenImageFilter, PluginOpenFilter({{L"*.PIC", L"PIC picture"}}));
}

namespace {
// A 4-bit picture of vertical bands through the 16 colours of its palette.
std::unique_ptr<TBitmap> BandsBitmap4(int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf4bit);
  std::vector<RGBQUAD> colors;
  for (int i = 0; i < 16; ++i) colors.push_back(RGBQUAD{uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 3), 0});
  bmp->SetPalette(gfx::PaletteFromColors(colors));
  bmp->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; x += 2) row[x / 2] = uint8_t((x / 3 % 16) << 4 | ((x + 1) / 3 % 16));
  }
  return bmp;
}
}  // namespace

TEST_F(HubTest, MagTiffAndPcxDepths) {
  struct Case {
    const char* name;
    std::unique_ptr<TBitmap> bmp;
    int pcxPlanes;      // 1: 8-bit palette, 3: 24-bit
    uint8_t magMode;    // screen-mode byte: 0x80 for 256 colours
    uint16_t tiffBits;  // BitsPerSample of the TIFF (RGB: the count 3)
  };
  Case cases[] = {{"1-bit", StripesBitmap1(37, 9), 1, 0x00, 1},
                  {"4-bit", BandsBitmap4(37, 9), 1, 0x00, 4},
                  {"8-bit", NoiseBitmap8(37, 9), 1, 0x80, 8},
                  {"24-bit", GradientBitmap(37, 9), 3, 0x80, 3}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveGraphicToFile(sfPCX, dir.File(L"p.x"), *c.bmp, Fmt, false, nullptr));
    const auto pcx = ReadBytes<std::vector<uint8_t>>(dir.File(L"p.pcx"));
    ASSERT_GT(pcx.size(), 128u);
    EXPECT_EQ(pcx[65], c.pcxPlanes);
    EXPECT_EQ(U16(pcx, 8), 36);  // Xmax
    if (c.pcxPlanes == 1) {
      EXPECT_EQ(pcx[pcx.size() - 769], 12);
    }
    // The file reads back to the picture's colours.
    auto back = LoadBitmapFromFile(dir.File(L"p.pcx"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 37);
    for (int y = 0; y < 9; y += 4)
      for (int x = 0; x < 37; x += 5)
        EXPECT_EQ(back->Canvas().Pixels(x, y), c.bmp->Canvas().Pixels(x, y)) << x << "," << y;

    ASSERT_TRUE(SaveGraphicToFile(sfMAG, dir.File(L"m.tmp.gif"), *c.bmp, Fmt, false, nullptr));
    EXPECT_FALSE(FileExists(dir.File(L"m.tmp.gif")));
    const auto magFile = ReadBytes<std::vector<uint8_t>>(dir.File(L"m.tmp.mag"));
    const mag::TMagInfo info = mag::ReadMagInfo(magFile.data(), magFile.size());
    EXPECT_EQ(info.MagHeader[3], c.magMode);
    back = LoadBitmapFromFile(dir.File(L"m.tmp.mag"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 40);  // whole pixel words: 8 pixels at 16 colours, 4 at 256
    if (c.magMode == 0 || std::string(c.name) == "8-bit") {
      for (int y = 0; y < 9; y += 4)
        for (int x = 0; x < 37; x += 5)
          EXPECT_EQ(back->Canvas().Pixels(x, y), c.bmp->Canvas().Pixels(x, y)) << x << "," << y;
    }

    ASSERT_TRUE(SaveGraphicToFile(sfTIFF, dir.File(L"t.png"), *c.bmp, Fmt, false, nullptr));
    const auto tif = ReadBytes<std::vector<uint8_t>>(dir.File(L"t.tif"));
    ASSERT_GT(tif.size(), 8u);
    // BitsPerSample is the fourth directory entry: its count for RGB, else its value.
    const uint32_t d = U32(tif, 4);
    EXPECT_EQ(U16(tif, d + 2 + 3 * 12), 258);
    EXPECT_EQ(c.tiffBits == 3 ? U32(tif, d + 2 + 3 * 12 + 4) : U16(tif, d + 2 + 3 * 12 + 8), c.tiffBits);
  }
}

TEST_F(HubTest, FailedWritersLeaveNoFile) {
  TBitmap empty;
  for (TSaveFormat f : {sfTIFF, sfPCX, sfMAG}) {
    SCOPED_TRACE(f);
    const std::wstring want = dir.File(L"e.") + GraphicExtensions[f];
    EXPECT_FALSE(SaveGraphicToFile(f, dir.File(L"e.bmp"), empty, Fmt, true, nullptr));
    EXPECT_FALSE(FileExists(want));
    EXPECT_ANY_THROW(SaveGraphicToFile(f, dir.File(L"e.bmp"), empty, Fmt, false, nullptr));
    EXPECT_FALSE(FileExists(want));
  }
  // PCX fields are signed 16 bits: a wider picture is refused, not wrapped.
  TBitmap wide;
  wide.SetPixelFormat(TPixelFormat::pf8bit);
  wide.SetSize(32768, 1);
  EXPECT_FALSE(SaveGraphicToFile(sfPCX, dir.File(L"w.bmp"), wide, Fmt, true, nullptr));
  EXPECT_FALSE(FileExists(dir.File(L"w.pcx")));
}

// Pictures larger than a format's header fields (or JPEG's 65500-pixel
// sides) are refused before any folder or file is made; one pixel less is
// written.
TEST_F(HubTest, PicturesTooLargeForTheFormatAreRefusedBeforeWriting) {
  struct Case {
    TSaveFormat format;
    int w, h;
    const wchar_t* refusal;  // nullptr: written
  } cases[] = {
      {sfGIF, 70000, 2, L"GIF: Picture too large (70000 x 2 pixels; at most 65535 x 65535)"},
      {sfGIF, 2, 70000, L"GIF: Picture too large (2 x 70000 pixels; at most 65535 x 65535)"},
      {sfGIF, 65536, 1, L"GIF: Picture too large (65536 x 1 pixels; at most 65535 x 65535)"},
      {sfGIF, 65535, 2, nullptr},
      {sfJPEG, 65501, 2, L"JPEG: Picture too large (65501 x 2 pixels; at most 65500 x 65500)"},
      {sfJPEG, 2, 65501, L"JPEG: Picture too large (2 x 65501 pixels; at most 65500 x 65500)"},
      {sfJPEG, 65500, 2, nullptr},
      {sfMAG, 65537, 2, L"MAG: Picture too large (65537 x 2 pixels; at most 65536 x 65536)"},
      {sfMAG, 2, 65537, L"MAG: Picture too large (2 x 65537 pixels; at most 65536 x 65536)"},
      {sfMAG, 65536, 2, nullptr},
      {sfPCX, 32768, 2, L"PCX: Picture too large (32768 x 2 pixels; at most 32767 x 32767)"},
      {sfPCX, 2, 32768, L"PCX: Picture too large (2 x 32768 pixels; at most 32767 x 32767)"},
      {sfPCX, 32767, 2, nullptr},
      // Formats whose fields take 32 bits.
      {sfBMP, 70000, 2, nullptr},
      {sfPNG, 2, 70000, nullptr},
      {sfTIFF, 70000, 2, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.w << " x " << c.h);
    auto bmp = GradientBitmap(c.w, c.h);
    const std::wstring folder = dir.File(L"c" + std::to_wstring(n++));
    const std::wstring want = folder + L"\\p." + GraphicExtensions[c.format];
    if (!c.refusal) {
      EXPECT_TRUE(SaveGraphicToFile(c.format, folder + L"\\p.x", *bmp, Fmt, false, nullptr));
      EXPECT_TRUE(FileExists(want));
      continue;
    }
    EXPECT_FALSE(SaveGraphicToFile(c.format, folder + L"\\p.x", *bmp, Fmt, true, nullptr));
    try {
      SaveGraphicToFile(c.format, folder + L"\\p.x", *bmp, Fmt, false, nullptr);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.refusal);
    }
    // Neither the folder nor a file (not even a temporary one) was made.
    EXPECT_FALSE(FileExists(folder));
  }
  EXPECT_TRUE(messages.empty());
}

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put16BE(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }
void Put32(Bytes& b, size_t at, uint32_t v) { Put16(b, at, v), Put16(b, at + 2, v >> 16); }

// A PNG of W x H pixels of 8-bit RGB whose image data is one empty stored block.
Bytes PngHeader(uint32_t w, uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    Bytes c(4);
    for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(type[i]);
    c.insert(c.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, c.data(), uInt(c.size())));
    const uint32_t n = uint32_t(data.size());
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), c.begin(), c.end());
    b.insert(b.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  };
  Bytes ihdr(13);
  ihdr[0] = uint8_t(w >> 24), ihdr[1] = uint8_t(w >> 16), ihdr[2] = uint8_t(w >> 8), ihdr[3] = uint8_t(w);
  ihdr[4] = uint8_t(h >> 24), ihdr[5] = uint8_t(h >> 16), ihdr[6] = uint8_t(h >> 8), ihdr[7] = uint8_t(h);
  ihdr[8] = 8, ihdr[9] = 2;
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return b;
}

// A GIF whose screen and one frame are W x H, with two colours and a
// frame of a clear code and an end code.
Bytes GifHeader(uint16_t w, uint16_t h) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  Put16(b, 6, w), Put16(b, 8, h);
  Bytes frame = {',', 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
  Put16(frame, 5, w), Put16(frame, 7, h);
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

// An 8-bit PCX of W x H pixels whose data (runs of 63 bytes) would fill it:
// the reader refuses a file too short for its size before its size.
Bytes PcxFile(uint16_t w, uint16_t h) {
  Bytes line;
  for (int left = w; left > 0; left -= 63) line.insert(line.end(), {uint8_t(0xC0 | std::min(left, 63)), 0xFF});
  Bytes b(128, 0);
  for (int y = 0; y < h; ++y) b.insert(b.end(), line.begin(), line.end());
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  Put16(b, 8, w - 1u), Put16(b, 10, h - 1u);
  b[65] = 1;
  Put16(b, 66, w);
  return b;
}

// A 24-bit BMP header of W x H pixels followed by 16 bytes.
Bytes BmpHeader(int32_t w, int32_t h) {
  Bytes b(54 + 16, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, uint32_t(b.size())), Put32(b, 10, 54), Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w)), Put32(b, 22, uint32_t(h));
  Put16(b, 26, 1), Put16(b, 28, 24);
  return b;
}

// The file the hub writes for Bitmap in Format, with Patch applied.
Bytes SavedAndPatched(TSaveFormat format, const std::wstring& name, TGraphic& bitmap, TFormatOptions& fmt,
                      const std::function<void(Bytes&)>& patch) {
  EXPECT_TRUE(SaveGraphicToFile(format, name, bitmap, fmt, false, nullptr));
  Bytes b = ReadBytes<Bytes>(rvfmt::ChangeFileExt(name, std::wstring(L".") + GraphicExtensions[format]));
  patch(b);
  return b;
}

void WriteBytes(const std::wstring& name, const Bytes& b) {
  std::ofstream(std::filesystem::path(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

// A file whose header states a picture beyond the readers' limits (more than
// 2^28 pixels or 1 GiB of bits) is refused by its format's reader with the
// format's error, marked as a picture too large; opening it keeps that reason
// (not the BMP reader's "File type is invalid" that the fallback would give).
TEST_F(HubTest, PicturesTooLargeToReadKeepTheirReason) {
  auto small = GradientBitmap(8, 8);
  // JPEG: the frame header's height and width (big-endian, after the
  // marker, its length and the precision byte).
  const Bytes jpeg = SavedAndPatched(sfJPEG, dir.File(L"base.jpg"), *small, Fmt, [](Bytes& b) {
    for (size_t i = 0; i + 8 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        Put16BE(b, i + 5, 30000), Put16BE(b, i + 7, 30000);
        return;
      }
    ADD_FAILURE() << "no baseline frame header";
  });
  // MAG: the header after the comment's end (0x1A) holds x1, y1, x2, y2 at 4..11.
  const Bytes mag = SavedAndPatched(sfMAG, dir.File(L"base.mag"), *small, Fmt, [](Bytes& b) {
    const size_t h = size_t(std::find(b.begin() + 8, b.end(), 0x1A) - b.begin()) + 1;
    ASSERT_LT(h + 12, b.size());
    Put16(b, h + 8, 0xFFFF), Put16(b, h + 10, 0xFFFF);
  });
  struct Case {
    const wchar_t* file;
    Bytes bytes;
    const wchar_t* message;
  } cases[] = {
      {L"big.png", PngHeader(30000, 30000), L"Read Header(PNG): Error Image Size"},
      {L"wide.png", PngHeader(0x7FFFFFFF, 1), L"Read Header(PNG): Error Image Size"},
      {L"big.gif", GifHeader(65535, 65535), L"Image is too large"},
      // 16385 x 16385 is just above 2^28 pixels (8.5 MB of runs).
      {L"big.pcx", PcxFile(16385, 16385), L"Invalid bitmap size"},
      {L"big.mag", mag, L"MAG image error:picture too large"},
      {L"big.jpg", jpeg, L"JPEG image is too large"},
      {L"big.bmp", BmpHeader(30000, 30000), L"Bitmap image is not valid"},
      // No reader is registered for the extension: the BMP reader refuses it.
      {L"big.dat", BmpHeader(30000, -30000), L"TDwInternalDIB.LoadFromStream: Invalid Width or Height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << rtl::WideToUtf8(c.file));
    WriteBytes(dir.File(c.file), c.bytes);
    try {
      ReadImageFile(dir.File(c.file), nullptr);
      ADD_FAILURE() << "read";
    } catch (const EPictureTooLarge& e) {
      const auto* error = dynamic_cast<const Exception*>(&e);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->Message(), c.message);
    } catch (const Exception& e) {
      ADD_FAILURE() << "not refused for its size: " << e.what();
    }
    EXPECT_EQ(LoadBitmapFromFile(dir.File(c.file)), nullptr);
  }
  // Files that are no picture at all still end in the BMP reader's error,
  // and a picture within the limits is read.
  WriteText(dir.File(L"text.png"), "not a picture, but long enough for the BMP reader's headers..........");
  EXPECT_THROW(ReadImageFile(dir.File(L"text.png"), nullptr), EDwDIBInvalidDIBFile);
  WriteBytes(dir.File(L"fits.pcx"), PcxFile(16384, 2));
  EXPECT_EQ(ReadImageFile(dir.File(L"fits.pcx"), nullptr)->Width(), 16384);
}

TEST_F(HubTest, MagAndPcxAreRegisteredForReading) {
  EXPECT_EQ(TPicture::FindFileFormat(L"MAG"), &GraphicClassOf<TMAGImage>());
  EXPECT_EQ(TPicture::FindFileFormat(L"pcx"), &GraphicClassOf<linear::TPCXGraphic>());
}
