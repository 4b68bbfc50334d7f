// The capture run in process: names, the output stage with its four outputs,
// the waits and stop keys, repeats and the same-picture skip, and the
// selection loops driven by a scripted key state and cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <map>

#include "capture/RVCaptureRun.h"
#include "capture/RVImageFile.h"
#include "capture/RVSelect.h"
#include "formats/FormatSettings.h"
#include "lib/gfx/Clipbrd.h"

namespace {

// The main window's store and counter as the run sees them.
class THost : public TCaptureHost, public TImageFileHost {
 public:
  std::map<int, std::unique_ptr<TDwDIB>> slots;
  std::vector<std::wstring> names;
  std::vector<std::wstring> errors;
  int32_t counter = 1;
  HWND MainWindow() override { return nullptr; }
  bool MainVisible() override { return false; }
  void SetMainVisible(bool) override {}
  int32_t IndexCounter() override { return counter; }
  std::wstring ImageBaseName() override { return L"Shot"; }
  void AdvanceIndexCounter(const std::wstring&) override { counter += 1; }
  int ImageCount() override { return static_cast<int>(names.size()); }
  void PutSlot(int slot, std::unique_ptr<TDwDIB> image) override { slots[slot] = std::move(image); }
  std::unique_ptr<TDwDIB> TakeSlot(int slot) override { return std::move(slots[slot]); }
  void CommitSlot(int slot, const std::wstring& name) override {
    ASSERT_EQ(slot, ImageCount());
    names.push_back(name);
  }
  void ReportOutputError(const std::wstring& text) override { errors.push_back(text); }
  TDwDIB& Image(int index) override { return *slots[index]; }
  void SetSaved(int, bool) override {}
  void AppendImage(std::unique_ptr<TDwDIB>, const std::wstring&, TSaveFormat) override {}
  void SetStatusText(int, const std::wstring&) override {}
  void SetProgressPosition(int) override {}
  void SetProgressVisible(bool) override {}
  TProgressEvent FileProgress() override { return nullptr; }
  void ShowMessage(const std::wstring& text) override { errors.push_back(text); }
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

std::wstring TempDir() {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  std::wstring d = std::wstring(buf) + L"rv_capture_run\\";
  CreateDirectoryW(d.c_str(), nullptr);
  return d;
}

bool Exists(const std::wstring& f) { return GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES; }

class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureHost = &host;
    ImageFileHost = &host;
    ImgNameFormat = L"%F_%I";
    IndexDigit = 3;
    SaveDir = TempDir();
    IgnoreSaveError = false;
    keys.clear();
    CaptureKeyState = [this](int vk) -> SHORT {
      auto it = keys.find(vk);
      return it != keys.end() && it->second > 0 ? (--it->second, SHORT(-32768)) : SHORT(0);
    };
  }
  void TearDown() override {
    CaptureHost = nullptr;
    ImageFileHost = nullptr;
    CaptureKeyState = [](int vk) { return GetAsyncKeyState(vk); };
    CaptureCursorPos = [] {
      POINT p{0, 0};
      GetCursorPos(&p);
      return p;
    };
    SetSkipSamePicture(false);
  }
  THost host;
  std::map<int, int> keys;  // virtual key -> number of queries that still see it down
};

TEST(CaptureName, PatternsCountersAndDates) {
  TDateTimeParts t;
  t.Year = 2024; t.Month = 3; t.Day = 9; t.Hour = 14; t.Minute = 5; t.Second = 7; t.MilliSecond = 42;
  struct Case { const wchar_t* pattern; const wchar_t* base; int counter, digits; const wchar_t* want; };
  const Case cases[] = {
      {L"%F%I", L"Image", 1, 1, L"Image1"},
      {L"%F_%I", L"Shot", 7, 3, L"Shot_007"},
      {L"%F_%I", L"Shot", 12345, 3, L"Shot_12345"},     // never cut
      {L"%F-%I-%I", L"a", 2, 2, L"a-02-02"},            // every %I
      {L"%F", L"yyyymmdd", 1, 1, L"yyyymmdd"},          // the base name is not date-formatted
      {L"yyyymmdd_hhnnss_%I", L"x", 5, 1, L"20240309_140507_5"},
      {L"'%F'_%I", L"Shot", 1, 1, L"Shot_1"},             // quotes removed, %F still replaced
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeImageNameFrom(c.pattern, c.base, c.counter, c.digits, t), c.want) << c.pattern;
}

TEST_F(CaptureRun, FileAndListGetSuccessiveNamesAndClipCopyIsKept) {
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  ClipCopy = true;
  DeleteFileW((SaveDir + L"Shot_001.bmp").c_str());
  auto bmp = Pattern(21, 10);
  OutputCapture(*bmp, set, L"HardCopy");
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(Exists(SaveDir + L"Shot_001.bmp"));
  ASSERT_EQ(host.names.size(), 1u);
  EXPECT_EQ(host.names[0], L"Shot_002");
  EXPECT_EQ(host.counter, 3);
  EXPECT_TRUE(ClipCopy);
  TBitmap back;
  back.LoadFromFile(SaveDir + L"Shot_001.bmp");
  EXPECT_TRUE(IsSamePicture(back, *bmp));
}

