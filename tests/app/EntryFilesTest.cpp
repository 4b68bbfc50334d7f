// Entries of the store and their files on the real main window: showing an
// entry leaves its picture and its list texts as they were; a save that fails
// leaves the entry as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "app/RVImageFile.h"
#include "app/Settings.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"
#include "tests/app/AppTestUtil.h"
#include "TempDir.h"

namespace {

struct EntryFilesTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    FileDialogHook = nullptr;
    FormatOptions.IgnoreSaveError = false;
    FormatOptions.SaveDefault = sfBMP;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void Select(int i) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) form->ImageListLView.Item(k)->SetSelected(k == i);
  }
  // Caption and sub-items of list item I.
  std::vector<std::wstring> Texts(int i) {
    TListItem* it = form->ImageListLView.Item(i);
    std::vector<std::wstring> out{it->Caption()};
    for (int k = 0; k < 4; ++k) out.push_back(it->SubItem(k));
    return out;
  }
  std::unique_ptr<TMainForm> form;
};

// The bits and colour table of a picture, to see that nothing changed them.
std::string Content(const TDwDIB& dib) {
  const TDwInternalDIB& d = dib.DIB();
  std::string s(reinterpret_cast<const char*>(&d.Infos.Header), sizeof d.Infos.Header);
  s.append(reinterpret_cast<const char*>(d.Infos.Bits), static_cast<size_t>(d.Infos.BitsSize));
  return s;
}

TEST_F(EntryFilesTest, ShowingAnEightBitPcxLeavesItsPictureAndTexts) {
  FormatOptions.SaveDefault = sfBMP;  // PCX files are listed with the default save format
  form->Show();
  const int savedBits = DisplayBits, savedMode = AppOptions.ViewMode256;
  // The display's depth (8: a 256-colour display, whose view mode converts
  // the shown copy), the 256-colour view mode, and the list's view.
  struct Case {
    int bits, mode;
    bool icons;
  } cases[] = {{32, 1, false}, {32, 1, true}, {8, 0, false}, {8, 1, true}, {8, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, mode " + std::to_string(c.mode) + (c.icons ? " icons" : " report"));
    DisplayBits = c.bits;
    AppOptions.ViewMode256 = c.mode;
    (c.icons ? form->S5 : form->Detail1)->Click();
    // pal8.pcx: 7 x 5, 8 bits a pixel in one plane (recipe in tests/data/formats/README.md).
    form->DropDst1.OnFileDrop(nullptr, {std::wstring(L"" RV_TEST_DATA "/formats/pal8.pcx")}, 0, 0);
    const int i = MainForm->Store.Count() - 1;
    ASSERT_GE(i, 0);
    const std::vector<std::wstring> listed{L"pal8", L"BMP", L"7x5", L"256 Color", L"100%"};
    EXPECT_EQ(Texts(i), listed);
    ASSERT_EQ(MainForm->Store[i].Image->PixelFormat(), dpf8Bit);
    const std::string before = Content(*MainForm->Store[i].Image);
    Select(i);
    GetApplication()->ProcessMessages();
    UpdateWindow(form->Handle());
    GetApplication()->ProcessMessages();
    ASSERT_EQ(form->DisplayedIndex, i);
    form->SetZoomOfDisplayed(300);
    GetApplication()->ProcessMessages();
    EXPECT_EQ(MainForm->Store[i].Image->PixelFormat(), dpf8Bit);
    EXPECT_TRUE(Content(*MainForm->Store[i].Image) == before);
    std::vector<std::wstring> zoomed = listed;
    zoomed[4] = L"300%";
    EXPECT_EQ(Texts(i), zoomed);
    Select(-1);
    GetApplication()->ProcessMessages();
  }
  DisplayBits = savedBits;
  AppOptions.ViewMode256 = savedMode;
}

// Save As JPEG 2000 with no image-loader DLL that writes it: the save fails
// (with the error, or quietly with IgnoreSaveError), and the entry keeps its
// name, its save format (the Type column) and its saved flag.
TEST_F(EntryFilesTest, AFailedSaveAsChangesNothingOfTheEntry) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with the error");
    form->AppendImage(SolidPicture(6, 4, RGB(10, 200, 30)), L"shot", sfPNG);
    const int i = MainForm->Store.Count() - 1;
    MainForm->Store[i].Saved = 0;
    form->RefreshListItem(i);
    const std::vector<std::wstring> listed = Texts(i);
    ASSERT_EQ(listed[1], L"PNG");
    Select(i);
    FileDialogHook = [&](TOpenDialog& d) {
      d.FilterIndex = sfJPEG2000 + 1;
      d.FileName = dir + L"renamed.jp2";
      return true;
    };
    FormatOptions.IgnoreSaveError = quiet;
    if (quiet)
      form->FileSaveAs->Execute();
    else
      EXPECT_THROW(form->FileSaveAs->Execute(), Exception);
    EXPECT_EQ(MainForm->Store[i].Name, L"shot");
    EXPECT_EQ(MainForm->Store[i].SaveFormat, sfPNG);
    EXPECT_EQ(MainForm->Store[i].Saved, 0);
    EXPECT_EQ(Texts(i), listed);
    EXPECT_FALSE(Exists(dir + L"renamed.jp2"));
  }
}

}  // namespace
