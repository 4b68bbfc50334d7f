/*
 * Builds the settings table: one row per INI key, each with a section, a kind, a typed pointer
 * into one of the option structs, and an optional bounding rule. TBuilder appends rows in file
 * order under the current section. SettingInt, SetSettingInt and SettingText read and write any
 * row through its pointer variant, and ApplySettingRule bounds a value read from the file.
 * SettingLimits serves the dialogs from one table built over default-constructed structs.
 */
#include "app/settings/SettingsTable.h"

#include <cwctype>
#include <stdexcept>
#include <string>

#include "lib/rtl/ShortCut.h"
#include "lib/rtl/SysUtils.h"

namespace {

// Upper bound for WaitTime, FreqTime and MaxCapture. Under the Range rule Lo and Hi are what the
// dialogs offer; the loader itself caps only at Max.
constexpr int32_t kMaxTenths = 2000000000;  // delays and intervals in tenths of a second
// The longest file name a file system takes: more zeros in front of the
// counter give no name that can be saved, and a huge count would only take
// memory for each name.
constexpr int32_t kMaxIndexDigit = 255;

// Holds the output vector and the section that every following Add stamps on its rows.
class TBuilder {
 public:
  explicit TBuilder(std::vector<TSettingRow>& rows) : rows_(rows) {}
  // Returns the builder, so a section change and its first key can be chained on one line.
  TBuilder& Sec(const std::wstring& s) {
    section_ = s;
    return *this;
  }
  // The returned reference is valid only until the next Add, because a later push_back may move
  // the rows. Every caller sets its extra fields at once.
  TSettingRow& Add(const std::wstring& key, TSettingKind kind, TSettingTarget target) {
    TSettingRow r;
    r.Section = section_;
    r.Key = key;
    r.Kind = kind;
    r.Target = target;
    rows_.push_back(std::move(r));
    return rows_.back();
  }
  TSettingRow& B(const std::wstring& key, bool& v) { return Add(key, TSettingKind::Bool, &v); }
  TSettingRow& S(const std::wstring& key, std::wstring& v) { return Add(key, TSettingKind::String, &v); }
  TSettingRow& K(const std::wstring& key, uint16_t& v) { return Add(key, TSettingKind::ShortCut, &v); }
  // T must be one of the pointer types the target variant holds; the kind is Int whatever the
  // width.
  template <typename T>
  TSettingRow& I(const std::wstring& key, T& v) {
    return Add(key, TSettingKind::Int, &v);
  }
  // A number kept as stored; the dialogs offer Lo..Hi.
  template <typename T>
  TSettingRow& Range(const std::wstring& key, T& v, int32_t lo, int32_t hi) {
    TSettingRow& r = I(key, v);
    r.Rule = TSettingRule::Range;
    r.Lo = lo;
    r.Hi = hi;
    return r;
  }
  template <typename T>
  TSettingRow& Clamp(const std::wstring& key, T& v, int32_t lo, int32_t hi) {
    TSettingRow& r = I(key, v);
    r.Rule = TSettingRule::Clamp;
    r.Lo = lo;
    r.Hi = hi;
    return r;
  }
  template <typename T>
  TSettingRow& Choice(const std::wstring& key, T& v, int32_t lo, int32_t hi) {
    TSettingRow& r = I(key, v);
    r.Rule = TSettingRule::RangeOrDefault;
    r.Lo = lo;
    r.Hi = hi;
    return r;
  }
  // The four output keys of a command, in the given order of bits.
  void Outputs(uint8_t& out, const std::wstring& suffix, const std::vector<uint8_t>& order) {
    // Indexed by the bit value itself, so only the single bits 1, 2, 4 and 8 have key names; any
    // other value in order would index a null entry or read past the table.
    static const wchar_t* const kKeys[9] = {
        nullptr, L"OutPutImageList", L"OutPutFile", nullptr, L"OutPutClipBoard", nullptr, nullptr,
        nullptr, L"OutPutPrinter"};
    // All four rows share the same byte; each row's Mask selects the one bit it reads and writes.
    for (uint8_t bit : order) Add(kKeys[bit] + suffix, TSettingKind::Bit, &out).Mask = bit;
  }

