// The settings of the main window: its behaviour, the list and view, the
// window and tool bar layout, the filters and the external applications. The
// main window's settings object holds the program's instance, which the main
// window and its dialogs read and edit; the settings file loads and saves it. The values given here
// are the defaults of a settings file without the keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/RVFilter.h"

// One external application: its menu name, executable and command line.
struct TExternalApplication {
  std::wstring Name;
  std::wstring Path;
  std::wstring CommandLine;
};
using TExternalApplicationDynArray = std::vector<TExternalApplication>;

// Position and visibility of one tool bar.
struct TToolBarPlace {
  int32_t Top = 0;
  int32_t Left = 0;
  bool Visible = true;
};

struct TAppOptions {
  // [General]
  bool DeleteWarning = true;
  bool DeleteNotWarningWithCtrl = true;
  bool AllowMultipleInstance = false;
  bool FineConv = false;
  bool Minimized = false;    // start minimised
  bool MinimizeHide = true;  // minimised means hidden in the notification area
  bool CloseButton = true;   // the close box only minimises
  // [Save]
  bool SaveWarning = true;  // ask before quitting with unsaved pictures
  bool SaveAsNoCareDir = true;
  // [ImageList]
  bool Thumbnail = false;  // the list shows thumbnails
  int32_t ThumbnailSize = 64;
  int32_t ImageListColor = 0xFFFFFF;  // background of the list view
  int32_t ImageListTextColor = 0;     // font colour of the list view
  std::array<int32_t, 5> Columns{100, 100, 100, 100, 100};
  // [256Mode]
  int32_t ViewMode256 = 1;
  // [ImageView]: the picture view's background (the button face)
  int32_t ImageViewColor = -16777201;
  // [Window]
  int32_t Splitter = 297;
  int32_t Xpos = 0, Ypos = 0;
  int32_t Width = 768, Height = 400;
  bool Maximized = false;
  // [ToolBar]: Bar1 .. Bar7
  std::array<TToolBarPlace, 7> ToolBars{};
  // [Filter]
  int32_t AutoClipRange = 0;
  uint8_t ResizeMethod = static_cast<uint8_t>(TFilterSettings{}.ResizeMethod);  // the resize's default method
  // [ExternalApplication1], [ExternalApplication2], ...
  TExternalApplicationDynArray ExtApps;

  // Not stored: the last load found Xpos or Ypos (a stored position wins
  // over centring the window).
  bool PositionStored = false;
};
