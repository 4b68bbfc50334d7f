// The settings file: loader and saver.
#include "app/Settings.h"

#include <windows.h>

#include "app/Main.h"
#include "app/VqWidgets.h"
#include "capture/CaptureGlobals.h"
#include "capture/RVCaptureRun.h"
#include "capture/VqIniFile.h"
#include "formats/FormatSettings.h"

// The external-application list. LoadSettings fills it from the sections ExternalApplication1,
// ExternalApplication2 and so on, and SaveSettingsTo writes every entry back under the same
// numbering.
TExternalApplicationDynArray ExtApps;
// Called at the end of LoadSettings when set, after ExtApps holds what the file lists, so that
// anything built from the list can be rebuilt from it.
std::function<void()> UpdateExtAppMenus;
// These start values equal the defaults LoadSettings uses for missing keys, so a run with no file
// and a run with a file lacking these keys behave alike.
bool DeleteWarning = true, DeleteNotWarningWithCtrl = true, AllowMultipleInstance = false, FineConv = false,
     SaveAsNoCareDir = true;
// The print options are defined with the printing routines (app/PrintFunc.cpp).
int32_t AutoClipRange = 0;
// Read back by LoadSettings only in 0..2; any other stored value falls back to 1, the same as this
// start value.
uint8_t ResizeMethod = 1;
// Kept as a plain number, so that SaveSettingsTo writes back exactly what was read without asking
// the list view for its font colour.
int32_t ImageListTextColor = 0;