 private:
  std::vector<TSettingRow>& rows_;
  std::wstring section_;
};

// The keys of capture command N ([CaptureSetting], every key suffixed with N).
void CommandRows(TBuilder& b, TCaptureSet& c, int n) {
  // The suffix is the bare number, so command 3's rows are Name3, Method3, and so on.
  const std::wstring x = std::to_wstring(n);
  b.S(L"Name" + x, c.Name);
  b.Range(L"Method" + x, c.Method, 0, 9);
  b.B(L"Cursor" + x, c.Cursor);
  b.B(L"SelectMouse" + x, c.SelectMouse);
  b.B(L"HideForm" + x, c.HideForm);
  b.B(L"WaitTimer" + x, c.WaitTimer);
  b.Range(L"WaitTime" + x, c.WaitTime, 0, kMaxTenths);
  // This read-only row must come directly before the four Bit rows. Once the old key is present,
  // LoadSettings skips exactly the next four Bit rows.
  b.Add(L"OutPut" + x, TSettingKind::LegacyOutput, &c.OutPut);
  b.Outputs(c.OutPut, x, {coImageList, coFile, coClipBoard, coPrinter});
  b.K(L"Key" + x, c.Key);
  b.B(L"MDIChild" + x, c.MDIChild);
  b.B(L"FixPosition" + x, c.FixPosition);
  b.B(L"FreqTimer" + x, c.FreqTimer);
  b.Range(L"FreqTime" + x, c.FreqTime, 0, kMaxTenths);
  b.Range(L"MaxCapture" + x, c.MaxCapture, 1, kMaxTenths);
  b.Choice(L"SaveFormat" + x, c.SaveFormat, 0, 8);
  b.Range(L"Color" + x, c.Color, 0, 6);
  b.Range(L"ScrollMethod" + x, c.ScrollMethod, 0, 3);
  b.Range(L"ScrollWait" + x, c.ScrollWait, 0, 10000);
  b.Range(L"ScrollMinWait" + x, c.ScrollMinWait, 0, 10000);
  b.K(L"ScrollKey" + x, c.ScrollKey);
  b.B(L"ScrollPageDown" + x, c.ScrollPageDown);
  b.Range(L"ScrollDelta" + x, c.ScrollDelta, -250, 250);
  b.B(L"ScrollMarkerDefaultPos" + x, c.ScrollMarkerDefaultPos);
}

}  // namespace

