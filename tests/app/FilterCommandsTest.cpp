// The image filters on the real main window, in-process: the "加工" menu, the
// list pop-up's sub-menu, the picture pop-up's twins and the tool bar in their
// orders; the actions enable with a selection; a filter on the target
// rectangle changes only that rectangle of the entry and of the view on the
// screen; status text, progress bar and the unsaved mark follow; a failure
// leaves no trace and reaches the error message; the colour count's message.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

// Status-bar texts of panel 0 as the window receives them (SB_SETTEXTW).
std::vector<std::wstring>* StatusLog = nullptr;
HWND StatusWindow = nullptr;
LRESULT CALLBACK RecordStatus(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && StatusLog) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (m->hwnd == StatusWindow && m->message == SB_SETTEXTW && LOBYTE(m->wParam) == 0)
      StatusLog->push_back(m->lParam ? reinterpret_cast<const wchar_t*>(m->lParam) : L"");
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TMenuItem* Child(TMenuItem& parent, const std::wstring& caption) {
  for (int i = 0; i < parent.Count(); ++i)
    if (parent.Items(i)->Caption() == caption) return parent.Items(i);
  return nullptr;
}

// Captions of a menu, separators as "-".
std::vector<std::wstring> Captions(TMenuItem& menu) {
  std::vector<std::wstring> out;
  for (int i = 0; i < menu.Count(); ++i) {
    TMenuItem* it = menu.Items(i);
    out.push_back(it->Action() ? it->Action()->Caption() : it->Caption());
  }
  return out;
}

// Pixel (x, y) is RGB(2x, 3y, 100): no two pixels of a 100 x 80 picture alike.
std::unique_ptr<TDwDIB> Gradient(int w, int h) { return GradientPicture(w, h, 2, 3, 100); }

// The screen under the picture view's image, w x h pixels, as COLORREFs.
std::vector<COLORREF> Screenshot(TMainForm& form, int w, int h) {
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  GetApplication()->ProcessMessages();
  POINT origin{form.Image1.Left(), form.Image1.Top()};
  ClientToScreen(form.ImageViewScrollBox.Handle(), &origin);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, section);
  BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  std::vector<COLORREF> out(size_t(w) * h);
  const auto* px = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < out.size(); ++i) out[i] = RGB(px[i * 4 + 2], px[i * 4 + 1], px[i * 4]);
  SelectObject(mem, old);
  DeleteObject(section);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

struct FilterCommands : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    form->Settings.Capture.ImgNameFormat = L"'Auto'%I";
    form->Show();
    SetForegroundWindow(form->Handle());
    GetApplication()->ProcessMessages();
    StatusWindow = form->StatusBar.Handle();
    StatusLog = &status;
    hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordStatus, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook);
    StatusLog = nullptr;
    MessageBoxHook = nullptr;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void Select(const std::vector<int>& items) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) {
      bool on = false;
      for (int i : items) on = on || i == k;
      form->ImageListLView.Item(k)->SetSelected(on);
    }
    GetApplication()->ProcessMessages();
  }
  TAction* Action(const wchar_t* name) {
    for (TAction* a : form->ProcessActions)
      if (a->Name == name) return a;
    ADD_FAILURE() << "no action";
    return nullptr;
  }
  TMenuItem& PictureFilters() { return *Child(form->PopupMenu2.Items, L"画像加工(&E)"); }
  // Runs a command the way the window does: through its window procedure, whose
  // barrier turns an error into the application's message.
  void Command(UINT id) { SendMessageW(form->Handle(), WM_COMMAND, id, 0); }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  std::vector<std::wstring> status;
  HHOOK hook = nullptr;
};

