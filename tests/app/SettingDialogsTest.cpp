// The capture-settings dialog in-process: the list follows the edits, Cancel
// restores every edited command, the enable rules, loading writes nothing
// back, the middle click on a capture tool button from the main window, and
// Escape pressed in each of the three settings dialogs.
#include <gtest/gtest.h>

#include "app/main/CaptureTriggers.h"
#include "app/settings/DXOption.h"
#include "app/main/Main.h"
#include "app/settings/Option.h"
#include "app/settings/Settings.h"
#include "app/settings/Setting.h"
#include "formats/RVGraphicFmts.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Every setting as the settings file would hold it now.
std::string SettingsText();
}  // namespace

namespace {

// Pumps messages until Done() or about a second has passed.
template <typename F>
bool PumpUntil(F done) {
  // Each round first checks done(), then pumps and sleeps 5 ms, so 200 rounds give about a second
  // plus the time spent in message handling. The last done() after the loop still counts a
  // condition that came true on the final pump.
  for (int i = 0; i < 200 && !done(); ++i) {
    GetApplication()->ProcessMessages();
    Sleep(5);
  }
  return done();
}

// Twelve named commands, cmd0 to cmd11, whose methods run 0 to 9 and then repeat, so commands 10
// and 11 get methods 0 and 1. Each key is Ctrl plus the matching F-key: command 3, for example,
// gets VK_F1 + 3, which is Ctrl+F4, as the list test reads back.
TCaptureOptions SampleCommands() {
  TCaptureOptions o;
  for (int i = 0; i < 12; ++i) {
    o.CaptureSettings[i].Name = L"cmd" + std::to_wstring(i);
    o.CaptureSettings[i].Method = static_cast<uint8_t>(i % 10);
    o.CaptureSettings[i].Key = static_cast<TShortCut>(scCtrl | (VK_F1 + i));
  }
  return o;
}

// The dialog is built on opts, and the tests read edits straight back from opts, so the dialog
// writes its edits into the structure it was given. TearDown destroys the dialog first and then
// pumps once, so messages posted during its destruction are handled before the next test.
struct CaptureDlgTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    opts = SampleCommands();
    dlg = std::make_unique<TPagesDlg1>(nullptr, opts);
    dlg->Show();  // the show handler: backup, list, first command
  }
  void TearDown() override {
    dlg.reset();
    GetApplication()->ProcessMessages();
  }
  TCaptureOptions opts;
  std::unique_ptr<TPagesDlg1> dlg;
};

// The shortcut keeps its modifiers in bits 0x2000 (Shift), 0x4000 (Ctrl) and 0x8000 (Alt), and the
// hot-key control keeps HOTKEYF_* flags in the high byte. For example, 0xE000 | '9' becomes '9'
// with all three flags. Some keys, such as Page Down and Delete, also carry HOTKEYF_EXT in the
// control's form.
TEST(HotKeyBits, ShortcutBitsAndControlFlagsMapExactly) {
  struct Case {
    TShortCut Sc;
    WORD Control;  // what the control holds
  };
  const Case cases[] = {
      {static_cast<TShortCut>(0x4000 | 'A'), MAKEWORD('A', HOTKEYF_CONTROL)},
      {static_cast<TShortCut>(0x2000 | VK_F2), MAKEWORD(VK_F2, HOTKEYF_SHIFT)},
      {static_cast<TShortCut>(0x8000 | VK_F1), MAKEWORD(VK_F1, HOTKEYF_ALT)},
      {static_cast<TShortCut>(0xE000 | '9'), MAKEWORD('9', HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)},
      {static_cast<TShortCut>(0x22), MAKEWORD(0x22, HOTKEYF_EXT)},  // Page Down names itself with the flag
      {static_cast<TShortCut>(0x6000 | VK_DELETE), MAKEWORD(VK_DELETE, HOTKEYF_EXT | HOTKEYF_SHIFT | HOTKEYF_CONTROL)},
      {0, 0},
  };
  // Each case is checked in both directions, so the two conversions must be exact inverses on
  // these values, including 0 for no key.
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToHotKey(c.Sc), c.Control) << std::hex << c.Sc;
    EXPECT_EQ(HotKeyToShortCut(c.Control), c.Sc) << std::hex << c.Control;
  }
  // The extended flag read from the control never reaches the shortcut.
  EXPECT_EQ(HotKeyToShortCut(MAKEWORD(VK_F3, HOTKEYF_EXT | HOTKEYF_ALT)), 0x8000 | VK_F3);
}

// The list's rows are refreshed from the fields on a timer tick, so checks made after a user edit
// wait for the list to catch up.
TEST_F(CaptureDlgTest, NameAndHotKeyShowInTheListWithinATick) {
  ASSERT_EQ(dlg->ListView1.Count(), 12);
  EXPECT_EQ(dlg->ListView1.Item(2)->Caption(), L"cmd2");
  EXPECT_EQ(dlg->ListView1.Item(2)->SubItem(0), L"Ctrl+F3");
  EXPECT_EQ(dlg->SelectedCommand(), 0);
  EXPECT_EQ(dlg->GroupBox1.Caption(), L"[cmd0]の設定");
  // Selecting a command loads its name and key into the fields. Command 3 holds Ctrl+F4 from
  // SampleCommands, which the control shows as VK_F4 with HOTKEYF_CONTROL.
  dlg->SelectCommand(3);
  EXPECT_EQ(dlg->Edit1.Text(), L"cmd3");
  EXPECT_EQ(SendMessageW(dlg->HotKey1.Handle(), HKM_GETHOTKEY, 0, 0), MAKEWORD(VK_F4, HOTKEYF_CONTROL));
  dlg->Edit1.SetText(L"新しい名前");
  // The user's key in the system control: Alt+F5.
  SendMessageW(dlg->HotKey1.Handle(), HKM_SETHOTKEY, MAKEWORD(VK_F5, HOTKEYF_ALT), 0);
  // The row changes only when the dialog's timer sees the new key, so the check pumps for up to a
  // second rather than testing at once.
  EXPECT_TRUE(PumpUntil([&] { return dlg->ListView1.Item(3)->SubItem(0) == L"Alt+F5"; }));
  EXPECT_EQ(dlg->ListView1.Item(3)->Caption(), L"新しい名前");
  EXPECT_EQ(opts.CaptureSettings[3].Name, L"新しい名前");
  // The control's Alt flag comes back as the shortcut's 0x8000 bit.
  EXPECT_EQ(opts.CaptureSettings[3].Key, 0x8000 | VK_F5);
  // Cleared key: empty column, key 0.
  SendMessageW(dlg->HotKey1.Handle(), HKM_SETHOTKEY, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return dlg->ListView1.Item(3)->SubItem(0).empty(); }));
  EXPECT_EQ(opts.CaptureSettings[3].Key, 0);
}

