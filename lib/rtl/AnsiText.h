// The system's ANSI code page, used only at boundaries that are ANSI by nature
// (the settings file, plug-in names). On Windows this is CP_ACP (932 on
// Japanese systems); the native tree treats it as UTF-8.
#pragma once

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
}  // namespace rtl
