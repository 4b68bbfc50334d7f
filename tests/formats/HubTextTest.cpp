// The portable rules of the format hub: extensions, names, option strings, filters.
#include <gtest/gtest.h>

#include "formats/RVGraphicFmtsText.h"
#include "lib/rtl/SysUtils.h"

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

// The names every list of formats and colour conversions shows: the
// capture settings', the converter's and (with JPG) the options' default type.
TEST(HubText, FormatAndColourNames) {
  using L = std::vector<std::wstring>;
  EXPECT_EQ(SaveFormatList(), (L{L"BMP", L"JPEG", L"PNG", L"MAG", L"RLE", L"GIF", L"TIFF", L"JPEG2000", L"PCX"}));
  EXPECT_EQ(SaveFormatList(&TSaveFormatNames::Short),
            (L{L"BMP", L"JPG", L"PNG", L"MAG", L"RLE", L"GIF", L"TIFF", L"JPEG2000", L"PCX"}));
  // Each menu caption is the name with at most an accelerator after it.
  for (const TSaveFormatNames& f : SaveFormatNames)
    EXPECT_EQ(std::wstring(f.Caption).rfind(f.Name, 0), 0u) << rtl::WideToUtf8(f.Caption);
  EXPECT_EQ(ColorConversionList(),
            (L{L"変換なし", L"白黒", L"16色", L"256色", L"True Color", L"白黒(Harftone)", L"256色(Harftone)"}));
}

// File names hold none of \ / : * ? " < > | and no control character; a
// folder to be made holds none of them besides its separators, a drive's
// colon and the prefix of a long path.
TEST(HubText, NamesAndFoldersThatFilesCanHave) {
  struct Case {
    const wchar_t* text;
    bool name, folder;
  } cases[] = {
      {L"Image001", true, true},
      {L"画像 (1).v2", true, true},
      {L"..", true, true},
      {L"sub\\pic", false, true},
      {L"a/b", false, true},
      {L"bad:name", false, false},
      {L"x*", false, false},
      {L"q?", false, false},
      {L"say\"hi\"", false, false},
      {L"<a>", false, false},
      {L"a|b", false, false},
      {L"tab\there", false, false},
      {L"del\x7f", false, false},
      {L"C:\\save\\", false, true},
      {L"c:\\save\\sub\\", false, true},
      {L"C:", false, true},
      {L"\\\\server\\share\\dir\\", false, true},
      {L"\\\\?\\C:\\long\\", false, true},
      {L"\\\\?\\UNC\\server\\share\\", false, true},
      {L"C:\\save\\bad:", false, false},
      {L"C:\\save\\w*\\", false, false},
      {L"1:\\save\\", false, false},
      {L"\\\\?\\C:\\a:b\\", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rvfmt::IsFileNameSafe(c.text), c.name) << rtl::WideToUtf8(c.text);
    EXPECT_EQ(rvfmt::IsFolderPathSafe(c.text), c.folder) << rtl::WideToUtf8(c.text);
  }
  // The save name of a picture: refused before any path is built from it.
  EXPECT_EQ(rvfmt::SaveFileName(L"C:\\s", L"a.b", 2), L"C:\\s\\a.b.png");
  EXPECT_THROW(rvfmt::SaveFileName(L"C:\\s", L"..\\up", 0), EFCreateError);
  EXPECT_THROW(rvfmt::SaveFileName(L"C:\\s", L"bad:name*?", 0), EFCreateError);
}

TEST(HubText, J2KOptionStrings) {
  EXPECT_EQ(rvfmt::J2KOptionString(1, false, 800 * 0.001L), L"mode=int rate=0.800000011920929");
  EXPECT_EQ(rvfmt::J2KOptionString(1, true, 5000 * 0.001L), L"mode=real rate=1");
  EXPECT_EQ(rvfmt::J2KOptionString(1, false, 0), L"mode=int rate=0.00100000004749745");
  EXPECT_EQ(rvfmt::J2KOptionString(0, false, 0.5L), L"");
}

TEST(HubText, OpenFilters) {
  // The two filters exactly as the open dialog must show them.
  EXPECT_EQ(
      BuiltInOpenFilter(),
      L"全ての画像ファイル(*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX)|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;"
      L"*.JP2;*.PCX|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|"
      L"*.RLE|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|");
  EXPECT_EQ(PluginOpenFilter({{L"*.PIC", L"PIC picture"}, {L"*.Q0", L"Q0 file"}}),
            L"全ての画像ファイル|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX;*.PIC;*.Q0|ビットマップ (*.BMP)|*.BMP|"
            L"JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE|GIF(*.GIF)|*.GIF|"
            L"JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|PIC picture[*.PIC]|*.PIC|Q0 file[*.Q0]|*.Q0|");
}