namespace {

// The value when it lies in Lo..Hi, else Def (for numbers that select an
// entry of a list: the nearest entry would be a different choice).
int32_t InRangeOr(int32_t v, int32_t lo, int32_t hi, int32_t def) { return v < lo || v > hi ? def : v; }
// The value moved into Lo..Hi (for counts, sizes and times).
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Entry b of this table is the key for bit 1 << b of an output mask, both in ReadOutputs and in
// SaveCommand's loop, so this order fixes what each bit means in the file.
const wchar_t* const kOutKeys[4] = {L"OutPutImageList", L"OutPutFile", L"OutPutClipBoard", L"OutPutPrinter"};
// With no keys present, only bit 0 is set, so a missing section gives the mask 1.
const bool kOutDefaults[4] = {true, false, false, false};

// Builds the output mask one key at a time. For example, OutPutImageList=0 and OutPutFile=1, with
// the other two keys missing (default false), give 0b0010, which is 2. Suffix is the command
// number for capture commands and empty for the DX and clipboard sections.
uint8_t ReadOutputs(TVqIniFile& ini, const std::wstring& section, const std::wstring& suffix) {
  uint8_t out = 0;
  for (int b = 0; b < 4; ++b)
    if (ini.ReadBool(section, kOutKeys[b] + suffix, kOutDefaults[b])) out = static_cast<uint8_t>(out | (1 << b));
  return out;
}

// Writes the same four keys as SaveCommand's loop but tests each through the co flag constants, in
// the order file, image list, printer, clipboard. ReadOutputs reads them back by position in
// kOutKeys.
void WriteOutputsFileFirst(TVqIniFile& ini, const std::wstring& section, uint8_t out) {
  ini.WriteBool(section, L"OutPutFile", (out & coFile) != 0);
  ini.WriteBool(section, L"OutPutImageList", (out & coImageList) != 0);
  ini.WriteBool(section, L"OutPutPrinter", (out & coPrinter) != 0);
  ini.WriteBool(section, L"OutPutClipBoard", (out & coClipBoard) != 0);
}

// The stored text, such as the default "Alt+F1" of the snapshot key, goes through TextToShortCut.
// An empty default leaves whatever TextToShortCut gives for empty text.
TShortCut ReadKey(TVqIniFile& ini, const std::wstring& s, const std::wstring& k, const std::wstring& def) {
  return TextToShortCut(ini.ReadString(s, k, def));
}

// Reads command n from section CaptureSetting, with every key suffixed by n: command 3 reads
// Method3, WaitTime3 and so on. Choices from a list use InRangeOr, counts and times use Clamp.
void LoadCommand(TVqIniFile& ini, TCaptureSet& c, int n) {
  const std::wstring S = L"CaptureSetting", x = std::to_wstring(n);
  c.Name = ini.ReadString(S, L"Name" + x, L"未設定");
  // Methods 0..9 are kept as read; anything else, such as 12 or -1, becomes 0.
  c.Method = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(S, L"Method" + x, 0), 0, 9, 0));
  c.Cursor = ini.ReadBool(S, L"Cursor" + x, false);
  c.SelectMouse = ini.ReadBool(S, L"SelectMouse" + x, false);
  c.HideForm = ini.ReadBool(S, L"HideForm" + x, false);
  c.WaitTimer = ini.ReadBool(S, L"WaitTimer" + x, false);
  c.WaitTime = Clamp(ini.ReadInteger(S, L"WaitTime" + x, 5), 0, 2000000000);
  // A single OutPut key selects one output by number. The value -1 stands for the key being
  // absent, and then the four boolean keys are read instead. For example, OutPut3=2 gives the mask
  // 1 << 2 = 4. Any other value leaves c.OutPut as it was before the call.
  const int32_t legacy = ini.ReadInteger(S, L"OutPut" + x, -1);
  if (legacy == -1)
    c.OutPut = ReadOutputs(ini, S, x);
  else if (legacy >= 0 && legacy <= 3)
    c.OutPut = static_cast<uint8_t>(1 << legacy);
  c.Key = ReadKey(ini, S, L"Key" + x, L"");
  c.FixPosition = ini.ReadBool(S, L"FixPosition" + x, false);
  c.MDIChild = ini.ReadBool(S, L"MDIChild" + x, false);
  c.FreqTimer = ini.ReadBool(S, L"FreqTimer" + x, false);
  c.FreqTime = Clamp(ini.ReadInteger(S, L"FreqTime" + x, 10), 0, 2000000000);
  // At least one capture, so a stored 0 or a negative number becomes 1.
  c.MaxCapture = Clamp(ini.ReadInteger(S, L"MaxCapture" + x, 10), 1, 2000000000);
  c.SaveFormat = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(S, L"SaveFormat" + x, 0), 0, 8, 0));
  c.Color = InRangeOr(ini.ReadInteger(S, L"Color" + x, 0), 0, 6, 0);
  c.ScrollMethod = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(S, L"ScrollMethod" + x, 0), 0, 3, 0));
  c.ScrollWait = Clamp(ini.ReadInteger(S, L"ScrollWait" + x, 1000), 0, 10000);
  c.ScrollMinWait = Clamp(ini.ReadInteger(S, L"ScrollMinWait" + x, 200), 0, 10000);
  c.ScrollPageDown = ini.ReadBool(S, L"ScrollPageDown" + x, true);
  c.ScrollKey = ReadKey(ini, S, L"ScrollKey" + x, L"PgDn");
  // The range -250..250 fits the int16_t field, so the narrowing cast cannot wrap. For example,
  // 400 is stored as 250.
  c.ScrollDelta = static_cast<int16_t>(Clamp(ini.ReadInteger(S, L"ScrollDelta" + x, -10), -250, 250));
  c.ScrollMarkerDefaultPos = ini.ReadBool(S, L"ScrollMarkerDefaultPos" + x, true);
}

