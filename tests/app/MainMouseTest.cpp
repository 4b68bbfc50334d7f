// The main window's mouse paths with window messages as the system sends
// them (select drag, the shape's hit zones, double-click crop), the list
// pop-up's enabling, the 256-colour display path (on an 8-bit display only)
// and a thumbnail rebuild that cannot fit.
#include <gtest/gtest.h>

#include <cstring>

#include "app/main/Main.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

struct MainMouse : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    form->Show();
    box = form->ImageViewScrollBox.Handle();
  }
  void TearDown() override {
    ClipCursor(nullptr);
    MessageBoxHook = nullptr;
    MainForm->Settings.App.ThumbnailSize = 64;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void Select(int i) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) form->ImageListLView.Item(k)->SetSelected(k == i);
  }
  // A mouse message at scroll-box client point (x, y), with the cursor there
  // as the system would have it.
  void Mouse(UINT msg, int x, int y, WPARAM keys) {
    POINT p{x, y};
    ClientToScreen(box, &p);
    SetCursorPos(p.x, p.y);
    SendMessageW(box, msg, keys, MAKELPARAM(x, y));
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(WM_MOUSEMOVE, x0, y0, 0);
    Mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, (x0 + x1) / 2, (y0 + y1) / 2, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x1, y1, 0);
  }
  RECT ShapeBounds() {
    return RECT{form->Shape1.Left(), form->Shape1.Top(), form->Shape1.Left() + form->Shape1.Width(),
                form->Shape1.Top() + form->Shape1.Height()};
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  HWND box = nullptr;
};

void ExpectRect(const RECT& r, int l, int t, int rr, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

TEST_F(MainMouse, SelectDragShapeZonesAndDoubleClickCrop) {
  form->AppendImage(SolidPicture(160, 120, RGB(0, 128, 255)), L"pick", 0);
  Select(0);
  ASSERT_EQ(form->DisplayedIndex, 0);
  ASSERT_EQ(form->Image1.Left(), 0);
  ASSERT_EQ(form->Image1.Top(), 0);
  form->ToolButton40->Click();
  ASSERT_EQ(form->MouseMode, 0);

  // A click without dragging leaves no selection and panel 1 empty.
  Mouse(WM_LBUTTONDOWN, 30, 30, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 30, 30, 0);
  EXPECT_FALSE(form->SelValid);
  EXPECT_EQ(form->StatusBar.PanelText(1), L"");

  // Up and to the left: shown normalised while the button is held.
  Mouse(WM_LBUTTONDOWN, 50, 60, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 30, 40, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 10, 20, MK_LBUTTON);
  EXPECT_EQ(form->StatusBar.PanelText(1), L"(10,20) > (50,60)");
  EXPECT_TRUE(form->SelValid);
  ExpectRect(ShapeBounds(), 10, 20, 51, 61);
  Mouse(WM_LBUTTONUP, 10, 20, 0);
  EXPECT_EQ(form->StatusBar.PanelText(1), L"");
  ExpectRect(form->SelRect, 10, 20, 50, 60);

  // The bottom-right corner (zone 7) resizes.
  Drag(50, 60, 70, 80);
  ExpectRect(ShapeBounds(), 10, 20, 71, 81);
  ExpectRect(form->SelRect, 10, 20, 70, 80);
  // The inside (zone 0) moves.
  Drag(40, 50, 45, 47);
  ExpectRect(ShapeBounds(), 15, 17, 76, 78);
  ExpectRect(form->SelRect, 15, 17, 75, 77);
  // The top edge (zone 1) dragged above the picture stops at its top; the height grows by as much.
  Drag(40, 17, 40, -10);
  ExpectRect(ShapeBounds(), 15, 0, 76, 78);
  ExpectRect(form->SelRect, 15, 0, 75, 77);
  // The right edge (zone 4) stops at the picture's right edge.
  Drag(75, 40, 400, 40);
  ExpectRect(ShapeBounds(), 15, 0, 160, 78);
  ExpectRect(form->SelRect, 15, 0, 159, 77);
  EXPECT_FALSE(form->Shape1.Dragging());

  // A double click inside crops the entry to the selection and marks it unsaved.
  MainForm->Store[0].Saved = 1;
  Mouse(WM_LBUTTONDOWN, 60, 40, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 60, 40, 0);
  Mouse(WM_LBUTTONDBLCLK, 60, 40, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 60, 40, 0);
  EXPECT_EQ(MainForm->Store[0].Image->Width(), 145);
  EXPECT_EQ(MainForm->Store[0].Image->Height(), 78);
  EXPECT_EQ(MainForm->Store[0].Saved, 0);
  EXPECT_FALSE(form->SelValid);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(1), L"145x78");
  EXPECT_EQ(form->Image1.Width(), 145);
}

