// External applications on the real main window, in-process: the file names
// and command lines of the send routine as tables, a real send to the extprobe
// helper (the BMP it receives is the target rectangle), a program path with a
// blank, a program that does not start, the settings dialog's list and the
// menus it rebuilds.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>

#include "app/tools/ExtApp.h"
#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"
#include "TempDir.h"

namespace {

TEST(ExtAppNames, FirstFreeFileName) {
  struct Case {
    std::set<std::wstring> existing;
    std::wstring expected;
  } cases[] = {
      {{}, L"D:\\s\\Image001.bmp"},
      {{L"D:\\s\\Image001.bmp"}, L"D:\\s\\Image001(2).bmp"},
      {{L"D:\\s\\Image001.bmp", L"D:\\s\\Image001(2).bmp"}, L"D:\\s\\Image001(3).bmp"},
      // A gap is used: the search starts again at 2.
      {{L"D:\\s\\Image001.bmp", L"D:\\s\\Image001(3).bmp"}, L"D:\\s\\Image001(2).bmp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtAppFileName(L"D:\\s\\", L"Image001", [&](const std::wstring& f) { return c.existing.count(f) > 0; }),
              c.expected);
}

TEST(ExtAppNames, PercentFReplacedByTheQuotedFile) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* arguments;
  } args[] = {
      {L"%F", L"\"C:\\s\\a b.bmp\""},
      {L"/view %F /copy %F", L"/view \"C:\\s\\a b.bmp\" /copy \"C:\\s\\a b.bmp\""},
      {L"%F%F", L"\"C:\\s\\a b.bmp\"\"C:\\s\\a b.bmp\""},
      {L"-x", L"-x"},
      {L"", L""},
      {L"%f 100%", L"%f 100%"},
  };
  for (const auto& c : args) EXPECT_EQ(ExtAppArguments(c.commandLine, L"C:\\s\\a b.bmp"), c.arguments) << c.commandLine;
}

// The program path stands as written (a blank and the arguments follow),
// except that a path with a blank that names an existing file as a whole is
// quoted.
TEST(ExtAppNames, CommandLineQuotesOnlyAnExistingProgramWithABlank) {
  const std::set<std::wstring> files = {L"C:\\Program Files\\Ed\\ed.exe", L"C:\\Tools\\viewer.exe",
                                        L"C:\\tools\\ed.exe"};
  struct Line {
    const wchar_t* path;
    const wchar_t* line;
  } lines[] = {
      {L"C:\\Program Files\\Ed\\ed.exe", L"\"C:\\Program Files\\Ed\\ed.exe\" A"},
      {L"\"C:\\Program Files\\Ed\\ed.exe\"", L"\"C:\\Program Files\\Ed\\ed.exe\" A"},
      {L"\"C:\\Program Files\\Ed\\ed.exe\" /new", L"\"C:\\Program Files\\Ed\\ed.exe\" /new A"},
      // A program with switches of its own keeps them.
      {L"C:\\Tools\\viewer.exe /full", L"C:\\Tools\\viewer.exe /full A"},
      {L"C:\\Tools\\viewer.exe /full /x=1", L"C:\\Tools\\viewer.exe /full /x=1 A"},
      // A path with a blank that is no file is not quoted either.
      {L"C:\\Missing Dir\\ed.exe", L"C:\\Missing Dir\\ed.exe A"},
      {L"C:\\tools\\ed.exe", L"C:\\tools\\ed.exe A"},
      {L"mspaint", L"mspaint A"},
      {L"", L" A"},
  };
  for (const auto& c : lines)
    EXPECT_EQ(ExtAppCommandLine(c.path, L"A", [&](const std::wstring& f) { return files.count(f) > 0; }), c.line)
        << c.path;
}

struct ExtAppTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    savedDir = MainForm->Settings.Format.SaveDir;
    savedApps = MainForm->Settings.App.ExtApps;
    out = outDir.Dir();
    SetEnvironmentVariableW(L"RV_EXTPROBE_OUT", out.c_str());
    MessageBoxHook = [this](const std::wstring& text, UINT) {
      messages.push_back(text);
      return IDOK;
    };
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    MainForm->Settings.Format.SaveDir = savedDir;
    MainForm->Settings.App.ExtApps = savedApps;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  // Waits for the helper's record; its lines: own path, command line.
  std::vector<std::wstring> WaitForProbe() {
    const std::wstring file = out + L"extprobe.txt";
    for (int i = 0; i < 300 && !Exists(file); ++i) Sleep(50);
    const std::string bytes = ReadBytes(file);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::wstring> lines;
    for (size_t at = 0, p; (p = text.find(L'\n', at)) != std::wstring::npos; at = p + 1)
      lines.push_back(text.substr(at, p - at));
    DeleteFileW(file.c_str());
    return lines;
  }
  void SelectOnly(int i) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) form->ImageListLView.Item(k)->SetSelected(k == i);
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  TempDir outDir;
  std::wstring savedDir, out;
  TExternalApplicationDynArray savedApps;
  std::vector<std::wstring> messages;
};