// The first tick writes out whatever the show handler left pending. ValidateRect then clears the
// list's update region, so only the later ticks could dirty it again.
TEST_F(CaptureDlgTest, AnIdleTickRepaintsNothing) {
  HWND list = dlg->ListView1.Handle();
  dlg->Timer1Timer();
  ValidateRect(list, nullptr);
  for (int i = 0; i < 3; ++i) dlg->Timer1Timer();
  EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE)) << "nothing changed: nothing to repaint";
  dlg->Edit1.SetText(L"changed");
  dlg->Timer1Timer();
  EXPECT_TRUE(GetUpdateRect(list, nullptr, FALSE)) << "a changed name repaints its row";
}

// The edits span two commands and several kinds of control. The wait time is set to 2000000000,
// the top of its spin edit's range. Cancel must bring back all twelve commands exactly as they
// were copied into before.
TEST_F(CaptureDlgTest, CancelRestoresEveryEditedCommand) {
  const TCaptureOptions before = opts;
  dlg->SelectCommand(1);
  dlg->Edit1.SetText(L"edited one");
  dlg->HotKey1.SetHotKey(static_cast<TShortCut>(scShift | 'Q'));
  // The key typed for command 1 reaches opts only on a tick, so the tick must run before the
  // selection moves to command 7.
  dlg->Timer1Timer();
  dlg->SpinEdit1.SetValue(2000000000);
  dlg->SelectCommand(7);
  dlg->RadioGroup1.SetItemIndex(0);
  dlg->CheckBox8.SetChecked(true);
  dlg->HotKey1.SetHotKey(static_cast<TShortCut>(scAlt | 'W'));
  dlg->Timer1Timer();
  EXPECT_EQ(opts.CaptureSettings[1].Name, L"edited one");
  EXPECT_EQ(opts.CaptureSettings[1].Key, scShift | 'Q');
  EXPECT_EQ(opts.CaptureSettings[1].WaitTime, 2000000000);
  // Command 7 started with method 7 (7 % 10), so 0 here shows the radio group's choice was written
  // through.
  EXPECT_EQ(opts.CaptureSettings[7].Method, 0);
  EXPECT_EQ(opts.CaptureSettings[7].OutPut, coImageList | coFile);
  dlg->CancelBtn.Click();
  EXPECT_EQ(dlg->ModalResult(), mrCancel);
  for (int i = 0; i < 12; ++i) {
    const TCaptureSet &a = opts.CaptureSettings[i], &b = before.CaptureSettings[i];
    EXPECT_EQ(a.Name, b.Name) << i;
    EXPECT_EQ(a.Key, b.Key) << i;
    EXPECT_EQ(a.Method, b.Method) << i;
    EXPECT_EQ(a.OutPut, b.OutPut) << i;
    EXPECT_EQ(a.WaitTime, b.WaitTime) << i;
  }
}

// With the command's method at 0, only the name, the method choice, RadioGroup5, the window
// options and CheckBox6 stay enabled. Every capture-specific group is disabled.
TEST_F(CaptureDlgTest, EnableRulesFollowTheMethod) {
  dlg->SelectCommand(0);  // method 0
  ASSERT_EQ(dlg->RadioGroup1.ItemIndex(), 0);
  struct Expect {
    TWinControl* Control;
    bool Enabled;
  };
  const Expect unused[] = {
      {&dlg->HotKey1, false},
      {&dlg->GroupBoxWait, false},
      {&dlg->GroupBoxFreq, false},
      {&dlg->GroupBoxOutput, false},
      {&dlg->GroupBoxCaptureOption, false},
      {&dlg->RadioGroup3, false},
      {&dlg->RadioGroup4, false},
      {&dlg->RadioGroup2, false},
      {&dlg->GroupBoxScrollWait, false},
      {&dlg->GroupBoxScrollKey, false},
      {&dlg->GroupBoxScrollOption, false},
      {&dlg->Edit1, true},
      {&dlg->RadioGroup1, true},
      {&dlg->RadioGroup5, true},
      {&dlg->GroupBoxWindowOption, true},
      {&dlg->CheckBox6, true},
  };
  // The control's own text is streamed on failure so the failing entry can be told apart.
  for (const Expect& e : unused) EXPECT_EQ(e.Control->Enabled(), e.Enabled) << e.Control->Text();
  // The group's own controls follow it.
  EXPECT_FALSE(dlg->CheckBox1.Enabled());
  EXPECT_FALSE(dlg->SpinEdit2.Enabled());
  // The Win32 window state is checked as well as the wrapper's flag, so a control only marked
  // disabled would fail here.
  EXPECT_FALSE(IsWindowEnabled(dlg->HotKey1.Handle()));

  // Picking the window method enables the pick and scroll choices. The three scroll groups then
  // follow RadioGroup2: smNone leaves them disabled and smKey enables them.
  dlg->RadioGroup1.SetItemIndex(cmWindow);  // the user picks a window
  EXPECT_EQ(opts.CaptureSettings[0].Method, cmWindow);
  dlg->RadioGroup2.SetItemIndex(smNone);
  EXPECT_TRUE(dlg->RadioGroup2.Enabled());
  EXPECT_TRUE(dlg->RadioGroup3.Enabled());
  for (TWinControl* g : {&dlg->GroupBoxScrollWait, &dlg->GroupBoxScrollKey, &dlg->GroupBoxScrollOption})
    EXPECT_FALSE(g->Enabled()) << g->Text();
  dlg->RadioGroup2.SetItemIndex(smKey);
  EXPECT_EQ(opts.CaptureSettings[0].ScrollMethod, smKey);
  for (TWinControl* g : {&dlg->GroupBoxScrollWait, &dlg->GroupBoxScrollKey, &dlg->GroupBoxScrollOption})
    EXPECT_TRUE(g->Enabled()) << g->Text();
  EXPECT_TRUE(dlg->SpinEdit4.Enabled());

  // The rectangle method disables both the window pick and the scroll choice while keeping output
  // enabled. Single-screen enables the pick choice again.
  dlg->RadioGroup1.SetItemIndex(cmRect);  // no pick, no scroll
  EXPECT_FALSE(dlg->RadioGroup3.Enabled());
  EXPECT_FALSE(dlg->RadioGroup2.Enabled());
  EXPECT_FALSE(dlg->GroupBoxScrollWait.Enabled());
  EXPECT_TRUE(dlg->GroupBoxOutput.Enabled());
  dlg->RadioGroup1.SetItemIndex(cmSingleScreen);
  EXPECT_TRUE(dlg->RadioGroup3.Enabled());
}

