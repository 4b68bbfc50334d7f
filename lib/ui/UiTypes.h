// Basic types of the window layer: colours, shift states, mouse buttons,
// alignment, shortcuts and the message record passed to window procedures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "lib/gfx/Graphics.h"

// Colours (TColor, clXxx, ColorToRGB) and TObject come from the graphics layer.

using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Cursors as the layer names them.
enum class TCursor { crDefault, crArrow, crCross, crHandPoint, crSizeNS, crSizeWE, crSizeNESW, crSizeNWSE, crSizeAll, crHSplit };
HCURSOR CursorHandle(TCursor c);

// Shortcut: virtual key in the low byte, modifiers in the high bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift);
// "Ctrl+F1", "Shift+Ctrl+Alt+Del", "PgDn": fixed English names, modifiers in one order.
std::wstring ShortCutToText(TShortCut sc);
// Reads modifiers in any order and case; 0 for an unknown key name.
TShortCut TextToShortCut(const std::wstring& text);

// Shift state from the keyboard now (GetKeyState) and from mouse-message flags.
TShiftState KeyboardShiftState();
TShiftState MouseShiftState(WPARAM wp);

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

class TComponent : public TObject {
 public:
  std::wstring Name;
  int Tag = 0;
};


using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

// The short part of a "short|long" hint, and the long part (the short one when there is no bar).
std::wstring GetShortHint(const std::wstring& hint);
std::wstring GetLongHint(const std::wstring& hint);

// Private messages of the layer.
constexpr UINT CM_RELEASE = WM_APP + 0x3F00;