// Pixel (x, y) is RGB(5x, 7y, 40).
std::unique_ptr<TDwDIB> Gradient(int w, int h) { return GradientPicture(w, h, 5, 7, 40); }

TEST_F(ExtAppTest, SendsTargetRectangleToTheProgramWithQuotedFile) {
  // The save folder is missing: it is made.
  const TempDir temp;
  const std::wstring save = temp.Dir() + L"save\\";
  MainForm->Settings.Format.SaveDir = save + L"sub";
  MainForm->Settings.App.ExtApps = {{L"Probe", ExeFolder() + L"extprobe.exe", L"-open %F -again %F"}};
  form->AppendImage(Gradient(40, 30), L"Image001", 0);
  SelectOnly(0);
  ASSERT_TRUE(form->EditExternalApplicationAction->Enabled());
  // A selection rectangle on the displayed picture: only it is sent.
  form->SelRect = RECT{3, 4, 12, 10};
  form->SelValid = true;
  form->SelSerial = form->Store[0].Serial;
  form->EditExternalApplicationAction->Execute();
  const std::wstring file = save + L"sub\\Image001.bmp";
  std::vector<std::wstring> probe = WaitForProbe();
  ASSERT_EQ(probe.size(), 2u);
  ASSERT_EQ(ExeFolder().find(L' '), std::wstring::npos);
  EXPECT_EQ(probe[1], ExeFolder() + L"extprobe.exe -open \"" + file + L"\" -again \"" + file + L"\"");
  EXPECT_TRUE(messages.empty());
  TDwDIB got;
  got.LoadFromFile(out + L"received.bmp");
  ASSERT_EQ(got.Width(), 10);
  ASSERT_EQ(got.Height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(got.Pixels(x, y), static_cast<TColor>(RGB(5 * (x + 3), 7 * (y + 4), 40))) << x << "," << y;
  EXPECT_TRUE(Exists(file));

  // Sent again (through the menu item of the picture pop-up): the next free name.
  ASSERT_EQ(form->ExtApplicationMI->Count(), 1);
  form->ExtApplicationMI->Items(0)->Click();
  probe = WaitForProbe();
  ASSERT_EQ(probe.size(), 2u);
  EXPECT_NE(probe[1].find(L"\"" + save + L"sub\\Image001(2).bmp\""), std::wstring::npos) << probe[1];
  EXPECT_TRUE(Exists(save + L"sub\\Image001(2).bmp"));
}

TEST_F(ExtAppTest, ProgramPathWithBlankStartsThatProgram) {
  // "<tmp>\rv ext\probe.exe" beside a decoy "<tmp>\rv.exe" that an unquoted
  // command line would start instead.
  const TempDir temp;
  const std::wstring base = temp.Dir();
  const std::wstring dir = base + L"rv ext\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((ExeFolder() + L"extprobe.exe").c_str(), (dir + L"probe.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((ExeFolder() + L"extprobe.exe").c_str(), (base + L"rv.exe").c_str(), FALSE));
  const TempDir save;
  MainForm->Settings.Format.SaveDir = save.Dir();
  MainForm->Settings.App.ExtApps = {{L"Blank", dir + L"probe.exe", L"%F"}};
  form->AppendImage(SolidPicture(6, 5, RGB(10, 20, 30)), L"pic", 0);
  SelectOnly(0);
  form->SendToExtApp(0);
  std::vector<std::wstring> probe = WaitForProbe();
  ASSERT_EQ(probe.size(), 2u);
  EXPECT_EQ(probe[0], dir + L"probe.exe");
  EXPECT_EQ(probe[1], L"\"" + dir + L"probe.exe\" \"" + MainForm->Settings.Format.SaveDir + L"pic.bmp\"");
}

