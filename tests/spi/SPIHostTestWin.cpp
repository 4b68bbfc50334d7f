// The plug-in host with the doubles: classes by API version, info texts,
// searches (folder, registry, program folder), refusals, registration and
// the candidates for a file.
#include <gtest/gtest.h>

#include <algorithm>

#include "SpiTestUtil.h"
#include "TempDir.h"
#include "import/spi/SPIFormatHub.h"
#include "import/spi/SPIGraphic.h"
#include "import/spi/SPIs.h"
#include "lib/gfx/Jpeg.h"

namespace {

std::wstring NameOf(const TSPI* spi) { return spi->FileName.substr(spi->FileName.find_last_of(L"\\/") + 1); }

std::vector<std::wstring> Names(const TSPIs& spis) {
  std::vector<std::wstring> out;
  for (int i = 0; i < spis.Count(); ++i) out.push_back(NameOf(spis.SPI(i)));
  std::sort(out.begin(), out.end());
  return out;
}

// Every test leaves the picture registry as it found it.
class SPIHost : public ::testing::Test {
 protected:
  void TearDown() override { TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>()); }
};

}  // namespace

TEST_F(SPIHost, ClassByApiVersion) {
  struct Case {
    const wchar_t* name;
    const wchar_t* className;
    const wchar_t* version;
  } cases[] = {
      {L"spi_good", L"TInSPI", L"00IN"},
      {L"spi_archive", L"TAmSPI", L"00AM"},
      {L"spi_noversion", L"TSPI", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    std::unique_ptr<TSPI> spi = CreateSPI(DoublePath(c.name));
    ASSERT_TRUE(spi);
    EXPECT_EQ(spi->ClassName(), c.className);
    EXPECT_EQ(spi->APIVersion, c.version);
    EXPECT_TRUE(spi->Handle);
  }
  std::unique_ptr<TSPI> good = CreateSPI(DoublePath(L"spi_good"));
  EXPECT_EQ(good->FileName, DoublePath(L"spi_good"));
  EXPECT_EQ(good->Description, L"Ravelin test plug-in (RVAB)");
  EXPECT_EQ(good->Extensions(), std::vector<std::wstring>{L"*.abc;*.jpg"});
  EXPECT_EQ(good->FormatNames(), std::vector<std::wstring>{L"RVAB picture"});
}

TEST_F(SPIHost, MissingExportRaisesAndOtherFilesAreNoPlugins) {
  try {
    CreateSPI(DoublePath(L"spi_nopicture"));
    FAIL() << "no exception";
  } catch (const ESPIInvalidAPI& e) {
    EXPECT_EQ(e.Message(), L"GetPictureは[" + DoublePath(L"spi_nopicture") + L"]では使えないSusie Plugin APIです");
  }
  TempDir dir;
  WriteFileBytes(dir.File(L"text.spi"), "not a DLL");
  EXPECT_EQ(CreateSPI(dir.File(L"text.spi")), nullptr);
  EXPECT_EQ(CreateSPI(dir.File(L"missing.spi")), nullptr);
  // A DLL without GetPluginInfo is refused by its kind's check.
  EXPECT_THROW(CreateSPI(L"kernel32.dll"), ESPIInvalidAPI);
}

TEST_F(SPIHost, InfoTextsAreBounded) {
  // A description written without an end is cut at 255 characters.
  std::unique_ptr<TSPI> unterminated = CreateSPI(DoublePath(L"spi_unterminated"));
  ASSERT_TRUE(unterminated);
  EXPECT_EQ(unterminated->Description, std::wstring(255, L'D'));
  EXPECT_EQ(unterminated->Extensions().size(), 1u);
  // A plug-in that answers every info number gives 256 pairs, no more.
  std::unique_ptr<TSPI> endless = CreateSPI(DoublePath(L"spi_endless"));
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->Extensions().size(), 256u);
  EXPECT_EQ(endless->FormatNames().size(), 256u);
  EXPECT_EQ(endless->Extensions().back(), L"*.end");
  EXPECT_EQ(endless->FormatNames().back(), L"Endless");
}

