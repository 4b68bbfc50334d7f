// The icon file directory: pictures found where the layout puts them, the
// largest chosen, damaged files refused.
#include <gtest/gtest.h>

#include "lib/gfx/IconFile.h"
#include "lib/rtl/SysUtils.h"
#include "tests/gfx/IconBytes.h"

namespace {
using testicon::Picture;

TEST(IconFile, PicturesAndTheLargestIsChosen) {
  // Three pictures of 16, 32 and 24 pixels; only the second has a transparent left half.
  const auto file = testicon::File({{16, 16, 0xFF0000FF, false}, {32, 32, 0xFF00FF00, true}, {24, 24, 0, false}});
  const auto images = gfx::ReadIconDirectory(file.data(), file.size());
  ASSERT_EQ(images.size(), 3u);
  // Header 6 + 3 x 16; the first DIB is 40 + 16*16*4 + 16*4 (mask rows of 4 bytes).
  EXPECT_EQ(images[0].Offset, 54u);
  // Rows take 16 * 16 * 4 = 1024 bytes. Each mask row is (16 + 31) / 32 * 4 = 4 bytes, so the 16
  // rows add 64.
  EXPECT_EQ(images[0].Size, 40u + 1024u + 64u);
  // The second picture starts right after the first one's 1128 bytes.
  EXPECT_EQ(images[1].Offset, 54u + 1128u);
  EXPECT_EQ(images[1].Width, 32);
  EXPECT_EQ(images[1].Height, 32);
  EXPECT_EQ(images[1].BitCount, 32);
  EXPECT_EQ(images[1].Needed, images[1].Size);
  // The 32x32 picture at index 1 is the largest, so it is chosen.
  EXPECT_EQ(gfx::BestIconImage(images), 1u);
}

TEST(IconFile, MissingMaskRowsAreCountedAsNeeded) {
  const auto file = testicon::File({{8, 8, 0xFF0000FF, false, false}});
  const auto images = gfx::ReadIconDirectory(file.data(), file.size());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Size, 40u + 256u);
  // Without a mask, Size is the header plus 8 * 8 * 4 = 256 row bytes. Needed adds 8 mask rows of
  // 4 bytes, since 8 pixels pad to 32 bits.
  EXPECT_EQ(images[0].Needed, 40u + 256u + 8u * 4u);
}

TEST(IconFile, PngPictureTakesItsSizeFromTheHeader) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                              'R',  0,   0,   1,   0,    0,    0,    0,    0x30, 8, 6, 0,  0,   0};
  // The directory entry's width byte is 0, so the expected 256 by 48 must come from the PNG
  // header, not the directory.
  std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0, 0, 48, 0, 0, 1, 0, 32, 0};
  testicon::Put32(file, static_cast<uint32_t>(png.size()));
  // The offset is 22 (6 header bytes plus one 16-byte entry), so the PNG follows right after the
  // directory.
  testicon::Put32(file, 22);
  file.insert(file.end(), png.begin(), png.end());
  const auto images = gfx::ReadIconDirectory(file.data(), file.size());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].Png);
  EXPECT_EQ(images[0].Width, 256);
  EXPECT_EQ(images[0].Height, 48);
}

TEST(IconFile, DamagedFilesAreRefused) {
  const auto good = testicon::File({{16, 16, 0xFF0000FF, false}});
  struct Case {
    const char* what;
    size_t at;  // byte to change, or the length to cut to when value < 0
    int value;
  };
  // The entry at 6 holds the size at bytes 8 to 11 and the offset at 12 to 15, so 6 + 15 is the
  // offset's top byte and 6 + 10 a high byte of the size. The DIB header starts at 22: byte 8 is
  // the height, 12 the planes, 14 the bit count and 16 the compression. Both cut lengths fall
  // short of the 1150-byte file.
  const Case cases[] = {
      {"cursor, not icon", 2, 2},
      {"no pictures", 4, 0},
      {"directory cut", 10, -1},
      {"picture cut", 22 + 500, -1},
      {"offset past the end", 6 + 15, 0x10},
      {"offset inside the directory", 6 + 12, 4},
      {"size past the end", 6 + 10, 0x10},
      {"odd DIB height", 22 + 8, 33},
      {"two planes", 22 + 12, 2},
      {"compressed", 22 + 16, 1},
      {"12 bits", 22 + 14, 12},
      {"header size too small", 22, 12},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    // A negative value means truncate at the given length instead of changing a byte.
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = static_cast<uint8_t>(c.value);
    EXPECT_THROW(gfx::ReadIconDirectory(bad.data(), bad.size()), EInvalidGraphic) << c.what;
  }
  // A null pointer with length zero is refused the same way.
  EXPECT_THROW(gfx::ReadIconDirectory(nullptr, 0), EInvalidGraphic);
}
}  // namespace
