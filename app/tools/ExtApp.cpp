// The main window's external applications: the three generated menus, the
// send command, and the settings dialog; the converter command.
#include "app/tools/ExtApp.h"

#include <windows.h>

#include "app/tools/ConvForm.h"
#include "app/settings/DialogLayout.h"
#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "formats/FormatSettings.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/Folders.h"
#include "lib/ui/Application.h"

// Holds the one settings dialog. The dialog clears it when it closes or is destroyed.
TExtAplDialog* ExtAplDialog = nullptr;

// Finds the first unused name: dir + name + ".bmp", then "(2)", "(3)" and so on. For example, with
// "a.bmp" and "a(2).bmp" both present, the result is "a(3).bmp". Dir is joined directly, so it
// must already end with a separator or be empty.
std::wstring ExtAppFileName(const std::wstring& dir, const std::wstring& name,
                            const std::function<bool(const std::wstring&)>& exists) {
  std::wstring file = dir + name + L".bmp";
  for (int n = 2; exists(file); ++n) file = dir + name + L"(" + std::to_wstring(n) + L")" + L".bmp";
  return file;
}

// Every "%F" becomes the quoted file name. The scan resumes after each match in commandLine, so
// the inserted text is never rescanned. For example, "-o %F" with C:\x y.bmp gives -o "C:\x
// y.bmp". A command line without %F passes no file name at all.
std::wstring ExtAppArguments(const std::wstring& commandLine, const std::wstring& file) {
  const std::wstring quoted = L"\"" + file + L"\"";
  std::wstring out;
  size_t at = 0;
  for (size_t p; (p = commandLine.find(L"%F", at)) != std::wstring::npos; at = p + 2)
    out += commandLine.substr(at, p - at) + quoted;
  return out + commandLine.substr(at);
}

// The program is quoted only when it has a space, is not already quoted, and names an existing
// file, so a path that already carries its own arguments stays as it is. An empty path has no
// space, so front() is never reached for it.
std::wstring ExtAppCommandLine(const std::wstring& path, const std::wstring& arguments,
                               const std::function<bool(const std::wstring&)>& fileExists) {
  std::wstring program = path;
  if (program.find(L' ') != std::wstring::npos && program.front() != L'"' && fileExists(program))
    program = L"\"" + program + L"\"";
  return program + L" " + arguments;
}

// ------------------------------------------------------------ main window

void TMainForm::FreeExtAppWindows() {
  // The tool windows are freed outright, without going through their close handlers.
  delete ExtAplDialog;
  ExtAplDialog = nullptr;
  delete ConvForm;
  ConvForm = nullptr;
}

void TMainForm::UpdateExtAppMenus() {
  // The menus are usable only when a picture is selected and at least one application is
  // configured.
  const bool enabled = ImageListLView.SelCount() > 0 && !Settings.App.ExtApps.empty();
  EditExternalApplicationAction->SetEnabled(enabled);
  BuildExtAppMenu(ExtAppMainMI, enabled);
  BuildExtAppMenu(&ExtAppPopupMenu.Items, enabled);
  BuildExtAppMenu(ExtApplicationMI, enabled);
}

// Each entry calls SendToExtApp with its own list index k, which is captured in the handler and
// also stored in Tag. Enabling the parent item governs all its entries.
void TMainForm::BuildExtAppMenu(TMenuItem* item, bool enabled) {
  if (!item) return;
  item->SetEnabled(enabled);
  item->Clear();
  for (size_t k = 0; k < Settings.App.ExtApps.size(); ++k) {
    const std::wstring& name = Settings.App.ExtApps[k].Name;
    TMenuItem* it = item->Add(name);
    it->Tag = static_cast<int>(k);
    it->SetEnabled(true);
    it->SetHint(L"外部アプリケーション[" + name + L"]に表示されている画像を送ります");
    it->OnClick = [this, k](TObject*) { SendToExtApp(static_cast<int>(k)); };
  }
}

void TMainForm::EditExternalApplicationActionExecute() {
  // The first application in the list is the default, which the dialog marks as "(デフォルト)".
  if (!Settings.App.ExtApps.empty())
    SendToExtApp(0);
  else
    MessageDlg(L"外部プリケーションが設定されていません", TMsgDlgType::mtError, mbOK);
}

