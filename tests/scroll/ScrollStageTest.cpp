// The scroll stage against the scrolling test program (scrolldoc.exe, built
// beside this test): each scroll method is run to the document's end and the
// joined picture is checked row by row against the document that the program
// paints (row r in the colour RGB(r & 255, r >> 8, 0x5A)).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/RVScroll.h"
#include "lib/rtl/Folders.h"

namespace {

// The settings of a program without a settings file: the grabs fill nothing.
const TCaptureOptions kOpt;

constexpr int kViewRows = 320;  // the document view of scrolldoc
constexpr int kPageRows = kViewRows - 48;

uint32_t DocColor(int r) { return uint32_t(r & 255) << 16 | uint32_t((r >> 8) & 255) << 8 | 0x5A; }

uint32_t PixelAt(TBitmap& b, int x, int y) { return static_cast<const uint32_t*>(b.ScanLine(y))[x] & 0xFFFFFF; }

std::wstring BinDir() { return rtl::ProgramFolder(); }

bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int t = 0; t < ms; t += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// One running scrolldoc.
class ScrollDoc {
 public:
  // TextRows: the rows of the view that scroll (an editor's view, less its
  // strip); by default the whole view.
  ScrollDoc(int rows, const std::wstring& options = L"", int textRows = -1) {
    std::wstring cmd = L"\"" + BinDir() + L"scrolldoc.exe\" " + std::to_wstring(rows) + L" " + options;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
    WaitFor([&] { return (frame_ = FindFrame()) != nullptr; }, 10000);
    if (!frame_) return;
    view_ = GetDlgItem(frame_, 2);
    GetWindowRect(view_, &viewRect_);
    GetClientRect(view_, &textRect_);
    MapWindowPoints(view_, nullptr, reinterpret_cast<POINT*>(&textRect_), 2);
    if (textRows >= 0) textRect_.bottom = textRect_.top + textRows;
    // Shown and painted: the view's top row carries document row 0.
    WaitFor([&] { return ViewShows(0); }, 5000);
  }
  ~ScrollDoc() {
    if (frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
    if (pi_.hProcess) {
      // Under Wine a shown window can take seconds to go away: do not wait for it.
      if (WaitForSingleObject(pi_.hProcess, 500) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
  }
  bool Ok() const { return view_ != nullptr; }
  HWND Frame() const { return frame_; }
  HWND View() const { return view_; }
  const RECT& ViewRect() const { return viewRect_; }
  // The view's client columns and the rows that scroll, on the screen.
  const RECT& TextRect() const { return textRect_; }
  int Pos() const { return int(SendMessageW(frame_, WM_APP, 0, 0)); }
  // True when the screen shows the view scrolled to document row Pos.
  bool ViewShows(int pos) const {
    TCaptureRect r{textRect_.left, textRect_.top, textRect_.right, textRect_.bottom, nullptr};
    auto g = CaptureScreenRect(r, false, false, kOpt);
    if (!g) return false;
    for (int y = 0; y < g->Height(); ++y)
      if (PixelAt(*g, 0, y) != DocColor(pos + y) || PixelAt(*g, g->Width() - 1, y) != DocColor(pos + y)) return false;
    return true;
  }
  void PointAtView() const {
    SetCursorPos((viewRect_.left + viewRect_.right) / 2, (viewRect_.top + viewRect_.bottom) / 2);
    Sleep(50);
  }

 private:
  HWND FindFrame() const {
    struct Find {
      DWORD pid;
      HWND found;
    } f{pi_.dwProcessId, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) WINAPI -> BOOL {
          auto* f = reinterpret_cast<Find*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          wchar_t cls[64];
          if (pid == f->pid && GetClassNameW(w, cls, 64) && std::wstring(cls) == L"RvScrollDoc" && IsWindowVisible(w)) {
            f->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
  }
  PROCESS_INFORMATION pi_{};
  HWND frame_ = nullptr, view_ = nullptr;
  RECT viewRect_{}, textRect_{};
};

bool JustWait(int ms) {
  if (ms > 0) Sleep(DWORD(ms));
  return false;
}

std::unique_ptr<TBitmap> Copy(TBitmap& b) {
  auto c = std::make_unique<TBitmap>();
  c->Assign(&b);
  return c;
}

// The picture must be: the rows of the first grab above the view once, the
// document rows 0..Rows-1 once each in order (with the first grab's columns
// beside the view), the rows of the first grab below the view once.
void ExpectDocument(TBitmap& pic, TBitmap& first, const TCaptureRect& area, const RECT& view, int rows,
                    int viewRows = kViewRows) {
  const int top = view.top - area.Top, bottom = area.Bottom - view.bottom;
  const int vl = view.left - area.Left, vr = view.right - area.Left;
  ASSERT_EQ(pic.Width(), first.Width());
  ASSERT_EQ(pic.Height(), top + rows + bottom);
  for (int y = 0; y < pic.Height(); ++y) {
    const bool band = y < top || y >= top + rows;
    const int fy = y < top ? y : y - rows + viewRows;  // the band row of the first grab
    for (int x = 0; x < pic.Width(); ++x) {
      const uint32_t want = band                  ? PixelAt(first, x, fy)
                            : (x >= vl && x < vr) ? DocColor(y - top)
                                                  : PixelAt(first, x, top);
      ASSERT_EQ(PixelAt(pic, x, y), want) << "row " << y << " column " << x;
    }
  }
}

struct MethodCase {
  const char* name;
  uint8_t method;
  uint8_t scrollMethod;
  bool pageDown;
  int16_t delta;
  int rows;
};

class ScrollStageMethods : public testing::TestWithParam<MethodCase> {};

TEST_P(ScrollStageMethods, JoinsTheWholeDocumentOnce) {
  const MethodCase& c = GetParam();
  ScrollDoc doc(c.rows);
  ASSERT_TRUE(doc.Ok());
  doc.PointAtView();
  if (c.scrollMethod == smKey) {
    ASSERT_TRUE(SetForegroundWindow(doc.Frame()));
  }

  TCaptureSet set;
  set.Method = c.method;
  set.ScrollMethod = c.scrollMethod;
  set.ScrollPageDown = c.pageDown;
  set.ScrollDelta = c.delta;
  set.ScrollMinWait = 50;
  TCaptureRect area;
  GetCaptureRect(c.method, false, area);
  ASSERT_TRUE(area.Wnd);
  auto first = CaptureScreenRect(area, false, false, kOpt);
  ASSERT_TRUE(first);
  auto firstCopy = Copy(*first);

  // Shift held by the user stays held after the key method's keystrokes.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  auto pic = ScrollCaptureStage(set, area, std::move(first), JustWait, kOpt);
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);

  ASSERT_TRUE(pic);
  ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), c.rows);
  // The stage ran to the document's end, and the screen shows the document
  // there, untouched.
  EXPECT_EQ(doc.Pos(), c.rows - kViewRows);
  EXPECT_TRUE(doc.ViewShows(c.rows - kViewRows));
}

INSTANTIATE_TEST_SUITE_P(Methods, ScrollStageMethods,
                         testing::Values(MethodCase{"WindowPages", cmWindow, smScrollMessage, true, -10, 1000},
                                         MethodCase{"ClientLines", cmWindowClient, smScrollMessage, false, -10, 600},
                                         MethodCase{"ControlWheel", cmObject, smMouseWheel, true, -4, 1000},
                                         MethodCase{"WindowWheel", cmWindow, smMouseWheel, true, -2, 777},
                                         MethodCase{"ClientPageDownKey", cmWindowClient, smKey, true, -10, 1000}),
                         [](const testing::TestParamInfo<MethodCase>& i) { return std::string(i.param.name); });

// Page Down in most programs moves a page of 300 rows by 284: the rows that
// the probe point saw leave the view, and the rows both grabs have in common
// decide the step. Both the scroll message and the key are followed to the end.
TEST(ScrollStageTest, PageStepsPastTheProbeRowJoinTheWholeDocument) {
  constexpr int kRows = 1500, kView = 300;
  for (uint8_t scrollMethod : {smScrollMessage, smKey}) {
    SCOPED_TRACE(int(scrollMethod));
    ScrollDoc doc(kRows, L"--view 300 --page 284");
    ASSERT_TRUE(doc.Ok());
    ASSERT_EQ(doc.ViewRect().bottom - doc.ViewRect().top, kView);
    doc.PointAtView();
    if (scrollMethod == smKey) {
      ASSERT_TRUE(SetForegroundWindow(doc.Frame()));
    }
    TCaptureSet set;
    set.Method = cmWindow;
    set.ScrollMethod = scrollMethod;
    set.ScrollPageDown = true;
    set.ScrollMinWait = 50;
    TCaptureRect area;
    GetCaptureRect(cmWindow, false, area);
    ASSERT_TRUE(area.Wnd);
    auto first = CaptureScreenRect(area, false, false, kOpt);
    ASSERT_TRUE(first);
    auto firstCopy = Copy(*first);
    auto pic = ScrollCaptureStage(set, area, std::move(first), JustWait, kOpt);
    ASSERT_TRUE(pic);
    ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), kRows, kView);
    EXPECT_EQ(doc.Pos(), kRows - kView);
  }
}

// A window of this test that holds the foreground and the keyboard focus, as
// the program's own window would when its command is started from it.
class FocusHolder {
 public:
  FocusHolder() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RvScrollTestFocus";
    RegisterClassW(&wc);
    wnd_ = CreateWindowExW(0, wc.lpszClassName, L"focus", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetForegroundWindow(wnd_);
    SetFocus(wnd_);
  }
  ~FocusHolder() { DestroyWindow(wnd_); }
  HWND Wnd() const { return wnd_; }

