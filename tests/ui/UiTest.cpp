// The window layer under Wine: value setters, the click path through actions,
// modal results, deferred freeing, layout, scrolling, mouse routing to
// windowless controls, menus and shortcuts, list views and status bars.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/ui/ActnList.h"
#include "lib/ui/Application.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"
#include "lib/ui/StdCtrls.h"

namespace {

// Each test gets a fresh 400 by 300 form, made only after the application is initialised; controls
// that a test declares as locals are destroyed when its body ends, which is before TearDown
// destroys the form they were parented to.
struct UiTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TForm>();
    form->SetBounds(10, 10, 400, 300);
  }
  // The form goes first, then pending messages are pumped, so that anything posted during the test
  // or while tearing down (such as a deferred free) is handled before the next test builds its own
  // form.
  void TearDown() override {
    form.reset();
    GetApplication()->ProcessMessages();
  }
  std::unique_ptr<TForm> form;
};

// Each case is checked both ways: the code must print as the given text and the text must read
// back as exactly the same code. The Shift+Ctrl+F4 case fixes the printed order of modifiers as
// Shift, Ctrl, Alt.
TEST(ShortCutText, FixedNamesAndModifierOrder) {
  struct Case {
    TShortCut sc;
    const wchar_t* text;
  } cases[] = {
      {static_cast<TShortCut>(scCtrl | VK_F1), L"Ctrl+F1"},
      {static_cast<TShortCut>(scShift | scCtrl | VK_F4), L"Shift+Ctrl+F4"},
      {static_cast<TShortCut>(scAlt | VK_F1), L"Alt+F1"},
      {VK_NEXT, L"PgDn"},
      {VK_DELETE, L"Del"},
      {static_cast<TShortCut>(scCtrl | VK_UP), L"Ctrl+Up"},
      {static_cast<TShortCut>(scCtrl | 'S'), L"Ctrl+S"},
      {VK_F24, L"F24"},
      {VK_ESCAPE, L"Esc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.sc), c.text);
    // The streamed text is the failing case's name, converted to UTF-8 so that the message can
    // print it.
    EXPECT_EQ(TextToShortCut(c.text), c.sc) << rtl::WideToUtf8(c.text);
  }
  // Modifiers in any order and case read the same.
  EXPECT_EQ(TextToShortCut(L"ctrl+SHIFT+f4"), static_cast<TShortCut>(scShift | scCtrl | VK_F4));
  // An unknown key name makes the whole text read as 0, not as the Alt modifier alone.
  EXPECT_EQ(TextToShortCut(L"Alt+Nothing"), 0);
}

// Setting a value equal to the current one must not raise the change event; only a real change
// does.
TEST_F(UiTest, SettersFireOnlyOnChange) {
  TEdit edit;
  TSpinEdit spin;
  TTrackBar track;
  TCheckBox check;
  edit.SetParent(form.get());
  spin.SetParent(form.get());
  track.SetParent(form.get());
  check.SetParent(form.get());
  // Handles are created before the handlers are attached, so nothing that window creation might
  // send is counted.
  form->HandleNeeded();
  int edits = 0, spins = 0, tracks = 0, checks = 0;
  edit.OnChange = [&](TObject*) { ++edits; };
  spin.OnChange = [&](TObject*) { ++spins; };
  track.OnChange = [&](TObject*) { ++tracks; };
  check.OnClick = [&](TObject*) { ++checks; };
  // The upper end is set high enough that the large value set below is kept as it is; the lower
  // end is the one typed in at the end of the test.
  spin.SetRange(-250, 2000000000);
  track.SetRange(0, 100);

  edit.SetText(L"abc");
  edit.SetText(L"abc");
  spin.SetValue(5);
  spin.SetValue(5);
  spin.SetValue(2000000000);
  track.SetPosition(7);
  track.SetPosition(7);
  check.SetChecked(true);
  check.SetChecked(true);
  // Pumping messages lets any notification that was posted rather than sent arrive before the
  // counts are checked.
  GetApplication()->ProcessMessages();
  EXPECT_EQ(edits, 1);
  // Two changes: 5, then 2000000000; the repeated 5 is not counted.
  EXPECT_EQ(spins, 2);
  EXPECT_EQ(spin.Value(), 2000000000);
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(edit.Text(), L"abc");

  // Typing into the spin edit reaches Value and fires once.
  SetWindowTextW(spin.Handle(), L"-250");
  // Text set straight on the window is how typing reaches the control: Value has to parse it, here
  // the lower bound -250, and the change event fires once more.
  EXPECT_EQ(spin.Value(), -250);
  EXPECT_EQ(spins, 3);
}

TEST_F(UiTest, ClickTakesTheActionPathOnlyWhenEnabled) {
  TActionList actions;
  // The linked menu item and tool button take the caption and hint from the action, as the checks
  // below show.
  TAction* a = actions.Add(L"A", L"Act(&A)", L"", L"short|long", static_cast<TShortCut>(scCtrl | 'S'));
  int runs = 0, direct = 0;
  a->OnExecute = [&](TObject*) { ++runs; };
  TPopupMenu menu;
  TMenuItem* item = menu.Items.Add(L"x");
  // The item's own handler is expected never to run once an action is linked: direct stays 0 to
  // the end.
  item->OnClick = [&](TObject*) { ++direct; };
  item->SetAction(a);
  TToolBar bar;
  bar.SetParent(form.get());
  TToolButton* button = bar.AddButton();
  button->SetAction(a);
  EXPECT_EQ(item->Caption(), L"Act(&A)");
  EXPECT_EQ(button->Hint(), L"short|long");

  item->Click();
  button->Click();
  // Both clicks went to the action's OnExecute rather than to the item's OnClick.
  EXPECT_EQ(runs, 2);
  // Disabling the action disables every control linked to it, and clicks on them then do nothing.
  a->SetEnabled(false);
  EXPECT_FALSE(item->Enabled());
  EXPECT_FALSE(button->Enabled());
  item->Click();
  button->Click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(direct, 0);

  // A shortcut runs the action of the active form only while enabled.
  form->AddActionList(&actions);
  // While the action is disabled the shortcut is not taken and nothing runs; after enabling it,
  // one IsShortCut call runs the action once.
  EXPECT_FALSE(form->IsShortCut(static_cast<TShortCut>(scCtrl | 'S')));
  a->SetEnabled(true);
  EXPECT_TRUE(form->IsShortCut(static_cast<TShortCut>(scCtrl | 'S')));
  EXPECT_EQ(runs, 3);

  // The user's click on the tool button arrives as WM_COMMAND from the bar.
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(button->Command(), BN_CLICKED),
               reinterpret_cast<LPARAM>(bar.Handle()));
  // The form finds the button by the command id in the low word of wParam and takes the same
  // action path as a direct click.
  EXPECT_EQ(runs, 4);
}

