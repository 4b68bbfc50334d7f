/*
 * The running program's folder is the path part of its executable's name.
 */
#include "lib/rtl/Folders.h"
#include "lib/rtl/Paths.h"

namespace rtl {

std::wstring ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

}  // namespace rtl