// Never writes the single OutPut key, only the four boolean keys. Because SaveSettingsTo clears
// the file first, a file saved once is always read through ReadOutputs afterwards.
void SaveCommand(TVqIniFile& ini, const TCaptureSet& c, int n) {
  const std::wstring S = L"CaptureSetting", x = std::to_wstring(n);
  ini.WriteString(S, L"Name" + x, c.Name);
  ini.WriteInteger(S, L"Method" + x, c.Method);
  ini.WriteBool(S, L"Cursor" + x, c.Cursor);
  ini.WriteBool(S, L"SelectMouse" + x, c.SelectMouse);
  ini.WriteBool(S, L"HideForm" + x, c.HideForm);
  ini.WriteBool(S, L"WaitTimer" + x, c.WaitTimer);
  ini.WriteInteger(S, L"WaitTime" + x, c.WaitTime);
  // This loop is the inverse of ReadOutputs: bit b goes to key kOutKeys[b] + n.
  for (int b = 0; b < 4; ++b) ini.WriteBool(S, kOutKeys[b] + x, (c.OutPut & (1 << b)) != 0);
  ini.WriteString(S, L"Key" + x, ShortCutToText(c.Key));
  ini.WriteBool(S, L"MDIChild" + x, c.MDIChild);
  ini.WriteBool(S, L"FixPosition" + x, c.FixPosition);
  ini.WriteBool(S, L"FreqTimer" + x, c.FreqTimer);
  ini.WriteInteger(S, L"FreqTime" + x, c.FreqTime);
  ini.WriteInteger(S, L"MaxCapture" + x, c.MaxCapture);
  ini.WriteInteger(S, L"SaveFormat" + x, c.SaveFormat);
  ini.WriteInteger(S, L"Color" + x, c.Color);
  ini.WriteInteger(S, L"ScrollMethod" + x, c.ScrollMethod);
  ini.WriteInteger(S, L"ScrollWait" + x, c.ScrollWait);
  ini.WriteInteger(S, L"ScrollMinWait" + x, c.ScrollMinWait);
  ini.WriteString(S, L"ScrollKey" + x, ShortCutToText(c.ScrollKey));
  ini.WriteBool(S, L"ScrollPageDown" + x, c.ScrollPageDown);
  ini.WriteInteger(S, L"ScrollDelta" + x, c.ScrollDelta);
  ini.WriteBool(S, L"ScrollMarkerDefaultPos" + x, c.ScrollMarkerDefaultPos);
}

// The full path of the running executable, used for the version string. n is the count of
// characters written without the terminator, so a failure (n = 0) gives an empty string.
std::wstring ExePath() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return std::wstring(buf, n);
}

}  // namespace

