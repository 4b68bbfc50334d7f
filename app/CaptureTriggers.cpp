// Capture triggers: command defaults, menu and tool bar, hot keys, the
// snapshot key and the clipboard capture.
#include "app/CaptureTriggers.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/Main.h"
#include "app/PrintFunc.h"
#include "app/Settings.h"
#include "capture/CaptureGlobals.h"
#include "capture/RVCaptureRun.h"
#include "lib/gfx/Clipbrd.h"

uint32_t LastDXTick = 0;

namespace {

// The main window as the capture run's host.
class TMainCaptureHost : public TCaptureHost {
 public:
  HWND MainWindow() override { return MainForm ? MainForm->Handle() : nullptr; }
  bool MainVisible() override { return MainForm && IsWindowVisible(MainForm->Handle()); }
  void SetMainVisible(bool visible) override {
    if (!MainForm) return;
    MainForm->SetVisible(visible);
    if (!visible) {
      // Let the windows beneath repaint before the screen is read.
      GdiFlush();
      Sleep(50);
    }
  }
  int32_t IndexCounter() override { return MainForm ? MainForm->IndexCounter : 0; }
  std::wstring ImageBaseName() override { return SaveName; }
  // The names of existing files are skipped with the extension actually written.
  void AdvanceIndexCounter(const std::wstring& ext) override {
    if (MainForm) MainForm->AdvanceIndexCounter(ext);
  }
  int ImageCount() override { return ::ImageCount; }
  void PutSlot(int slot, std::unique_ptr<TDwDIB> image) override { Images[slot].Image = std::move(image); }
  std::unique_ptr<TDwDIB> TakeSlot(int slot) override { return std::move(Images[slot].Image); }
  void CommitSlot(int slot, const std::wstring& name) override {
    if (!MainForm || slot != ::ImageCount) return;
    std::unique_ptr<TDwDIB> image = std::move(Images[slot].Image);
    MainForm->AppendImage(std::move(image), name, SaveDefault);
    Images[slot].Saved = 0;
  }
  void ReportOutputError(const std::wstring& text) override {
    if (MainForm) MainForm->StatusBar.SetPanelText(0, L"出力できませんでした: " + text);
    MessageBeep(MB_ICONHAND);
  }
};
TMainCaptureHost mainCaptureHost;

bool inClipChange = false;
bool snapshotFromPoll = false;

void PlayNormalSound() {
  if (!NormalBeep) return;
  if (BeepType == 0) {
    MessageBeep(0);
  } else if (BeepType == 1) {
    PlaySoundW(nullptr, nullptr, 0);
    PlaySoundW(WavFileName.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
  }
}

TShiftState AsyncShiftState() {
  TShiftState s = 0;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  return s;
}

void SnapshotTimer() {
  if (!DirectXSnap || DXCaptureSet.Key == 0 || !MainForm) return;
  uint16_t vk;
  TShiftState shift;
  ShortCutToKey(DXCaptureSet.Key, vk, shift);
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  if (SnapshotPollFires(DXCaptureSet.Key, AsyncShiftState(), down, GetTickCount())) {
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

void DirectXCaptureExecute() {
  if (!DirectXSnap) return;
  if (!snapshotFromPoll) {
    // Reached by the action's own shortcut: the poll may already have taken
    // this press (or will see it): one press, one snapshot.
    const uint32_t now = GetTickCount();
    if (LastDXTick != 0 && LastDXTick <= now && now - LastDXTick <= 500) return;
    uint16_t vk;
    TShiftState shift;
    ShortCutToKey(DXCaptureSet.Key, vk, shift);
    if (vk && (GetAsyncKeyState(vk) & 0x8000)) LastDXTick = now ? now : 1;
  }
  std::unique_ptr<TBitmap> bitmap;
  const uint8_t m = DXCaptureSet.Method;
  if (m == cmCurrentWindow || m == cmCurrentWindowClient) {
    TCaptureRect r;
    GetCaptureRect(m, false, r);
    bitmap = CaptureScreenRect(r, DXCaptureSet.Cursor, true);
  } else {
    bitmap = CaptureWindowBitmap(GetDesktopWindow(), DXCaptureSet.Cursor, true);
  }
  if (!bitmap) return;
  OutputCapture(*bitmap, DXCaptureSet, L"DXCopy");
  PlayNormalSound();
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
  if (!ClipCopy || !hasBitmap) return;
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
    OutputCapture(bitmap, ClipCaptureSet, L"ClipboardCopy");
  } catch (...) {
    mainCaptureHost.ReportOutputError(L"ClipboardCopy");
  }
}

void InitCaptureSettings() {
  DXCaptureSet = TCaptureSet{};
  DXCaptureSet.Method = cmPrimaryScreen;
  DXCaptureSet.Key = static_cast<TShortCut>(scAlt | VK_F1);
  DXCaptureSet.OutPut = coImageList;
  ClipCaptureSet = TCaptureSet{};
  ClipCaptureSet.OutPut = coImageList;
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
  for (int i = 0; i < 25; ++i) CaptureSettings[i] = TCaptureSet{};
  for (int i = 0; i < 12; ++i) {
    TCaptureSet& c = CaptureSettings[i];
    c.Key = static_cast<TShortCut>(i < 8 ? (scCtrl | (VK_F1 + i)) : (scCtrl | scShift | (VK_F1 + i - 8)));
    c.Name = kDefs[i].Name;
    c.Method = kDefs[i].Method;
    c.SelectMouse = kDefs[i].Select;
    c.OutPut = kDefs[i].Out;
  }
  CaptureSettings[0].Cursor = true;
  CaptureSettings[0].HideForm = true;
  CaptureSettings[0].WaitTimer = true;
  CaptureSettings[11].HideForm = true;
  CaptureSettings[11].WaitTimer = true;
  CaptureSettings[11].WaitTime = 5;
  CaptureSettings[11].ScrollMethod = smKey;
}

void RegisterCaptureHotKeys() {
  TMainForm* f = MainForm;
  if (!f) return;
  const int icons = f->ImageList1.Count();
  for (int i = 0; i < 12; ++i) {
    const TCaptureSet& r = CaptureSettings[i];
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
      const int icon = icons - 10 + r.Method;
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
    for (int i = 0; i < 12; ++i)
      f->C1->Items(i)->OnClick = [i](TObject*) { ExecuteCapture(CaptureSettings[i]); };
    f->Timer1.OnTimer = [](TObject*) { SnapshotTimer(); };
    f->DirectXCapture->OnExecute = [](TObject*) { DirectXCaptureExecute(); };
    f->OptionSamePicture->SetEnabled(true);
    f->OptionSamePicture->OnExecute = [](TObject*) { SetSkipSamePicture(!SkipSamePicture()); };
    OnSkipSamePictureChanged = [](bool on) {
      if (MainForm) MainForm->OptionSamePicture->SetChecked(on);
    };
  };
  StartupSteps.LoadSettings = [](const std::wstring& file) { LoadSettings(file); };
  StartupSteps.SaveSettings = [] { SaveSettings(); };
  StartupSteps.RegisterCaptureHotKeys = [] { RegisterCaptureHotKeys(); };
  StartupSteps.UnregisterCaptureHotKeys = [] { UnregisterCaptureHotKeys(); };
  StartupSteps.MakeImageName = [] { return MakeImageName(); };
  StartupSteps.ClipChange = [] { ClipboardCaptureChange(); };
}