TEST_F(MainMouse, SelectDragAtZoomAndScrollMode) {
  form->AppendImage(SolidPicture(300, 300, RGB(9, 9, 9)), L"z", 0);
  Select(0);
  form->SetZoomOfDisplayed(200);
  form->ToolButton40->Click();
  // Client (40, 50) at 200 % is picture point (20, 25); beyond the picture clamps.
  Mouse(WM_LBUTTONDOWN, 40, 50, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 650, 650, MK_LBUTTON);
  EXPECT_EQ(form->StatusBar.PanelText(1), L"(20,25) > (299,299)");
  Mouse(WM_LBUTTONUP, 650, 650, 0);
  ExpectRect(ShapeBounds(), 40, 50, 600, 600);
  // Scroll mode: dragging moves the view, the selection stays.
  form->ToolButton45->Click();
  ASSERT_EQ(form->MouseMode, 1);
  Mouse(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 10, 15, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 10, 15, 0);
  EXPECT_EQ(form->ImageViewScrollBox.HorzPosition(), 10);
  EXPECT_EQ(form->ImageViewScrollBox.VertPosition(), 5);
  ExpectRect(form->SelRect, 20, 25, 299, 299);
  // The shape follows the scrolled picture.
  ExpectRect(ShapeBounds(), 30, 45, 590, 595);
}

// At 0 % the entry shows at zero size; nothing on the way divides by the
// zoom: the view, the selection shape, and the mouse in both modes, also when
// the zoom drops to 0 while the button is held on the picture or the shape.
TEST_F(MainMouse, ZeroZoomShowsNothingAndTheMouseChangesNothing) {
  form->AppendImage(SolidPicture(120, 90, RGB(40, 80, 120)), L"zero", 0);
  Select(0);
  form->ToolButton40->Click();
  Drag(10, 20, 50, 60);
  ASSERT_TRUE(form->SelValid);
  ExpectRect(form->SelRect, 10, 20, 50, 60);
  form->SetZoomOfDisplayed(0);
  EXPECT_EQ(MainForm->Store[0].Scale, 0);
  EXPECT_EQ(form->DisplayedIndex, 0);
  EXPECT_EQ(form->Image1.Width(), 0);
  EXPECT_EQ(form->Image1.Height(), 0);
  ExpectRect(ShapeBounds(), 0, 0, 0, 0);
  // Drags over the empty view, in both modes.
  for (int mode : {0, 1}) {
    (mode == 0 ? form->ToolButton40 : form->ToolButton45)->Click();
    Drag(5, 5, 70, 80);
    Drag(0, 0, 0, 0);
    EXPECT_EQ(form->StatusBar.PanelText(1), L"") << mode;
    EXPECT_EQ(form->ImageViewScrollBox.HorzPosition(), 0) << mode;
    EXPECT_EQ(form->ImageViewScrollBox.VertPosition(), 0) << mode;
  }
  ExpectRect(form->SelRect, 10, 20, 50, 60);
  EXPECT_TRUE(form->SelValid);

  // The shape held while the zoom drops to 0: its release leaves the selection.
  form->SetZoomOfDisplayed(100);
  ExpectRect(ShapeBounds(), 10, 20, 51, 61);
  Mouse(WM_LBUTTONDOWN, 30, 40, MK_LBUTTON);
  form->SetZoomOfDisplayed(0);
  Mouse(WM_MOUSEMOVE, 35, 45, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 35, 45, 0);
  ExpectRect(form->SelRect, 10, 20, 50, 60);
  EXPECT_EQ(form->Shape1.Width(), 0);
  EXPECT_EQ(form->Shape1.Height(), 0);

  // The picture held while the zoom drops to 0, in both modes.
  for (int mode : {0, 1}) {
    form->SetZoomOfDisplayed(100);
    (mode == 0 ? form->ToolButton40 : form->ToolButton45)->Click();
    Mouse(WM_LBUTTONDOWN, 100, 80, MK_LBUTTON);
    form->SetZoomOfDisplayed(0);
    Mouse(WM_MOUSEMOVE, 20, 10, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 200, 150, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 200, 150, 0);
    EXPECT_FALSE(form->ImageMouseDown) << mode;
    EXPECT_EQ(form->StatusBar.PanelText(1), L"") << mode;
    EXPECT_EQ(form->ImageViewScrollBox.HorzPosition(), 0) << mode;
    EXPECT_EQ(form->ImageViewScrollBox.VertPosition(), 0) << mode;
    EXPECT_EQ(form->Image1.Width(), 0) << mode;
    if (mode == 0) {
      EXPECT_FALSE(form->SelValid);
    }
  }
}

