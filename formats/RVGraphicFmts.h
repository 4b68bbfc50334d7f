// The format hub: the one place where a picture becomes a file of a chosen
// format, where a picture file of any readable format becomes a bitmap, and
// where the picture formats and the open filter are set up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/FormatSettings.h"
#include "formats/RVGraphicFmtsText.h"
#include "dib/DwDIB.h"
#include "lib/gfx/Graphics.h"

// Writes Graphic to FileName in format Format with the encoder settings of
// Fmt (JPEG, PNG, GIF and JPEG 2000 options); FileName's extension is
// replaced by the format's. Missing folders are created. True when the file
// was written. False when the folder cannot be created (with a message unless
// Quiet), when Format is above 8 (which raises EInvalidGraphic unless Quiet),
// and in quiet mode whenever anything fails; outside quiet mode the writer's
// exception passes on. The file is written beside its name and replaces an
// earlier one only when complete: a failed save leaves the earlier file as it
// was and nothing of the new one. OnProgress may be empty; the JPEG and PNG
// writers report through it.
bool SaveGraphicToFile(TSaveFormat format, const std::wstring& fileName, TGraphic& graphic, const TFormatOptions& fmt,
                       bool quiet, const TProgressEvent& onProgress);

// Whether the writer of Format reports its progress through OnProgress while
// it writes (JPEG, PNG).
bool SaveReportsProgress(TSaveFormat format);

// The picture of any readable file as a T: a TBitmap (the picture every
// writer takes) or a TDwDIB (the picture the image store holds, never with
// run-length pixels). Read through the picture registry by the extension,
// else through the DIB's own reader (a BMP by its content). Raises the DIB
// reader's error when neither can read the file. OnProgress may be empty; the
// registry's picture classes report through it.
template <typename T>
std::unique_ptr<T> ReadPictureFile(const std::wstring& path, const TProgressEvent& onProgress);

// ReadPictureFile<TBitmap>, or null where that raises. Never raises.
std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::wstring& fileName);

// ReadPictureFile<TDwDIB>: the picture of a file as the image store takes it.
std::unique_ptr<TDwDIB> ReadImageFile(const std::wstring& path, const TProgressEvent& onProgress);

// Registers the built-in picture formats (Fmt.UseSPI off) or searches the
// plug-ins (on), and sets OpenImageFilter.
void SetupPictureFormats(const TFormatOptions& fmt);

// The open-image dialog's filter, as SetupPictureFormats left it.
extern std::wstring OpenImageFilter;

// The plug-in host's part in SetupPictureFormats: search and load the
// plug-ins (mask "*.spi") and give each one's first mask and format name;
// free every loaded plug-in. Empty until the plug-in host sets them.
extern std::function<std::vector<TPluginFilterEntry>(const std::wstring& mask)> SearchPicturePlugins;
extern std::function<void()> ClearPicturePlugins;

// Shows the hub's messages (a message box with an OK button). Tests replace it.
extern std::function<void(const std::wstring& text)> FormatMessageHook;
