// Capture triggers: command defaults, menu and tool bar, hot keys, the
// snapshot key and the clipboard capture.
#include "app/CaptureTriggers.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/DXOption.h"
#include "app/Main.h"
#include "app/PrintFunc.h"
#include "app/Settings.h"
#include "capture/RVCaptureRun.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/ui/Application.h"

#include <deque>

uint32_t LastDXTick = 0;

namespace {

// The main window as the capture run's host.
class TMainCaptureHost : public TCaptureHost {
  HWND focusBefore_ = nullptr;  // the focused control of the main window before it was hidden
  bool activeBefore_ = false;

 public:
  HWND MainWindow() override { return MainForm ? MainForm->Handle() : nullptr; }
  bool MainVisible() override { return MainForm && IsWindowVisible(MainForm->Handle()); }
  void SetMainVisible(bool visible) override {
    if (!MainForm) return;
    HWND main = MainForm->Handle();
    if (!visible) {
      // Hiding takes the keyboard from the window: remember who had it.
      HWND f = GetFocus();
      focusBefore_ = f && (f == main || IsChild(main, f)) ? f : nullptr;
      activeBefore_ = GetForegroundWindow() == main;
    }
    MainForm->SetVisible(visible);
    if (!visible) {
      // Let the windows beneath repaint before the screen is read.
      GdiFlush();
      Sleep(50);
    } else if (focusBefore_) {
      // Back as it was: the keyboard works without a click on the window.
      if (activeBefore_) SetForegroundWindow(main);
      if (IsWindow(focusBefore_) && IsWindowVisible(focusBefore_)) SetFocus(focusBefore_);
      focusBefore_ = nullptr;
    }
  }
  int32_t IndexCounter() override { return MainForm ? MainForm->IndexCounter : 0; }
  // The names of existing files are skipped with the extension actually written.
  void AdvanceIndexCounter(const std::wstring& ext) override {
    if (MainForm) MainForm->AdvanceIndexCounter(ext);
  }
  bool StoreFull() override { return !MainForm || MainForm->Store.Full(); }
  void SkipExistingNames(const std::wstring& ext) override {
    if (MainForm) MainForm->SkipExistingNames(ext);
  }
  bool SaveCapture(TDwDIB& picture, uint8_t format, const std::wstring& path) override {
    return MainForm && SavePictureFile(*MainForm, picture, format, path);
  }
  bool SaveCaptureBitmap(TBitmap& picture, uint8_t format, const std::wstring& path) override {
    return MainForm && SavePictureFile(*MainForm, picture, format, path);
  }
  void AppendCapture(std::unique_ptr<TDwDIB> image, const std::wstring& name) override {
    if (MainForm) MainForm->AddNewEntry(std::move(image), name);
  }
  void ReportOutputError(const std::wstring& text) override {
    if (MainForm) MainForm->StatusBar.SetPanelText(0, L"出力できませんでした: " + text);
    MessageBeep(MB_ICONHAND);
  }
};
TMainCaptureHost mainCaptureHost;

bool inClipChange = false;
bool snapshotFromPoll = false;

// Commands that came while a menu of ours was open, to run once it has closed.
constexpr UINT kRunDeferred = WM_APP + 0x3F10;
std::deque<std::function<void()>> deferred;
HWND triggerWindow = nullptr;

bool TriggerMessage(TMessage& m) {
  if (m.Msg != kRunDeferred) return false;
  m.Result = 0;
  // The menu closes when its loop next looks at its messages: until then, look again.
  if (OwnMenuOpen() && m.WParam < 100) {
    Sleep(5);
    PostMessageW(triggerWindow, kRunDeferred, m.WParam + 1, 0);
    return true;
  }
  if (deferred.empty()) return true;
  std::function<void()> run = std::move(deferred.front());
  deferred.pop_front();
  run();
  return true;
}

HWND TriggerWindow() {
  if (!triggerWindow) triggerWindow = AllocateHWnd(TriggerMessage);
  return triggerWindow;
}

// Runs a capture now, or, while a menu of ours is open (a hot key pressed
// over it), closes the menu and runs once it is off the screen.
void RunWhenMenusClosed(std::function<void()> run) {
  if (!OwnMenuOpen() || !TriggerWindow()) {
    run();
    return;
  }
  WatchOwnMenuClosing();
  EndMenu();
  deferred.push_back(std::move(run));
  PostMessageW(triggerWindow, kRunDeferred, 0, 0);
}

TShiftState AsyncShiftState() {
  TShiftState s = 0;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  return s;
}

void SnapshotTimer() {
  if (!CaptureOptions.DirectXSnap || CaptureOptions.DXCaptureSet.Key == 0 || !MainForm) return;
  uint16_t vk;
  TShiftState shift;
  ShortCutToKey(CaptureOptions.DXCaptureSet.Key, vk, shift);
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  if (SnapshotPollFires(CaptureOptions.DXCaptureSet.Key, AsyncShiftState(), down, GetTickCount())) {
    snapshotFromPoll = true;
    MainForm->ToolButton50->Click();
    snapshotFromPoll = false;
  }
}

}  // namespace

