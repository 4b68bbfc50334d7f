// Acquisition through the real source manager of the prefix with the test
// source (tests/doubles/TwainSource.cpp) installed as its sane.ds: what the
// layer asks of the source (the source's log) and what it hands on (the
// per-image callback), for pictures, cancels, close requests, failures and
// long sessions.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "import/twain/Twain.h"
#include "lib/rtl/Folders.h"

namespace {

// Filled by the error hook and by Receive, shared by every test of the suite and emptied by SetUp.
std::vector<std::string> g_errors;
struct TReceived {
  int32_t index, width, height;
  HGLOBAL handle;
};
std::vector<TReceived> g_received;

// The DIB is released at once, so the stored handle serves only for comparing with what
// TWAIN_AcquireImages returns, never for reading.
void WINAPI Receive(HGLOBAL dib, int32_t index) {
  g_received.push_back({index, TWAIN_GetDibWidth(dib), TWAIN_GetDibHeight(dib), dib});
  TWAIN_ReleaseDib(dib);
}

std::wstring ExeFolder() { return rtl::ProgramFolder(); }

// Puts the test source where the source manager looks for sources, unless it
// is there already (replaced by a rename: a running process keeps its copy).
void InstallSource() {
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::wstring target = std::wstring(windows) + L"\\twain_32\\sane.ds";
  const std::wstring source = ExeFolder() + L"rvtwain.ds";
  const std::string want = ReadBytes(source);
  ASSERT_FALSE(want.empty()) << "rvtwain.ds is not beside the test";
  // An identical copy is left alone, so each SetUp rewrites the source manager's folder only when
  // the built source has changed.
  if (ReadBytes(target) == want) return;
  const std::wstring temp = target + L".new";
  ASSERT_TRUE(CopyFileW(source.c_str(), temp.c_str(), FALSE));
  ASSERT_TRUE(MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

class TwainAcquire : public ::testing::Test {
 protected:
  // Installed once for the whole suite, so every reported error text lands in g_errors.
  static void SetUpTestSuite() {
    TwainReportError = [](const char* text) { g_errors.push_back(text); };
  }

  // Each test starts with no log file, empty records and its own hidden popup window to pass as
  // the parent.
  void SetUp() override {
    InstallSource();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    log_ = std::wstring(temp) + L"rv_twain_test.log";
    DeleteFileW(log_.c_str());
    g_errors.clear();
    g_received.clear();
    window_ = CreateWindowExW(0, L"STATIC", L"twain test", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    DeleteFileW(log_.c_str());
  }

  // Configures the source (and its log) for the next session.
  void Configure(const std::string& settings) {
    std::string logA(log_.begin(), log_.end());
    // The source reads its settings from this variable; the log path is appended so every session
    // writes to this fixture's file.
    SetEnvironmentVariableA("RV_TWAIN_DS", (settings + " log=" + logA).c_str());
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::stringstream s(ReadBytes(log_));
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }
  // Only whole lines that match exactly are counted, so "XFER 1 done" matches no longer line that
  // merely contains it.
  int LogCount(const std::string& line) {
    auto lines = Log();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  std::vector<int32_t> Indexes() {
    std::vector<int32_t> out;
    for (const TReceived& r : g_received) out.push_back(r.index);
    return out;
  }

  std::wstring log_;
  HWND window_ = nullptr;
};

// The one error text the scripted failures are expected to report.
const char kGeneric[] = "TWAIN_ReportLastError: an error occurred";

// Runs first: before a callback is installed, nothing is called and the
// caller gets the last picture.
TEST_F(TwainAcquire, WithoutCallbackTheCallerGetsTheLastPicture) {
  Configure("images=24/3x2,24/5x4");
  HGLOBAL last = TWAIN_AcquireImages(window_, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(TWAIN_GetDibWidth(last), 5);
  EXPECT_EQ(TWAIN_GetDibHeight(last), 4);
  TWAIN_ReleaseDib(last);
  // Receive was never installed at this point, so nothing may reach it.
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(TwainAcquire, ThreePicturesOfOneEventReachTheCallbackInOrder) {
  TWAIN_SetImageCallback(Receive);
  Configure("images=1/13x7,8/9x5/top,24/11x6");
  HGLOBAL last = TWAIN_AcquireImages(window_, 0);
  ASSERT_EQ(g_received.size(), 3u);
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{0, 1, 2}));
  const int sizes[3][2] = {{13, 7}, {9, 5}, {11, 6}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_received[i].width, sizes[i][0]);
    EXPECT_EQ(g_received[i].height, sizes[i][1]);
  }
  // The returned handle is the third callback's, although Receive has already released it; only
  // the value is compared.
  EXPECT_EQ(last, g_received[2].handle);
  EXPECT_TRUE(g_errors.empty());
  // The parent window is enabled again once the session ends.
  EXPECT_TRUE(IsWindowEnabled(window_));
  // The whole session, in the order TWAIN prescribes, with the source's dialog shown.
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"OPENDS", "ENABLEDS 1", "EVENT xfer", "XFER 1 done", "ENDXFER 2", "XFER 2 done",
                                      "ENDXFER 1", "XFER 3 done", "ENDXFER 0", "DISABLEDS", "CLOSEDS"}));
}

TEST_F(TwainAcquire, ScriptedEndsAreCleanAndReportedAsTheyShouldBe) {
  TWAIN_SetImageCallback(Receive);
  const struct {
    const char* settings;
    uint32_t mask;
    std::vector<int32_t> indexes;
    bool error;
    std::vector<std::string> logHas, logLacks;
    int failures;  // transfers asked and failed
  } cases[] = {
      {"images=24 cancel=1 events=xfer,closereq",
       0,
       {},
       false,
       {"XFER 1 cancel", "ENDXFER 0", "EVENT closereq", "DISABLEDS", "CLOSEDS"},
       {},
       0},
      {"images=24,24,24 cancel=2", 0, {0, 1}, false, {"XFER 2 cancel", "XFER 3 done", "DISABLEDS"}, {}, 0},
      {"events=closereq", 0, {}, false, {"EVENT closereq", "DISABLEDS", "CLOSEDS"}, {"EVENT xfer"}, 0},
      {"images=24,24 failxfer=1", 0, {}, true, {"RESET", "DISABLEDS", "CLOSEDS"}, {"XFER 1 done"}, 3},
      {"images=24,24 failxfer=1:1", 0, {0, 1}, false, {"XFER 1 done", "XFER 2 done"}, {"RESET"}, 1},
      {"images=24,24,24 failxfer=2",
       0,
       {0},
       true,
       {"XFER 1 done", "RESET", "DISABLEDS", "CLOSEDS"},
       {"XFER 3 done"},
       3},
      {"failopen=1", 0, {}, true, {"OPENDS"}, {"ENABLEDS 1"}, 0},
      {"failenable=1", 0, {}, true, {"ENABLEDS 1", "CLOSEDS"}, {"DISABLEDS", "EVENT xfer"}, 0},
      {"images=24", 0x4, {}, true, {"OPENDS", "CLOSEDS"}, {"ENABLEDS 1"}, 0},
  };
  // Each case starts from an empty log and empty records, so counts and indexes belong to that
  // case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    DeleteFileW(log_.c_str());
    g_errors.clear();
    g_received.clear();
    Configure(c.settings);
    HGLOBAL last = TWAIN_AcquireImages(window_, c.mask);
    EXPECT_EQ(Indexes(), c.indexes);
    EXPECT_EQ(g_errors, c.error ? std::vector<std::string>{kGeneric} : std::vector<std::string>{});
    for (const std::string& line : c.logHas) EXPECT_EQ(LogCount(line), 1) << line;
    for (const std::string& line : c.logLacks) EXPECT_EQ(LogCount(line), 0) << line;
    int failures = 0;
    // The expected counts show a failed transfer being asked again: failing once ("1:1") costs one
    // failure and both pictures still arrive, while failing every time ends after three failures
    // with RESET and an error.
    for (const std::string& line : Log()) failures += line.find(" fail") != std::string::npos;
    EXPECT_EQ(failures, c.failures);
    // A null result is checked only for cases where no picture arrived.
    if (c.indexes.empty()) {
      EXPECT_EQ(last, nullptr);
    }
    EXPECT_TRUE(IsWindowEnabled(window_));
  }
  // Every session was closed down: the next one runs as usual.
  g_received.clear();
  // A plain session after all the failing ones shows that none of them left the source manager or
  // the source open.
  Configure("images=24");
  TWAIN_AcquireImages(window_, 0);
  EXPECT_EQ(Indexes(), std::vector<int32_t>{0});
}

