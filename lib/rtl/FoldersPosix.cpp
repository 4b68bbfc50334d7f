/*
 * Reads the executable's path from the /proc/self/exe link, giving an empty name when the link
 * cannot be read.
 */
#include <unistd.h>

#include "lib/rtl/Folders.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

std::wstring ProgramFileName() {
  std::string name(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", name.data(), name.size() - 1);
  name.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return Utf8ToWide(name);
}

}  // namespace rtl
