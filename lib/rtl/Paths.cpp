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

}  // namespace rtl
