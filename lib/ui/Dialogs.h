// The common file dialogs (open and save) and the folder chooser. Tests answer
// them through the hooks instead of showing a dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TOpenDialog {
 public:
  TOpenDialog() = default;
  virtual ~TOpenDialog() = default;
  // "Description|*.ext;*.ext2|..." as the class library writes filters.
  std::wstring Filter;
  int FilterIndex = 1;  // from 1
  std::wstring FileName;  // in: proposed name; out: the (first) chosen path
  std::wstring InitialDir;
  std::wstring DefaultExt;
  std::wstring Title;
  bool MultiSelect = false;
  bool OverwritePrompt = true;  // save dialog only
  std::vector<std::wstring> Files;  // every chosen path
  bool IsSave() const { return save_; }
  // True when the user chose; FileName, Files and FilterIndex then hold the choice.
  virtual bool Execute();

 protected:
  bool save_ = false;
};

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
