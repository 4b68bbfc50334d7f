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

}  // namespace
