// The settings file on disk: a hand-edited file is honoured and
// normalised by the next save, and a save that cannot replace the old file
// leaves it byte for byte as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main/CaptureTriggers.h"
#include "TempDir.h"
#include "app/main/Main.h"
#include "app/print/PagesDlg.h"
#include "app/settings/Settings.h"
#include "app/settings/SettingsTable.h"
#include "app/settings/VqWidgets.h"
#include "capture/CaptureSettings.h"
#include "capture/RVCaptureRun.h"
#include "formats/FormatSettings.h"
#include "lib/rtl/Folders.h"
#include "lib/rtl/SysUtils.h"

namespace {

// The lines of a CRLF file as bytes (the file is in the ANSI code page).
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// 画像 in code page 932 (iconv -f UTF-8 -t CP932 gives 89 E6 91 9C).
const std::string kSjisName = "\x89\xE6\x91\x9C";

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "the tests run with the Japanese code page";
    dir_ = temp_.Dir();
    file_ = dir_ + L"ravl_ap.ini";
  }
  void TearDown() override {
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file_.c_str());
    RemoveDirectoryW(blocker_.c_str());
  }
  TempDir temp_;
  std::wstring dir_, file_, blocker_;
  TSettings settings_;  // what the file is read into and written from
};

TEST_F(SettingsFile, HandEditedFileIsHonouredAndNormalised) {
  const std::string text =
      "[CaptureSetting]\r\n"
      "Name0=" +
      kSjisName +
      "\r\n"
      "HideForm0=Yes\r\n"
      "Cursor0=1\r\n"
      "WaitTimer0=TRUE\r\n"
      "SelectMouse0=no\r\n"
      "Key0=ctrl+shift+F4\r\n"
      "OutPut3=1\r\n"
      "OutPutPrinter3=true\r\n"  // not read beside a legacy OutPut
      "SaveFormat5=77\r\n"
      "[Save]\r\n"
      "Name=" +
      kSjisName +
      "\r\n"
      "IndexDigit=99\r\n"
      "Default=42\r\n"
      "SkipSamePicture=YES\r\n"
      "[ImageList]\r\n"
      "ThumbnailSize=5000\r\n"
      "[General]\r\n"
      "ClipCopy=True\r\n"
      "WindowRange=-4\r\n"
      "[ExternalApplication1]\r\n"
      "Name=one\r\nPath=C:\\one.exe\r\n"
      "[ExternalApplication3]\r\n"  // after a gap: not read
      "Name=three\r\nPath=C:\\three.exe\r\n";
  WriteBytes(file_, text);
  settings_.App.ExtApps.clear();
  LoadSettings(file_, settings_);

  EXPECT_EQ(settings_.Capture.CaptureSettings[0].Name, L"画像");
  EXPECT_TRUE(settings_.Capture.CaptureSettings[0].HideForm);
  EXPECT_TRUE(settings_.Capture.CaptureSettings[0].Cursor);
  EXPECT_TRUE(settings_.Capture.CaptureSettings[0].WaitTimer);
  EXPECT_FALSE(settings_.Capture.CaptureSettings[0].SelectMouse);
  EXPECT_EQ(settings_.Capture.CaptureSettings[3].OutPut, coFile);
  EXPECT_EQ(settings_.Capture.CaptureSettings[5].SaveFormat, 0);
  EXPECT_EQ(settings_.Capture.SaveName, L"画像");
  EXPECT_EQ(settings_.Capture.IndexDigit, 99);
  EXPECT_EQ(settings_.Format.SaveDefault, 0);
  EXPECT_EQ(settings_.App.ThumbnailSize, 640);
  EXPECT_EQ(settings_.Capture.WindowRange, -4);
  EXPECT_TRUE(settings_.Capture.ClipCopy);
  EXPECT_TRUE(settings_.Capture.SkipSamePicture);
  ASSERT_EQ(settings_.App.ExtApps.size(), 1u);
  EXPECT_EQ(settings_.App.ExtApps[0].Path, L"C:\\one.exe");

  SaveSettingsTo(file_, settings_);
  const std::vector<std::string> lines = Lines(ReadBytes(file_));
  for (const char* want :
       {"HideForm0=true", "Cursor0=true", "WaitTimer0=true", "SelectMouse0=false", "Key0=Shift+Ctrl+F4",
        "OutPutImageList3=false", "OutPutFile3=true", "OutPutClipBoard3=false", "OutPutPrinter3=false", "SaveFormat5=0",
        "IndexDigit=99", "Default=0", "SkipSamePicture=true", "ThumbnailSize=640", "ClipCopy=true", "WindowRange=-4",
        "[ExternalApplication1]", "Path=C:\\one.exe"})
    EXPECT_TRUE(HasLine(lines, want)) << want;
  EXPECT_TRUE(HasLine(lines, "Name0=" + kSjisName));
  EXPECT_TRUE(HasLine(lines, "Name=" + kSjisName));
  EXPECT_FALSE(HasLine(lines, "OutPut3=1")) << "the legacy key is never written";
  EXPECT_FALSE(HasLine(lines, "[ExternalApplication3]"));
  EXPECT_FALSE(HasLine(lines, "Path=C:\\three.exe"));
  settings_.Capture.ClipCopy = false;
  SetSkipSamePicture(settings_.Capture, false);
  settings_.App.ExtApps.clear();
}

