// The application object: the hidden application window (class "TApplication")
// that owns the main form and carries the task-bar button, the message loop
// with idle processing and shortcuts, minimise and restore, exception display,
// help calls, utility windows and message boxes.
#pragma once

#include <set>

#include "lib/ui/UiTypes.h"

class TForm;

using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TWindowHook = std::function<bool(TMessage& m)>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Creates the application window. Called once before the first form.
  void Initialize();
  HWND Handle() {
    if (!handle_) Initialize();
    return handle_;
  }
  const std::wstring& Title() const { return title_; }
  void SetTitle(const std::wstring& t);
  std::wstring HelpFile;

  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* f) { mainForm_ = f; }
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // One message (or the idle step when there is none), as the loops use it.
  void HandleMessage();
  void ProcessMessages();
  void Minimize();
  void Restore();
  bool Minimized() const { return minimized_; }

  // Shows the error of a failed command and lets the program run on.
  void HandleException(TObject* sender);
  void ShowException(const std::wstring& message);
  // Called with the current exception in a catch block: the barrier of every entry from Win32.
  void HandleCurrentException() { HandleException(this); }

  // Sees every message of the application window; true consumes it.
  void HookMainWindow(TWindowHook hook);

  // Opens the help file HelpFile with WinHelp; when the file is missing, a
  // message box names it (HelpFileMissingText) and the result is false.
  bool HelpCommand(UINT command, ULONG_PTR data);
  bool HelpContext(int context) { return HelpCommand(HELP_CONTEXT, context); }

  // A form that frees itself later (close action "free").
  void ReleaseForm(TForm* f);
  void FormDestroyed(TForm* f);

  int MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);

  TIdleEvent OnIdle;
  TNotifyEvent OnMinimize, OnRestore;
  // Error display; the default shows an error box. Tests replace it.
  std::function<void(const std::wstring&)> OnException;
  std::wstring LastExceptionMessage;

 private:
  static LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  bool ProcessMessage(MSG& msg);
  bool IsShortCut(const MSG& msg);
  void Idle();
  void DoRestored();

  HWND handle_ = nullptr;
  HWND util_ = nullptr;
  std::wstring title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool minimized_ = false;
  std::vector<TWindowHook> hooks_;
  std::set<TForm*> pendingRelease_;
};

// The one application object of the process (created on first use).
extern TApplication* Application;
TApplication* GetApplication();

// A hidden top-level window whose messages go to the given procedure; it
// returns true when it handled the message (and set Result), false for the default.
HWND AllocateHWnd(std::function<bool(TMessage&)> proc);
void DeallocateHWnd(HWND wnd);

// Message boxes with the application title.
void ShowMessage(const std::wstring& text);
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
constexpr int mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8;
// Returns IDYES/IDNO/IDOK/IDCANCEL.
int MessageDlg(const std::wstring& text, TMsgDlgType type, int buttons);
// Tests answer message boxes through this hook; nullptr shows the real box.
extern std::function<int(const std::wstring& text, UINT flags)> MessageBoxHook;
// Tests see the help calls through this hook; nullptr calls WinHelp.
extern std::function<BOOL(HWND owner, const std::wstring& file, UINT command, ULONG_PTR data)> WinHelpHook;
// The message of a help command whose help file is missing.
std::wstring HelpFileMissingText(const std::wstring& file);
