// Folders on the disk (Windows only).
#pragma once

#include <string>

namespace rtl {
// Whether Dir names an existing folder.
bool DirectoryExists(const std::wstring& dir);
// Creates Dir and every missing parent; true when it exists afterwards.
// Trailing separators are ignored; a drive root is never created.
bool ForceDirectories(std::wstring dir);
}  // namespace rtl
