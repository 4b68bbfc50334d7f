// The capture run in process: names, the output stage with its four outputs,
// the waits and stop keys, repeats and the same-picture skip; the selection
// overlay driven by messages posted from another thread, its figures, and
// the cut from the frozen desktop.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "capture/RVCaptureRun.h"
#include "capture/RVScroll.h"
#include "formats/RVGraphicFmts.h"
#include "capture/RVSelect.h"
#include "formats/FormatSettings.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/gfx/Jpeg.h"
#include "lib/gfx/Screen.h"
#include "lib/rtl/SysUtils.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

// The capture settings of a program without a settings file.
const TCaptureOptions kDefaults;

constexpr size_t kStoreCapacity = 2048;

// The main window's store and counter as the run sees them.
class THost : public TCaptureHost {
 public:
  std::vector<std::unique_ptr<TDwDIB>> pictures;
  std::vector<std::wstring> names;
  std::vector<std::wstring> errors;
  int32_t counter = 1;
  HWND MainWindow() override { return nullptr; }
  bool MainVisible() override { return false; }
  void SetMainVisible(bool) override {}
  int32_t IndexCounter() override { return counter; }
  void AdvanceIndexCounter(const std::wstring&) override { counter += 1; }
  bool StoreFull() override { return names.size() >= kStoreCapacity; }
  // The files shown as being written, and how each one ended (true: the hub returned).
  std::vector<std::wstring> saving;
  std::vector<bool> done;
  TProgressEvent SavingFile(const std::wstring& path, uint8_t) override {
    saving.push_back(path);
    return TProgressEvent();
  }
  void FileDone(bool finished) override { done.push_back(finished); }
  void AppendCapture(std::unique_ptr<TDwDIB> image, const std::wstring& name) override {
    pictures.push_back(std::move(image));
    names.push_back(name);
  }
  // Errors and the hub's messages; for each error whether the user is to see it.
  std::vector<bool> errorShown;
  void ReportOutputError(const std::wstring& text, bool shown) override {
    errors.push_back(text);
    errorShown.push_back(shown);
  }
  void ReportOutputMessage(const std::wstring& text) override { errors.push_back(text); }
  // How often the outputs ended, and how many errors had come by then.
  std::vector<size_t> outputsDone;
  void OutputsDone() override { outputsDone.push_back(errors.size()); }
};

std::unique_ptr<TBitmap> Pattern(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 13);
  }
  return b;
}

// A 32-bit grab as the screen gives it; the fourth byte of each pixel holds
// noise that no output may show.
std::unique_ptr<TBitmap> Pattern32(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf32bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 5 + y * 3);
      row[4 * x + 1] = static_cast<uint8_t>(x < w / 2 ? 40 : 200);
      row[4 * x + 2] = static_cast<uint8_t>(y * 9);
      row[4 * x + 3] = static_cast<uint8_t>(x * 77 + y * 31);
    }
  }
  return b;
}

bool Exists(const std::wstring& f) { return GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES; }

class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureHost = &host;
    opt.SaveName = L"Shot";
    opt.ImgNameFormat = L"%F_%I";
    opt.IndexDigit = 3;
    Fmt.SaveDir = temp_.Dir();
    Fmt.IgnoreSaveError = false;
    keys.clear();
    CaptureKeyState = [this](int vk) -> SHORT {
      auto it = keys.find(vk);
      return it != keys.end() && it->second > 0 ? (--it->second, SHORT(-32768)) : SHORT(0);
    };
  }
  void TearDown() override {
    CaptureHost = nullptr;
    CaptureKeyState = [](int vk) { return GetAsyncKeyState(vk); };
    SetSkipSamePicture(opt, false);
  }
  // The file the next capture writes ("Shot_" and the counter in 3 digits), deleted first.
  std::wstring NextShotFile(const wchar_t* extension) {
    const std::wstring name =
        Fmt.SaveDir + L"Shot_" + (host.counter < 10 ? L"00" : L"0") + std::to_wstring(host.counter) + extension;
    DeleteFileW(name.c_str());
    return name;
  }
  TempDir temp_;
  THost host;
  TCaptureOptions opt;
  std::map<int, int> keys;  // virtual key -> number of queries that still see it down
};

// The capture sound by its stored type: 0 the beep, 1 the wave file; a type
// that names none (kept as stored in the settings) sounds as the default
// type does, with the beep. Without its switch on, nothing sounds.
TEST(CaptureSound, StoredTypesWithoutAMeaningSoundAsTheDefault) {
  std::vector<std::pair<bool, std::wstring>> heard;
  const auto saved = CaptureSound;
  CaptureSound = [&heard](bool wave, const std::wstring& file) { heard.emplace_back(wave, file); };
  const struct {
    int Type;
    bool Wave;
  } cases[] = {{0, false}, {1, true}, {2, false}, {7, false}, {255, false}};
  for (const auto& c : cases)
    for (bool repeat : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Type << (repeat ? " repeat" : " single"));
      TCaptureOptions opt;
      opt.BeepType = static_cast<uint8_t>(c.Type);
      opt.WavFileName = L"shot.wav";
      heard.clear();
      PlayCaptureSound(opt, repeat);
      EXPECT_TRUE(heard.empty());
      (repeat ? opt.FreqBeep : opt.NormalBeep) = true;
      PlayCaptureSound(opt, repeat);
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].first, c.Wave);
      EXPECT_EQ(heard[0].second, L"shot.wav");
    }
  CaptureSound = saved;
}

TEST(CaptureName, PatternsCountersAndDates) {
  TDateTimeParts t;
  t.Year = 2024;
  t.Month = 3;
  t.Day = 9;
  t.Hour = 14;
  t.Minute = 5;
  t.Second = 7;
  t.MilliSecond = 42;
  struct Case {
    const wchar_t* pattern;
    const wchar_t* base;
    int counter, digits;
    const wchar_t* want;
  };
  const Case cases[] = {
      {L"%F%I", L"Image", 1, 1, L"Image1"},
      {L"%F_%I", L"Shot", 7, 3, L"Shot_007"},
      {L"%F_%I", L"Shot", 12345, 3, L"Shot_12345"},  // never cut
      {L"%F-%I-%I", L"a", 2, 2, L"a-02-02"},         // every %I
      {L"%F", L"yyyymmdd", 1, 1, L"yyyymmdd"},       // the base name is not date-formatted
      {L"yyyymmdd_hhnnss_%I", L"x", 5, 1, L"20240309_140507_5"},
      {L"'%F'_%I", L"Shot", 1, 1, L"Shot_1"},  // quotes removed, %F still replaced
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeImageNameFrom(c.pattern, c.base, c.counter, c.digits, t), c.want) << c.pattern;
}