// A stored method or scroll method that names no item enables what its
// effect needs: a method without a meaning is an unused command's, a high
// bit over a window method a window method's, a scroll method without a
// meaning no scrolling.
TEST_F(CaptureDlgTest, StoredNumbersWithoutAnItemEnableAsTheyCapture) {
  // These are the controls whose enabled state depends on the method and the scroll method, the
  // same set the unused-command table disables.
  TWinControl* const controls[] = {&dlg->HotKey1,           &dlg->GroupBoxWait,          &dlg->GroupBoxFreq,
                                   &dlg->GroupBoxOutput,    &dlg->GroupBoxCaptureOption, &dlg->RadioGroup3,
                                   &dlg->RadioGroup4,       &dlg->RadioGroup2,           &dlg->GroupBoxScrollWait,
                                   &dlg->GroupBoxScrollKey, &dlg->GroupBoxScrollOption};
  // Selects a command and snapshots the enabled state of every control above, in order.
  auto states = [&](int command) {
    dlg->SelectCommand(command);
    std::vector<bool> out;
    for (TWinControl* c : controls) out.push_back(c->Enabled());
    return out;
  };
  // Each stored pair is matched with a valid pair that must enable the same controls. For example,
  // 0x80 | cmWindow with smKey must look like plain cmWindow with smKey, and scroll method 9 like
  // smNone.
  struct Case {
    uint8_t Method, ScrollMethod;    // as stored
    uint8_t LikeMethod, LikeScroll;  // the command it enables as
  } cases[] = {{12, 0, cmUnused, 0},
               {255, 0, cmUnused, 0},
               {0x80, 0, cmUnused, 0},
               {0x80 | cmWindow, smKey, cmWindow, smKey},
               {cmWindow, 9, cmWindow, smNone},
               {cmObject, 255, cmObject, smNone}};
  // Command 1 gets the valid pair and command 2 the stored pair. The two snapshots must be equal,
  // and command 2 must keep its raw numbers afterwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Method) << "/" << int(c.ScrollMethod));
    opts.CaptureSettings[1].Method = c.LikeMethod;
    opts.CaptureSettings[1].ScrollMethod = c.LikeScroll;
    opts.CaptureSettings[2].Method = c.Method;
    opts.CaptureSettings[2].ScrollMethod = c.ScrollMethod;
    const std::vector<bool> want = states(1);
    EXPECT_EQ(states(2), want);
    // Loading a command must not rewrite an out-of-range number into a valid one.
    EXPECT_EQ(opts.CaptureSettings[2].Method, c.Method);  // shown, not written
    EXPECT_EQ(opts.CaptureSettings[2].ScrollMethod, c.ScrollMethod);
  }
}

// Output bit 0x40 has no check box, so any load that rebuilt OutPut from the boxes would drop it.
TEST_F(CaptureDlgTest, LoadingNeverWritesBack) {
  opts.CaptureSettings[4].OutPut = 0x40 | coFile;  // a bit without a box
  opts.CaptureSettings[5].OutPut = coImageList | coClipBoard | coPrinter;
  opts.CaptureSettings[5].ScrollDelta = -250;
  opts.CaptureSettings[5].WaitTime = 2000000000;
  const TCaptureOptions before = opts;
  // Each of commands 4 and 5 is loaded twice, with switches in between, so any write-back on
  // leaving or entering a command would show.
  for (int i : {4, 5, 4, 5, 0}) dlg->SelectCommand(i);
  EXPECT_EQ(opts.CaptureSettings[4].OutPut, 0x40 | coFile);
  EXPECT_EQ(opts.CaptureSettings[5].OutPut, coImageList | coClipBoard | coPrinter);
  dlg->SelectCommand(5);
  // -250 and 2000000000 are the spin edits' limits, as the ranges test checks, so loading them
  // must not clamp them.
  EXPECT_EQ(dlg->SpinEdit6.Value(), -250);
  EXPECT_EQ(dlg->SpinEdit1.Value(), 2000000000);
  EXPECT_TRUE(dlg->CheckBox10.Checked());
  EXPECT_FALSE(dlg->CheckBox8.Checked());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(opts.CaptureSettings[i].Name, before.CaptureSettings[i].Name);
    EXPECT_EQ(opts.CaptureSettings[i].ScrollKey, before.CaptureSettings[i].ScrollKey);
    EXPECT_EQ(opts.CaptureSettings[i].ScrollMarkerDefaultPos, before.CaptureSettings[i].ScrollMarkerDefaultPos);
  }
  // A click on one output box writes that bit and keeps the others.
  dlg->SelectCommand(4);
  // Ticking one box sets only that box's bit, so 0x40 and coFile stay alongside the added
  // coClipBoard.
  dlg->CheckBox9.SetChecked(true);
  EXPECT_EQ(opts.CaptureSettings[4].OutPut, 0x40 | coFile | coClipBoard);
}

// The spin edits' limits and step are set when the dialog is built, so a change in the settings
// limits shows up here.
TEST_F(CaptureDlgTest, RangesComeFromTheSettingsTable) {
  EXPECT_EQ(dlg->SpinEdit1.MaxValue(), 2000000000);
  EXPECT_EQ(dlg->SpinEdit3.MinValue(), 1);
  EXPECT_EQ(dlg->SpinEdit4.MaxValue(), 10000);
  EXPECT_EQ(dlg->SpinEdit6.MinValue(), -250);
  EXPECT_EQ(dlg->SpinEdit6.MaxValue(), 250);
  EXPECT_EQ(dlg->SpinEdit1.Increment(), 5);
}

