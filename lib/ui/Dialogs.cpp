// The common file dialogs and the folder chooser.
#include "lib/ui/Dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include "lib/ui/Application.h"
#include "lib/ui/Forms.h"

std::function<bool(TOpenDialog& dialog)> FileDialogHook;
std::function<bool(const std::wstring& caption, std::wstring& directory)> SelectDirectoryHook;

namespace {
HWND OwnerWindow() {
  HWND w = GetActiveWindow();
  if (!w && GetApplication()->MainForm()) w = GetApplication()->MainForm()->Handle();
  return w;
}
}  // namespace

bool TOpenDialog::Execute() {
  if (FileDialogHook) return FileDialogHook(*this);
  std::wstring filter = Filter;
  for (auto& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  filter.push_back(L'\0');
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
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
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
  if (!ok) return false;
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  Files.clear();
  // Several files: the folder, then each name, each ended by a null.
  const wchar_t* p = buffer.data();
  std::wstring first = p;
  p += first.size() + 1;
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
int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}  // namespace

bool SelectDirectory(const std::wstring& caption, std::wstring& directory) {
  if (SelectDirectoryHook) return SelectDirectoryHook(caption, directory);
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
