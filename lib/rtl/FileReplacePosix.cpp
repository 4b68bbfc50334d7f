/*
 * Replaces a file by writing the new bytes to a temporary file in the same folder, forcing them to
 * the disk and then renaming it over the target, so the target holds either the old bytes or all
 * of the new ones. Every failure removes the temporary file and raises EFCreateError naming the
 * target.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/rtl/FileReplace.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

namespace {
[[noreturn]] void Fail(const std::wstring& fileName, int err) {
  throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + Utf8ToWide(std::strerror(err)));
}

// Example: "/a/b.ini" gives "/a", "/b.ini" gives "/", and "b.ini" gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

void SaveFileReplacing(const std::wstring& fileName, const void* data, size_t size) {
  std::string target = WideToUtf8(fileName);
  // The process id keeps two instances saving at once from sharing a temporary file.
  std::string temp = target + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(fileName, errno);

  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int err = 0;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes would repeat forever, so it ends the loop and counts as a full
    // disk.
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  // The rename runs only after every write, the flush and the close have succeeded, so a partly
  // written file never replaces the target.
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    Fail(fileName, err);
  }
  // Make the new directory entry durable too; a failure here loses nothing.
  int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace rtl
