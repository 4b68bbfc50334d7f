// Capture triggers: the capture menu and tool bar, hot keys, the snapshot key,
// the clipboard capture and TWAIN acquisition.
#include "app/main/CaptureTriggers.h"

#include <windows.h>
#include <mmsystem.h>

#include "app/settings/DXOption.h"
#include "app/main/Main.h"
#include "app/print/PrintFunc.h"
#include "app/settings/Settings.h"
#include "capture/RVCaptureRun.h"
#include "import/twain/Twain.h"
#include "import/twain/TwainDIB.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/ui/Application.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

uint32_t LastDXTick = 0;

namespace {

constexpr UINT kShowOutputErrors = WM_APP + 0x3F12;
bool PostToTriggerWindow(UINT message);

// Puts the next message box of this thread on top of every window as it is
// activated (the box flag alone is not kept everywhere), then lets go.
HHOOK topmostBoxHook = nullptr;
LRESULT CALLBACK TopmostBoxProc(int code, WPARAM wp, LPARAM lp) {
  const HHOOK self = topmostBoxHook;
  try {
    if (code == HCBT_ACTIVATE) {
      HWND w = reinterpret_cast<HWND>(wp);
      wchar_t cls[16] = L"";
      GetClassNameW(w, cls, 16);
      if (wcscmp(cls, L"#32770") == 0) {
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        UnhookWindowsHookEx(topmostBoxHook);
        topmostBoxHook = nullptr;
      }
    }
  } catch (...) {
    // The box shows either way.
  }
  return CallNextHookEx(self, code, wp, lp);
}

// An error box that is seen whether the main window is shown or not: owned by
// the main window only while that is visible, on top of every window.
void ShowErrorBox(const std::wstring& text) {
  UINT flags = MB_OK | MB_ICONSTOP | MB_TOPMOST;
  if (MessageBoxHook) {
    MessageBoxHook(text, flags);
    return;
  }
  HWND main = MainForm ? MainForm->Handle() : nullptr;
  HWND owner = main && IsWindowVisible(main) && !IsIconic(main) ? main : nullptr;
  if (!owner) flags |= MB_TASKMODAL;
  if (!topmostBoxHook) topmostBoxHook = SetWindowsHookExW(WH_CBT, TopmostBoxProc, nullptr, GetCurrentThreadId());
  MessageBoxW(owner, text.c_str(), GetApplication()->Title().c_str(), flags);
  if (topmostBoxHook) {
    UnhookWindowsHookEx(topmostBoxHook);
    topmostBoxHook = nullptr;
  }
  // Showing the box can bring a main window back that was hidden in the
  // notification area (as under Wine): it goes back there with the box. One
  // that the user brought back meanwhile (from the icon: the program is no
  // longer minimised) stays as the user left it.
  if (main && !owner && IsWindowVisible(main) && GetApplication()->Minimized()) ShowWindow(main, SW_HIDE);
}

// The main window as the capture run's host.
class TMainCaptureHost : public TCaptureHost {
  HWND foregroundBefore_ = nullptr;  // the foreground window before the main window was hidden
  HWND focusBefore_ = nullptr;       // the focused control of the main window then, if it had the focus