// 1200 pictures is more than the 999 entries the image table records, so this checks that callback
// indexes keep counting past it.
TEST_F(TwainAcquire, TwelveHundredPicturesInOneSessionAllArrive) {
  TWAIN_SetImageCallback(Receive);
  Configure("images=1/1x1,8/2x1,24/1x2 count=1200");
  TWAIN_AcquireImages(window_, 0);
  ASSERT_EQ(g_received.size(), 1200u);
  for (int32_t i = 0; i < 1200; ++i) ASSERT_EQ(g_received[i].index, i);
  // Picture 1200 is the list's third.
  EXPECT_EQ(g_received[1199].width, 1);
  // Index 1199 mod 3 is 2, which is the 1x2 entry of the list.
  EXPECT_EQ(g_received[1199].height, 2);
  EXPECT_TRUE(g_errors.empty());
}

// The quit is already waiting when acquisition starts: the session is still disabled and closed,
// nothing is delivered, null is returned and WM_QUIT is posted again with its exit code 7 for the
// caller's own loop.
TEST_F(TwainAcquire, QuitMetDuringTheAcquisitionIsPostedAgain) {
  TWAIN_SetImageCallback(Receive);
  Configure("events=none");
  PostQuitMessage(7);
  EXPECT_EQ(TWAIN_AcquireImages(window_, 0), nullptr);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(LogCount("DISABLEDS"), 1);
  EXPECT_EQ(LogCount("CLOSEDS"), 1);
  EXPECT_TRUE(g_received.empty());
}

TEST_F(TwainAcquire, WithoutAWindowTheLayerUsesItsOwn) {
  TWAIN_SetImageCallback(Receive);
  Configure("images=8/4x4");
  TWAIN_AcquireImages(nullptr, 0);
  EXPECT_EQ(Indexes(), std::vector<int32_t>{0});
  // Without a parent the layer makes its own window and leaves none behind.
  EXPECT_EQ(FindWindowA("STATIC", "Acquire Proxy"), nullptr);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(TwainAcquire, SelectionNeedsAWindow) {
  // A made-up handle is refused with this exact text and no selection dialog.
  EXPECT_FALSE(TWAIN_SelectImageSource(reinterpret_cast<HWND>(0x7654)));
  EXPECT_EQ(g_errors, std::vector<std::string>{"TWAIN_SelectImageSource: window handle is invalid"});
}

}  // namespace