// Menu items keep the native menu's check and grey state in step with their own, and opening a
// pop-up raises OnClick of the item that owns it.
TEST_F(UiTest, MenuItemsMirrorStateAndSubmenuOpeningClicksTheParent) {
  TMainMenu menu;
  TMenuItem* file = menu.Items.Add(L"ファイル(&F)");
  TMenuItem* open = file->Add(L"開く");
  TMenuItem* zoom = file->Add(L"表示倍率(&V)");
  zoom->Add(L"100%");
  form->SetMenu(&menu);
  int opened = 0, zoomOpened = 0;
  file->OnClick = [&](TObject*) { ++opened; };
  zoom->OnClick = [&](TObject*) { ++zoomOpened; };
  open->SetChecked(true);
  open->SetEnabled(false);
  // The state is read by command from the pop-up that holds the item, which is the handle of its
  // parent item.
  UINT state = GetMenuState(file->Handle(), open->Command(), MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_CHECKED);
  EXPECT_TRUE(state & MF_GRAYED);
  EXPECT_EQ(open->MenuIndex(), 0);
  EXPECT_EQ(zoom->MenuIndex(), 1);
  // The low word of lParam is the pop-up's position in its parent: the zoom pop-up is item 1 of
  // the file menu, while the file pop-up is item 0 of the bar.
  SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(zoom->Handle()), 1);
  EXPECT_EQ(zoomOpened, 1);
  SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->Handle()), 0);
  EXPECT_EQ(opened, 1);
  // A disabled item does not run from WM_COMMAND either.
  int clicked = 0;
  open->OnClick = [&](TObject*) { ++clicked; };
  // A wParam that is only the command id, with high word 0, is how a menu choice arrives.
  SendMessageW(form->Handle(), WM_COMMAND, open->Command(), 0);
  EXPECT_EQ(clicked, 0);
  open->SetEnabled(true);
  SendMessageW(form->Handle(), WM_COMMAND, open->Command(), 0);
  EXPECT_EQ(clicked, 1);
}

// A 16 x 16 picture: rows 0-3 magenta (made transparent), below them four
// columns of four pixels each in black, blue, red and green; or all white.
HBITMAP StripePicture(bool white = false) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 16;
  // A negative height makes the first row the top one, so p[y * 16 + x] is pixel (x, y).
  bi.bmiHeader.biHeight = -16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const uint32_t stripes[4] = {0x000000, 0x0000FF, 0xFF0000, 0x00FF00};  // 0xRRGGBB
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p[y * 16 + x] = white ? 0xFFFFFF : y < 4 ? 0xFF00FF : stripes[x / 4];
  return bmp;
}

