// The common file dialogs (open and save) and the folder chooser. Tests answer
// them through the hooks instead of showing a dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TOpenDialog {
 public:
  TOpenDialog() = default;
  virtual ~TOpenDialog() = default;
  // "Description|*.ext;*.ext2|..." as the class library writes filters.
  std::wstring Filter;
  int FilterIndex = 1;    // from 1
  std::wstring FileName;  // in: proposed name; out: the (first) chosen path
  std::wstring InitialDir;
  std::wstring DefaultExt;
  std::wstring Title;
  bool MultiSelect = false;
  bool OverwritePrompt = true;      // save dialog only
  std::vector<std::wstring> Files;  // every chosen path
  DWORD LastError = 0;              // the common dialog's error after a failed Execute (0: cancelled)
  bool IsSave() const { return save_; }
  // A dialog template of the executable added below the standard controls
  // (Explorer style); empty for none.
  std::wstring Template;
  // True when the user chose; FileName, Files and FilterIndex then hold the choice.
  virtual bool Execute();

  // While the dialog is shown: the hook's child window (Handle) and the
  // common dialog's own frame (its parent).
  HWND Handle() const { return handle_; }
  HWND DialogWindow() const { return handle_ ? GetParent(handle_) : nullptr; }
  // The path of the file now selected, and the folder shown (empty when unknown).
  std::wstring CurrentFileName() const;
  std::wstring CurrentFolder() const;

  // Events while the dialog is shown (the sender is the dialog).
  std::function<void(TOpenDialog&sender)> OnShow, OnSelectionChange, OnTypeChange, OnFolderChange, OnClose;

 protected:
  // Called from the dialog's hook; the defaults fire the events.
  virtual void DoShow();
  virtual void DoSelectionChange();
  virtual void DoTypeChange();
  virtual void DoFolderChange();
  // Messages to the hook's child window other than the notifications above;
  // true when handled.
  virtual bool HookMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);

  bool save_ = false;
  HWND handle_ = nullptr;

 private:
  static UINT_PTR CALLBACK Hook(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  OPENFILENAMEW* ofn_ = nullptr;
};

// The control of the Explorer dialog that holds the typed file name: the combo
// box cmb13 (1148) where it exists, else the edit box edt1 (1152).
int FileNameControlId(HWND dialogWindow);

class TSaveDialog : public TOpenDialog {
 public:
  TSaveDialog() { save_ = true; }
};

// Answers a file dialog in place of the user (tests); nullptr shows the dialog.
extern std::function<bool(TOpenDialog& dialog)> FileDialogHook;

// A folder chooser in which new folders can be made. Directory is the start
// folder and, after OK, the chosen one (without a trailing separator).
bool SelectDirectory(const std::wstring& caption, std::wstring& directory);
// Answers the folder chooser in place of the user (tests).
extern std::function<bool(const std::wstring& caption, std::wstring& directory)> SelectDirectoryHook;

// The colour chooser. Color is the start colour and, after OK, the chosen one
// ($00BBGGRR; system colours are resolved first).
class TColorDialog {
 public:
  int32_t Color = 0;
  bool Execute();
};
// Answers the colour chooser in place of the user (tests).
extern std::function<bool(TColorDialog& dialog)> ColorDialogHook;