// The rows point into the structs passed in and are valid only while those live. LoadSettings
// pairs rows by position with a table built over default structs, so the order and count of rows
// must not depend on the values held.
std::vector<TSettingRow> SettingsTable(TSettingsRefs o) {
  std::vector<TSettingRow> rows;
  rows.reserve(420);
  TBuilder b(rows);
  TCaptureOptions& c = o.Capture;
  TFormatOptions& f = o.Format;
  TAppOptions& a = o.App;
  // The DirectX and clipboard sections list their output keys in this order, unlike the commands.
  const std::vector<uint8_t> fileFirst{coFile, coImageList, coPrinter, coClipBoard};

  b.Sec(L"DXCaptureSetting");
  b.B(L"Cursor", c.DXCaptureSet.Cursor);
  b.K(L"Key", c.DXCaptureSet.Key);
  b.Choice(L"SaveFormat", c.DXCaptureSet.SaveFormat, 0, 8);
  b.Range(L"Color", c.DXCaptureSet.Color, 0, 6);
  b.Range(L"Method", c.DXCaptureSet.Method, 1, 7);  // the dialog offers 1, 6 and 7
  b.Outputs(c.DXCaptureSet.OutPut, L"", fileFirst);
  b.B(L"DirectXSnap", c.DirectXSnap);

  b.Sec(L"ClipCaptureSetting");
  b.Range(L"Color", c.ClipCaptureSet.Color, 0, 6);
  b.Choice(L"SaveFormat", c.ClipCaptureSet.SaveFormat, 0, 8);
  b.Outputs(c.ClipCaptureSet.OutPut, L"", fileFirst);

  b.Sec(L"CaptureSetting");
  // Twelve commands, matching kCommands and the size of the dialog's backup_.
  for (int n = 0; n < 12; ++n) CommandRows(b, c.CaptureSettings[n], n);

  b.Sec(L"ImageList");
  b.B(L"Thumbnail", a.Thumbnail);
  // Each entry gets a thumbnail bitmap of this side, and the side times a
  // picture's width is computed in int: a side of 0 or less makes no bitmap
  // at all, a huge one overflows and takes all memory.
  b.Clamp(L"ThumbnailSize", a.ThumbnailSize, 1, 640);
  b.I(L"Color", a.ImageListColor);
  b.I(L"TextColor", a.ImageListTextColor);

  // A format number indexes the table of formats: outside it, the default.
  b.Sec(L"Save").Choice(L"Default", f.SaveDefault, 0, 8);
  b.Sec(L"JPEG").B(L"Progressive", f.JPEGProgressive);
  b.Range(L"Quality", f.JPEGQuality, 1, 100);
  b.Sec(L"PNG").B(L"Interlace", f.PNGInterlace);
  b.Range(L"CompressionLevel", f.PNGCompressionLevel, 0, 3);
  b.Range(L"Filter", f.PNGFilter, 0, 5);
  b.Sec(L"GIF").B(L"Lzw", f.GIFLzw);
  b.Sec(L"J2K").Range(L"TargetRate", f.J2KTargetRate, 1, 1000);
  b.B(L"FloatMode", f.J2KFloatMode);
  b.Range(L"RateMethod", f.J2KRateMethod, 0, 4);
  b.Sec(L"Printer").Range(L"Position", f.PrinterPosition, 0, 5);
  b.B(L"Color", f.PrinterColor);
  b.B(L"ScaleFix", f.PrinterScaleFix);
  b.B(L"Cliping", f.PrinterCliping);
  b.Sec(L"ImageView").I(L"Color", a.ImageViewColor);
  b.Sec(L"256Mode").Range(L"ViewMode", a.ViewMode256, 0, 2);
  b.Sec(L"Sound").B(L"NormalBeep", c.NormalBeep);
  b.B(L"FreqBeep", c.FreqBeep);
  // 0 beeps, 1 plays the wave file; others sound as the default.
  b.Range(L"BeepType", c.BeepType, 0, 1);
  b.S(L"WavFileName", c.WavFileName);

  b.Sec(L"General");
  b.B(L"DeleteWarning", a.DeleteWarning);
  b.B(L"DeleteNotWarningWithCtrl", a.DeleteNotWarningWithCtrl);
  b.B(L"AllowMultipleInstance", a.AllowMultipleInstance);
  b.B(L"FineConv", a.FineConv);
  b.B(L"ClipCopy", c.ClipCopy);
  b.B(L"Minimized", a.Minimized);
  b.B(L"MinimizeHide", a.MinimizeHide);
  b.B(L"CloseButton", a.CloseButton);
  b.B(L"UseSPI", f.UseSPI);
  b.Range(L"StopKey", c.StopKey, 0, 255);
  b.Range(L"StopMouseKey", c.StopMouseKey, 0, 4);
  b.Sec(L"SPI");
  b.B(L"UseJPEGSPI", f.UseJPEGSPI);
  b.B(L"UseBMPSPI", f.UseBMPSPI);
  b.B(L"UsePNGSPI", f.UsePNGSPI);
  b.B(L"UseMAGSPI", f.UseMAGSPI);
  b.B(L"UseGIFSPI", f.UseGIFSPI);
  b.B(L"UseJ2KSPI", f.UseJ2KSPI);

  b.Sec(L"Save");
  b.B(L"Warning", a.SaveWarning);
  b.S(L"Dir", f.SaveDir);
  b.S(L"Name", c.SaveName);
  b.Range(L"StartIndex", c.StartIndex, 0, 1000000000);
  b.S(L"ImgNameFormat", c.ImgNameFormat);
  b.Range(L"DeltaIndex", c.DeltaIndex, 0, 1000000000);
  // The dialog offers 1 to 10, but a file value is kept up to 255 and only larger ones are cut to
  // 255.
  b.Range(L"IndexDigit", c.IndexDigit, 1, 10).Max = kMaxIndexDigit;
  b.B(L"SkipExistIndex", c.SkipExistIndex);
  b.B(L"SkipSamePicture", c.SkipSamePicture);
  b.B(L"SaveAsNoCareDir", a.SaveAsNoCareDir);
  b.B(L"IgnoreSaveError", f.IgnoreSaveError);

  b.Sec(L"Capture").I(L"DesktopBackgroundColor", c.DesktopBackgroundColor);

  // A maximised window leaves its position out: the next start uses the
  // defaults before maximising.
  b.Sec(L"Window").Range(L"Splitter", a.Splitter, 0, 10000);
  // Captures the App struct by reference, and SaveIf runs at write time. The struct the table was
  // built over must therefore still exist when the table is written.
  auto notMaximized = [&a] { return !a.Maximized; };
  b.I(L"Xpos", a.Xpos).SaveIf = notMaximized;
  b.I(L"Ypos", a.Ypos).SaveIf = notMaximized;
  b.Range(L"Width", a.Width, 100, 20000).SaveIf = notMaximized;
  b.Range(L"Height", a.Height, 100, 20000).SaveIf = notMaximized;
  b.B(L"Maximized", a.Maximized);

  b.Sec(L"General");
  b.Range(L"WindowRange", c.WindowRange, 1, 10);
  b.Range(L"RectRange", c.RectRange, 1, 10);

  b.Sec(L"ImageList");
  // Column keys count from 0, as in Column0, while tool bar keys below count from 1, as in
  // Bar1Top.
  for (size_t i = 0; i < a.Columns.size(); ++i) b.Range(L"Column" + std::to_wstring(i), a.Columns[i], 0, 2000);

  b.Sec(L"ToolBar");
  for (size_t i = 0; i < a.ToolBars.size(); ++i) {
    const std::wstring bar = L"Bar" + std::to_wstring(i + 1);
    b.Range(bar + L"Top", a.ToolBars[i].Top, 0, 2000).DefaultIsCurrent = true;
    b.Range(bar + L"Left", a.ToolBars[i].Left, 0, 4000).DefaultIsCurrent = true;
    b.B(bar + L"Visible", a.ToolBars[i].Visible);
  }

  b.Sec(L"Filter");
  b.Range(L"AutoClipRange", a.AutoClipRange, 0, 100);
  b.Range(L"ResizeMethod", a.ResizeMethod, 0, 2);

  b.Sec(L"General");
  // Has no target. Only the table from Settings.cpp's LiveTable gets a Compute function, so
  // elsewhere SettingText returns an empty string.
  b.Add(L"Version", TSettingKind::Computed, std::monostate{});
  b.B(L"PauseProcess", c.PauseProcess);
  b.B(L"MouseHook", c.MouseHook);
  return rows;
}