TEST_F(CaptureRun, FileAndListGetSuccessiveNamesAndClipCopyIsKept) {
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  opt.ClipCopy = true;
  DeleteFileW((Fmt.SaveDir + L"Shot_001.bmp").c_str());
  auto bmp = Pattern(21, 10);
  OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(Exists(Fmt.SaveDir + L"Shot_001.bmp"));
  ASSERT_EQ(host.names.size(), 1u);
  EXPECT_EQ(host.names[0], L"Shot_002");
  EXPECT_EQ(host.counter, 3);
  EXPECT_TRUE(opt.ClipCopy);
  TBitmap back;
  back.LoadFromFile(Fmt.SaveDir + L"Shot_001.bmp");
  EXPECT_TRUE(IsSamePicture(back, *bmp));
}

// A JPEG file of a 32-bit grab is the same file as the one made from the
// store's 24-bit copy of it, whichever other outputs the command has; the
// store and the clipboard still get the whole picture.
TEST_F(CaptureRun, JpegFileOfATrueColourGrabMatchesTheStoreCopy) {
  Fmt.JPEGQuality = 90;
  Fmt.JPEGProgressive = false;
  auto bmp = Pattern32(67, 41);
  TDwDIB store;
  store.Assign(bmp.get());
  TBitmap storeCopy;
  storeCopy.Assign(&store);
  const std::wstring reference = Fmt.SaveDir + L"reference.jpg";
  ASSERT_TRUE(SaveGraphicToFile(sfJPEG, reference, storeCopy, Fmt, false, nullptr));
  const std::vector<uint8_t> want = ReadBytes<std::vector<uint8_t>>(reference);
  ASSERT_GT(want.size(), 100u);
  // The decoded file is close to the grab (a check of the reference itself).
  TJPEGImage decoded;
  decoded.LoadFromFile(reference);
  TBitmap& pixels = decoded.Bitmap();
  ASSERT_EQ(pixels.Width(), 67);
  int64_t error = 0;
  for (int y = 0; y < 41; ++y) {
    const auto* a = static_cast<const uint8_t*>(bmp->ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(pixels.ScanLine(y));
    for (int x = 0; x < 67; ++x)
      for (int c = 0; c < 3; ++c) error += std::abs(int(a[4 * x + c]) - int(b[3 * x + c]));
  }
  EXPECT_LT(error / (67 * 41 * 3), 12);  // chroma halved at sharp edges; a stray fourth byte gives far more

  const uint8_t outputs[] = {coFile, coFile | coImageList | coClipBoard};
  for (uint8_t output : outputs) {
    TCaptureSet set;
    set.OutPut = output;
    set.SaveFormat = sfJPEG;
    host.pictures.clear();
    host.names.clear();
    const std::wstring name = NextShotFile(L".jpg");
    OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(ReadBytes<std::vector<uint8_t>>(name), want) << int(output);
    if (output & coImageList) {
      ASSERT_EQ(host.pictures.size(), 1u);
      EXPECT_EQ(host.pictures[0]->PixelFormat(), dpf24Bit);
      TBitmap stored;
      stored.Assign(host.pictures[0].get());
      EXPECT_TRUE(IsSamePicture(stored, storeCopy));
      TBitmap clip;
      clip.Assign(&Clipboard());
      EXPECT_EQ(clip.Width(), 67);
      EXPECT_EQ(clip.Height(), 41);
    }
  }
  // The file is written from the grab's own rows: the store's copy is never asked for.
  int copies = 0;
  const std::wstring name = NextShotFile(L".jpg");
  auto storeCopyAsked = [&]() -> TDwDIB& {
    ++copies;
    return store;
  };
  ASSERT_TRUE(SaveCaptureFile(*bmp, false, storeCopyAsked, sfJPEG, name, Fmt, nullptr));
  EXPECT_EQ(ReadBytes<std::vector<uint8_t>>(name), want);
  EXPECT_EQ(copies, 0);
}

// A BMP file of a true-colour grab is the file the store's 24-bit copy gives,
// byte for byte, whether the grab is 32- or 24-bit and whatever other outputs
// the command has.
TEST_F(CaptureRun, BmpFileOfATrueColourGrabIsTheStoreCopysFile) {
  for (TPixelFormat grabFormat : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
    auto bmp = Pattern32(67, 41);
    bmp->SetPixelFormat(grabFormat);
    TDwDIB store;
    store.Assign(bmp.get());
    ASSERT_EQ(store.PixelFormat(), dpf24Bit);
    TBitmap storeCopy;
    storeCopy.Assign(&store);
    const std::wstring reference = Fmt.SaveDir + L"reference.bmp";
    ASSERT_TRUE(SaveGraphicToFile(sfBMP, reference, storeCopy, Fmt, false, nullptr));
    const std::vector<uint8_t> want = ReadBytes<std::vector<uint8_t>>(reference);
    ASSERT_EQ(want.size(), 54u + 41u * ((67u * 3 + 3) / 4 * 4));
    for (uint8_t output : {uint8_t(coFile), uint8_t(coFile | coImageList)}) {
      TCaptureSet set;
      set.OutPut = output;
      set.SaveFormat = sfBMP;
      host.pictures.clear();
      const std::wstring name = NextShotFile(L".bmp");
      OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
      EXPECT_TRUE(host.errors.empty());
      EXPECT_EQ(ReadBytes<std::vector<uint8_t>>(name), want) << int(grabFormat) << " " << int(output);
    }
  }
}

// A PNG file's bytes with the time of writing (the tIME chunk's data and CRC) blanked.
std::vector<uint8_t> WithoutPngTime(std::vector<uint8_t> bytes) {
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length =
        size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (std::memcmp(&bytes[at + 4], "tIME", 4) == 0 && at + 12 + length <= bytes.size())
      std::fill(bytes.begin() + static_cast<ptrdiff_t>(at + 8),
                bytes.begin() + static_cast<ptrdiff_t>(at + 12 + length), 0);
    at += 12 + length;
  }
  return bytes;
}

