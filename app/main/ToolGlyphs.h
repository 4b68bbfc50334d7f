// Tool-button and menu pictures: 16 x 16 icons made at build time (from the
// Tango icon theme and our own drawings), looked up by name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lib/ui/ComCtrls.h"

// Adds the named picture to List, its transparent pixels masked; returns its
// index, -1 when there is no picture of that name or the list refused it.
int AddToolIcon(TImageList& list, const std::string& name);

// The names of every picture the build made, in their order.
std::vector<std::string> ToolIconNames();

// The width a text needs in the user-interface font, in pixels.
int UiTextWidth(const std::wstring& text);
