/*
 * Checks the registry that maps file extensions and clipboard formats to graphic classes, through
 * TPicture's static calls. Lookups ignore case and a leading dot, and the newest registration of
 * an extension wins until its class is unregistered. Unregistering a class removes every entry it
 * owns, while the built-in bitmap entries stay. The tests also check that LoadFromFile picks the
 * class by extension, forwards progress from the graphic it creates and keeps the old graphic when
 * loading fails. The Registry fixture unregisters both fake classes after each test, so every test
 * starts from the built-in table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeGraphic.h"

namespace {

// The process id in the name keeps test processes that run at the same time from writing the same
// file.
std::wstring TempFile(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + L"rv_gfx_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Leaves the registry as it found it for the other tests.
class Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    TPicture::UnregisterGraphicClass(GraphicClassOf<TFakeA>());
    TPicture::UnregisterGraphicClass(GraphicClassOf<TFakeB>());
  }
  const TGraphicClass* A = &GraphicClassOf<TFakeA>();
  const TGraphicClass* B = &GraphicClassOf<TFakeB>();
};

}  // namespace

TEST_F(Registry, ExtensionsIgnoreCaseAndTheDotAndTheNewestWins) {
  EXPECT_EQ(TPicture::FindFileFormat(L"bmp"), &GraphicClassOf<TBitmap>());
  TPicture::RegisterFileFormat(L"Fak", L"Fake A", *A);
  // Each spelling, including one with a leading dot, must find the entry that was registered as
  // "Fak".
  for (const wchar_t* ext : {L"fak", L"FAK", L".fAk"}) EXPECT_EQ(TPicture::FindFileFormat(ext), A) << ext;
  TPicture::RegisterFileFormat(L"FAK", L"Fake B", *B);
  EXPECT_EQ(TPicture::FindFileFormat(L"fak"), B);
  TPicture::UnregisterGraphicClass(*B);
  EXPECT_EQ(TPicture::FindFileFormat(L"fak"), A);  // the older entry shows again
  EXPECT_EQ(TPicture::FindFileFormat(L""), nullptr);
  // "fa" is a prefix of "fak" but finds nothing, so lookup compares the whole extension.
  EXPECT_EQ(TPicture::FindFileFormat(L"fa"), nullptr);
}

TEST_F(Registry, UnregisterRemovesEveryEntryOfTheClass) {
  const UINT fmt = RegisterClipboardFormatW(L"RavelinFakeFormat");
  TPicture::RegisterFileFormat(L"fa1", L"One", *A);
  TPicture::RegisterFileFormat(L"fb", L"Other", *B);
  TPicture::RegisterFileFormat(L"fa2", L"Two", *A);
  TPicture::RegisterClipboardFormat(fmt, *A);
  EXPECT_EQ(TPicture::FindClipboardFormat(fmt), A);
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(fmt));

  std::vector<std::wstring> listed;
  for (const auto& f : TPicture::FileFormats())
    if (f.Class == A || f.Class == B) listed.push_back(f.Extension + L"=" + f.Description);
  // FileFormats keeps registration order, with entries of different classes interleaved as they
  // were added.
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"fa1=One", L"fb=Other", L"fa2=Two"}));

  TPicture::UnregisterGraphicClass(*A);
  EXPECT_EQ(TPicture::FindFileFormat(L"fa1"), nullptr);
  EXPECT_EQ(TPicture::FindFileFormat(L"fa2"), nullptr);
  EXPECT_EQ(TPicture::FindClipboardFormat(fmt), nullptr);
  // Only A's entries go: B's entry and the built-in bitmap entries, by extension and by CF_BITMAP,
  // remain.
  EXPECT_EQ(TPicture::FindFileFormat(L"fb"), B);
  EXPECT_EQ(TPicture::FindFileFormat(L"bmp"), &GraphicClassOf<TBitmap>());
  EXPECT_EQ(TPicture::FindClipboardFormat(CF_BITMAP), &GraphicClassOf<TBitmap>());
}

TEST_F(Registry, UnknownExtensionKeepsTheOldGraphic) {
  TPicture pic;
  pic.Bitmap().SetSize(3, 2);
  TGraphic* before = pic.Graphic();
  // The last name shows that a dot in a directory does not count as an extension: "c:\dir.v2\file"
  // reports "(.)", just as "noext" does.
  for (const auto& [name, ext] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"c:\\x\\shot.xyz", L"xyz"}, {L"noext", L""}, {L"c:\\dir.v2\\file", L""}}) {
    try {
      pic.LoadFromFile(name);
      ADD_FAILURE() << "no exception for " << rtl::WideToUtf8(name);
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), L"Unknown picture file extension (." + ext + L")");
    }
    EXPECT_EQ(pic.Graphic(), before);
    EXPECT_EQ(pic.Width(), 3);
  }
}

TEST_F(Registry, LoadFromFileForwardsProgressFromTheNewGraphicAndKeepsTheOldOnFailure) {
  TPicture::RegisterFileFormat(L"fak", L"Fake", *A);
  // The upper-case ".FAK" also shows that loading matches extensions without regard to case.
  const std::wstring good = TempFile(L"good.FAK"), bad = TempFile(L"bad.fak");
  {
    TFakeA src;
    src.W = 7;
    src.H = 5;
    src.Color = clRed;
    src.SaveToFile(good);
    TFileStream f(bad, fmCreate);
    f.WriteBuffer("abc", 3);  // too short
  }
  TPicture pic;
  struct Report {
    TObject* sender;
    TProgressStage stage;
    int percent;
  };
  std::vector<Report> reports;
  pic.OnProgress = [&](TObject* s, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
    reports.push_back({s, st, p});
  };
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };

  pic.LoadFromFile(good);
  auto* loaded = dynamic_cast<TFakeA*>(pic.Graphic());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->W, 7);
  EXPECT_EQ(loaded->Color, clRed);
  // A successful load reports exactly a start and an end at 100 percent, sent by the new graphic
  // rather than the picture.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sender, loaded);
  EXPECT_EQ(reports[0].stage, TProgressStage::psStarting);
  EXPECT_EQ(reports[1].stage, TProgressStage::psEnding);
  EXPECT_EQ(reports[1].percent, 100);
  EXPECT_EQ(changes, 1);

  reports.clear();
  // The three-byte file fails with a read error; the picture keeps its graphic and OnChange does
  // not fire.
  EXPECT_THROW(pic.LoadFromFile(bad), EReadError);
  EXPECT_EQ(pic.Graphic(), loaded);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].sender, loaded);  // the graphic that was being loaded
  EXPECT_NE(reports[0].sender, &pic);
  EXPECT_EQ(changes, 1);

  // A change of the held graphic reaches the picture's handler.
  loaded->Changed();
  EXPECT_EQ(changes, 2);
  DeleteFileW(good.c_str());
  DeleteFileW(bad.c_str());
}

TEST_F(Registry, PictureCopiesAndConvertsGraphics) {
  TFakeA fake;
  fake.W = 4;
  fake.H = 3;
  fake.Color = clBlue;
  TPicture pic;
  pic.Assign(&fake);
  ASSERT_NE(pic.Graphic(), nullptr);
  EXPECT_NE(pic.Graphic(), &fake);  // a copy of the same class
  EXPECT_EQ(pic.Graphic()->ClassName(), L"TFakeGraphic1");
  // Bitmap() replaces a graphic of another class with an empty bitmap.
  TBitmap& bmp = pic.Bitmap();
  EXPECT_TRUE(bmp.Empty());
  // Assigning null empties the picture, so its width reads 0.
  pic.Assign(nullptr);
  EXPECT_EQ(pic.Graphic(), nullptr);
  EXPECT_EQ(pic.Width(), 0);
  TBitmap b;
  EXPECT_THROW(b.Assign(&pic), EConvertError);  // nothing to copy from an empty picture
}
