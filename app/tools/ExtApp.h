// External applications: the send routine's naming and command line, and the
// settings dialog that edits the list (TAppOptions::ExtApps). The main window's
// menus and the send command itself are members of TMainForm (ExtApp.cpp).
#pragma once

#include <functional>
#include <string>

#include "app/settings/AppOptions.h"
#include "app/main/ControlHook.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/Dialogs.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"
#include "lib/ui/StdCtrls.h"

// The file a picture named Name is sent as: Dir + Name + ".bmp", or with "(n)"
// before the extension for the first n = 2, 3, ... whose file does not exist.
// Dir ends with a separator.
std::wstring ExtAppFileName(const std::wstring& dir, const std::wstring& name,
                            const std::function<bool(const std::wstring&)>& exists);
// The arguments: CommandLine with every "%F" replaced by the quoted file.
std::wstring ExtAppArguments(const std::wstring& commandLine, const std::wstring& file);
// The command line: the program, a blank, and the arguments. The program is
// quoted only when it holds a blank, is not quoted yet and names an existing
// file as a whole (so that "C:\Program Files\x.exe" cannot start
// "C:\Program.exe"); otherwise it stands as written, so that a program given
// with switches of its own ("C:\Tools\viewer.exe /full") keeps them.
std::wstring ExtAppCommandLine(const std::wstring& path, const std::wstring& arguments,
                               const std::function<bool(const std::wstring&)>& fileExists);

class TExtAplDialog : public TForm {
 public:
  // Edits Opts.ExtApps.
  TExtAplDialog(TForm* owner, TAppOptions& opts);
  ~TExtAplDialog() override;

  TListView ExtAppLView;
  TGroupBox GroupBox1;
  TLabel NameLabel, PathLabel, CmdLineLabel;
  TEdit NameLE, PathLE, CmdLineLE;
  TButton BrowseBtn, OKBtn, CancelBtn;
  TPopupMenu PopupMenu1;
  TMenuItem *ExtAppAddMI, *ExtAppDelMI;
  TOpenDialog OpenDialog1;
  TDropDst DropDst1;

  // The list being edited; ExtApps takes it on OK.
  TExternalApplicationDynArray Apps;

  void FormShow();
  void OKBtnClick();
  void CancelBtnClick();
  void ExtAppAddMIClick();
  void ExtAppDelMIClick();
  void BrowseBtnClick();
  void RefreshList();
  void ShowItem();
  void StoreItem();

 private:
  static void SetSubItemText(TListItem* item, const std::wstring& text, int index);
  TAppOptions& opts_;
  bool filling_ = false;  // the dialog itself fills the edits: no StoreItem
};

extern TExtAplDialog* ExtAplDialog;