// The key is sent straight to the field as WM_KEYDOWN. The field shows the key's name and stores
// the bare virtual-key code, and the next key replaces it.
TEST_F(CaptureDlgTest, ScrollKeyFieldTakesTheBareKey) {
  dlg->SelectCommand(2);
  SendMessageW(dlg->Edit2.Handle(), WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(dlg->Edit2.Text(), L"PgDn");
  EXPECT_EQ(opts.CaptureSettings[2].ScrollKey, VK_NEXT);
  SendMessageW(dlg->Edit2.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(opts.CaptureSettings[2].ScrollKey, VK_DOWN);
}

// The hot keys are set up in the main window's settings and registered in SetUp, so the keys are
// really held while the test runs. TearDown unregisters them before the form goes, so the next
// test starts with them free.
struct MainDlgTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    InitCaptureSettings(form->Settings.Capture);
    RegisterCaptureHotKeys();
  }
  void TearDown() override {
    // The hooks capture test locals by reference, so they are cleared before those locals are
    // gone.
    ModalFormHook = nullptr;
    UnregisterCaptureHotKeys();
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
};

// Whether a key is free for registration right now (probed on a window of ours).
bool KeyFree(UINT mods, UINT vk) {
  // A throwaway window with no style bits owns the probe registration under id 77. RegisterHotKey
  // fails while another registration holds the same key, and a successful probe is released at
  // once so the probe itself never holds the key.
  HWND probe = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const bool ok = RegisterHotKey(probe, 77, mods, vk) != FALSE;
  if (ok) UnregisterHotKey(probe, 77);
  DestroyWindow(probe);
  return ok;
}

// The middle click must open the capture dialog on that button's command. While the dialog is
// open, the tray icon is gone and the hot keys are free. On OK, the edited key is registered in
// place of the old one.
TEST_F(MainDlgTest, MiddleClickOpensTheCommandAndReRegistersItsNewKey) {
  form->TaskTray1.SetRegistered(true);
  EXPECT_FALSE(KeyFree(MOD_CONTROL, VK_F5));  // command 4 holds Ctrl+F5
  const int k = 4;
  TToolBar& bar = form->ToolBars[2];
  RECT r{};
  // TB_GETRECT takes the button's command id and returns its rectangle in the toolbar's client
  // coordinates; the clicks go to its centre.
  SendMessageW(bar.Handle(), TB_GETRECT, form->CaptureButtons[k]->Command(), reinterpret_cast<LPARAM>(&r));
  int seen = -1;
  bool iconDuring = true, keyFreeDuring = false;
  // The hook runs in place of the modal loop and records the state the main window is in while the
  // dialog is up.
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TPagesDlg1&>(f);
    seen = d.SelectedCommand();
    iconDuring = form->TaskTray1.Registered();
    keyFreeDuring = KeyFree(MOD_CONTROL, VK_F5);
    d.HotKey1.SetHotKey(static_cast<TShortCut>(scAlt | scShift | 'K'));
    // The tick moves the key typed into the control into the command before OK is pressed.
    d.Timer1Timer();
    d.OKBtn.Click();
  };
  bar.MouseDown(TMouseButton::mbMiddle, 0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(seen, k);
  EXPECT_FALSE(iconDuring);
  EXPECT_TRUE(keyFreeDuring);
  EXPECT_TRUE(form->TaskTray1.Registered());
  EXPECT_EQ(MainForm->Settings.Capture.CaptureSettings[k].Key, scAlt | scShift | 'K');
  EXPECT_TRUE(KeyFree(MOD_CONTROL, VK_F5));
  EXPECT_FALSE(KeyFree(MOD_ALT | MOD_SHIFT, 'K'));
  // The global dialog pointer is cleared once the dialog has closed.
  EXPECT_EQ(PagesDlg1, nullptr);
  // A left click does not open the dialog.
  seen = -1;
  // The same spot clicked with the left button must not call the hook, so seen stays at -1.
  bar.MouseDown(TMouseButton::mbLeft, 0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(seen, -1);
}

// Commands 0 and 9 keep the keys from the default capture settings, Ctrl+F1 and Ctrl+Shift+F2.
// Edits to both are cancelled, and the restored keys must be registered again while Alt+J must
// stay free.
TEST_F(MainDlgTest, CancelFromTheMenuRegistersTheRestoredKeys) {
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TPagesDlg1&>(f);
    EXPECT_EQ(d.SelectedCommand(), 0);
    d.HotKey1.SetHotKey(static_cast<TShortCut>(scAlt | 'J'));
    d.Timer1Timer();
    d.SelectCommand(9);
    d.HotKey1.SetHotKey(static_cast<TShortCut>(scAlt | 'L'));
    d.Timer1Timer();
    d.CancelBtn.Click();
  };
  form->OptionCapture->Execute();
  EXPECT_EQ(MainForm->Settings.Capture.CaptureSettings[0].Key, scCtrl | VK_F1);
  EXPECT_EQ(MainForm->Settings.Capture.CaptureSettings[9].Key, scCtrl | scShift | VK_F2);
  EXPECT_FALSE(KeyFree(MOD_CONTROL, VK_F1));
  EXPECT_FALSE(KeyFree(MOD_CONTROL | MOD_SHIFT, VK_F2));
  EXPECT_TRUE(KeyFree(MOD_ALT, 'J'));
}

}  // namespace

namespace {

// The settings start at values the dialog must change: snapshot on, clipboard copy off. The poll
// timer and the action also start enabled, so the OK branch has something to turn off.
TEST_F(MainDlgTest, SpecialOptionsOkAppliesAndStopsTheSnapshotPoll) {
  MainForm->Settings.Capture.DirectXSnap = true;
  MainForm->Settings.Capture.DXCaptureSet.Method = 4;  // not a snapshot area: shows as the first choice
  MainForm->Settings.Capture.ClipCopy = false;
  form->Timer1.SetEnabled(true);
  form->DirectXCapture->SetEnabled(true);
  // Both start at the opposite of the state expected during the dialog, so the hook has to
  // overwrite them.
  bool actionDuring = true, globalDuring = false;
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TDXOptionDlg&>(f);
    actionDuring = form->OptionSpecial->Enabled();
    globalDuring = DXOptionDlg == &d;
    EXPECT_TRUE(d.CheckBox1.Checked());
    EXPECT_EQ(d.DirectXMethodRGroup.ItemIndex(), 0);
    // The snapshot key starts as Alt+F1 in these settings.
    EXPECT_EQ(d.HotKey1.HotKey(), scAlt | VK_F1);
    d.CheckBox1.SetChecked(false);
    d.CheckBox2.SetChecked(true);
    // The key is set through the control's own message, the way a user's keystroke reaches it, not
    // through the wrapper.
    SendMessageW(d.HotKey1.Handle(), HKM_SETHOTKEY, MAKEWORD(VK_F9, HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
    d.DirectXMethodRGroup.SetItemIndex(2);
    d.CheckBox4.SetChecked(true);   // file
    d.CheckBox5.SetChecked(true);   // printer
    d.CheckBox3.SetChecked(false);  // not the list
    d.RadioGroup1.SetItemIndex(2);
    d.RadioGroup3.SetItemIndex(6);
    d.CheckBox11.SetChecked(true);  // clipboard capture to the clipboard too
    d.RadioGroup4.SetItemIndex(1);
    d.OKBtn.Click();
  };
  form->OptionSpecial->Execute();
  EXPECT_FALSE(actionDuring);
  EXPECT_TRUE(globalDuring);
  EXPECT_EQ(DXOptionDlg, nullptr);
  EXPECT_TRUE(form->OptionSpecial->Enabled());
  // After OK, the snapshot is off, and with it the poll timer and the action. The chosen radio
  // indices become the stored numbers: SaveFormat 2, Color 6, and the clipboard set's Color 1.
  EXPECT_FALSE(MainForm->Settings.Capture.DirectXSnap);
  EXPECT_TRUE(MainForm->Settings.Capture.ClipCopy);
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_FALSE(form->DirectXCapture->Enabled());
  EXPECT_EQ(form->DirectXCapture->ShortCut(), scCtrl | scShift | VK_F9);
  const TCaptureSet& dx = MainForm->Settings.Capture.DXCaptureSet;
  EXPECT_EQ(dx.Key, scCtrl | scShift | VK_F9);
  EXPECT_EQ(dx.Method, cmCurrentWindowClient);
  EXPECT_EQ(dx.OutPut, coFile | coPrinter);
  EXPECT_EQ(dx.SaveFormat, 2);
  EXPECT_EQ(dx.Color, 6);
  EXPECT_EQ(MainForm->Settings.Capture.ClipCaptureSet.OutPut, coImageList | coClipBoard);
  EXPECT_EQ(MainForm->Settings.Capture.ClipCaptureSet.Color, 1);

  // Turned on again: the poll and the action come back. Cancel changes nothing.
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TDXOptionDlg&>(f);
    EXPECT_EQ(d.DirectXMethodRGroup.ItemIndex(), 2);
    d.CheckBox1.SetChecked(true);
    d.OKBtn.Click();
  };
  form->OptionSpecial->Execute();
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_TRUE(form->DirectXCapture->Enabled());
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TDXOptionDlg&>(f);
    d.CheckBox1.SetChecked(false);
    d.CancelBtn.Click();
  };
  form->OptionSpecial->Execute();
  EXPECT_TRUE(MainForm->Settings.Capture.DirectXSnap);
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_TRUE(form->DirectXCapture->Enabled());
  // These settings are shared with later tests, so they are put back to their defaults.
  MainForm->Settings.Capture.DXCaptureSet = DefaultDXCaptureSet();
  MainForm->Settings.Capture.ClipCaptureSet = TCaptureSet{};
  MainForm->Settings.Capture.ClipCopy = false;
}