// A file without the capture commands' keys sets every command to method 0
// with no hot key and the default name; the built-in commands do not survive.
TEST_F(SettingsFile, FileWithoutCommandKeysLeavesNoCommandInUse) {
  InitCaptureSettings(settings_.Capture);
  ASSERT_NE(settings_.Capture.CaptureSettings[0].Method, 0);
  WriteBytes(file_, "[Save]\r\nName=Shot\r\n");
  LoadSettings(file_, settings_);
  for (int n = 0; n < 12; ++n) {
    const TCaptureSet& c = settings_.Capture.CaptureSettings[n];
    EXPECT_EQ(c.Method, 0) << n;
    EXPECT_EQ(c.Key, 0) << n;
    EXPECT_EQ(c.Name, L"未設定") << n;
  }
  settings_.Capture = TCaptureOptions{};
}

// The loader only fills the option structs: it leaves the single-instance
// mutex to the window, which closes it when AllowMultipleInstance is on.
TEST_F(SettingsFile, LoadingLeavesTheInstanceMutexToTheWindow) {
  const std::wstring name = L"RavelinTestLock" + std::to_wstring(GetCurrentProcessId());
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  InstanceMutex = mutex;
  WriteBytes(file_, "[General]\r\nAllowMultipleInstance=true\r\n");
  LoadSettings(file_, settings_);
  EXPECT_TRUE(settings_.App.AllowMultipleInstance);
  EXPECT_EQ(InstanceMutex, mutex);
  const HANDLE again = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(again, nullptr) << "the mutex is no longer held";
  if (again) CloseHandle(again);
  InstanceMutex = nullptr;
  CloseHandle(mutex);
}

