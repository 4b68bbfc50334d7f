#include <windows.h>

#include <climits>

#include "lib/rtl/AnsiText.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

unsigned AnsiCodePage() { return GetACP(); }

std::wstring AnsiToWide(const std::string& s) {
  if (s.empty()) return {};
  if (s.size() > static_cast<size_t>(INT_MAX)) throw EOutOfMemory(L"Out of memory");
  int len = static_cast<int>(s.size());
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), len, out.data(), n);
  return out;
}

std::string WideToAnsi(const std::wstring& s) {
  if (s.empty()) return {};
  if (s.size() > static_cast<size_t>(INT_MAX / 2)) throw EOutOfMemory(L"Out of memory");
  int len = static_cast<int>(s.size());
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace rtl