 private:
  HWND wnd_ = nullptr;
};

// A text editor's view (scrolldoc --editor): a child with a scroll bar under
// a window that passes no scroll request on, a strip below its last whole line
// that stays put, a page step that leaves nothing in common with the view
// before, and a caret blinking while it has the focus. The client area is
// captured with the pointer on the view, while another window has the focus.
// The picture holds the window's bands and the strip once and every document
// row once, in order.
TEST(ScrollStageTest, EditorViewJoinsTheWholeDocument) {
  constexpr int kRows = 1000, kText = 304;  // a 310-row view: 19 lines of 16 rows and a 6-row strip
  struct Case {
    const char* name;
    uint8_t scrollMethod;
    int16_t delta;
  };
  // Ten wheel notches move 480 rows (three lines of 16 each): 176 rows more
  // than the view shows.
  const Case cases[] = {
      {"PageMessages", smScrollMessage, -10}, {"PageDownKey", smKey, -10}, {"Wheel", smMouseWheel, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Away from where the other tests' windows were (one closing may still show).
    ScrollDoc doc(kRows, L"--editor --view 310 --left 520 --top 160", kText);
    ASSERT_TRUE(doc.Ok());
    FocusHolder holder;
    doc.PointAtView();
    const POINT mid{(doc.TextRect().left + doc.TextRect().right) / 2, (doc.TextRect().top + doc.TextRect().bottom) / 2};
    ASSERT_TRUE(WaitFor([&] { return WindowFromPoint(mid) == doc.View(); }, 5000));
    TCaptureSet set;
    set.Method = cmWindowClient;
    set.ScrollMethod = c.scrollMethod;
    set.ScrollPageDown = true;
    set.ScrollDelta = c.delta;
    set.ScrollMinWait = 50;
    TCaptureRect area;
    GetCaptureRect(cmWindowClient, false, area);
    ASSERT_EQ(area.Wnd, doc.Frame());
    auto first = CaptureScreenRect(area, false, false, kOpt);
    ASSERT_TRUE(first);
    auto firstCopy = Copy(*first);
    auto pic = ScrollCaptureStage(set, area, std::move(first), JustWait, kOpt);
    ASSERT_TRUE(pic);

    const RECT& text = doc.TextRect();
    const int top = text.top - area.Top, below = area.Bottom - text.bottom;
    ASSERT_EQ(pic->Height(), top + kRows + below);
    ASSERT_EQ(pic->Width(), firstCopy->Width());
    // The view's client columns, less the caret's at its left edge.
    const int left = text.left - area.Left + 8, right = text.right - area.Left;
    for (int y = 0; y < pic->Height(); ++y) {
      for (int x = left; x < right; ++x) {
        const uint32_t want = y < top           ? PixelAt(*firstCopy, x, y)
                              : y < top + kRows ? DocColor(y - top)
                                                : PixelAt(*firstCopy, x, y - kRows + kText);
        ASSERT_EQ(PixelAt(*pic, x, y), want) << "row " << y << " column " << x;
      }
    }
    // The bands beside the view: the tool band above and the status band below.
    for (int y : {0, top - 1, pic->Height() - 1})
      EXPECT_EQ(PixelAt(*pic, 1, y), PixelAt(*firstCopy, 1, y < top ? y : y - kRows + kText)) << y;
    EXPECT_EQ(doc.Pos(), kRows - kText);
  }
}

TEST(ScrollStageTest, WheelNotchesInTheHighWord) {
  EXPECT_EQ(ScrollWheelWParam(-10), WPARAM(uint16_t(int16_t(-1200))) << 16);
  EXPECT_EQ(ScrollWheelWParam(-1), WPARAM(0xFF88u) << 16);
  EXPECT_EQ(ScrollWheelWParam(3), WPARAM(360u) << 16);
}

// Runs the stage over scrolldoc's window (page steps) with a wait that counts
// its calls and reports a stop key on call StopAt (0: never).
struct StageRun {
  std::unique_ptr<TBitmap> pic, firstCopy;
  TBitmap* first = nullptr;
  TCaptureRect area;
  int waits = 0;
};
StageRun RunStage(TCaptureSet set, int stopAt) {
  StageRun r;
  set.Method = cmWindow;
  set.ScrollMethod = smScrollMessage;
  set.ScrollMinWait = 50;
  GetCaptureRect(cmWindow, false, r.area);
  auto first = CaptureScreenRect(r.area, false, false, kOpt);
  if (!first) return r;
  r.first = first.get();
  r.firstCopy = Copy(*first);
  r.pic = ScrollCaptureStage(
      set, r.area, std::move(first),
      [&](int ms) {
        ++r.waits;
        return stopAt && r.waits >= stopAt ? true : JustWait(ms);
      },
      kOpt);
  return r;
}

TEST(ScrollStageTest, StagesThatJoinNothingReturnTheFirstGrab) {
  {
    // Probe at the pointer, and the pointer outside the area: the content
    // cannot be followed; the stage ends after one ScrollWait (21 polls).
    ScrollDoc doc(1000);
    ASSERT_TRUE(doc.Ok());
    doc.PointAtView();
    TCaptureSet set;
    set.ScrollMarkerDefaultPos = false;
    TCaptureRect area;
    GetCaptureRect(cmWindow, false, area);
    SetCursorPos(area.Right + 40, area.Bottom + 40);
    Sleep(50);
    set.Method = cmWindow;
    set.ScrollMethod = smScrollMessage;
    auto first = CaptureScreenRect(area, false, false, kOpt);
    ASSERT_TRUE(first);
    TBitmap* p = first.get();
    int waits = 0;
    auto pic = ScrollCaptureStage(
        set, area, std::move(first),
        [&](int ms) {
          ++waits;
          return JustWait(ms);
        },
        kOpt);
    EXPECT_EQ(pic.get(), p);
    EXPECT_EQ(waits, 21);
  }
  {
    // A negative ScrollWait: one scroll request, no waiting, no search.
    ScrollDoc doc(1000);
    ASSERT_TRUE(doc.Ok());
    doc.PointAtView();
    TCaptureSet set;
    set.ScrollWait = -1;
    StageRun r = RunStage(set, 0);
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.pic.get(), r.first);
    EXPECT_EQ(r.waits, 0);
    EXPECT_EQ(doc.Pos(), kPageRows);
  }
  {
    // A document that repaints everything differently: no movement found.
    ScrollDoc doc(1000, L"--repaint");
    ASSERT_TRUE(doc.Frame());
    doc.PointAtView();
    Sleep(200);
    StageRun r = RunStage(TCaptureSet{}, 0);
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.pic.get(), r.first);
    EXPECT_EQ(doc.Pos(), kPageRows);
  }
  {
    // No scroll method, or a method that is not window-based.
    TCaptureSet set;
    set.Method = cmWindow;
    auto first = std::make_unique<TBitmap>();
    first->SetPixelFormat(TPixelFormat::pf32bit);
    first->SetSize(4, 4);
    TBitmap* p = first.get();
    EXPECT_EQ(ScrollCaptureStage(set, TCaptureRect{0, 0, 4, 4, nullptr}, std::move(first), JustWait, kOpt).get(), p);
    set.Method = cmPrimaryScreen;
    set.ScrollMethod = smScrollMessage;
    first = std::make_unique<TBitmap>();
    first->SetPixelFormat(TPixelFormat::pf32bit);
    first->SetSize(4, 4);
    p = first.get();
    EXPECT_EQ(ScrollCaptureStage(set, TCaptureRect{0, 0, 4, 4, nullptr}, std::move(first), JustWait, kOpt).get(), p);
  }
}

