// The settings file: loader and saver, both walking the settings table.
#include "app/settings/Settings.h"

#include <windows.h>

#include "app/settings/SettingsTable.h"
#include "app/settings/VqWidgets.h"
#include "lib/rtl/Folders.h"
#include "lib/rtl/ShortCut.h"
#include "lib/rtl/VqIniFile.h"

std::wstring ProgDir;

namespace {

// The defaults: option structs as they are before any settings file, with
// the save folder at the program folder.
struct TDefaults {
  TCaptureOptions Capture;
  TFormatOptions Format;
  TAppOptions App;
  std::vector<TSettingRow> Rows;
  TDefaults() {
    Format.SaveDir = ProgDir;
    Rows = SettingsTable({Capture, Format, App});
  }
};

std::vector<TSettingRow> LiveTable(TSettings& settings) {
  std::vector<TSettingRow> rows = SettingsTable({settings.Capture, settings.Format, settings.App});
  for (TSettingRow& r : rows)
    if (r.Kind == TSettingKind::Computed && r.Key == L"Version")
      r.Compute = [] { return GetVersionString(rtl::ProgramFileName()); };
  return rows;
}

const wchar_t* const kExtAppSection = L"ExternalApplication";

}  // namespace

void LoadSettings(const std::wstring& fileName, TSettings& settings) {
  TVqIniFile ini(fileName);
  const TDefaults defaults;
  const std::vector<TSettingRow> rows = LiveTable(settings);
  int skipOutputs = 0;  // an older file's OutPut{n} decided the four output keys
  for (size_t i = 0; i < rows.size(); ++i) {
    const TSettingRow& r = rows[i];
    const TSettingRow& d = defaults.Rows[i];
    switch (r.Kind) {
      case TSettingKind::Computed: break;
      case TSettingKind::LegacyOutput: {
        const int32_t legacy = ini.ReadInteger(r.Section, r.Key, -1);
        if (legacy == -1) break;
        if (legacy >= 0 && legacy <= 3) SetSettingInt(r, int64_t{1} << legacy);
        skipOutputs = 4;
        break;
      }
      case TSettingKind::Bit:
        if (skipOutputs > 0) {
          --skipOutputs;
          break;
        }
        SetSettingInt(r, ini.ReadBool(r.Section, r.Key, SettingInt(d) != 0));
        break;
      case TSettingKind::Bool:
        SetSettingInt(r, ini.ReadBool(r.Section, r.Key, SettingInt(r.DefaultIsCurrent ? r : d) != 0));
        break;
      case TSettingKind::String:
        *std::get<std::wstring*>(r.Target) = ini.ReadString(r.Section, r.Key, SettingText(d));
        break;
      case TSettingKind::ShortCut:
        SetSettingInt(r, TextToShortCut(ini.ReadString(r.Section, r.Key, SettingText(d))));
        break;
      case TSettingKind::Int: {
        const int64_t def = SettingInt(r.DefaultIsCurrent ? r : d);
        const int32_t v = ini.ReadInteger(r.Section, r.Key, static_cast<int32_t>(def));
        SetSettingInt(r, ApplySettingRule(r, v, def));
        break;
      }
    }
  }
  settings.App.PositionStored = ini.ValueExists(L"Window", L"Xpos") || ini.ValueExists(L"Window", L"Ypos");

  // Sections ExternalApplication1, 2, ... up to the first without a path; the
  // list is not shortened.
  TExternalApplicationDynArray& apps = settings.App.ExtApps;
  for (size_t k = 1;; ++k) {
    const std::wstring sec = kExtAppSection + std::to_wstring(k);
    const std::wstring path = ini.ReadString(sec, L"Path", L"");
    if (path.empty()) break;
    if (apps.size() < k) apps.resize(k);
    apps[k - 1] =
        TExternalApplication{ini.ReadString(sec, L"Name", L"不明"), path, ini.ReadString(sec, L"CommandLine", L"%F")};
  }
}

void SaveSettings(TSettings& settings) { SaveSettingsTo(ProgDir + L"Ravl_ap.INI", settings); }

namespace {
// Every key into Ini, in the file's order.
void WriteSettings(TVqIniFile& ini, TSettings& settings) {
  for (const TSettingRow& r : LiveTable(settings)) {
    if (r.Kind == TSettingKind::LegacyOutput) continue;  // read only
    if (r.SaveIf && !r.SaveIf()) continue;
    switch (r.Kind) {
      case TSettingKind::Bool:
      case TSettingKind::Bit: ini.WriteBool(r.Section, r.Key, SettingInt(r) != 0); break;
      case TSettingKind::Int: ini.WriteInteger(r.Section, r.Key, static_cast<int32_t>(SettingInt(r))); break;
      default: ini.WriteString(r.Section, r.Key, SettingText(r)); break;
    }
  }
  const TExternalApplicationDynArray& apps = settings.App.ExtApps;
  for (size_t k = 0; k < apps.size(); ++k) {
    const std::wstring sec = kExtAppSection + std::to_wstring(k + 1);
    ini.WriteString(sec, L"Name", apps[k].Name);
    ini.WriteString(sec, L"Path", apps[k].Path);
    ini.WriteString(sec, L"CommandLine", apps[k].CommandLine);
  }
}
}  // namespace

std::wstring SettingsText(TSettings& settings) {
  TVqIniFile ini(L"");
  WriteSettings(ini, settings);
  return ini.GetText();
}

void SaveSettingsTo(const std::wstring& fileName, TSettings& settings) {
  TVqIniFile ini(fileName);
  ini.Clear();  // nothing of the old file survives that is not written again
  WriteSettings(ini, settings);
  // UpdateFile writes a temporary file beside the old one and replaces it only when complete.
  ini.UpdateFile();
}