// Picture Index of List drawn on a ground of Ground, as 0xRRGGBB values (W x 16).
std::vector<uint32_t> Drawn(HIMAGELIST list, int index, COLORREF ground) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = -16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH brush = CreateSolidBrush(ground);
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  // ILD_TRANSPARENT lets masked pixels show the ground; drawing the same picture on two grounds
  // tells transparent pixels (they differ) from opaque ones (they match).
  ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
  // GDI may batch drawing, so it is flushed before the DIB memory is read directly.
  GdiFlush();
  std::vector<uint32_t> px(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 256);
  // Only colour is compared: the top byte, which GDI drawing does not keep as colour, is cleared.
  for (auto& v : px) v &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return px;
}

// True when all three channels are equal: 0x808080 is grey, 0x808081 is not.
bool IsGrey(uint32_t c) { return (c >> 16 & 0xFF) == (c >> 8 & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF); }

TEST_F(UiTest, DisabledPicturesAreGreyedFormsKeptInStepWithTheList) {
  TImageList list(16, 16);
  HBITMAP stripes = StripePicture();
  // Magenta becomes the mask, so the top four rows turn transparent; the first picture gets index
  // 0.
  ASSERT_EQ(list.AddMasked(stripes, RGB(255, 0, 255)), 0);
  // The disabled list is a separate image list that the control keeps holding the same pictures as
  // its own.
  HIMAGELIST disabled = list.DisabledHandle();
  ASSERT_EQ(ImageList_GetImageCount(disabled), 1);
  const auto onWhite = Drawn(disabled, 0, RGB(255, 255, 255)), onBlack = Drawn(disabled, 0, 0);
  // The transparent rows stay transparent; the stripes become greys whose
  // order is that of their brightness (black < blue < red < green), so the
  // shape can still be told, and none keeps its colour.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(onWhite[i], 0xFFFFFFu) << i;
    EXPECT_EQ(onBlack[i], 0u) << i;
  }
  uint32_t previous = 0;
  for (int s = 0; s < 4; ++s) {
    // Row 8, column s * 4 + 1 lies inside stripe s, whose columns are 4s to 4s+3; for s = 2 that
    // is index 137, in the red stripe.
    const uint32_t c = onWhite[8 * 16 + s * 4 + 1];
    EXPECT_TRUE(IsGrey(c)) << std::hex << c;
    // The same value on black shows that the stripe pixel is opaque.
    EXPECT_EQ(onBlack[8 * 16 + s * 4 + 1], c);
    if (s > 0) {
      // The channels of a grey are equal, so comparing the blue byte compares brightness; each
      // stripe must be strictly lighter than the one before.
      EXPECT_GT(c & 0xFF, previous & 0xFF) << s;
    }
    previous = c;
  }
  // Pictures added and removed later are followed.
  HBITMAP white = StripePicture(true);
  // Added without a mask at index 1; the disabled list follows at once and holds two pictures.
  ASSERT_EQ(list.Add(white), 1);
  DeleteObject(white);
  ASSERT_EQ(ImageList_GetImageCount(disabled), 2);
  // White drawn on a black ground stays white, so the pixel is both opaque and unchanged by
  // greying.
  EXPECT_EQ(Drawn(disabled, 1, 0)[0], 0xFFFFFFu);  // white stays white and is opaque
  list.Delete(1);
  ASSERT_EQ(ImageList_GetImageCount(disabled), 1);
  // After the delete the remaining picture draws exactly as before.
  EXPECT_EQ(Drawn(disabled, 0, RGB(255, 255, 255)), onWhite);
  // Tool bars show it for their disabled buttons.
  TToolBar bar;
  bar.SetImages(&list);
  bar.SetParent(form.get());
  bar.AddButton()->SetImageIndex(0);
  // The tool bar is handed the very same disabled list handle, not a copy.
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(bar.Handle(), TB_GETDISABLEDIMAGELIST, 0, 0)), disabled);
  DeleteObject(stripes);
}

