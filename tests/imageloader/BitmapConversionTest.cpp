// Containers to linear bitmaps and back, row by row, and the result codes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include <cstring>

#include "formats/linear/BitmapConversion.h"

using namespace linear;

namespace {

TImageContainer Container(int w, int h, int bpl, int format, void* pixels, void* palette = nullptr) {
  TImageContainer c;
  // The whole struct is zeroed first, so fields not set here, such as Options, start as zero or
  // null.
  std::memset(&c, 0, sizeof c);
  c.Width = w;
  c.Height = h;
  c.BytesPerLine = bpl;
  c.Format = format;
  c.Pixels = pixels;
  c.Palette = palette;
  return c;
}

std::vector<uint8_t> Bytes(const TLinearBitmap& b) { return std::vector<uint8_t>(b.Map, b.Map + b.Size); }

// Returns the message of the thrown Exception, or "(none)" on success, so outcomes compare as
// strings.
std::wstring ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(none)";
}

}  // namespace

TEST(BitmapConversion, ContainerTable) {
  // 2 x 2 pictures; rows of the container are 1 byte longer than needed.
  uint8_t gray16[] = {1, 2, 3, 4, 0, 5, 6, 7, 8, 0};
  uint8_t idx[] = {1, 2, 0, 3, 4, 0};
  uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 0};
  // In the 32-bit case, each pixel's fourth byte (9) is dropped and only three bytes per pixel are
  // kept.
  uint8_t rgba[] = {1, 2, 3, 9, 4, 5, 6, 9, 0, 7, 8, 9, 9, 10, 11, 12, 9, 0};
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  struct Case {
    const char* what;
    TImageContainer c;
    uint8_t format;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"16-bit grey", Container(2, 2, 5, 0x21, gray16), lpf16BitGray, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"8-bit", Container(2, 2, 3, 1, idx, palette), lpf8Bit, {1, 2, 3, 4}},
      {"8-bit planar flag", Container(2, 2, 3, 0x11, idx), lpf8Bit, {1, 2, 3, 4}},
      {"24-bit", Container(2, 2, 7, 3, rgb), lpf24Bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"32-bit kept as 24", Container(2, 2, 9, 4, rgba), lpf24Bit, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TLinearBitmap b;
    ContainerToLinearBitmap(b, k.c);
    EXPECT_EQ(b.Width, 2);
    EXPECT_EQ(b.Height, 2);
    EXPECT_EQ(b.PixelFormat, k.format);
    EXPECT_EQ(Bytes(b), k.pixels);
  }
  TLinearBitmap b;
  ContainerToLinearBitmap(b, cases[1].c);
  EXPECT_EQ(std::memcmp(b.Palette, palette, 768), 0);
  // Without a palette, an 8-bit container gets GrayPalette; bpl 2 here is an exact row with no
  // padding.
  ContainerToLinearBitmap(b, Container(2, 2, 2, 1, idx));
  EXPECT_EQ(std::memcmp(b.Palette, GrayPalette, 768), 0);
}

TEST(BitmapConversion, PlanarContainers) {
  // The example: 2 x 1 pixels, planes (1, 2), (3, 4), (5, 6).
  uint8_t planes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  TLinearBitmap b;
  // Format 0x13 reads three planes of bpl 2 bytes each; pixel x takes byte x of each plane, giving
  // (1, 3, 5) and (2, 4, 6).
  ContainerToLinearBitmap(b, Container(2, 1, 2, 0x13, planes));
  EXPECT_EQ(b.PixelFormat, lpf24Bit);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
  ContainerToLinearBitmap(b, Container(2, 1, 2, 0x12, planes));
  // With only two planes, the third byte of each pixel is filled with 0.
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 3, 0, 2, 4, 0}));
  ContainerToLinearBitmap(b, Container(2, 1, 2, 0x14, planes));  // the fourth plane is not used
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
}

