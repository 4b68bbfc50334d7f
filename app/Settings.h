// The settings file ravl_ap.ini: every key read once at start-up and the whole
// file rewritten at exit and when Windows ends the session. The keys are the
// rows of the settings table (app/SettingsTable.h); the values live in the
// option structs CaptureOptions, FormatOptions and AppOptions.
#pragma once

#include <string>

#include "app/AppOptions.h"
#include "capture/CaptureSettings.h"
#include "formats/FormatSettings.h"

// Reads every key of FileName into its field of the option structs and does
// nothing else; values outside what the settings dialogs allow take their
// default or are clamped. Keys that are missing take the defaults of the
// option structs, also for the capture commands: a file without their keys
// leaves every command at method 0 with no hot key (the built-in commands stay
// only when there is no file at all). Keys whose default is the current value
// (the tool bars' places) read the structs as the caller left them. Applying
// the settings to the window is the window's part.
void LoadSettings(const std::wstring& fileName);
// Rewrites ProgDir + "Ravl_ap.INI" whole from the option structs; the old
// file is replaced only when the new one is complete.
void SaveSettings();
void SaveSettingsTo(const std::wstring& fileName);
// The file as SaveSettings would write it now.
std::wstring SettingsText();
