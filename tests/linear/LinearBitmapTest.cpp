// The linear bitmap's memory operations and the codec registry.
#include <gtest/gtest.h>

#include <cstring>

#include "LinearTestUtil.h"
#include "formats/linear/FileUtils.h"

using namespace linear;
using namespace lineartest;

namespace {

// New sets BytesPerLine to width times the pixel size with no row padding: 100 at 3 bytes gives
// 300, and 7 at 2 bytes gives 14. Only the 8-bit format gets a palette, and each call to New
// replaces the previous layout.
TEST(LinearBitmap, NewSizesAndPalette) {
  TLinearBitmap b;
  EXPECT_EQ(b.PixelFormat, lpfNone);
  b.New(100, 1, lpf24Bit);
  EXPECT_EQ(b.BytesPerLine, 300);
  EXPECT_EQ(b.Size, 300);
  EXPECT_EQ(b.Palette, nullptr);
  EXPECT_TRUE(b.Present);
  b.New(100, 1, lpf8Bit);
  EXPECT_NE(b.Palette, nullptr);
  EXPECT_EQ(b.BytesPerLine, 100);
  b.New(7, 3, lpf16BitGray);
  EXPECT_EQ(b.BytesPerLine, 14);
  EXPECT_EQ(b.PixelSize, 2);
  EXPECT_EQ(b.Palette, nullptr);
}

// New checks the size and format before it touches anything, so every refused call throws its
// message and leaves the old 5x4 picture, including the same Map pointer, in place.
TEST(LinearBitmap, BadSizesAndFormatsKeepThePicture) {
  TLinearBitmap b;
  b.New(5, 4, lpf24Bit);
  uint8_t* map = b.Map;
  struct Case {
    int32_t w, h;
    uint8_t f;
    const wchar_t* message;
  } cases[] = {
      {0, 4, lpf24Bit, L"Invalid bitmap size"},         {4, -1, lpf8Bit, L"Invalid bitmap size"},
      {65536, 65536, lpf24Bit, L"Invalid bitmap size"},  // wraps 32 bits
      {46341, 46341, lpf8Bit, L"Invalid bitmap size"},   // above 2^28 pixels
      {20000, 20000, lpf32Bit, L"Invalid bitmap size"},  // 1.6 GB of bits
      {4, 4, 4, L"Unsupported pixel format"},           {4, 4, lpfNone, L"Unsupported pixel format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { b.New(c.w, c.h, c.f); }), c.message) << c.w << "x" << c.h;
    EXPECT_EQ(b.Width, 5);
    EXPECT_EQ(b.Height, 4);
    EXPECT_EQ(b.Map, map);
  }
}

TEST(LinearBitmap, ThreeThreeTwoConversion) {
  TLinearBitmap b;
  b.New(2, 1, lpf24Bit);
  // Pixel bytes run blue, green, red. Blue 0x40 keeps its top 2 bits (1), green 0x60 keeps 3 bits
  // (3), red 0xA0 keeps 3 bits (5). Packed red-green-blue, that is 101 011 01 = 0xAD.
  const uint8_t px[] = {0x40, 0x60, 0xA0, 0xFF, 0xFF, 0xFF};
  std::memcpy(b.Map, px, 6);
  b.SetPixelFormat(lpf8Bit);
  ASSERT_EQ(b.PixelFormat, lpf8Bit);
  EXPECT_EQ(b.Map[0], 0xAD);
  EXPECT_EQ(b.Map[1], 0xFF);
  // Entry 0xAD: red 5 * 255 / 7 = 182.1, green 3 * 255 / 7 = 109.3, blue 1 * 85.
  EXPECT_EQ(b.Palette[0xAD * 3 + 2], 182);
  EXPECT_EQ(b.Palette[0xAD * 3 + 1], 109);
  EXPECT_EQ(b.Palette[0xAD * 3 + 0], 85);
  EXPECT_EQ(b.Palette[0xFF * 3 + 2], 255);
  EXPECT_EQ(b.Palette[0xFF * 3 + 1], 255);
  EXPECT_EQ(b.Palette[0xFF * 3 + 0], 255);
  // Entry 0x24: red 1 -> 36.4 -> 36, green 1 -> 36.
  EXPECT_EQ(b.Palette[0x24 * 3 + 2], 36);
  EXPECT_EQ(b.Palette[0x24 * 3 + 1], 36);
}

TEST(LinearBitmap, ConversionsBetweenFormats) {
  TLinearBitmap b;
  b.New(3, 1, lpf8Bit);
  // Each 8-bit index copies its three palette bytes into a 32-bit pixel and adds a zero fourth
  // byte. Going down to 24-bit drops that byte and frees the palette.
  b.Map[0] = 0, b.Map[1] = 1, b.Map[2] = 2;
  std::memset(b.Palette, 0, 768);
  const uint8_t pal[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::memcpy(b.Palette, pal, 9);
  b.SetPixelFormat(lpf32Bit);
  ASSERT_EQ(b.PixelFormat, lpf32Bit);
  const uint8_t want32[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  EXPECT_EQ(0, std::memcmp(b.Map, want32, 12));
  b.SetPixelFormat(lpf24Bit);
  EXPECT_EQ(0, std::memcmp(b.Map, pal, 9));
  EXPECT_EQ(b.Palette, nullptr);

  TLinearBitmap g;
  g.New(2, 1, lpf16BitGray);
  // The words are little-endian: 0x8011 and 0x20FF. Both conversions keep only the high byte.
  const uint8_t words[] = {0x11, 0x80, 0xFF, 0x20};
  std::memcpy(g.Map, words, 4);
  TLinearBitmap g8;
  // The copy lets g stay 16-bit gray, so the 24-bit conversion below still starts from the
  // original words.
  g8.Assign(g);
  g8.SetPixelFormat(lpf8Bit);
  EXPECT_EQ(g8.Map[0], 0x80);
  EXPECT_EQ(g8.Map[1], 0x20);
  EXPECT_EQ(0, std::memcmp(g8.Palette, GrayPalette, 768));
  g.SetPixelFormat(lpf24Bit);
  const uint8_t want24[] = {0x80, 0x80, 0x80, 0x20, 0x20, 0x20};
  EXPECT_EQ(0, std::memcmp(g.Map, want24, 6));
  // A 16-bit gray target is refused as a conversion even though New accepts it.
  EXPECT_EQ(MessageOf([&] { g.SetPixelFormat(lpf16BitGray); }), L"Unsupported pixel format");
}

TEST(LinearBitmap, ResizeShiftsAndFills) {
  TLinearBitmap b;
  b.New(10, 10, lpf24Bit);
  // The fill values run from 1 to 250 and never reach 0, so any zero byte after the resize can
  // only come from the fill colour.
  for (int64_t i = 0; i < b.Size; ++i) b.Map[i] = uint8_t(1 + i % 250);
  TLinearBitmap old;
  old.Assign(b);
  b.Resize(12, 12, 0, 1, 1);
  ASSERT_EQ(b.Width, 12);
  ASSERT_EQ(b.Height, 12);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(b.ScanLine(0)[x * 3], 0) << x;
  for (int y = 0; y < 12; ++y) EXPECT_EQ(b.ScanLine(y)[0], 0) << y;
  for (int y = 0; y < 10; ++y) EXPECT_EQ(0, std::memcmp(b.ScanLine(y + 1) + 3, old.ScanLine(y), 30)) << y;
  // Shrinking with a negative offset keeps the lower right part.
  b.Assign(old);
  // Each of the 3 new rows is 12 bytes taken from old row y + 2, starting at byte 15 (old pixel
  // 5).
  b.Resize(4, 3, 0x0000FF, -2, -5);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(0, std::memcmp(b.ScanLine(y), old.ScanLine(y + 2) + 15, 12)) << y;
  // An empty bitmap becomes an 8-bit grey picture of the colour's grey.
  TLinearBitmap e;
  e.Resize(3, 2, 0x00FF0000, 0, 0);  // blue 255: (0 + 0 + 255 + 3) / 6 = 43
  ASSERT_EQ(e.PixelFormat, lpf8Bit);
  // Map[5] is the last pixel of the 3x2 grey picture, so the fill reaches the end of the map.
  EXPECT_EQ(e.Map[5], 43);
  EXPECT_EQ(0, std::memcmp(e.Palette, GrayPalette, 768));
  e.Resize(0, 5, 0, 0, 0);
  EXPECT_FALSE(e.Present);
}

TEST(LinearBitmap, ClearToColours) {
  TLinearBitmap b;
  b.New(2, 1, lpf24Bit);
  // The colour is read as 0x00BBGGRR and written blue, green, red, so the bytes come out in the
  // written order.
  b.ClearTo(0x00112233);
  const uint8_t want[] = {0x11, 0x22, 0x33, 0x11, 0x22, 0x33};
  EXPECT_EQ(0, std::memcmp(b.Map, want, 6));
  b.New(2, 1, lpf32Bit);
  b.ClearTo(0x000000FF);  // red 255: (510 + 3) / 6 = 85
  // A 32-bit clear writes the grey level into all four bytes of each pixel, the fourth byte
  // included.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.Map[i], 85);
}

// A codec over files only, as the DLL bridge is: the base turns streams into
// temporary files.
class TFileOnlyLoader : public TBitmapLoader {
 public:
  std::wstring Filter = L"JPEG 2000 (*.jp2;*.j2k)|*.jp2;*.j2k";
  std::wstring SeenName;
  int64_t SeenSize = -1;
  bool Fail = false;
  std::wstring GetLoadFilter() override { return Filter; }
  // The loader opens the file it was handed to measure it, and measures before it fails, so the
  // failing pass still reports how many bytes reached the temporary file.
  void LoadFromFile(const std::wstring& fileName, const std::wstring&, TLinearBitmap& bitmap) override {
    SeenName = fileName;
    linear::TFileStream f(fileName, fsRead | fsShareRead);
    SeenSize = f.GetSize();
    if (Fail) throw ELinearBitmap(L"decoder failed");
    bitmap.New(1, 1, lpf24Bit);
  }
  void SaveToFile(const std::wstring& fileName, const std::wstring&, TLinearBitmap&) override {
    linear::TFileStream f(fileName, fsWrite | fsCreateAlways);
    // The four-byte marker is what SaveToStream must copy back from the temporary file into the
    // caller's stream.
    f.Write("J2K!", 4);
  }
};

TEST(Registry, FindsCodecsByExtension) {
  TLinearBitmap b;
  EXPECT_EQ(UpperExtension(L"C:\\pics\\photo.Pcx"), L"PCX");
  // The dot belongs to a folder name, so the file has no extension and the result is empty.
  EXPECT_EQ(UpperExtension(L"C:\\pics.d\\photo"), L"");
  EXPECT_EQ(BitmapLoaders().FindLoader(L"pcx"), &PCXLoader());
  EXPECT_EQ(BitmapLoaders().Items(0), &PCXLoader());
  // With no extension, the error message ends in an empty extension.
  EXPECT_EQ(MessageOf([&] { b.LoadFromFile(L"C:\\pics\\photo"); }), L"Unsupported file format: ");
  EXPECT_EQ(MessageOf([&] { b.SaveToFile(L"photo.xyz"); }), L"Unsupported file format: XYZ");

  TFileOnlyLoader j2k;
  EXPECT_TRUE(j2k.CanLoad(L"j2k"));
  // A longer extension that merely starts with a listed one is refused, and an empty one is
  // refused too.
  EXPECT_FALSE(j2k.CanLoad(L"jp2x"));
  EXPECT_FALSE(j2k.CanLoad(L""));
  j2k.Filter = L"JPEG (*.jpg)|*.jpg";
  EXPECT_TRUE(j2k.CanLoad(L"jp"));  // the filter is searched, not split
}

TEST(Registry, StreamsGoThroughTemporaryFilesThatAreAlwaysDeleted) {
  TFileOnlyLoader j2k;
  // The registry keeps the pointer to this local loader, so it is unregistered at the end, before
  // the loader goes out of scope.
  RegisterBitmapLoader(&j2k);
  Bytes data(300000, 0x5A);
  for (bool fail : {false, true}) {
    j2k.Fail = fail;
    auto m = MemoryOf(data);
    THostFilterStream host(*m);
    TLinearBitmap b;
    if (fail) {
      EXPECT_THROW(b.LoadFromStream(host, L"j2k"), ELinearBitmap);
      // A decoder failure passes through unchanged and leaves the bitmap not present. The
      // temporary file is deleted in this case as well.
      EXPECT_FALSE(b.Present);
    } else {
      b.LoadFromStream(host, L"j2k");
      EXPECT_TRUE(b.Present);
    }
    EXPECT_EQ(j2k.SeenSize, int64_t(data.size()));  // all of it, nothing cut off
    EXPECT_EQ(UpperExtension(j2k.SeenName), L"J2K");
    EXPECT_FALSE(rtl::FileExists(j2k.SeenName));
  }
  TMemoryStream out;
  THostFilterStream host(out);
  TLinearBitmap b;
  b.New(1, 1, lpf24Bit);
  b.SaveToStream(host, L"jp2");
  EXPECT_EQ(BytesOf(out), (Bytes{'J', '2', 'K', '!'}));
  UnregisterBitmapLoader(&j2k);
}

// A codec that overrides nothing must not loop.
TEST(Registry, CodecWithoutOverridesRaises) {
  class TNothing : public TBitmapLoader {
    std::wstring GetLoadFilter() override { return L"*.zzz"; }
  } none;
  auto m = MemoryOf(Bytes{1, 2, 3});
  THostFilterStream host(*m);
  TLinearBitmap b;
  // A loader with only a filter still ends with EUnsupportedFileFormat when asked to load from a
  // stream.
  EXPECT_THROW(none.LoadFromStream(host, L"ZZZ", b), EUnsupportedFileFormat);
}

}  // namespace