TEST_F(FilterCommands, MenusSubMenusAndToolBarInTheirOrders) {
  const std::vector<std::wstring> menu = {L"XOR(&X)",
                                          L"ソフトネス(&B)",
                                          L"ソフトネス強(&S)",
                                          L"シャープネス(&H)",
                                          L"シャープネス強(&K)",
                                          L"輪郭抽出(&O)",
                                          L"グレースケール(&G)",
                                          L"セピア調(&P)",
                                          L"エンボス(&N)",
                                          L"メディアンフィルタ(&F)",
                                          L"インターレス解除(&D)",
                                          L"モザイク(&I)",
                                          L"色変換(&C)",
                                          L"-",
                                          L"上下反転(&V)",
                                          L"左右反転(&M)",
                                          L"右90°回転(&R)",
                                          L"左90°回転(&L)",
                                          L"-",
                                          L"リサイズ"};
  EXPECT_EQ(Captions(*Child(form->MainMenu1.Items, L"加工(&P)")), menu);
  EXPECT_EQ(Captions(*Child(form->ImageListPopupMenu.Items, L"画像加工(&E)")), menu);
  const std::vector<std::wstring> twins = {L"XOR(&X)",
                                           L"ソフトネス(&B)",
                                           L"ソフトネス強(&S)",
                                           L"シャープネス(&H)",
                                           L"シャープネス強(&K)",
                                           L"輪郭抽出(&O)",
                                           L"グレースケール(&G)",
                                           L"セピア調(&P)",
                                           L"エンボス(&N)",
                                           L"メディアンフィルタ(&F)",
                                           L"デジタイズスムーサ(&D)",
                                           L"モザイク(&I)",
                                           L"色変換(&C)",
                                           L"-",
                                           L"上下反転(&V)",
                                           L"左右反転(&M)",
                                           L"右90°回転(R)",
                                           L"左90°回転(&L)",
                                           L"-",
                                           L"リサイズ"};
  EXPECT_EQ(Captions(PictureFilters()), twins);
  // Margin removal at the top level of both pop-ups, the colour count in the picture's.
  TMenuItem* listClip = nullptr;
  for (int i = 0; i < form->ImageListPopupMenu.Items.Count(); ++i)
    if (form->ImageListPopupMenu.Items.Items(i)->Action() == Action(L"ProcessAutoClip"))
      listClip = form->ImageListPopupMenu.Items.Items(i);
  EXPECT_NE(listClip, nullptr);
  EXPECT_NE(Child(form->PopupMenu2.Items, L"余白除去(&U)"), nullptr);
  EXPECT_NE(Child(form->PopupMenu2.Items, L"使用色数カウント(&S)"), nullptr);
  // The tool bar: the menu's order with rotate left before rotate right.
  std::vector<std::wstring> bar;
  for (int i = 0; i < form->ToolBars[1].ButtonCount(); ++i) {
    TToolButton* b = form->ToolBars[1].Buttons(i);
    bar.push_back(b->Style() == TToolButtonStyle::tbsSeparator ? L"-" : (b->Action() ? b->Action()->Caption() : L"?"));
  }
  std::vector<std::wstring> wantBar = menu;
  std::swap(wantBar[16], wantBar[17]);
  EXPECT_EQ(bar, wantBar);
}

TEST_F(FilterCommands, ActionsEnableWithASelection) {
  for (TAction* a : form->ProcessActions) EXPECT_FALSE(a->Enabled()) << rtl::WideToUtf8(a->Name);
  form->AppendImage(SolidPicture(8, 8, RGB(1, 2, 3)), L"a", 0);
  Select({});
  for (TAction* a : form->ProcessActions) EXPECT_FALSE(a->Enabled()) << rtl::WideToUtf8(a->Name);
  Select({0});
  for (TAction* a : form->ProcessActions) EXPECT_TRUE(a->Enabled()) << rtl::WideToUtf8(a->Name);
  for (int i = 0; i < form->ToolBars[1].ButtonCount(); ++i) {
    TToolButton* b = form->ToolBars[1].Buttons(i);
    if (b->Style() != TToolButtonStyle::tbsSeparator) {
      EXPECT_TRUE(b->Enabled()) << i;
    }
  }
}

