#include "lib/rtl/Folders.h"

namespace rtl {

std::wstring ProgramFolder() {
  const std::wstring p = ProgramFileName();
  const size_t slash = p.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

}  // namespace rtl
