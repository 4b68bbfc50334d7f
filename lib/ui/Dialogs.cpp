// The common file dialogs and the folder chooser.
#include "lib/ui/Dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include "lib/ui/Application.h"
#include "lib/ui/Forms.h"

// When set, Execute returns whatever this function returns and never shows the system dialog.
// SelectDirectoryHook and ColorDialogHook below do the same for their dialogs, which lets a caller
// script the dialogs.
std::function<bool(TOpenDialog& dialog)> FileDialogHook;
std::function<bool(const std::wstring& caption, std::wstring& directory)> SelectDirectoryHook;

namespace {
// The dialogs are owned by the calling thread's active window, or else by the main form's window,
// which Handle creates if needed. The owner is null when neither exists.
HWND OwnerWindow() {
  HWND w = GetActiveWindow();
  if (!w && GetApplication()->MainForm()) w = GetApplication()->MainForm()->Handle();
  return w;
}
}  // namespace

// Returns 1148 only when dialogWindow is non-null and has a child with that id; otherwise,
// including for a null window, it returns 1152.
int FileNameControlId(HWND dialogWindow) { return dialogWindow && GetDlgItem(dialogWindow, 1148) ? 1148 : 1152; }

// While the dialog is open, it asks the dialog for the path currently chosen; otherwise it returns
// the stored FileName. A reply of zero or less gives an empty string, and the last element is
// forced to null so the copied string always ends inside the buffer.
std::wstring TOpenDialog::CurrentFileName() const {
  HWND dlg = DialogWindow();
  if (!dlg) return FileName;
  std::vector<wchar_t> buf(32768, L'\0');
  LRESULT n = SendMessageW(dlg, CDM_GETFILEPATH, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
  if (n <= 0) return std::wstring();
  buf.back() = L'\0';
  return buf.data();
}

std::wstring TOpenDialog::CurrentFolder() const {
  HWND dlg = DialogWindow();
  if (!dlg) return InitialDir;
  std::vector<wchar_t> buf(32768, L'\0');
  LRESULT n =
      SendMessageW(dlg, CDM_GETFOLDERPATH, static_cast<WPARAM>(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
  if (n <= 0) return std::wstring();
  buf.back() = L'\0';
  return buf.data();
}

void TOpenDialog::DoShow() {
  if (OnShow) OnShow(*this);
}
void TOpenDialog::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(*this);
}
void TOpenDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(*this);
}
void TOpenDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(*this);
}
bool TOpenDialog::HookMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

// WM_INITDIALOG carries the OPENFILENAMEW whose lCustData Execute set to this object, and the hook
// keeps it in the window's user data for later messages. Messages that arrive with no pointer
// stored return 0. Exceptions are caught so none leaves the system callback.
UINT_PTR CALLBACK TOpenDialog::Hook(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_INITDIALOG) {
      auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lp);
      auto* self = reinterpret_cast<TOpenDialog*>(ofn->lCustData);
      SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->handle_ = wnd;
      self->ofn_ = ofn;
      return TRUE;
    }
    auto* self = reinterpret_cast<TOpenDialog*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!self) return 0;
    if (msg == WM_NOTIFY) {
      auto* n = reinterpret_cast<OFNOTIFYW*>(lp);
      switch (n->hdr.code) {
        case CDN_INITDONE: self->DoShow(); return 0;
        case CDN_SELCHANGE: self->DoSelectionChange(); return 0;
        case CDN_FOLDERCHANGE: self->DoFolderChange(); return 0;
        case CDN_TYPECHANGE:
          // The new filter index is copied first so that OnTypeChange already sees it.
          if (n->lpOFN) self->FilterIndex = static_cast<int>(n->lpOFN->nFilterIndex);
          self->DoTypeChange();
          return 0;
        default: break;
      }
    }
    // OnClose runs before the pointers are cleared. Once they are cleared, CurrentFileName and
    // CurrentFolder fall back to the stored values, and any later message finds no object.
    if (msg == WM_DESTROY) {
      if (self->OnClose) self->OnClose(*self);
      self->handle_ = nullptr;
      self->ofn_ = nullptr;
      SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
      return 0;
    }
    INT_PTR result = 0;
    // A derived dialog can answer other messages through HookMessage; the base version declines,
    // so 0 goes back.
    if (self->HookMessage(msg, wp, lp, result)) return static_cast<UINT_PTR>(result);
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  return 0;
}