bool SnapshotPollFires(TShortCut key, TShiftState current, bool keyDown, uint32_t now) {
  uint16_t vk;
  TShiftState shift;
  ShortCutToKey(key, vk, shift);
  const TShiftState mods = ssShift | ssAlt | ssCtrl;
  if ((current & mods) == (shift & mods) && keyDown) {
    if (LastDXTick <= now && now <= static_cast<uint64_t>(LastDXTick) + 500) return false;
    LastDXTick = now;
    return true;
  }
  LastDXTick = 0;
  return false;
}

namespace {
// The snapshot itself: the screen, or the foreground window, to the outputs.
void SnapshotGrab() {
  std::unique_ptr<TBitmap> bitmap;
  const uint8_t m = CaptureOptions.DXCaptureSet.Method;
  if (m == cmCurrentWindow || m == cmCurrentWindowClient) {
    TCaptureRect r;
    GetCaptureRect(m, false, r);
    bitmap = CaptureScreenRect(r, CaptureOptions.DXCaptureSet.Cursor, true, CaptureOptions);
  } else {
    bitmap = CaptureWindowBitmap(GetDesktopWindow(), CaptureOptions.DXCaptureSet.Cursor, true, CaptureOptions);
  }
  if (!bitmap) return;
  OutputCapture(*bitmap, CaptureOptions.DXCaptureSet, CaptureOptions, FormatOptions, L"DXCopy");
  PlayCaptureSound(CaptureOptions, false);
}
}  // namespace

void DirectXCaptureExecute() {
  // Not while the special options edit the snapshot command.
  if (!CaptureOptions.DirectXSnap || CaptureRunning() || DXOptionDlg) return;
  if (!snapshotFromPoll) {
    // Reached by the action's own shortcut: the poll may already have taken
    // this press (or will see it): one press, one snapshot.
    const uint32_t now = GetTickCount();
    if (LastDXTick != 0 && LastDXTick <= now && now - LastDXTick <= 500) return;
    uint16_t vk;
    TShiftState shift;
    ShortCutToKey(CaptureOptions.DXCaptureSet.Key, vk, shift);
    if (vk && (GetAsyncKeyState(vk) & 0x8000)) LastDXTick = now ? now : 1;
  }
  RunWhenMenusClosed([] {
    if (!CaptureOptions.DirectXSnap || CaptureRunning() || DXOptionDlg) return;
    ClearOwnPopupsFromScreen();
    SnapshotGrab();
  });
}

void ClipboardCaptureChange() {
  // Clipboard calls can deliver a nested notification: handle one at a time.
  if (inClipChange) return;
  inClipChange = true;
  struct TLeave {
    ~TLeave() { inClipChange = false; }
  } leave;
  const bool hasBitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
  if (MainForm) MainForm->EditPaste->SetEnabled(hasBitmap && MainForm->EditPaste->OnExecute != nullptr);
  if (!CaptureOptions.ClipCopy || !hasBitmap) return;
  // Changes made by this program's own windows are not captures.
  HWND owner = GetClipboardOwner();
  DWORD pid = 0;
  if (owner) GetWindowThreadProcessId(owner, &pid);
  if (pid == GetCurrentProcessId()) return;
  try {
    TDwDIB dib;
    dib.Assign(&Clipboard());
    TBitmap bitmap;
    bitmap.Assign(&dib);
    OutputCapture(bitmap, CaptureOptions.ClipCaptureSet, CaptureOptions, FormatOptions, L"ClipboardCopy");
  } catch (...) {
    mainCaptureHost.ReportOutputError(L"ClipboardCopy");
  }
}

void InitCaptureSettings() {
  CaptureOptions.DXCaptureSet = DefaultDXCaptureSet();
  CaptureOptions.ClipCaptureSet = TCaptureSet{};
  struct TDef {
    const wchar_t* Name;
    uint8_t Method;
    bool Select;
    uint8_t Out;
  };
  static const TDef kDefs[12] = {
      {L"スクリーンスナップショット", 1, false, 1}, {L"ウィンドウスナップショット", 2, false, 1},
      {L"クライアントスナップショット", 3, false, 1}, {L"オブジェクトスナップショット", 4, false, 1},
      {L"矩形キャプチャ", 5, false, 1},               {L"ウィンドウキャプチャ", 2, true, 1},
      {L"クライアントキャプチャ", 3, true, 1},         {L"オブジェクトキャプチャ", 4, true, 1},
      {L"矩形＞クリップボード", 5, false, 4},          {L"ウィンドウ＞クリップボード", 2, true, 4},
      {L"クライアント＞クリップボード", 3, true, 4},   {L"スクロールキャプチャ", 4, true, 1},
  };
  for (int i = 0; i < 25; ++i) CaptureOptions.CaptureSettings[i] = TCaptureSet{};
  for (int i = 0; i < 12; ++i) {
    TCaptureSet& c = CaptureOptions.CaptureSettings[i];
    c.Key = static_cast<TShortCut>(i < 8 ? (scCtrl | (VK_F1 + i)) : (scCtrl | scShift | (VK_F1 + i - 8)));
    c.Name = kDefs[i].Name;
    c.Method = kDefs[i].Method;
    c.SelectMouse = kDefs[i].Select;
    c.OutPut = kDefs[i].Out;
  }
  CaptureOptions.CaptureSettings[0].Cursor = true;
  CaptureOptions.CaptureSettings[0].HideForm = true;
  CaptureOptions.CaptureSettings[0].WaitTimer = true;
  CaptureOptions.CaptureSettings[11].HideForm = true;
  CaptureOptions.CaptureSettings[11].WaitTimer = true;
  CaptureOptions.CaptureSettings[11].WaitTime = 5;
  CaptureOptions.CaptureSettings[11].ScrollMethod = smKey;
}

