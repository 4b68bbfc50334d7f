// The keys of the settings file as data: one row per key, bound to the field
// of the option structs it feeds, with its rule. The loader, the saver and
// the settings dialogs walk the same rows, so every key, its default and its
// range are written once (the defaults are those of the option structs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/AppOptions.h"
#include "capture/CaptureSettings.h"
#include "formats/FormatSettings.h"

enum class TSettingKind : uint8_t {
  Bool,  // "true"/"false"
  Int,   // signed decimal
  String,
  ShortCut,      // shortcut text ("Alt+F1"); empty is none
  Bit,           // one bit (Mask) of an output mask, as a Boolean
  LegacyOutput,  // OutPut{n} of older files: read only (0..3 selects one output)
  Computed,      // written only (the program's version)
};

// What the loader does with a number read from the file. A stored number is
// kept as it is unless the program could not work with it: the code that uses
// a setting copes with every value of its field.
enum class TSettingRule : uint8_t {
  None,
  Range,           // kept as stored; the dialogs offer Lo..Hi
  Clamp,           // moved into Lo..Hi: beyond it the program cannot work with the value
  RangeOrDefault,  // outside Lo..Hi: the default (a number that indexes a table)
};

using TSettingTarget = std::variant<std::monostate, bool*, int32_t*, uint8_t*, uint16_t*, int16_t*, std::wstring*>;

struct TSettingRow {
  std::wstring Section;
  std::wstring Key;
  TSettingKind Kind = TSettingKind::Int;
  TSettingTarget Target;
  uint8_t Mask = 0;  // Bit rows
  TSettingRule Rule = TSettingRule::None;
  int32_t Lo = 0, Hi = 0;
  // Range rows: a larger stored value is cut to this one (the dialogs still
  // offer Lo..Hi).
  int32_t Max = INT32_MAX;
  bool DefaultIsCurrent = false;          // a missing key keeps the field's value
  std::function<bool()> SaveIf;           // written only when it gives true (empty: always)
  std::function<std::wstring()> Compute;  // the text of a Computed row
};

// The three option structs a table is bound to.
struct TSettingsRefs {
  TCaptureOptions& Capture;
  TFormatOptions& Format;
  TAppOptions& App;
};

// Every fixed key of the settings file, in the order of the file, bound to
// Opts. The external-application sections follow the table in the file.
std::vector<TSettingRow> SettingsTable(TSettingsRefs opts);

// Numbers and texts of a row's field.
int64_t SettingInt(const TSettingRow& row);
void SetSettingInt(const TSettingRow& row, int64_t value);
std::wstring SettingText(const TSettingRow& row);
// Value as the loader keeps it under the row's rule; Default for the rule
// that falls back.
int64_t ApplySettingRule(const TSettingRow& row, int64_t value, int64_t def);

// What the dialogs need of a key: its rule, range and default.
struct TSettingLimits {
  TSettingRule Rule = TSettingRule::None;
  int32_t Lo = 0, Hi = 0;
  int64_t Default = 0;
  std::wstring DefaultText;
};
// The limits of Section/Key (for a capture command's key, any suffix 0..11);
// raises when the file has no such key.
TSettingLimits SettingLimits(const std::wstring& section, const std::wstring& key);
