// Capture areas and the screen grab on the test display: windows painted with
// a position pattern are grabbed and every pixel compared with the painting.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "PatternWindow.h"
#include "capture/RVCapture.h"

using namespace grabtest;

namespace {

// A window rectangle for the wanted client rectangle (screen or parent client coordinates).
RECT WindowForClient(RECT client, DWORD style, DWORD exStyle = 0) {
  AdjustWindowRectEx(&client, style, FALSE, exStyle);
  return client;
}

bool SameArea(const TCaptureRect& r, const RECT& e) {
  return r.Left == e.left && r.Top == e.top && r.Right == e.right && r.Bottom == e.bottom;
}

std::string AreaText(const TCaptureRect& r) {
  std::ostringstream s;
  s << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
  return s.str();
}

std::string RectText(const RECT& r) { return AreaText(TCaptureRect{r.left, r.top, r.right, r.bottom, nullptr}); }

// The painted windows, topmost first; what the screen shows at a point.
struct PaintedWindow {
  HWND wnd;
  int id;
};

class ScreenModel {
 public:
  void Add(HWND wnd, int id) { windows_.push_back({wnd, id}); }
  // Takes the windows' current rectangles; At answers from them.
  void Snapshot() {
    shown_.clear();
    for (const PaintedWindow& w : windows_) {
      if (!IsWindowVisible(w.wnd)) continue;
      Shown s{w.id, {}, {}};
      GetWindowRect(w.wnd, &s.window);
      GetClientRect(w.wnd, &s.client);
      MapWindowPoints(w.wnd, nullptr, reinterpret_cast<POINT*>(&s.client), 2);
      shown_.push_back(s);
    }
  }
  // The colour painted at screen (X, Y); false where no test window lies.
  bool At(int x, int y, uint32_t& color) const {
    const POINT p{x, y};
    for (const Shown& s : shown_) {
      if (!PtInRect(&s.window, p)) continue;
      color = PatternAt(s.id, PtInRect(&s.client, p) != 0, x - s.window.left, y - s.window.top);
      return true;
    }
    return false;
  }

 private:
  struct Shown {
    int id;
    RECT window, client;
  };
  std::vector<PaintedWindow> windows_;
  std::vector<Shown> shown_;
};

// Compares a grab whose pixel (0, 0) is screen (Left, Top) with the model;
// Overlay changes the expected colour at a screen point (the cursor).
struct Comparison {
  long compared = 0, wrong = 0;
  std::string first;
};
Comparison Compare(TBitmap& b, int left, int top, ScreenModel& model,
                   const std::function<uint32_t(int, int, uint32_t)>& overlay = nullptr) {
  model.Snapshot();
  Comparison c;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      uint32_t want;
      if (!model.At(left + x, top + y, want)) continue;
      if (overlay) want = overlay(left + x, top + y, want);
      ++c.compared;
      const uint32_t got = PixelAt(b, x, y);
      if (got != want && c.wrong++ == 0) {
        std::ostringstream s;
        s << std::hex << "pixel (" << std::dec << x << ", " << y << ") is 0x" << std::hex << got << ", painted 0x"
          << want;
        c.first = s.str();
      }
    }
  return c;
}

// Window layout of the test display (1280 x 1024); all windows stay away from
// the top-left corner, where the system may show a tray window.
const RECT kA{200, 150, 500, 350};         // frameless pop-up
const RECT kC{40, 30, 160, 90};            // child control in A
const RECT kH{420, 260, 620, 410};         // bordered pop-up owned by A, over A
const RECT kI{20, 20, 100, 70};            // child control in H's client area
const RECT kBClient{720, 170, 1000, 370};  // framed pop-up's client rectangle
const RECT kD{50, 40, 150, 100};           // child control in B
const RECT kE{200, 450, 600, 750};         // frameless pop-up
const RECT kFClient{30, 30, 280, 230};     // framed child window in E (its client, in E)
const RECT kG{30, 30, 110, 70};            // control in F's client area
const RECT kK{700, 500, 900, 650};         // class cursor = the test cursor
const RECT kL{950, 500, 1150, 650};        // no class cursor
const RECT kM{950, 750, 1250, 950};        // parking place of the window moved off screen
// Without a window manager Wine leaves the frame of a top-level window with a
// dialog frame, thick frame or caption to the window manager (it shows black);
// as a tool window its frame is the window's own.
constexpr DWORD kBStyle = WS_POPUP | WS_DLGFRAME, kBExStyle = WS_EX_TOOLWINDOW;
constexpr DWORD kFStyle = WS_CHILD | WS_DLGFRAME;