void RegisterCaptureHotKeys() {
  TMainForm* f = MainForm;
  if (!f) return;
  const int icons = f->ImageList1.Count();
  for (int i = 0; i < 12; ++i) {
    const TCaptureSet& r = CaptureOptions.CaptureSettings[i];
    uint16_t vk;
    TShiftState shift;
    ShortCutToKey(r.Key, vk, shift);
    UINT mods = 0;
    if (shift & ssCtrl) mods |= MOD_CONTROL;
    if (shift & ssAlt) mods |= MOD_ALT;
    if (shift & ssShift) mods |= MOD_SHIFT;
    if (r.Method != 0 && vk != 0) RegisterHotKey(f->Handle(), i, mods, vk);  // a taken key is skipped
    TMenuItem* item = f->C1->Items(i);
    TToolButton* button = f->CaptureButtons[static_cast<size_t>(i)];
    item->SetCaption(r.Name);
    item->SetShortCut(r.Key);
    item->SetEnabled(r.Method != 0);
    button->SetVisible(r.Method != 0);
    if (r.Method != 0 && r.Method <= 9) {
      // A scrolling capture shows the scroll picture; the others their method's.
      const int icon = r.ScrollMethod != smNone && f->ScrollCaptureIcon >= 0 ? f->ScrollCaptureIcon : icons - 10 + r.Method;
      item->SetImageIndex(icon);
      item->SetHint(r.Name + L"を実行します");
      button->SetImageIndex(icon);
      button->SetHint(r.Name + L"(" + ShortCutToText(r.Key) + L")|" + r.Name + L"を実行します");
    } else {
      item->SetImageIndex(-1);
      item->SetHint(r.Name + L"です");
      button->SetImageIndex(-1);
      button->SetHint(r.Name + L"|" + r.Name + L"です");
    }
  }
  f->ToolBars[2].AdjustSize();
}

void UnregisterCaptureHotKeys() {
  if (!MainForm) return;
  for (int i = 0; i < 12; ++i) UnregisterHotKey(MainForm->Handle(), i);
}

void InstallCaptureSteps() {
  CaptureHost = &mainCaptureHost;
  CapturePrinter = [](TDwDIB& picture, const std::wstring& title, int scale) { PrintDIB(picture, title, scale); };
  StartupSteps.InitCaptureSettings = [] {
    InitCaptureSettings();
    TMainForm* f = MainForm;
    // Where the capture menu was when one of its commands runs.
    f->C1->OnClick = [](TObject*) { WatchOwnMenuClosing(); };
    for (int i = 0; i < 12; ++i)
      f->C1->Items(i)->OnClick = [i](TObject*) {
        RunWhenMenusClosed([i] { ExecuteCapture(CaptureOptions.CaptureSettings[i], CaptureOptions, FormatOptions); });
      };
    f->Timer1.OnTimer = [](TObject*) { SnapshotTimer(); };
    f->DirectXCapture->OnExecute = [](TObject*) { DirectXCaptureExecute(); };
    f->OptionSamePicture->SetEnabled(true);
    f->OptionSamePicture->OnExecute = [](TObject*) { SetSkipSamePicture(CaptureOptions, !CaptureOptions.SkipSamePicture); };
    OnSkipSamePictureChanged = [](bool on) {
      if (MainForm) MainForm->OptionSamePicture->SetChecked(on);
    };
  };
  StartupSteps.LoadSettings = [](const std::wstring& file) {
    LoadSettings(file);
    SetSkipSamePicture(CaptureOptions, CaptureOptions.SkipSamePicture);
  };
  StartupSteps.SaveSettings = [] { SaveSettings(); };
  StartupSteps.RegisterCaptureHotKeys = [] { RegisterCaptureHotKeys(); };
  StartupSteps.UnregisterCaptureHotKeys = [] { UnregisterCaptureHotKeys(); };
  StartupSteps.MakeImageName = [] { return MakeImageName(CaptureOptions); };
  StartupSteps.ClipChange = [] { ClipboardCaptureChange(); };
  StartupSteps.SnapshotShortCut = [] { return CaptureOptions.DXCaptureSet.Key; };
}
