// Entries of the store and their files on the real main window: showing an
// entry (by the mouse or the arrow keys, in either list view, also after a
// filter) leaves its picture, its list texts and its hint as they were; a save
// that fails leaves the entry as it was.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/main/RVImageFile.h"
#include "app/settings/Settings.h"
#include "formats/RVGraphicFmts.h"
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
    MainForm->Settings.Format.IgnoreSaveError = false;
    MainForm->Settings.Format.SaveDefault = sfBMP;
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
  TTestSettingsFile settings;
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
  MainForm->Settings.Format.SaveDefault = sfBMP;  // PCX files are listed with the default save format
  form->Show();
  const int savedBits = DisplayBits, savedMode = MainForm->Settings.App.ViewMode256;
  // The display's depth (8: a 256-colour display, whose view mode converts
  // the shown copy), the 256-colour view mode, and the list's view.
  struct Case {
    int bits, mode;
    bool icons;
  } cases[] = {{32, 1, false}, {32, 1, true}, {8, 0, false}, {8, 1, true}, {8, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, mode " + std::to_string(c.mode) + (c.icons ? " icons" : " report"));
    DisplayBits = c.bits;
    MainForm->Settings.App.ViewMode256 = c.mode;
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
  MainForm->Settings.App.ViewMode256 = savedMode;
}

// On a 256-colour display a stored view mode that names none shows the
// picture as the default mode (halftone) does, not as it is.
TEST_F(EntryFilesTest, AStoredViewModeWithoutAMeaningShowsAsTheDefault) {
  form->Show();
  const int savedBits = DisplayBits, savedMode = MainForm->Settings.App.ViewMode256;
  DisplayBits = 8;
  form->AppendImage(GradientPicture(40, 30, 6, 8, 50), L"g", 0);
  const int i = MainForm->Store.Count() - 1;
  // The picture the view shows in mode M.
  auto shown = [&](int mode) {
    MainForm->Settings.App.ViewMode256 = mode;
    Select(-1);
    Select(i);
    GetApplication()->ProcessMessages();
    EXPECT_EQ(form->DisplayedIndex, i);
    auto* dib = dynamic_cast<TDwDIB*>(form->Image1.Picture().Graphic());
    return dib ? Content(*dib) : std::string();
  };
  const std::string byDefault = shown(TAppOptions{}.ViewMode256);
  ASSERT_FALSE(byDefault.empty());
  EXPECT_NE(byDefault, shown(0));  // the halftone differs from the picture as it is
  for (int mode : {3, 5, -1, 1000}) EXPECT_EQ(shown(mode), byDefault) << mode;
  Select(-1);
  GetApplication()->ProcessMessages();
  DisplayBits = savedBits;
  MainForm->Settings.App.ViewMode256 = savedMode;
}

// The texts of list item I as the list view itself shows them.
std::vector<std::wstring> ShownTexts(TListView& list, int i) {
  std::vector<std::wstring> out;
  for (int col = 0; col < 5; ++col) {
    wchar_t buf[256] = {};
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = buf;
    it.cchTextMax = 256;
    SendMessageW(list.Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    out.push_back(buf);
  }
  return out;
}

// PCX files of every kind the codec reads, opened together by the open
// command, then shown one after the other by the arrow keys and by the mouse,
// in both list views, and after a filter: each entry keeps its picture, the
// texts the list view shows and its hint.
TEST_F(EntryFilesTest, PcxFilesOpenedTogetherKeepTheirTextsWhileShownByKeysAndMouse) {
  MainForm->Settings.Format.SaveDefault = sfBMP;
  form->Show();
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  const std::wstring data = L"" RV_TEST_DATA "/formats/";
  // A PCX file written by this program: an 8-bit picture of an odd width.
  {
    std::unique_ptr<TDwDIB> own = GradientPicture(11, 6, 23, 40, 90);
    own->SetPixelFormat(dpf8Bit);
    TBitmap b;
    b.Assign(own.get());
    ASSERT_TRUE(SaveGraphicToFile(sfPCX, dir + L"own8.pcx", b, TFormatOptions{}, false, nullptr));
    FILE* f = _wfopen((dir + L"own8.pcx").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[128] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    ASSERT_EQ(got, sizeof head);
    ASSERT_EQ(head[3], 8);   // 8 bits a pixel
    ASSERT_EQ(head[65], 1);  // in one plane: palette indices
  }
  // Sizes and colour classes as ImageMagick's identify reports them (the
  // fixtures' recipes are in tests/data/formats/README.md); short8.pcx, whose
  // palette ends early, by its header: one plane of 8 bits.
  struct Fixture {
    std::wstring path, name, size, colour, hint;
  };
  const std::vector<Fixture> files{
      {data + L"pal8.pcx", L"pal8", L"7x5", L"256 Color", L"256色"},
      {data + L"tc24.pcx", L"tc24", L"9x4", L"TrueColor", L"True Color"},
      {data + L"short8.pcx", L"short8", L"9x4", L"256 Color", L"256色"},
      {dir + L"own8.pcx", L"own8", L"11x6", L"256 Color", L"256色"},
  };
  FileDialogHook = [&](TOpenDialog& d) {
    d.Files.clear();
    for (const Fixture& f : files) d.Files.push_back(f.path);
    d.FileName = d.Files[0];
    return true;
  };
  form->FileOpen->Execute();
  const int n = static_cast<int>(files.size());
  ASSERT_EQ(MainForm->Store.Count(), n);
  std::vector<std::string> contents;
  std::vector<TDwPixelFormat> formats;
  for (int i = 0; i < n; ++i) {
    contents.push_back(Content(*MainForm->Store[i].Image));
    formats.push_back(MainForm->Store[i].Image->PixelFormat());
  }
  auto expectUnchanged = [&](const std::string& how) {
    SCOPED_TRACE(how);
    for (int i = 0; i < n; ++i) {
      const Fixture& f = files[static_cast<size_t>(i)];
      SCOPED_TRACE(std::string(f.name.begin(), f.name.end()));
      EXPECT_EQ(ShownTexts(form->ImageListLView, i),
                (std::vector<std::wstring>{f.name, L"BMP", f.size, f.colour, L"100%"}));
      EXPECT_EQ(form->ItemHint(i), f.name + L".BMP\r\n" + f.size + L"\r\n" + f.hint);
      EXPECT_EQ(MainForm->Store[i].Image->PixelFormat(), formats[static_cast<size_t>(i)]);
      EXPECT_TRUE(Content(*MainForm->Store[i].Image) == contents[static_cast<size_t>(i)]);
    }
  };
  expectUnchanged("opened");
  const HWND list = form->ImageListLView.Handle();
  auto key = [&](WPARAM vk) {
    SendMessageW(list, WM_KEYDOWN, vk, 0);
    SendMessageW(list, WM_KEYUP, vk, 0);
    GetApplication()->ProcessMessages();
    UpdateWindow(form->Handle());
  };
  for (bool icons : {false, true}) {
    const std::string view = icons ? "icons" : "report";
    (icons ? form->S5 : form->Detail1)->Click();
    SetFocus(list);
    key(VK_HOME);
    ASSERT_EQ(form->DisplayedIndex, 0) << view;
    // The keys walk over every entry (the icons stand in rows of two or more).
    std::vector<bool> shown(static_cast<size_t>(n));
    const std::vector<WPARAM> keys = icons ? std::vector<WPARAM>{VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP, VK_END, VK_HOME}
                                           : std::vector<WPARAM>{VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_HOME, VK_END};
    for (WPARAM vk : keys) {
      key(vk);
      const int s = form->SelectedIndex();
      ASSERT_GE(s, 0) << view;
      ASSERT_EQ(form->DisplayedIndex, s) << view;
      shown[static_cast<size_t>(s)] = true;
      expectUnchanged(view + ", key " + std::to_string(vk) + " to " + std::to_string(s));
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), true), n) << view;
    for (int i = n - 1; i >= 0; --i) {
      Select(i);
      GetApplication()->ProcessMessages();
      UpdateWindow(form->Handle());
      ASSERT_EQ(form->DisplayedIndex, i) << view;
      expectUnchanged(view + ", click on " + std::to_string(i));
    }
  }
  // A filter on the shown 8-bit entry gives it its format back; showing the
  // others and it again changes nothing of any of them.
  Select(0);
  GetApplication()->ProcessMessages();
  TAction* gray = nullptr;
  for (TAction* a : form->ProcessActions)
    if (a->Name == L"ProcessGray") gray = a;
  ASSERT_NE(gray, nullptr);
  ASSERT_TRUE(gray->Execute());
  GetApplication()->ProcessMessages();
  ASSERT_EQ(MainForm->Store[0].Image->PixelFormat(), dpf8Bit);
  contents[0] = Content(*MainForm->Store[0].Image);
  for (int i : {1, 2, 3, 0}) {
    Select(i);
    GetApplication()->ProcessMessages();
    UpdateWindow(form->Handle());
  }
  expectUnchanged("after a filter");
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
    MainForm->Settings.Format.IgnoreSaveError = quiet;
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
