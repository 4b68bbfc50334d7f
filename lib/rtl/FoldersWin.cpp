#include "lib/rtl/Folders.h"

#include <windows.h>

namespace rtl {

std::wstring ProgramFileName() {
  // Paths beyond MAX_PATH are possible with the long-path prefix: grow the buffer.
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) return buf.substr(0, n);
    buf.resize(buf.size() * 2);
  }
}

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
