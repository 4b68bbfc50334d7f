// The system's ANSI code page, used only at boundaries that are ANSI by nature
// (the settings file, plug-in names). On Windows this is CP_ACP (932 on
// Japanese systems); the native tree treats it as UTF-8.
#pragma once

#include <functional>
#include <string>

namespace rtl {
// The code page number: GetACP() on Windows, 65001 (UTF-8) natively.
unsigned AnsiCodePage();
// Bytes in the ANSI code page to wide text; invalid bytes become U+FFFD.
std::wstring AnsiToWide(const std::string& s);
// Wide text to the ANSI code page; characters it cannot hold become '?'.
std::string WideToAnsi(const std::wstring& s);
// Wide text to the ANSI code page only when every character comes back
// unchanged (no default character, no best-fit look-alike such as "e" for
// "\u00E9"): true with Out set, else false.
bool WideToAnsiExact(const std::wstring& s, std::string& out);

// The short form of a path as the file system gives it (GetShortPathNameW on
// Windows), empty when the lookup fails or there are no short names. Tests put
// a lookup of their own here to act as a volume without short names, where the
// long name comes back unchanged.
extern std::function<std::wstring(const std::wstring& path)> ShortPathLookup;

// A path in the ANSI code page, for a DLL or plug-in that takes only ANSI
// names, in a form that names that very file: the path itself when the code
// page holds it exactly, else its short form when the code page holds that
// exactly (the folder part included). The best-fit look-alike ("cafe" for
// "caf\u00E9") would name another file, and so would the long name that a
// volume without short names gives back: false then, with Out empty.
inline bool ExactAnsiPath(const std::wstring& path, std::string& out) {
  if (WideToAnsiExact(path, out)) return true;
  const std::wstring s = ShortPathLookup ? ShortPathLookup(path) : std::wstring();
  if (!s.empty() && WideToAnsiExact(s, out)) return true;
  out.clear();
  return false;
}
}  // namespace rtl