// The file that the store's copy of Grab (reduced to Color as the output stage
// does) gives through a bitmap copy and the format hub with Fmt, written to
// Path and the format's extension.
std::vector<uint8_t> StoreCopysFile(TBitmap& grab, int color, uint8_t format, const std::wstring& path,
                                    const TFormatOptions& fmt) {
  static const TDwPixelFormat targets[7] = {dpf24Bit, dpf1Bit,         dpf4Bit,        dpf8Bit,
                                            dpf24Bit, dpf1BitHalftone, dpf8BitHalftone};
  TDwDIB store;
  store.Assign(&grab);
  store.ConvertQuality = cqLow;
  if (color >= 1 && color <= 6) store.SetPixelFormat(targets[color]);
  TBitmap copy;
  copy.Assign(&store);
  EXPECT_TRUE(SaveGraphicToFile(format, path, copy, fmt, false, nullptr));
  return WithoutPngTime(ReadBytes<std::vector<uint8_t>>(path + SaveFormatExt(format)));
}

// Every format written by a capture is the file of the store's copy, byte for
// byte, for grabs of 32 bits (with noise in the fourth byte), 24 bits and 8
// bits, with and without a colour reduction; a true-colour grab becomes a file
// of any format but TIFF without that copy.
TEST_F(CaptureRun, CaptureFilesAreTheStoreCopysFiles) {
  const std::wstring reference = Fmt.SaveDir + L"reference", capture = Fmt.SaveDir + L"capture";
  const uint8_t formats[] = {sfBMP, sfJPEG, sfPNG, sfMAG, sfRLE, sfGIF, sfTIFF, sfPCX};
  for (TPixelFormat grabFormat : {TPixelFormat::pf32bit, TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
    auto grab = Pattern32(45, 23);
    grab->SetPixelFormat(grabFormat);
    for (int color : {0, 3}) {
      for (uint8_t format : formats) {
        const std::string what =
            std::to_string(int(grabFormat)) + " colour " + std::to_string(color) + " format " + std::to_string(format);
        const std::vector<uint8_t> want = StoreCopysFile(*grab, color, format, reference, Fmt);
        ASSERT_GT(want.size(), 50u) << what;
        int copies = 0;
        TDwDIB store;
        auto picture = [&]() -> TDwDIB& {
          if (copies++ == 0) {
            store.Assign(grab.get());
            store.ConvertQuality = cqLow;
            if (color == 3) store.SetPixelFormat(dpf8Bit);
          }
          return store;
        };
        const std::wstring ext = SaveFormatExt(format);
        DeleteFileW((capture + ext).c_str());
        ASSERT_TRUE(SaveCaptureFile(*grab, color == 3, picture, format, capture, Fmt, nullptr)) << what;
        EXPECT_EQ(WithoutPngTime(ReadBytes<std::vector<uint8_t>>(capture + ext)), want) << what;
        const bool fromTheGrab = grabFormat != TPixelFormat::pf8bit && color == 0 && (format != sfTIFF);
        EXPECT_EQ(copies, fromTheGrab ? 0 : 1) << what;
      }
    }
  }
}

// The format settings given to the output stage are the ones its files are
// written with (the encoders' options and the quiet mode), whatever the
// program's own settings say; the window shows each file while it is written.
TEST_F(CaptureRun, TheOutputsFormatSettingsReachTheEncoders) {
  TFormatOptions fmt = Fmt;
  fmt.JPEGQuality = 30;
  fmt.PNGCompressionLevel = 2;
  fmt.PNGFilter = 4;
  fmt.GIFLzw = false;
  Fmt.JPEGQuality = 90;
  Fmt.PNGCompressionLevel = 1;
  Fmt.PNGFilter = 0;
  Fmt.GIFLzw = true;
  auto grab = Pattern32(97, 61);
  const std::wstring reference = Fmt.SaveDir + L"reference";
  for (uint8_t format : {uint8_t(sfJPEG), uint8_t(sfPNG), uint8_t(sfGIF)}) {
    TCaptureSet set;
    set.OutPut = coFile;
    set.SaveFormat = format;
    const std::wstring name = NextShotFile(SaveFormatExt(format).c_str());
    host.saving.clear();
    host.done.clear();
    OutputCapture(*grab, set, opt, fmt, L"HardCopy");
    EXPECT_TRUE(host.errors.empty());
    const std::vector<uint8_t> got = WithoutPngTime(ReadBytes<std::vector<uint8_t>>(name));
    EXPECT_EQ(got, StoreCopysFile(*grab, 0, format, reference, fmt)) << int(format);
    EXPECT_NE(got, StoreCopysFile(*grab, 0, format, reference, Fmt)) << int(format);
    EXPECT_EQ(host.saving, std::vector<std::wstring>{name});
    EXPECT_EQ(host.done, std::vector<bool>{true});
  }
  // Quiet by the given settings: a folder that cannot be made is no error.
  fmt.SaveDir = L"Q:\\no\\such\\drive\\";
  fmt.IgnoreSaveError = true;
  Fmt.IgnoreSaveError = false;
  FormatMessageHook = [this](const std::wstring& t) { host.errors.push_back(t); };
  TCaptureSet set;
  set.OutPut = coFile;
  host.done.clear();
  OutputCapture(*grab, set, opt, fmt, L"HardCopy");
  FormatMessageHook = nullptr;
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(host.done, std::vector<bool>{true});
}

// The file of a capture lands in the save folder even when the folder was
// typed without its separator, and a name with dots keeps them all.
TEST_F(CaptureRun, FileNameKeepsDotsAndTheFolderGetsItsSeparator) {
  TCaptureSet set;
  set.OutPut = coFile;
  std::wstring dir = Fmt.SaveDir;
  dir.pop_back();  // "...\rv_capture_run" without the backslash
  Fmt.SaveDir = dir;
  opt.ImgNameFormat = L"%F.%I";  // "Shot.001": the extension is added, not swapped in
  const std::wstring want = dir + L"\\Shot.001.bmp";
  DeleteFileW(want.c_str());
  auto bmp = Pattern(5, 4);
  OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(Exists(want));
  EXPECT_FALSE(Exists(dir + L"Shot.001.bmp"));
  EXPECT_FALSE(Exists(dir + L"\\Shot.bmp"));
  DeleteFileW(want.c_str());
}

// Removes everything below Dir (which ends with a separator).
void EmptyFolder(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyFolder(dir + n + L"\\");
      RemoveDirectoryW((dir + n).c_str());
    } else {
      DeleteFileW((dir + n).c_str());
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// A name that no file can have (a folder separator or a colon from the base
// name or from the date pattern) makes no folder and writes no file: the
// output reports it and the capture still enters the list under that name.
TEST_F(CaptureRun, FileNameThatNoFileCanHaveMakesNoFolder) {
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring dir = std::wstring(tmp) + L"rv_capture_badname\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  EmptyFolder(dir);
  Fmt.SaveDir = dir;
  struct Case {
    const wchar_t* base;
    const wchar_t* pattern;
  } cases[] = {{L"sub\\x", L"%F_%I"}, {L"bad:name", L"%F_%I"}, {L"Shot", L"%F hh:nn"}, {L"Shot", L"yyyy/mm_%F"}};
  for (const Case& c : cases) {
    host.errors.clear();
    host.names.clear();
    opt.SaveName = c.base;
    opt.ImgNameFormat = c.pattern;
    auto bmp = Pattern(6, 5);
    OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
    ASSERT_EQ(host.errors.size(), 1u) << rtl::WideToUtf8(c.base) << " " << rtl::WideToUtf8(c.pattern);
    EXPECT_NE(host.errors[0].find(L"はファイル名に使えない文字"), std::wstring::npos);
    EXPECT_EQ(host.names.size(), 1u);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    int entries = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do entries += fd.cFileName[0] != L'.';
      while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    EXPECT_EQ(entries, 0) << rtl::WideToUtf8(c.base) << " " << rtl::WideToUtf8(c.pattern);
  }
}

// A command started while another one runs (a hot key handled inside a
// message box of the first) is ignored: the store gets one picture.
TEST_F(CaptureRun, NestedCommandIsIgnored) {
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.OutPut = coImageList;
  int nested = 0;
  CapturePrinter = [&](TDwDIB&, const std::wstring&, int, const TFormatOptions&) {
    ++nested;
    EXPECT_TRUE(CaptureRunning());
    ExecuteCapture(set, opt, Fmt);  // as a hot key inside the print dialog would
  };
  set.OutPut = coImageList | coPrinter;
  ExecuteCapture(set, opt, Fmt);
  CapturePrinter = nullptr;
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(host.names.size(), 1u);
  EXPECT_FALSE(CaptureRunning());
}

// A stored method whose low seven bits name no method (10 to 127, or 0
// under the high bit) does what the default method 0 does: nothing. The area
// of the previous capture is not grabbed again. The high bit over a method
// still grabs that method's area.
TEST_F(CaptureRun, AStoredMethodWithoutAMethodCapturesNothing) {
  TCaptureSet set;
  set.OutPut = coImageList;
  set.Method = cmPrimaryScreen;
  ExecuteCapture(set, opt, Fmt);
  ASSERT_EQ(host.names.size(), 1u);  // the previous capture's area is the screen's
  const size_t runs = host.outputsDone.size();
  for (int method : {10, 100, 127, 128, 200, 255}) {
    set.Method = static_cast<uint8_t>(method);
    ExecuteCapture(set, opt, Fmt);
    EXPECT_EQ(host.names.size(), 1u) << method;
    EXPECT_EQ(host.outputsDone.size(), runs) << method;
  }
  set.Method = 0x80 | cmPrimaryScreen;
  ExecuteCapture(set, opt, Fmt);
  EXPECT_EQ(host.names.size(), 2u);
}

TEST_F(CaptureRun, FailingFileOutputIsReportedAndTheOthersGoOn) {
  TCaptureSet set;
  set.OutPut = coFile | coImageList | coClipBoard;
  Fmt.SaveDir = L"Q:\\no\\such\\drive\\";  // the folder cannot be created
  FormatMessageHook = [this](const std::wstring& t) { host.errors.push_back(t); };
  opt.ClipCopy = true;
  auto bmp = Pattern(8, 8);
  OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
  FormatMessageHook = nullptr;
  EXPECT_FALSE(host.errors.empty());
  EXPECT_EQ(host.names.size(), 1u);
  EXPECT_TRUE(opt.ClipCopy);
  TDwDIB clip;
  clip.Assign(&Clipboard());
  EXPECT_EQ(clip.Width(), 8);
}

TEST_F(CaptureRun, ColourReductionsGiveThePixelFormats) {
  const TDwPixelFormat want[7] = {dpf24Bit, dpf1Bit, dpf4Bit, dpf8Bit, dpf24Bit, dpf1Bit, dpf8Bit};
  auto bmp = Pattern(16, 16);
  for (int c = 0; c <= 6; ++c) {
    TCaptureSet set;
    set.Color = c;
    OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
    ASSERT_EQ(host.names.size(), static_cast<size_t>(c + 1));
    EXPECT_EQ(host.pictures[static_cast<size_t>(c)]->PixelFormat(), want[c]) << c;
  }
}

// True colour turns a picture of 2, 16 or 256 colours (a clipboard picture,
// a grab of a 256-colour display) into a 24-bit one with the same colours, in
// the store and in the file.
TEST_F(CaptureRun, TrueColourConvertsPicturesOfFewerColours) {
  struct Case {
    TPixelFormat format;
    int colours;
  };
  const Case cases[] = {{TPixelFormat::pf1bit, 2}, {TPixelFormat::pf4bit, 16}, {TPixelFormat::pf8bit, 256}};
  for (const Case& c : cases) {
    const int w = 9, h = 5;
    TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(w, h);
    std::vector<RGBQUAD> palette(static_cast<size_t>(c.colours));
    for (int i = 0; i < c.colours; ++i)
      palette[static_cast<size_t>(i)] =
          RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7 % 256), static_cast<BYTE>(40 + i / 2), 0};
    bmp.SetColorTable(palette);
    const int bits = c.colours == 2 ? 1 : c.colours == 16 ? 4 : 8;
    auto indexAt = [&](int x, int y) { return (x * 3 + y * 5 + 1) % c.colours; };
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
      std::memset(row, 0, static_cast<size_t>((w * bits + 7) / 8));
      for (int x = 0; x < w; ++x) {
        const int bit = x * bits;
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | indexAt(x, y) << (8 - bits - bit % 8));
      }
    }
    TCaptureSet set;
    set.Color = 4;
    set.OutPut = coFile | coImageList;
    const std::wstring file = NextShotFile(L".bmp");
    host.pictures.clear();
    OutputCapture(bmp, set, opt, Fmt, L"ClipboardCopy");
    const std::string what = std::to_string(c.colours) + " colours";
    ASSERT_EQ(host.pictures.size(), 1u) << what;
    const TDwDIB& stored = *host.pictures[0];
    EXPECT_EQ(stored.PixelFormat(), dpf24Bit) << what;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGBQUAD q = palette[static_cast<size_t>(indexAt(x, y))];
        if (stored.Pixels(x, y) != static_cast<TColor>(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue))) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << what;
    // The BMP file's header says 24 bits per pixel (biBitCount at offset 28).
    const auto bytes = ReadBytes<std::vector<uint8_t>>(file);
    ASSERT_GT(bytes.size(), 30u) << what;
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 24) << what;
  }
}