TEST_F(FilterCommands, TwinOnTheTargetRectangleChangesOnlyThatRectangleOnScreen) {
  const int w = 100, h = 80;
  form->AppendImage(Gradient(w, h), L"shot", 0);
  form->Store[0].Saved = 1;
  Select({0});
  ASSERT_EQ(form->DisplayedIndex, 0);
  const std::vector<COLORREF> before = Screenshot(*form, w, h);
  // The view shows the picture 1:1.
  ASSERT_EQ(before[size_t(5 * w + 7)], RGB(14, 15, 100));
  // A selection on the displayed entry is the target rectangle.
  const RECT sel{20, 10, 59, 49};
  form->SelRect = sel;
  form->SelValid = true;
  form->SelSerial = form->Store[0].Serial;
  TMenuItem* twin = Child(PictureFilters(), L"XOR(&X)");
  ASSERT_NE(twin, nullptr);
  status.clear();
  Command(twin->Command());
  EXPECT_EQ(form->Store[0].Saved, 0);
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status.front(), L"\"shot\"をXOR処理しています...");
  EXPECT_EQ(status.back(), L"");
  EXPECT_FALSE(form->ProgressBar1.Visible());
  // The selection frame is drawn over the view; compare the pixels away from its edges.
  form->SelValid = false;
  form->UpdateSelShape();
  const std::vector<COLORREF> after = Screenshot(*form, w, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= sel.left && x <= sel.right && y >= sel.top && y <= sel.bottom;
      const COLORREF b = before[size_t(y * w + x)];
      const COLORREF want = inside ? (b ^ 0xFFFFFF) : b;
      const COLORREF stored = static_cast<COLORREF>(form->Store[0].Image->Pixels(x, y));
      if ((after[size_t(y * w + x)] != want || stored != want) && ++wrong < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": screen " << std::hex << after[size_t(y * w + x)] << " stored "
                      << stored << " want " << want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(FilterCommands, ActionRunsOnEverySelectedEntryWithTheWholePicture) {
  form->AppendImage(SolidPicture(6, 4, RGB(10, 20, 30)), L"a", 0);
  form->AppendImage(SolidPicture(6, 4, RGB(10, 20, 30)), L"b", 0);
  form->AppendImage(SolidPicture(6, 4, RGB(10, 20, 30)), L"c", 0);
  for (int i = 0; i < 3; ++i) form->Store[i].Saved = 1;
  Select({0, 2});
  status.clear();
  ASSERT_TRUE(Action(L"ProcessShift")->Execute());
  // R' = B, G' = R, B' = G.
  for (int i : {0, 2}) {
    EXPECT_EQ(form->Store[i].Image->Pixels(5, 3), static_cast<TColor>(RGB(30, 10, 20))) << i;
    EXPECT_EQ(form->Store[i].Saved, 0);
  }
  EXPECT_EQ(form->Store[1].Image->Pixels(5, 3), static_cast<TColor>(RGB(10, 20, 30)));
  EXPECT_EQ(form->Store[1].Saved, 1);
  const std::vector<std::wstring> want = {L"\"a\"を色変換しています...", L"", L"\"c\"を色変換しています...", L""};
  EXPECT_EQ(status, want);
  // Rotation: the whole picture, the list shows the new size.
  ASSERT_TRUE(Action(L"ProcessRotateRight")->Execute());
  EXPECT_EQ(form->Store[0].Image->Width(), 4);
  EXPECT_EQ(form->ImageListLView.Item(2)->SubItem(1), L"4x6");
}

TEST_F(FilterCommands, FailureLeavesNoProgressNoStatusAndShowsTheError) {
  // A run-length picture cannot be mirrored pixel by pixel.
  auto rle = SolidPicture(16, 16, RGB(255, 255, 255));
  rle->SetPixelFormat(dpf8Bit);
  rle->SetPixelFormat(dpf8BitRLE);
  form->AppendImage(std::move(rle), L"rle", 0);
  form->Store[0].Saved = 1;
  Select({0});
  std::wstring shown;
  bool barDuringMessage = true;
  std::wstring statusDuringMessage = L"?";
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    shown = text;
    barDuringMessage = form->ProgressBar1.Visible();
    statusDuringMessage = form->StatusBar.PanelText(0);
    return IDOK;
  };
  Command(Child(PictureFilters(), L"左右反転(&M)")->Command());
  EXPECT_EQ(shown, L"TDwDIB.GetPixels: Bad DIB Type");
  EXPECT_FALSE(barDuringMessage);
  EXPECT_EQ(statusDuringMessage, L"");
  EXPECT_EQ(form->Store[0].Image->PixelFormat(), dpf8BitRLE);
  EXPECT_EQ(form->Store[0].Saved, 1);
}

TEST_F(FilterCommands, ColourCountShowsItsMessageAndKeepsTheEntry) {
  auto pic = SolidPicture(10, 10, RGB(0, 0, 0));
  pic->MakeUnique();
  for (int x = 0; x < 10; x += 2) pic->SetPixels(x, 3, static_cast<TColor>(RGB(255, 255, 255)));
  form->AppendImage(std::move(pic), L"bw", 0);
  form->Store[0].Saved = 1;
  Select({0});
  std::wstring shown;
  UINT flags = 0;
  MessageBoxHook = [&](const std::wstring& text, UINT f) {
    shown = text;
    flags = f;
    return IDOK;
  };
  Command(Child(form->PopupMenu2.Items, L"使用色数カウント(&S)")->Command());
  EXPECT_EQ(shown, L"使用色数：2色");
  EXPECT_EQ(flags & 0xF, UINT(MB_OK));
  EXPECT_EQ(flags & MB_ICONMASK, 0u);
  EXPECT_EQ(form->Store[0].Saved, 1);
}

// A palette picture of W x H in Bits bits: a margin of 3 pixels of index 0
// around a body whose index at (x, y) is (x * 7 + y * 3) % (colours - 1) + 1,
// with colour table entry i = RGB(i, 255 - i, i * 37) (close colours, that a
// quantiser would not keep as they are).
std::unique_ptr<TDwDIB> PalettePicture(int w, int h, int bits) {
  auto dib = std::make_unique<TDwDIB>();
  dib->SetBitCount(bits);
  dib->SetWidth(w);
  dib->SetHeight(h);
  dib->MakeUnique();
  const int colours = 1 << bits;
  for (int i = 0; i < colours; ++i)
    dib->DIB().Infos.Colors[i] = RGBQUAD{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i), 0};
  dib->DIB().PaletteChanged();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool margin = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      dib->SetPixels(x, y, static_cast<TColor>(margin ? 0 : (x * 7 + y * 3) % (colours - 1) + 1));
    }
  return dib;
}