TEST(BitmapConversion, RefusedContainers) {
  uint8_t px[64] = {};
  struct Case {
    const char* what;
    TImageContainer c;
    const wchar_t* error;
  } cases[] = {
      {"no samples", Container(2, 2, 6, 0, px), L"Unsupported bitmap format"},
      {"2 samples interleaved", Container(2, 2, 4, 2, px), L"Unsupported pixel format"},
      {"5 samples", Container(2, 2, 10, 5, px), L"Unsupported pixel format"},
      {"3 samples with other bits", Container(2, 2, 6, 0x23, px), L"Unsupported pixel format"},
      {"planar 5 samples", Container(2, 2, 2, 0x15, px), L"Unsupported pixel format"},
      {"rows too short", Container(2, 2, 5, 3, px), L"Error in bitmap data"},
      {"negative row length", Container(2, 2, -6, 3, px), L"Error in bitmap data"},
      {"no pixels", Container(2, 2, 6, 3, nullptr), L"Error in bitmap data"},
      {"no pixels, planar", Container(2, 2, 2, 0x13, nullptr), L"Error in bitmap data"},
      {"zero width", Container(0, 2, 6, 3, px), L"Error in bitmap data"},
      {"zero height", Container(2, 0, 6, 3, px), L"Error in bitmap data"},
      {"rows beyond the address space", Container(2, 70000, 70000, 3, px), L"Error in bitmap data"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TLinearBitmap b;
    EXPECT_EQ(ErrorOf([&] { ContainerToLinearBitmap(b, k.c); }), k.error);
  }
}

TEST(BitmapConversion, BitmapToContainer) {
  TLinearBitmap b;
  b.New(3, 2, lpf24Bit);
  TImageContainer c;
  // The container points at the bitmap's own Map, not a copy, so it is valid only while b keeps
  // that buffer.
  LinearBitmapToContainer(b, c);
  EXPECT_EQ(c.Width, 3);
  EXPECT_EQ(c.Height, 2);
  EXPECT_EQ(c.BytesPerLine, 9);
  EXPECT_EQ(c.Format, 3);
  EXPECT_EQ(c.Pixels, b.Map);
  EXPECT_EQ(c.Palette, nullptr);
  EXPECT_EQ(c.Options, nullptr);
  // For 8 bits the row is 3 bytes (1 per pixel), the format is 1, and the palette points at
  // b.Palette.
  b.New(3, 2, lpf8Bit);
  LinearBitmapToContainer(b, c);
  EXPECT_EQ(c.Format, 1);
  EXPECT_EQ(c.BytesPerLine, 3);
  EXPECT_EQ(c.Palette, b.Palette);
  b.New(3, 2, lpf16BitGray);
  // 16-bit grey and an empty bitmap have no container form and raise the same error.
  EXPECT_EQ(ErrorOf([&] { LinearBitmapToContainer(b, c); }), L"Unsupported pixel format");
  TLinearBitmap empty;
  EXPECT_EQ(ErrorOf([&] { LinearBitmapToContainer(empty, c); }), L"Unsupported pixel format");
}

TEST(BitmapConversion, ResultCodes) {
  struct Case {
    int code;
    const wchar_t* text;
    const wchar_t* message;
  } cases[] = {
      {0, L"", L"(none)"},
      {2, L"Error in bitmap data: %d", L"Unable to open file"},
      {3, L"", L"Error in bitmap data"},
      {4, L"", L"Unsupported pixel format"},
      {5, L"", L"Unable to close file"},
      {7, L"", L"Process failed: 7"},
      {7, L"Error in bitmap data: %d", L"Error in bitmap data: 7"},
      {1, L"Error writing image file: %d", L"Error writing image file: 1"},
      {-1, L"", L"Process failed: -1"},
  };
  // Codes 2 to 5 give fixed messages whatever the text; any other nonzero code fills the text's
  // %d, or becomes "Process failed: n" when the text is empty; 0 raises nothing.
  for (const Case& k : cases) EXPECT_EQ(ErrorOf([&] { RaiseLoaderError(k.code, k.text); }), k.message) << k.code;
}
