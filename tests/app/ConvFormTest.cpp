// The batch converter in-process: folders searched to any depth (a folder loop
// through a link ends), unreadable files kept and counted, writing beside the
// input, the overwrite question, a writer's error that ends the run, a save the
// hub refuses, the output folder made; Add through the open-image dialog,
// driven as a user drives it.
// ConvJudge writes every format for conv_judged.sh, which judges
// the files with ImageMagick.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/tools/ConvForm.h"
#include "app/main/Main.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"
#include "tests/app/AppTestUtil.h"
#include "tests/ui/WindowShot.h"

namespace {

void WriteText(const std::wstring& path, const char* text) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

// Pixel (x, y) is RGB(6x, 9y, 77).
std::unique_ptr<TDwDIB> Gradient(int w, int h) { return GradientPicture(w, h, 6, 9, 77); }

void WritePicture(const std::wstring& path, TSaveFormat format, int w = 20, int h = 14) {
  auto dib = Gradient(w, h);
  ASSERT_TRUE(SaveGraphicToFile(format, path, *dib, TFormatOptions{}, true, TProgressEvent()));
}

std::vector<std::wstring> Lines(TListBox& box) {
  std::vector<std::wstring> out;
  for (int i = 0; i < box.Count(); ++i) out.push_back(box.Item(i));
  return out;
}

// Steps run one per timer tick while the open-image dialog is shown, as a user
// acts in it; a tick without the dialog waits.
struct DialogScript {
  std::vector<std::function<void(HWND dlg)>> steps;
  size_t next = 0;
} dialogScript;

void CALLBACK DialogStep(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = MainForm ? MainForm->OpenImageDialog1().DialogWindow() : nullptr;
  if (dialogScript.next >= dialogScript.steps.size()) {
    KillTimer(nullptr, id);
    return;
  }
  if (dlg) dialogScript.steps[dialogScript.next++](dlg);
}

struct ChildQuery {
  const wchar_t* text;
  HWND found;
};

BOOL CALLBACK FindChildProc(HWND w, LPARAM lp) {
  auto* q = reinterpret_cast<ChildQuery*>(lp);
  wchar_t t[128] = {};
  GetWindowTextW(w, t, 128);
  if (lstrcmpW(t, q->text) == 0) {
    q->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindChildByText(HWND root, const wchar_t* text) {
  ChildQuery q{text, nullptr};
  EnumChildWindows(root, FindChildProc, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

void PressButton(HWND dlg, int id) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

struct ConvFormTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    savedDir = MainForm->Settings.Format.SaveDir;
    savedDefault = MainForm->Settings.Format.SaveDefault;
    MessageBoxHook = [this](const std::wstring& text, UINT) {
      messages.push_back(text);
      return answer;
    };
    FormatMessageHook = [this](const std::wstring& text) { messages.push_back(text); };
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    FormatMessageHook = nullptr;
    MainForm->Settings.Format.SaveDir = savedDir;
    MainForm->Settings.Format.SaveDefault = savedDefault;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TConvForm& Open() {
    form->FileConvert->Execute();
    EXPECT_NE(ConvForm, nullptr);
    return *ConvForm;
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  std::wstring savedDir;
  uint8_t savedDefault = 0;
  std::vector<std::wstring> messages;
  int answer = IDOK;
};

TEST_F(ConvFormTest, FolderTreeConvertedUnreadableKeptAndCounted) {
  const TempDir inDir, outDir;
  const std::wstring in = inDir.Path().wstring();
  const std::wstring out = outDir.Path().wstring() + L"\\made\\deeper";
  CreateDirectoryW((in + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((in + L"\\sub\\deep").c_str(), nullptr);
  WritePicture(in + L"\\a.bmp", 0);
  WritePicture(in + L"\\sub\\b.png", 2);
  WritePicture(in + L"\\sub\\deep\\c.jpg", 1);
  WriteText(in + L"\\sub\\notes.txt", "not a picture\n");
  MainForm->Settings.Format.SaveDir = out;
  MainForm->Settings.Format.SaveDefault = 2;  // PNG
  TConvForm& c = Open();
  EXPECT_EQ(c.Caption(), L"画像コンバータ");
  EXPECT_EQ(c.Edit1.Text(), out);
  EXPECT_EQ(c.ComboBox1.ItemIndex(), 2);
  c.DropFiles({in});
  std::vector<std::wstring> got = Lines(c.ListBox1);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::wstring>{in + L"\\a.bmp", in + L"\\sub\\b.png", in + L"\\sub\\deep\\c.jpg",
                                            in + L"\\sub\\notes.txt"}));
  // The same file dropped again is listed (and converted) twice.
  c.DropFiles({in + L"\\a.bmp"});
  EXPECT_EQ(c.ListBox1.Count(), 5);

  c.ComboBox1.SetItemIndex(0);  // BMP
  c.Button1Click();
  EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{in + L"\\sub\\notes.txt"}));
  EXPECT_EQ(c.StatusBar1.PanelText(0), L"[コンバート終了] 読み込み不可ファイル：1\r\n");
  EXPECT_EQ(c.Edit1.Text(), out + L"\\");
  for (const wchar_t* n : {L"a.bmp", L"b.bmp", L"c.bmp"}) {
    TDwDIB back;
    back.LoadFromFile(out + L"\\" + n);
    ASSERT_EQ(back.Width(), 20) << n;
    ASSERT_EQ(back.Height(), 14) << n;
    if (std::wstring(n) != L"c.bmp") {
      EXPECT_EQ(back.Pixels(13, 9), static_cast<TColor>(RGB(78, 81, 77))) << n;
    }
  }
  EXPECT_FALSE(Exists(out + L"\\notes.bmp"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConvFormTest, BesideInputAndOverwriteQuestion) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  WritePicture(in + L"\\photo.jpg", 1);
  TConvForm& c = Open();
  c.CheckBox1.SetChecked(true);
  EXPECT_FALSE(c.Edit1.Enabled());
  EXPECT_FALSE(c.Button4.Enabled());
  c.ComboBox1.SetItemIndex(2);
  c.AddPath(in + L"\\photo.jpg");
  c.Button1Click();
  ASSERT_TRUE(Exists(in + L"\\photo.png"));
  EXPECT_EQ(c.ListBox1.Count(), 0);

  // The target exists and the question is answered Cancel: the old file stays
  // and the line leaves the list.
  WriteText(in + L"\\keep.png", "old");
  WritePicture(in + L"\\keep.bmp", 0);
  c.CheckBox3.SetChecked(true);
  answer = IDCANCEL;
  c.AddPath(in + L"\\keep.bmp");
  c.Button1Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], in + L"\\keep.pngはすでに存在します。上書きしますか？");
  EXPECT_EQ(c.ListBox1.Count(), 0);
  FILE* f = _wfopen((in + L"\\keep.png").c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  // Answered OK: overwritten.
  messages.clear();
  answer = IDOK;
  c.AddPath(in + L"\\keep.bmp");
  c.Button1Click();
  EXPECT_EQ(messages.size(), 1u);
  TDwDIB back;
  back.LoadFromFile(in + L"\\keep.bmp");  // the source itself is untouched
  EXPECT_EQ(back.Width(), 20);
  auto png = ReadImageFile(in + L"\\keep.png", TProgressEvent());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Pixels(2, 3), static_cast<TColor>(RGB(12, 27, 77)));

  // Same format into its own folder: rewritten in place.
  c.CheckBox3.SetChecked(false);
  c.ComboBox1.SetItemIndex(0);
  c.AddPath(in + L"\\keep.bmp");
  c.Button1Click();
  EXPECT_EQ(c.ListBox1.Count(), 0);
  EXPECT_TRUE(messages.size() == 1u);
}

// The output folder gets a "\" unless it ends in one ("/" counts too); a drive
// letter with its colon alone is the drive's root, not its current folder.
TEST_F(ConvFormTest, OutputFolderEndsInADelimiter) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  WriteText(in + L"\\notes.txt", "not a picture\n");
  TConvForm& c = Open();
  c.CheckBox1.SetChecked(true);  // beside the input: no folder is made
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:", L"C:\\"},
      {L"c:", L"c:\\"},
      {L"C:\\", L"C:\\"},
      {L"D:\\x", L"D:\\x\\"},
      {L"D:\\x/", L"D:\\x/"},
      {L"\\\\srv\\share", L"\\\\srv\\share\\"},
      {L"\\\\srv\\share\\", L"\\\\srv\\share\\"},
  };
  for (const auto& [typed, want] : cases) {
    SCOPED_TRACE(rtl::WideToUtf8(typed));
    c.AddPath(in + L"\\notes.txt");
    c.Edit1.SetText(typed);
    c.Button1Click();
    EXPECT_EQ(c.Edit1.Text(), want);
    c.ListBox1.Clear();
  }

