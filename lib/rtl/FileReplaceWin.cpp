#include <windows.h>

#include <string>

#include "lib/rtl/FileReplace.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

namespace {
std::wstring SystemErrorText(DWORD err) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : L"Error " + std::to_wstring(err);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text;
}

[[noreturn]] void Fail(const std::wstring& fileName, DWORD err) {
  throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + SystemErrorText(err));
}
}  // namespace

void SaveFileReplacing(const std::wstring& fileName, const void* data, size_t size) {
  // A read-only file is kept as the user protected it. Windows refuses to
  // replace one anyway; Wine run by a privileged user would not.
  DWORD attrs = GetFileAttributesW(fileName.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) Fail(fileName, ERROR_ACCESS_DENIED);
  // The process id keeps two instances saving at once from sharing a temporary file.
  std::wstring temp = fileName + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(fileName, GetLastError());

  const char* p = static_cast<const char*>(data);
  size_t left = size;
  DWORD err = 0;
  while (left > 0 && err == 0) {
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      err = GetLastError();
      if (err == 0) err = ERROR_DISK_FULL;
      break;
    }
    p += written;
    left -= written;
  }
  if (err == 0 && !FlushFileBuffers(h)) err = GetLastError();
  if (!CloseHandle(h) && err == 0) err = GetLastError();
  if (err == 0 && !MoveFileExW(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    err = GetLastError();
  if (err != 0) {
    DeleteFileW(temp.c_str());
    Fail(fileName, err);
  }
}

namespace {
// "name.~PID.ext" for "name.ext": beside the file, with its extension last.
std::wstring TemporaryNameFor(const std::wstring& fileName) {
  const size_t slash = fileName.find_last_of(L"\\/:");
  const size_t dot = fileName.rfind(L'.');
  const size_t cut = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : fileName.size();
  return fileName.substr(0, cut) + L".~" + std::to_wstring(GetCurrentProcessId()) + fileName.substr(cut);
}

// Text with every mention of Temp (its full path, else its name part) naming
// FileName instead.
std::wstring NameFileInstead(std::wstring text, const std::wstring& temp, const std::wstring& fileName) {
  auto replaceAll = [&text](const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return;
    for (size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size())
      text.replace(at, from.size(), to);
  };
  replaceAll(temp, fileName);
  const size_t slash = temp.find_last_of(L"\\/:");
  if (slash != std::wstring::npos) {
    const size_t nameSlash = fileName.find_last_of(L"\\/:");
    replaceAll(temp.substr(slash + 1), nameSlash == std::wstring::npos ? fileName : fileName.substr(nameSlash + 1));
  }
  return text;
}

// Writes the file's buffers through to the disk.
DWORD FlushFile(const std::wstring& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD err = FlushFileBuffers(h) ? 0 : GetLastError();
  CloseHandle(h);
  return err;
}
}  // namespace

void WriteFileReplacing(const std::wstring& fileName, const std::function<void(const std::wstring& temp)>& write) {
  const DWORD attrs = GetFileAttributesW(fileName.c_str());
  const bool replacing = attrs != INVALID_FILE_ATTRIBUTES;
  if (replacing && (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) Fail(fileName, ERROR_ACCESS_DENIED);
  const std::wstring temp = TemporaryNameFor(fileName);
  try {
    write(temp);
  } catch (Exception& e) {
    DeleteFileW(temp.c_str());
    // The user asked for FileName and never saw the temporary name: the
    // writer's message ("Cannot create file ...") names the file asked for.
    e.SetMessage(NameFileInstead(e.Message(), temp, fileName));
    throw;
  } catch (...) {
    DeleteFileW(temp.c_str());
    throw;
  }
  DWORD err = GetFileAttributesW(temp.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  // The old file goes only once the new one is on the disk.
  if (err == 0 && replacing) err = FlushFile(temp);
  if (err == 0 && !MoveFileExW(temp.c_str(), fileName.c_str(),
                               MOVEFILE_REPLACE_EXISTING | (replacing ? MOVEFILE_WRITE_THROUGH : 0)))
    err = GetLastError();
  if (err != 0) {
    DeleteFileW(temp.c_str());
    Fail(fileName, err);
  }
}

}  // namespace rtl