TEST(ScrollStageTest, StopKeyKeepsThePictureJoinedSoFar) {
  ScrollDoc doc(3000);
  ASSERT_TRUE(doc.Ok());
  doc.PointAtView();
  StageRun r = RunStage(TCaptureSet{}, 7);
  ASSERT_TRUE(r.pic);
  ASSERT_NE(r.pic.get(), r.first) << "nothing joined before the stop key";
  EXPECT_EQ(r.waits, 7);
  const int pos = doc.Pos();
  EXPECT_LT(pos, 3000 - kViewRows);
  // The picture holds the document down to the last joined view; the view
  // was scrolled once more (the request before the stop) but not joined.
  const int top = doc.ViewRect().top - r.area.Top, bottom = r.area.Bottom - doc.ViewRect().bottom;
  const int rows = r.pic->Height() - top - bottom;
  EXPECT_EQ(rows, pos - kPageRows + kViewRows);
  ExpectDocument(*r.pic, *r.firstCopy, r.area, doc.ViewRect(), rows);
}

// A grab of the stage that fails (the screen can no longer be read: a locked
// workstation, the secure desktop) ends the stage at once, not after
// ScrollWait as if nothing had moved: the picture joined until then is kept,
// and the caller is told that the stage was cut short.
TEST(ScrollStageTest, FailedGrabEndsTheStageWithThePictureSoFar) {
  ScrollDoc doc(3000);
  ASSERT_TRUE(doc.Ok());
  doc.PointAtView();
  const TGrabBandCopy real = GrabBandCopy;
  struct TRestore {
    TGrabBandCopy saved;
    ~TRestore() { GrabBandCopy = saved; }
  } restore{real};
  bool unreadable = false;
  GrabBandCopy = [&](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy) {
    return !unreadable && real(d, x, y, w, h, s, sx, sy);
  };
  TCaptureSet set;
  set.Method = cmWindow;
  set.ScrollMethod = smScrollMessage;
  set.ScrollMinWait = 50;
  TCaptureRect area;
  GetCaptureRect(cmWindow, false, area);
  auto first = CaptureScreenRect(area, false, false, kOpt);
  ASSERT_TRUE(first);
  TBitmap* p = first.get();
  auto firstCopy = Copy(*first);
  int waits = 0;
  bool cut = false;
  auto pic = ScrollCaptureStage(
      set, area, std::move(first),
      [&](int ms) {
        if (++waits == 7) unreadable = true;  // from the next grab on
        return JustWait(ms);
      },
      kOpt, &cut);
  ASSERT_TRUE(pic);
  ASSERT_NE(pic.get(), p) << "nothing joined before the screen became unreadable";
  EXPECT_TRUE(cut);
  EXPECT_EQ(waits, 7);
  // The picture holds the document down to the last joined view.
  const int top = doc.ViewRect().top - area.Top, bottom = area.Bottom - doc.ViewRect().bottom;
  const int rows = pic->Height() - top - bottom;
  EXPECT_EQ(rows, doc.Pos() - kPageRows + kViewRows);
  ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), rows);

  // A stage whose grabs all succeed is not cut short.
  unreadable = false;
  auto again = CaptureScreenRect(area, false, false, kOpt);
  ASSERT_TRUE(again);
  cut = true;
  set.ScrollWait = -1;
  ScrollCaptureStage(set, area, std::move(again), JustWait, kOpt, &cut);
  EXPECT_FALSE(cut);
}