void TMainForm::SendToExtApp(int k) {
  const int s = SelectedIndex();
  // A menu built before the list shrank can pass an index that is now out of range; such calls end
  // silently.
  if (s < 0 || s >= Store.Count() || k < 0 || k >= static_cast<int>(Settings.App.ExtApps.size())) return;
  const TExternalApplication app = Settings.App.ExtApps[static_cast<size_t>(k)];
  // The file is named after the entry: a name that would reach into another
  // folder (or that no file can have) writes nothing.
  if (!rvfmt::IsFileNameSafe(Store[s].Name)) {
    MessageDlg(rvfmt::UnsavableNameText(Store[s].Name), TMsgDlgType::mtError, mbOK);
    return;
  }
  const std::wstring dir = rvfmt::WithSeparator(Settings.Format.SaveDir);
  // The save folder is made when missing, as for every other save.
  if (!dir.empty()) rtl::ForceDirectories(dir);
  const std::wstring file =
      ExtAppFileName(dir, Store[s].Name, [](const std::wstring& f) { return rtl::FileExists(f); });
  {
    // Only the target rectangle of the picture is written. The block frees the cut-out before the
    // process starts.
    std::unique_ptr<TDwDIB> cut = CutOut(*Store[s].Image, GetTargetRect(s));
    if (!cut) return;
    cut->SaveToFile(file);
  }
  const std::wstring command = ExtAppCommandLine(app.Path, ExtAppArguments(app.CommandLine, file),
                                                 [](const std::wstring& f) { return rtl::FileExists(f); });
  // The command line goes to the program as wide text: a file or program
  // named outside the ANSI code page reaches it whole. The program is found
  // from the command line alone, as the system finds it for any command.
  std::wstring line = command;  // the call may write into its command line
  // STARTF_USESHOWWINDOW is what makes wShowWindow take effect.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  // With no application name, the program is the first token of the line. This is why
  // ExtAppCommandLine quotes a path that contains spaces.
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  if (started) {
    // The process is not waited on, so both handles are released at once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (!started) MessageDlg(L"外部アプリケーション[" + app.Name + L"]の実行に失敗しました", TMsgDlgType::mtError, mbOK);
}

void TMainForm::ShowExtAplDialog() {
  // The dialog is created once and reused until it closes. FormShow reloads its working copy each
  // time it is shown.
  if (!ExtAplDialog) ExtAplDialog = new TExtAplDialog(this, Settings.App);
  ExtAplDialog->Show();
}

// ------------------------------------------------------------ the dialog

TExtAplDialog::TExtAplDialog(TForm* owner, TAppOptions& opts)
    : TForm(owner, L"TExtAplDialog"), DropDst1(this), opts_(opts) {
  SetCaption(L"外部アプリケーション設定");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(534, 329);
  ExtAppLView.MultiSelect = true;
  ExtAppLView.AddColumn(L"名称", 150);
  // The path column fills the rest of the 518-pixel-wide list, less 24 pixels.
  ExtAppLView.AddColumn(L"実行プログラム", 518 - 150 - 24);
  Place(ExtAppLView, this, 8, 8, 518, 160);
  Place(GroupBox1, this, 8, 174, 518, 112);
  struct Row {
    TLabel* label;
    TEdit* edit;
    const wchar_t* caption;
  } rows[] = {{&NameLabel, &NameLE, L"名称"},
              {&PathLabel, &PathLE, L"実行プログラム"},
              {&CmdLineLabel, &CmdLineLE, L"コマンドラインオプション(%Fはファイル名に置換されます)"}};
  // The name and the program are labelled on their left; the command line's
  // long label takes a line of its own above its edit.
  for (int i = 0; i < 2; ++i) {
    PlaceLabel(*rows[i].label, &GroupBox1, rows[i].caption, 12, 19 + i * 26, 150);
    // The program edit is 270 wide, ending at 166 + 270 = 436, which leaves room for the browse
    // button at x = 440.
    Place(*rows[i].edit, &GroupBox1, 166, 16 + i * 26, i == 1 ? 270 : 340, 22);
  }
  PlaceLabel(CmdLineLabel, &GroupBox1, rows[2].caption, 12, 68, 494);
  Place(CmdLineLE, &GroupBox1, 12, 84, 494, 22);
  // Each edit change writes all three fields back to the selected entry. ShowItem sets filling_ so
  // that filling the edits does not trigger this.
  for (const Row& row : rows) row.edit->OnChange = [this](TObject*) { StoreItem(); };
  BrowseBtn.SetCaption(L"参照");
  Place(BrowseBtn, &GroupBox1, 440, 41, 66, 24);
  BrowseBtn.OnClick = [this](TObject*) { BrowseBtnClick(); };
  PlaceDialogButtons(*this, 370, 296, {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}});
  OKBtn.OnClick = [this](TObject*) { OKBtnClick(); };
  CancelBtn.OnClick = [this](TObject*) { CancelBtnClick(); };

  ExtAppAddMI = PopupMenu1.Items.Add(L"追加");
  ExtAppAddMI->SetShortCut(VK_INSERT);
  ExtAppAddMI->OnClick = [this](TObject*) { ExtAppAddMIClick(); };
  ExtAppDelMI = PopupMenu1.Items.Add(L"削除");
  ExtAppDelMI->SetShortCut(VK_DELETE);
  ExtAppDelMI->OnClick = [this](TObject*) { ExtAppDelMIClick(); };
  ExtAppLView.PopupMenu = &PopupMenu1;
  ExtAppLView.OnSelectItem = [this](TObject*, TListItem*, bool) { ShowItem(); };

  OpenDialog1.Filter = L"実行ファイル(*.exe)|*.exe|全てのファイル|*.*";
  DropDst1.SetControl(&GroupBox1);
  DropDst1.OnFileDrop = [this](TObject*, const std::vector<std::wstring>& files, int, int) {
    // Only the first dropped file becomes the program path. Setting it fires OnChange, which
    // stores it.
    if (!files.empty()) PathLE.SetText(files.front());
  };
  DropDst1.Loaded();

  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction& action) {
    // Because the form frees itself on close, Cancel simply discards the working copy in Apps.
    action = TCloseAction::caFree;
    if (ExtAplDialog == this) ExtAplDialog = nullptr;
  };
}

