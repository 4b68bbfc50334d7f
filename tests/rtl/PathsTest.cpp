// Splitting file names into folder, name and extension.
#include <gtest/gtest.h>

#include "lib/rtl/Paths.h"

namespace {

TEST(Paths, SplitsAtTheLastSeparator) {
  struct Case {
    const wchar_t *path, *folder, *name, *ext, *asPng;
  } cases[] = {
      {L"C:\\dir\\a.bmp", L"C:\\dir\\", L"a.bmp", L"bmp", L"C:\\dir\\a.png"},
      {L"C:a.b.jpg", L"C:", L"a.b.jpg", L"jpg", L"C:a.b.png"},
      {L"/tmp/x/pic", L"/tmp/x/", L"pic", L"", L"/tmp/x/pic.png"},
      {L"dir.d\\noext", L"dir.d\\", L"noext", L"", L"dir.d\\noext.png"},  // a dot of the folder is no extension
      {L"name.", L"", L"name.", L"", L"name.png"},
      {L"plain", L"", L"plain", L"", L"plain.png"},
      {L"\\\\server\\share\\f.TIF", L"\\\\server\\share\\", L"f.TIF", L"TIF", L"\\\\server\\share\\f.png"},
      {L"", L"", L"", L"", L".png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtl::ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(rtl::ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(rtl::ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(rtl::ChangeFileExt(c.path, L".png"), c.asPng) << c.path;
    // Folder and name together give the path back.
    EXPECT_EQ(rtl::ExtractFilePath(c.path) + rtl::ExtractFileName(c.path), c.path);
  }
  EXPECT_EQ(rtl::ChangeFileExt(L"a.tar.gz", L""), L"a.tar");
}

// Names Windows keeps for devices, in any letter case, also with an
// extension or with trailing dots and spaces; names that merely begin or end
// like one are ordinary.
TEST(Paths, ReservedDeviceNames) {
  const wchar_t* const reserved[] = {
      L"CON",    L"con",      L"Con",        L"PRN",      L"AUX",       L"NUL",    L"nul",     L"COM1",
      L"com9",   L"COM0",     L"LPT1",       L"lpt9",     L"con.png",   L"CON.",   L"CON..",   L"CON ",
      L"NUL. .", L"con .txt", L"aux.tar.gz", L"LPT3.bmp", L"COM\u00B9", L"CONIN$", L"conout$",
  };
  const wchar_t* const ordinary[] = {
      L"CONSOLE", L"COM10", L"LPT",   L"COM",  L"xCON", L"CON_1", L"NULL",     L"auxiliary.png",
      L".con",    L"CON1",  L"LPT10", L"画像", L"",     L" CON",  L"prn1.bmp", L"COMA",
  };
  for (const wchar_t* n : reserved)
    EXPECT_TRUE(rtl::IsReservedDeviceName(n)) << testing::PrintToString(std::wstring(n));
  for (const wchar_t* n : ordinary)
    EXPECT_FALSE(rtl::IsReservedDeviceName(n)) << testing::PrintToString(std::wstring(n));
}

}  // namespace