// A file that cannot be written is reported to be shown unless IgnoreSaveError
// is on; the list and the clipboard still get the picture, and the outputs'
// end is told once, after the errors (for a run: once, at its end).
TEST_F(CaptureRun, FailedFileIsShownUnlessIgnoredAndTheRunGoesOn) {
  opt.ImgNameFormat = L"'fixed'";  // no counter: the one file the user chose
  const std::wstring file = Fmt.SaveDir + L"fixed.bmp";
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(file.c_str());
  const HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  for (bool ignore : {false, true}) {
    Fmt.IgnoreSaveError = ignore;
    host = THost();
    TCaptureSet set;
    set.OutPut = coFile | coImageList | coClipBoard;
    auto bmp = Pattern(6, 6);
    OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
    EXPECT_EQ(host.names.size(), 1u) << ignore;
    TDwDIB clip;
    clip.Assign(&Clipboard());
    EXPECT_EQ(clip.Width(), 6) << ignore;
    if (!ignore) {
      ASSERT_EQ(host.errors.size(), 1u);
      EXPECT_TRUE(host.errorShown[0]);
      EXPECT_NE(host.errors[0].find(file), std::wstring::npos) << rtl::WideToUtf8(host.errors[0]);
    } else {
      // Quiet saving: nothing to show.
      EXPECT_EQ(std::count(host.errorShown.begin(), host.errorShown.end(), true), 0);
    }
    EXPECT_EQ(host.outputsDone, std::vector<size_t>{host.errors.size()}) << ignore;
  }
  // A series of three grabs: three entries, three errors, one end.
  Fmt.IgnoreSaveError = false;
  host = THost();
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.OutPut = coFile | coImageList;
  set.FreqTimer = true;
  set.MaxCapture = 3;
  set.FreqTime = 0;
  ExecuteCapture(set, opt, Fmt);
  EXPECT_EQ(host.names.size(), 3u);
  EXPECT_EQ(host.errors.size(), 3u);
  EXPECT_EQ(host.outputsDone, std::vector<size_t>{3u});
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  Fmt.IgnoreSaveError = false;
}

