// Outside Windows there is no ANSI code page; UTF-8 stands in for it so that
// the portable code and its tests run unchanged.
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

// No short names here: UTF-8 holds every path that is valid text.
std::function<std::wstring(const std::wstring& path)> ShortPathLookup = [](const std::wstring&) {
  return std::wstring();
};

unsigned AnsiCodePage() { return 65001; }

std::wstring AnsiToWide(const std::string& s) { return Utf8ToWide(s); }

std::string WideToAnsi(const std::wstring& s) { return WideToUtf8(s); }

bool WideToAnsiExact(const std::wstring& s, std::string& out) {
  out = WideToUtf8(s);
  return Utf8ToWide(out) == s;
}

}  // namespace rtl
