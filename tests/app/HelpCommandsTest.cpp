// The help commands on the real main window and its dialogs, in-process: the
// help menu's contents item, F1, and the Help button of every dialog that has
// one. With the help file missing each names it in a message and the program
// goes on; with the file present each opens it through WinHelp (seen through
// the help hook) with its own command and context.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/main/Main.h"
#include "app/print/PagesDlg.h"
#include "app/settings/DXOption.h"
#include "app/settings/Option.h"
#include "app/settings/Setting.h"
#include "app/tools/ConvForm.h"
#include "import/dialogs/OpenImageDialog.h"
#include "lib/rtl/Folders.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"
#include "tests/app/AppTestUtil.h"

namespace {

TMenuItem* ItemOfAction(TMenuItem& parent, TAction* action) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (item->Action() == action) return item;
    if (TMenuItem* inner = ItemOfAction(*item, action)) return inner;
  }
  return nullptr;
}

struct HelpCall {
  std::wstring File;
  UINT Command;
  ULONG_PTR Data;
  bool operator==(const HelpCall& o) const { return File == o.File && Command == o.Command && Data == o.Data; }
};

struct HelpCommandsTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    GetApplication()->LastExceptionMessage.clear();
    MessageBoxHook = [this](const std::wstring& text, UINT) {
      messages.push_back(text);
      return IDOK;
    };
    WinHelpHook = [this](HWND, const std::wstring& file, UINT command, ULONG_PTR data) {
      calls.push_back(HelpCall{file, command, data});
      return TRUE;
    };
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    WinHelpHook = nullptr;
    FileDialogHook = nullptr;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  std::vector<std::wstring> messages;
  std::vector<HelpCall> calls;
};

// Every way into the help, each with the WinHelp command and data it opens the file with.
TEST_F(HelpCommandsTest, EveryHelpEntryNamesAMissingFileAndOpensAPresentOne) {
  struct Entry {
    const char* Name;
    std::function<void()> Run;
    UINT Command;
    ULONG_PTR Data;
  };
  TMainForm& f = *form;
  const Entry entries[] = {
      {"help menu contents",
       [&] {
         TMenuItem* item = ItemOfAction(f.MainMenu1.Items, f.HelpHelp);
         ASSERT_NE(item, nullptr);
         SendMessageW(f.Handle(), WM_COMMAND, item->Command(), 0);
       },
       HELP_FINDER, 0},
      {"F1",
       [&] {
         PostMessageW(f.Handle(), WM_KEYDOWN, VK_F1, 0x003B0001);
         PostMessageW(f.Handle(), WM_KEYUP, VK_F1, 0xC03B0001);
         GetApplication()->ProcessMessages();
       },
       HELP_FINDER, 0},
      {"open-image dialog",
       [&] {
         // The user presses the dialog's Help button, then cancels.
         FileDialogHook = [](TOpenDialog& dialog) {
           auto* d = dynamic_cast<TOpenImageDialog*>(&dialog);
           EXPECT_NE(d, nullptr);
           if (d && d->OnHelpClick) d->OnHelpClick(*d);
           return false;
         };
         f.FileOpen->Execute();
         FileDialogHook = nullptr;
       },
       HELP_CONTEXT, 28},
      {"capture settings", [&] { TPagesDlg1(&f, f.Settings.Capture).Button1.Click(); }, HELP_CONTEXT, 27},
      {"snapshot settings", [&] { TDXOptionDlg(&f, f.Settings.Capture).HelpBtn.Click(); }, HELP_CONTEXT, 32},
      {"options", [&] { TPagesDlg(&f, f.Settings).Button2.Click(); }, HELP_CONTEXT, 15},
      {"print options", [&] { TPagesDlg2(&f, f.Settings.Format).HelpBtn.Click(); }, HELP_CONTEXT, 29},
      {"converter", [&] { TConvForm(&f, f.Settings.Format).Button3.Click(); }, HELP_CONTEXT, 33},
  };

  // No help file comes with the program: the one beside it is missing.
  const std::wstring missing = rtl::ProgramFolder() + L"Ravl_AP.HLP";
  ASSERT_EQ(GetApplication()->HelpFile, missing);
  ASSERT_FALSE(Exists(missing));
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.Name);
    messages.clear();
    e.Run();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"ヘルプファイル\"" + missing + L"\"が見つかりません"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GetApplication()->LastExceptionMessage, L"");
  }
  // The program goes on: the window is there and takes commands.
  EXPECT_TRUE(IsWindow(form->Handle()));
  form->AppendImage(SolidPicture(4, 4, RGB(1, 2, 3)), L"after", 0);
  EXPECT_EQ(form->Store.Count(), 1);

  const TempDir temp;
  const std::wstring present = temp.File(L"Ravl_AP.HLP");
  WriteBytes(present, "?_");
  GetApplication()->HelpFile = present;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.Name);
    messages.clear();
    calls.clear();
    e.Run();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(calls, (std::vector<HelpCall>{HelpCall{present, e.Command, e.Data}}));
  }
  GetApplication()->HelpFile = missing;
}

}  // namespace
