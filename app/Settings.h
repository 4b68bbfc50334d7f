// The settings file ravl_ap.ini: every key read once at start-up and the whole
// file rewritten at exit and when Windows ends the session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One external application: its menu name, executable and command line.
struct TExternalApplication {
  std::wstring Name;
  std::wstring Path;
  std::wstring CommandLine;
};
using TExternalApplicationDynArray = std::vector<TExternalApplication>;
extern TExternalApplicationDynArray ExtApps;
// Rebuilds the external-application menus (empty until that part is wired).
extern std::function<void()> UpdateExtAppMenus;

// Settings without a home elsewhere (defaults as without a settings file).
extern bool DeleteWarning, DeleteNotWarningWithCtrl, AllowMultipleInstance, FineConv, SaveAsNoCareDir;
extern int32_t PrinterPosition;
extern bool PrinterColor, PrinterScaleFix, PrinterCliping;
extern int32_t AutoClipRange;
extern uint8_t ResizeMethod;
extern int32_t ImageListTextColor;  // [ImageList]TextColor: font colour of the list view

// Reads every key of FileName into its variable or control; values outside
// what the settings dialogs allow take their default or are clamped.
void LoadSettings(const std::wstring& fileName);
// Rewrites ProgDir + "Ravl_ap.INI" whole; the old file is replaced only when
// the new one is complete.
void SaveSettings();
void SaveSettingsTo(const std::wstring& fileName);
