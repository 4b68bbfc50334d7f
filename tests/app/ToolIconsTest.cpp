// Every tool button and menu item with a picture: the picture is there, not
// blank, partly transparent, different from every other command's, and the
// command has a hint. Also the capture methods' pictures and the preview's.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main/CaptureTriggers.h"
#include "app/main/Main.h"
#include "app/print/PrintPreview.h"
#include "app/main/ToolGlyphs.h"
#include "capture/CaptureSettings.h"
#include "lib/gfx/Graphics.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

// The picture drawn on a plain ground, as 16 x 16 RGB values.
std::vector<COLORREF> Render(TImageList& list, int index, COLORREF ground) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 16, 16};
  HBRUSH b = CreateSolidBrush(ground);
  FillRect(dc, &r, b);
  DeleteObject(b);
  ImageList_Draw(list.Handle(), index, dc, 0, 0, ILD_TRANSPARENT);
  std::vector<COLORREF> px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return px;
}

struct Picture {
  std::vector<COLORREF> onWhite, onBlack;
};

Picture Look(TImageList& list, int index) { return {Render(list, index, RGB(255, 255, 255)), Render(list, index, 0)}; }

// Opaque pixels (the same on both grounds) and transparent ones (the ground shows).
void Count(const Picture& p, int& opaque, int& clear) {
  opaque = clear = 0;
  for (size_t i = 0; i < p.onWhite.size(); ++i) {
    if (p.onWhite[i] == p.onBlack[i]) ++opaque;
    if (p.onWhite[i] == RGB(255, 255, 255) && p.onBlack[i] == 0) ++clear;
  }
}

// Checks a set of commands that share one image list: each command's picture
// is a real picture with a transparent part, distinct from the other commands'.
struct IconWalk {
  explicit IconWalk(TImageList& l) : list(l) {}
  TImageList& list;
  std::map<std::vector<COLORREF>, std::wstring> seen;  // picture -> command
  std::set<std::wstring> shown;                        // commands and menu captions with a picture
  int checked = 0, transparent = 0;
  void Check(int index, const std::wstring& command, const std::wstring& hint) {
    SCOPED_TRACE(command);
    ASSERT_GE(index, 0) << "no picture";
    ASSERT_LT(index, list.Count());
    EXPECT_FALSE(hint.empty()) << "no hint";
    const Picture p = Look(list, index);
    int opaque = 0, clear = 0;
    Count(p, opaque, clear);
    EXPECT_GE(opaque, 40) << "blank picture";
    if (clear >= 4) ++transparent;
    std::set<COLORREF> colours(p.onWhite.begin(), p.onWhite.end());
    EXPECT_GE(colours.size(), 4u) << "a flat picture";
    auto [it, fresh] = seen.emplace(p.onWhite, command);
    if (!fresh) {
      EXPECT_EQ(it->second, command) << "the same picture as another command";
    }
    shown.insert(command);
    ++checked;
  }
};

// What a picture stands for: an action, or for capture commands their way of
// capturing (commands of one method share its picture).
std::wstring CommandOf(TAction* action, const std::wstring& hint, int index, int count) {
  if (action) return action->Name;
  if (index >= count - 11) return L"capture picture " + std::to_wstring(index);
  return hint;
}

void WalkMenu(IconWalk& walk, TMenuItem& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* it = parent.Items(i);
    if (it->ImageIndex() >= 0) {
      walk.Check(it->ImageIndex(), CommandOf(it->Action(), it->Hint(), it->ImageIndex(), walk.list.Count()),
                 it->Action() ? it->Action()->Hint() : it->Hint());
      walk.shown.insert(it->Caption());
    }
    WalkMenu(walk, *it);
  }
}

struct ToolIconsTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
  }
  void TearDown() override {
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
};