TEST_F(CaptureRun, FullStoreStillWritesTheFileAndFreesThePicture) {
  host.names.resize(kStoreCapacity);
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  auto bmp = Pattern(4, 4);
  OutputCapture(*bmp, set, opt, Fmt, L"HardCopy");
  EXPECT_EQ(host.names.size(), kStoreCapacity);
  EXPECT_TRUE(Exists(Fmt.SaveDir + L"Shot_001.bmp"));
  EXPECT_TRUE(host.pictures.empty());  // the picture was not stored
}

TEST_F(CaptureRun, WaitsStopKeysAndLargeDelays) {
  EXPECT_FALSE(WaitOrStopKey(0, opt));
  EXPECT_FALSE(WaitOrStopKey(-5, opt));
  opt.StopKey = VK_ESCAPE;
  opt.StopMouseKey = VK_RBUTTON;
  keys[VK_ESCAPE] = 1;  // a press before the wait is discarded
  EXPECT_FALSE(WaitOrStopKey(100, opt));
  // A delay of 2e9 tenths must not wrap: the wait runs until the stop key.
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.WaitTimer = true;
  set.WaitTime = 2000000000;
  keys[VK_RBUTTON] = 3;  // discarded once, then seen
  DoTimerCapture(set, opt, Fmt);
  EXPECT_TRUE(host.names.empty());
}

TEST_F(CaptureRun, RepeatAndSameSkip) {
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.FreqTimer = true;
  set.FreqTime = 0;
  set.MaxCapture = 3;
  DoTimerCapture(set, opt, Fmt);
  EXPECT_EQ(host.names.size(), 3u);
  // A static screen: only the first grab of the run is kept.
  SetSkipSamePicture(opt, true);
  host.names.clear();
  host.pictures.clear();
  DoTimerCapture(set, opt, Fmt);
  EXPECT_EQ(host.names.size(), 1u);
}

// A screen that cannot be read (a locked workstation, the secure desktop)
// makes each band's copy from it fail. Unreadable tells, for each grab of the
// whole screen (counted from 1), whether the screen can be read then.
class FailingGrab {
 public:
  explicit FailingGrab(std::function<bool(int)> unreadable) : unreadable_(std::move(unreadable)) {
    GrabBandCopy = [this](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy) {
      if (y == 0) ++grabs;  // a grab starts with its top band
      return unreadable_(grabs) ? false : real_(d, x, y, w, h, s, sx, sy);
    };
  }
  ~FailingGrab() { GrabBandCopy = real_; }
  int grabs = 0;

 private:
  const TGrabBandCopy real_ = GrabBandCopy;
  std::function<bool(int)> unreadable_;
};

// A failed grab is a failed capture: reported as a failed output to be shown
// (once the run has ended), with no file written or named, no entry, nothing
// put on the clipboard. A series goes on, and its next grab is output as usual.
TEST_F(CaptureRun, FailedGrabIsReportedAndOutputsNothing) {
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.OutPut = coFile | coImageList | coClipBoard;
  const std::wstring file = NextShotFile(L".bmp");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  const DWORD clipboard = GetClipboardSequenceNumber();
  {
    FailingGrab screen([](int) { return true; });
    ExecuteCapture(set, opt, Fmt);
    EXPECT_EQ(screen.grabs, 1);
  }
  EXPECT_EQ(host.errors, std::vector<std::wstring>{kGrabFailedText});
  EXPECT_EQ(host.errorShown, std::vector<bool>{true});
  EXPECT_EQ(host.outputsDone, std::vector<size_t>{1u});
  EXPECT_TRUE(host.names.empty());
  EXPECT_TRUE(host.saving.empty());
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(host.counter, 1);
  EXPECT_EQ(GetClipboardSequenceNumber(), clipboard);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB));

  // A series of three whose second grab fails: two captures, one error, one end.
  host = THost();
  set.OutPut = coFile | coImageList;
  set.FreqTimer = true;
  set.MaxCapture = 3;
  set.FreqTime = 0;
  {
    FailingGrab screen([](int grab) { return grab == 2; });
    ExecuteCapture(set, opt, Fmt);
    EXPECT_EQ(screen.grabs, 3);
  }
  EXPECT_EQ(host.errors, std::vector<std::wstring>{kGrabFailedText});
  EXPECT_EQ(host.outputsDone, std::vector<size_t>{1u});
  EXPECT_EQ(host.names, (std::vector<std::wstring>{L"Shot_002", L"Shot_004"}));
  EXPECT_TRUE(Exists(Fmt.SaveDir + L"Shot_001.bmp"));
  EXPECT_TRUE(Exists(Fmt.SaveDir + L"Shot_003.bmp"));
  // The pictures are the screen as it is (the test's screen stands still).
  ASSERT_EQ(host.pictures.size(), 2u);
  auto now = CaptureScreenRect(TCaptureRect{0, 0, Screen().Width(), Screen().Height(), nullptr}, false, false, opt);
  ASSERT_TRUE(now);
  for (const auto& p : host.pictures) {
    TBitmap b;
    b.Assign(p.get());
    TDwDIB d;
    d.Assign(now.get());
    TBitmap n;
    n.Assign(&d);
    EXPECT_TRUE(IsSamePicture(b, n));
  }
}

