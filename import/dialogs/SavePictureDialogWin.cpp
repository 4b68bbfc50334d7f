/*
 * Windows side of the picture save dialog: before it opens, and on each type change, the chosen
 * filter's extension, without its first character, becomes DefaultExt. A type change also rewrites
 * the typed name with that extension, unless AutoExtChange is off or the filter gives no
 * extension, when the base class handles it.
 */
#include "import/dialogs/SavePictureDialog.h"

#include <commdlg.h>

#include <vector>

#include "import/dialogs/DialogText.h"

bool TVqSavePictureDialog::Execute() {
  std::wstring ext;
  if (AutoExtChange && picdlg::FilterExtension(Filter, FilterIndex, ext) && !ext.empty()) DefaultExt = ext.substr(1);
  return TSaveDialog::Execute();
}

void TVqSavePictureDialog::DoTypeChange() {
  std::wstring ext;
  if (!AutoExtChange || !picdlg::FilterExtension(Filter, FilterIndex, ext)) {
    TSaveDialog::DoTypeChange();
    return;
  }
  HWND dlg = DialogWindow();
  if (!dlg) return;
  const int id = FileNameControlId(dlg);
  // GetDlgItemTextW cuts a longer name to 256 characters plus the terminator.
  wchar_t buf[257] = {};
  GetDlgItemTextW(dlg, id, buf, 257);
  const std::wstring name = picdlg::ChangeNameExtension(buf, ext);
  SendMessageW(dlg, CDM_SETCONTROLTEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(name.c_str()));
  // A name typed into the combo box's edit part is also set there directly.
  SetDlgItemTextW(dlg, id, name.c_str());
  DefaultExt = ext.empty() ? std::wstring() : ext.substr(1);
  SendMessageW(dlg, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(DefaultExt.c_str()));
}
