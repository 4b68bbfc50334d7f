// Image files of the image store: one store record saved through the format
// hub, a picture file appended to the store, and the display depth in the
// status bar. The routines reach the main window through TImageFileHost,
// which the main window implements (tests give a double).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/main/ImageStore.h"
#include "dib/DwDIB.h"
#include "formats/RVGraphicFmts.h"

// What the image-file routines need of the main window and its store.
class TImageFileHost {
 public:
  virtual ~TImageFileHost() = default;
  virtual int ImageCount() = 0;
  // The picture of record Index (0 .. ImageCount - 1).
  virtual TDwDIB& Image(int index) = 0;
  virtual void SetSaved(int index, bool saved) = 0;
  // Appends record ImageCount: Image, Name, Saved 1, Scale 100, SaveFormat;
  // ImageCount grows by one and its list item is appended and refreshed.
  virtual void AppendImage(std::unique_ptr<TDwDIB> image, const std::wstring& name, TSaveFormat saveFormat) = 0;
  // Status-bar panel text, repainted at once.
  virtual void SetStatusText(int panel, const std::wstring& text) = 0;
  // The progress bar in the status bar.
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  // The main window's file progress handler (moves the progress bar).
  virtual TProgressEvent FileProgress() = 0;
  // A message box with an OK button.
  virtual void ShowMessage(const std::wstring& text) = 0;
};

// The main window's implementation; set while the main window exists.
extern TImageFileHost* ImageFileHost;

// The display's bits per pixel, as ShowDisplayDepth last found it.
extern int32_t DisplayBits;

// Writes Picture to Path in Format through the format hub (which fixes the
// extension) with the encoder settings of Fmt, quiet by Fmt.IgnoreSaveError, with the status text and the progress
// bar of Host. True when the file was written. When the hub raises, the
// progress bar is hidden and the status text cleared before the exception
// goes on. A TBitmap is written as it is; other pictures through a TBitmap copy.
bool SavePictureFile(TImageFileHost& host, TGraphic& picture, TSaveFormat format, const std::wstring& path,
                     const TFormatOptions& fmt);

// The status text and the progress bar of a file being written, as
// SavePictureFile shows them: BeginFileSave shows the file's name and returns
// the progress handler for the encoder; EndFileSave hides both (Written: the
// bar reached its end first). With AtFirstReport, for a writer that reports
// its progress, the name and the bar are shown only with the first report
// that the handler passes on (once the save has lasted 40 ms): a quick save
// does not wait for the status bar to be painted.
TProgressEvent BeginFileSave(TImageFileHost& host, const std::wstring& path, bool atFirstReport = false);
void EndFileSave(TImageFileHost& host, bool written);
// BeginFileSave for a capture's file in Format: the name waits for the first
// report passed on only when the format's writer reports its progress as it
// writes (JPEG, PNG: a quick file does not wait for the status bar); for the
// other writers the name shows at once.
TProgressEvent BeginCaptureFileSave(TImageFileHost& host, const std::wstring& path, TSaveFormat format);

// Saves record Index as SavePictureFile does; the record is marked saved only
// when the file was written. True when it was.
bool SaveImageFile(int index, TSaveFormat format, const std::wstring& path, const TFormatOptions& fmt);

// Appends the picture of a file to the store, with the save format its
// extension names (else Fmt.SaveDefault); a full store does nothing, an
// unreadable file shows ""<path>"には対応していません".
void LoadImageFile(const std::wstring& path, const TFormatOptions& fmt);

// DisplayBits from the screen, shown in status panel 1 as "display: N bits".
void ShowDisplayDepth();