// Menu items with a picture get a callback bitmap, so the owner window measures and draws the
// picture; a top-level bar item never does.
TEST_F(UiTest, MenuItemsWithAPictureHaveTheOwnerDrawIt) {
  TImageList list(16, 16);
  HBITMAP stripes = StripePicture();
  list.AddMasked(stripes, RGB(255, 0, 255));
  DeleteObject(stripes);
  TMainMenu menu;
  TMenuItem* file = menu.Items.Add(L"ファイル(&F)");
  TMenuItem* open = file->Add(L"開く");
  TMenuItem* plain = file->Add(L"閉じる");
  TActionList actions;
  TAction* save = actions.Add(L"Save", L"保存", L"", L"保存|保存します", 0);
  save->SetImageIndex(0);
  TMenuItem* saveItem = file->Add(L"");
  saveItem->SetAction(save);
  open->SetImageIndex(0);
  file->SetImageIndex(0);  // an item of the bar shows its caption only
  form->SetMenu(&menu);
  // Looks the item up by command (FALSE means by command) and reports whether its bitmap is
  // HBMMENU_CALLBACK; it is false too when no such item exists. The item data read here is what
  // the owner receives as itemData.
  auto callback = [](HMENU m, UINT id, ULONG_PTR* data = nullptr) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_BITMAP | MIIM_DATA;
    if (!GetMenuItemInfoW(m, id, FALSE, &mii)) return false;
    if (data) *data = mii.dwItemData;
    return mii.hbmpItem == HBMMENU_CALLBACK;
  };
  // An image index alone is not enough: the callback appears only once the menu has an image list.
  EXPECT_FALSE(callback(file->Handle(), open->Command()));  // no image list yet
  menu.SetImages(&list);
  ULONG_PTR data = 0;
  // The open item's data is kept to be passed back in the measure and draw messages below.
  EXPECT_TRUE(callback(file->Handle(), open->Command(), &data));
  EXPECT_TRUE(callback(file->Handle(), saveItem->Command()));
  // An item without a picture among items with one has an empty picture's
  // room, so that its width counts the column its text is drawn after.
  EXPECT_TRUE(callback(file->Handle(), plain->Command()));
  // The file item sits on the bar, so it is looked up in the bar's own menu handle and gets no
  // callback despite its image index.
  EXPECT_FALSE(callback(menu.Handle(), file->Command()));

  // The owner measures and draws the picture: in colour, and greyed while disabled.
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_MENU;
  mis.itemID = open->Command();
  mis.itemData = data;
  // The owner answers the measure message itself: room at least as wide as the picture and exactly
  // its 16 pixels high.
  EXPECT_EQ(SendMessageW(form->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), TRUE);
  EXPECT_GE(mis.itemWidth, 16u);
  EXPECT_EQ(mis.itemHeight, 16u);
  MEASUREITEMSTRUCT room{};
  room.CtlType = ODT_MENU;
  room.itemID = plain->Command();
  // The picture-less item is passed its command as item data, and must be given the same room as
  // the item with a picture.
  room.itemData = plain->Command();
  EXPECT_EQ(SendMessageW(form->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&room)), TRUE);
  EXPECT_EQ(room.itemWidth, mis.itemWidth);
  EXPECT_EQ(room.itemHeight, mis.itemHeight);
  // Draws one menu item into a 16 by 16 DIB by sending WM_DRAWITEM to OWNER and returns its
  // pixels; without ITEM it draws the open item with the data read above. The owner must report
  // the message as handled.
  auto draw = [&](HWND owner, UINT state, TMenuItem* item = nullptr) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 16;
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The fill colour appears nowhere in the picture, so any pixel still holding it was left as
    // ground.
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 256, 0x123456u);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = item ? item->Command() : open->Command();
    dis.itemData = item ? item->Command() : data;
    dis.itemState = state;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 16, 16};
    const LRESULT handled = SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    GdiFlush();
    std::vector<uint32_t> px(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 256);
    for (auto& v : px) v &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    EXPECT_EQ(handled, TRUE);
    return px;
  };
  const auto normal = draw(form->Handle(), 0);
  EXPECT_EQ(normal[0], 0x123456u);            // the menu's ground shows around the shape
  // Row 8, column 13 lies in the green stripe, columns 12 to 15.
  EXPECT_EQ(normal[8 * 16 + 13], 0x00FF00u);  // the green stripe
  const auto greyed = draw(form->Handle(), ODS_GRAYED);
  EXPECT_EQ(greyed[0], 0x123456u);
  EXPECT_TRUE(IsGrey(greyed[8 * 16 + 13]));
  // Column 1 is in the black stripe; greying must keep the two stripes distinguishable.
  EXPECT_NE(greyed[8 * 16 + 13], greyed[8 * 16 + 1]);  // green and black stay apart
  // Menus that pop up are owned by the pop-up window, which draws them too.
  EXPECT_EQ(draw(TPopupMenu::PopupWindow(), 0), normal);

  const std::vector<uint32_t> ground(256, 0x123456u);
  EXPECT_EQ(draw(form->Handle(), 0, plain), ground);  // the empty room shows nothing

  // With the open item's picture gone, the save item still has one, so the open item keeps its
  // empty room and draws nothing there.
  open->SetImageIndex(-1);
  EXPECT_TRUE(callback(file->Handle(), open->Command()));  // the saving command still has a picture
  EXPECT_EQ(draw(form->Handle(), 0, open), ground);
  save->SetImageIndex(-1);
  // Once no item in the pop-up has a picture, none of them keeps the callback bitmap.
  for (TMenuItem* it : {open, plain, saveItem}) EXPECT_FALSE(callback(file->Handle(), it->Command()));
}

