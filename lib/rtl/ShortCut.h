// Keyboard shortcuts and their text ("Alt+F1", "Shift+Ctrl+F4", "PgDn").
// A TShortCut holds the virtual-key code in its low byte and the modifier
// bits scShift, scCtrl and scAlt; 0 is no shortcut.
#pragma once

#include <cstdint>
#include <string>

using TShortCut = uint16_t;

enum : uint16_t {
  scShift = 0x2000,
  scCtrl = 0x4000,
  scAlt = 0x8000,
  scNone = 0,
};

// Shift state of keyboard and mouse events, a set of these bits.
using TShiftState = uint8_t;
enum : uint8_t {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40,
};

// Key plus the Shift, Ctrl and Alt bits of Shift; 0 when Key does not fit in a byte.
TShortCut ShortCut(uint16_t key, TShiftState shift);
// The reverse: the key without the modifier bits, and the modifiers as a shift state.
void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift);

// Modifiers are written in the order "Shift+", "Ctrl+", "Alt+", then the key
// name from a fixed table (no localised names): BkSp, Tab, Enter, Esc, Space,
// PgUp, PgDn, End, Home, Left, Up, Right, Down, Ins, Del, 0-9, A-Z, F1-F24,
// also Pause, PrtSc and the numeric pad ("Num 0".."Num 9", "Num *", "Num +",
// "Num -", "Num .", "Num /"). Any other key is written as "$" and two hex
// digits (e.g. "$BA"), so that every text written reads back. A key code of 0
// gives the empty text.
std::wstring ShortCutToText(TShortCut shortCut);
// Reads modifiers in any order and letter case, then a key name as written by
// ShortCutToText (any letter case). The empty text, a text of modifiers only
// and an unknown name give 0.
TShortCut TextToShortCut(const std::wstring& text);
