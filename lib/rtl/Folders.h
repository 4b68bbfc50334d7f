// Folders on the disk: the program's own file and folder (everywhere), and
// folder tests and creation (Windows only).
#pragma once

#include <string>

namespace rtl {
// The running program's executable file, full path ("" when it cannot be read).
std::wstring ProgramFileName();
// The folder of the running program: ProgramFileName up to and including its
// last separator ("\" or "/"); "" when the name has none.
std::wstring ProgramFolder();

// Whether Dir names an existing folder.
bool DirectoryExists(const std::wstring& dir);
// Creates Dir and every missing parent; true when it exists afterwards.
// Trailing separators are ignored; a drive root is never created.
bool ForceDirectories(std::wstring dir);
}  // namespace rtl
