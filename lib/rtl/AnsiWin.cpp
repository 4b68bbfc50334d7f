/*
 * Windows side of the ANSI text functions. Each conversion calls MultiByteToWideChar or
 * WideCharToMultiByte on CP_ACP twice: first for the length, then to fill a buffer of exactly that
 * size. The short-path lookup uses GetShortPathNameW in the same two steps. WideToAnsiExact builds
 * on AnsiToWide for its final round-trip check.
 */
#include <windows.h>

#include <climits>

#include "lib/rtl/AnsiText.h"
#include "lib/rtl/SysUtils.h"

namespace rtl {

namespace {

std::wstring SystemShortPath(const std::wstring& path) {
  // With no buffer, the call returns the size needed including the terminating null.
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return std::wstring();
  std::wstring s(n, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), s.data(), n);
  // A successful fill returns the length without the null, so got >= n means the result no longer
  // fits (the path changed between the calls); the result is then empty.
  if (got == 0 || got >= n) return std::wstring();
  s.resize(got);
  return s;
}

}  // namespace

std::function<std::wstring(const std::wstring& path)> ShortPathLookup = SystemShortPath;

unsigned AnsiCodePage() { return GetACP(); }

std::wstring AnsiToWide(const std::string& s) {
  if (s.empty()) return {};
  // The API takes an int length, so longer input raises EOutOfMemory instead of being truncated.
  if (s.size() > static_cast<size_t>(INT_MAX)) throw EOutOfMemory(L"Out of memory");
  int len = static_cast<int>(s.size());
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), len, nullptr, 0);
  // A failed conversion yields empty text.
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), len, out.data(), n);
  return out;
}

std::string WideToAnsi(const std::wstring& s) {
  if (s.empty()) return {};
  // Wide text is bounded by INT_MAX / 2 before the byte length is asked for.
  if (s.size() > static_cast<size_t>(INT_MAX / 2)) throw EOutOfMemory(L"Out of memory");
  int len = static_cast<int>(s.size());
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

bool WideToAnsiExact(const std::wstring& s, std::string& out) {
  out.clear();
  if (s.empty()) return true;
  if (s.size() > static_cast<size_t>(INT_MAX / 4)) throw EOutOfMemory(L"Out of memory");
  const int len = static_cast<int>(s.size());
  // UTF-8 as the system code page takes neither the flag nor the
  // used-default report.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(CP_ACP, flags, s.data(), len, nullptr, 0, nullptr, used);
  // usedDefault is set when some character had no mapping in the code page; out is still empty
  // here.
  if (n <= 0 || usedDefault) return false;
  out.assign(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, flags, s.data(), len, out.data(), n, nullptr, used) != n || usedDefault) return false;
  // The round trip catches what the report may miss (lone surrogates, code
  // pages whose tables map several characters to one byte sequence).
  return AnsiToWide(out) == s;
}

}  // namespace rtl