// The desktop a selection is made on cannot be grabbed: the capture is
// reported as failed and no selection starts.
TEST_F(CaptureRun, FailedGrabOfTheDesktopToSelectOnIsReported) {
  for (uint8_t method : {cmRect, cmWindow}) {
    SCOPED_TRACE(int(method));
    host = THost();
    TCaptureSet set;
    set.Method = method;
    set.SelectMouse = true;
    set.OutPut = coImageList;
    {
      FailingGrab screen([](int) { return true; });
      ExecuteCapture(set, opt, Fmt);
    }
    EXPECT_EQ(host.errors, std::vector<std::wstring>{kGrabFailedText});
    EXPECT_EQ(host.outputsDone, std::vector<size_t>{1u});
    EXPECT_TRUE(host.names.empty());
  }
}

// A grab of the scroll stage that fails ends the stage: the picture taken
// until then (here the first grab) is output, and the user is told, with the
// outputs' other messages, that the scroll capture was cut short.
TEST_F(CaptureRun, FailedGrabInTheScrollStageKeepsThePictureAndSaysSo) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"RvScrollCutTarget";
  RegisterClassW(&wc);
  const HWND w = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 300, 300, 200, 150,
                                 nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  SetCursorPos(400, 370);
  POINT at{};
  for (int i = 0; i < 100 && !(GetCursorPos(&at) && at.x == 400 && at.y == 370); ++i) Sleep(10);
  TCaptureSet set;
  set.Method = cmWindow;
  set.ScrollMethod = smScrollMessage;
  set.OutPut = coImageList;
  {
    FailingGrab screen([](int grab) { return grab >= 2; });
    ExecuteCapture(set, opt, Fmt);
    EXPECT_EQ(screen.grabs, 2);
  }
  DestroyWindow(w);
  EXPECT_EQ(host.errors, std::vector<std::wstring>{kScrollCutShortText});
  EXPECT_TRUE(host.errorShown.empty()) << "told as a message, not as a failed output";
  EXPECT_EQ(host.outputsDone, std::vector<size_t>{1u});
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_EQ(host.pictures[0]->Width(), 200);
  EXPECT_EQ(host.pictures[0]->Height(), 150);
}

// Drives a selection's overlay from another thread: waits for the overlay to
// show, then runs each step with its window, a little apart.
class TOverlayDriver {
 public:
  using TStep = std::function<void(HWND)>;
  explicit TOverlayDriver(std::vector<TStep> steps) : steps_(std::move(steps)) {
    thread_ = std::thread([this] {
      HWND w = nullptr;
      for (int i = 0; i < 500 && !w; ++i) {
        w = FindWindowW(L"RvSelectOverlay", nullptr);
        if (!w || !IsWindowVisible(w)) {
          w = nullptr;
          Sleep(10);
        }
      }
      found = w != nullptr;
      if (!w) return;
      Sleep(50);
      for (const TStep& s : steps_) {
        s(w);
        Sleep(30);
      }
    });
  }
  ~TOverlayDriver() { thread_.join(); }
  bool found = false;

 private:
  std::vector<TStep> steps_;
  std::thread thread_;
};

LPARAM ClientPos(int x, int y) {
  const RECT d = Screen().DesktopRect();
  return MAKELPARAM(static_cast<WORD>(x - d.left), static_cast<WORD>(y - d.top));
}
TOverlayDriver::TStep MoveTo(int x, int y) {
  return [=](HWND w) { PostMessageW(w, WM_MOUSEMOVE, 0, ClientPos(x, y)); };
}
TOverlayDriver::TStep Button(UINT msg, int x, int y) {
  return [=](HWND w) { PostMessageW(w, msg, 0, ClientPos(x, y)); };
}
TOverlayDriver::TStep Key(UINT msg, int vk, bool repeat = false) {
  return [=](HWND w) { PostMessageW(w, msg, static_cast<WPARAM>(vk), repeat ? LPARAM(1) << 30 | 1 : 1); };
}
TOverlayDriver::TStep CursorTo(int x, int y) {
  return [=](HWND) { SetCursorPos(x, y); };
}

struct TSelectRun {
  bool ok = false;
  bool found = false;
  TCaptureRect rect;
};

TSelectRun RunRect(const TSelectOptions& options, std::vector<TOverlayDriver::TStep> steps) {
  TSelectRun run;
  TFrozenScreen screen(kDefaults);
  TOverlayDriver driver(std::move(steps));
  run.ok = SelectRectArea(options, screen, run.rect);
  run.found = FindWindowW(L"RvSelectOverlay", nullptr) != nullptr;  // must be gone
  return run;
}

