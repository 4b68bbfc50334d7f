// Tool tips: the short part of a control's or tool button's "short|long" hint.
#pragma once

#include <functional>

#include "lib/ui/UiTypes.h"

#include <commctrl.h>

class TWinControl;

// Shows the control's hint as a tool tip while the mouse rests on it.
void AddHintControl(TWinControl* control);
void RemoveHintControl(TWinControl* control);
// Tells a shown tip that the control's hint changed.
void UpdateHintControl(TWinControl* control);
// Tool-bar buttons: the text of command id.
void RegisterCommandHint(UINT id, std::function<std::wstring()> hint);
void UnregisterCommandHint(UINT id);
bool HandleToolTipText(NMTTDISPINFOW* info);
