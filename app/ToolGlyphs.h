// Tool-button pictures of the program's own making: one character on a
// coloured ground, drawn at the image list's size.
#pragma once

#include <windows.h>

#include <string>

#include "lib/ui/ComCtrls.h"

// Adds the picture to List; returns its index (-1 when the list refused it).
int AddToolGlyph(TImageList& list, const std::wstring& text, COLORREF ground);

// The width a text needs in the user-interface font, in pixels.
int UiTextWidth(const std::wstring& text);
