// The program's own file and folder.
#include <gtest/gtest.h>

#include "lib/rtl/Folders.h"

namespace {

TEST(Folders, ProgramFolderIsTheTestsFolder) {
  const std::wstring p = rtl::ProgramFolder();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(p.back() == L'\\' || p.back() == L'/');
  EXPECT_NE(p.find(L"bin"), std::wstring::npos);
  // The folder is the start of the program's file name, which goes on with the file's own name.
  const std::wstring f = rtl::ProgramFileName();
  ASSERT_GT(f.size(), p.size());
  EXPECT_EQ(f.compare(0, p.size(), p), 0);
  EXPECT_NE(f.find(L"test_rtl", p.size()), std::wstring::npos);
}

}  // namespace