// Widens every integer target to int64_t. Bool and Bit rows give 0 or 1, and a string or empty
// target gives 0.
int64_t SettingInt(const TSettingRow& row) {
  if (auto p = std::get_if<bool*>(&row.Target)) return **p ? 1 : 0;
  if (auto p = std::get_if<int32_t*>(&row.Target)) return **p;
  if (auto p = std::get_if<uint8_t*>(&row.Target)) {
    if (row.Kind == TSettingKind::Bit) return (**p & row.Mask) != 0 ? 1 : 0;
    return **p;
  }
  if (auto p = std::get_if<uint16_t*>(&row.Target)) return **p;
  if (auto p = std::get_if<int16_t*>(&row.Target)) return **p;
  return 0;
}

// Narrowing casts cut off bits that do not fit the target. A Bit row changes only its mask, so
// with a byte of 5 and mask 2, a value of 1 gives 7 and a value of 0 gives 5.
void SetSettingInt(const TSettingRow& row, int64_t v) {
  if (auto p = std::get_if<bool*>(&row.Target)) {
    **p = v != 0;
  } else if (auto p = std::get_if<int32_t*>(&row.Target)) {
    **p = static_cast<int32_t>(v);
  } else if (auto p = std::get_if<uint8_t*>(&row.Target)) {
    if (row.Kind == TSettingKind::Bit)
      **p = static_cast<uint8_t>(v ? (**p | row.Mask) : (**p & ~row.Mask));
    else
      **p = static_cast<uint8_t>(v);
  } else if (auto p = std::get_if<uint16_t*>(&row.Target)) {
    **p = static_cast<uint16_t>(v);
  } else if (auto p = std::get_if<int16_t*>(&row.Target)) {
    **p = static_cast<int16_t>(v);
  }
}

