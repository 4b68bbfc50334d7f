// Turns a picture the TWAIN layer handed over into the program's picture: a
// bitmap of the DIB's size receives it drawn 1:1, and a TDwDIB is made from
// that bitmap. Shared by the main window's per-image callback and the test
// driver, so both do exactly the same.
#pragma once

#include <windows.h>

#include <memory>

#include "dib/DwDIB.h"

// The picture in DIB (not released here). Raises Exception when the handle
// holds no complete DIB.
std::unique_ptr<TDwDIB> MakeDIBFromTwain(HGLOBAL dib);