 public:
  HWND MainWindow() override { return MainForm ? MainForm->Handle() : nullptr; }
  bool MainVisible() override { return MainForm && IsWindowVisible(MainForm->Handle()); }
  // A run hides the window and shows it again once it is over: afterwards the
  // keyboard is where it was before, also when the user was typing in another
  // program (the run may have been started by a hot key from there).
  void SetMainVisible(bool visible) override {
    if (!MainForm) return;
    HWND main = MainForm->Handle();
    if (!visible) {
      // Hiding takes the keyboard from the window if it had it: remember who had it.
      foregroundBefore_ = GetForegroundWindow();
      HWND f = GetFocus();
      focusBefore_ = f && (f == main || IsChild(main, f)) ? f : nullptr;
      MainForm->SetVisible(false);
      // Let the windows beneath repaint before the screen is read.
      GdiFlush();
      Sleep(50);
      return;
    }
    // Shown without being activated, so that it takes the keyboard from no one.
    MainForm->ShowNoActivate();
    HWND foreground = foregroundBefore_, focus = focusBefore_;
    foregroundBefore_ = focusBefore_ = nullptr;
    if (foreground == main) {
      // Back as it was: the keyboard works without a click on the window.
      SetForegroundWindow(main);
      if (focus && IsWindow(focus) && IsWindowVisible(focus)) SetFocus(focus);
    } else if (foreground && IsWindow(foreground) && GetForegroundWindow() != foreground) {
      // The window the user had (another program's, while the run took the
      // keyboard or gave it away) gets it back, if it still exists.
      SetForegroundWindow(foreground);
    }
  }
  int32_t IndexCounter() override { return MainForm ? MainForm->IndexCounter : 0; }
  // The names of existing files are skipped with the extension actually written.
  void AdvanceIndexCounter(const std::wstring& ext) override {
    if (MainForm) MainForm->AdvanceIndexCounter(ext);
  }
  bool StoreFull() override { return !MainForm || MainForm->Store.Full(); }
  bool SkipExistingNames(const std::wstring& ext) override { return !MainForm || MainForm->SkipExistingNames(ext); }
  // A capture's file shows in the status bar as a saved picture's file does,
  // once its save has lasted a moment when its writer reports progress.
  TProgressEvent SavingFile(const std::wstring& path, uint8_t format) override {
    return MainForm ? BeginCaptureFileSave(*MainForm, path, format) : TProgressEvent();
  }
  void FileDone(bool finished) override {
    if (MainForm) EndFileSave(*MainForm, finished);
  }
  void AppendCapture(std::unique_ptr<TDwDIB> image, const std::wstring& name) override {
    if (MainForm) MainForm->AddNewEntry(std::move(image), name);
  }
  void ReportOutputError(const std::wstring& text, bool shown) override {
    if (MainForm) MainForm->StatusBar.SetPanelText(0, L"出力できませんでした: " + text);
    MessageBeep(MB_ICONHAND);
    if (shown) Gather(text);
  }
  void ReportOutputMessage(const std::wstring& text) override { Gather(text); }
  // The box comes once the message that ran the outputs has been handled (a
  // clipboard notification is passed on first).
  void OutputsDone() override {
    if (posted_ || boxOpen_ || pending_.empty()) return;
    posted_ = PostToTriggerWindow(kShowOutputErrors);
    if (!posted_) ShowOutputErrors();
  }
  // One error box at a time: captures run from hot keys while it is open add
  // their errors to the next box, shown when this one is closed.
  void ShowOutputErrors() {
    posted_ = false;
    if (boxOpen_) return;
    boxOpen_ = true;
    struct TClosed {
      bool& open;
      ~TClosed() { open = false; }
    } closed{boxOpen_};
    while (!pending_.empty()) {
      std::wstring text;
      const size_t shown = std::min(pending_.size(), kMaxLines);
      for (size_t i = 0; i < shown; ++i) text += (i ? L"\r\n" : L"") + pending_[i];
      if (pending_.size() > shown) text += L"\r\n...";
      pending_.clear();
      // Topmost, so that it is seen while the main window is hidden or in the
      // notification area.
      ShowErrorBox(text);
    }
  }