// The modal result values are the Windows dialog results IDOK, IDCANCEL and IDIGNORE.
TEST_F(UiTest, ModalResultsAreTheDialogBoxResults) {
  EXPECT_EQ(mrOk, 1);
  EXPECT_EQ(mrCancel, 2);
  EXPECT_EQ(mrIgnore, 5);
  TForm dlg(form.get());
  TButton ok, ignore;
  ok.ModalResult = mrOk;
  ignore.ModalResult = mrIgnore;
  ok.SetParent(&dlg);
  ignore.SetParent(&dlg);
  ignore.SetLeft(100);
  dlg.HandleNeeded();
  // Each run presses a button (or the close box) once the loop runs.
  PostMessageW(dlg.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok.Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(ok.Handle()));
  // The click is posted, not sent, so it waits in the queue until the modal loop of ShowModal
  // pumps it and ends the loop with the button's result.
  EXPECT_EQ(dlg.ShowModal(), 1);
  // The dialog is hidden after each run, and the same object is shown modally again below.
  EXPECT_FALSE(IsWindowVisible(dlg.Handle()));
  // Closing by the close box ends the loop with mrCancel, 2.
  PostMessageW(dlg.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dlg.ShowModal(), 2);
  PostMessageW(dlg.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ignore.Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(ignore.Handle()));
  EXPECT_EQ(dlg.ShowModal(), 5);
  // While the dialog runs, the other windows are disabled; the timer keeps running.
  bool ownerDisabled = false;
  int ticks = 0;
  TTimer timer;
  // Each tick records whether the owner is disabled at that moment; the third tick ends the loop
  // by setting the modal result from code.
  timer.OnTimer = [&](TObject*) {
    ownerDisabled = !IsWindowEnabled(form->Handle());
    if (++ticks == 3) dlg.SetModalResult(mrOk);
  };
  form->Show();
  // The timer is started only after its handler is set and the owner is shown, so every tick runs
  // inside the loop below.
  timer.SetInterval(10);
  EXPECT_EQ(dlg.ShowModal(), 1);
  EXPECT_TRUE(ownerDisabled);
  // When the loop ends, the owner is enabled again.
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

// The first close query refuses and the second allows, so the first posted WM_CLOSE leaves the
// dialog open and the second ends it with mrCancel.
TEST_F(UiTest, CloseQueryCanKeepAModalFormOpen) {
  TForm dlg(form.get());
  int asked = 0;
  dlg.OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
  dlg.HandleNeeded();
  PostMessageW(dlg.Handle(), WM_CLOSE, 0, 0);
  PostMessageW(dlg.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
}

// With caFree the form is not destroyed inside Close; it is freed only when queued messages are
// next processed.
TEST_F(UiTest, FreeOnCloseIsDeferred) {
  bool destroyed = false;
  auto* f = new TForm(form.get());
  f->OnClose = [](TObject*, TCloseAction& a) { a = TCloseAction::caFree; };
  f->OnDestroy = [&](TObject*) { destroyed = true; };
  f->Show();
  f->Close();
  EXPECT_FALSE(destroyed);  // still alive after the close handler returned
  GetApplication()->ProcessMessages();
  EXPECT_TRUE(destroyed);
}

// A form shown again without activation leaves the keyboard with the window
// that has it; the usual show takes it.
TEST_F(UiTest, ShowNoActivateLeavesTheForegroundWhereItIs) {
  TForm other;
  other.SetBounds(500, 10, 200, 150);
  form->Show();
  // Showing and hiding first makes every later show a showing again of an already created window.
  form->SetVisible(false);
  other.Show();
  ASSERT_EQ(GetForegroundWindow(), other.Handle());
  // Three rounds check that repeated hiding and showing without activation never moves the
  // foreground to this form.
  for (int round = 0; round < 3; ++round) {
    form->ShowNoActivate();
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(GetForegroundWindow(), other.Handle()) << round;
    form->SetVisible(false);
  }
  form->SetVisible(true);
  EXPECT_EQ(GetForegroundWindow(), form->Handle());
}

// A form whose resize handler uses a member of the derived class, as the main
// window's does: once the derived part is gone no handler may run, though
// taking the menu off the window resizes it.
TEST_F(UiTest, NoHandlerRunsWhileTheFormIsDestroyed) {
  // The menu member is destroyed before the base destructor runs, and gone_ is set even earlier,
  // in the derived destructor body; a resize handled once the derived part is gone would count in
  // late.
  struct TMenuForm : TForm {
    explicit TMenuForm(int& late) : TForm(nullptr), late_(late) {
      Menu.Items.Add(L"File");
      SetMenu(&Menu);
      HandleNeeded();
      Menu.SetWindow(this);
      // The handler is attached last, after the handle exists, so resizes during construction
      // cannot count.
      OnResize = [this](TObject*) { late_ += gone_ ? 1 : 0; };
    }
    ~TMenuForm() override { gone_ = true; }
    TMainMenu Menu;
    int& late_;
    bool gone_ = false;
  };
  int late = 0;
  auto f = std::make_unique<TMenuForm>(late);
  f->SetBounds(10, 10, 300, 200);
  f->Show();
  GetApplication()->ProcessMessages();
  f.reset();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(late, 0);
}

// The status bar is given no alignment, yet it is expected at the bottom; the left panel fills the
// height between the top panel and the status bar, and the client panel takes what remains.
TEST_F(UiTest, AlignmentLaysOutChildren) {
  form->SetClientSize(400, 300);
  TPanel top, left, client;
  TStatusBar status;
  top.SetAlign(TAlign::alTop);
  top.SetHeight(30);
  left.SetAlign(TAlign::alLeft);
  left.SetWidth(100);
  client.SetAlign(TAlign::alClient);
  top.SetParent(form.get());
  status.SetParent(form.get());
  left.SetParent(form.get());
  client.SetParent(form.get());
  form->HandleNeeded();
  int cw = form->ClientWidth(), ch = form->ClientHeight();
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(top.Width(), cw);
  EXPECT_EQ(status.Top(), ch - status.Height());
  EXPECT_EQ(left.Top(), 30);
  EXPECT_EQ(left.Height(), ch - 30 - status.Height());
  EXPECT_EQ(client.Left(), 100);
  EXPECT_EQ(client.Width(), cw - 100);
  RECT r;
  GetWindowRect(client.Handle(), &r);
  // Maps the screen rectangle into the form's client coordinates, to check that the real window
  // sits where Left and Top say.
  MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 30);
  // Hiding the left panel gives its room to the client panel.
  left.SetVisible(false);
  EXPECT_EQ(client.Left(), 0);
}

TEST_F(UiTest, ScrollBoxMovesItsChildren) {
  TScrollBox box;
  box.SetBounds(0, 0, 200, 150);
  box.SetParent(form.get());
  TImage image;
  image.SetBounds(0, 0, 1000, 800);
  image.SetParent(&box);
  form->HandleNeeded();
  // Scrolling moves the child the opposite way: position (100, 50) puts it at (-100, -50).
  box.SetHorzPosition(100);
  box.SetVertPosition(50);
  EXPECT_EQ(image.Left(), -100);
  EXPECT_EQ(image.Top(), -50);
  EXPECT_EQ(box.HorzPosition(), 100);
  // Positions beyond the range are clamped to it.
  box.SetHorzPosition(100000);
  // The largest position is the child's width less the client width; with a client width of 180 it
  // would be 820.
  EXPECT_EQ(box.HorzPosition(), 1000 - box.ClientWidth());
  // A smaller child shrinks the range and scrolls back.
  image.SetBounds(image.Left(), image.Top(), 50, 50);
  EXPECT_EQ(box.HorzPosition(), 0);
  EXPECT_EQ(image.Left(), 0);
}

TEST_F(UiTest, MouseReachesTheTopmostWindowlessControl) {
  TPanel panel;
  panel.SetBounds(0, 0, 300, 200);
  panel.SetParent(form.get());
  TImage image;
  image.SetBounds(0, 0, 300, 200);
  image.SetParent(&panel);
  TShape shape;
  shape.SetBounds(50, 40, 30, 20);
  shape.SetParent(&panel);
  form->HandleNeeded();
  std::vector<std::string> log;
  image.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("image " + std::to_string(x) + "," + std::to_string(y));
  };
  shape.OnMouseDown = [&](TObject*, TMouseButton, TShiftState s, int x, int y) {
    log.push_back(std::string(s & ssDouble ? "dbl " : "") + "shape " + std::to_string(x) + "," + std::to_string(y));
  };
  shape.OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  HWND h = panel.Handle();
  // (55, 45) lies inside the shape, which spans (50, 40) to (80, 60); the image below it also
  // covers the point, but the shape, added later, is on top and gets (5, 5) in its own
  // coordinates.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 45));
  // While the button is held, moves go to the shape even outside it.
  SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 150));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 150));
  // Outside the shape the image gets the press, at the same coordinates since it sits at the
  // panel's origin.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 12));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(10, 12));
  // A double click reaches the shape as a press with ssDouble in the shift state.
  SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(51, 41));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(51, 41));
  std::vector<std::string> expected = {"shape 5,5", "move 100,110", "image 10,12", "dbl shape 1,1"};
  EXPECT_EQ(log, expected);
}

