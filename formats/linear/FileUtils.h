// Path helpers of the linear bitmap library.
#pragma once

#include <string>

namespace linear {

// Appends "\" to a non-empty path that does not end in "\" or "/".
std::wstring IncludeTrailingBackslash(const std::wstring& path);

// A new, empty temporary file in the system's temporary folder whose name ends
// in "." + Ext; the name is returned. Never opens an existing file.
std::wstring CreateTempFile(const std::wstring& ext);

}  // namespace linear
