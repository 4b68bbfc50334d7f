// Everything that starts a capture from the main window: the capture menu
// and tool bar that mirror the twelve commands, the global hot keys, the
// polled snapshot key and the snapshot, the clipboard capture, and TWAIN
// acquisition into the store. The handlers are the main window's
// (TMainForm::S1Click, Timer1Timer, DirectXCaptureExecute,
// DwClipDetector1ClipChange, FileTwainExecute).
#pragma once

#include <windows.h>

#include <cstdint>

#include "capture/CaptureSettings.h"

// Registers the hot keys of the used commands (a key taken by another program
// is skipped silently) and refreshes the capture menu and tool bar.
void RegisterCaptureHotKeys();
void UnregisterCaptureHotKeys();

// The polled snapshot key: one pass of the 10 ms timer. Now is the tick count;
// KeyDown reports whether a virtual key is held.
extern uint32_t LastDXTick;
// Whether the pass fires a snapshot (the 500 ms rule).
bool SnapshotPollFires(TShortCut key, TShiftState current, bool keyDown, uint32_t now);

// The TWAIN per-image callback: a new entry of the store by the new-entry
// rule (a full store drops it without a message); the handle is released in
// every case.
void WINAPI TwainImageAcquired(HGLOBAL dib, int32_t index);
