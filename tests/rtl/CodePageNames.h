// Test helpers for paths that the ANSI code page may not hold: a stand-in for
// the short-name lookup, the lookups of a volume without short names, and the
// system's own answers to "does the code page hold this text exactly" and
// "what does its best-fit conversion make of it". Windows tests only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "lib/rtl/AnsiText.h"

// Stands in for the short-name lookup while in scope.
class ShortNames {
 public:
  explicit ShortNames(std::function<std::wstring(const std::wstring&)> lookup) : saved_(rtl::ShortPathLookup) {
    rtl::ShortPathLookup = std::move(lookup);
  }
  ~ShortNames() { rtl::ShortPathLookup = saved_; }
  ShortNames(const ShortNames&) = delete;
  ShortNames& operator=(const ShortNames&) = delete;

 private:
  std::function<std::wstring(const std::wstring&)> saved_;
};

// The lookups of a volume without short names (the long name comes back) and
// of a lookup that fails.
struct Lookup {
  const char* what;
  std::wstring (*fn)(const std::wstring&);
};
inline const Lookup kNoShortNames[] = {
    {"long name back", [](const std::wstring& p) { return p; }},
    {"lookup fails", [](const std::wstring&) { return std::wstring(); }},
};

// Whether the ANSI code page holds Text exactly, asked of the system directly:
// no default character, no best-fit look-alike, and the same text back.
inline bool InCodePage(const std::wstring& text) {
  BOOL usedDefault = FALSE;
  const int len = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), len, nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  std::string a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), len, a.data(), n, nullptr, &usedDefault);
  std::wstring back(a.size(), L'\0');
  back.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, a.data(), n, back.data(), n)));
  return !usedDefault && back == text;
}

// What the system's best-fit conversion makes of Text ("cafe" for "caf\u00E9").
inline std::wstring LookAlike(const std::wstring& text) {
  const int len = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
  std::string a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), len, a.data(), n, nullptr, nullptr);
  std::wstring back(a.size(), L'\0');
  back.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, a.data(), n, back.data(), n)));
  return back;
}
