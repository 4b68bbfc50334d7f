/*
 * Runs the application object: one hidden top-level window that routes system commands, menu
 * messages and focus to the main form, and the message loop that checks shortcuts and dialog keys
 * before dispatching. It also provides the hidden utility windows whose messages go to a stored
 * function. Every entry from Win32 catches exceptions and passes them to HandleCurrentException,
 * which shows or reports the message. Forms freed through ReleaseForm are deleted later by a
 * message posted to the utility window. Message boxes and help calls can be routed through test
 * hooks.
 */
#include "lib/ui/Application.h"

#include <commctrl.h>

#include <exception>
#include <memory>

#include "lib/rtl/SysUtils.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"

TApplication* Application = nullptr;
std::function<int(const std::wstring& text, UINT flags)> MessageBoxHook;
std::function<BOOL(HWND owner, const std::wstring& file, UINT command, ULONG_PTR data)> WinHelpHook;

// Creates the object on the first call and returns the same one after that, so code that runs
// before Run gets the object it will use.
TApplication* GetApplication() {
  if (!Application) Application = new TApplication();
  return Application;
}

// ------------------------------------------------------------ utility windows

namespace {
using UtilProc = std::function<bool(TMessage&)>;

// Messages that arrive before AllocateHWnd stores the function, such as those sent during
// CreateWindowExW, find no function and get default processing. An exception thrown by the
// function is reported and the message returns 0, so the exception does not cross the Win32
// callback.
LRESULT CALLBACK UtilWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* fn = reinterpret_cast<UtilProc*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  if (fn) {
    TMessage m{msg, wp, lp, 0};
    try {
      if ((*fn)(m)) return m.Result;
    } catch (...) {
      GetApplication()->HandleCurrentException();
      return 0;
    }
  }
  return DefWindowProcW(w, msg, wp, lp);
}
}  // namespace

// The class is registered once per process because of the static flag. The window owns a heap copy
// of proc in its user data, which DeallocateHWnd frees. If creation fails, the result is nullptr
// and proc is dropped.
HWND AllocateHWnd(std::function<bool(TMessage&)> proc) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = UtilWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TPUtilWindow";
    RegisterClassW(&wc);
    registered = true;
  }
  // A hidden top-level window (not message-only: it must see broadcasts and the clipboard chain).
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, L"TPUtilWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!w) return nullptr;
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new UtilProc(std::move(proc))));
  return w;
}

void DeallocateHWnd(HWND wnd) {
  if (!wnd) return;
  // The user data is cleared before DestroyWindow, so the messages sent during destruction reach
  // DefWindowProcW rather than a function that is about to be deleted.
  auto* fn = reinterpret_cast<UtilProc*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
  DestroyWindow(wnd);
  delete fn;
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication() = default;

TApplication::~TApplication() {
  if (handle_) DestroyWindow(handle_);
  DeallocateHWnd(util_);
}

// Returns early once handle_ exists, so Handle() can call it any number of times. The window's
// user data is set only after creation, and until then AppWndProc gives every message default
// processing.
void TApplication::Initialize() {
  if (handle_) return;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS |
                                            ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_HOTKEY_CLASS};
  InitCommonControlsEx(&icc);
  WNDCLASSW wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"TApplication";
  RegisterClassW(&wc);
  int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_ = CreateWindowExW(0, L"TApplication", title_.c_str(),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!handle_) throw EOutOfResources(L"Cannot create the application window");
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Only CM_RELEASE is handled. A form is deleted only while it is still pending, so a form
  // already destroyed (FormDestroyed erased it) or posted twice is not deleted a second time.
  util_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg != CM_RELEASE) return false;
    auto* f = reinterpret_cast<TForm*>(m.LParam);
    if (pendingRelease_.erase(f)) delete f;
    m.Result = 0;
    return true;
  });
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

void TApplication::SetTitle(const std::wstring& t) {
  title_ = t;
  if (handle_) SetWindowTextW(handle_, t.c_str());
}

LRESULT CALLBACK TApplication::AppWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  if (!app) return DefWindowProcW(w, msg, wp, lp);
  try {
    return app->WndProc(msg, wp, lp);
  } catch (...) {
    app->HandleCurrentException();
    return 0;
  }
}