  // Written: the file goes to the root of drive C, not to C's current folder.
  const std::wstring leaf = L"rv_conv_root_" + std::to_wstring(GetCurrentProcessId());
  const std::wstring root = L"C:\\" + leaf + L".bmp";
  ASSERT_EQ(in.substr(0, 2), L"C:") << "the test's folders are on drive C";
  WritePicture(in + L"\\" + leaf + L".png", 2);
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  SetCurrentDirectoryW(in.c_str());
  c.CheckBox1.SetChecked(false);
  c.ComboBox1.SetItemIndex(0);
  c.AddPath(in + L"\\" + leaf + L".png");
  c.Edit1.SetText(L"C:");
  c.Button1Click();
  SetCurrentDirectoryW(before);
  EXPECT_TRUE(Exists(root));
  EXPECT_FALSE(Exists(in + L"\\" + leaf + L".bmp"));
  DeleteFileW(root.c_str());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConvFormTest, WriterErrorEndsTheRunAndFolderLoopEnds) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  CreateDirectoryW((in + L"\\sub").c_str(), nullptr);
  WritePicture(in + L"\\sub\\p.bmp", 0);
  // A link inside sub that points back to the top of the tree: the search
  // does not follow it.
  const bool linked = CreateSymbolicLinkW((in + L"\\sub\\loop").c_str(), in.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  struct Unlink {  // the link goes first: the folder's removal must not follow it
    std::wstring link;
    ~Unlink() { RemoveDirectoryW(link.c_str()); }
  } unlink{in + L"\\sub\\loop"};
  TConvForm& c = Open();
  c.AddPath(in);
  if (linked) {
    EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{in + L"\\sub\\p.bmp"}));
  }
  EXPECT_GE(c.ListBox1.Count(), 1);
  c.ListBox1.Clear();

  // An output folder that cannot be made stops the run before any file.
  WriteText(in + L"\\blocker", "x");
  c.Edit1.SetText(in + L"\\blocker\\out");
  c.AddPath(in + L"\\sub\\p.bmp");
  c.Button1Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], L"ディレクトリの作成に失敗しました");
  EXPECT_EQ(c.ListBox1.Count(), 1);
  // A writer's error (a folder of the target's name is in the way) ends the
  // run: the application shows it, and the failing line and every later one
  // stay; nothing is counted and no end text is shown.
  messages.clear();
  WritePicture(in + L"\\sub\\q.bmp", 0);
  WritePicture(in + L"\\sub\\r.bmp", 0);
  c.ListBox1.Clear();
  for (const wchar_t* n : {L"q.bmp", L"p.bmp", L"r.bmp"}) c.AddPath(in + L"\\sub\\" + n);
  CreateDirectoryW((in + L"\\out").c_str(), nullptr);
  CreateDirectoryW((in + L"\\out\\p.png").c_str(), nullptr);
  c.Edit1.SetText(in + L"\\out");
  c.ComboBox1.SetItemIndex(2);
  // Clicked as the user clicks: through the window, whose handler shows what escapes.
  HWND run = c.Button1.Handle();
  SendMessageW(GetParent(run), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(run), BN_CLICKED), reinterpret_cast<LPARAM>(run));
  EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{in + L"\\sub\\p.bmp", in + L"\\sub\\r.bmp"}));
  EXPECT_TRUE(Exists(in + L"\\out\\q.png"));
  EXPECT_FALSE(Exists(in + L"\\out\\r.png"));
  EXPECT_EQ(c.StatusBar1.PanelText(0), L"");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], GetApplication()->LastExceptionMessage);
  EXPECT_FALSE(messages[0].empty());
}