TEST_F(MainMouse, ListPopupEnablesBySelectionAndOnlyCommandsThatRun) {
  TMenuItem& lp = form->ImageListPopupMenu.Items;
  auto item = [&](const std::wstring& caption) -> TMenuItem* {
    for (int i = 0; i < lp.Count(); ++i)
      if (lp.Items(i)->Caption() == caption) return lp.Items(i);
    ADD_FAILURE() << "no item";
    return nullptr;
  };
  TMenuItem* up = item(L"上へ移動");
  TMenuItem* all = item(L"全選択");
  TMenuItem* sort = item(L"ソート");
  TMenuItem* filters = item(L"画像加工(&E)");
  TMenuItem* depth = item(L"色数変更(&H)");
  ASSERT_TRUE(up && all && sort && filters && depth);
  // Give some commands a handler, as their parts do; the others have none yet.
  up->OnClick = [](TObject*) {};
  all->OnClick = [](TObject*) {};
  TAction* gray = form->ProcessActions[6];
  gray->OnExecute = [](TObject*) {};
  auto open = [&] { form->ImageListPopupMenu.OnPopup(&form->ImageListPopupMenu); };

  open();  // empty list
  EXPECT_FALSE(up->Enabled());
  EXPECT_FALSE(all->Enabled());
  EXPECT_FALSE(filters->Enabled());
  form->AppendImage(SolidPicture(8, 8, 0), L"a", 0);
  form->AppendImage(SolidPicture(8, 8, 0), L"b", 0);
  Select(-1);
  open();  // items, none selected
  EXPECT_TRUE(all->Enabled());
  EXPECT_FALSE(up->Enabled());
  EXPECT_FALSE(filters->Enabled());
  EXPECT_FALSE(gray->Enabled());
  Select(1);
  open();  // a selection
  EXPECT_TRUE(up->Enabled());
  EXPECT_TRUE(filters->Enabled());
  EXPECT_TRUE(gray->Enabled());
  EXPECT_TRUE(form->ViewZoom->Enabled());
  // The sort and colour-depth submenus run through their items.
  EXPECT_TRUE(sort->Enabled());
  EXPECT_TRUE(depth->Enabled());
  EXPECT_TRUE(form->ProcessActions[0]->Enabled());  // the filters run
  gray->OnExecute = nullptr;
}