// Methods 1, 6 and 7 map to items 0, 1 and 2. The other methods tested, 0, 2 and 9, all fall to
// item 0, as method 4 does in the special-options test.
TEST(DXOption, MethodToIndexUsesTheAreaTable) {
  const int cases[][2] = {{1, 0}, {6, 1}, {7, 2}, {0, 0}, {2, 0}, {9, 0}};
  for (const auto& c : cases) EXPECT_EQ(TDXOptionDlg::MethodToIndex(c[0]), c[1]) << c[0];
}

}  // namespace

namespace {

// Writes the form as shown on the screen to RV_SHOT_DIR/Name.bmp (when set).
void Shot(TForm& f, const std::wstring& name) {
  // Shots are taken only when RV_SHOT_DIR is set. Twenty pumps of 10 ms let the page paint first.
  // BitBlt copies whatever is on screen over the window's rectangle, so an overlapping window
  // would show in the shot too.
  const wchar_t* dir = _wgetenv(L"RV_SHOT_DIR");
  if (!dir) return;
  for (int i = 0; i < 20; ++i) {
    GetApplication()->ProcessMessages();
    Sleep(10);
  }
  RECT r;
  GetWindowRect(f.Handle(), &r);
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp.Canvas().Handle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  bmp.SaveToFile(std::wstring(dir) + L"\\" + name + L".bmp");
}

// Each tab shows its own page and hides the others.
void WalkPages(TForm& f, TPageControl& pages, const std::wstring& prefix) {
  // Exactly the selected page may be visible, checked both by the wrapper's flag and by the
  // window's real visibility.
  for (int i = 0; i < pages.PageCount(); ++i) {
    pages.SetTabIndex(i);
    for (int k = 0; k < pages.PageCount(); ++k) EXPECT_EQ(pages.Page(k)->Visible(), k == i) << i << " " << k;
    EXPECT_TRUE(IsWindowVisible(pages.Page(i)->Handle()));
    Shot(f, prefix + std::to_wstring(i + 1));
  }
}

// Each dialog lives in its own block, so it is destroyed before the next is built. Two tabs of
// different dialogs are therefore never on screen at once.
TEST(DialogPages, EveryPageShowsAlone) {
  GetApplication()->Initialize();
  TCaptureOptions opts = SampleCommands();
  // The scroll method is set to smKey so that command 2's scroll page has its controls in use.
  opts.CaptureSettings[2].ScrollMethod = smKey;
  {
    TPagesDlg1 d(nullptr, opts);
    d.Show();
    d.SelectCommand(2);  // a window command with its scroll page in use
    WalkPages(d, d.PageControl1, L"capture");
  }
  {
    TDXOptionDlg d(nullptr, opts);
    d.Show();
    WalkPages(d, d.PageControl1, L"special");
  }
  {
    TSettings settings;
    TPagesDlg d(nullptr, settings);
    d.Show();
    WalkPages(d, d.PageControl1, L"options");
  }
  GetApplication()->ProcessMessages();
}

}  // namespace

namespace {

// ApplySettings and OK write into the main window's settings, so all three groups are saved before
// the test and restored after it. The options dialog is modeless and reached through the PagesDlg
// global. TearDown deletes it only if it is still open, since OK and Cancel free it.
struct OptionsDlgTest : MainDlgTest {
  void SetUp() override {
    MainDlgTest::SetUp();
    savedApp = MainForm->Settings.App;
    savedCapture = MainForm->Settings.Capture;
    savedFormat = MainForm->Settings.Format;
    form->OptionConfig->Execute();
    ASSERT_NE(PagesDlg, nullptr);
    d = PagesDlg;
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    if (PagesDlg) delete PagesDlg;
    MainForm->Settings.App = savedApp;
    MainForm->Settings.Capture = savedCapture;
    MainForm->Settings.Format = savedFormat;
    MainDlgTest::TearDown();
  }
  TAppOptions savedApp;
  TCaptureOptions savedCapture;
  TFormatOptions savedFormat;
  TPagesDlg* d = nullptr;
};

// For method 2, the label's size is linear in the value: 256 gives 749.5 and 1000 gives 2927.73,
// and halves round up. For methods 1 and 4 the label shows value / 1000. For method 3, 801 shows
// 81 and 1 shows 1. Method 0 empties both labels and disables the rate controls.
TEST_F(OptionsDlgTest, J2KRateLabels) {
  struct Case {
    int Method, Value;
    const wchar_t *Label18, *Label19;
    bool Enabled;
  };
  const Case cases[] = {
      {2, 800, L"サイズ(2342kbyte)", L"", true},
      {2, 768, L"サイズ(2249kbyte)", L"", true},   // 2248.5: halves round away from zero
      {2, 256, L"サイズ(750kbyte)", L"", true},    // 749.5
      {2, 1000, L"サイズ(2928kbyte)", L"", true},  // 2927.73
      {1, 800, L"品質(0.800)", L"x 0.001", true},
      {4, 1000, L"品質(1.000)", L"x 0.001", true},
      {3, 801, L"品質(81)", L"x 0.1", true},
      {3, 1, L"品質(1)", L"x 0.1", true},
      {0, 500, L"", L"", false},
  };
  for (const Case& c : cases) {
    d->ComboBox1.SetItemIndex(c.Method);
    d->TrackEx2.SetPosition(c.Value);
    // The track bar and SpinEdit9 are linked, so moving one sets the other.
    EXPECT_EQ(d->SpinEdit9.Value(), c.Value);
    EXPECT_EQ(d->Label18.Caption(), c.Label18) << c.Method << " " << c.Value;
    EXPECT_EQ(d->Label19.Caption(), c.Label19) << c.Method;
    EXPECT_EQ(d->CheckBox24.Enabled(), c.Enabled);
    EXPECT_EQ(d->TrackEx2.Enabled(), c.Enabled);
  }
  // The spin edit moves the track bar, and the JPEG pair likewise.
  d->SpinEdit9.SetValue(250);
  EXPECT_EQ(d->TrackEx2.Position(), 250);
  d->TrackEx1.SetPosition(42);
  EXPECT_EQ(d->SpinEdit3.Value(), 42);
  d->SpinEdit3.SetValue(77);
  EXPECT_EQ(d->TrackEx1.Position(), 77);
}

// A name typed into the tool bar's name box while the dialog is open is the
// one that OK or Apply keeps.
TEST_F(OptionsDlgTest, NameTypedInTheToolBarIsKeptByApplyAndOk) {
  // FormShow reloads the fields from the settings, so Edit2 shows the name set just before.
  MainForm->Settings.Capture.SaveName = L"Image";
  d->FormShow();
  ASSERT_EQ(d->Edit2.Text(), L"Image");
  form->ImageNameEdit.SetFocus();
  // Selecting all the text makes the typed characters replace it, and each WM_CHAR updates the
  // setting at once.
  SendMessageW(form->ImageNameEdit.Handle(), EM_SETSEL, 0, -1);
  for (wchar_t ch : std::wstring(L"手入力")) SendMessageW(form->ImageNameEdit.Handle(), WM_CHAR, ch, 1);
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"手入力");
  EXPECT_EQ(d->Edit2.Text(), L"手入力");
  // Apply must keep the typed name, not write back the older text that Edit2 showed before the
  // typing.
  d->Button3.Click();  // 適用
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"手入力");
  EXPECT_EQ(form->ImageNameEdit.Text(), L"手入力");
  form->ImageNameEdit.SetText(L"second");
  d->OKBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg, nullptr);
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"second");
  EXPECT_EQ(form->ImageNameEdit.Text(), L"second");
  // Without the dialog the box still sets the name.
  form->ImageNameEdit.SetText(L"third");
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"third");
}