TEST_F(ToolIconsTest, EveryButtonAndMenuItemHasItsOwnPictureAndAHint) {
  InitCaptureSettings(MainForm->Settings.Capture);
  RegisterCaptureHotKeys();
  IconWalk walk(form->ImageList1);
  int buttons = 0;
  for (auto& bar : form->ToolBars) {
    for (int i = 0; i < bar.ButtonCount(); ++i) {
      TToolButton* b = bar.Buttons(i);
      if (b->Style() == TToolButtonStyle::tbsSeparator) continue;
      // Capture buttons without a method are hidden and have no picture.
      if (!b->Visible() && b->ImageIndex() < 0) continue;
      walk.Check(b->ImageIndex(), CommandOf(b->Action(), b->Hint(), b->ImageIndex(), walk.list.Count()),
                 b->Action() ? b->Action()->Hint() : b->Hint());
      ++buttons;
    }
  }
  // The default capture commands and the snapshot, the file, filter, settings, view and mouse bars.
  EXPECT_GE(buttons, 30);
  WalkMenu(walk, form->MainMenu1.Items);
  WalkMenu(walk, form->ImageListPopupMenu.Items);
  EXPECT_GT(walk.checked, buttons);  // the capture menu items have pictures too
  // Commands found only in menus show pictures as well: zoom, help, margin
  // removal, the list pop-up's move and sort items, the file commands and the
  // scanner, and the external applications' settings.
  for (const wchar_t* c : {L"ViewZoom", L"HelpHelp", L"HelpAbout", L"HelpSPIInfo", L"ProcessAutoClip", L"上へ移動",
                           L"下へ移動", L"ソート", L"昇順(&A)", L"降順(&R)", L"FileSaveDir", L"FileOpenDir",
                           L"FileRename", L"FileConvert", L"FileExit1", L"FileTwain", L"OptionExtApplicationAction"})
    EXPECT_EQ(walk.shown.count(c), 1u) << "no picture: " << testing::PrintToString(std::wstring(c));
  // Pictures are masked: most leave the bar's ground around their shape (the
  // filters' sample picture fills its square).
  EXPECT_GE(walk.transparent * 2, walk.checked);
  UnregisterCaptureHotKeys();
}