// Reads section by section into the globals. The main window may be null, for example before it
// exists; every step that touches it is then skipped, and only the plain values are loaded.
void LoadSettings(const std::wstring& fileName) {
  TVqIniFile ini(fileName);
  TMainForm* f = MainForm;

  const std::wstring DX = L"DXCaptureSetting";
  DXCaptureSet.Cursor = ini.ReadBool(DX, L"Cursor", false);
  DXCaptureSet.Key = ReadKey(ini, DX, L"Key", L"Alt+F1");
  DXCaptureSet.SaveFormat = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(DX, L"SaveFormat", 0), 0, 8, 0));
  DXCaptureSet.Color = InRangeOr(ini.ReadInteger(DX, L"Color", 0), 0, 6, 0);
  {
    // The snapshot command accepts only methods 1, 6 and 7; any other stored value, say 3, becomes
    // 1.
    const int32_t m = ini.ReadInteger(DX, L"Method", 1);
    DXCaptureSet.Method = static_cast<uint8_t>(m == 1 || m == 6 || m == 7 ? m : 1);
  }
  DXCaptureSet.OutPut = ReadOutputs(ini, DX, L"");
  DirectXSnap = ini.ReadBool(DX, L"DirectXSnap", true);

  const std::wstring CL = L"ClipCaptureSetting";
  ClipCaptureSet.Color = InRangeOr(ini.ReadInteger(CL, L"Color", 0), 0, 6, 0);
  ClipCaptureSet.SaveFormat = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(CL, L"SaveFormat", 0), 0, 8, 0));
  ClipCaptureSet.OutPut = ReadOutputs(ini, CL, L"");

  for (int n = 0; n < 12; ++n) LoadCommand(ini, CaptureSettings[n], n);

  const std::wstring SV = L"Save";
  SaveWarning = ini.ReadBool(SV, L"Warning", true);
  // A missing Dir key falls back to the program's own folder.
  SaveDir = ini.ReadString(SV, L"Dir", ProgDir);
  SaveName = ini.ReadString(SV, L"Name", L"Image");
  ImgNameFormat = ini.ReadString(SV, L"ImgNameFormat", L"%F%I");
  StartIndex = Clamp(ini.ReadInteger(SV, L"StartIndex", 1), 0, 1000000000);
  DeltaIndex = Clamp(ini.ReadInteger(SV, L"DeltaIndex", 1), 0, 1000000000);
  // Index numbers are padded to 1..10 digits, so a stored 0 becomes 1 and 25 becomes 10.
  IndexDigit = Clamp(ini.ReadInteger(SV, L"IndexDigit", 1), 1, 10);
  SkipExistIndex = ini.ReadBool(SV, L"SkipExistIndex", false);
  SaveAsNoCareDir = ini.ReadBool(SV, L"SaveAsNoCareDir", true);
  IgnoreSaveError = ini.ReadBool(SV, L"IgnoreSaveError", false);
  // Set through SetSkipSamePicture, and read back through SkipSamePicture() when saving, not
  // through a plain global.
  SetSkipSamePicture(ini.ReadBool(SV, L"SkipSamePicture", false));

  NormalBeep = ini.ReadBool(L"Sound", L"NormalBeep", false);
  FreqBeep = ini.ReadBool(L"Sound", L"FreqBeep", false);
  BeepType = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(L"Sound", L"BeepType", 0), 0, 1, 0));
  WavFileName = ini.ReadString(L"Sound", L"WavFileName", L"");

  const std::wstring G = L"General";
  DeleteWarning = ini.ReadBool(G, L"DeleteWarning", true);
  DeleteNotWarningWithCtrl = ini.ReadBool(G, L"DeleteNotWarningWithCtrl", true);
  AllowMultipleInstance = ini.ReadBool(G, L"AllowMultipleInstance", false);
  // When several instances are allowed, the instance mutex handle held so far is closed as soon as
  // the setting is read, and the global is cleared.
  if (AllowMultipleInstance && InstanceMutex) {
    CloseHandle(InstanceMutex);
    InstanceMutex = nullptr;  // no second close later
  }
  FineConv = ini.ReadBool(G, L"FineConv", false);
  ClipCopy = ini.ReadBool(G, L"ClipCopy", false);
  MinimizedSetting = ini.ReadBool(G, L"Minimized", false);
  MinimizeHide = ini.ReadBool(G, L"MinimizeHide", true);
  CloseButton = ini.ReadBool(G, L"CloseButton", true);
  UseSPI = ini.ReadBool(G, L"UseSPI", false);

  UseJPEGSPI = ini.ReadBool(L"SPI", L"UseJPEGSPI", false);
  UseBMPSPI = ini.ReadBool(L"SPI", L"UseBMPSPI", false);
  UsePNGSPI = ini.ReadBool(L"SPI", L"UsePNGSPI", false);
  UseMAGSPI = ini.ReadBool(L"SPI", L"UseMAGSPI", false);
  UseGIFSPI = ini.ReadBool(L"SPI", L"UseGIFSPI", false);
  UseJ2KSPI = ini.ReadBool(L"SPI", L"UseJ2KSPI", false);

  // A virtual-key code 0..255, with 27 (VK_ESCAPE) as the default and as the value for anything
  // out of range.
  StopKey = static_cast<uint16_t>(InRangeOr(ini.ReadInteger(G, L"StopKey", 27), 0, 255, 27));
  {
    const int32_t m = ini.ReadInteger(G, L"StopMouseKey", 2);
    // Only the four listed values are kept; any other stored value, such as 3, becomes 2.
    StopMouseKey = static_cast<uint16_t>(m == 0 || m == 1 || m == 2 || m == 4 ? m : 2);
  }

  SaveDefault = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(SV, L"Default", 0), 0, 8, 0));

  JPEGProgressive = ini.ReadBool(L"JPEG", L"Progressive", false);
  JPEGQuality = Clamp(ini.ReadInteger(L"JPEG", L"Quality", 80), 1, 100);
  PNGInterlace = ini.ReadBool(L"PNG", L"Interlace", false);
  PNGCompressionLevel = InRangeOr(ini.ReadInteger(L"PNG", L"CompressionLevel", 1), 0, 3, 1);
  PNGFilter = InRangeOr(ini.ReadInteger(L"PNG", L"Filter", 0), 0, 5, 0);
  GIFLzw = ini.ReadBool(L"GIF", L"Lzw", true);
  J2KTargetRate = Clamp(ini.ReadInteger(L"J2K", L"TargetRate", 800), 1, 1000);
  J2KFloatMode = ini.ReadBool(L"J2K", L"FloatMode", false);
  J2KRateMethod = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(L"J2K", L"RateMethod", 3), 0, 4, 3));
  ViewMode256 = InRangeOr(ini.ReadInteger(L"256Mode", L"ViewMode", 1), 0, 2, 1);

  PrinterPosition = InRangeOr(ini.ReadInteger(L"Printer", L"Position", 0), 0, 8, 0);
  PrinterColor = ini.ReadBool(L"Printer", L"Color", true);
  PrinterScaleFix = ini.ReadBool(L"Printer", L"ScaleFix", true);
  PrinterCliping = ini.ReadBool(L"Printer", L"Cliping", true);

  const std::wstring IL = L"ImageList";
  ThumbnailSize = Clamp(ini.ReadInteger(IL, L"ThumbnailSize", 64), 1, 640);
  // The TColor casts apply the stored integers directly, with no range check. The defaults match
  // what SaveSettingsTo writes when there is no window.
  if (f) f->ImageListLView.SetColor(static_cast<TColor>(ini.ReadInteger(IL, L"Color", 0xFFFFFF)));
  ImageListTextColor = ini.ReadInteger(IL, L"TextColor", 0);
  if (f) f->ImageListLView.SetListFontColor(static_cast<TColor>(ImageListTextColor));
  // A true Thumbnail key calls S5's Click, and SaveSettingsTo later reads the state back through
  // S5->Checked().
  if (ini.ReadBool(IL, L"Thumbnail", false) && f) f->S5->Click();

  const std::wstring W = L"Window";
  if (f) {
    f->ImageListLView.SetWidth(Clamp(ini.ReadInteger(W, L"Splitter", 297), 0, 10000));
    // The position is not clamped, so negative coordinates are kept as stored; only the size is
    // limited.
    const int x = ini.ReadInteger(W, L"Xpos", 0), y = ini.ReadInteger(W, L"Ypos", 0);
    // Width and height are clamped to 100..20000. For example, a stored 50 gives 100.
    const int w = Clamp(ini.ReadInteger(W, L"Width", 768), 100, 20000);
    const int h = Clamp(ini.ReadInteger(W, L"Height", 400), 100, 20000);
    f->SetBounds(x, y, w, h);
    // A stored position wins over the form's centring at its first show.
    if (ini.ValueExists(W, L"Xpos") || ini.ValueExists(W, L"Ypos")) f->Position = TPosition::poDesigned;
    // Maximized after SetBounds, so the stored bounds become the size the window restores to.
    if (ini.ReadBool(W, L"Maximized", false)) f->SetWindowState(TWindowState::wsMaximized);
  }

  WindowRange = Clamp(ini.ReadInteger(G, L"WindowRange", 3), 1, 10);
  RectRange = Clamp(ini.ReadInteger(G, L"RectRange", 1), 1, 10);
  PauseProcess = ini.ReadBool(G, L"PauseProcess", false);
  MouseHook = ini.ReadBool(G, L"MouseHook", true);

  AutoClipRange = Clamp(ini.ReadInteger(L"Filter", L"AutoClipRange", 0), 0, 100);
  ResizeMethod = static_cast<uint8_t>(InRangeOr(ini.ReadInteger(L"Filter", L"ResizeMethod", 1), 0, 2, 1));

  // Stored and applied as read, with no range check.
  DesktopBackgroundColor = ini.ReadInteger(L"Capture", L"DesktopBackgroundColor", 0xFFFFFF);

  if (f) {
    // Restores at most five column widths, and only as many as the list view has.
    for (int c = 0; c < 5 && c < f->ImageListLView.ColumnCount(); ++c)
      f->ImageListLView.SetColumnWidth(c, Clamp(ini.ReadInteger(IL, L"Column" + std::to_wstring(c), 100), 0, 2000));
    // Bar i of the file is ToolBars[i - 1]. The current position is the default for each key, so a
    // bar whose keys are missing stays where it is, and a stored position is clamped to 0..2000
    // from the top and 0..4000 from the left.
    for (int i = 1; i <= 7; ++i) {
      TToolBar& bar = f->ToolBars[static_cast<size_t>(i - 1)];
      const std::wstring b = L"Bar" + std::to_wstring(i);
      const int top = Clamp(ini.ReadInteger(L"ToolBar", b + L"Top", bar.Top()), 0, 2000);
      const int left = Clamp(ini.ReadInteger(L"ToolBar", b + L"Left", bar.Left()), 0, 4000);
      bar.SetBounds(left, top, bar.Width(), bar.Height());
      bar.SetVisible(ini.ReadBool(L"ToolBar", b + L"Visible", true));
    }
    // Called once, after all seven bars are placed and shown or hidden.
    f->UpdateControlBar();
    f->ImageViewScrollBox.SetColor(static_cast<TColor>(ini.ReadInteger(L"ImageView", L"Color", -16777201)));
  }

  // Sections are numbered from 1, and the first one with an empty or missing Path ends the list.
  // With sections 1, 2 and 4 present, only two entries are read.
  for (size_t k = 1;; ++k) {
    const std::wstring sec = L"ExternalApplication" + std::to_wstring(k);
    const std::wstring path = ini.ReadString(sec, L"Path", L"");
    if (path.empty()) break;
    // The list only grows here: entries beyond the last section read keep their previous contents.
    if (ExtApps.size() < k) ExtApps.resize(k);
    // The Name and CommandLine defaults apply per key, so a section with only a Path still gives a
    // full entry.
    ExtApps[k - 1] = TExternalApplication{ini.ReadString(sec, L"Name", L"不明"), path,
                                          ini.ReadString(sec, L"CommandLine", L"%F")};
  }
  if (UpdateExtAppMenus) UpdateExtAppMenus();
}