// The disabled GIF interlace box shows the program's flag and Apply writes it
// back; the settings file does not keep it.
TEST_F(OptionsDlgTest, GifInterlaceBoxShowsAndWritesTheFlag) {
  // Runs with both starting values, so the box is shown to follow the flag and not a fixed state.
  // The box is disabled, but setting it in code and pressing Apply still writes the flag.
  for (bool on : {true, false}) {
    MainForm->Settings.Format.GIFInterlace = on;
    MainForm->Settings.Format.PNGInterlace = false;
    d->FormShow();
    EXPECT_EQ(d->CheckBox20.Checked(), on);
    EXPECT_FALSE(d->CheckBox20.Enabled());
    EXPECT_FALSE(IsWindowEnabled(d->CheckBox20.Handle()));
    d->CheckBox20.SetChecked(!on);
    d->Button3.Click();  // 適用
    EXPECT_EQ(MainForm->Settings.Format.GIFInterlace, !on);
    const std::string text = SettingsText();
    const size_t gif = text.find("[GIF]");
    ASSERT_NE(gif, std::string::npos);
    // The section runs from [GIF] to the next '['. If no section follows, find returns npos and
    // substr takes the rest of the text.
    const std::string section = text.substr(gif, text.find('[', gif + 1) - gif);
    // Searching for "nterlace" matches both Interlace and interlace.
    EXPECT_EQ(section.find("nterlace"), std::string::npos) << section;
    EXPECT_EQ(text.find("Interlace=true"), std::string::npos);
  }
}

// The image list is set to a marker size of 10, so a rebuild, which sets it to the thumbnail size,
// shows in its width.
TEST_F(OptionsDlgTest, ThumbnailsAreRebuiltOnlyWhenSizeOrColourChanged) {
  form->SetViewStyle(TViewStyle::vsIcon);
  // A marker size: a rebuild sets the list to the thumbnail size.
  form->ImageListImgList.SetSize(10, 10);
  d->ApplySettings();
  EXPECT_EQ(form->ImageListImgList.Width(), 10) << "unchanged size and colour: no rebuild";
  // A new colour alone triggers a rebuild, and the list view takes the colour.
  d->Label7.SetColor(static_cast<TColor>(RGB(1, 2, 3)));
  d->ApplySettings();
  EXPECT_EQ(form->ImageListImgList.Width(), MainForm->Settings.App.ThumbnailSize);
  EXPECT_EQ(form->ImageListLView.Color(), static_cast<TColor>(RGB(1, 2, 3)));
  form->ImageListImgList.SetSize(10, 10);
  d->SpinEdit5.SetValue(96);
  d->ApplySettings();
  EXPECT_EQ(MainForm->Settings.App.ThumbnailSize, 96);
  EXPECT_EQ(form->ImageListImgList.Width(), 96);
  // In the detail view the size is stored without a rebuild.
  form->SetViewStyle(TViewStyle::vsReport);
  form->ImageListImgList.SetSize(10, 10);
  d->SpinEdit5.SetValue(128);
  d->ApplySettings();
  EXPECT_EQ(MainForm->Settings.App.ThumbnailSize, 128);
  EXPECT_EQ(form->ImageListImgList.Width(), 10);
}

// Unticking every decoder box and applying leaves every Use*SPI flag true. With the key control
// cleared, the stop key is stored as 27, which is VK_ESCAPE.
TEST_F(OptionsDlgTest, DecoderBoxesAndStopKeys) {
  for (TCheckBox* c :
       {&d->CheckBox11, &d->CheckBox12, &d->CheckBox13, &d->CheckBox14, &d->CheckBox21, &d->CheckBox22, &d->CheckBox28})
    c->SetChecked(false);
  d->HotKey1.SetHotKey(0);
  d->RadioGroup6.SetItemIndex(1);
  d->ApplySettings();
  const TFormatOptions& f = MainForm->Settings.Format;
  for (bool flag : {f.UseBMPSPI, f.UseJPEGSPI, f.UsePNGSPI, f.UseMAGSPI, f.UseGIFSPI, f.UseJ2KSPI, f.UsePCXSPI})
    EXPECT_TRUE(flag);
  EXPECT_EQ(MainForm->Settings.Capture.StopKey, 27);
  EXPECT_EQ(MainForm->Settings.Capture.StopMouseKey, 4);
  // The key takes no modifier.
  d->HotKey1.SetHotKey(static_cast<TShortCut>(scCtrl | 'P'));
  // The control keeps only the key: Ctrl is dropped from Ctrl+P.
  EXPECT_EQ(d->HotKey1.HotKey(), 'P');
  d->Button4.Click();
  EXPECT_EQ(d->HotKey1.HotKey(), VK_ESCAPE);
  d->HotKey1.SetHotKey(VK_END);
  // Pairs of a RadioGroup6 index and the StopMouseKey it stores: 0 gives 2, 2 gives 1, 3 gives 0,
  // and 1 gives 4 as checked above.
  const int mouse[][2] = {{0, 2}, {2, 1}, {3, 0}};
  for (const auto& m : mouse) {
    d->RadioGroup6.SetItemIndex(m[0]);
    d->ApplySettings();
    EXPECT_EQ(MainForm->Settings.Capture.StopMouseKey, m[1]) << m[0];
  }
  EXPECT_EQ(MainForm->Settings.Capture.StopKey, VK_END);
}