TEST_F(UiTest, ListViewMirrorsItsItems) {
  TListView list;
  list.SetBounds(0, 0, 300, 200);
  list.AddColumn(L"FileName", 100);
  list.AddColumn(L"Type", 37);
  list.SetParent(form.get());
  form->HandleNeeded();
  int selections = 0;
  // Only selections are counted; deselections add nothing.
  list.OnSelectItem = [&](TObject*, TListItem*, bool sel) { selections += sel ? 1 : 0; };
  for (int i = 0; i < 3; ++i) {
    TListItem* it = list.Add();
    it->SetCaption(L"画像" + std::to_wstring(i));
    it->AddSubItem(L"PNG");
  }
  EXPECT_EQ(SendMessageW(list.Handle(), LVM_GETITEMCOUNT, 0, 0), 3);
  wchar_t buf[64] = {};
  LVITEMW it{};
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = 64;
  // Reads sub-item 1, the second column, of item 2 from the native control.
  SendMessageW(list.Handle(), LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, L"PNG");
  EXPECT_EQ(list.Selected(), nullptr);
  list.Item(1)->SetSelected(true);
  list.Item(2)->SetSelected(true);
  // Selected gives the first selected item, not the last one selected.
  EXPECT_EQ(list.Selected(), list.Item(1));
  EXPECT_EQ(list.SelCount(), 2);
  EXPECT_EQ(selections, 2);
  // Deleting item 1 moves item 2 down to index 1; it stays selected and becomes the first selected
  // item.
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1)->Caption(), L"画像2");
  EXPECT_EQ(list.Selected(), list.Item(1));
  list.SetColumnWidth(0, 120);
  EXPECT_EQ(list.ColumnWidth(0), 120);
}

