// Filter extensions, extension changes and the catalog's path helpers.
#include <gtest/gtest.h>

#include "import/dialogs/DialogText.h"

namespace {
using picdlg::FilterExtension;

// Nine description and pattern pairs joined by bars; entries are counted from 1, so entry 3 is
// "PNG|*.PNG" and gives ".PNG".
const std::wstring kSaveFilter =
    L"BMP|*.BMP|JPEG|*.JPG|PNG|*.PNG|MAG|*.MAG|RLE|*.RLE|GIF|*.GIF|TIFF|*.TIF|JPEG 2000|*.JP2|PCX|*.PCX";

TEST(DialogText, FilterExtensionOfEachEntry) {
  const wchar_t* expect[] = {L".BMP", L".JPG", L".PNG", L".MAG", L".RLE", L".GIF", L".TIF", L".JP2", L".PCX"};
  // Each index from 1 to 9 gives the pattern of its own pair with the leading "*" dropped,
  // overwriting whatever Ext held.
  for (int i = 1; i <= 9; ++i) {
    std::wstring ext = L"unchanged";
    ASSERT_TRUE(FilterExtension(kSaveFilter, i, ext)) << i;
    EXPECT_EQ(ext, expect[i - 1]);
  }
  std::wstring ext = L"unchanged";
  // Index 10 is past the last pair, index 0 is before the first, and a text without bars has no
  // pair; each returns false.
  EXPECT_FALSE(FilterExtension(kSaveFilter, 10, ext));
  EXPECT_FALSE(FilterExtension(kSaveFilter, 0, ext));
  EXPECT_FALSE(FilterExtension(L"no bars here", 1, ext));
  // A refused call leaves Ext as it was, so "unchanged" survives all three.
  EXPECT_EQ(ext, L"unchanged");
  // Of several patterns joined by ";" only the first counts, and a bare "*" yields an empty
  // extension.
  ASSERT_TRUE(FilterExtension(L"JPEG|*.JPG;*.JPEG|All|*", 1, ext));
  EXPECT_EQ(ext, L".JPG");
  ASSERT_TRUE(FilterExtension(L"JPEG|*.JPG;*.JPEG|All|*", 2, ext));
  EXPECT_EQ(ext, L"");
}

TEST(DialogText, NameExtensionChanges) {
  // Only the part after the last dot is replaced, so "archive.tar.gz" keeps ".tar"; an empty name
  // becomes a wildcard.
  EXPECT_EQ(picdlg::ChangeNameExtension(L"image1.BMP", L".JPG"), L"image1.JPG");
  EXPECT_EQ(picdlg::ChangeNameExtension(L"", L".BMP"), L"*.BMP");
  EXPECT_EQ(picdlg::ChangeNameExtension(L"archive.tar.gz", L".PNG"), L"archive.tar.PNG");
  EXPECT_EQ(picdlg::ChangeNameExtension(L"shot", L".png"), L"shot.png");
  // A dot in a folder name is not an extension: the extension is appended instead.
  EXPECT_EQ(picdlg::ChangeNameExtension(L"C:\\my.dir\\shot", L".png"), L"C:\\my.dir\\shot.png");
}

TEST(DialogText, PosNth) {
  // Positions are 1-based; "a|b|c" has bars at 2 and 4, and asking for a third gives 0.
  EXPECT_EQ(picdlg::PosNth(L'|', L"a|b|c", 1), 2u);
  EXPECT_EQ(picdlg::PosNth(L'|', L"a|b|c", 2), 4u);
  EXPECT_EQ(picdlg::PosNth(L'|', L"a|b|c", 3), 0u);
  EXPECT_EQ(picdlg::PosNth(L'|', L"", 1), 0u);
}

TEST(DialogText, SplitAndNormalize) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(picdlg::SplitString(L"*.bmp;*.jpg", L";"), (V{L"*.bmp", L"*.jpg"}));
  // A trailing separator leaves an empty last piece, and empty input still gives one empty piece.
  EXPECT_EQ(picdlg::SplitString(L"*.bmp;", L";"), (V{L"*.bmp", L""}));
  EXPECT_EQ(picdlg::SplitString(L"", L";"), (V{L""}));
  EXPECT_EQ(picdlg::NormalizeDirPath(L"C:\\pics"), L"C:\\pics\\");
  EXPECT_EQ(picdlg::NormalizeDirPath(L"C:\\pics\\"), L"C:\\pics\\");
  EXPECT_EQ(picdlg::NormalizeDirPath(L"\\\\server\\share"), L"\\\\server\\share\\");
  // The backslash is added to drive and share paths only; a relative name stays as it is.
  EXPECT_EQ(picdlg::NormalizeDirPath(L"pics"), L"pics");
}