TEST_F(SPIHost, DuplicateHostRefused) {
  TSPIs spis;
  EXPECT_EQ(GetSPIs(), &spis);
  try {
    TSPIs second;
    FAIL();
  } catch (const ESPIDupCreateSPIs& e) {
    EXPECT_EQ(e.Message(), L"TSPIs は複数生成できません");
  }
  EXPECT_EQ(GetSPIs(), &spis);
}

TEST_F(SPIHost, SearchSkipsBadFilesAndGoesOn) {
  TempDir dir;
  const wchar_t* all[] = {L"spi_archive",   L"spi_endless", L"spi_good",         L"spi_nopicture",
                          L"spi_noversion", L"spi_second",  L"spi_unterminated", L"spi_lie_short"};
  for (const wchar_t* n : all) CopyDouble(n, dir.Path().wstring());
  WriteFileBytes(dir.File(L"broken.spi"), "MZ but nothing more");
  CreateDirectoryW(dir.File(L"folder.spi").c_str(), nullptr);
  CopyDouble(L"spi_good", dir.Path().wstring(), L"hidden.spi");
  SetFileAttributesW(dir.File(L"hidden.spi").c_str(), FILE_ATTRIBUTE_HIDDEN);
  CopyDouble(L"spi_good", dir.Path().wstring(), L"other.dll");

  TSPIPreferences prefs;
  TSPIs spis;
  SetSPIRules(spis, prefs);
  std::vector<std::wstring> seen;
  spis.OnSearching = [&](TObject*, const std::wstring& f, bool&) { seen.push_back(f); };
  spis.SearchPlugins(dir.Path().wstring() + L"\\*.spi");
  // Missing GetPicture, not a DLL, the archive plug-in (vetoed), the hidden file, the folder: left out.
  EXPECT_EQ(Names(spis), (std::vector<std::wstring>{L"spi_endless.spi", L"spi_good.spi", L"spi_lie_short.spi",
                                                    L"spi_noversion.spi", L"spi_second.spi", L"spi_unterminated.spi"}));
  EXPECT_EQ(seen.size(), 9u);  // every file offered, hidden one and folder excepted
  // A second search loads nothing twice.
  seen.clear();
  spis.SearchPlugins(dir.Path().wstring() + L"\\*.spi");
  EXPECT_EQ(spis.Count(), 6);
  EXPECT_EQ(seen.size(), 3u);  // only the files that did not load are offered again
  EXPECT_EQ(spis.IndexOf(dir.File(L"SPI_GOOD.SPI")), spis.IndexOf(dir.File(L"spi_good.spi")));
  EXPECT_GE(spis.IndexOf(dir.File(L"spi_good.spi")), 0);
  EXPECT_EQ(spis.IndexOf(dir.File(L"nothing.spi")), -1);
  spis.Clear();
  EXPECT_EQ(spis.Count(), 0);
  EXPECT_THROW(spis.SPI(0), EInvalidOperation);
}

TEST_F(SPIHost, RegistryFolderAndProgramFolder) {
  TempDir dir;
  CopyDouble(L"spi_good", dir.Path().wstring());
  TSPIs spis;
  // A missing key and an empty value are skipped without error.
  SetRegistryFolder(L"");
  spis.SearchOptions = SPISearchOption(spsSusieDir);
  spis.SearchPlugins(L"*.spi");
  EXPECT_EQ(spis.Count(), 0);
  SetRegistryFolder(dir.Path().wstring());
  spis.SearchPlugins(L"*.spi");
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_EQ(spis.SPI(0)->FileName, dir.File(L"spi_good.spi"));
  SetRegistryFolder(L"");
  // The program's folder holds no plug-in: the doubles live below it.
  spis.Clear();
  spis.SearchOptions = SPISearchOption(spsAppDir);
  spis.SearchPlugins(L"*.spi");
  EXPECT_EQ(spis.Count(), 0);
  // A mask with a folder searches only there, whatever the options say.
  spis.SearchOptions = SPISearchOption(spsAppDir) | SPISearchOption(spsSusieDir);
  spis.SearchPlugins(TestExeFolder() + L"doubles\\spi\\spi_second.spi");
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_EQ(NameOf(spis.SPI(0)), L"spi_second.spi");
}