// A stored number is kept as it is, also outside what the dialogs offer; a
// missing or non-numeric one takes the default. Only a format number outside
// the table of formats falls back to the default, the thumbnail size stays
// within 1..640 and the counter's digits within 255.
TEST_F(SettingsFile, StoredNumbersAreKeptAsStored) {
  using TGet = int64_t (*)(const TSettings&);
#define FIELD(x) [](const TSettings& s) -> int64_t { return s.x; }
  const TGet scrollWait = FIELD(Capture.CaptureSettings[0].ScrollWait);
  const TGet method0 = FIELD(Capture.CaptureSettings[0].Method);
  const TGet dxMethod = FIELD(Capture.DXCaptureSet.Method);
  const TGet deltaIndex = FIELD(Capture.DeltaIndex);
  const TGet stopMouseKey = FIELD(Capture.StopMouseKey);
  const TGet indexDigit = FIELD(Capture.IndexDigit);
  const TGet thumbnailSize = FIELD(App.ThumbnailSize);
  const TGet position = FIELD(Format.PrinterPosition);
  struct Case {
    const char* Lines;  // [section] and key=value
    int64_t Want;
    TGet Get;
  };
  const Case cases[] = {
      {"[CaptureSetting]\r\nScrollWait0=-1", -1, scrollWait},  // no search after the first request
      {"[CaptureSetting]\r\nScrollWait0=-2000", -2000, scrollWait},
      {"[CaptureSetting]\r\nScrollWait0=60000", 60000, scrollWait},
      {"[CaptureSetting]\r\nScrollWait0=soon", 1000, scrollWait},  // not a number: the default
      {"[CaptureSetting]\r\nScrollMinWait0=-5", -5, FIELD(Capture.CaptureSettings[0].ScrollMinWait)},
      {"[CaptureSetting]\r\nScrollDelta0=-300", -300, FIELD(Capture.CaptureSettings[0].ScrollDelta)},
      {"[CaptureSetting]\r\nWaitTime0=-3", -3, FIELD(Capture.CaptureSettings[0].WaitTime)},
      {"[CaptureSetting]\r\nFreqTime0=-7", -7, FIELD(Capture.CaptureSettings[0].FreqTime)},
      {"[CaptureSetting]\r\nMaxCapture0=0", 0, FIELD(Capture.CaptureSettings[0].MaxCapture)},
      {"[CaptureSetting]\r\nColor0=9", 9, FIELD(Capture.CaptureSettings[0].Color)},
      {"[CaptureSetting]\r\nScrollMethod0=7", 7, FIELD(Capture.CaptureSettings[0].ScrollMethod)},
      {"[CaptureSetting]\r\nMethod0=130", 130, method0},  // the high bit has no meaning, but stays
      {"[CaptureSetting]\r\nMethod0=10", 10, method0},
      {"[CaptureSetting]\r\nMethod0=255", 255, method0},
      {"[CaptureSetting]\r\nMethod0=-126", 130, method0},  // a byte
      {"[DXCaptureSetting]\r\nMethod=2", 2, dxMethod},
      {"[DXCaptureSetting]\r\nMethod=134", 134, dxMethod},
      {"[DXCaptureSetting]\r\nMethod=0", 0, dxMethod},
      {"[DXCaptureSetting]\r\nColor=8", 8, FIELD(Capture.DXCaptureSet.Color)},
      {"[Save]\r\nDeltaIndex=-1", -1, deltaIndex},
      {"[Save]\r\nDeltaIndex=0", 0, deltaIndex},
      {"[Save]\r\nDeltaIndex=-", 1, deltaIndex},
      {"[Save]\r\nStartIndex=-5", -5, FIELD(Capture.StartIndex)},
      {"[Save]\r\nIndexDigit=0", 0, indexDigit},
      {"[Save]\r\nIndexDigit=99", 99, indexDigit},
      {"[Save]\r\nIndexDigit=255", 255, indexDigit},
      {"[Save]\r\nIndexDigit=2000000000", 255, indexDigit},
      {"[General]\r\nStopMouseKey=3", 3, stopMouseKey},
      {"[General]\r\nStopMouseKey=5", 5, stopMouseKey},  // the first extra mouse button
      {"[General]\r\nStopMouseKey=0", 0, stopMouseKey},
      {"[General]\r\nStopKey=300", 300, FIELD(Capture.StopKey)},
      {"[General]\r\nWindowRange=0", 0, FIELD(Capture.WindowRange)},
      {"[General]\r\nRectRange=40", 40, FIELD(Capture.RectRange)},
      {"[Sound]\r\nBeepType=7", 7, FIELD(Capture.BeepType)},
      {"[JPEG]\r\nQuality=0", 0, FIELD(Format.JPEGQuality)},
      {"[PNG]\r\nFilter=9", 9, FIELD(Format.PNGFilter)},
      {"[PNG]\r\nCompressionLevel=-1", -1, FIELD(Format.PNGCompressionLevel)},
      {"[J2K]\r\nTargetRate=0", 0, FIELD(Format.J2KTargetRate)},
      {"[J2K]\r\nRateMethod=9", 9, FIELD(Format.J2KRateMethod)},
      {"[Printer]\r\nPosition=5", 5, position},
      {"[Printer]\r\nPosition=7", 7, position},
      {"[Printer]\r\nPosition=-1", -1, position},
      {"[256Mode]\r\nViewMode=5", 5, FIELD(App.ViewMode256)},
      {"[Filter]\r\nAutoClipRange=-2", -2, FIELD(App.AutoClipRange)},
      {"[Filter]\r\nResizeMethod=3", 3, FIELD(App.ResizeMethod)},
      {"[Window]\r\nSplitter=-20", -20, FIELD(App.Splitter)},
      {"[Window]\r\nWidth=50", 50, FIELD(App.Width)},
      {"[ImageList]\r\nColumn2=-1", -1, FIELD(App.Columns[2])},
      // Kept bounds: a format number names a table entry; thumbnails need a
      // size the image list takes.
      {"[CaptureSetting]\r\nSaveFormat0=9", 0, FIELD(Capture.CaptureSettings[0].SaveFormat)},
      {"[DXCaptureSetting]\r\nSaveFormat=-1", 0, FIELD(Capture.DXCaptureSet.SaveFormat)},
      {"[Save]\r\nDefault=42", 0, FIELD(Format.SaveDefault)},
      {"[ImageList]\r\nThumbnailSize=0", 1, thumbnailSize},
      {"[ImageList]\r\nThumbnailSize=5000", 640, thumbnailSize},
  };
#undef FIELD
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    settings_.Capture = TCaptureOptions{};
    settings_.Format = TFormatOptions{};
    settings_.App = TAppOptions{};
    WriteBytes(file_, std::string(c.Lines) + "\r\n");
    LoadSettings(file_, settings_);
    EXPECT_EQ(c.Get(settings_), c.Want);
    // The next save writes the number back as it was kept.
    const std::string line = c.Lines + std::string(c.Lines).find("\r\n") + 2;
    const std::string key = line.substr(0, line.find('='));
    SaveSettingsTo(file_, settings_);
    const std::vector<std::string> saved = Lines(ReadBytes(file_));
    const std::string section(c.Lines, std::string(c.Lines).find("\r\n"));
    auto sec = std::find(saved.begin(), saved.end(), section);
    ASSERT_NE(sec, saved.end());
    auto at = std::find_if(sec, saved.end(), [&](const std::string& l) { return l.rfind(key + "=", 0) == 0; });
    ASSERT_NE(at, saved.end());
    EXPECT_EQ(*at, key + "=" + std::to_string(c.Want));
  }
  // The print options dialog shows a position that names no item as the
  // whole paper (item 0), which is how it prints; Apply writes that item.
  WriteBytes(file_, "[Printer]\r\nPosition=7\r\n");
  LoadSettings(file_, settings_);
  ShowPrintOptions(nullptr, settings_.Format);
  ASSERT_NE(PagesDlg2, nullptr);
  EXPECT_EQ(PagesDlg2->RadioGroup1.ItemIndex(), 0);
  PagesDlg2->Button1.Click();
  EXPECT_EQ(settings_.Format.PrinterPosition, 0);
  delete PagesDlg2;
  settings_.Capture = TCaptureOptions{};
  settings_.Format = TFormatOptions{};
  settings_.App = TAppOptions{};
}