TEST_F(UiTest, StatusBarTextsAndProgressBarInside) {
  TStatusBar status;
  status.SetParent(form.get());
  status.AddPanel(100, TAlignment::taLeftJustify, false);
  status.AddPanel(130, TAlignment::taCenter);
  status.AddPanel(50, TAlignment::taCenter);
  TProgressBar progress;
  progress.SetBounds(103, 2, 126, 15);
  progress.SetParent(&status);
  form->HandleNeeded();
  status.SetPanelText(2, L"image: 0");
  wchar_t buf[64] = {};
  SendMessageW(status.Handle(), SB_GETTEXTW, 2, reinterpret_cast<LPARAM>(buf));
  // The native text of a centred panel starts with a tab, the status bar's way of marking centred
  // text.
  EXPECT_STREQ(buf, L"\timage: 0");
  progress.SetPosition(40);
  EXPECT_EQ(SendMessageW(progress.Handle(), PBM_GETPOS, 0, 0), 40);
  // The progress bar is a real child window of the status bar.
  EXPECT_EQ(GetParent(progress.Handle()), status.Handle());
  EXPECT_EQ(SendMessageW(status.Handle(), SB_GETPARTS, 0, 0), 3);
}

// An exception thrown from a handler on the message path is caught, and its message text is handed
// to the application's OnException.
TEST_F(UiTest, ExceptionsInHandlersReachHandleException) {
  std::wstring shown;
  GetApplication()->OnException = [&](const std::wstring& m) { shown = m; };
  TButton b;
  b.SetParent(form.get());
  b.OnClick = [](TObject*) { throw EInvalidOperation(L"boom"); };
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b.Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(b.Handle()));
  EXPECT_EQ(shown, L"boom");
  // The handler is cleared because it writes to a local of this test, which is gone once the test
  // ends.
  GetApplication()->OnException = nullptr;
}

