// The main window's components on real windows: selection shape, tray icon,
// clipboard detector, drop target, small widgets.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <memory>

#include "app/main/ControlHook.h"
#include "app/main/DwClipDetector.h"
#include "app/main/SelShape.h"
#include "app/main/TaskTray.h"
#include "app/settings/VqWidgets.h"
#include "lib/ui/Application.h"
#include "lib/ui/StdCtrls.h"

namespace {

struct ShapeTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    panel.SetBounds(0, 0, 200, 150);
    panel.SetParent(&form);
    shape.SetParent(&panel);
    form.HandleNeeded();
  }
  // Presses at (x, y) of the shape, moves by (dx, dy), releases.
  void Drag(int x, int y, int dx, int dy) {
    HWND h = panel.Handle();
    int px = shape.Left() + x, py = shape.Top() + y;
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(px, py));
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(px + dx, py + dy));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(px + dx, py + dy));
  }
  TForm form;
  TPanel panel;
  TSelShape shape;
};

TEST_F(ShapeTest, HitZonesFollowSizeSenseAndOptions) {
  shape.SetBounds(10, 10, 40, 30);
  struct Case {
    int x, y, zone;
  } cases[] = {{2, 2, 6},   {20, 2, 1}, {38, 2, 5},  {2, 15, 3}, {20, 15, 0},
               {38, 15, 4}, {2, 28, 8}, {20, 28, 2}, {38, 28, 7}};
  for (const auto& c : cases) EXPECT_EQ(shape.HitZone(c.x, c.y), c.zone) << c.x << "," << c.y;
  shape.SelOption = ResizeY | MoveX | MoveY;  // no horizontal resizing
  EXPECT_EQ(shape.HitZone(2, 15), 0);
  EXPECT_EQ(shape.HitZone(38, 2), 1);
  shape.SelOption = ResizeX | MoveX | MoveY;  // no vertical resizing
  EXPECT_EQ(shape.HitZone(38, 2), 4);
  EXPECT_EQ(shape.HitZone(2, 28), 3);
}

TEST_F(ShapeTest, DragsRespectLimits) {
  shape.SetBounds(50, 50, 40, 30);
  // Right edge: bounded by the parent's client width without a maximum.
  Drag(39, 15, 500, 0);
  EXPECT_EQ(shape.Left() + shape.Width(), 200);
  // Top edge above MinTop stops there and the height grows by the same amount.
  shape.SetBounds(50, 50, 40, 30);
  shape.MinTop = 20;
  Drag(20, 0, 0, -100);
  EXPECT_EQ(shape.Top(), 20);
  EXPECT_EQ(shape.Height(), 60);
  // A resize narrower than MinWidth is refused for that step.
  shape.SetBounds(50, 50, 40, 30);
  Drag(0, 15, 38, 0);
  EXPECT_EQ(shape.Left(), 50);
  EXPECT_EQ(shape.Width(), 40);
  // Without MoveX the inside moves vertically only.
  shape.SelOption = ResizeX | ResizeY | MoveY;
  Drag(20, 15, 30, 10);
  EXPECT_EQ(shape.Left(), 50);
  EXPECT_EQ(shape.Top(), 60);
  EXPECT_FALSE(shape.Dragging());
}

TEST_F(ShapeTest, CursorClipIsReleasedWhenTheCaptureIsLost) {
  shape.SetBounds(50, 50, 40, 30);
  HWND h = panel.Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 65));
  EXPECT_TRUE(shape.Dragging());
  SendMessageW(h, WM_CANCELMODE, 0, 0);
  RECT clip;
  EXPECT_FALSE(shape.Dragging());
  GetClipCursor(&clip);
  EXPECT_GT(clip.right - clip.left, 200);  // the whole screen again
}