TEST_F(SPIHost, RegistrationFollowsTheVetoForEachExtension) {
  TSPIPreferences prefs;
  TSPIs spis;
  SetSPIRules(spis, prefs);
  std::vector<std::wstring> offered;
  auto rule = spis.OnPictureRegister;
  spis.OnPictureRegister = [&](TObject* s, TInSPI* spi, const std::wstring& e, const std::wstring& d,
                               const TGraphicClass*& c) {
    offered.push_back(e + L"/" + d);
    rule(s, spi, e, d, c);
  };
  spis.Add(CreateSPI(DoublePath(L"spi_good")));
  // The patterns of "*.abc;*.jpg" come last first; jpg is refused, abc still registered.
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"jpg/RVAB picture", L"abc/RVAB picture"}));
  EXPECT_EQ(TPicture::FindFileFormat(L"abc"), &GraphicClassOf<TSPIBitmap>());
  EXPECT_EQ(TPicture::FindFileFormat(L"jpg"), &GraphicClassOf<TJPEGImage>());
  // Preferred by the settings, jpg goes to the plug-ins too.
  prefs.UseJPEGSPI = true;
  spis.Clear();
  spis.Add(CreateSPI(DoublePath(L"spi_good")));
  EXPECT_EQ(TPicture::FindFileFormat(L"jpg"), &GraphicClassOf<TSPIBitmap>());
  TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>());
  const TGraphicClass* after = TPicture::FindFileFormat(L"jpg");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Name, L"TJPEGImage");
}

TEST_F(SPIHost, FailedRegistrationLeavesNoPluginBehind) {
  TempDir dir;
  CopyDouble(L"spi_good", dir.Path().wstring());
  CopyDouble(L"spi_second", dir.Path().wstring());
  TSPIs spis;
  spis.OnPictureRegister = [](TObject*, TInSPI* spi, const std::wstring&, const std::wstring&, const TGraphicClass*&) {
    if (spi->FormatNames()[0] == L"RVAB picture") throw EInvalidGraphic(L"registry full");
  };
  spis.SearchPlugins(dir.Path().wstring() + L"\\*.spi");
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_EQ(NameOf(spis.SPI(0)), L"spi_second.spi");
  // Added directly, the error reaches the caller and the list stays as it was.
  EXPECT_THROW(spis.Add(CreateSPI(DoublePath(L"spi_good"))), EInvalidGraphic);
  EXPECT_EQ(spis.Count(), 1);
  TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>());
}

TEST_F(SPIHost, CandidatesForAFile) {
  TSPIs spis;
  spis.OnSearch = nullptr;
  spis.Add(CreateSPI(DoublePath(L"spi_good")));       // *.abc;*.jpg
  spis.Add(CreateSPI(DoublePath(L"spi_archive")));    // never a candidate
  spis.Add(CreateSPI(DoublePath(L"spi_second")));     // *.abc
  spis.Add(CreateSPI(DoublePath(L"spi_noversion")));  // plain: never a candidate
  auto names = [&](const std::wstring& file) {
    std::vector<std::wstring> out;
    for (TInSPI* s : spis.GetCandidates<TInSPI>(file)) out.push_back(NameOf(s));
    return out;
  };
  EXPECT_EQ(names(L"C:\\x\\pic.ABC"), (std::vector<std::wstring>{L"spi_second.spi", L"spi_good.spi"}));
  EXPECT_EQ(names(L"pic.JPG"), (std::vector<std::wstring>{L"spi_good.spi", L"spi_second.spi"}));
  EXPECT_EQ(names(L"C:\\a.b\\pic"), (std::vector<std::wstring>{L"spi_good.spi", L"spi_second.spi"}));
  EXPECT_EQ(names(L"pic.png"), (std::vector<std::wstring>{L"spi_good.spi", L"spi_second.spi"}));
  EXPECT_EQ(spis.GetCandidates<TAmSPI>(L"a.abc").size(), 1u);
  TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>());
}