// Hooks run first, in the order they were added, and the first one that returns true decides the
// result.
LRESULT TApplication::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  for (auto& hook : hooks_)
    if (hook(m)) return m.Result;
  switch (msg) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved by the system and are masked off.
      // Minimize and restore are replaced so that minimized_ follows them, and close goes to the
      // main form.
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); return 0;
        case SC_RESTORE: Restore(); return 0;
        case SC_CLOSE:
          if (mainForm_) mainForm_->Close();
          return 0;
        default: break;
      }
      break;
    case WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      return 0;
    // A restore made by the system, for example from the task bar, arrives here as SIZE_RESTORED
    // and finishes through DoRestored.
    case WM_SIZE: {
      LRESULT r = DefWindowProcW(handle_, msg, wp, lp);
      if (wp == SIZE_RESTORED && minimized_) DoRestored();
      return r;
    }
    case WM_SHOWWINDOW: {
      LRESULT r = DefWindowProcW(handle_, msg, wp, lp);
      if (wp && minimized_ && !IsIconic(handle_)) DoRestored();
      return r;
    }
    case WM_SETFOCUS:
      if (mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()) &&
          IsWindowEnabled(mainForm_->Handle())) {
        SetFocus(mainForm_->Handle());
        return 0;
      }
      break;
    // A menu owns these messages when wParam is 0 for measure and draw items, and when HIWORD is 0
    // and lParam is 0 for a command.
    case WM_INITMENUPOPUP: DispatchMenuPopup(reinterpret_cast<HMENU>(wp)); break;
    case WM_MEASUREITEM:
      if (wp == 0 && DispatchMenuMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (wp == 0 && DispatchMenuDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp))) return TRUE;
      break;
    case WM_COMMAND:
      if (HIWORD(wp) == 0 && lp == 0 && DispatchMenuCommand(LOWORD(wp))) return 0;
      break;
    default: break;
  }
  return DefWindowProcW(handle_, msg, wp, lp);
}

void TApplication::Minimize() {
  // Handle() creates the window first if it does not exist yet.
  Handle();
  if (minimized_) return;
  minimized_ = true;
  ShowOwnedPopups(handle_, FALSE);
  ShowWindow(handle_, SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  Handle();
  if (IsIconic(handle_)) {
    ShowWindow(handle_, SW_RESTORE);  // WM_SIZE completes the restore
  }
  DoRestored();
}

// Restore and WM_SIZE or WM_SHOWWINDOW can all arrive here for one restore. The minimized_ guard
// makes the work and OnRestore run only once.
void TApplication::DoRestored() {
  if (!minimized_) return;
  minimized_ = false;
  ShowOwnedPopups(handle_, TRUE);
  if (mainForm_ && mainForm_->HandleAllocated() && mainForm_->Visible()) {
    HWND mw = mainForm_->Handle();
    if (!IsWindowVisible(mw)) ShowWindow(mw, SW_SHOWNA);
  }
  if (OnRestore) OnRestore(this);
}

void TApplication::Terminate() { PostQuitMessage(0); }

// Lone Shift, Ctrl or Alt presses are never shortcuts. The popup menus of the target window and of
// each of its parents are checked first, then the menus of its form.
bool TApplication::IsShortCut(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  WORD vk = static_cast<WORD>(msg.wParam);
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return false;
  TShortCut sc = ShortCut(vk, KeyboardShiftState());
  for (HWND w = msg.hwnd; w; w = GetParent(w)) {
    TWinControl* c = TWinControl::FromHandle(w);
    if (c && c->PopupMenu && c->PopupMenu->IsShortCut(sc)) return true;
  }
  TForm* f = FindForm(msg.hwnd);
  return f && f->IsShortCut(sc);
}

// Returns false only when the queue is empty. WM_QUIT is never dispatched. A shortcut check that
// throws counts as handled, so the key is not dispatched as well.
bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  bool handled = false;
  try {
    handled = IsShortCut(msg);
  } catch (...) {
    HandleCurrentException();
    handled = true;
  }
  if (!handled && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    // Climbs to the top-level form so that IsDialogMessageW does Tab and arrow navigation across
    // all of its nested forms.
    TForm* f = FindForm(msg.hwnd);
    while (f && f->Parent()) f = f->Parent()->GetParentForm();
    if (f && f->HandleAllocated()) handled = IsDialogMessageW(f->Handle(), &msg) != FALSE;
  }
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// OnIdle may clear done to be called again without blocking. Otherwise WaitMessage blocks until
// the next message arrives.
void TApplication::Idle() {
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleCurrentException();
  }
  if (done) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

// Empties the queue without idle processing or waiting, and stops at WM_QUIT.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
    if (terminated_) break;
  }
}