// A stored stop key outside the dialogs' choices stops a wait when it is down,
// as the Part's ones do; 0 stops nothing.
TEST_F(SettingsFile, KeptStopMouseKeyStopsAWait) {
  struct Case {
    const char* Lines;
    int Down;  // the virtual key that is held
    bool Stops;
  } cases[] = {
      {"[General]\r\nStopMouseKey=5\r\nStopKey=0", 5, true},  // the first extra mouse button
      {"[General]\r\nStopMouseKey=3\r\nStopKey=0", 3, true},
      {"[General]\r\nStopMouseKey=0\r\nStopKey=0", 2, false},
      {"[General]\r\nStopMouseKey=0\r\nStopKey=300", 300 & 0xFF, false},  // a key number no key has
  };
  const auto savedState = CaptureKeyState;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    settings_.Capture = TCaptureOptions{};
    WriteBytes(file_, std::string(c.Lines) + "\r\n");
    LoadSettings(file_, settings_);
    const int down = c.Down;
    CaptureKeyState = [down](int vk) -> SHORT { return vk == down ? SHORT(0x8000) : SHORT(0); };
    EXPECT_EQ(WaitOrStopKey(30, settings_.Capture), c.Stops);
  }
  CaptureKeyState = savedState;
  settings_.Capture = TCaptureOptions{};
}

