// Writing a whole file so that a failure never destroys the old one.
#pragma once

#include <cstddef>
#include <string>

namespace rtl {
// Writes Data to a temporary file beside FileName, flushes it to the disk and
// only then puts it in place of FileName (creating it when absent). Any
// failure (no room, no permission, FileName a folder or read-only) removes the
// temporary file, leaves FileName as it was and raises EFCreateError
// "Cannot create file "FileName". <reason>".
void SaveFileReplacing(const std::wstring& fileName, const void* data, size_t size);
}  // namespace rtl
