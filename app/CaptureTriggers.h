// Everything that starts a capture from the main window: the capture menu and
// tool bar that mirror the twelve commands, the global hot keys, the polled
// snapshot key and the snapshot, the clipboard capture.
#pragma once

#include <cstdint>

#include "capture/CaptureSet.h"

class TMainForm;

// Registers the hot keys of the used commands (a key taken by another program
// is skipped silently) and refreshes the capture menu and tool bar.
void RegisterCaptureHotKeys();
void UnregisterCaptureHotKeys();
// Wires the capture triggers into the main window's start-up steps; call before
// the main window is created.
void InstallCaptureSteps();

// The polled snapshot key: one pass of the 10 ms timer. Now is the tick count;
// KeyDown reports whether a virtual key is held.
extern uint32_t LastDXTick;
// Whether the pass fires a snapshot (the 500 ms rule).
bool SnapshotPollFires(TShortCut key, TShiftState current, bool keyDown, uint32_t now);
void DirectXCaptureExecute();
void ClipboardCaptureChange();