// The margin removal and the double-click crop cut a palette picture in its
// own format: the colour table stays and each kept pixel keeps its index, so
// both give the cut of the original.
TEST_F(FilterCommands, CropsKeepAPalettePicturesIndicesAndColours) {
  struct Case {
    int Bits;
    TDwPixelFormat Format, Cropped;
    bool MarginRemoval;  // a run-length packed picture cannot be read pixel by pixel
  };
  const Case cases[] = {{8, dpf8Bit, dpf8Bit, true},
                        {4, dpf4Bit, dpf4Bit, true},
                        {1, dpf1Bit, dpf1Bit, true},
                        {8, dpf8BitRLE, dpf8Bit, false}};
  const int w = 23, h = 17;
  const RECT body{3, 3, w - 4, h - 4};  // inclusive
  MessageBoxHook = [](const std::wstring& text, UINT) {
    ADD_FAILURE() << rtl::WideToUtf8(text);
    return IDOK;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bits);
    const std::unique_ptr<TDwDIB> original = PalettePicture(w, h, c.Bits);
    for (bool byMargins : {true, false}) {
      if (byMargins && !c.MarginRemoval) continue;
      SCOPED_TRACE(byMargins ? "margin removal" : "double-click crop");
      auto pic = std::make_unique<TDwDIB>();
      pic->Assign(original.get());
      pic->MakeUnique();
      if (c.Format != pic->PixelFormat()) pic->SetPixelFormat(c.Format);
      ASSERT_EQ(pic->PixelFormat(), c.Format);
      form->AppendImage(std::move(pic), L"p", 0);
      const int k = form->Store.Count() - 1;
      Select({k});
      form->ShowCurrentImage();
      if (byMargins) {
        Command(Child(form->PopupMenu2.Items, L"余白除去(&U)")->Command());
      } else {
        // The selection as the user drew it, then a double click inside it.
        form->SelRect = body;
        form->SelValid = true;
        form->SelSerial = form->Store[k].Serial;
        form->UpdateSelShape();
        const int x = form->Shape1.Left() + 2, y = form->Shape1.Top() + 2;
        SendMessageW(form->ImageViewScrollBox.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
        EXPECT_FALSE(form->SelValid);
      }
      TDwDIB& got = *form->Store[k].Image;
      EXPECT_EQ(got.PixelFormat(), c.Cropped);
      ASSERT_EQ(got.Width(), body.right - body.left + 1);
      ASSERT_EQ(got.Height(), body.bottom - body.top + 1);
      const TDwDIB& plain = got;
      for (int i = 0; i < (1 << c.Bits); ++i) {
        const RGBQUAD a = plain.DIB().Infos.Colors[i], b = original->DIB().Infos.Colors[i];
        ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << "entry " << i;
      }
      int wrong = 0;
      for (int y = 0; y < plain.Height(); ++y)
        for (int x = 0; x < plain.Width(); ++x)
          wrong += plain.Pixels(x, y) != original->Pixels(x + body.left, y + body.top);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(FilterCommands, MarginRemovalCropsTheDisplayedEntryAndResizeTakesTheZoom) {
  auto pic = SolidPicture(40, 30, RGB(255, 255, 255));
  pic->MakeUnique();
  for (int y = 10; y <= 19; ++y)
    for (int x = 5; x <= 24; ++x) pic->SetPixels(x, y, static_cast<TColor>(RGB(200, 0, 0)));
  form->AppendImage(std::move(pic), L"m", 0);
  form->Store[0].Saved = 1;
  Select({0});
  const int32_t savedRange = MainForm->Settings.App.AutoClipRange;
  MainForm->Settings.App.AutoClipRange = 2;
  Command(Child(form->PopupMenu2.Items, L"余白除去(&U)")->Command());
  MainForm->Settings.App.AutoClipRange = savedRange;
  EXPECT_EQ(form->Store[0].Image->Width(), 24);   // 3..26
  EXPECT_EQ(form->Store[0].Image->Height(), 14);  // 8..21
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(1), L"24x14");
  EXPECT_EQ(form->Store[0].Saved, 0);
  EXPECT_EQ(form->Image1.Width(), 24);
  // Resize to the entry's zoom: 50 % of 24 x 14, then the zoom is 100 %.
  form->SetZoomOfDisplayed(50);
  Command(Child(PictureFilters(), L"リサイズ")->Command());
  EXPECT_EQ(form->Store[0].Image->Width(), 12);
  EXPECT_EQ(form->Store[0].Image->Height(), 7);
  EXPECT_EQ(form->Store[0].Scale, 100);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(3), L"100%");
}

// A settings file's resize method that names no method (kept as stored)
// resizes as the default method does: the entry gets the size and pixels of
// the default's resize, is marked unsaved and is at 100 % again.
TEST_F(FilterCommands, AStoredResizeMethodWithoutAMethodResizesAsTheDefault) {
  const int methods[] = {3, 200};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(methods[m]);
    // Entry a with the stored number, entry b with the default of a file without the key.
    const int a = 2 * m, b = a + 1;
    for (int k : {a, b}) {
      form->AppendImage(Gradient(30, 20), L"r", 0);
      form->Store[k].Saved = 1;
    }
    for (int k : {a, b}) {
      WriteBytes(settings.Name(), k == a ? "[Filter]\r\nResizeMethod=" + std::to_string(methods[m]) + "\r\n" : "");
      LoadSettings(settings.Name(), form->Settings);
      Select({k});
      form->SetZoomOfDisplayed(50);
      ASSERT_TRUE(Action(L"ProcessResize")->Execute());
    }
    for (int k : {a, b}) {
      EXPECT_EQ(form->Store[k].Image->Width(), 15) << k;
      EXPECT_EQ(form->Store[k].Image->Height(), 10) << k;
      EXPECT_EQ(form->Store[k].Saved, 0) << k;
      EXPECT_EQ(form->Store[k].Scale, 100) << k;
      EXPECT_EQ(form->ImageListLView.Item(k)->SubItem(1), L"15x10") << k;
      EXPECT_EQ(form->ImageListLView.Item(k)->SubItem(3), L"100%") << k;
    }
    int differ = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 15; ++x) differ += form->Store[a].Image->Pixels(x, y) != form->Store[b].Image->Pixels(x, y);
    EXPECT_EQ(differ, 0);
  }
  form->Settings.App = TAppOptions{};
}

}  // namespace