 private:
  static constexpr size_t kMaxLines = 10;
  void Gather(const std::wstring& text) {
    // The same failure of a series is told once.
    if (std::find(pending_.begin(), pending_.end(), text) == pending_.end()) pending_.push_back(text);
  }
  std::vector<std::wstring> pending_;
  bool boxOpen_ = false;
  bool posted_ = false;
};
TMainCaptureHost mainCaptureHost;

bool inClipChange = false;
// The snapshot runs for a press that the poll or the keyboard hook has
// checked against the 500 ms rule already.
bool snapshotKeyChecked = false;

// The snapshot key's presses as they happen. The poll reads the key state
// every 10 ms and misses a press shorter than that (a quick tap is down for a
// few milliseconds); a low-level keyboard hook sees every press, whichever
// program has the keyboard. It runs on a thread of its own, so that no key
// waits while a capture holds the GUI thread, only posts the press to the GUI
// thread, and passes every key on: the program with the keyboard still gets
// it, as with the poll alone (a hot key would take it away).
constexpr UINT kSnapshotKeyPressed = WM_APP + 0x3F11;
// A press may show in the key state a moment later: the poll does not take the
// key for released (and let it fire again) before this has passed.
constexpr uint32_t kKeyPressGraceMs = 100;
uint32_t lastKeyPress = 0;  // tick of the last snapshot started by a press the hook saw

// Shared with the hook's thread.
std::atomic<uint32_t> watchedKey{0};  // the snapshot key while it is watched (a TShortCut), else 0
std::atomic<HWND> watchTarget{nullptr};
// The hook's thread; the hook's own state lives there only.
HANDLE watchThread = nullptr;
DWORD watchThreadId = 0;
HHOOK keyHook = nullptr;
bool watchedKeyHeld = false;  // the key's repeats while held are no new presses

LRESULT CALLBACK SnapshotKeyHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    try {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
      uint16_t vk;
      TShiftState shift;
      ShortCutToKey(static_cast<TShortCut>(watchedKey.load()), vk, shift);
      if (vk && k->vkCode == vk) {
        const bool down = !(k->flags & LLKHF_UP);
        if (!down) {
          watchedKeyHeld = false;
        } else if (!watchedKeyHeld) {
          watchedKeyHeld = true;
          // The modifiers pressed before this key show in the key state already.
          TShiftState now = 0;
          if (GetAsyncKeyState(VK_MENU) & 0x8000) now |= ssAlt;
          if (GetAsyncKeyState(VK_CONTROL) & 0x8000) now |= ssCtrl;
          if (GetAsyncKeyState(VK_SHIFT) & 0x8000) now |= ssShift;
          const TShiftState mods = ssShift | ssAlt | ssCtrl;
          if ((now & mods) == (shift & mods)) PostMessageW(watchTarget.load(), kSnapshotKeyPressed, 0, 0);
        }
      }
    } catch (...) {
      // The key goes on to its program regardless.
    }
  }
  return CallNextHookEx(keyHook, code, wp, lp);
}

DWORD WINAPI SnapshotKeyThread(LPVOID ready) {
  keyHook = SetWindowsHookExW(WH_KEYBOARD_LL, SnapshotKeyHook, GetModuleHandleW(nullptr), 0);
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for the quit message
  SetEvent(static_cast<HANDLE>(ready));
  if (!keyHook) return 1;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  UnhookWindowsHookEx(keyHook);
  keyHook = nullptr;
  return 0;
}

void StopSnapshotKeyWatch() {
  watchedKey = 0;
  if (!watchThread) return;
  PostThreadMessageW(watchThreadId, WM_QUIT, 0, 0);
  WaitForSingleObject(watchThread, 1000);
  CloseHandle(watchThread);
  watchThread = nullptr;
}

// Commands that came while a menu of ours was open, to run once it has closed.
constexpr UINT kRunDeferred = WM_APP + 0x3F10;
std::deque<std::function<void()>> deferred;
HWND triggerWindow = nullptr;

void SnapshotKeyPressed();

