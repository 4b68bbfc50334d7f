// Writing a whole file so that a failure never destroys the old one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace rtl {
// Writes Data to a temporary file beside FileName, flushes it to the disk and
// only then puts it in place of FileName (creating it when absent). Any
// failure (no room, no permission, FileName a folder or read-only) removes the
// temporary file, leaves FileName as it was and raises EFCreateError
// "Cannot create file "FileName". <reason>".
void SaveFileReplacing(const std::wstring& fileName, const void* data, size_t size);

#ifdef _WIN32
// Has Write make the whole file under a temporary name beside FileName that
// ends in FileName's own extension (writers that pick their format by the
// extension see it), and only when Write returns puts that file in place of
// FileName (flushed to the disk first when it replaces one). When Write
// raises, or the file cannot be put in place, the temporary file is removed
// and FileName stays as it was: a full disk never destroys the file that was
// there; an error Write raises keeps its class, its message naming FileName
// wherever it named the temporary file. A read-only FileName, or a folder of
// that name, is refused with EFCreateError before anything is written.
void WriteFileReplacing(const std::wstring& fileName, const std::function<void(const std::wstring& temp)>& write);
#endif
}  // namespace rtl
