// Entries of the store and their files on the real main window: a save that
// fails leaves the entry as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Settings.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"
#include "tests/app/AppTestUtil.h"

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

// Save As JPEG 2000 with no image-loader DLL that writes it: the save fails
// (with the error, or quietly with IgnoreSaveError), and the entry keeps its
// name, its save format (the Type column) and its saved flag.
TEST_F(EntryFilesTest, AFailedSaveAsChangesNothingOfTheEntry) {
  const std::wstring dir = FreshFolder(L"rv_entry_saveas");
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