// A save that the hub refuses (the output folder was taken away while the
// overwrite question waited, and a file now stands in its place) shows the
// hub's message; the line leaves the list and is not counted as unreadable.
TEST_F(ConvFormTest, RefusedSaveShowsTheHubsMessageAndTheLineGoes) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  const std::wstring out = in + L"\\out";
  WritePicture(in + L"\\p.bmp", 0);
  WritePicture(in + L"\\s.bmp", 0);
  WriteText(in + L"\\n.txt", "not a picture\n");
  CreateDirectoryW(out.c_str(), nullptr);
  WriteText(out + L"\\p.png", "old");
  TConvForm& c = Open();
  for (const wchar_t* n : {L"p.bmp", L"n.txt", L"s.bmp"}) c.AddPath(in + L"\\" + n);
  c.Edit1.SetText(out);
  c.ComboBox1.SetItemIndex(2);
  c.CheckBox3.SetChecked(true);
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    if (text == out + L"\\p.pngはすでに存在します。上書きしますか？") {
      DeleteFileW((out + L"\\p.png").c_str());
      RemoveDirectoryW(out.c_str());
      WriteText(out, "in the way");
    }
    return IDOK;
  };
  c.Button1Click();
  const std::wstring refused = L"ディレクトリ[" + out + L"\\]の作成に失敗しました";
  EXPECT_EQ(messages,
            (std::vector<std::wstring>{out + L"\\p.pngはすでに存在します。上書きしますか？", refused, refused}));
  EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{in + L"\\n.txt"}));
  EXPECT_EQ(c.StatusBar1.PanelText(0), L"[コンバート終了] 読み込み不可ファイル：1\r\n");
}