TEST_F(CaptureRun, FailingFileOutputIsReportedAndTheOthersGoOn) {
  TCaptureSet set;
  set.OutPut = coFile | coImageList | coClipBoard;
  SaveDir = L"Q:\\no\\such\\drive\\";  // the folder cannot be created
  FormatMessageHook = [this](const std::wstring& t) { host.errors.push_back(t); };
  ClipCopy = true;
  auto bmp = Pattern(8, 8);
  OutputCapture(*bmp, set, L"HardCopy");
  FormatMessageHook = nullptr;
  EXPECT_FALSE(host.errors.empty());
  EXPECT_EQ(host.names.size(), 1u);
  EXPECT_TRUE(ClipCopy);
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
    OutputCapture(*bmp, set, L"HardCopy");
    ASSERT_EQ(host.names.size(), static_cast<size_t>(c + 1));
    EXPECT_EQ(host.slots[c]->PixelFormat(), want[c]) << c;
  }
}

TEST_F(CaptureRun, FullStoreStillWritesTheFileAndFreesThePicture) {
  host.names.resize(kMaxImages);
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  auto bmp = Pattern(4, 4);
  OutputCapture(*bmp, set, L"HardCopy");
  EXPECT_EQ(host.names.size(), static_cast<size_t>(kMaxImages));
  EXPECT_TRUE(Exists(SaveDir + L"Shot_001.bmp"));
  EXPECT_EQ(host.slots[kMaxImages], nullptr);
}

TEST_F(CaptureRun, WaitsStopKeysAndLargeDelays) {
  EXPECT_FALSE(WaitOrStopKey(0));
  EXPECT_FALSE(WaitOrStopKey(-5));
  StopKey = VK_ESCAPE;
  StopMouseKey = VK_RBUTTON;
  keys[VK_ESCAPE] = 1;  // a press before the wait is discarded
  EXPECT_FALSE(WaitOrStopKey(100));
  // A delay of 2e9 tenths must not wrap: the wait runs until the stop key.
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.WaitTimer = true;
  set.WaitTime = 2000000000;
  keys[VK_RBUTTON] = 3;  // discarded once, then seen
  DoTimerCapture(set);
  EXPECT_TRUE(host.names.empty());
}

TEST_F(CaptureRun, RepeatAndSameSkip) {
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.FreqTimer = true;
  set.FreqTime = 0;
  set.MaxCapture = 3;
  DoTimerCapture(set);
  EXPECT_EQ(host.names.size(), 3u);
  // A static screen: only the first grab of the run is kept.
  SetSkipSamePicture(true);
  host.names.clear();
  host.slots.clear();
  DoTimerCapture(set);
  EXPECT_EQ(host.names.size(), 1u);
}

TEST_F(CaptureRun, RectangleDragCornersAndAborts) {
  StopKey = VK_ESCAPE;
  StopMouseKey = VK_RBUTTON;
  std::deque<POINT> path;
  POINT last{0, 0};
  CaptureCursorPos = [&] {
    if (!path.empty()) {
      last = path.front();
      path.pop_front();
    }
    return last;
  };
  // Click at (30, 40), release, move to (10, 20), click: normalised, both corners inside.
  int pass = 0;
  CaptureKeyState = [&](int vk) -> SHORT {
    ++pass;
    if (vk == VK_LBUTTON) return (pass > 8 && pass < 14) || pass > 40 ? SHORT(-32768) : SHORT(0);
    return 0;
  };
  path = {{30, 40}, {30, 40}, {30, 40}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}};
  TCaptureRect r;
  ASSERT_TRUE(SelectRectArea(r));
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Top, 20);
  EXPECT_EQ(r.Right, 31);
  EXPECT_EQ(r.Bottom, 41);
  EXPECT_EQ(r.Wnd, nullptr);
  // A stop key and a confirm in the same pass abort.
  pass = 0;
  CaptureKeyState = [&](int vk) -> SHORT {
    ++pass;
    if (pass <= 4) return 0;  // the discarded states
    return vk == VK_ESCAPE || vk == VK_LBUTTON ? SHORT(-32768) : SHORT(0);
  };
  path = {{5, 5}};
  EXPECT_FALSE(SelectRectArea(r));
  // Escape while the band is shown aborts too.
  pass = 0;
  CaptureKeyState = [&](int vk) -> SHORT {
    ++pass;
    if (vk == VK_LBUTTON) return pass > 8 && pass < 14 ? SHORT(-32768) : SHORT(0);
    if (vk == VK_ESCAPE) return pass > 60 ? SHORT(-32768) : SHORT(0);
    return 0;
  };
  path = {{1, 1}, {1, 1}, {1, 1}, {7, 9}};
  EXPECT_FALSE(SelectRectArea(r));
}

}  // namespace