TEST_F(CaptureRun, RectangleOnTheOverlayByDragAndByClicks) {
  CaptureKeyState = [](int vk) { return GetAsyncKeyState(vk); };
  const TSelectOptions options;
  struct TCase {
    const char* what;
    std::vector<TOverlayDriver::TStep> steps;
    bool ok;
    RECT want;
  };
  const TCase cases[] = {
      {"drag from bottom right to top left",
       {MoveTo(30, 40), Button(WM_LBUTTONDOWN, 30, 40), MoveTo(25, 33), MoveTo(10, 20), Button(WM_LBUTTONUP, 10, 20)},
       true,
       {10, 20, 31, 41}},
      {"click, move, click",
       {Button(WM_LBUTTONDOWN, 30, 40), Button(WM_LBUTTONUP, 30, 40), MoveTo(50, 70), Button(WM_LBUTTONDOWN, 50, 70),
        Button(WM_LBUTTONUP, 50, 70)},
       true,
       {30, 40, 51, 71}},
      {"two clicks at one point",
       {Button(WM_LBUTTONDOWN, 8, 9), Button(WM_LBUTTONUP, 8, 9), Button(WM_LBUTTONDOWN, 8, 9)},
       true,
       {8, 9, 9, 10}},
      {"Space like the left button",
       {CursorTo(100, 110), Key(WM_KEYDOWN, VK_SPACE), Key(WM_KEYUP, VK_SPACE), CursorTo(60, 90), MoveTo(60, 90),
        Key(WM_KEYDOWN, VK_SPACE), Key(WM_KEYUP, VK_SPACE)},
       true,
       {60, 90, 101, 111}},
      {"a repeated Escape held from before does not abort",
       {Key(WM_KEYDOWN, VK_ESCAPE, true), Button(WM_LBUTTONDOWN, 5, 5), Button(WM_LBUTTONUP, 5, 5),
        Button(WM_LBUTTONDOWN, 6, 7)},
       true,
       {5, 5, 7, 8}},
      {"Escape at the crosshair", {MoveTo(30, 30), Key(WM_KEYDOWN, VK_ESCAPE), Key(WM_KEYUP, VK_ESCAPE)}, false, {}},
      {"right button during the band",
       {Button(WM_LBUTTONDOWN, 30, 40), Button(WM_LBUTTONUP, 30, 40), MoveTo(50, 70), Button(WM_RBUTTONDOWN, 50, 70),
        Button(WM_RBUTTONUP, 50, 70)},
       false,
       {}},
      {"right button while dragging",
       {Button(WM_LBUTTONDOWN, 30, 40), MoveTo(50, 70), Button(WM_RBUTTONDOWN, 50, 70)},
       false,
       {}},
      {"the middle button neither confirms nor aborts",
       {Button(WM_MBUTTONDOWN, 1, 1), Button(WM_MBUTTONUP, 1, 1), Button(WM_LBUTTONDOWN, 2, 2),
        Button(WM_LBUTTONUP, 2, 2), Button(WM_LBUTTONDOWN, 4, 3)},
       true,
       {2, 2, 5, 4}},
  };
  for (const TCase& c : cases) {
    const TSelectRun run = RunRect(options, c.steps);
    EXPECT_EQ(run.ok, c.ok) << c.what;
    EXPECT_FALSE(run.found) << c.what << ": the overlay is still there";
    if (c.ok && run.ok) {
      EXPECT_EQ(run.rect.Left, c.want.left) << c.what;
      EXPECT_EQ(run.rect.Top, c.want.top) << c.what;
      EXPECT_EQ(run.rect.Right, c.want.right) << c.what;
      EXPECT_EQ(run.rect.Bottom, c.want.bottom) << c.what;
      EXPECT_EQ(run.rect.Wnd, nullptr) << c.what;
    }
  }
}

TEST_F(CaptureRun, StopButtonsAndKeysFromTheSettings) {
  // No stop mouse button: the right button does nothing, Escape still aborts.
  TSelectOptions options;
  options.StopMouseKey = 0;
  TSelectRun run =
      RunRect(options, {Button(WM_RBUTTONDOWN, 3, 3), Button(WM_RBUTTONUP, 3, 3), Button(WM_LBUTTONDOWN, 3, 3),
                        Button(WM_LBUTTONUP, 3, 3), Button(WM_LBUTTONDOWN, 4, 4)});
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.rect.Right, 5);
  run = RunRect(options, {Button(WM_RBUTTONDOWN, 3, 3), Key(WM_KEYDOWN, VK_ESCAPE)});
  EXPECT_FALSE(run.ok);
  // The middle button as the stop button, F8 as the stop key; Escape does nothing then.
  options.StopMouseKey = VK_MBUTTON;
  options.StopKey = VK_F8;
  run = RunRect(options, {Key(WM_KEYDOWN, VK_ESCAPE), Button(WM_MBUTTONDOWN, 3, 3)});
  EXPECT_FALSE(run.ok);
  run = RunRect(options, {Key(WM_KEYDOWN, VK_ESCAPE), Key(WM_KEYDOWN, VK_F8)});
  EXPECT_FALSE(run.ok);
  // The left button as the stop button: the stop test comes first.
  options.StopMouseKey = VK_LBUTTON;
  run = RunRect(options, {Button(WM_LBUTTONDOWN, 3, 3)});
  EXPECT_FALSE(run.ok);
}

// A key as the keyboard sends it (through the low-level hooks).
void SendKey(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof(in));
}
TOverlayDriver::TStep Typed(WORD vk, bool down) {
  return [=](HWND) { SendKey(vk, down); };
}

TEST_F(CaptureRun, KeysFromTheKeyboardReachTheOverlay) {
  const TSelectOptions options;
  // Escape typed while the overlay is up aborts.
  TSelectRun run = RunRect(options, {Typed(VK_ESCAPE, true), Typed(VK_ESCAPE, false)});
  EXPECT_FALSE(run.ok);
  EXPECT_FALSE(run.found);
  // Space typed twice: first corner, then the confirming corner.
  run = RunRect(options, {CursorTo(40, 50), Typed(VK_SPACE, true), Typed(VK_SPACE, false), CursorTo(45, 52),
                          MoveTo(45, 52), Typed(VK_SPACE, true), Typed(VK_SPACE, false)});
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.rect.Left == 40 && run.rect.Top == 50 && run.rect.Right == 46 && run.rect.Bottom == 53)
      << run.rect.Left << "," << run.rect.Top << "," << run.rect.Right << "," << run.rect.Bottom;
  // Escape held down since before the selection, auto-repeating and released
  // while the overlay is up, does not abort.
  SendKey(VK_ESCAPE, true);
  for (int i = 0; i < 20 && !(GetAsyncKeyState(VK_ESCAPE) & 0x8000); ++i) Sleep(10);
  run = RunRect(options, {Typed(VK_ESCAPE, true), Typed(VK_ESCAPE, true), Typed(VK_ESCAPE, false),
                          Button(WM_LBUTTONDOWN, 5, 6), Button(WM_LBUTTONUP, 5, 6), Button(WM_LBUTTONDOWN, 7, 9)});
  SendKey(VK_ESCAPE, false);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.rect.Right, 8);
}