TEST(TaskTray, IdentifiersTipAndRegistration) {
  std::vector<std::pair<DWORD, NOTIFYICONDATAW>> calls;
  TTaskTray::ShellNotify = [&](DWORD op, NOTIFYICONDATAW* d) {
    calls.push_back({op, *d});
    return TRUE;
  };
  {
    TTaskTray a, b;
    EXPECT_EQ(b.IconID(), a.IconID() + 1);
    EXPECT_THROW(b.SetIconID(a.IconID()), Exception);
    EXPECT_THROW(b.SetIconID(0), Exception);
    EXPECT_THROW(a.SetRegistered(true), EInvalidOperation);  // no icon yet
    a.SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
    a.SetRegistered(true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(calls[0].second.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));  // empty tip: no NIF_TIP
    EXPECT_EQ(calls[0].second.uCallbackMessage, WM_TASKTRAY);
    a.SetTipString(std::wstring(70, L'x'));
    EXPECT_EQ(calls.back().first, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(std::wstring(calls.back().second.szTip), std::wstring(63, L'x'));
    EXPECT_TRUE(calls.back().second.uFlags & NIF_TIP);
  }
  EXPECT_EQ(calls.back().first, static_cast<DWORD>(NIM_DELETE));
  TTaskTray::ShellNotify = nullptr;
  // The tip is cut on a character boundary: a surrogate pair is never split.
  std::wstring tip(62, L'a');
  tip += L"\xD83D\xDE00";
  EXPECT_EQ(TrimTip(tip), std::wstring(62, L'a'));
}

TEST(TaskTray, IconMessagesBecomeEvents) {
  TTaskTray::ShellNotify = [](DWORD, NOTIFYICONDATAW*) { return TRUE; };
  TTaskTray t;
  t.SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
  t.SetRegistered(true);
  std::vector<std::string> log;
  t.OnDblClick = [&](TObject*, TMouseButton b) { log.push_back(b == TMouseButton::mbLeft ? "dbl left" : "dbl other"); };
  t.OnMouseDown = [&](TObject*, TMouseButton, TShiftState s, int, int) {
    log.push_back(s == ssRight ? "down right" : "down");
  };
  HWND w = TTaskTray::NotifyWindow();
  SendMessageW(w, WM_TASKTRAY, t.IconID(), WM_LBUTTONDBLCLK);
  SendMessageW(w, WM_TASKTRAY, t.IconID(), WM_RBUTTONDOWN);
  SendMessageW(w, WM_TASKTRAY, t.IconID(), WM_MBUTTONDBLCLK);       // ignored
  SendMessageW(w, WM_TASKTRAY, t.IconID() + 50, WM_LBUTTONDBLCLK);  // unknown icon
  EXPECT_EQ(log, (std::vector<std::string>{"dbl left", "down right"}));
  TTaskTray::ShellNotify = nullptr;
}

// Puts a 4 x 4 DIB on the clipboard from another process (a helper run of this test program).
void PutPictureFromAnotherProcess() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring cmd =
      L"\"" + std::wstring(exe) + L"\" --gtest_filter=ClipHelper.DISABLED_PutDib --gtest_also_run_disabled_tests";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 20000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(ClipHelper, DISABLED_PutDib) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 64);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(g));
  *h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 64, 0, 0, 0, 0};
  GlobalUnlock(g);
  SetClipboardData(CF_DIB, g);
  CloseClipboard();
}

TEST(ClipDetector, OneEventPerChangeAndIgnoreFirst) {
  GetApplication()->Initialize();
  int events = 0;
  {
    TDwClipDetector d;  // IgnoreFirst: joining reports nothing
    d.SetOnClipChange([&](TObject*) { ++events; });
    d.SetOnClipChange([&](TObject*) { ++events; });  // a second handler joins once only
    GetApplication()->ProcessMessages();
    EXPECT_EQ(events, 0);
    PutPictureFromAnotherProcess();
    DWORD until = GetTickCount() + 3000;
    while (events == 0 && GetTickCount() < until) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    GetApplication()->ProcessMessages();
    EXPECT_EQ(events, 1);
  }
  events = 0;
  TDwClipDetector d2;
  d2.IgnoreFirst = false;
  d2.SetOnClipChange([&](TObject*) { ++events; });
  EXPECT_EQ(events, 1);  // joining reports the current contents at once
  // Another viewer leaving right after this one: relinked without forwarding.
  HWND leaving = d2.NextViewer();
  SendMessageW(d2.Window(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(leaving), 0);
  EXPECT_EQ(d2.NextViewer(), nullptr);
}

HGLOBAL MakeDrop(const std::vector<std::wstring>& names, POINT pt) {
  size_t chars = 1;
  for (auto& n : names) chars += n.size() + 1;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* df = static_cast<DROPFILES*>(GlobalLock(g));
  df->pFiles = sizeof(DROPFILES);
  df->pt = pt;
  df->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(df + 1);
  for (auto& n : names) {
    n.copy(p, n.size());
    p += n.size() + 1;
  }
  GlobalUnlock(g);
  return g;
}

TEST(DropDst, LongNamesArriveWholeAndRecreationKeepsTheTarget) {
  GetApplication()->Initialize();
  TForm form;
  form.HandleNeeded();
  TDropDst drop(&form);
  drop.SetTarget(THookTarget::htForm);
  std::vector<std::vector<std::wstring>> got;
  POINT at{};
  drop.OnFileDrop = [&](TObject*, const std::vector<std::wstring>& files, int x, int y) {
    got.push_back(files);
    at = POINT{x, y};
  };
  drop.Loaded();
  std::vector<std::wstring> names = {L"C:\\a.bmp", L"C:\\" + std::wstring(300, L'n') + L".png", L"C:\\画像.jpg"};
  SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names, POINT{7, 9})), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], names);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(at.y, 9);
  EXPECT_TRUE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // After the window is recreated the new one accepts drops and the hook follows it.
  form.RecreateWnd();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(drop.HookedHandle(), form.Handle());
  EXPECT_TRUE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\x"}, POINT{1, 1})), 0);
  EXPECT_EQ(got.size(), 2u);
  // A failing handler is reported and the drop still released.
  std::wstring shown;
  GetApplication()->OnException = [&](const std::wstring& m) { shown = m; };
  drop.OnFileDrop = [](TObject*, const std::vector<std::wstring>&, int, int) { throw Exception(L"drop failed"); };
  SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\x"}, POINT{1, 1})), 0);
  EXPECT_EQ(shown, L"drop failed");
  GetApplication()->OnException = nullptr;
}

