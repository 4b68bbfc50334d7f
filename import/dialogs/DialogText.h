// Text helpers of the picture dialogs and the catalog (no windows.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picdlg {

// The 1-based position of the N-th occurrence of Ch in Text; 0 when there are fewer.
size_t PosNth(wchar_t ch, const std::wstring& text, int n);

// The extension (".JPG") of the first pattern of filter entry Index (1-based)
// of a "description|patterns|..." filter; empty when that pattern has no dot.
// False when the filter has no such entry.
bool FilterExtension(const std::wstring& filter, int index, std::wstring& ext);

// Name with its last extension replaced by Ext (appended when it has none);
// an empty name gives "*" + Ext.
std::wstring ChangeNameExtension(const std::wstring& name, const std::wstring& ext);

// Text split at every Delimiter: "a;" gives "a" and "", "" gives "".
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter);

// A drive path ("C:\x") or network path ("\\server\share") with a trailing
// "\"; any other path unchanged.
std::wstring NormalizeDirPath(const std::wstring& path);

// Decimal text of Value padded with spaces to at least Width characters.
std::wstring FormatIntWidth(long long value, int width);
// Decimal text of Value with "," between groups of three digits.
std::wstring FormatThousands(long long value);
// "yyyy/mm/dd", each part padded with zeros.
std::wstring FormatDate(int year, int month, int day);

}  // namespace picdlg

namespace picdlg {
// The shell's file-list block (CF_HDROP): a 20-byte header (files at offset
// 20, point (0, 0), non-client -1, wide names), each path in UTF-16LE with its
// terminating zero, and one more zero. Wide names reach the other program
// whole, whatever its code page: an ANSI name could name another file.
std::vector<uint8_t> FileDropBlock(const std::vector<std::wstring>& paths);
}  // namespace picdlg
