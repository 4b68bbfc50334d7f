// Basic types of the window layer: colours, shift states, mouse buttons,
// alignment, shortcuts and the message record passed to window procedures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/gfx/Graphics.h"
#include "lib/rtl/ShortCut.h"

// Colours (TColor, clXxx, ColorToRGB) and TObject come from the graphics layer.

// Shift states and shortcuts (TShiftState, ssXxx, TShortCut, ShortCutToText...) come from
// the runtime layer.

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Cursors as the layer names them.
enum class TCursor {
  crDefault,
  crArrow,
  crCross,
  crHandPoint,
  crSizeNS,
  crSizeWE,
  crSizeNESW,
  crSizeNWSE,
  crSizeAll,
  crHSplit
};
HCURSOR CursorHandle(TCursor c);

// Shift state from the keyboard now (GetKeyState) and from mouse-message flags.
TShiftState KeyboardShiftState();
TShiftState MouseShiftState(WPARAM wp);

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  TComponent() = default;
  // Tells every component that asked for it (FreeNotification) that this one ends.
  ~TComponent() override;
  std::wstring Name;
  int Tag = 0;

  // This component and Other each learn (Notification with opRemove) when
  // the other is destroyed; asking twice registers once.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

 protected:
  // Component is about to be destroyed (opRemove); it must not be used after.
  virtual void Notification(TComponent* component, TOperation operation) {
    (void)component;
    (void)operation;
  }

 private:
  std::vector<TComponent*> freeNotifies_;
};

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

// The short part of a "short|long" hint, and the long part (the short one when there is no bar).
std::wstring GetShortHint(const std::wstring& hint);
std::wstring GetLongHint(const std::wstring& hint);

// Private messages of the layer.
constexpr UINT CM_RELEASE = WM_APP + 0x3F00;
