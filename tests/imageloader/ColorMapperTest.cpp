// Colour models: the inverse YCbCr matrix against the JPEG standard's
// formulas, the Lab examples, conversion in place and into another bitmap.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "formats/linear/ColorMapper.h"

using namespace linear;

namespace {

// A 24-bit bitmap of pixels given as (byte 2, byte 1, byte 0) triples.
void Pixels(TLinearBitmap& b, const std::vector<std::array<uint8_t, 3>>& p) {
  b.New(static_cast<int32_t>(p.size()), 1, lpf24Bit);
  for (size_t i = 0; i < p.size(); ++i) {
    b.Map[i * 3 + 2] = p[i][0];
    b.Map[i * 3 + 1] = p[i][1];
    b.Map[i * 3] = p[i][2];
  }
}

std::array<uint8_t, 3> RgbOf(const TLinearBitmap& b, int x) {
  return {b.Map[x * 3 + 2], b.Map[x * 3 + 1], b.Map[x * 3]};
}

}  // namespace

TEST(ColorMapper, YCbCrInverseIsTheStandardOne) {
  const TColorMatrix& m = YCbCrToRGBMatrix();
  // R = Y + 1.402 (Cr - 127.5), G = Y - 0.344136 (Cb - 127.5) - 0.714136 (Cr - 127.5), B = Y + 1.772 (Cb - 127.5).
  const double want[3][4] = {{1, 0, 1.402, -1.402 * 127.5},
                             {1, -0.344136, -0.714136, (0.344136 + 0.714136) * 127.5},
                             {1, 1.772, 0, -1.772 * 127.5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.M[i][j], want[i][j], j == 3 ? 1e-2 : 1e-4) << i << "," << j;
  // Inverting twice gives the forward matrix back.
  const TColorMatrix twice = InvertColorMatrix(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(twice.M[i][j], RGBToYCbCrMatrix().M[i][j], 1e-12);
  TColorMatrix singular{};
  EXPECT_THROW(InvertColorMatrix(singular), ELinearBitmap);
}

TEST(ColorMapper, YCbCrPixels) {
  TLinearBitmap b;
  // (Y, Cb, Cr); expected RGB from the standard formulas, rounded.
  Pixels(b, {{100, 128, 200}, {0, 0, 0}, {255, 255, 255}, {128, 127, 128}});
  ConvertColorsByMatrix(b, YCbCrToRGBMatrix(), nullptr);
  EXPECT_EQ(RgbOf(b, 0), (std::array<uint8_t, 3>{202, 48, 101}));
  EXPECT_EQ(RgbOf(b, 1), (std::array<uint8_t, 3>{0, 135, 0}));      // R, B clamped at 0
  EXPECT_EQ(RgbOf(b, 2), (std::array<uint8_t, 3>{255, 120, 255}));  // R, B clamped at 255
  EXPECT_EQ(RgbOf(b, 3), (std::array<uint8_t, 3>{129, 128, 127}));
}

TEST(ColorMapper, LabExamples) {
  TLinearBitmap b, out;
  Pixels(b, {{255, 128, 128}, {128, 128, 128}, {0, 128, 128}});
  ConvertColorsByFunction(b, LabToRGB, &out);
  EXPECT_EQ(out.PixelFormat, lpf24Bit);
  EXPECT_EQ(RgbOf(out, 0), (std::array<uint8_t, 3>{255, 254, 253}));  // red clamped from 257.66
  EXPECT_EQ(RgbOf(out, 1), (std::array<uint8_t, 3>{48, 47, 47}));
  EXPECT_EQ(RgbOf(out, 2), (std::array<uint8_t, 3>{0, 0, 0}));
  // The source stays as it was.
  EXPECT_EQ(RgbOf(b, 0), (std::array<uint8_t, 3>{255, 128, 128}));
  double r, g, bl;
  LabToRGB(255, 128, 128, r, g, bl);
  EXPECT_NEAR(r, 257.66, 0.01);
}

TEST(ColorMapper, OnlyTwentyFourBitPicturesChange) {
  TLinearBitmap b;
  b.New(2, 1, lpf8Bit);
  b.Map[0] = 10;
  b.Map[1] = 20;
  ConvertColorsByFunction(b, LabToRGB, nullptr);
  EXPECT_EQ(b.Map[0], 10);
  EXPECT_EQ(b.Map[1], 20);
}
