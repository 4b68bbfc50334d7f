// The names the plug-ins are given: a file whose path the ANSI code page
// cannot hold reaches them only by a short form that names that very file;
// without one (a volume without short names, a failing lookup) the load is
// refused with an error naming the file before any plug-in is asked, and the
// picture of the best-fit look-alike file ("cafe.abc" for "caf\u00E9.abc")
// never comes back.
#include <gtest/gtest.h>

#include <functional>

#include "SpiTestUtil.h"
#include "CodePageNames.h"
#include "TempDir.h"
#include "import/spi/SPIGraphic.h"
#include "import/spi/SPIs.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/SysUtils.h"

namespace {

// The message of an EFOpenError that F raises; another exception or none says so.
std::wstring OpenErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFOpenError& e) {
    return e.Message();
  } catch (const Exception& e) {
    return L"(another error) " + e.Message();
  }
  return L"(no error)";
}

std::string Utf8(const std::wstring& s) { return rtl::WideToUtf8(s); }

// How many calls the double was given a file name in.
int NameCalls(const TSPI& spi) {
  using Fn = int(WINAPI*)(char*, int);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(spi.Handle, "SpiDoubleNameCalls")));
  return fn ? fn(nullptr, 0) : -1;
}

// The picture in the file and the different one in its look-alike.
const std::string kPicture = RvabBytes(5, 4, 0);
const std::string kLookAlikePicture = RvabBytes(7, 1, 0);

class SPIFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spis.Add(CreateSPI(DoublePath(L"spi_good")));
    ASSERT_EQ(spis.Count(), 1);
  }
  void TearDown() override { TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>()); }
  // The picture at Folder\Leaf under the test's folder, and a different
  // picture at its look-alike name when the code page has one (not "?").
  // Returns the path; Decoy is the look-alike's path, or empty.
  std::wstring Files(const std::wstring& folder, const std::wstring& leaf, std::wstring& decoy) {
    const std::filesystem::path where = folder.empty() ? dir.Path() : dir.Path() / folder;
    std::filesystem::create_directories(where);
    const std::wstring path = (where / leaf).wstring();
    WriteFileBytes(path, kPicture);
    decoy = LookAlike(path);
    if (decoy == path || decoy.find(L'?') != std::wstring::npos) {
      decoy.clear();
    } else {
      std::filesystem::create_directories(std::filesystem::path(decoy).parent_path());
      WriteFileBytes(decoy, kLookAlikePicture);
    }
    return path;
  }
  TSPIs spis;
  TempDir dir;
};

}  // namespace

// A name outside the code page, in the file name or in the folder, with no
// short form to stand for it: every way in refuses the file with an error
// that names it, no plug-in is given a name, and no picture (the look-alike's
// least of all) comes back.
TEST_F(SPIFileNameTest, NamesNoPluginCanBeGivenAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring leaf;
  } const cases[] = {
      {"\u00E9 name", L"", L"caf\u00E9.abc"},
      {"\u0151 name", L"", L"\u0151r.abc"},
      {"\u20AC name", L"", L"\u20AC5.abc"},
      {"\u00E9 folder", L"\u00E9t\u00E9", L"pic.abc"},
      {"\u0151 folder, kanji name", L"\u0151r", L"\u5199\u771F.abc"},
      {"\u20AC folder, \u00E9 name", L"\u20AC", L"caf\u00E9.abc"},
  };
  int decoys = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring decoy;
    const std::wstring path = Files(c.folder, c.leaf, decoy);
    ASSERT_FALSE(InCodePage(path));
    if (!decoy.empty()) ++decoys;
    const std::wstring want = L"Cannot open file \"" + path + L"\". ";
    for (const Lookup& lookup : kNoShortNames) {
      SCOPED_TRACE(lookup.what);
      const ShortNames swap(lookup.fn);
      for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview first" : "picture only");
        spis.GraphicPreview = preview;
        const int calls = NameCalls(*spis.SPI(0));
        TSPIGraphic g;
        std::wstring error = OpenErrorOf([&] { g.LoadFromFile(path); });
        EXPECT_EQ(error.compare(0, want.size(), want), 0) << Utf8(error);
        EXPECT_TRUE(g.Empty());
        EXPECT_EQ(g.Width(), 0);
        // The class the picture registry hands plug-in files to, and the registry itself.
        TSPIBitmap b;
        error = OpenErrorOf([&] { b.LoadFromFile(path); });
        EXPECT_EQ(error.compare(0, want.size(), want), 0) << Utf8(error);
        EXPECT_EQ(b.Width(), 0);
        TPicture pic;
        error = OpenErrorOf([&] { pic.LoadFromFile(path); });
        EXPECT_EQ(error.compare(0, want.size(), want), 0) << Utf8(error);
        EXPECT_TRUE(!pic.Graphic() || pic.Graphic()->Empty());
        // The plug-in's own question about the file, asked directly.
        auto* in = dynamic_cast<TInSPI*>(spis.SPI(0));
        ASSERT_TRUE(in);
        error = OpenErrorOf([&] { in->IsSupported(path, kPicture.data()); });
        EXPECT_EQ(error.compare(0, want.size(), want), 0) << Utf8(error);
        EXPECT_EQ(NameCalls(*spis.SPI(0)), calls);
      }
    }
    if (!decoy.empty()) {
      EXPECT_EQ(ReadBytes(decoy), kLookAlikePicture);
    }
    EXPECT_EQ(ReadBytes(path), kPicture);
  }
  // The code page has look-alikes for some of these (the point of the test).
  EXPECT_GT(decoys, 0);
}