TEST_F(ConvFormTest, PreviewDeleteSelectAndOneWindow) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  WritePicture(in + L"\\wide.bmp", 0, 40, 10);
  WriteText(in + L"\\n.txt", "x");
  TConvForm& c = Open();
  form->FileConvert->Execute();
  EXPECT_EQ(&c, ConvForm);  // brought forward, not a second one
  c.AddPath(in + L"\\wide.bmp");
  c.AddPath(in + L"\\n.txt");
  c.AddPath(in + L"\\nothing.bmp");  // missing: not added
  ASSERT_EQ(c.ListBox1.Count(), 2);
  c.ListBox1.SetSelected(0, true);
  c.ListBox1Click();
  EXPECT_TRUE(c.Image1.Visible());
  TBitmap& b = c.Image1.Picture().Bitmap();
  ASSERT_EQ(b.Width(), c.Image1.Width());
  // A 4:1 picture fills the width and is centred vertically: the corners are the window colour.
  EXPECT_EQ(b.Canvas().Pixels(0, 0), static_cast<TColor>(ColorToRGB(clBtnFace)));
  EXPECT_NE(b.Canvas().Pixels(b.Width() / 2, b.Height() / 2), static_cast<TColor>(ColorToRGB(clBtnFace)));
  c.N2->Click();
  EXPECT_EQ(c.ListBox1.SelCount(), 2);
  c.N3->Click();
  EXPECT_EQ(c.ListBox1.SelCount(), 0);
  c.ListBox1Click();
  EXPECT_FALSE(c.Image1.Visible());
  c.ListBox1.SetSelected(1, true);
  c.Delete1->Click();
  EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{in + L"\\wide.bmp"}));
  c.Button2.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(ConvForm, nullptr);
}

