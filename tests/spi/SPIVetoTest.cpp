// Which plug-in formats and kinds take part.
#include <gtest/gtest.h>

#include "import/spi/SPIVeto.h"

// Each case is checked first with default preferences and then with only its own flag set, and a
// null flag marks an extension the veto never refuses: "jpg" passes only once UseJPEGSPI is true,
// while "jpgx" and "rle" always pass because the whole extension is compared, ignoring case as
// "JPEG" and "Png" show.
TEST(SPIVeto, BuiltInFormatsStayUnlessPreferred) {
  struct Case {
    const wchar_t* ext;
    bool TFormatOptions::*flag;  // null: always accepted
  } cases[] = {
      {L"jpg", &TFormatOptions::UseJPEGSPI},
      {L"JPEG", &TFormatOptions::UseJPEGSPI},
      {L"bmp", &TFormatOptions::UseBMPSPI},
      {L"Png", &TFormatOptions::UsePNGSPI},
      {L"mag", &TFormatOptions::UseMAGSPI},
      {L"gif", &TFormatOptions::UseGIFSPI},
      {L"jp2", &TFormatOptions::UseJ2KSPI},
      {L"JPC", &TFormatOptions::UseJ2KSPI},
      {L"pcx", &TFormatOptions::UsePCXSPI},
      {L"abc", nullptr},
      {L"ABC", nullptr},
      {L"tif", nullptr},
      {L"jpgx", nullptr},
      {L"rle", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext, c.ext + wcslen(c.ext)));
    // A fresh preferences object per case keeps a flag set by one case from leaking into the next.
    TSPIPreferences prefs;
    EXPECT_EQ(SPIExtensionAccepted(c.ext, prefs), c.flag == nullptr);
    if (c.flag) {
      prefs.*c.flag = true;
      EXPECT_TRUE(SPIExtensionAccepted(c.ext, prefs));
    }
  }
}

// Only the exact text "00AM" is refused, so "00am" and an empty version both pass.
TEST(SPIVeto, ArchivePluginsRefused) {
  EXPECT_FALSE(SPIKindAccepted(L"00AM"));
  EXPECT_TRUE(SPIKindAccepted(L"00IN"));
  EXPECT_TRUE(SPIKindAccepted(L"00XN"));
  EXPECT_TRUE(SPIKindAccepted(L"00am"));
  EXPECT_TRUE(SPIKindAccepted(L""));
}
