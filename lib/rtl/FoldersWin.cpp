#include "lib/rtl/Folders.h"

#include <windows.h>

namespace rtl {

bool DirectoryExists(const std::wstring& dir) {
  const DWORD a = GetFileAttributesW(dir.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ForceDirectories(std::wstring dir) {
  while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  if (dir.empty()) return false;
  if (DirectoryExists(dir)) return true;
  const size_t cut = dir.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0 && dir[cut - 1] != L':' && !ForceDirectories(dir.substr(0, cut)))
    return false;
  // Another process may have made it in the meantime: what counts is that it exists.
  return CreateDirectoryW(dir.c_str(), nullptr) || DirectoryExists(dir);
}

}  // namespace rtl