// Names the code page holds (ASCII, kana, kanji, also in the folder) go to the
// plug-in as they are, with no short name needed; where the system has short
// names (Wine gives ASCII ones), a path the code page cannot hold reaches its
// own file through them and the look-alike beside it is not read.
TEST_F(SPIFileNameTest, NamesThePluginsCanBeGivenLoadTheFileItself) {
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring leaf;
    bool shortNames;  // the system's own lookup, else one that fails
  } const cases[] = {
      {"ASCII", L"", L"plain.abc", false},
      {"kana name", L"", L"\u30AB\u30D5\u30A7.abc", false},
      {"kanji name", L"", L"\u5199\u771F.abc", false},
      {"kanji folder, kana name", L"\u753B\u50CF", L"\u30AB\u30D5\u30A7.abc", false},
      {"\u00E9 name, short names", L"", L"caf\u00E9.abc", true},
      {"\u20AC name, short names", L"", L"\u20AC5.abc", true},
      {"\u00E9 folder and \u0151 name, short names", L"\u00E9t\u00E9", L"\u0151r.abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShortNames swap(c.shortNames ? rtl::ShortPathLookup
                                       : std::function<std::wstring(const std::wstring&)>(kNoShortNames[1].fn));
    std::wstring decoy;
    const std::wstring path = Files(c.folder, c.leaf, decoy);
    ASSERT_EQ(InCodePage(path), !c.shortNames);
    for (const bool preview : {false, true}) {
      SCOPED_TRACE(preview ? "preview first" : "picture only");
      spis.GraphicPreview = preview;
      const int calls = NameCalls(*spis.SPI(0));
      TSPIGraphic g;
      g.LoadFromFile(path);
      EXPECT_EQ(g.Width(), 5);
      EXPECT_EQ(g.Height(), 4);
      // IsSupported, GetPictureInfo, GetPreview when asked for, GetPicture.
      EXPECT_EQ(NameCalls(*spis.SPI(0)), calls + (preview ? 4 : 3));
      TSPIBitmap b;
      b.LoadFromFile(path);
      EXPECT_TRUE(PixelsMatch(b, 0, 5, 4));
    }
  }
  // A stream is read from its bytes: a name the code page cannot hold only
  // tells the plug-ins its extension there, and does not stop the load.
  const ShortNames swap(kNoShortNames[0].fn);
  TMemoryStream m;
  m.WriteBuffer(kPicture.data(), kPicture.size());
  TSPIBitmap b;
  b.LoadFromStreamWithName(m, dir.File(L"caf\u00E9.abc"));
  EXPECT_TRUE(PixelsMatch(b, 0, 5, 4));
}