TEST(DialogText, NumberTexts) {
  EXPECT_EQ(picdlg::FormatIntWidth(640, 3), L"640");
  // Padding is with spaces on the left; a wider number is never cut.
  EXPECT_EQ(picdlg::FormatIntWidth(7, 3), L"  7");
  EXPECT_EQ(picdlg::FormatIntWidth(12345, 3), L"12345");
  EXPECT_EQ(picdlg::FormatThousands(0), L"0");
  EXPECT_EQ(picdlg::FormatThousands(999), L"999");
  EXPECT_EQ(picdlg::FormatThousands(1000), L"1,000");
  EXPECT_EQ(picdlg::FormatThousands(1234567), L"1,234,567");
  // Values past 32 bits are grouped as well.
  EXPECT_EQ(picdlg::FormatThousands(5000000000LL), L"5,000,000,000");
}
}  // namespace

namespace {
TEST(DialogText, FileDropBlockLayout) {
  // Wide names: a plain path, and one with an accented letter and an emoji
  // (its UTF-16LE bytes from iconv -f UTF-8 -t UTF-16LE).
  const std::wstring a = L"C:\\tmp\\a.bmp", b = L"C:\\caf\u00E9\\\U0001F600.png";
  const std::vector<uint8_t> aBytes = {'C',  0, ':', 0, '\\', 0, 't', 0, 'm', 0, 'p', 0,
                                       '\\', 0, 'a', 0, '.',  0, 'b', 0, 'm', 0, 'p', 0};
  const std::vector<uint8_t> bBytes = {0x43, 0x00, 0x3a, 0x00, 0x5c, 0x00, 0x63, 0x00, 0x61, 0x00,
                                       0x66, 0x00, 0xe9, 0x00, 0x5c, 0x00, 0x3d, 0xd8, 0x00, 0xde,
                                       0x2e, 0x00, 0x70, 0x00, 0x6e, 0x00, 0x67, 0x00};
  const std::vector<uint8_t> block = picdlg::FileDropBlock({a, b});
  // Header, each name and its zero, one more zero.
  ASSERT_EQ(block.size(), 20 + (aBytes.size() + 2) + (bBytes.size() + 2) + 2);
  // Bytes 0 to 3 hold 20, where the names start; bytes 16 to 19 hold 1, marking wide names.
  const uint8_t header[20] = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(header, header + 20, block.begin()));
  std::vector<uint8_t> names(aBytes);
  names.insert(names.end(), {0, 0});
  names.insert(names.end(), bBytes.begin(), bBytes.end());
  // b's two-byte terminator, then the two zeros that close the list.
  names.insert(names.end(), {0, 0, 0, 0});
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 20, block.end()), names);
}
}  // namespace

namespace {
TEST(DialogText, FileDates) {
  EXPECT_EQ(picdlg::FormatDate(2026, 12, 12), L"2026/12/12");
  EXPECT_EQ(picdlg::FormatDate(1999, 1, 5), L"1999/01/05");
  // Years below 1000 are padded with zeros to four digits.
  EXPECT_EQ(picdlg::FormatDate(980, 10, 31), L"0980/10/31");
}
}  // namespace
