// Which plug-in formats and kinds take part.
#include <gtest/gtest.h>

#include "import/spi/SPIVeto.h"

TEST(SPIVeto, BuiltInFormatsStayUnlessPreferred) {
  struct Case {
    const wchar_t* ext;
    bool TSPIPreferences::*flag;  // null: always accepted
  } cases[] = {
      {L"jpg", &TSPIPreferences::UseJPEGSPI}, {L"JPEG", &TSPIPreferences::UseJPEGSPI},
      {L"bmp", &TSPIPreferences::UseBMPSPI},  {L"Png", &TSPIPreferences::UsePNGSPI},
      {L"mag", &TSPIPreferences::UseMAGSPI},  {L"gif", &TSPIPreferences::UseGIFSPI},
      {L"jp2", &TSPIPreferences::UseJ2KSPI},  {L"JPC", &TSPIPreferences::UseJ2KSPI},
      {L"pcx", &TSPIPreferences::UsePCXSPI},  {L"abc", nullptr},
      {L"ABC", nullptr},                      {L"tif", nullptr},
      {L"jpgx", nullptr},                     {L"rle", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext, c.ext + wcslen(c.ext)));
    TSPIPreferences prefs;
    EXPECT_EQ(SPIExtensionAccepted(c.ext, prefs), c.flag == nullptr);
    if (c.flag) {
      prefs.*c.flag = true;
      EXPECT_TRUE(SPIExtensionAccepted(c.ext, prefs));
    }
  }
}

TEST(SPIVeto, ArchivePluginsRefused) {
  EXPECT_FALSE(SPIKindAccepted(L"00AM"));
  EXPECT_TRUE(SPIKindAccepted(L"00IN"));
  EXPECT_TRUE(SPIKindAccepted(L"00XN"));
  EXPECT_TRUE(SPIKindAccepted(L"00am"));
  EXPECT_TRUE(SPIKindAccepted(L""));
}