// After each scroll request (a key, a scroll message) the stage waits until
// the program has handled it, in short slices (ScrollTargetWait) with a look
// at the stop keys between them. Played through the slice after three
// requests have been handled: a program flagged hung ends the stage once the
// flag has stayed up through about a second of slices (a flag that goes down
// sooner, as for a program woken from a long sleep on a loaded machine, lets
// the stage go on to the document's end); one that stays busy ends it once
// the slices and looks have lasted about ten seconds; a stop key seen between
// slices ends it there. Each time the three pages joined are kept.
TEST(ScrollStageTest, WaitForTheProgramEndsOnAHangAndOnAStopKey) {
  struct Case {
    const char* name;
    uint8_t scrollMethod;
    TTargetWait after;  // what the slices say once three requests were handled
    int stopAt;         // the look between slices that sees a stop key (0: none)
    int lasting = 0;    // slices that say it before the real wait answers again (0: for ever)
  };
  const TScrollTargetWait real = ScrollTargetWait;
  struct TRestore {
    TScrollTargetWait saved;
    ~TRestore() { ScrollTargetWait = saved; }
  } restore{real};
  for (const Case& c :
       {Case{"key, hung", smKey, TTargetWait::Hung, 0}, Case{"key, busy for ever", smKey, TTargetWait::Busy, 0},
        Case{"key, stop key while busy", smKey, TTargetWait::Busy, 5},
        Case{"message, hung", smScrollMessage, TTargetWait::Hung, 0},
        Case{"message, stop key while busy", smScrollMessage, TTargetWait::Busy, 3},
        Case{"key, flagged hung a moment", smKey, TTargetWait::Hung, 0, 5},
        Case{"message, flagged hung a moment", smScrollMessage, TTargetWait::Hung, 0, 19}}) {
    SCOPED_TRACE(c.name);
    constexpr int kDocRows = 3000;
    ScrollDoc doc(kDocRows, L"--left 300 --top 120");
    ASSERT_TRUE(doc.Ok());
    doc.PointAtView();
    ASSERT_TRUE(SetForegroundWindow(doc.Frame()));
    int handled = 0, slices = 0, looks = 0, waitedMs = 0, lookMs = 0;
    UINT longest = 0;
    HWND asked = nullptr;
    ScrollTargetWait = [&](HWND w, UINT ms) {
      asked = w;
      longest = std::max(longest, ms);
      if (handled < 3 || (c.lasting && slices >= c.lasting)) {
        const TTargetWait r = real(w, ms);
        if (r == TTargetWait::Answered) ++handled;
        return r;
      }
      ++slices;
      waitedMs += int(ms);
      return c.after;
    };
    TCaptureSet set;
    set.Method = cmWindow;
    set.ScrollMethod = c.scrollMethod;
    set.ScrollMinWait = 50;
    TCaptureRect area;
    GetCaptureRect(cmWindow, false, area);
    ASSERT_EQ(area.Wnd, doc.Frame());
    auto first = CaptureScreenRect(area, false, false, kOpt);
    ASSERT_TRUE(first);
    auto firstCopy = Copy(*first);
    auto pic = ScrollCaptureStage(
        set, area, std::move(first),
        [&](int ms) {
          if (slices == 0 || c.lasting) return JustWait(ms);
          ++looks;
          waitedMs += ms;
          lookMs += ms;
          return c.stopAt && looks >= c.stopAt;
        },
        kOpt);
    ASSERT_TRUE(pic);
    EXPECT_EQ(asked, doc.Frame());  // the foreground window for the key
    EXPECT_LE(longest, 100u) << "slices too long to look at the stop keys";
    const int top = doc.ViewRect().top - area.Top, bottom = area.Bottom - doc.ViewRect().bottom;
    const int rows = pic->Height() - top - bottom;
    if (c.lasting) {
      // The flag went down again: the stage went on to the document's end.
      EXPECT_EQ(slices, c.lasting);
      ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), kDocRows);
      continue;
    }
    if (c.after == TTargetWait::Hung) {
      // A program flagged hung does not hold the wait, so the stop keys are
      // looked at for a slice's time between its answers: about a second.
      EXPECT_EQ(slices, 20);
      EXPECT_EQ(looks, 19);
      EXPECT_GE(lookMs, 900);
      EXPECT_LE(lookMs, 1100);
    } else if (c.stopAt) {
      EXPECT_EQ(looks, c.stopAt);
      EXPECT_EQ(slices, c.stopAt);
    } else {
      EXPECT_GE(waitedMs, 9000);
      EXPECT_LE(waitedMs, 12000);
    }
    // The first view and three pages, each row of the document once.
    EXPECT_EQ(rows, kViewRows + 3 * kPageRows);
    ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), rows);
  }
}