// Each apply resets the filter to the marker first, so setups counts only the applies that rebuilt
// the formats.
TEST_F(OptionsDlgTest, PictureFormatsAreSetUpAgainOnlyWhenPlugInUseChanged) {
  // A set-up writes the open filter anew: a marker in its place shows whether one ran.
  const std::wstring marker = L"(not set up)";
  int setups = 0;
  auto apply = [&] {
    OpenImageFilter = marker;
    d->ApplySettings();
    if (OpenImageFilter != marker) ++setups;
  };
  // Changing a decoder preference alone must not set the formats up again.
  d->CheckBox11.SetChecked(!d->CheckBox11.Checked());  // a decoder preference alone
  apply();
  EXPECT_EQ(setups, 0);
  d->CheckBox6.SetChecked(!MainForm->Settings.Format.UseSPI);
  apply();
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(MainForm->Settings.Format.UseSPI, d->CheckBox6.Checked());
  // A second apply with plug-in use unchanged must not set up again.
  apply();
  EXPECT_EQ(setups, 1);
  // Plug-in use as it was, and the formats set up for it.
  d->CheckBox6.SetChecked(!MainForm->Settings.Format.UseSPI);
  // Restores plug-in use, and with it the formats for the rest of the run, without counting.
  d->ApplySettings();
}

// The folder name includes the process id, so parallel runs do not collide. The folder is two
// levels deep, so creating it also makes the missing parent.
TEST_F(OptionsDlgTest, MissingSaveFolderIsCreatedOnYes) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring base = std::wstring(tmp) + L"rv_optdlg_" + std::to_wstring(GetCurrentProcessId());
  const std::wstring dir = base + L"\\保存\\深い";
  std::wstring asked;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    asked = text;
    // No leaves the path stored, with a trailing backslash added, but creates nothing.
    return IDNO;
  };
  d->Edit1.SetText(dir);
  d->ApplySettings();
  EXPECT_EQ(asked, dir + L"\\は存在しません。作成しますか？");
  EXPECT_EQ(MainForm->Settings.Format.SaveDir, dir + L"\\");
  EXPECT_EQ(GetFileAttributesW(dir.c_str()), INVALID_FILE_ATTRIBUTES);
  MessageBoxHook = [&](const std::wstring&, UINT) { return IDYES; };
  d->ApplySettings();
  const DWORD attr = GetFileAttributesW(dir.c_str());
  EXPECT_TRUE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY));
  asked.clear();
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    asked = text;
    return IDYES;
  };
  d->ApplySettings();  // exists now: no question
  EXPECT_TRUE(asked.empty());
  // RemoveDirectoryW removes only empty folders, so the deepest one goes first.
  RemoveDirectoryW(dir.c_str());
  RemoveDirectoryW((base + L"\\保存").c_str());
  RemoveDirectoryW(base.c_str());
}

TEST_F(OptionsDlgTest, OkWritesTheSettingsTheFileKeeps) {
  EXPECT_EQ(d->Caption(), L"動作設定");
  EXPECT_EQ(d->PageControl1.PageCount(), 9);
  EXPECT_EQ(d->CheckBox25.Checked(), MainForm->Settings.App.DeleteWarning);
  // CheckBox26 is enabled only while CheckBox25 is ticked.
  d->CheckBox25.SetChecked(false);
  EXPECT_FALSE(d->CheckBox26.Enabled());
  d->CheckBox25.SetChecked(true);
  EXPECT_TRUE(d->CheckBox26.Enabled());
  d->SpinEdit3.SetValue(37);
  d->CheckBox5.SetChecked(true);  // the close box minimises
  d->Edit2.SetText(L"ショット");
  d->RadioGroup2.SetItemIndex(2);
  d->RadioGroup3.SetItemIndex(3);
  d->CheckBox15.SetChecked(true);
  d->SpinEdit4.SetValue(12);
  d->RadioButton2.SetChecked(true);
  d->Label20.SetColor(static_cast<TColor>(RGB(10, 20, 30)));
  d->Edit1.SetText(L"");
  d->OKBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg, nullptr);  // freed on close
  EXPECT_EQ(MainForm->Settings.Format.JPEGQuality, 37);
  EXPECT_FALSE(MainForm->Settings.App.CloseButton);
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"ショット");
  EXPECT_EQ(form->ImageNameEdit.Text(), L"ショット");
  EXPECT_EQ(MainForm->Settings.Format.SaveDefault, 2);
  EXPECT_EQ(MainForm->Settings.Format.PNGCompressionLevel, 3);
  EXPECT_FALSE(MainForm->Settings.Format.GIFLzw);
  EXPECT_EQ(MainForm->Settings.App.AutoClipRange, 12);
  EXPECT_EQ(MainForm->Settings.Capture.BeepType, 1);
  EXPECT_EQ(MainForm->Settings.Capture.DesktopBackgroundColor, RGB(10, 20, 30));

  const std::string text = SettingsText();
  // 1971210 is RGB(10, 20, 30) as a decimal: 10 + 20 × 256 + 30 × 65536.
  for (const char* line : {"Quality=37", "CloseButton=false", "AutoClipRange=12", "BeepType=1", "Lzw=false",
                           "CompressionLevel=3", "DesktopBackgroundColor=1971210"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // Cancel writes nothing.
  form->OptionConfig->Execute();
  ASSERT_NE(PagesDlg, nullptr);
  // The reopened dialog shows the value OK stored, 37. The 90 typed and then cancelled must not
  // reach the settings.
  EXPECT_EQ(PagesDlg->SpinEdit3.Value(), 37);
  PagesDlg->SpinEdit3.SetValue(90);
  PagesDlg->CancelBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(MainForm->Settings.Format.JPEGQuality, 37);
}

}  // namespace

namespace {

// Every setting as the settings file would hold it now.
std::string SettingsText() {
  // The settings are saved to a temporary file named by the process id, read back and then
  // deleted. At most 1 MiB is read, and a file that cannot be opened gives "(no file)".
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring file = std::wstring(tmp) + L"rv_escape_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  SaveSettingsTo(file, MainForm->Settings);
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(no file)";
  std::string text(1 << 20, '\0');
  DWORD got = 0;
  ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(h);
  DeleteFileW(file.c_str());
  // Cuts the buffer to the bytes actually read.
  text.resize(got);
  return text;
}

// The lines of the settings file that differ from Before (empty when none).
std::string ChangedSettings(const std::string& before) {
  // Splits on '\n' and keeps any '\r'. Text after the last newline is dropped.
  auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      v.push_back(text.substr(start, end - start));
    return v;
  };
  const std::vector<std::string> was = lines(before), now = lines(SettingsText());
  std::string changed;
  // Lines are compared by position, so an inserted line shows every later line as changed, and a
  // side that runs out counts as empty.
  for (size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
    const std::string a = i < was.size() ? was[i] : "", b = i < now.size() ? now[i] : "";
    if (a != b) changed += a + " -> " + b + "\n";
  }
  return changed;
}

