// The settings file ravl_ap.ini: every key read once at start-up and the whole
// file rewritten at exit and when Windows ends the session. The keys are the
// rows of the settings table (app/SettingsTable.h); the values live in the
// option structs CaptureOptions, FormatOptions and AppOptions.
#pragma once

#include <functional>
#include <string>

#include "app/AppOptions.h"
#include "capture/CaptureSettings.h"
#include "formats/FormatSettings.h"

// Rebuilds the external-application menus (empty until the menus are built).
extern std::function<void()> UpdateExtAppMenus;
// The main window's part: its controls into AppOptions (before a save, and
// before a load for the keys whose default is the current value) and
// AppOptions into its controls (after a load). Empty without a main window.
extern std::function<void()> SettingsFromControls;
extern std::function<void()> SettingsToControls;

// Reads every key of FileName into its field; values outside what the
// settings dialogs allow take their default or are clamped. Keys that are
// missing take the defaults of the option structs, also for the capture
// commands: a file without their keys leaves every command at method 0 with
// no hot key (the built-in commands stay only when there is no file at all).
void LoadSettings(const std::wstring& fileName);
// Rewrites ProgDir + "Ravl_ap.INI" whole; the old file is replaced only when
// the new one is complete.
void SaveSettings();
void SaveSettingsTo(const std::wstring& fileName);
// The file as SaveSettings would write it now.
std::wstring SettingsText();