// A save that cannot put the new file in place raises and keeps the old one.
TEST_F(SettingsFile, FailedReplaceLeavesOldFileIntact) {
  const std::string old = "[Save]\r\nName=Old\r\nIndexDigit=4\r\n; kept as written\r\n";
  struct Case {
    const char* what;
    bool readOnly;   // the settings file itself is read-only
    bool tempIsDir;  // a folder stands at the temporary file's name
  };
  for (const Case& c : {Case{"read-only target", true, false}, Case{"folder at the temporary name", false, true}}) {
    SCOPED_TRACE(c.what);
    WriteBytes(file_, old);
    if (c.readOnly) SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY);
    if (c.tempIsDir) {
      blocker_ = file_ + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
      ASSERT_TRUE(CreateDirectoryW(blocker_.c_str(), nullptr));
    }
    settings_.Capture.SaveName = L"New";
    EXPECT_THROW(SaveSettingsTo(file_, settings_), Exception);
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(file_), old);
    if (c.tempIsDir) {
      EXPECT_NE(GetFileAttributesW(blocker_.c_str()), INVALID_FILE_ATTRIBUTES);
      RemoveDirectoryW(blocker_.c_str());
    }
    // Nothing else is left beside the settings file.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir_ + L"*").c_str(), &fd);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (fd.cFileName[0] != L'.') ++entries;
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    EXPECT_EQ(entries, 1);
  }
  // With the obstacle gone the same save goes through.
  SaveSettingsTo(file_, settings_);
  EXPECT_TRUE(HasLine(Lines(ReadBytes(file_)), "Name=New"));
  settings_.Capture.SaveName = L"Image";
}

}  // namespace

// Every key of the table with a value other than its default (and other than
// its neighbours'), written as a file: loading and saving it gives the same
// bytes, so no key is lost, mixed up with another or written back changed.
TEST_F(SettingsFile, EveryKeyRoundTripsWithNonDefaultValues) {
  TCaptureOptions dc;
  TFormatOptions df;
  TAppOptions da;
  const std::vector<TSettingRow> rows = SettingsTable({dc, df, da});
  const char* const kShortCuts[] = {"Ctrl+F5", "Shift+F6", "Alt+F7", "Shift+Ctrl+F8", "F3", "Ctrl+A"};
  std::vector<std::string> sections;
  std::vector<std::vector<std::string>> lines;
  auto put = [&](const std::wstring& section, const std::string& line) {
    const std::string s = rtl::WideToUtf8(section);
    auto it = std::find(sections.begin(), sections.end(), s);
    if (it == sections.end()) {
      sections.push_back(s);
      lines.emplace_back();
      it = sections.end() - 1;
    }
    lines[static_cast<size_t>(it - sections.begin())].push_back(line);
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const TSettingRow& r = rows[i];
    const std::string key = rtl::WideToUtf8(r.Key);
    std::string value;
    switch (r.Kind) {
      case TSettingKind::LegacyOutput: continue;
      case TSettingKind::Computed: value = rtl::WideToUtf8(GetVersionString(rtl::ProgramFileName())); break;
      case TSettingKind::Bool:
      case TSettingKind::Bit:
        // Maximized stays off so that the window's position keys are written.
        value = (SettingInt(r) != 0) == (key != "Maximized") ? "false" : "true";
        break;
      case TSettingKind::String: value = "v" + std::to_string(i); break;
      case TSettingKind::ShortCut: {
        size_t k = i % std::size(kShortCuts);
        if (rtl::WideToUtf8(SettingText(r)) == kShortCuts[k]) k = (k + 1) % std::size(kShortCuts);
        value = kShortCuts[k];
        break;
      }
      case TSettingKind::Int: {
        const int64_t def = SettingInt(r);
        int64_t v = def + 1000 + static_cast<int64_t>(i);
        if (r.Rule == TSettingRule::Range || r.Rule == TSettingRule::Clamp || r.Rule == TSettingRule::RangeOrDefault) {
          const int64_t span = int64_t{r.Hi} - r.Lo + 1;
          v = r.Lo + static_cast<int64_t>(i) % span;
          if (v == def) v = r.Lo + (static_cast<int64_t>(i) + 1) % span;
        }
        value = std::to_string(v);
        break;
      }
    }
    put(r.Section, key + "=" + value);
  }
  for (int k = 1; k <= 2; ++k) {
    const std::wstring sec = L"ExternalApplication" + std::to_wstring(k);
    put(sec, "Name=app" + std::to_string(k));
    put(sec, "Path=C:\\tools\\app" + std::to_string(k) + ".exe");
    put(sec, "CommandLine=-open %F -n " + std::to_string(k));
  }
  std::string text;
  for (size_t s = 0; s < sections.size(); ++s) {
    text += "[" + sections[s] + "]\r\n";
    for (const std::string& l : lines[s]) text += l + "\r\n";
    text += "\r\n";
  }
  WriteBytes(file_, text);
  LoadSettings(file_, settings_);
  const std::wstring out = dir_ + L"saved.ini";
  SaveSettingsTo(out, settings_);
  const std::string saved = ReadBytes(out);
  DeleteFileW(out.c_str());
  settings_.Capture = TCaptureOptions{};
  settings_.Format = TFormatOptions{};
  settings_.App = TAppOptions{};
  const std::vector<std::string> want = Lines(text), got = Lines(saved);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

// Every text key of the table, and every external application's three keys,
// holding characters the ANSI code page cannot hold (Latin with accents, a
// simplified Chinese character, an emoji) next to Japanese: saving and loading
// gives every value back whole.
TEST_F(SettingsFile, EveryTextKeySurvivesOutsideTheCodePage) {
  const std::wstring unicode = L"\u00E9t\u00E9\u4EEC\U0001F600";  // "été们😀"
  const std::vector<TSettingRow> rows = SettingsTable({settings_.Capture, settings_.Format, settings_.App});
  std::vector<std::wstring> written(rows.size());
  size_t texts = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Kind != TSettingKind::String) continue;
    written[i] = unicode + L"\u753B\u50CF" + std::to_wstring(i);
    *std::get<std::wstring*>(rows[i].Target) = written[i];
    ++texts;
  }
  ASSERT_GE(texts, 5u);  // the table's text keys: names, folder, name format, sound file
  settings_.App.ExtApps = {{L"\u00E9diteur", L"C:\\\u4EEC\\\U0001F600 app.exe", L"-o %F \u00E9"},
                           {L"\u753B\u50CF", L"C:\\caf\u00E9\\v.exe", L"%F"}};
  const TExternalApplicationDynArray apps = settings_.App.ExtApps;
  SaveSettingsTo(file_, settings_);

  TSettings loaded;
  LoadSettings(file_, loaded);
  const std::vector<TSettingRow> back = SettingsTable({loaded.Capture, loaded.Format, loaded.App});
  ASSERT_EQ(back.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Kind != TSettingKind::String) continue;
    EXPECT_EQ(*std::get<std::wstring*>(back[i].Target), written[i])
        << rtl::WideToUtf8(rows[i].Section + L"." + rows[i].Key);
  }
  ASSERT_EQ(loaded.App.ExtApps.size(), apps.size());
  for (size_t k = 0; k < apps.size(); ++k) {
    EXPECT_EQ(loaded.App.ExtApps[k].Name, apps[k].Name);
    EXPECT_EQ(loaded.App.ExtApps[k].Path, apps[k].Path);
    EXPECT_EQ(loaded.App.ExtApps[k].CommandLine, apps[k].CommandLine);
  }
  settings_.Capture = TCaptureOptions{};
  settings_.Format = TFormatOptions{};
  settings_.App = TAppOptions{};
}

