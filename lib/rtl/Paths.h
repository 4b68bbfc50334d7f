// Splitting file names: the folder part, the name part and the extension.
// A separator is "\", "/" or the ":" of a drive; a dot before the last
// separator belongs to a folder, not to an extension.
#pragma once

#include <string>

namespace rtl {
// The position of the last separator, or npos.
size_t LastSeparator(const std::wstring& path);
// "C:\dir\a.bmp" -> "a.bmp".
std::wstring ExtractFileName(const std::wstring& path);
// "C:\dir\a.bmp" -> "C:\dir\" (with its separator); "" without one.
std::wstring ExtractFilePath(const std::wstring& path);
// "C:\dir\a.bmp" -> "bmp" (without the dot); "" when the name has none.
std::wstring ExtractFileExt(const std::wstring& path);
// The name with its extension replaced by Ext (given with its dot, or empty
// to drop it); a name without one gets Ext added.
std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext);
}  // namespace rtl