RECT Offset(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

// The test windows live as long as the process: under Wine without a window
// manager, destroying a shown top-level window waits about two seconds.
class Grab : public ::testing::Test {
 protected:
  TCaptureOptions opt;  // the settings the grabs are taken with

  static void SetUpTestSuite() {
    if (model) return;
    a = CreatePatternWindow({1, WS_POPUP, kA});
    c = CreatePatternWindow({2, WS_CHILD, kC, a});
    h = CreatePatternWindow({3, WS_POPUP | WS_BORDER, kH, a});
    i = CreatePatternWindow({4, WS_CHILD, kI, h});
    b = CreatePatternWindow(
        {5, kBStyle, WindowForClient(kBClient, kBStyle, kBExStyle), nullptr, CursorKind::kPlain, true, kBExStyle});
    d = CreatePatternWindow({6, WS_CHILD, kD, b});
    e = CreatePatternWindow({7, WS_POPUP, kE});
    f = CreatePatternWindow({8, kFStyle, WindowForClient(kFClient, kFStyle), e});
    g = CreatePatternWindow({9, WS_CHILD, kG, f});
    k = CreatePatternWindow({10, WS_POPUP, kK, nullptr, CursorKind::kCustomCursor});
    l = CreatePatternWindow({11, WS_POPUP, kL, nullptr, CursorKind::kNoCursor});
    m = CreatePatternWindow({13, WS_POPUP, kM});
    model = new ScreenModel;
    for (auto [w, id] : std::vector<std::pair<HWND, int>>{
             {i, 4}, {h, 3}, {c, 2}, {a, 1}, {d, 6}, {b, 5}, {g, 9}, {f, 8}, {e, 7}, {k, 10}, {l, 11}, {m, 13}})
      model->Add(w, id);
    Pump(100);
  }
  void SetUp() override {
    // The layout needs the test display; exact colours need 24 bits or more.
    HDC dc = GetDC(nullptr);
    const int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    if (depth < 24 || GetSystemMetrics(SM_CXSCREEN) < 1280 || GetSystemMetrics(SM_CYSCREEN) < 1024)
      GTEST_SKIP() << "not the 1280 x 1024 true-colour test display";
    opt.DesktopBackgroundColor = 0xFFFFFF;
    opt.DXCaptureSet = TCaptureSet{};
    for (HWND w : {a, h, b, e, k, l, m}) Repaint(w);
  }

  // Screen rectangles derived from the layout.
  static RECT CScreen() { return Offset(kC, kA.left, kA.top); }
  static RECT FClientScreen() { return Offset(kFClient, kE.left, kE.top); }
  static RECT FWindowScreen() { return Offset(WindowForClient(kFClient, kFStyle), kE.left, kE.top); }
  static RECT GScreen() { return Offset(kG, FClientScreen().left, FClientScreen().top); }
  static RECT DScreen() { return Offset(kD, kBClient.left, kBClient.top); }

  static inline HWND a, c, h, i, b, d, e, f, g, k, l, m;
  static inline ScreenModel* model = nullptr;
};

struct AreaCase {
  const char* name;
  uint8_t method;
  bool mdiChild;
  POINT pointer;
  std::function<HWND()> foreground;  // null: leave the foreground as it is
  std::function<RECT()> area;
  std::function<HWND()> wnd;
  bool wholeGrabPainted;  // every pixel of the grab lies on a test window
};

class GrabAreas : public Grab {
 public:
  static HWND A() { return a; }
  static HWND B() { return b; }
  static HWND C() { return c; }
  static HWND E() { return e; }
  static HWND F() { return f; }
  static HWND G() { return g; }
  static HWND H() { return h; }
};

TEST_F(GrabAreas, EachMethodGivesItsAreaAndTheGrabEqualsThePainting) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT virt{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const POINT overC{300, 210}, overA{250, 320}, overD{800, 240}, overI{481, 306}, overH{600, 395}, overG{300, 530},
      overF{400, 650};
  auto monitorAt = [](POINT p) {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcMonitor;
  };
  auto none = []() -> HWND { return nullptr; };
  const std::vector<AreaCase> cases = {
      {"1 primary screen", 1, false, overC, nullptr, [&] { return screen; }, none, false},
      {"2 window under a control", 2, false, overC, nullptr, [] { return kA; }, A, true},
      {"2 window, pointer on the window itself", 2, false, overA, nullptr, [] { return kA; }, A, true},
      {"130 counts as 2", 130, false, overC, nullptr, [] { return kA; }, A, true},
      {"3 client area under a control", 3, false, overD, nullptr, [] { return kBClient; }, B, true},
      {"4 the control itself", 4, false, overC, nullptr, [] { return CScreen(); }, C, true},
      {"4 ignores MDIChild", 4, true, overG, nullptr, [] { return GScreen(); }, G, true},
      {"6 foreground window", 6, false, overD, A, [] { return kA; }, A, true},
      {"7 foreground client area", 7, false, overC, B, [] { return kBClient; }, B, true},
      {"8 monitor under the cursor", 8, false, overC, nullptr, [&] { return monitorAt(overC); }, none, false},
      {"9 virtual desktop", 9, false, overC, nullptr, [&] { return virt; }, none, false},
      // An owned pop-up (a dialog of a program) is what the pointer is over, not its owner.
      {"2 owned pop-up under its control", 2, false, overI, nullptr, [] { return kH; }, H, true},
      {"2 owned pop-up itself", 2, false, overH, nullptr, [] { return kH; }, H, true},
      {"3 owned pop-up client", 3, false, overI, nullptr,
       [] {
         RECT r = kH;
         InflateRect(&r, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
         return r;
       },
       H, true},
      // A framed child window (an MDI child) inside a frameless top-level window.
      {"2 framed child, MDIChild off", 2, false, overG, nullptr, [] { return kE; }, E, true},
      {"2 framed child, MDIChild on", 2, true, overG, nullptr, [] { return FWindowScreen(); }, F, true},
      {"3 framed child, MDIChild on", 3, true, overG, nullptr, [] { return FClientScreen(); }, F, true},
      // The frame test looks at ancestors only: on the framed child itself the climb goes on.
      {"2 on the framed child, MDIChild on", 2, true, overF, nullptr, [] { return kE; }, E, true},
  };
  for (const AreaCase& t : cases) {
    SCOPED_TRACE(t.name);
    if (t.foreground) {
      ASSERT_TRUE(MakeForeground(t.foreground()));
    }
    ASSERT_TRUE(PlacePointer(t.pointer.x, t.pointer.y));
    TCaptureRect r{-7, -8, -9, -10, reinterpret_cast<HWND>(1)};
    GetCaptureRect(t.method, t.mdiChild, r);
    const RECT want = t.area();
    EXPECT_TRUE(SameArea(r, want)) << AreaText(r) << " instead of " << RectText(want);
    EXPECT_EQ(r.Wnd, t.wnd());

    auto grab = CaptureScreenRect(r, false, false, opt);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(grab->Width(), r.Right - r.Left);
    EXPECT_EQ(grab->Height(), r.Bottom - r.Top);
    const Comparison cmp = Compare(*grab, r.Left, r.Top, *model);
    EXPECT_EQ(cmp.wrong, 0) << cmp.first;
    if (t.wholeGrabPainted) {
      EXPECT_EQ(cmp.compared, long(grab->Width()) * grab->Height());
    } else {
      EXPECT_GT(cmp.compared, 100000);  // the test windows inside the screen grab
    }
  }
}

TEST_F(Grab, MethodsWithoutAnAreaKeepTheRectangleButClearTheWindow) {
  ASSERT_TRUE(PlacePointer(300, 210));
  for (uint8_t method : {0, 5, 10, 127, 128 + 5}) {
    SCOPED_TRACE(int(method));
    TCaptureRect r{11, 22, 33, 44, a};
    GetCaptureRect(method, false, r);
    EXPECT_EQ(r.Left, 11);
    EXPECT_EQ(r.Top, 22);
    EXPECT_EQ(r.Right, 33);
    EXPECT_EQ(r.Bottom, 44);
    EXPECT_EQ(r.Wnd, nullptr);
  }
}

TEST_F(Grab, InvisibleForegroundWindowGivesAnEmptyArea) {
  HWND hidden = CreatePatternWindow({12, WS_POPUP, RECT{300, 800, 400, 900}, nullptr, CursorKind::kPlain, false});
  SetForegroundWindow(hidden);
  Pump(50);
  if (GetForegroundWindow() != hidden) {
    // The system does not let a hidden window come to the foreground: hide the foreground one instead.
    ASSERT_TRUE(MakeForeground(hidden = CreatePatternWindow({12, WS_POPUP, RECT{300, 800, 400, 900}})));
    SetWindowLongW(hidden, GWL_STYLE, GetWindowLongW(hidden, GWL_STYLE) & ~WS_VISIBLE);
  }
  ASSERT_EQ(GetForegroundWindow(), hidden);
  ASSERT_FALSE(IsWindowVisible(hidden));
  for (uint8_t method : {6, 7}) {
    SCOPED_TRACE(int(method));
    TCaptureRect r{11, 22, 33, 44, a};
    GetCaptureRect(method, false, r);
    EXPECT_EQ(r.Left, 11);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 33);
    EXPECT_EQ(r.Bottom, 0);
    EXPECT_EQ(r.Wnd, nullptr);
  }
  DestroyWindow(hidden);
}

TEST_F(Grab, WindowPartlyOffScreenIsClippedAtTheDesktop) {
  const RECT desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  struct Place {
    const char* name;
    int x, y;
  };
  for (const Place& p : {Place{"left edge", desk.left - 100, 800}, Place{"top edge", 500, desk.top - 60},
                         Place{"bottom right", desk.right - 150, desk.bottom - 120}}) {
    SCOPED_TRACE(p.name);
    SetWindowPos(m, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Repaint(m);
    ASSERT_TRUE(PlacePointer(std::max<int>(p.x, desk.left) + 20, std::max<int>(p.y, desk.top) + 20));
    TCaptureRect r;
    GetCaptureRect(cmWindow, false, r);
    EXPECT_EQ(r.Wnd, m);
    EXPECT_EQ(r.Left, p.x);  // the area itself is the window's, unclipped
    auto grab = CaptureScreenRect(r, false, false, opt);
    ASSERT_NE(grab, nullptr);
    const int left = std::max<int>(p.x, desk.left), top = std::max<int>(p.y, desk.top);
    EXPECT_EQ(grab->Width(), std::min<int>(p.x + 300, desk.right) - left);
    EXPECT_EQ(grab->Height(), std::min<int>(p.y + 200, desk.bottom) - top);
    // Pixel (0, 0) is the clipped corner: window coordinates (left - x, top - y).
    EXPECT_EQ(PixelAt(*grab, 0, 0), PatternAt(13, true, left - p.x, top - p.y));
    const Comparison cmp = Compare(*grab, left, top, *model);
    EXPECT_EQ(cmp.wrong, 0) << cmp.first;
    EXPECT_EQ(cmp.compared, long(grab->Width()) * grab->Height());
  }
  SetWindowPos(m, nullptr, kM.left, kM.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(Grab, NoPictureForAnAreaEmptyAfterClipping) {
  const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  for (const TCaptureRect& r :
       {TCaptureRect{100, 100, 100, 200, nullptr}, TCaptureRect{100, 100, 200, 100, nullptr},
        TCaptureRect{300, 300, 200, 400, nullptr}, TCaptureRect{0, 0, 0, 0, nullptr},
        TCaptureRect{right + 10, 0, right + 300, 100, nullptr}, TCaptureRect{-600, -500, -100, -10, nullptr}}) {
    SCOPED_TRACE(AreaText(r));
    EXPECT_EQ(CaptureScreenRect(r, false, false, opt), nullptr);
    // Nothing to grab is no failed grab.
    bool failed = true;
    EXPECT_EQ(CaptureScreenRect(r, true, true, opt, &failed), nullptr);
    EXPECT_FALSE(failed);
  }
}

TEST_F(Grab, WindowBitmapIsTheGrabOfTheWindowRectangle) {
  auto grab = CaptureWindowBitmap(b, false, false, opt);
  ASSERT_NE(grab, nullptr);
  const RECT wr = WindowForClient(kBClient, kBStyle, kBExStyle);
  EXPECT_EQ(grab->Width(), wr.right - wr.left);
  EXPECT_EQ(grab->Height(), wr.bottom - wr.top);
  const Comparison cmp = Compare(*grab, wr.left, wr.top, *model);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
  EXPECT_EQ(cmp.compared, long(grab->Width()) * grab->Height());

  HWND gone = CreatePatternWindow({14, WS_POPUP, RECT{300, 800, 350, 850}, nullptr, CursorKind::kPlain, false});
  DestroyWindow(gone);
  EXPECT_EQ(CaptureWindowBitmap(gone, false, false, opt), nullptr);
}

// The cursor: the pointer rests over window K, whose class cursor is the test cursor.
class GrabCursor : public Grab {
 protected:
  static constexpr POINT kAt{760, 560};
  void SetUp() override {
    Grab::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(MakeForeground(k));
    ASSERT_TRUE(PlacePointer(kAt.x, kAt.y));
    SetCursor(TestCursor());
    Pump(30);
  }
  // The painting with the test cursor drawn with its hot spot at the pointer.
  static uint32_t WithCursor(int x, int y, uint32_t painted) {
    return ThroughTestCursor(painted, x - (kAt.x - kHotX), y - (kAt.y - kHotY));
  }
  static TCaptureRect KArea() { return TCaptureRect{kK.left, kK.top, kK.right, kK.bottom, nullptr}; }
};

TEST_F(GrabCursor, CursorIsDrawnAtItsHotSpot) {
  CURSORINFO ci{};
  ci.cbSize = sizeof(ci);
  ASSERT_TRUE(GetCursorInfo(&ci));
  ASSERT_EQ(ci.hCursor, TestCursor()) << "the system does not report the class cursor";
  auto grab = CaptureScreenRect(KArea(), true, false, opt);
  ASSERT_NE(grab, nullptr);
  const Comparison cmp = Compare(*grab, kK.left, kK.top, *model, WithCursor);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
  // Spot checks at the hot spot itself (black part) and beside it.
  const int hx = kAt.x - kK.left, hy = kAt.y - kK.top;
  EXPECT_EQ(PixelAt(*grab, hx, hy), 0u);
  EXPECT_EQ(PixelAt(*grab, hx + 8, hy - 2), 0xFFFFFFu);                                // white block: cursor x 11, y 3
  EXPECT_EQ(PixelAt(*grab, hx, hy + 5), ~PatternAt(10, true, hx, hy + 5) & 0xFFFFFF);  // inverting block
  EXPECT_EQ(PixelAt(*grab, hx + 20, hy + 20), PatternAt(10, true, hx + 20, hy + 20));  // transparent

  // Without the cursor flag the grab is the painting alone.
  auto plain = CaptureScreenRect(KArea(), false, false, opt);
  ASSERT_NE(plain, nullptr);
  const Comparison none = Compare(*plain, kK.left, kK.top, *model);
  EXPECT_EQ(none.wrong, 0) << none.first;
}

TEST_F(GrabCursor, CursorIsPlacedRelativeToTheClippedCorner) {
  // An area starting left of and above the desktop: the corner moves, the cursor stays at the pointer.
  const TCaptureRect area{-500, -400, kK.right, kK.bottom, nullptr};
  auto grab = CaptureScreenRect(area, true, false, opt);
  ASSERT_NE(grab, nullptr);
  const Comparison cmp = Compare(*grab, 0, 0, *model, WithCursor);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
  EXPECT_EQ(PixelAt(*grab, kAt.x, kAt.y), 0u);
  EXPECT_EQ(PixelAt(*grab, kAt.x + 8, kAt.y - 2), 0xFFFFFFu);
}

TEST_F(GrabCursor, CursorHiddenByItsShowCountIsStillDrawn) {
  // The grab draws the cursor whatever its visibility flag says, as long as it has a handle.
  const int count = ShowCursor(FALSE);
  CURSORINFO ci{};
  ci.cbSize = sizeof(ci);
  GetCursorInfo(&ci);
  auto grab = CaptureScreenRect(KArea(), true, false, opt);
  ShowCursor(TRUE);
  ASSERT_LT(count, 0);
  if (!ci.hCursor) GTEST_SKIP() << "the system gives no handle for a hidden cursor";
  ASSERT_NE(grab, nullptr);
  const Comparison cmp = Compare(*grab, kK.left, kK.top, *model, WithCursor);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
}

TEST_F(GrabCursor, HiddenCursorIsNotDrawn) {
  ASSERT_TRUE(MakeForeground(l));
  ASSERT_TRUE(PlacePointer(1000, 560));  // over L, which has no class cursor
  SetCursor(nullptr);
  Pump(30);
  const TCaptureRect area{kL.left, kL.top, kL.right, kL.bottom, nullptr};
  auto grab = CaptureScreenRect(area, true, false, opt);
  ASSERT_NE(grab, nullptr);
  const Comparison cmp = Compare(*grab, kL.left, kL.top, *model);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
  EXPECT_EQ(cmp.compared, long(grab->Width()) * grab->Height());
}

TEST_F(GrabCursor, DirectXModeIs24BitsAndFollowsTheSnapshotCommandsCursorFlag) {
  for (bool dxCursor : {true, false}) {
    SCOPED_TRACE(dxCursor ? "DXCaptureSet.Cursor on, argument off" : "DXCaptureSet.Cursor off, argument on");
    opt.DXCaptureSet.Cursor = dxCursor;
    auto grab = CaptureScreenRect(KArea(), !dxCursor, true, opt);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(grab->BitCount(), 24);
    const Comparison cmp =
        dxCursor ? Compare(*grab, kK.left, kK.top, *model, WithCursor) : Compare(*grab, kK.left, kK.top, *model);
    EXPECT_EQ(cmp.wrong, 0) << cmp.first;
    EXPECT_EQ(cmp.compared, long(grab->Width()) * grab->Height());
  }
  // The snapshot of the whole desktop.
  opt.DXCaptureSet.Cursor = false;
  auto desk = CaptureWindowBitmap(GetDesktopWindow(), false, true, opt);
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(desk->BitCount(), 24);
  RECT dr;
  GetWindowRect(GetDesktopWindow(), &dr);
  const Comparison cmp = Compare(*desk, dr.left, dr.top, *model);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;
}

TEST_F(Grab, EachGrabOfTheSameSizeShowsTheScreenAsItIsThen) {
  // A grab may reuse the memory of an earlier one that was freed: a window
  // moved in between shows at its new place, twice in a row and back again.
  const TCaptureRect all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr};
  const RECT moved{620, 780, 920, 980};  // free of the other windows
  for (const RECT& place : {moved, Offset(moved, 0, -20), kM}) {
    SCOPED_TRACE(RectText(place));
    auto before = CaptureScreenRect(all, false, false, opt);
    ASSERT_NE(before, nullptr);
    before.reset();
    SetWindowPos(m, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Repaint(m);
    auto after = CaptureScreenRect(all, false, false, opt);
    ASSERT_NE(after, nullptr);
    const Comparison cmp = Compare(*after, 0, 0, *model);
    EXPECT_EQ(cmp.wrong, 0) << cmp.first;
    auto window =
        CaptureScreenRect(TCaptureRect{place.left, place.top, place.right, place.bottom, nullptr}, false, false, opt);
    ASSERT_NE(window, nullptr);
    const Comparison inside = Compare(*window, place.left, place.top, *model);
    EXPECT_EQ(inside.wrong, 0) << inside.first;
    EXPECT_EQ(inside.compared, long(place.right - place.left) * (place.bottom - place.top));
  }
}

// A screen that cannot be read (a locked workstation, the secure desktop)
// makes the copy of a band from it fail, copying nothing. A grab with one such
// band, first, middle or last, is a failed grab: no picture, least of all the
// screen of an earlier grab whose memory it took over. The next grab that
// reads the screen shows it as it is then.
TEST_F(Grab, ABandThatIsNotCopiedFailsTheGrab) {
  const TGrabBandCopy real = GrabBandCopy;
  struct TRestore {
    TGrabBandCopy saved;
    ~TRestore() { GrabBandCopy = saved; }
  } restore{real};
  const TCaptureRect all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr};
  int bands = 0;
  GrabBandCopy = [&](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy) {
    ++bands;
    return real(d, x, y, w, h, s, sx, sy);
  };
  ASSERT_NE(CaptureScreenRect(all, false, false, opt), nullptr);
  GrabBandCopy = real;
  ASSERT_GE(bands, 3) << "a whole screen in one or two bands";

  const RECT places[2] = {RECT{620, 780, 920, 980}, kM};  // free of the other windows
  int turn = 0;
  struct TCase {
    const char* name;
    int failing;
  };
  for (const TCase& c : {TCase{"first band", 0}, TCase{"middle band", bands / 2}, TCase{"last band", bands - 1}}) {
    for (bool directX : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (directX ? ", DirectX mode" : ""));
      // The screen with M at one place, grabbed and freed; then M moves.
      const RECT& was = places[turn % 2];
      const RECT& now = places[++turn % 2];
      SetWindowPos(m, nullptr, was.left, was.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Repaint(m);
      ASSERT_NE(CaptureScreenRect(all, false, directX, opt), nullptr);
      SetWindowPos(m, nullptr, now.left, now.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Repaint(m);

      int call = 0;
      GrabBandCopy = [&](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy) {
        return call++ == c.failing ? false : real(d, x, y, w, h, s, sx, sy);
      };
      bool failed = false;
      auto grab = CaptureScreenRect(all, false, directX, opt, &failed);
      GrabBandCopy = real;
      EXPECT_EQ(grab, nullptr);
      EXPECT_TRUE(failed);
      EXPECT_GT(call, c.failing) << "the failing band was not reached";
      grab.reset();

      auto after = CaptureScreenRect(all, false, directX, opt, &failed);
      ASSERT_NE(after, nullptr);
      EXPECT_FALSE(failed);
      const Comparison cmp = Compare(*after, 0, 0, *model);
      EXPECT_EQ(cmp.wrong, 0) << cmp.first;
      EXPECT_GT(cmp.compared, 100000);
    }
  }
  SetWindowPos(m, nullptr, kM.left, kM.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Repaint(m);
}

TEST_F(Grab, BackgroundColourFillsOnlyWhatTheScreenDoesNotCover) {
  // On the covered desktop a fill colour changes nothing: it comes before the copy.
  opt.DesktopBackgroundColor = 0x123456;
  auto grab = CaptureScreenRect(TCaptureRect{kE.left, kE.top, kE.right, kE.bottom, nullptr}, false, false, opt);
  ASSERT_NE(grab, nullptr);
  const Comparison cmp = Compare(*grab, kE.left, kE.top, *model);
  EXPECT_EQ(cmp.wrong, 0) << cmp.first;

  // Where the desktop's bounding rectangle has no monitor, the fill shows.
  const RECT d{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
               GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
               GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  POINT gap{0, 0};
  bool found = false;
  for (int y = d.top; y < d.bottom && !found; y += 16)
    for (int x = d.left; x < d.right && !found; x += 16)
      if (!MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL)) gap = POINT{x, y}, found = true;
  if (!found) GTEST_SKIP() << "every point of the desktop lies on a monitor";
  auto desk = CaptureScreenRect(TCaptureRect{d.left, d.top, d.right, d.bottom, nullptr}, false, false, opt);
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(PixelAt(*desk, gap.x - d.left, gap.y - d.top), 0x563412u);
}

// Runs on any display (an 8-bit Xvfb shows the palette branch).
TEST(GrabPalette, PaletteOnlyOnAnEightBitDisplay) {
  const TCaptureOptions opt;
  auto grab = CaptureScreenRect(TCaptureRect{10, 10, 110, 60, nullptr}, false, false, opt);
  ASSERT_NE(grab, nullptr);
  HDC dc = GetDC(nullptr);
  const int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  PALETTEENTRY system[256]{};
  if (depth == 8) GetSystemPaletteEntries(dc, 0, 256, system);
  ReleaseDC(nullptr, dc);
  if (depth != 8) {
    EXPECT_EQ(grab->Palette(), nullptr);
    return;
  }
  ASSERT_NE(grab->Palette(), nullptr);
  PALETTEENTRY got[257]{};
  ASSERT_EQ(GetPaletteEntries(grab->Palette(), 0, 257, got), 256u);
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(got[n].peRed, system[n].peRed) << n;
    EXPECT_EQ(got[n].peGreen, system[n].peGreen) << n;
    EXPECT_EQ(got[n].peBlue, system[n].peBlue) << n;
  }
}

}  // namespace
