#include "lib/rtl/Paths.h"

namespace rtl {

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/:"); }

std::wstring ExtractFileName(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring ExtractFilePath(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

namespace {
// The position of the extension's dot, or npos.
size_t ExtensionDot(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return dot;
  const size_t sep = LastSeparator(path);
  return sep != std::wstring::npos && sep > dot ? std::wstring::npos : dot;
}
}  // namespace

std::wstring ExtractFileExt(const std::wstring& path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
  const size_t dot = ExtensionDot(path);
  return (dot == std::wstring::npos ? path : path.substr(0, dot)) + ext;
}

bool IsReservedDeviceName(const std::wstring& name) {
  // Windows reads only what comes before the first dot, without the spaces at
  // its end: "con .txt" and "NUL. ." open the device as "CON" and "NUL" do.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" || stem == L"CONOUT$")
    return true;
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t d = stem[3];
  return (d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
}

}  // namespace rtl
