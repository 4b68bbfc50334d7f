// TFileStream over a POSIX file descriptor (the native tree).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/linear/Streams.h"

namespace linear {

namespace {
// strerror text, converted from UTF-8.
std::wstring ErrorText(int code) { return rtl::Utf8ToWide(std::strerror(code)); }
std::wstring LastErrorText() { return ErrorText(errno); }
// handle_ stores the file descriptor as an intptr_t.
int D(intptr_t h) { return static_cast<int>(h); }
}  // namespace

TFileStream::TFileStream(const std::wstring& fileName, uint32_t mode) : FileName(fileName), handle_(-1) {
  CheckAccessMode(mode);
  // Read together with write gives O_RDWR. fsCreateNew takes precedence over fsCreateAlways, and
  // with neither flag the file must already exist. This constructor doesn't read the share or
  // temporary bits.
  int flags = (mode & fsRead) && (mode & fsWrite) ? O_RDWR : (mode & fsWrite) ? O_WRONLY : O_RDONLY;
  if (mode & fsCreateNew)
    flags |= O_CREAT | O_EXCL;
  else if (mode & fsCreateAlways)
    flags |= O_CREAT | O_TRUNC;
  // The 0666 permissions are reduced by the process umask. O_CLOEXEC keeps the descriptor from
  // passing to programs started by exec.
  const int fd = ::open(rtl::WideToUtf8(fileName).c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) throw EInOutError(L"Error opening \"" + fileName + L"\" - " + LastErrorText());
  handle_ = fd;
  CanRead = (mode & fsRead) != 0;
  CanWrite = (mode & fsWrite) != 0;
}

void TFileStream::Close() {
  if (handle_ != -1) {
    const int fd = D(handle_);
    // Reset before closing, so a failed close is not retried and a second Close does nothing.
    handle_ = -1;
    if (::close(fd) != 0) throw EInOutError(L"Error closing \"" + FileName + L"\" - " + LastErrorText());
  }
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Partial writes are continued, and EINTR retries the same piece. The total is then passed to
    // Checked along with the request.
    const ssize_t n = ::write(D(handle_), static_cast<const uint8_t*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(L"Error writing to stream - " + LastErrorText());
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return Checked(done, count);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(D(handle_), static_cast<uint8_t*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(L"Error reading from stream - " + LastErrorText());
    }
    // A read of 0 is end of file, which leaves done below count.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return Checked(done, count);
}

void TFileStream::Flush() {
  // Only a writable stream is synced.
  if (CanWrite && ::fsync(D(handle_)) != 0) throw EInOutError(L"IO-error: " + LastErrorText());
}

int64_t TFileStream::GetPosition() {
  const off_t p = ::lseek(D(handle_), 0, SEEK_CUR);
  if (p < 0) throw EInOutError(L"IO-error: " + LastErrorText());
  return p;
}

int64_t TFileStream::GetSize() {
  struct stat st {};
  if (::fstat(D(handle_), &st) != 0) throw EInOutError(L"IO-error: " + LastErrorText());
  return st.st_size;
}

void TFileStream::SetPosition(int64_t position) {
  if (::lseek(D(handle_), position, SEEK_SET) < 0) throw EInOutError(L"Error moving file pointer - " + LastErrorText());
}

void TFileStream::Truncate() {
  // Cuts the file at the current position.
  if (::ftruncate(D(handle_), GetPosition()) != 0)
    throw EInOutError(L"Error truncating file \"" + FileName + L"\" - " + LastErrorText());
}

void TFileStream::CloseAndDelete() {
  // The descriptor is closed before the name is unlinked.
  Close();
  if (::unlink(rtl::WideToUtf8(FileName).c_str()) != 0)
    throw EInOutError(L"Error deleting \"" + FileName + L"\" - " + LastErrorText());
}

}  // namespace linear