bool TOpenDialog::Execute() {
  if (FileDialogHook) return FileDialogHook(*this);
  // The filter uses '|' separators, but the system wants null separators and a double null at the
  // end. For example, "Text|*.txt|All|*.*" becomes "Text\0*.txt\0All\0*.*\0\0".
  std::wstring filter = Filter;
  for (auto& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  // Multi-select gets a larger buffer because all chosen names come back in it. FileName seeds the
  // buffer, truncated so that at least one null stays.
  std::vector<wchar_t> buffer(MultiSelect ? 65536 : 4096, L'\0');
  FileName.copy(buffer.data(), std::min(FileName.size(), buffer.size() - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow();
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ENABLEHOOK;
  ofn.lpfnHook = &TOpenDialog::Hook;
  ofn.lCustData = reinterpret_cast<LPARAM>(this);
  if (!Template.empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpTemplateName = Template.c_str();
  }
  BOOL ok;
  if (save_) {
    if (OverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    ofn.Flags |= OFN_PATHMUSTEXIST;
    ok = GetSaveFileNameW(&ofn);
  } else {
    ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (MultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
    ok = GetOpenFileNameW(&ofn);
  }
  // LastError is 0 when the user simply cancelled.
  if (!ok) {
    LastError = CommDlgExtendedError();
    return false;
  }
  LastError = 0;
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  Files.clear();
  // Several files: the folder, then each name, each ended by a null.
  const wchar_t* p = buffer.data();
  std::wstring first = p;
  p += first.size() + 1;
  // With several files, the buffer holds "C:\d\0a.txt\0b.txt\0\0", which gives C:\d\a.txt and
  // C:\d\b.txt. A single choice has nothing after the first null, so the first string is already
  // the full path.
  if (!save_ && MultiSelect && *p) {
    std::wstring dir = first;
    if (!dir.empty() && dir.back() != L'\\') dir.push_back(L'\\');
    while (*p) {
      std::wstring name = p;
      Files.push_back(dir + name);
      p += name.size() + 1;
    }
  } else {
    Files.push_back(first);
  }
  FileName = Files.front();
  return true;
}

namespace {
// Selects the starting folder once the browser is ready; data is directory's string pointer, or 0
// when it was empty.
int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}  // namespace

bool SelectDirectory(const std::wstring& caption, std::wstring& directory) {
  if (SelectDirectoryHook) return SelectDirectoryHook(caption, directory);
  // OLE is uninitialized only if this call succeeded, which keeps the calls balanced.
  HRESULT com = OleInitialize(nullptr);  // the new dialog style needs OLE
  BROWSEINFOW bi{};
  bi.hwndOwner = OwnerWindow();
  bi.lpszTitle = caption.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_VALIDATE;
  bi.lpfn = BrowseCallback;
  bi.lParam = directory.empty() ? 0 : reinterpret_cast<LPARAM>(directory.c_str());
  LPITEMIDLIST list = SHBrowseForFolderW(&bi);
  bool ok = false;
  if (list) {
    wchar_t path[MAX_PATH * 2] = {};
    if (SHGetPathFromIDListW(list, path)) {
      directory = path;
      while (directory.size() > 3 && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
      ok = true;
    }
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) OleUninitialize();
  return ok;
}

std::function<bool(TColorDialog& dialog)> ColorDialogHook;

bool TColorDialog::Execute() {
  if (ColorDialogHook) return ColorDialogHook(*this);
  // Static, so the user's custom colors survive between calls for the life of the process.
  static COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = OwnerWindow();
  cc.rgbResult = ColorToRGB(static_cast<TColor>(Color));
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColorW(&cc)) return false;
  Color = static_cast<int32_t>(cc.rgbResult);
  return true;
}
