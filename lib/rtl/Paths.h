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
// True when Name, one component of a path, is a name Windows keeps for a
// device: CON, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9 (also with a superscript
// 1, 2 or 3), CONIN$ and CONOUT$, in any letter case, alone or with an
// extension ("con.png") and with trailing dots or spaces ("NUL. "). A file of
// such a name cannot be made: opening it opens the device.
bool IsReservedDeviceName(const std::wstring& name);
}  // namespace rtl