TEST_F(CaptureRun, WindowPickFindsTheWindowBeneathTheOverlay) {
  // A window of this thread with a child: the pick looks through the overlay.
  const RECT outer{200, 150, 420, 330};
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = L"RvPickTarget";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, L"RvPickTarget", L"", WS_POPUP | WS_VISIBLE | WS_DLGFRAME, outer.left, outer.top,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child =
      CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE, 20, 30, 80, 40, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  UpdateWindow(top);
  RECT wr, cr, kr;
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  GetWindowRect(child, &kr);
  struct TCase {
    uint8_t method;
    POINT at;
    RECT want;
    HWND wnd;
  };
  const TCase cases[] = {
      {cmWindow, {300, 290}, wr, top},
      {cmWindowClient, {300, 290}, cr, top},
      {cmObject, {kr.left + 5, kr.top + 5}, kr, child},
      {cmWindow, {kr.left + 5, kr.top + 5}, wr, top},  // the climb from the control
      {cmSingleScreen, {300, 290}, RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, nullptr},
  };
  const TSelectOptions options;
  for (const TCase& c : cases) {
    TCaptureSet set;
    set.Method = c.method;
    set.SelectMouse = true;
    SetCursorPos(c.at.x, c.at.y);
    TCaptureRect rect;
    bool ok = false;
    {
      TFrozenScreen screen(kDefaults);
      TOverlayDriver driver({MoveTo(c.at.x, c.at.y), Button(WM_LBUTTONDOWN, c.at.x, c.at.y)});
      ok = SelectWindowArea(set, options, screen, rect);
      EXPECT_TRUE(driver.found);
    }
    EXPECT_TRUE(ok) << int(c.method);
    EXPECT_EQ(rect.Wnd, c.wnd) << int(c.method);
    EXPECT_TRUE(rect.Left == c.want.left && rect.Top == c.want.top && rect.Right == c.want.right &&
                rect.Bottom == c.want.bottom)
        << int(c.method) << ": " << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom;
  }
  // Escape during the pick aborts.
  TCaptureSet set;
  set.Method = cmWindow;
  set.SelectMouse = true;
  TCaptureRect rect;
  {
    TFrozenScreen screen(kDefaults);
    TOverlayDriver driver({MoveTo(300, 290), Key(WM_KEYDOWN, VK_ESCAPE)});
    EXPECT_FALSE(SelectWindowArea(set, options, screen, rect));
  }
  DestroyWindow(top);
}

// A 32-bit DIB section filled with a position pattern, for the figures.
struct TCanvasDib {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w, h;
  TCanvasDib(int width, int height) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bmp);
    for (int i = 0; i < w * h; ++i) bits[i] = Orig(i % w, i / w);
  }
  ~TCanvasDib() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  static uint32_t Orig(int x, int y) {
    return uint32_t((x * 5 + 1) & 0xFF) << 16 | uint32_t((y * 3 + 7) & 0xFF) << 8 | 0x5A;
  }
  bool Inverted(int x, int y) const { return (bits[y * w + x] & 0xFFFFFF) == (~Orig(x, y) & 0xFFFFFF); }
  bool Same(int x, int y) const { return (bits[y * w + x] & 0xFFFFFF) == Orig(x, y); }
  bool AllSame() const {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!Same(x, y)) return false;
    return true;
  }
};

TEST(SelectFigures, FrameWidthsCentredOnTheEdgesAndDrawingTwiceRestores) {
  for (int width : {1, 3, 5}) {
    TCanvasDib c(60, 50);
    GdiFlush();
    // Desktop point (100, 220) is pixel (0, 0): the frame runs (20, 10) - (50, 20).
    DrawSelectFrame(c.dc, POINT{100, 220}, RECT{120, 230, 150, 240}, width);
    GdiFlush();
    const int half = width / 2;
    for (int d = -half; d <= half; ++d) {
      EXPECT_TRUE(c.Inverted(35, 10 + d)) << width << " top edge " << d;
      EXPECT_TRUE(c.Inverted(35, 20 + d)) << width << " bottom edge " << d;
      EXPECT_TRUE(c.Inverted(20 + d, 15)) << width << " left edge " << d;
      EXPECT_TRUE(c.Inverted(50 + d, 15)) << width << " right edge " << d;
    }
    EXPECT_TRUE(c.Inverted(20, 10)) << width << " corner inverted once";
    EXPECT_TRUE(c.Same(35, 10 - half - 1) && c.Same(35, 10 + half + 1) && c.Same(35, 15)) << width;
    DrawSelectFrame(c.dc, POINT{100, 220}, RECT{120, 230, 150, 240}, width);
    GdiFlush();
    EXPECT_TRUE(c.AllSame()) << width;
  }
  // The crosshair runs over the whole desktop and drawing it twice restores.
  TCanvasDib c(40, 30);
  const RECT desk{0, 0, 40, 30};
  DrawCrossHair(c.dc, POINT{0, 0}, POINT{12, 7}, desk);
  GdiFlush();
  EXPECT_TRUE(c.Inverted(0, 7) && c.Inverted(39, 7) && c.Inverted(12, 0) && c.Inverted(12, 29));
  EXPECT_TRUE(c.Same(11, 6) && c.Same(13, 8));
  DrawCrossHair(c.dc, POINT{0, 0}, POINT{12, 7}, desk);
  GdiFlush();
  EXPECT_TRUE(c.AllSame());
}

TEST(FrozenScreen, CutIsClippedToTheDesktopAndHasItsPixels) {
  TFrozenScreen screen(kDefaults);
  const RECT d = Screen().DesktopRect();
  auto cut = screen.Cut(TCaptureRect{d.left - 10, d.top - 5, d.left + 20, d.top + 30, nullptr}, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Width(), 20);
  EXPECT_EQ(cut->Height(), 30);
  for (int y = 0; y < 30; ++y) EXPECT_EQ(std::memcmp(cut->ScanLine(y), screen.Picture().ScanLine(y), 20 * 4), 0) << y;
  auto inner = screen.Cut(TCaptureRect{d.left + 7, d.top + 9, d.left + 8, d.top + 10, nullptr}, false);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->Width(), 1);
  EXPECT_EQ(std::memcmp(inner->ScanLine(0), static_cast<uint8_t*>(screen.Picture().ScanLine(9)) + 7 * 4, 4), 0);
  EXPECT_FALSE(screen.Cut(TCaptureRect{d.right, d.top, d.right + 10, d.top + 10, nullptr}, false));
}

}  // namespace