// Add (the Ins key in the list) shows the program's open-image dialog with its
// picture panel; the files typed there are listed as they are, in addition to
// what is there; Cancel adds nothing; files picked in its catalog are listed.
TEST_F(ConvFormTest, AddThroughTheOpenImageDialog) {
  const TempDir inDir;
  const std::wstring in = inDir.Path().wstring();
  WritePicture(in + L"\\a.bmp", 0);
  WritePicture(in + L"\\b.png", 2);
  CreateDirectoryW((in + L"\\sub").c_str(), nullptr);
  WritePicture(in + L"\\sub\\c.bmp", 0);
  TConvForm& c = Open();
  c.AddPath(in + L"\\sub\\c.bmp");
  c.ListBox1.SetFocus();
  form->OpenImageDialog1().InitialDir = in;
  std::wstring title;
  bool catalogButton = false;
  const char* shot = std::getenv("RV_SCREENSHOT");
  if (shot) {
    GetApplication()->ProcessMessages();
    SaveScreenOf(c.Handle(), rtl::Utf8ToWide(shot) + L".converter.bmp");
  }
  auto pressAdd = [&] {
    SetTimer(nullptr, 0, 300, DialogStep);
    PostMessageW(c.ListBox1.Handle(), WM_KEYDOWN, VK_INSERT, 1);
    for (int t = 0; t < 300 && dialogScript.next < dialogScript.steps.size(); ++t) {
      GetApplication()->ProcessMessages();
      Sleep(20);
    }
    GetApplication()->ProcessMessages();
  };

  dialogScript = DialogScript{};
  dialogScript.steps = {
      [&](HWND dlg) {
        wchar_t t[128] = {};
        GetWindowTextW(dlg, t, 128);
        title = t;
        catalogButton = FindChildByText(dlg, L"C&atalog") != nullptr;
        SetDlgItemTextW(dlg, FileNameControlId(dlg), L"\"b.png\" \"a.bmp\"");
      },
      [&](HWND dlg) {
        if (shot) SaveScreenOf(dlg, rtl::Utf8ToWide(shot));
        PressButton(dlg, IDOK);
      },
  };
  pressAdd();
  ASSERT_EQ(dialogScript.next, dialogScript.steps.size()) << "the dialog did not appear";
  EXPECT_EQ(title, L"画像の読み込み");
  EXPECT_TRUE(catalogButton);
  std::vector<std::wstring> got = Lines(c.ListBox1);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], in + L"\\sub\\c.bmp");
  std::sort(got.begin() + 1, got.end(),
            [](const std::wstring& x, const std::wstring& y) { return lstrcmpiW(x.c_str(), y.c_str()) < 0; });
  EXPECT_EQ(lstrcmpiW(got[1].c_str(), (in + L"\\a.bmp").c_str()), 0) << rtl::WideToUtf8(got[1]);
  EXPECT_EQ(lstrcmpiW(got[2].c_str(), (in + L"\\b.png").c_str()), 0) << rtl::WideToUtf8(got[2]);

  // Cancel: nothing more.
  dialogScript = DialogScript{};
  dialogScript.steps = {[](HWND dlg) { PressButton(dlg, IDCANCEL); }};
  pressAdd();
  ASSERT_EQ(dialogScript.next, 1u) << "the dialog did not appear";
  EXPECT_EQ(c.ListBox1.Count(), 3);

  // The catalog's pick closes the dialog; its files are listed, a folder among
  // them as it is (not searched).
  form->OpenImageDialog1().RunCatalog = [&](TOpenImageDialog&, const std::wstring&, std::vector<std::wstring>& files) {
    files = {in + L"\\b.png", in + L"\\sub"};
    return true;
  };
  dialogScript = DialogScript{};
  dialogScript.steps = {[](HWND dlg) {
    HWND button = FindChildByText(dlg, L"C&atalog");
    ASSERT_NE(button, nullptr);
    SendMessageW(button, BM_CLICK, 0, 0);
  }};
  pressAdd();
  ASSERT_EQ(dialogScript.next, 1u) << "the dialog did not appear";
  got = Lines(c.ListBox1);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[3], in + L"\\b.png");
  EXPECT_EQ(got[4], in + L"\\sub");
}

// Driven by conv_judged.sh (disabled in the plain run, which has no tree for
// it): RV_CONV_LOOP_DIR holds sub\p.bmp and sub\back, a Unix link to the
// tree's top.
TEST_F(ConvFormTest, DISABLED_UnixLoop) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"RV_CONV_LOOP_DIR", buf, MAX_PATH * 2);
  ASSERT_NE(n, 0u) << "RV_CONV_LOOP_DIR is not set";
  const std::wstring dir(buf, n);
  TConvForm& c = Open();
  c.AddPath(dir);
  EXPECT_EQ(Lines(c.ListBox1), (std::vector<std::wstring>{dir + L"\\sub\\p.bmp"}));
}

// Driven by conv_judged.sh (disabled in the plain run): converts every file
// of RV_CONV_DIR into each format, into RV_CONV_DIR\<format number>.
TEST_F(ConvFormTest, DISABLED_ConvJudge) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"RV_CONV_DIR", buf, MAX_PATH * 2);
  ASSERT_NE(n, 0u) << "RV_CONV_DIR is not set";
  const std::wstring dir(buf, n);
  TConvForm& c = Open();
  for (int f = 0; f < kSaveFormatCount; ++f) {
    // JPEG 2000 needs an image-loader DLL beside the program and none ships;
    // the hub writes it through the test DLLs in test_imageloader.
    if (f == sfJPEG2000) continue;
    c.ListBox1.Clear();
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\in\\*.*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) c.ListBox1.Add(dir + L"\\in\\" + fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    c.ComboBox1.SetItemIndex(f);
    c.Edit1.SetText(dir + L"\\" + std::to_wstring(f));
    c.Button1Click();
    EXPECT_EQ(c.ListBox1.Count(), 0) << f;
  }
}

}  // namespace