// Runs on an 8-bit display only (tests/e2e/display_8bit.sh starts one).
TEST_F(MainMouse, Display8BitShowsAPalettedCopyAndKeepsTheStore) {
  HDC screen = GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  const bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  const int entries = GetDeviceCaps(screen, SIZEPALETTE);
  ReleaseDC(nullptr, screen);
  if (bits != 8) GTEST_SKIP() << "display has " << bits << " bits";
  EXPECT_TRUE(palette);
  EXPECT_EQ(entries, 256);
  ShowDisplayDepth();
  ASSERT_EQ(DisplayBits, 8);

  // A picture of many colours: the displayed copy is reduced, the stored one is not.
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) bmp.Canvas().SetPixels(x, y, static_cast<TColor>(RGB(x * 4, y * 4, (x + y) * 2)));
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&bmp);
  form->AppendImage(std::move(dib), L"many", 0);
  std::vector<std::vector<PALETTEENTRY>> palettes;
  for (int mode : {1, 2, 0}) {
    MainForm->Settings.App.ViewMode256 = mode;
    Select(-1);
    Select(0);
    ASSERT_EQ(form->DisplayedIndex, 0);
    EXPECT_EQ(MainForm->Store[0].Image->PixelFormat(), dpf24Bit) << mode;
    auto* shown = dynamic_cast<TDwDIB*>(form->Image1.Picture().Graphic());
    ASSERT_NE(shown, nullptr) << mode;
    EXPECT_EQ(shown->Width(), 64);
    if (mode == 0) {
      EXPECT_EQ(shown->PixelFormat(), dpf24Bit);
      continue;
    }
    // 1: dithered to the fixed halftone palette; 2: an optimised palette. Both are 8-bit pictures.
    EXPECT_EQ(shown->PixelFormat(), dpf8Bit) << mode;
    ASSERT_NE(shown->Palette(), nullptr) << mode;
    UINT n = GetPaletteEntries(shown->Palette(), 0, 0, nullptr);
    EXPECT_GT(n, 1u) << mode;
    EXPECT_LE(n, 256u) << mode;
    std::vector<PALETTEENTRY> pe(n);
    GetPaletteEntries(shown->Palette(), 0, n, pe.data());
    palettes.push_back(pe);
  }
  // The fixed palette does not depend on the picture; the optimised one does.
  ASSERT_EQ(palettes.size(), 2u);
  EXPECT_TRUE(palettes[0].size() != palettes[1].size() ||
              memcmp(palettes[0].data(), palettes[1].data(), palettes[0].size() * sizeof(PALETTEENTRY)) != 0);
  MainForm->Settings.App.ViewMode256 = 1;
}

// Thumbnails of 640 pixels for 2048 entries do not fit in the process: the
// switch to the thumbnail view ends in a message, and the program goes on.
TEST_F(MainMouse, HugeThumbnailsEndInAMessage) {
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(16, 12);
  TDwDIB small;
  small.Assign(&bmp);
  form->ImageListLView.BeginUpdate();
  for (int i = 0; i < kMaxImages; ++i) {
    auto d = std::make_unique<TDwDIB>();
    d->Assign(&small);
    form->AppendImage(std::move(d), L"s" + std::to_wstring(i), 0);
  }
  form->ImageListLView.EndUpdate();
  ASSERT_EQ(MainForm->Store.Count(), kMaxImages);
  MainForm->Settings.App.ThumbnailSize = 640;
  std::vector<std::wstring> shown;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    shown.push_back(text);
    return IDOK;
  };
  // The user's path: the view menu's command through the window.
  SendMessageW(form->Handle(), WM_COMMAND, form->S5->Command(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
  // Back to the report view: every entry is listed again.
  MainForm->Settings.App.ThumbnailSize = 64;
  form->Detail1->Click();
  EXPECT_EQ(form->ImageListLView.Count(), kMaxImages);
  EXPECT_EQ(form->ImageListLView.Item(kMaxImages - 1)->Caption(), L"s2047");
}

}  // namespace