// A dialog hooks one of its own controls; the control can end before the
// hook (its window with it). The hook must let go of it, and the control
// must not call a hook that ended first.
TEST(ControlHook, EitherEndMayGoFirst) {
  GetApplication()->Initialize();
  TForm form;
  form.HandleNeeded();
  {
    auto box = std::make_unique<TGroupBox>();
    box->SetParent(&form);
    box->HandleNeeded();
    TDropDst drop(&form);
    drop.SetControl(box.get());
    drop.Loaded();
    ASSERT_EQ(drop.HookedControl(), box.get());
    ASSERT_TRUE(GetWindowLongW(box->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    box.reset();
    EXPECT_EQ(drop.HookedControl(), nullptr);
    EXPECT_EQ(drop.HookedHandle(), nullptr);
    EXPECT_EQ(drop.Control(), nullptr);
    // Setting a control again hooks the new one.
    TGroupBox other;
    other.SetParent(&form);
    other.HandleNeeded();
    drop.SetControl(&other);
    EXPECT_EQ(drop.HookedControl(), &other);
    EXPECT_EQ(drop.HookedHandle(), other.Handle());
  }
  {
    // The hook ends first: the control runs on with its own procedure.
    TGroupBox box;
    box.SetParent(&form);
    box.HandleNeeded();
    int seen = 0;
    {
      TDropDst drop(&form);
      drop.SetControl(&box);
      drop.OnFileDrop = [&](TObject*, const std::vector<std::wstring>&, int, int) { ++seen; };
      SendMessageW(box.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\x"}, POINT{1, 1})), 0);
      EXPECT_EQ(seen, 1);
    }
    box.SetText(L"after");
    EXPECT_EQ(box.Text(), L"after");
    SendMessageW(box.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\x"}, POINT{1, 1})), 0);
    EXPECT_EQ(seen, 1);
  }
}

struct ColourProbe : TVqURLShortcut {
  TColor during = 0;
  void OpenURL() override { during = FontColor(); }
};

TEST(Widgets, LinkShowsClickColourDuringTheShellCall) {
  GetApplication()->Initialize();
  TForm form;
  ColourProbe link;
  link.SetParent(&form);
  int clicks = 0;
  link.OnClick = [&](TObject*) { ++clicks; };
  link.Click();
  EXPECT_EQ(link.during, 255);
  EXPECT_EQ(link.FontColor(), clBlue);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(link.Cursor(), TCursor::crHandPoint);
}

TEST(Widgets, TrackExWithoutSelectRange) {
  GetApplication()->Initialize();
  TForm form;
  TTrackEx t;
  t.SetParent(&form);
  form.HandleNeeded();
  EXPECT_TRUE(GetWindowLongW(t.Handle(), GWL_STYLE) & TBS_ENABLESELRANGE);
  t.SetSelectRange(false);
  EXPECT_FALSE(GetWindowLongW(t.Handle(), GWL_STYLE) & TBS_ENABLESELRANGE);
}

TEST(Widgets, VersionString) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  EXPECT_EQ(GetVersionString(exe), L"1.0");  // FILEVERSION 1,0,0,0 of the resources
  EXPECT_EQ(GetVersionString(L"C:\\no\\such\\file.exe"), L"");
}

}  // namespace
