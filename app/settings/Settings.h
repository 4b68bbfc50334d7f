// The settings file ravl_ap.ini: every key read once at start-up and the whole
// file rewritten at exit and when Windows ends the session. The keys are the
// rows of the settings table (app/SettingsTable.h); the values live in the
// option structs of a TSettings, the one the main window owns.
#pragma once

#include <string>

#include "app/settings/AppOptions.h"
#include "capture/CaptureSettings.h"
#include "formats/FormatSettings.h"

// The program folder, with its separator: the settings file lives there and
// it is the first save folder. The main window sets it at start-up.
extern std::wstring ProgDir;

// The program's settings: the option structs of the capture layer, of the
// output layer and of the main window. The main window owns the program's
// instance and hands each part by reference to what reads it.
struct TSettings {
  TCaptureOptions Capture;
  TFormatOptions Format;
  TAppOptions App;
};

// Reads every key of FileName into its field of Settings and does nothing
// else; values outside what the settings dialogs allow take their default or
// are clamped. Keys that are missing take the defaults of the option structs,
// also for the capture commands: a file without their keys leaves every
// command at method 0 with no hot key (the built-in commands stay only when
// there is no file at all). Keys whose default is the current value (the tool
// bars' places) read Settings as the caller left them. Applying the settings
// to the window is the window's part.
void LoadSettings(const std::wstring& fileName, TSettings& settings);
// Rewrites ProgDir + "Ravl_ap.INI" whole with Settings; the old file is
// replaced only when the new one is complete.
void SaveSettings(TSettings& settings);
void SaveSettingsTo(const std::wstring& fileName, TSettings& settings);
// The file as SaveSettings would write Settings now.
std::wstring SettingsText(TSettings& settings);