TEST_F(ToolIconsTest, CaptureMethodsHaveTheirOwnPicturesAndScrollingIsMarked) {
  InitCaptureSettings(MainForm->Settings.Capture);
  RegisterCaptureHotKeys();
  const int n = form->ImageList1.Count();
  ASSERT_GE(n, 11);
  // Method 0 ("unused") is empty; methods 1 to 9 are distinct pictures.
  int opaque = 0, clear = 0;
  Count(Look(form->ImageList1, n - 10), opaque, clear);
  EXPECT_EQ(opaque, 0);
  std::set<std::vector<COLORREF>> methods;
  for (int m = 1; m <= 9; ++m) {
    const Picture p = Look(form->ImageList1, n - 10 + m);
    Count(p, opaque, clear);
    EXPECT_GE(opaque, 40) << m;
    EXPECT_GE(clear, 4) << m;
    methods.insert(p.onWhite);
  }
  EXPECT_EQ(methods.size(), 9u);
  // A command that captures by scrolling shows the scroll picture, not its method's.
  ASSERT_GE(form->ScrollCaptureIcon, 0);
  EXPECT_LT(form->ScrollCaptureIcon, n - 10);
  bool sawScroll = false, sawPlain = false;
  for (int i = 0; i < 12; ++i) {
    const TCaptureSet& r = MainForm->Settings.Capture.CaptureSettings[i];
    if (r.Method == 0) continue;
    const int icon = form->CaptureButtons[static_cast<size_t>(i)]->ImageIndex();
    if (r.ScrollMethod != smNone) {
      EXPECT_EQ(icon, form->ScrollCaptureIcon) << i;
      sawScroll = true;
    } else {
      EXPECT_EQ(icon, n - 10 + r.Method) << i;
      sawPlain = true;
    }
  }
  EXPECT_TRUE(sawScroll);
  EXPECT_TRUE(sawPlain);
  UnregisterCaptureHotKeys();
  // A stored scroll method that names no method scrolls nothing: the command
  // shows its method's picture, as with the default (no scrolling).
  for (int i = 0; i < 12; ++i) {
    TCaptureSet& r = MainForm->Settings.Capture.CaptureSettings[i];
    if (r.Method < cmPrimaryScreen || r.Method > cmDesktop) continue;
    const uint8_t kept = r.ScrollMethod;
    for (int odd : {4, 9, 255}) {
      r.ScrollMethod = static_cast<uint8_t>(odd);
      RegisterCaptureHotKeys();
      EXPECT_EQ(form->CaptureButtons[static_cast<size_t>(i)]->ImageIndex(), n - 10 + r.Method) << i << " " << odd;
      UnregisterCaptureHotKeys();
    }
    r.ScrollMethod = kept;
  }
  // A stored method that names none in its low seven bits leaves the command
  // as the default method 0 does: item disabled, button hidden, no hot key.
  TCaptureSet& r = MainForm->Settings.Capture.CaptureSettings[0];
  const TCaptureSet kept = r;
  r.Key = static_cast<TShortCut>(scCtrl | VK_F11);
  struct State {
    bool Enabled, Visible, KeyFree;
    int Image;
    std::wstring Hint;
    bool operator==(const State&) const = default;
  };
  auto state = [&](int method) {
    r.Method = static_cast<uint8_t>(method);
    RegisterCaptureHotKeys();
    State s{form->C1->Items(0)->Enabled(), form->CaptureButtons[0]->Visible(), false,
            form->CaptureButtons[0]->ImageIndex(), form->CaptureButtons[0]->Hint()};
    s.KeyFree = RegisterHotKey(nullptr, 0xBF00, MOD_CONTROL, VK_F11) != FALSE;
    if (s.KeyFree) UnregisterHotKey(nullptr, 0xBF00);
    UnregisterCaptureHotKeys();
    return s;
  };
  const State unused = state(cmUnused);
  EXPECT_FALSE(unused.Enabled);
  EXPECT_FALSE(unused.Visible);
  EXPECT_TRUE(unused.KeyFree);
  EXPECT_FALSE(state(cmPrimaryScreen).KeyFree);  // a command in use holds its key
  for (int odd : {10, 127, 128, 255}) EXPECT_TRUE(state(odd) == unused) << odd;
  r = kept;
}

struct NoPages : TPrintPreviewHost {
  TBitmap bmp;
  int SelectedCount() override { return 0; }
  int SelectedItem(int) override { return -1; }
  TGraphic& Picture(int) override { return bmp; }
  int32_t Scale(int) override { return 100; }
  void SetScale(int, int32_t) override {}
  std::wstring Name(int) override { return L""; }
  void UpdateImage(int) override {}
};

TEST(ToolIcons, PreviewButtonsHaveDistinctPicturesAndHints) {
  GetApplication()->Initialize();
  NoPages host;
  const TFormatOptions fmt;
  TPreviewFrm preview(nullptr, host, fmt);
  IconWalk walk(preview.ImageList1);
  for (int i = 0; i < preview.ToolBar1.ButtonCount(); ++i) {
    TToolButton* b = preview.ToolBar1.Buttons(i);
    if (b->Style() == TToolButtonStyle::tbsSeparator) continue;
    walk.Check(b->ImageIndex(), b->Caption(), b->Hint());
  }
  EXPECT_EQ(walk.checked, 4);
}

TEST(ToolIcons, UnknownNamesGiveNoPictureAndEveryNameIsUnique) {
  TImageList list(16, 16);
  EXPECT_EQ(AddToolIcon(list, "NoSuchCommand"), -1);
  const std::vector<std::string> names = ToolIconNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  TImageList big(32, 32);
  EXPECT_EQ(AddToolIcon(big, "FileOpen"), -1);  // the pictures are 16 x 16 only
}

}  // namespace