// Folders, programs and entries named outside the ANSI code page: the program
// started is the one configured and receives the file's name whole.
TEST_F(ExtAppTest, NamesOutsideTheCodePageReachTheProgramWhole) {
  struct Case {
    const wchar_t* saveFolder;  // under a temporary folder
    const wchar_t* programFolder;
    const wchar_t* entry;
  };
  const Case cases[] = {
      {L"\u00E9t\u00E9\u4EEC\U0001F600", L"", L"Image001"},
      {L"save", L"\u5916\u90E8 caf\u00E9", L"\u753B\u50CF\u00E9t\u00E9"},
      {L"caf\u00E9 \u4EEC", L"\U0001F600", L"caf\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::WideToUtf8(std::wstring(c.saveFolder) + L" | " + c.programFolder + L" | " + c.entry));
    const TempDir temp;
    std::wstring program = ExeFolder() + L"extprobe.exe";
    if (*c.programFolder) {
      const std::wstring dir = temp.Dir() + c.programFolder + L"\\";
      ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
      ASSERT_TRUE(CopyFileW(program.c_str(), (dir + L"probe.exe").c_str(), FALSE));
      program = dir + L"probe.exe";
    }
    MainForm->Settings.Format.SaveDir = temp.Dir() + c.saveFolder;
    MainForm->Settings.App.ExtApps = {{L"Probe", program, L"-open %F"}};
    while (form->Store.Count() > 0) {
      SelectOnly(0);
      form->Delete2Click();
    }
    form->AppendImage(SolidPicture(6, 5, RGB(10, 20, 30)), c.entry, 0);
    SelectOnly(0);
    form->SendToExtApp(0);
    const std::wstring file = temp.Dir() + c.saveFolder + L"\\" + c.entry + L".bmp";
    std::vector<std::wstring> probe = WaitForProbe();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(probe.size(), 2u);
    EXPECT_EQ(probe[0], program);
    const std::wstring shown = program.find(L' ') == std::wstring::npos ? program : L"\"" + program + L"\"";
    EXPECT_EQ(probe[1], shown + L" -open \"" + file + L"\"");
    EXPECT_TRUE(Exists(file));
    TDwDIB got;
    got.LoadFromFile(out + L"received.bmp");  // the program opened the file by the name it was given
    EXPECT_EQ(got.Width(), 6);
    DeleteFileW((out + L"received.bmp").c_str());
  }
}

// A program given with a switch of its own: started with the switch before the
// configured arguments.
TEST_F(ExtAppTest, ProgramWithItsOwnSwitchGetsIt) {
  const TempDir save;
  MainForm->Settings.Format.SaveDir = save.Dir();
  MainForm->Settings.App.ExtApps = {{L"Switch", ExeFolder() + L"extprobe.exe /full", L"-open %F"}};
  form->AppendImage(SolidPicture(6, 5, RGB(10, 20, 30)), L"sw", 0);
  SelectOnly(0);
  form->SendToExtApp(0);
  std::vector<std::wstring> probe = WaitForProbe();
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(probe.size(), 2u);
  EXPECT_EQ(probe[0], ExeFolder() + L"extprobe.exe");
  EXPECT_EQ(probe[1], ExeFolder() + L"extprobe.exe /full -open \"" + MainForm->Settings.Format.SaveDir + L"sw.bmp\"");
}

// The file sent is named after the entry: a name that would reach into
// another folder, or that no file can have, writes nothing and starts nothing.
TEST_F(ExtAppTest, NameNoFileCanHaveWritesNothing) {
  const TempDir temp;
  const std::wstring base = temp.Dir();
  MainForm->Settings.Format.SaveDir = base + L"save\\";
  CreateDirectoryW(MainForm->Settings.Format.SaveDir.c_str(), nullptr);
  MainForm->Settings.App.ExtApps = {{L"Probe", ExeFolder() + L"extprobe.exe", L"%F"}};
  for (const wchar_t* bad : {L"..\\up", L"sub\\x", L"a:b", L"q?"}) {
    messages.clear();
    while (form->Store.Count() > 0) {
      SelectOnly(0);
      form->Delete2Click();
    }
    form->AppendImage(SolidPicture(4, 4, RGB(1, 2, 3)), bad, 0);
    SelectOnly(0);
    form->SendToExtApp(0);
    EXPECT_EQ(messages,
              (std::vector<std::wstring>{
                  L"\"" + std::wstring(bad) +
                  L"\"はファイル名に使えない文字(\\ / : * ? \" < > |または制御文字)を含むため保存できません"}));
    EXPECT_FALSE(Exists(base + L"up.bmp"));
    EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"sub"));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((MainForm->Settings.Format.SaveDir + L"*").c_str(), &fd);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do entries += fd.cFileName[0] != L'.';
      while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    EXPECT_EQ(entries, 0);
  }
  EXPECT_FALSE(Exists(out + L"extprobe.txt"));
}