bool TriggerMessage(TMessage& m) {
  if (m.Msg == kShowOutputErrors) {
    m.Result = 0;
    mainCaptureHost.ShowOutputErrors();
    return true;
  }
  if (m.Msg == kSnapshotKeyPressed) {
    SnapshotKeyPressed();
    m.Result = 0;
    return true;
  }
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

bool PostToTriggerWindow(UINT message) {
  HWND w = TriggerWindow();
  return w && PostMessageW(w, message, 0, 0);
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

// Watches the snapshot key's presses while the snapshot is on and the key is
// set (a thread that cannot hook leaves the poll alone).
void SyncSnapshotKeyWatch() {
  const TShortCut want =
      MainForm && MainForm->Settings.Capture.DirectXSnap ? MainForm->Settings.Capture.DXCaptureSet.Key : 0;
  if (!want) {
    StopSnapshotKeyWatch();
    return;
  }
  watchedKey = want;
  if (watchThread || !TriggerWindow()) return;
  watchTarget = triggerWindow;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return;
  watchThread = CreateThread(nullptr, 0, SnapshotKeyThread, ready, 0, &watchThreadId);
  if (watchThread) WaitForSingleObject(ready, 1000);
  CloseHandle(ready);
}

TShiftState AsyncShiftState() {
  TShiftState s = 0;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  return s;
}

void SnapshotTimer() {
  SyncSnapshotKeyWatch();
  if (!MainForm) return;
  const TCaptureOptions& opt = MainForm->Settings.Capture;
  if (!opt.DirectXSnap || opt.DXCaptureSet.Key == 0) return;
  uint16_t vk;
  TShiftState shift;
  ShortCutToKey(opt.DXCaptureSet.Key, vk, shift);
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  const TShiftState current = AsyncShiftState();
  const uint32_t now = GetTickCount();
  const TShiftState mods = ssShift | ssAlt | ssCtrl;
  if (!(down && (current & mods) == (shift & mods)) && lastKeyPress != 0 && now - lastKeyPress < kKeyPressGraceMs)
    return;
  if (SnapshotPollFires(opt.DXCaptureSet.Key, current, down, now)) {
    snapshotKeyChecked = true;
    MainForm->ToolButton50->Click();
    snapshotKeyChecked = false;
  }
}

// A press of the snapshot key seen by the hook: a snapshot at once, unless
// the poll started one for this press already (or one less than 500 ms ago).
void SnapshotKeyPressed() {
  if (!MainForm || !MainForm->Settings.Capture.DirectXSnap) {
    StopSnapshotKeyWatch();  // switched off meanwhile
    return;
  }
  if (DXOptionDlg) return;
  const uint32_t now = GetTickCount();
  if (LastDXTick != 0 && LastDXTick <= now && now - LastDXTick <= 500) return;
  LastDXTick = now ? now : 1;
  lastKeyPress = LastDXTick;
  snapshotKeyChecked = true;
  MainForm->ToolButton50->Click();
  snapshotKeyChecked = false;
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
  if (!MainForm) return;
  TCaptureOptions& opt = MainForm->Settings.Capture;
  std::unique_ptr<TBitmap> bitmap;
  bool failed = false;
  const uint8_t m = opt.DXCaptureSet.Method & 0x7F;  // the low seven bits name the area
  if (m == cmCurrentWindow || m == cmCurrentWindowClient) {
    TCaptureRect r;
    GetCaptureRect(m, false, r);
    bitmap = CaptureScreenRect(r, opt.DXCaptureSet.Cursor, true, opt, &failed);
  } else {
    bitmap = CaptureWindowBitmap(GetDesktopWindow(), opt.DXCaptureSet.Cursor, true, opt, &failed);
  }
  if (!bitmap) {
    if (failed) ReportFailedGrab();  // the screen could not be read: told like a failed output
    return;
  }
  OutputCapture(*bitmap, opt.DXCaptureSet, opt, MainForm->Settings.Format, L"DXCopy");
  PlayCaptureSound(opt, false);
}
}  // namespace

void TMainForm::DirectXCaptureExecute() {
  // Not while the special options edit the snapshot command.
  if (!Settings.Capture.DirectXSnap || CaptureRunning() || DXOptionDlg) return;
  if (!snapshotKeyChecked) {
    // Reached by the action's own shortcut: the keyboard hook or the poll may
    // already have taken this press (or will see it): one press, one snapshot.
    const uint32_t now = GetTickCount();
    if (LastDXTick != 0 && LastDXTick <= now && now - LastDXTick <= 500) return;
    uint16_t vk;
    TShiftState shift;
    ShortCutToKey(Settings.Capture.DXCaptureSet.Key, vk, shift);
    if (vk && (GetAsyncKeyState(vk) & 0x8000)) LastDXTick = now ? now : 1;
  }
  RunWhenMenusClosed([] {
    if (!MainForm || !MainForm->Settings.Capture.DirectXSnap || CaptureRunning() || DXOptionDlg) return;
    ClearOwnPopupsFromScreen();
    SnapshotGrab();
  });
}

void TMainForm::DwClipDetector1ClipChange() {
  // Clipboard calls can deliver a nested notification: handle one at a time.
  if (inClipChange) return;
  inClipChange = true;
  struct TLeave {
    ~TLeave() { inClipChange = false; }
  } leave;
  const bool hasBitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
  EditPaste->SetEnabled(hasBitmap);
  if (!Settings.Capture.ClipCopy || !hasBitmap) return;
  // The picture a capture's own clipboard output put there is no new capture
  // (its notification may come after the output stage has ended); a copy by
  // any command, of this program or another, is.
  const DWORD sequence = GetClipboardSequenceNumber();
  if (sequence != 0 && sequence == OwnClipboardCopySequence()) return;
  try {
    TDwDIB dib;
    dib.Assign(&Clipboard());
    TBitmap bitmap;
    bitmap.Assign(&dib);
    TSettings& settings = MainForm->Settings;
    OutputCapture(bitmap, settings.Capture.ClipCaptureSet, settings.Capture, settings.Format, L"ClipboardCopy");
  } catch (...) {
    mainCaptureHost.ReportOutputError(L"ClipboardCopy: " + CurrentExceptionMessage(), true);
    mainCaptureHost.OutputsDone();
  }
}

void RegisterCaptureHotKeys() {
  TMainForm* f = MainForm;
  if (!f) return;
  const int icons = f->ImageList1.Count();
  for (int i = 0; i < 12; ++i) {
    const TCaptureSet& r = f->Settings.Capture.CaptureSettings[i];
    uint16_t vk;
    TShiftState shift;
    ShortCutToKey(r.Key, vk, shift);
    UINT mods = 0;
    if (shift & ssCtrl) mods |= MOD_CONTROL;
    if (shift & ssAlt) mods |= MOD_ALT;
    if (shift & ssShift) mods |= MOD_SHIFT;
    // A stored method that names none leaves the command unused, as method 0 does.
    const bool used = CaptureMethodInUse(r) != cmUnused;
    if (used && vk != 0) RegisterHotKey(f->Handle(), i, mods, vk);  // a taken key is skipped
    TMenuItem* item = f->C1->Items(i);
    TToolButton* button = f->CaptureButtons[static_cast<size_t>(i)];
    item->SetCaption(r.Name);
    item->SetShortCut(r.Key);
    item->SetEnabled(used);
    button->SetVisible(used);
    // Only the low seven bits of the method name its area (and its picture).
    const int area = r.Method & 0x7F;
    if (used) {
      // A scrolling capture shows the scroll picture; the others their method's.
      const int icon =
          ScrollMethodInUse(r) != smNone && f->ScrollCaptureIcon >= 0 ? f->ScrollCaptureIcon : icons - 10 + area;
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
  SyncSnapshotKeyWatch();
}

void UnregisterCaptureHotKeys() {
  StopSnapshotKeyWatch();
  if (!MainForm) return;
  for (int i = 0; i < 12; ++i) UnregisterHotKey(MainForm->Handle(), i);
}

void TMainForm::S1Click(int command) {
  RunWhenMenusClosed([command] {
    if (!MainForm) return;
    TSettings& settings = MainForm->Settings;
    ExecuteCapture(settings.Capture.CaptureSettings[command], settings.Capture, settings.Format);
  });
}

// Where the capture menu was when one of its commands runs.
void TMainForm::C1Click() { WatchOwnMenuClosing(); }

void TMainForm::Timer1Timer() { SnapshotTimer(); }

void TMainForm::ConnectCaptureRun() {
  CaptureHost = &mainCaptureHost;
  CapturePrinter = [](TDwDIB& picture, const std::wstring& title, int scale, const TFormatOptions& fmt) {
    PrintDIB(picture, title, scale, fmt);
  };
  OnSkipSamePictureChanged = [this](bool on) { OptionSamePicture->SetChecked(on); };
}

void TMainForm::DisconnectCaptureRun() {
  StopSnapshotKeyWatch();
  OnSkipSamePictureChanged = nullptr;
  CapturePrinter = nullptr;
  if (CaptureHost == &mainCaptureHost) CaptureHost = nullptr;
}

// ---------------------------------------------------------------- TWAIN

void WINAPI TwainImageAcquired(HGLOBAL dib, int32_t /*index*/) {
  // Called from the acquisition's own loop: nothing may escape into it.
  try {
    if (MainForm && !MainForm->Store.Full()) MainForm->AddNewEntry(MakeDIBFromTwain(dib));
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  TWAIN_ReleaseDib(dib);
}

void TMainForm::FileTwainExecute() {
  // The command stays disabled while a source is chosen and read, and is
  // enabled again however the acquisition ends.
  struct TReenable {
    TAction* action;
    ~TReenable() { action->SetEnabled(true); }
  } reenable{FileTwain};
  FileTwain->SetEnabled(false);
  if (TWAIN_SelectImageSource(Handle())) TWAIN_AcquireImages(Handle(), 0);
}