// Recreating a window destroys the old handle and makes a new one; existing child windows are
// reparented to it and the edit keeps its text.
TEST_F(UiTest, RecreatedWindowKeepsChildrenAndState) {
  TPanel panel;
  panel.SetParent(form.get());
  TEdit edit;
  edit.SetParent(&panel);
  edit.SetText(L"kept");
  form->HandleNeeded();
  HWND old = panel.Handle();
  panel.RecreateWnd();
  EXPECT_NE(panel.Handle(), old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(GetParent(edit.Handle()), panel.Handle());
  EXPECT_EQ(edit.Text(), L"kept");
}

}  // namespace

namespace {

TEST_F(UiTest, ScrollBarMovesByTheUsersScrollingWithinItsRange) {
  TScrollBar bar(TScrollBarKind::sbVertical);
  bar.SetParent(form.get());
  // With range 0 to 4 and a large change of 3: a line down gives 0 to 1, a page down 1 to 4, a
  // second page down stays at 4, and top gives 4 to 0; three changes.
  bar.SetRange(0, 4);
  bar.LargeChange = 3;
  int changes = 0;
  bar.OnChange = [&](TObject*) { ++changes; };
  auto scroll = [&](WORD code) {
    SendMessageW(form->Handle(), WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar.Handle()));
  };
  scroll(SB_LINEDOWN);
  EXPECT_EQ(bar.Position(), 1);
  scroll(SB_PAGEDOWN);
  EXPECT_EQ(bar.Position(), 4);
  // The clamped scroll leaves the position unchanged and raises no change event.
  scroll(SB_PAGEDOWN);  // clamped: no change
  EXPECT_EQ(bar.Position(), 4);
  EXPECT_EQ(GetScrollPos(bar.Handle(), SB_CTL), 4);
  scroll(SB_TOP);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(changes, 3);
  bar.SetPosition(3);
  // Position 3 falls outside the new range 0 to 1 and is moved to 1; setting 3 and this move are
  // changes four and five.
  bar.SetRange(0, 1);  // shrinking the range moves the position into it
  EXPECT_EQ(bar.Position(), 1);
  int lo = -1, hi = -1;
  GetScrollRange(bar.Handle(), SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  EXPECT_EQ(changes, 5);
}

TEST_F(UiTest, RadioGroupChecksOneItemByCodeOrClick) {
  TRadioGroup group;
  group.SetParent(form.get());
  group.SetBounds(5, 5, 300, 80);
  group.SetColumns(3);
  // Six items in three columns make two rows, filled column by column: column 0 holds items 0 and
  // 1, column 1 holds items 2 and 3.
  group.SetItems({L"a", L"b", L"c", L"d", L"e", L"f"});
  int clicks = 0;
  group.OnClick = [&](TObject*) { ++clicks; };
  auto checked = [&] {
    std::vector<int> on;
    for (int i = 0; i < group.ItemCount(); ++i)
      if (SendMessageW(group.Button(i).Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED) on.push_back(i);
    return on;
  };
  EXPECT_EQ(group.ItemIndex(), -1);
  // Setting the index from code checks the button and raises OnClick once; setting the same index
  // again raises nothing.
  group.SetItemIndex(4);
  EXPECT_EQ(checked(), std::vector<int>{4});
  group.SetItemIndex(4);
  EXPECT_EQ(clicks, 1);
  // Three columns filled column by column: item 2 sits right of item 0.
  EXPECT_EQ(group.Button(2).Top(), group.Button(0).Top());
  EXPECT_GT(group.Button(2).Left(), group.Button(1).Left());
  // The user's click on item 1 (the notification goes to the group box).
  SendMessageW(group.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(group.Button(1).Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(group.Button(1).Handle()));
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(checked(), std::vector<int>{1});
  EXPECT_EQ(clicks, 2);
  // An index outside the items unchecks every button and reads back as -1.
  group.SetItemIndex(9);  // out of range: nothing checked
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_TRUE(checked().empty());
}

TEST_F(UiTest, TabControlListsItsTabsAndLeavesAPageArea) {
  TTabControl tabs;
  tabs.SetParent(form.get());
  tabs.SetBounds(0, 0, 300, 200);
  // The first tab added becomes the current one.
  tabs.AddTab(L"印刷設定");
  EXPECT_EQ(tabs.TabIndex(), 0);
  EXPECT_EQ(SendMessageW(tabs.Handle(), TCM_GETITEMCOUNT, 0, 0), 1);
  wchar_t text[32] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 32;
  SendMessageW(tabs.Handle(), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, L"印刷設定");
  // The page area lies wholly inside the control, below the tab strip.
  const RECT r = tabs.DisplayRect();
  EXPECT_GT(r.top, 10);  // below the strip
  EXPECT_GT(r.left, 0);
  EXPECT_LT(r.right, 300);
  EXPECT_LT(r.bottom, 200);
}

}  // namespace