// Presses and releases Escape as a user does: the key goes through the input
// queue to the focused control and on through the application's message loop.
void PressEscape() {
  // SendInput puts the key down and key up through the system input queue, so they reach the
  // focused control and pass through the message loop, unlike a message sent straight to a window.
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// Whether the keyboard focus is on the form or one of its controls.
bool FocusIn(TForm& f) {
  HWND focus = GetFocus();
  return focus && (focus == f.Handle() || IsChild(f.Handle(), focus));
}

// A modal dialog that Escape left open is cancelled after a few seconds, so
// that the test fails instead of waiting for ever.
TButton* StuckCancel = nullptr;
bool StuckFired = false;
// A thread timer with no window has no context, so the globals carry the button. The timer is
// killed first so it fires only once, and Cancel ends the modal loop so the run goes on to fail on
// StuckFired.
void CALLBACK CancelStuck(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  StuckFired = true;
  if (StuckCancel) StuckCancel->Click();
}

// What became of a modal dialog that was sent Escape.
struct EscapeEnd {
  // Whether the focus was inside the dialog when Escape was pressed.
  bool FocusInside = false;
  // The dialog's modal result as seen when it closed.
  int Result = mrNone;
};

// Focuses Focus (or leaves the focus where the dialog put it), records how the
// dialog closes and presses Escape; the modal loop takes it from there.
void EscapeModal(TForm& f, TButton& cancel, TWinControl* focus, EscapeEnd& end) {
  // The OnClose wrapper records the modal result at close time and then calls the old handler. It
  // captures end by reference, so end must outlive the dialog. Escape is pressed last, and the
  // modal loop handles it once the hook returns.
  if (focus) focus->SetFocus();
  end.FocusInside = FocusIn(f);
  auto previous = f.OnClose;
  f.OnClose = [&f, &end, previous](TObject* sender, TCloseAction& action) {
    end.Result = f.ModalResult();
    if (previous) previous(sender, action);
  };
  StuckCancel = &cancel;
  StuckFired = false;
  SetTimer(nullptr, 0, 3000, CancelStuck);
  PressEscape();
}

TEST_F(MainDlgTest, EscapeCancelsEachSettingsDialogAndChangesNoSetting) {
  // Taken before any dialog opens, so every later comparison is against the untouched settings.
  const std::string before = SettingsText();
  // A modal dialog ended by the Escape pressed inside it, as Cancel, with no setting changed.
  auto expectCancelled = [&before](const EscapeEnd& end) {
    EXPECT_TRUE(end.FocusInside);
    EXPECT_FALSE(StuckFired) << "Escape did not close the dialog";
    EXPECT_EQ(end.Result, mrCancel);
    EXPECT_EQ(ChangedSettings(before), "");
  };

  // The capture settings, after edits to two commands: from where the dialog
  // puts the focus, the list, the name field and the hot-key field.
  for (int target = 0; target < 4; ++target) {
    // Focus targets in order: where the dialog puts it, the list, the name field and the key
    // field.
    SCOPED_TRACE("capture settings, focus " + std::to_string(target));
    EscapeEnd end;
    ModalFormHook = [&](TForm& f) {
      auto& d = dynamic_cast<TPagesDlg1&>(f);
      d.Edit1.SetText(L"変更");
      d.HotKey1.SetHotKey(static_cast<TShortCut>(scAlt | 'J'));
      d.Timer1Timer();
      d.SelectCommand(3);
      d.RadioGroup1.SetItemIndex(5);
      d.SpinEdit1.SetValue(d.SpinEdit1.Value() + 7);
      // A null entry leaves the focus where the dialog put it.
      TWinControl* focus[] = {nullptr, &d.ListView1, &d.Edit1, &d.HotKey1};
      EscapeModal(f, d.CancelBtn, focus[target], end);
    };
    form->OptionCapture->Execute();
    // Cleared after each run, so the next Execute does not reuse a hook tied to a finished
    // iteration.
    ModalFormHook = nullptr;
    expectCancelled(end);
    EXPECT_EQ(PagesDlg1, nullptr);
  }

  // The special options, after ticking and choosing: from the dialog's own
  // focus and from the hot-key field.
  for (int target = 0; target < 2; ++target) {
    SCOPED_TRACE("special options, focus " + std::to_string(target));
    EscapeEnd end;
    ModalFormHook = [&](TForm& f) {
      auto& d = dynamic_cast<TDXOptionDlg&>(f);
      d.CheckBox1.SetChecked(!d.CheckBox1.Checked());
      d.CheckBox3.SetChecked(!d.CheckBox3.Checked());
      // RadioGroup1 toggles between 1 and 2, so the choice always changes whatever it was.
      d.RadioGroup1.SetItemIndex(d.RadioGroup1.ItemIndex() == 2 ? 1 : 2);
      d.DirectXMethodRGroup.SetItemIndex(2);
      TWinControl* focus[] = {nullptr, &d.HotKey1};
      EscapeModal(f, d.CancelBtn, focus[target], end);
    };
    form->OptionSpecial->Execute();
    ModalFormHook = nullptr;
    expectCancelled(end);
    EXPECT_EQ(DXOptionDlg, nullptr);
    EXPECT_TRUE(form->OptionSpecial->Enabled());
  }

  // The options dialog (modeless), after edits on three pages: from the
  // dialog's own focus, the automatic name field and the JPEG quality.
  for (int target = 0; target < 3; ++target) {
    SCOPED_TRACE("options, focus " + std::to_string(target));
    // This dialog is modeless, so Escape is handled through the application's loop, and the test
    // pumps until the global is cleared.
    form->OptionConfig->Execute();
    TPagesDlg* d = PagesDlg;
    ASSERT_NE(d, nullptr);
    d->CheckBox25.SetChecked(!d->CheckBox25.Checked());
    d->Edit2.SetText(L"エスケープ");
    // Toggling between 50 and 51 always changes the value, whatever it was.
    d->SpinEdit3.SetValue(d->SpinEdit3.Value() == 50 ? 51 : 50);
    bool cancelled = false;
    // Wraps Cancel's handler to record that Escape went through Cancel rather than just closing
    // the window.
    auto cancel = d->CancelBtn.OnClick;
    d->CancelBtn.OnClick = [&cancelled, cancel](TObject* sender) {
      cancelled = true;
      cancel(sender);
    };
    const int page[] = {0, 1, 2};
    TWinControl* focus[] = {nullptr, &d->Edit2, &d->SpinEdit3};
    d->PageControl1.SetTabIndex(page[target]);
    if (focus[target]) focus[target]->SetFocus();
    EXPECT_TRUE(FocusIn(*d));
    PressEscape();
    // Pumps for up to about two seconds in all.
    const bool closed = PumpUntil([] { return PagesDlg == nullptr; }) || PumpUntil([] { return PagesDlg == nullptr; });
    EXPECT_TRUE(closed) << "Escape did not close the dialog";
    // If Escape failed, Cancel is clicked so the next round starts with no dialog open.
    if (!closed) {
      d->CancelBtn.Click();
      GetApplication()->ProcessMessages();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ChangedSettings(before), "");
  }
}

}  // namespace
