// The capture run: one capture command from the first wait to the last output
// (delay, repeats, the stop keys, the same-picture skip, the capture sound),
// the output stage (image store, file, clipboard, printer, colour reduction)
// and the automatic picture names. Everything runs on the GUI thread: the
// waits poll the stop keys without pumping window messages; an interactive
// selection waits for the messages of its own window (RVSelect.h). Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureSet.h"
#include "capture/CaptureSettings.h"
#include "capture/RVCaptureName.h"
#include "capture/RVCapture.h"
#include "dib/DwDIB.h"
#include "formats/FormatSettings.h"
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
  // Advances the counter by DeltaIndex; with SkipExistIndex on, names whose
  // file with extension Ext exists are skipped.
  virtual void AdvanceIndexCounter(const std::wstring& ext) = 0;
  virtual bool StoreFull() = 0;
  // Moves the counter past names whose file (extension Ext) already exists in
  // the save folder, so that a new entry never takes an existing file's name.
  // False when the counter reached the end of its range (0 counting down, its
  // top counting up) and the name there is still an existing file's.
  virtual bool SkipExistingNames(const std::wstring& ext) {
    (void)ext;
    return true;
  }
  // The window's display of a file output being written in Format (its name
  // in the status bar, the progress bar): SavingFile shows it and returns the
  // progress handler the encoder reports to; FileDone takes it away, also
  // after a save that raised (Finished false).
  virtual TProgressEvent SavingFile(const std::wstring& path, uint8_t format) {
    (void)path;
    (void)format;
    return TProgressEvent();
  }
  virtual void FileDone(bool finished) { (void)finished; }
  // Makes the picture a new entry of the store (Name, unsaved, scale 100, the
  // default save format) with its list item.
  virtual void AppendCapture(std::unique_ptr<TDwDIB> image, const std::wstring& name) = 0;
  // A failed output (the text of the error); the run goes on with the others.
  // Shown: the user is to be told in an error box (see OutputsDone); a file
  // error with IgnoreSaveError on is not shown.
  virtual void ReportOutputError(const std::wstring& text, bool shown) = 0;
  // A message of the format hub while a capture file is written (a folder
  // that cannot be made, an RLE file written as BMP): told with the errors.
  virtual void ReportOutputMessage(const std::wstring& text) { (void)text; }
  // The outputs of a capture are done (of the whole run for a capture
  // command): the errors and messages gathered meanwhile are shown now, in one
  // box at a time, and never while one of these boxes is open.
  virtual void OutputsDone() {}
};
extern TCaptureHost* CaptureHost;

// The area of the latest grab; repeats with FixPosition and the scroll stage reuse it.
extern TCaptureRect LastCaptureRect;

// The same-picture skip (Opt.SkipSamePicture): switching it forgets the
// previous picture, so that the next grab is never dropped.
// OnSkipSamePictureChanged follows (check mark).
void SetSkipSamePicture(TCaptureOptions& opt, bool value);
extern std::function<void(bool)> OnSkipSamePictureChanged;

// The printer output (picture, document title, scale in percent, the print
// options of the run's output settings); the program sets it to its print
// routine. Unset, a printer output is reported as failed.
extern std::function<void(TDwDIB&, const std::wstring&, int, const TFormatOptions&)> CapturePrinter;

// Runs one command with the capture settings Opt and the output settings Fmt
// (the save folder, the default save format of new entries): hides the main window when asked,
// takes the mouse capture with MouseHook on, waits and grabs. The window, the
// capture, the hook, the priority and ClipCopy are restored in every case,
// exceptions included. A command started while another one runs (from a
// message box of the first, say) is ignored.
void ExecuteCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt);
// True while a capture command runs.
bool CaptureRunning();
// The delay, the first grab and the repeats; a stop key ends the run.
void DoTimerCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt);
// One grab with its outputs; false only when an interactive selection was aborted.
bool DoCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt, bool reuseArea);
// The output stage. Bitmap stays the caller's. Every output is tried; a
// failing one is reported through the host and the others go on; the host
// shows the errors once the outputs are done (at the end of the run when a
// command runs). Files go to Fmt.SaveDir under the next automatic name whose
// file does not exist yet (when the name holds the counter); a new entry of
// the store is named for Fmt.SaveDefault. Color 4 (true colour) turns a
// picture of fewer colours into a 24-bit one.
void OutputCapture(TBitmap& bitmap, const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt,
                   const std::wstring& title);
// The file of a capture: writes Grab to Path in Format through the format hub
// with Fmt's encoder settings, quietly with Fmt.IgnoreSaveError. A true-colour
// grab (24 or 32 bits, Reduced false) is handed to the hub as it is (BMP as
// its 24-bit file) for every format but TIFF and JPEG 2000; those, other grabs
// and reduced pictures are written from a bitmap copy of the store's copy that
// Picture gives (made on its first call). The files are the same either way.
// True when the file was written; raises the hub's errors outside quiet mode.
bool SaveCaptureFile(TBitmap& grab, bool reduced, const std::function<TDwDIB&()>& picture, uint8_t format,
                     const std::wstring& path, const TFormatOptions& fmt, const TProgressEvent& onProgress);
// A grab that failed (the screen could not be read) is a failed capture:
// reported through the host as a failed output with Text, to be shown; the
// host shows it once the outputs are done (at the end of the run when a
// command runs). Nothing is output for it.
void ReportFailedGrab(const std::wstring& text = kGrabFailedText);
// Waits Ms milliseconds in 10 ms sleeps; true as soon as a stop key of Opt is seen.
bool WaitOrStopKey(int64_t ms, const TCaptureOptions& opt);
// $100 before an interactive selection, $20 after it.
void SetCapturePriority(int priorityClass, const TCaptureOptions& opt);
void SetCapturePriority(int priorityClass, bool mouseHook, bool pauseProcess);
// The next automatic name (no folder, no extension).
std::wstring MakeImageName(const TCaptureOptions& opt);
// "." + the extension of a save format (0..8); "" for others.
std::wstring SaveFormatExt(int format);
// Same size, format and pixels.
bool IsSamePicture(TBitmap& a, TBitmap& b);
// The capture sound: the normal sound for a single capture, the repeat sound
// for a repeat run. A stored sound type that names none (2 to 255) sounds as
// the default type does.
void PlayCaptureSound(const TCaptureOptions& opt, bool repeatRun);
// Makes the sound: the system beep, or (Wave) the wave file File. Tests put
// their own in its place.
extern std::function<void(bool wave, const std::wstring& file)> CaptureSound;

// The clipboard's sequence number just after the output stage last put a
// picture on the clipboard (0 before): the clipboard capture does not take
// that copy back, however late its notification comes.
DWORD OwnClipboardCopySequence();
// True when the automatic name changes with the index counter (the pattern
// holds "%I").
bool ImageNameHasIndex(const TCaptureOptions& opt);

// Key state source of the stop keys during the waits (tests replace it).
extern std::function<SHORT(int)> CaptureKeyState;
