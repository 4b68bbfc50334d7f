// The settings of the capture layer: the capture commands and what the
// capture run, the selection and the automatic names read. The main window's
// settings object holds the program's instance and hands it to the run by
// reference; the settings file loads and saves it. The values given here are
// the defaults of a settings file without the keys.
#pragma once

#include <cstdint>
#include <string>

#include "capture/CaptureSet.h"

// The snapshot command before the settings file: the primary screen on Alt+F1.
inline TCaptureSet DefaultDXCaptureSet() {
  TCaptureSet s;
  s.Method = cmPrimaryScreen;
  s.Key = static_cast<TShortCut>(scAlt | 0x70 /* F1 */);
  return s;
}

struct TCaptureOptions {
  // The twelve commands.
  TCaptureSet CaptureSettings[12];
  TCaptureSet DXCaptureSet = DefaultDXCaptureSet();  // [DXCaptureSetting]
  TCaptureSet ClipCaptureSet;                        // [ClipCaptureSetting]
  bool DirectXSnap = true;                           // the snapshot key is polled

  // [General]
  bool MouseHook = true;      // mouse capture and journal hook during a run
  bool PauseProcess = false;  // raised priority during a selection
  uint16_t StopKey = 27;      // virtual key that stops a run (Escape)
  uint16_t StopMouseKey = 2;  // 2 right, 4 middle, 1 left button, 0 none
  bool ClipCopy = false;      // every picture put on the clipboard is captured
  int32_t WindowRange = 3;    // pen width of the window frame
  int32_t RectRange = 1;      // pen width of the rubber band

  // [Sound]
  bool NormalBeep = false;
  bool FreqBeep = false;
  uint8_t BeepType = 0;  // 0 system beep, 1 wave file
  std::wstring WavFileName;

  // [Save]: automatic names
  std::wstring SaveName = L"Image";  // replaces %F
  std::wstring ImgNameFormat = L"%F%I";
  int32_t StartIndex = 1;
  int32_t DeltaIndex = 1;
  int32_t IndexDigit = 1;
  bool SkipExistIndex = false;
  bool SkipSamePicture = false;  // a grab identical to the previous one is dropped

  // [Capture]: fills the parts of the virtual desktop outside every monitor
  // ($00BBGGRR; $FFFFFF means no fill).
  int32_t DesktopBackgroundColor = 0xFFFFFF;
};

// The built-in commands, in force until a settings file is read: the twelve
// capture commands (Ctrl+F1 .. Ctrl+F8, Ctrl+Shift+F1 .. F4), the snapshot
// and the clipboard command.
void InitCaptureSettings(TCaptureOptions& options);