void TApplication::Run() {
  Handle();
  while (!terminated_) HandleMessage();
}

void TApplication::HandleException(TObject*) {
  // Does nothing when called outside a catch block. The message is stored before it is shown or
  // passed to OnException.
  if (!std::current_exception()) return;
  const std::wstring msg = CurrentExceptionMessage();
  LastExceptionMessage = msg;
  if (OnException)
    OnException(msg);
  else
    ShowException(msg);
}

void TApplication::ShowException(const std::wstring& message) { MessageBox(message, title_, MB_OK | MB_ICONSTOP); }

void TApplication::HookMainWindow(TWindowHook hook) { hooks_.push_back(std::move(hook)); }

std::wstring HelpFileMissingText(const std::wstring& file) {
  return L"ヘルプファイル\"" + file + L"\"が見つかりません";
}

bool TApplication::HelpCommand(UINT command, ULONG_PTR data) {
  if (HelpFile.empty()) return false;
  // A missing help file is named in a message: without it the command would
  // show nothing at all. The program goes on either way.
  if (GetFileAttributesW(HelpFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MessageBox(HelpFileMissingText(HelpFile), title_, MB_OK | MB_ICONWARNING);
    return false;
  }
  // The owner is the main form's window when it has one, otherwise the application window, which
  // is created here if needed.
  HWND owner = mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : Handle();
  if (WinHelpHook) return WinHelpHook(owner, HelpFile, command, data) != FALSE;
  return WinHelpW(owner, HelpFile.c_str(), command, data) != FALSE;
}

// The deletion is posted, so it happens after the current message handler returns, even when that
// handler belongs to the form itself.
void TApplication::ReleaseForm(TForm* f) {
  Handle();
  pendingRelease_.insert(f);
  PostMessageW(util_, CM_RELEASE, 0, reinterpret_cast<LPARAM>(f));
}

void TApplication::FormDestroyed(TForm* f) {
  pendingRelease_.erase(f);
  if (mainForm_ == f) mainForm_ = nullptr;
}

int TApplication::MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags) {
  // The hook receives only the text and the flags, never the caption.
  if (MessageBoxHook) return MessageBoxHook(text, flags);
  HWND owner = GetActiveWindow();
  if (!owner && mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle()))
    owner = mainForm_->Handle();
  // With no owner window, MB_TASKMODAL still keeps the box modal to this thread's windows.
  if (!owner) flags |= MB_TASKMODAL;
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void ShowMessage(const std::wstring& text) { GetApplication()->MessageBox(text, GetApplication()->Title(), MB_OK); }

int MessageDlg(const std::wstring& text, TMsgDlgType type, int buttons) {
  UINT flags = 0;
  std::wstring caption = GetApplication()->Title();
  switch (type) {
    case TMsgDlgType::mtWarning:
      flags |= MB_ICONWARNING;
      caption = L"警告";
      break;
    case TMsgDlgType::mtError:
      flags |= MB_ICONERROR;
      caption = L"エラー";
      break;
    case TMsgDlgType::mtInformation:
      flags |= MB_ICONINFORMATION;
      caption = L"情報";
      break;
    case TMsgDlgType::mtConfirmation:
      flags |= MB_ICONQUESTION;
      caption = L"確認";
      break;
    case TMsgDlgType::mtCustom: break;
  }
  // For example, mbYes|mbNo|mbCancel gives MB_YESNOCANCEL and mbOK|mbCancel gives MB_OKCANCEL. Any
  // other set, such as mbNo|mbCancel or mbYes alone, falls back to MB_OK.
  if ((buttons & mbYes) && (buttons & mbNo))
    flags |= (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if ((buttons & mbOK) && (buttons & mbCancel))
    flags |= MB_OKCANCEL;
  else
    flags |= MB_OK;
  return GetApplication()->MessageBox(text, caption, flags);
}