// Always the fixed name Ravl_ap.INI in the program's folder.
void SaveSettings() { SaveSettingsTo(ProgDir + L"Ravl_ap.INI"); }

// The counterpart of LoadSettings. Window values come from the main window when it exists and are
// otherwise written as the defaults LoadSettings uses.
void SaveSettingsTo(const std::wstring& fileName) {
  TVqIniFile ini(fileName);
  ini.Clear();  // nothing of the old file survives that is not written again
  TMainForm* f = MainForm;

  const std::wstring DX = L"DXCaptureSetting";
  ini.WriteBool(DX, L"Cursor", DXCaptureSet.Cursor);
  ini.WriteString(DX, L"Key", ShortCutToText(DXCaptureSet.Key));
  ini.WriteInteger(DX, L"SaveFormat", DXCaptureSet.SaveFormat);
  ini.WriteInteger(DX, L"Color", DXCaptureSet.Color);
  ini.WriteInteger(DX, L"Method", DXCaptureSet.Method);
  WriteOutputsFileFirst(ini, DX, DXCaptureSet.OutPut);
  ini.WriteBool(DX, L"DirectXSnap", DirectXSnap);

  const std::wstring CL = L"ClipCaptureSetting";
  ini.WriteInteger(CL, L"Color", ClipCaptureSet.Color);
  ini.WriteInteger(CL, L"SaveFormat", ClipCaptureSet.SaveFormat);
  WriteOutputsFileFirst(ini, CL, ClipCaptureSet.OutPut);

  for (int n = 0; n < 12; ++n) SaveCommand(ini, CaptureSettings[n], n);

  const std::wstring IL = L"ImageList";
  // False without a window, matching LoadSettings' default for Thumbnail.
  ini.WriteBool(IL, L"Thumbnail", f && f->S5->Checked());
  ini.WriteInteger(IL, L"ThumbnailSize", ThumbnailSize);
  ini.WriteInteger(IL, L"Color", f ? static_cast<int32_t>(f->ImageListLView.Color()) : 0xFFFFFF);
  ini.WriteInteger(IL, L"TextColor", ImageListTextColor);

  ini.WriteInteger(L"Save", L"Default", SaveDefault);
  ini.WriteBool(L"JPEG", L"Progressive", JPEGProgressive);
  ini.WriteInteger(L"JPEG", L"Quality", JPEGQuality);
  ini.WriteBool(L"PNG", L"Interlace", PNGInterlace);
  ini.WriteInteger(L"PNG", L"CompressionLevel", PNGCompressionLevel);
  ini.WriteInteger(L"PNG", L"Filter", PNGFilter);
  ini.WriteBool(L"GIF", L"Lzw", GIFLzw);
  ini.WriteInteger(L"J2K", L"TargetRate", J2KTargetRate);
  ini.WriteBool(L"J2K", L"FloatMode", J2KFloatMode);
  ini.WriteInteger(L"J2K", L"RateMethod", J2KRateMethod);
  ini.WriteInteger(L"Printer", L"Position", PrinterPosition);
  ini.WriteBool(L"Printer", L"Color", PrinterColor);
  ini.WriteBool(L"Printer", L"ScaleFix", PrinterScaleFix);
  ini.WriteBool(L"Printer", L"Cliping", PrinterCliping);
  ini.WriteInteger(L"ImageView", L"Color", f ? static_cast<int32_t>(f->ImageViewScrollBox.Color()) : -16777201);
  ini.WriteInteger(L"256Mode", L"ViewMode", ViewMode256);
  ini.WriteBool(L"Sound", L"NormalBeep", NormalBeep);
  ini.WriteBool(L"Sound", L"FreqBeep", FreqBeep);
  ini.WriteInteger(L"Sound", L"BeepType", BeepType);
  ini.WriteString(L"Sound", L"WavFileName", WavFileName);

  const std::wstring G = L"General";
  ini.WriteBool(G, L"DeleteWarning", DeleteWarning);
  ini.WriteBool(G, L"DeleteNotWarningWithCtrl", DeleteNotWarningWithCtrl);
  ini.WriteBool(G, L"AllowMultipleInstance", AllowMultipleInstance);
  ini.WriteBool(G, L"FineConv", FineConv);
  ini.WriteBool(G, L"ClipCopy", ClipCopy);
  ini.WriteBool(G, L"Minimized", MinimizedSetting);
  ini.WriteBool(G, L"MinimizeHide", MinimizeHide);
  ini.WriteBool(G, L"CloseButton", CloseButton);
  ini.WriteBool(G, L"UseSPI", UseSPI);
  ini.WriteInteger(G, L"StopKey", StopKey);
  ini.WriteInteger(G, L"StopMouseKey", StopMouseKey);
  ini.WriteBool(L"SPI", L"UseJPEGSPI", UseJPEGSPI);
  ini.WriteBool(L"SPI", L"UseBMPSPI", UseBMPSPI);
  ini.WriteBool(L"SPI", L"UsePNGSPI", UsePNGSPI);
  ini.WriteBool(L"SPI", L"UseMAGSPI", UseMAGSPI);
  ini.WriteBool(L"SPI", L"UseGIFSPI", UseGIFSPI);
  ini.WriteBool(L"SPI", L"UseJ2KSPI", UseJ2KSPI);

  const std::wstring SV = L"Save";
  ini.WriteBool(SV, L"Warning", SaveWarning);
  ini.WriteString(SV, L"Dir", SaveDir);
  ini.WriteString(SV, L"Name", SaveName);
  ini.WriteInteger(SV, L"StartIndex", StartIndex);
  ini.WriteString(SV, L"ImgNameFormat", ImgNameFormat);
  ini.WriteInteger(SV, L"DeltaIndex", DeltaIndex);
  ini.WriteInteger(SV, L"IndexDigit", IndexDigit);
  ini.WriteBool(SV, L"SkipExistIndex", SkipExistIndex);
  ini.WriteBool(SV, L"SkipSamePicture", SkipSamePicture());
  ini.WriteBool(SV, L"SaveAsNoCareDir", SaveAsNoCareDir);
  ini.WriteBool(SV, L"IgnoreSaveError", IgnoreSaveError);

  ini.WriteInteger(L"Capture", L"DesktopBackgroundColor", DesktopBackgroundColor);

  const std::wstring W = L"Window";
  // When maximized, the position and size keys are left out and only the Maximized flag is
  // written; the splitter width is always written.
  const bool maximized = f && f->WindowState() == TWindowState::wsMaximized;
  ini.WriteInteger(W, L"Splitter", f ? f->ImageListLView.Width() : 297);
  if (!maximized) {
    ini.WriteInteger(W, L"Xpos", f ? f->Left() : 0);
    ini.WriteInteger(W, L"Ypos", f ? f->Top() : 0);
    ini.WriteInteger(W, L"Width", f ? f->Width() : 768);
    ini.WriteInteger(W, L"Height", f ? f->Height() : 400);
  }
  ini.WriteBool(W, L"Maximized", maximized);

  ini.WriteInteger(G, L"WindowRange", WindowRange);
  ini.WriteInteger(G, L"RectRange", RectRange);
  // Always five column keys: a column the list view lacks, or every column without a window, is
  // written as 100.
  for (int c = 0; c < 5; ++c)
    ini.WriteInteger(IL, L"Column" + std::to_wstring(c),
                     f && c < f->ImageListLView.ColumnCount() ? f->ImageListLView.ColumnWidth(c) : 100);
  for (int i = 1; i <= 7; ++i) {
    const std::wstring b = L"Bar" + std::to_wstring(i);
    // Without a window each bar is written as top 0, left 0, visible, the values LoadSettings then
    // clamps and applies.
    TToolBar* bar = f ? &f->ToolBars[static_cast<size_t>(i - 1)] : nullptr;
    ini.WriteInteger(L"ToolBar", b + L"Top", bar ? bar->Top() : 0);
    ini.WriteInteger(L"ToolBar", b + L"Left", bar ? bar->Left() : 0);
    ini.WriteBool(L"ToolBar", b + L"Visible", bar ? bar->Visible() : true);
  }
  ini.WriteInteger(L"Filter", L"AutoClipRange", AutoClipRange);
  ini.WriteInteger(L"Filter", L"ResizeMethod", ResizeMethod);
  // Written for information only: LoadSettings reads no Version key.
  ini.WriteString(G, L"Version", GetVersionString(ExePath()));
  ini.WriteBool(G, L"PauseProcess", PauseProcess);
  ini.WriteBool(G, L"MouseHook", MouseHook);
  // Written as ExternalApplication1 onwards with no gaps, so LoadSettings' stop at the first
  // missing Path reads every entry back.
  for (size_t k = 0; k < ExtApps.size(); ++k) {
    const std::wstring sec = L"ExternalApplication" + std::to_wstring(k + 1);
    ini.WriteString(sec, L"Name", ExtApps[k].Name);
    ini.WriteString(sec, L"Path", ExtApps[k].Path);
    ini.WriteString(sec, L"CommandLine", ExtApps[k].CommandLine);
  }
  // UpdateFile writes a temporary file beside the old one and replaces it only when complete.
  ini.UpdateFile();
}
