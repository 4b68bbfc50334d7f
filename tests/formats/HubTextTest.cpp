// The portable rules of the format hub: extensions, names, option strings, filters.
#include <gtest/gtest.h>

#include "formats/RVGraphicFmtsText.h"

TEST(HubText, ExtensionsAndNames) {
  const wchar_t* want[] = {L"bmp", L"jpg", L"png", L"mag", L"rle", L"gif", L"tif", L"jp2", L"pcx"};
  for (int i = 0; i < kSaveFormatCount; ++i) EXPECT_STREQ(GraphicExtensions[i], want[i]);
  EXPECT_EQ(rvfmt::ChangeFileExt(L"C:\\a\\b\\pic.png", L".bmp"), L"C:\\a\\b\\pic.bmp");
  EXPECT_EQ(rvfmt::ChangeFileExt(L"x.tmp.gif", L".mag"), L"x.tmp.mag");
  EXPECT_EQ(rvfmt::ChangeFileExt(L"C:\\a.dir\\noext", L".jpg"), L"C:\\a.dir\\noext.jpg");
  EXPECT_EQ(rvfmt::FolderPart(L"C:\\a\\b\\pic.png"), L"C:\\a\\b\\");
  EXPECT_EQ(rvfmt::FolderPart(L"C:pic.png"), L"C:");
  EXPECT_EQ(rvfmt::FolderPart(L"pic.png"), L"");
}

TEST(HubText, J2KOptionStrings) {
  EXPECT_EQ(rvfmt::J2KOptionString(1, false, 800 * 0.001L), L"mode=int rate=0.800000011920929");
  EXPECT_EQ(rvfmt::J2KOptionString(1, true, 5000 * 0.001L), L"mode=real rate=1");
  EXPECT_EQ(rvfmt::J2KOptionString(1, false, 0), L"mode=int rate=0.00100000004749745");
  EXPECT_EQ(rvfmt::J2KOptionString(0, false, 0.5L), L"");
}

TEST(HubText, OpenFilters) {
  // The two filters exactly as the open dialog must show them.
  EXPECT_EQ(BuiltInOpenFilter(),
            L"全ての画像ファイル(*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX)|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;"
            L"*.JP2;*.PCX|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|"
            L"*.RLE|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|");
  EXPECT_EQ(PluginOpenFilter({{L"*.PIC", L"PIC picture"}, {L"*.Q0", L"Q0 file"}}),
            L"全ての画像ファイル|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX;*.PIC;*.Q0|ビットマップ (*.BMP)|*.BMP|"
            L"JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE|GIF(*.GIF)|*.GIF|"
            L"JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|PIC picture[*.PIC]|*.PIC|Q0 file[*.Q0]|*.Q0|");
}