// A file of an earlier version, in Shift-JIS without a byte-order mark, reads
// as it always did; saved again with only such text it stays Shift-JIS.
TEST_F(SettingsFile, ShiftJisFileReadsAsBefore) {
  // 未設定 and 画像 in code page 932 (iconv -f UTF-8 -t CP932).
  const std::string text = "[CaptureSetting]\r\nName0=\x96\xA2\x90\xDD\x92\xE8\r\n[Save]\r\nName=" + kSjisName +
                           "\r\nDir=C:\\" + kSjisName + "\\\r\n";
  WriteBytes(file_, text);
  LoadSettings(file_, settings_);
  EXPECT_EQ(settings_.Capture.CaptureSettings[0].Name, L"\u672A\u8A2D\u5B9A");
  EXPECT_EQ(settings_.Capture.SaveName, L"\u753B\u50CF");
  EXPECT_EQ(settings_.Format.SaveDir, L"C:\\\u753B\u50CF\\");
  SaveSettingsTo(file_, settings_);
  const std::vector<std::string> lines = Lines(ReadBytes(file_));
  EXPECT_TRUE(HasLine(lines, "Name=" + kSjisName));
  EXPECT_TRUE(HasLine(lines, "Dir=C:\\" + kSjisName + "\\"));
  EXPECT_EQ(ReadBytes(file_).rfind("[DXCaptureSetting]\r\n", 0), 0u);  // no mark before the first line
  settings_.Capture = TCaptureOptions{};
  settings_.Format = TFormatOptions{};
}