// Computed rows are checked first, then strings; shortcuts become key text, and Bool and Bit rows
// become "true" or "false"; everything else is decimal.
std::wstring SettingText(const TSettingRow& row) {
  if (row.Kind == TSettingKind::Computed) return row.Compute ? row.Compute() : std::wstring();
  if (auto p = std::get_if<std::wstring*>(&row.Target)) return **p;
  if (row.Kind == TSettingKind::ShortCut) return ShortCutToText(static_cast<TShortCut>(SettingInt(row)));
  if (row.Kind == TSettingKind::Bool || row.Kind == TSettingKind::Bit) return SettingInt(row) ? L"true" : L"false";
  return std::to_wstring(SettingInt(row));
}

// Range caps only at Max, so IndexDigit 300 becomes 255 and 0 stays 0. Clamp turns ThumbnailSize 0
// into 1 and 900 into 640. RangeOrDefault turns SaveFormat 9 into def.
int64_t ApplySettingRule(const TSettingRow& row, int64_t v, int64_t def) {
  switch (row.Rule) {
    case TSettingRule::None: return v;
    case TSettingRule::Range: return v > row.Max ? row.Max : v;
    case TSettingRule::Clamp: return v < row.Lo ? row.Lo : v > row.Hi ? row.Hi : v;
    case TSettingRule::RangeOrDefault: return v < row.Lo || v > row.Hi ? def : v;
  }
  return v;
}

// The static structs and rows are built once, on the first call. Default and DefaultText come from
// default-constructed structs, without the program-folder save folder that the loader's defaults
// add.
TSettingLimits SettingLimits(const std::wstring& section, const std::wstring& key) {
  static TCaptureOptions c;
  static TFormatOptions f;
  static TAppOptions a;
  static const std::vector<TSettingRow> rows = SettingsTable({c, f, a});
  auto lower = [](std::wstring s) {
    for (auto& ch : s) ch = static_cast<wchar_t>(towlower(ch));
    return s;
  };
  const std::wstring sec = lower(section), k = lower(key);
  for (const TSettingRow& r : rows) {
    if (lower(r.Section) != sec) continue;
    const std::wstring rk = lower(r.Key);
    // The keys of a capture command carry the command's number.
    const bool numbered = sec == L"capturesetting" && rk.size() > k.size() && rk.compare(0, k.size(), k) == 0 &&
                          rk.find_first_not_of(L"0123456789", k.size()) == std::wstring::npos;
    if (rk != k && !numbered) continue;
    TSettingLimits l;
    l.Rule = r.Rule;
    l.Lo = r.Lo;
    l.Hi = r.Hi;
    l.Default = SettingInt(r);
    l.DefaultText = SettingText(r);
    return l;
  }
  // Thrown when neither an exact key nor a numbered capture key matches in that section.
  throw std::invalid_argument("SettingLimits: no such key");
}