TEST(ScrollStageTest, JoinScrolledBitmapsDropsTheBands) {
  // Two grabs of a 10-row window: a 2-row band above, 1 below, content moved
  // up by 4 rows; the overlap after the bands is 3 rows, the seam in its middle.
  auto make = [](int pos) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf32bit);
    b->SetSize(3, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 3; ++x)
        static_cast<uint32_t*>(b->ScanLine(y))[x] = y < 2 ? 0x111111 : y == 9 ? 0x999999 : DocColor(pos + y - 2);
    return b;
  };
  auto a = make(0), b = make(4);
  auto c = JoinScrolledBitmaps(*a, *b, 4, 2, 1);
  ASSERT_EQ(c->Height(), 14);
  for (int y = 0; y < 14; ++y)
    EXPECT_EQ(PixelAt(*c, 1, y), y < 2 ? 0x111111u : y == 13 ? 0x999999u : DocColor(y - 2)) << y;
}

}  // namespace

// A slow program: after each scroll it is busy for longer than the stage
// waits for the page to move, so each Page Down key waits in its queue. The
// stage waits until the program has taken each key before it looks for the
// movement: the picture holds the whole document, and nothing moves the
// document after the stage has ended.
TEST(ScrollStageTest, SlowProgramTakesEveryKeyBeforeTheStageEnds) {
  constexpr int kRows = 1000;
  ScrollDoc doc(kRows, L"--busy 1500 --left 300 --top 120");
  ASSERT_TRUE(doc.Ok());
  doc.PointAtView();
  ASSERT_TRUE(SetForegroundWindow(doc.Frame()));
  TCaptureSet set;
  set.Method = cmObject;
  set.ScrollMethod = smKey;
  set.ScrollMinWait = 50;
  ASSERT_EQ(set.ScrollWait, 1000);
  TCaptureRect area;
  GetCaptureRect(cmObject, false, area);
  ASSERT_TRUE(area.Wnd);
  auto first = CaptureScreenRect(area, false, false, kOpt);
  ASSERT_TRUE(first);
  auto firstCopy = Copy(*first);
  auto pic = ScrollCaptureStage(set, area, std::move(first), JustWait, kOpt);
  ASSERT_TRUE(pic);
  ExpectDocument(*pic, *firstCopy, area, doc.ViewRect(), kRows);
  const int end = doc.Pos();
  EXPECT_EQ(end, kRows - kViewRows);
  Sleep(2000);
  EXPECT_EQ(doc.Pos(), end);
  EXPECT_TRUE(doc.ViewShows(end));
}

// A stored scroll method that names no method (kept as stored in the
// settings) scrolls as the default does, that is not at all: the stage hands
// back the first grab at once, sends nothing and waits for nothing.
TEST(ScrollStageTest, AStoredScrollMethodWithoutAMethodScrollsNothing) {
  ScrollDoc doc(1000);
  ASSERT_TRUE(doc.Ok());
  doc.PointAtView();
  for (int scrollMethod : {int(TCaptureSet{}.ScrollMethod), 4, 7, 255}) {
    SCOPED_TRACE(scrollMethod);
    TCaptureSet set;
    set.Method = cmWindow;
    set.ScrollMethod = static_cast<uint8_t>(scrollMethod);
    TCaptureRect area;
    GetCaptureRect(cmWindow, false, area);
    ASSERT_TRUE(area.Wnd);
    auto first = CaptureScreenRect(area, false, false, kOpt);
    ASSERT_TRUE(first);
    TBitmap* p = first.get();
    int waits = 0;
    auto pic = ScrollCaptureStage(
        set, area, std::move(first),
        [&](int) {
          ++waits;
          return true;  // a stop key: ends a stage that did start
        },
        kOpt);
    EXPECT_EQ(pic.get(), p);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(doc.Pos(), 0);
  }
}
