// The capture run: one capture command from the first wait to the last output
// (delay, repeats, the stop keys, the same-picture skip, the capture sound),
// the output stage (image store, file, clipboard, printer, colour reduction)
// and the automatic picture names. Everything runs on the GUI thread and polls
// keys without pumping window messages. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureSet.h"
#include "capture/RVCaptureName.h"
#include "capture/RVCapture.h"
#include "dib/DwDIB.h"
#include "lib/gfx/Graphics.h"

// What the run needs of the main window and its image store; the main window
// provides it (tests give a double).
class TCaptureHost {
 public:
  virtual ~TCaptureHost() = default;
  virtual HWND MainWindow() = 0;
  virtual bool MainVisible() = 0;
  virtual void SetMainVisible(bool visible) = 0;
  virtual int32_t IndexCounter() = 0;
  // [Save]Name, the base name that replaces %F.
  virtual std::wstring ImageBaseName() = 0;
  // Advances the counter by DeltaIndex; with SkipExistIndex on, names whose
  // file with extension Ext exists are skipped.
  virtual void AdvanceIndexCounter(const std::wstring& ext) = 0;
  virtual int ImageCount() = 0;
  // Slot of the store that holds the picture being output (so that the store's
  // file saver finds it); Take gives it back.
  virtual void PutSlot(int slot, std::unique_ptr<TDwDIB> image) = 0;
  virtual std::unique_ptr<TDwDIB> TakeSlot(int slot) = 0;
  // Makes slot ImageCount a new record (Name, unsaved, scale 100, SaveDefault),
  // ImageCount grows by one, its list item is appended and refreshed.
  virtual void CommitSlot(int slot, const std::wstring& name) = 0;
  // A failed output (the text of the error); the run goes on with the others.
  virtual void ReportOutputError(const std::wstring& text) = 0;
};
extern TCaptureHost* CaptureHost;

// Settings the run reads (the main window's settings file stores them).
extern bool MouseHook;        // [General]MouseHook, true
extern bool PauseProcess;     // [General]PauseProcess, false
extern uint16_t StopKey;      // [General]StopKey, 27 (Escape)
extern uint16_t StopMouseKey; // [General]StopMouseKey, 2 (right button)
extern bool ClipCopy;         // [General]ClipCopy, false
extern bool NormalBeep;       // [Sound]NormalBeep, false
extern bool FreqBeep;         // [Sound]FreqBeep, false
extern uint8_t BeepType;      // [Sound]BeepType, 0 system beep, 1 wave file
extern std::wstring WavFileName;
extern std::wstring ImgNameFormat;  // [Save]ImgNameFormat, "%F%I"
extern int32_t IndexDigit;          // [Save]IndexDigit, 1
extern int32_t WindowRange;         // [General]WindowRange, 3: pen of the window frame
extern int32_t RectRange;           // [General]RectRange, 1: pen of the rubber band

// The area of the latest grab; repeats with FixPosition and the scroll stage reuse it.
extern TCaptureRect LastCaptureRect;

// The same-picture skip: on, a grab identical to the previous one is dropped.
bool SkipSamePicture();
// Switches the skip; switching on forgets the previous picture, so that the
// next grab is never dropped. OnSkipSamePictureChanged follows (check mark).
void SetSkipSamePicture(bool value);
extern std::function<void(bool)> OnSkipSamePictureChanged;

// The capture commands: 0..11 the twelve commands, 12..23 a backup for the
// settings dialog's Cancel, 24 a spare; and the clipboard-capture command.
extern TCaptureSet CaptureSettings[25];
extern TCaptureSet ClipCaptureSet;

// The printer output (picture, document title, scale in percent); the program
// sets it to its print routine. Unset, a printer output is reported as failed.
extern std::function<void(TDwDIB&, const std::wstring&, int)> CapturePrinter;

// Runs one command: hides the main window when asked, takes the mouse capture
// with MouseHook on, waits and grabs. The window, the capture, the hook, the
// priority and ClipCopy are restored in every case, exceptions included.
void ExecuteCapture(const TCaptureSet& set);
// The delay, the first grab and the repeats; a stop key ends the run.
void DoTimerCapture(const TCaptureSet& set);
// One grab with its outputs; false only when an interactive selection was aborted.
bool DoCapture(const TCaptureSet& set, bool reuseArea);
// The output stage. Bitmap stays the caller's. Every output is tried; a
// failing one is reported through the host and the others go on.
void OutputCapture(TBitmap& bitmap, const TCaptureSet& set, const std::wstring& title);
// Waits Ms milliseconds in 10 ms sleeps; true as soon as a stop key is seen.
bool WaitOrStopKey(int64_t ms);
// $100 before an interactive selection, $20 after it.
void SetCapturePriority(int priorityClass);
// The next automatic name (no folder, no extension).
void MakeImageName(std::wstring& name);
std::wstring MakeImageName();
// "." + the extension of a save format (0..8); "" for others.
std::wstring SaveFormatExt(int format);
std::wstring GetDefaultExt();
// Same size, format and pixels.
bool IsSamePicture(TBitmap& a, TBitmap& b);
// The capture sound of a run.
void PlayCaptureSound(bool repeatRun);

// Key state source of the stop keys and the selection loops (tests replace it).
extern std::function<SHORT(int)> CaptureKeyState;
extern std::function<POINT()> CaptureCursorPos;
