// TFileStream over a Win32 file handle.
#include <windows.h>

#include <algorithm>

#include "formats/linear/Streams.h"

namespace linear {

namespace {
// FormatMessageW allocates the text, and LocalFree releases it. If no text is found, "error N" is
// used instead.
std::wstring SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring s = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == L'\r' || s.back() == L'\n' || s.back() == L' ' || s.back() == L'.')) s.pop_back();
  return s;
}
std::wstring LastErrorText() { return SystemErrorText(GetLastError()); }
// handle_ stores the HANDLE as an intptr_t. -1 marks a closed stream.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

TFileStream::TFileStream(const std::wstring& fileName, uint32_t mode) : FileName(fileName), handle_(-1) {
  CheckAccessMode(mode);
  const DWORD access = ((mode & fsRead) ? GENERIC_READ : 0) | ((mode & fsWrite) ? GENERIC_WRITE : 0);
  const DWORD share = ((mode & fsShareRead) ? FILE_SHARE_READ : 0) | ((mode & fsShareWrite) ? FILE_SHARE_WRITE : 0);
  // CREATE_NEW fails on an existing file, CREATE_ALWAYS truncates one, and OPEN_EXISTING requires
  // one. fsCreateNew is checked first.
  const DWORD disposition = (mode & fsCreateNew) ? CREATE_NEW : (mode & fsCreateAlways) ? CREATE_ALWAYS : OPEN_EXISTING;
  const DWORD attributes = (mode & fsTemporary) ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileW(fileName.c_str(), access, share, nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw EInOutError(L"Error opening \"" + fileName + L"\" - " + LastErrorText());
  handle_ = reinterpret_cast<intptr_t>(h);
  CanRead = (mode & fsRead) != 0;
  CanWrite = (mode & fsWrite) != 0;
}

void TFileStream::Close() {
  if (handle_ != -1) {
    const HANDLE h = H(handle_);
    // Reset before closing, so a failed close is not retried and a second Close does nothing.
    handle_ = -1;
    if (!CloseHandle(h)) throw EInOutError(L"Error closing \"" + FileName + L"\" - " + LastErrorText());
  }
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Each call moves at most 2^30 bytes so the count fits a DWORD. A 2.5 GiB buffer takes three
    // calls: 1, 1 and 0.5 GiB.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(H(handle_), static_cast<const uint8_t*>(buffer) + done, piece, &n, nullptr))
      throw EInOutError(L"Error writing to stream - " + LastErrorText());
    done += n;
    // A short write ends the loop, and Checked then sees the shortfall.
    if (n < piece) break;
  }
  return Checked(done, count);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(H(handle_), static_cast<uint8_t*>(buffer) + done, piece, &n, nullptr))
      throw EInOutError(L"Error reading from stream - " + LastErrorText());
    done += n;
    // A short read means end of file, so no further pieces are requested.
    if (n < piece) break;
  }
  return Checked(done, count);
}

void TFileStream::Flush() {
  if (CanWrite && !FlushFileBuffers(H(handle_))) throw EInOutError(L"IO-error: " + LastErrorText());
}

int64_t TFileStream::GetPosition() {
  LARGE_INTEGER zero{}, pos{};
  // Moving the pointer by zero from the current position reports where it is.
  if (!SetFilePointerEx(H(handle_), zero, &pos, FILE_CURRENT)) throw EInOutError(L"IO-error: " + LastErrorText());
  return pos.QuadPart;
}

int64_t TFileStream::GetSize() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(H(handle_), &size)) throw EInOutError(L"IO-error: " + LastErrorText());
  return size.QuadPart;
}

void TFileStream::SetPosition(int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN))
    throw EInOutError(L"Error moving file pointer - " + LastErrorText());
}

void TFileStream::Truncate() {
  // Ends the file at the current file pointer.
  if (!SetEndOfFile(H(handle_))) throw EInOutError(L"Error truncating file \"" + FileName + L"\" - " + LastErrorText());
}

void TFileStream::CloseAndDelete() {
  // The handle is closed first so the file can be deleted.
  Close();
  if (!DeleteFileW(FileName.c_str())) throw EInOutError(L"Error deleting \"" + FileName + L"\" - " + LastErrorText());
}

}  // namespace linear