TExtAplDialog::~TExtAplDialog() {
  if (ExtAplDialog == this) ExtAplDialog = nullptr;
}

void TExtAplDialog::FormShow() {
  // Edits go only to this copy until OK writes it back.
  Apps = opts_.ExtApps;
  RefreshList();
  ShowItem();
}

void TExtAplDialog::OKBtnClick() {
  // The main window's three menus are rebuilt from the new list.
  opts_.ExtApps = Apps;
  if (MainForm) MainForm->UpdateExtAppMenus();
  Close();
}

void TExtAplDialog::CancelBtnClick() { Close(); }

void TExtAplDialog::ExtAppAddMIClick() {
  // A new entry gets a placeholder name, an empty path and the command line "%F", so the file is
  // passed by default. The new last row becomes the only selected one.
  Apps.push_back(TExternalApplication{L"名称未定", L"", L"%F"});
  RefreshList();
  for (int i = 0; i < ExtAppLView.Count(); ++i) ExtAppLView.Item(i)->SetSelected(i == ExtAppLView.Count() - 1);
  ShowItem();
}

void TExtAplDialog::ExtAppDelMIClick() {
  if (ExtAppLView.SelCount() == 0) return;
  // This relies on list rows matching Apps index for index. Clearing the selection afterwards
  // leaves none, so ShowItem hides the edit group.
  TExternalApplicationDynArray kept;
  for (int i = 0; i < ExtAppLView.Count() && i < static_cast<int>(Apps.size()); ++i)
    if (!ExtAppLView.Item(i)->Selected()) kept.push_back(Apps[static_cast<size_t>(i)]);
  Apps = kept;
  for (int i = 0; i < ExtAppLView.Count(); ++i) ExtAppLView.Item(i)->SetSelected(false);
  RefreshList();
  ShowItem();
}

void TExtAplDialog::BrowseBtnClick() {
  OpenDialog1.FileName = PathLE.Text();
  if (OpenDialog1.Execute()) PathLE.SetText(OpenDialog1.FileName);
}

void TExtAplDialog::SetSubItemText(TListItem* item, const std::wstring& text, int index) {
  while (item->SubItemCount() <= index) item->AddSubItem(L"");
  if (item->SubItem(index) != text) item->SetSubItem(index, text);
}

void TExtAplDialog::RefreshList() {
  ExtAppLView.BeginUpdate();
  while (ExtAppLView.Count() > static_cast<int>(Apps.size())) ExtAppLView.Delete(0);
  while (ExtAppLView.Count() < static_cast<int>(Apps.size())) ExtAppLView.Add();
  for (size_t k = 0; k < Apps.size(); ++k) {
    TListItem* it = ExtAppLView.Item(static_cast<int>(k));
    std::wstring caption = Apps[k].Name;
    if (k == 0) caption += L" (デフォルト)";
    if (it->Caption() != caption) it->SetCaption(caption);
    SetSubItemText(it, Apps[k].Path, 0);
  }
  ExtAppLView.EndUpdate();
}

void TExtAplDialog::ShowItem() {
  // While the list and Apps are out of step, an index from the list could point past Apps, so
  // nothing is shown.
  if (ExtAppLView.Count() != static_cast<int>(Apps.size())) return;
  TListItem* sel = ExtAppLView.Selected();
  if (!sel) {
    GroupBox1.SetVisible(false);
    return;
  }
  const TExternalApplication& a = Apps[static_cast<size_t>(sel->Index())];
  GroupBox1.SetVisible(true);
  // Each SetText fires OnChange. Without this flag, setting the name would store it together with
  // the previous entry's path and command line.
  filling_ = true;
  NameLE.SetText(a.Name);
  PathLE.SetText(a.Path);
  CmdLineLE.SetText(a.CommandLine);
  filling_ = false;
  GroupBox1.SetCaption(L"[" + a.Name + L"]の設定");
}

void TExtAplDialog::StoreItem() {
  TListItem* sel = ExtAppLView.Selected();
  if (!sel || filling_) return;
  const int i = sel->Index();
  if (i < 0 || i >= static_cast<int>(Apps.size())) return;
  // The entry is rebuilt from the three edits. RefreshList then updates its caption, and the row
  // is selected again.
  Apps[static_cast<size_t>(i)] = TExternalApplication{NameLE.Text(), PathLE.Text(), CmdLineLE.Text()};
  RefreshList();
  ExtAppLView.Item(i)->SetSelected(true);
}