TEST_F(ExtAppTest, BadProgramAndEmptyListShowTheirTexts) {
  const TempDir save;
  MainForm->Settings.Format.SaveDir = save.Dir();
  form->AppendImage(SolidPicture(4, 4, RGB(1, 2, 3)), L"bad", 0);
  SelectOnly(0);
  MainForm->Settings.App.ExtApps = {};
  form->UpdateExtAppMenus();
  EXPECT_FALSE(form->EditExternalApplicationAction->Enabled());
  form->EditExternalApplicationActionExecute();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], L"外部プリケーションが設定されていません");
  EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"bad.bmp"));

  messages.clear();
  MainForm->Settings.App.ExtApps = {{L"Nowhere", L"C:\\no\\such\\program.exe", L"%F"}};
  form->SendToExtApp(0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], L"外部アプリケーション[Nowhere]の実行に失敗しました");
  // The file stays.
  EXPECT_TRUE(Exists(MainForm->Settings.Format.SaveDir + L"bad.bmp"));
}

TEST_F(ExtAppTest, DialogEditsACopyAndMenusFollowOk) {
  MainForm->Settings.App.ExtApps = {{L"One", L"C:\\one.exe", L"%F"}, {L"Two", L"C:\\two.exe", L"-v %F"}};
  form->UpdateExtAppMenus();
  form->AppendImage(SolidPicture(4, 4, RGB(1, 2, 3)), L"x", 0);
  SelectOnly(0);
  ASSERT_EQ(form->ExtAppMainMI->Count(), 2);
  EXPECT_TRUE(form->ExtAppMainMI->Enabled());
  EXPECT_EQ(form->ExtAppPopupMenu.Items.Items(1)->Caption(), L"Two");
  EXPECT_EQ(form->ExtAppMainMI->Items(1)->Hint(), L"外部アプリケーション[Two]に表示されている画像を送ります");

  form->OptionExtApplicationAction->Execute();
  ASSERT_NE(ExtAplDialog, nullptr);
  TExtAplDialog& d = *ExtAplDialog;
  EXPECT_EQ(d.Caption(), L"外部アプリケーション設定");
  ASSERT_EQ(d.ExtAppLView.Count(), 2);
  EXPECT_EQ(d.ExtAppLView.Item(0)->Caption(), L"One (デフォルト)");
  EXPECT_EQ(d.ExtAppLView.Item(1)->Caption(), L"Two");
  EXPECT_EQ(d.ExtAppLView.Item(1)->SubItem(0), L"C:\\two.exe");

  // Add: a new last entry with the defaults, selected and shown.
  d.ExtAppAddMI->Click();
  ASSERT_EQ(d.ExtAppLView.Count(), 3);
  EXPECT_TRUE(d.ExtAppLView.Item(2)->Selected());
  EXPECT_EQ(d.NameLE.Text(), L"名称未定");
  EXPECT_EQ(d.CmdLineLE.Text(), L"%F");
  EXPECT_EQ(d.GroupBox1.Caption(), L"[名称未定]の設定");
  // Editing the fields stores them in the entry.
  d.NameLE.SetText(L"Three");
  d.PathLE.SetText(L"C:\\three.exe");
  EXPECT_EQ(d.ExtAppLView.Item(2)->Caption(), L"Three");
  EXPECT_EQ(d.ExtAppLView.Item(2)->SubItem(0), L"C:\\three.exe");
  EXPECT_TRUE(d.ExtAppLView.Item(2)->Selected());
  // The main window keeps the old list until OK.
  EXPECT_EQ(form->ExtAppMainMI->Count(), 2);

  // Deleting the first entry makes the next the default.
  for (int i = 0; i < 3; ++i) d.ExtAppLView.Item(i)->SetSelected(i == 0);
  d.ExtAppDelMI->Click();
  ASSERT_EQ(d.ExtAppLView.Count(), 2);
  EXPECT_EQ(d.ExtAppLView.Item(0)->Caption(), L"Two (デフォルト)");
  EXPECT_EQ(d.ExtAppLView.Item(1)->Caption(), L"Three");
  EXPECT_FALSE(d.GroupBox1.Visible());

  d.OKBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(ExtAplDialog, nullptr);
  ASSERT_EQ(MainForm->Settings.App.ExtApps.size(), 2u);
  EXPECT_EQ(MainForm->Settings.App.ExtApps[1].Path, L"C:\\three.exe");
  for (TMenuItem* m : {form->ExtAppMainMI, &form->ExtAppPopupMenu.Items, form->ExtApplicationMI}) {
    ASSERT_EQ(m->Count(), 2);
    EXPECT_EQ(m->Items(0)->Caption(), L"Two");
    EXPECT_EQ(m->Items(1)->Caption(), L"Three");
    EXPECT_EQ(m->Items(1)->Tag, 1);
  }

  // Cancel drops the edits.
  form->OptionExtApplicationAction->Execute();
  ASSERT_NE(ExtAplDialog, nullptr);
  ExtAplDialog->ExtAppAddMI->Click();
  ExtAplDialog->CancelBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(ExtAplDialog, nullptr);
  EXPECT_EQ(MainForm->Settings.App.ExtApps.size(), 2u);
}

}  // namespace
