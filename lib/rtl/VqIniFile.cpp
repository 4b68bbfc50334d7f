/*
 * Overrides the Boolean read and write of the in-memory INI file to use "true"/"false" text.
 */
#include "lib/rtl/VqIniFile.h"

bool TVqIniFile::ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const {
  // Default goes in as text, so an absent key passes the same test and yields Default.
  std::wstring s = ReadString(section, ident, def ? L"true" : L"false");
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s == L"true" || s == L"yes" || s == L"1";
}

void TVqIniFile::WriteBool(const std::wstring& section, const std::wstring& ident, bool value) {
  WriteString(section, ident, value ? L"true" : L"false");
}
