// The real main window in-process: list texts, thumbnails, zoom, selection
// and target rectangle, crop, index counter, close rules and the session end.
#include <gtest/gtest.h>

#include <set>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main/CaptureTriggers.h"
#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "app/settings/SettingsTable.h"
#include "app/settings/DXOption.h"
#include "app/settings/Option.h"
#include "app/settings/Setting.h"
#include "capture/RVCaptureRun.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

struct MainTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void Select(int i) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) form->ImageListLView.Item(k)->SetSelected(k == i);
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
};

// Whether a key is free for registration right now (probed on a window of ours).
bool KeyFree(UINT mods, UINT vk) {
  HWND probe = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const bool ok = RegisterHotKey(probe, 77, mods, vk) != FALSE;
  if (ok) UnregisterHotKey(probe, 77);
  DestroyWindow(probe);
  return ok;
}

TEST_F(MainTest, StartsEmptyWithItsLayout) {
  EXPECT_EQ(form->Caption(), L"Ravelin - Light -");
  EXPECT_EQ(form->Width(), 767);
  EXPECT_EQ(form->Height(), 555);
  EXPECT_EQ(form->StatusBar.PanelText(2), L"image: 0");
  EXPECT_EQ(form->StatusBar.PanelWidth(0), 767 - 230);
  EXPECT_EQ(form->ProgressBar1.Left(), 767 - 230 + 3);
  EXPECT_FALSE(form->ProgressBar1.Visible());
  EXPECT_EQ(form->ImageListLView.ColumnCount(), 5);
  EXPECT_EQ(form->ImageListLView.ViewStyle(), TViewStyle::vsReport);
  EXPECT_TRUE(form->Detail1->Checked());
  EXPECT_EQ(form->MouseMode, 1);
  EXPECT_EQ(form->DisplayedIndex, -1);
  EXPECT_EQ(form->MainMenu1.Items.Count(), 7);
  EXPECT_EQ(form->MainMenu1.Items.Items(0)->Caption(), L"ファイル(&F)");
  EXPECT_EQ(form->C1->Caption(), L"取り込み(&C)");
  EXPECT_TRUE(form->FileExit1->Enabled());
  EXPECT_FALSE(form->FileSave->Enabled());  // nothing is selected
  EXPECT_EQ(GetApplication()->HelpFile, ProgDir + L"Ravl_AP.HLP");
  EXPECT_EQ(MainForm->Settings.Format.SaveDir, ProgDir);
  // The tray icon is there from the start.
  EXPECT_TRUE(form->TaskTray1.Added());
  EXPECT_EQ(form->TaskTray1.TipString(), L"Ravelin");
  // Its picture is the program's small icon, not the large one to be shrunk.
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(form->TaskTray1.Icon(), &ii));
  BITMAP bm{};
  GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof(bm), &bm);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(bm.bmWidth, 16);
  // The program's icon holds 16, 32 and 48 pixel pictures, and the window
  // shows it large and small.
  HRSRC group = FindResourceW(GetModuleHandleW(nullptr), L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(GetModuleHandleW(nullptr), group)));
  ASSERT_NE(dir, nullptr);
  std::set<int> sides;
  const int entries = dir[4] | dir[5] << 8;
  for (int i = 0; i < entries; ++i) sides.insert(dir[6 + 14 * i] ? dir[6 + 14 * i] : 256);  // GRPICONDIRENTRY.bWidth
  EXPECT_EQ(sides, (std::set<int>{16, 32, 48}));
  auto iconOf = [&](WPARAM which, int classIndex) {
    LRESULT icon = SendMessageW(form->Handle(), WM_GETICON, which, 0);
    return icon ? icon : static_cast<LRESULT>(GetClassLongPtrW(form->Handle(), classIndex));
  };
  EXPECT_NE(iconOf(ICON_BIG, GCLP_HICON), 0);
  EXPECT_NE(iconOf(ICON_SMALL, GCLP_HICONSM), 0);
  // The Shell holds an icon under the tray's window and identifier, and none
  // under the next identifier.
  EXPECT_GE(form->TaskTray1.IconID(), 1);
  NOTIFYICONDATAW probe{};
  probe.cbSize = NOTIFYICONDATAW_V1_SIZE;
  probe.hWnd = TTaskTray::NotifyWindow();
  probe.uID = static_cast<UINT>(form->TaskTray1.IconID());
  probe.uFlags = NIF_TIP;
  wcscpy(probe.szTip, L"Ravelin");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
  probe.uID += 1;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe));
}

// The main window as it starts without a settings file (the twelve capture
// buttons are shown).
class MainStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
  }
  void TearDown() override {
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
};

// The snapshot command's key is the shortcut of its action, so the capture
// menu shows it (and the action's repeat guard sees its presses).
TEST_F(MainStartup, SnapshotActionCarriesTheSnapshotKey) {
  EXPECT_EQ(form->DirectXCapture->ShortCut(), static_cast<TShortCut>(scAlt | VK_F1));
  HMENU capture = GetSubMenu(GetMenu(form->Handle()), 3);
  ASSERT_NE(capture, nullptr);
  // The snapshot item shows its key beside its caption.
  std::wstring snapshot;
  for (int i = 0; i < GetMenuItemCount(capture); ++i) {
    wchar_t text[128] = L"";
    GetMenuStringW(capture, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    if (std::wcsncmp(text, L"DirectX", 7) == 0) snapshot = text;
  }
  EXPECT_EQ(snapshot, L"DirectXスナップショット(&D)\tAlt+F1");
}

// A capture that hides the main window gives the keyboard back to the control
// that had it, so the user can go on typing without a click.
TEST_F(MainStartup, CaptureThatHidesTheWindowGivesTheFocusBack) {
  GetApplication()->SetMainForm(form.get());
  form->Show();
  GetApplication()->ProcessMessages();
  SetForegroundWindow(form->Handle());
  form->ImageListLView.SetFocus();
  ASSERT_EQ(GetFocus(), form->ImageListLView.Handle());
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.HideForm = true;
  set.OutPut = coImageList;
  ExecuteCapture(set, MainForm->Settings.Capture, MainForm->Settings.Format);
  GetApplication()->ProcessMessages();
  EXPECT_EQ(form->Store.Count(), 1);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_EQ(GetForegroundWindow(), form->Handle());
  EXPECT_EQ(GetFocus(), form->ImageListLView.Handle());
}

// No control of the tool bars covers another: the bars themselves, and the
// name box against the capture buttons, with the default places and with
// stored places that overlap.
TEST_F(MainStartup, ToolBarsNeverCoverEachOther) {
  GetApplication()->SetMainForm(form.get());
  form->Show();
  GetApplication()->ProcessMessages();
  auto screenRect = [](HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r;
  };
  auto expectApart = [&](const char* when) {
    SCOPED_TRACE(when);
    for (size_t a = 0; a < form->ToolBars.size(); ++a) {
      if (!form->ToolBars[a].Visible()) continue;
      for (size_t b = a + 1; b < form->ToolBars.size(); ++b) {
        if (!form->ToolBars[b].Visible()) continue;
        RECT both;
        const RECT ra = screenRect(form->ToolBars[a].Handle()), rb = screenRect(form->ToolBars[b].Handle());
        EXPECT_FALSE(IntersectRect(&both, &ra, &rb)) << "bars " << a + 1 << " and " << b + 1;
      }
    }
    HWND bar3 = form->ToolBars[2].Handle();
    int shown = 0;
    for (int i = 0; i < static_cast<int>(SendMessageW(bar3, TB_BUTTONCOUNT, 0, 0)); ++i) {
      RECT r{};
      if (!SendMessageW(bar3, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
      if (r.right <= r.left) continue;
      ++shown;
      MapWindowPoints(bar3, nullptr, reinterpret_cast<POINT*>(&r), 2);
      for (HWND box : {form->ImageNameEdit.Handle(), form->SpinEdit1.Handle()}) {
        RECT both;
        const RECT rb = screenRect(box);
        EXPECT_FALSE(IntersectRect(&both, &r, &rb)) << "capture button " << i;
      }
    }
    EXPECT_GE(shown, 13);  // twelve commands and the snapshot
  };
  expectApart("default places");
  // Stored places, as the settings loader puts them: every bar at the left of
  // the third row.
  for (auto& bar : form->ToolBars) bar.SetBounds(0, 52, bar.Width(), bar.Height());
  form->UpdateControlBar();
  GetApplication()->ProcessMessages();
  expectApart("stored places on one spot");
}

// A settings file that cannot be replaced (read-only): every way out of the
// program reports the failed save once and ends all the same, the
// session-end query answers yes, and the file stays as it was.
TEST_F(MainStartup, UnwritableSettingsFileNeverKeepsTheProgramRunning) {
  const std::wstring ini = settings.Name();  // read at start and written at the end
  const std::string kept = "[Save]\r\nName=Kept\r\n";
  auto contents = [&] {
    std::string bytes;
    HANDLE h = CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string("(none)");
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
  };
  struct Removed {  // the file goes, whatever the test's outcome
    const std::wstring& file;
    ~Removed() {
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    }
  } removed{ini};
  SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  WriteFile(h, kept.data(), static_cast<DWORD>(kept.size()), &wrote, nullptr);
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));

  // The menu item that carries the Exit command in MENU.
  auto exitItem = [&](const TMenuItem& menu) -> TMenuItem* {
    for (int i = 0; i < menu.Count(); ++i)
      if (menu.Items(i)->Action() == form->FileExit1) return menu.Items(i);
    return nullptr;
  };
  auto quitPosted = [] {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  };
  struct Case {
    const char* name;
    std::function<void(TMainForm&)> leave;
  };
  const Case cases[] = {
      {"the File menu's Exit",
       [&](TMainForm& f) {
         TMenuItem* item = exitItem(*f.MainMenu1.Items.Items(0));
         ASSERT_NE(item, nullptr);
         EXPECT_EQ(item->Action()->Caption(), L"終了(&X)");
         item->Click();
       }},
      {"the tray's Exit",
       [&](TMainForm& f) {
         TMenuItem* item = exitItem(f.PopupMenu3.Items);
         ASSERT_NE(item, nullptr);
         item->Click();
       }},
      {"the close box", [](TMainForm& f) { SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.reset();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    form->Show();
    std::vector<std::wstring> boxes;
    MessageBoxHook = [&](const std::wstring& text, UINT) {
      boxes.push_back(text);
      return IDOK;
    };
    c.leave(*form);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"を保存できませんでした"), std::wstring::npos);
    EXPECT_TRUE(quitPosted()) << "the program ends after the report";
    EXPECT_EQ(contents(), kept);
    MessageBoxHook = nullptr;
  }

  // Log-off: the query answers yes after the one report, and stays yes when
  // asked again after a cancelled log-off; a later Exit says nothing more and ends.
  form.reset();
  form = std::make_unique<TMainForm>();
  GetApplication()->SetMainForm(form.get());
  form->Show();
  int boxes = 0;
  MessageBoxHook = [&](const std::wstring&, UINT) {
    ++boxes;
    return IDOK;
  };
  EXPECT_EQ(SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(boxes, 1);
  SendMessageW(form->Handle(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(boxes, 1);
  SendMessageW(form->Handle(), WM_ENDSESSION, FALSE, 0);
  form->FileExit1->Execute();
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(quitPosted());
  EXPECT_EQ(contents(), kept);
  MessageBoxHook = nullptr;
  Exiting = false;
}

TEST_F(MainTest, ListTextsThumbnailsAndZoom) {
  form->AppendImage(SolidPicture(100, 50, RGB(255, 0, 0)), L"wide", 2);
  form->AppendImage(SolidPicture(50, 100, RGB(0, 0, 255)), L"tall", 0);
  form->AppendImage(SolidPicture(64, 64, RGB(0, 255, 0)), L"square", 1);
  ASSERT_EQ(MainForm->Store.Count(), 3);
  TListItem* it = form->ImageListLView.Item(0);
  EXPECT_EQ(it->Caption(), L"wide");
  EXPECT_EQ(it->SubItem(0), L"PNG");
  EXPECT_EQ(it->SubItem(1), L"100x50");
  EXPECT_EQ(it->SubItem(2), L"TrueColor");
  EXPECT_EQ(it->SubItem(3), L"100%");
  EXPECT_EQ(form->ImageListLView.Item(2)->SubItem(0), L"JPG");
  EXPECT_EQ(form->StatusBar.PanelText(2), L"image: 3");
  EXPECT_EQ(it->ImageIndex(), -1);
  EXPECT_EQ(form->ItemHint(0), L"wide.PNG\r\n100x50\r\nTrue Color");

  // Thumbnail view: one thumbnail per entry, in order, drawn into the centred rectangle.
  form->S5->Click();
  EXPECT_EQ(form->ImageListLView.ViewStyle(), TViewStyle::vsIcon);
  ASSERT_EQ(form->ImageListImgList.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form->ImageListLView.Item(i)->ImageIndex(), i);
  auto pixel = [&](int index, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, 64, 64);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    ImageList_Draw(form->ImageListImgList.Handle(), index, dc, 0, 0, ILD_NORMAL);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
    return c;
  };
  // 100 x 50 into 64: rows 16..47 hold the picture (0, 16, 63, 48), the rest is the list colour.
  EXPECT_EQ(pixel(0, 32, 15), RGB(255, 255, 255));
  EXPECT_EQ(pixel(0, 32, 16), RGB(255, 0, 0));
  EXPECT_EQ(pixel(0, 32, 47), RGB(255, 0, 0));
  EXPECT_EQ(pixel(0, 32, 48), RGB(255, 255, 255));
  EXPECT_EQ(pixel(1, 15, 32), RGB(255, 255, 255));
  EXPECT_EQ(pixel(1, 16, 32), RGB(0, 0, 255));
  EXPECT_EQ(pixel(2, 0, 0), RGB(0, 255, 0));

  // Zoom: a 200 % entry's view is twice its size.
  Select(0);
  EXPECT_EQ(form->DisplayedIndex, 0);
  EXPECT_TRUE(form->Image1.Visible());
  EXPECT_EQ(form->Image1.Width(), 100);
  form->SetZoomOfSelected(200);
  EXPECT_EQ(form->Image1.Width(), 200);
  EXPECT_EQ(form->Image1.Height(), 100);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(3), L"200%");
  EXPECT_EQ(form->ImageListImgList.Count(), 3);
  form->Detail1->Click();
  EXPECT_EQ(form->ImageListLView.Item(1)->ImageIndex(), -1);
}

// A one-pixel black and white checkerboard of W x H in the given depth (1 or 24 bits).
std::unique_ptr<TDwDIB> Checkerboard(int w, int h, TPixelFormat format) {
  TBitmap bmp;
  bmp.SetPixelFormat(format);
  bmp.SetSize(w, h);
  if (format == TPixelFormat::pf1bit) bmp.SetColorTable({RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp.Canvas().SetPixels(x, y, (x + y) % 2 ? clWhite : clBlack);
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&bmp);
  return dib;
}

TEST_F(MainTest, ThumbnailsOfFineDetailShowItsMeanColour) {
  // Half black, half white: a 2:1 and an odd reduction give greys near 255 / 2
  // (sampled, they would be black or white).
  form->AppendImage(Checkerboard(128, 128, TPixelFormat::pf24bit), L"even", 0);
  form->AppendImage(Checkerboard(150, 150, TPixelFormat::pf1bit), L"odd", 0);
  ASSERT_EQ(form->Store[1].Image->BitCount(), 1);
  form->S5->Click();
  ASSERT_EQ(form->ImageListImgList.Count(), 2);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, 64, 64);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    ImageList_Draw(form->ImageListImgList.Handle(), index, dc, 0, 0, ILD_NORMAL);
    int off = 0;
    for (int y = 0; y < 63; ++y)
      for (int x = 0; x < 63; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c) || GetRValue(c) < 96 || GetRValue(c) > 160)
          ++off;
      }
    EXPECT_EQ(off, 0);
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
  }
}

TEST_F(MainTest, SelectionShapeTargetRectangleAndCrop) {
  form->AppendImage(SolidPicture(120, 100, RGB(10, 20, 30)), L"a", 0);
  form->AppendImage(SolidPicture(40, 40, RGB(10, 20, 30)), L"b", 0);
  Select(0);
  MainForm->Store[0].Scale = 200;
  form->ShowCurrentImage();
  form->SelRect = RECT{10, 20, 19, 29};
  form->SelValid = true;
  form->SelSerial = MainForm->Store[0].Serial;
  form->UpdateSelShape();
  EXPECT_EQ(form->Shape1.Left(), 20);
  EXPECT_EQ(form->Shape1.Top(), 40);
  EXPECT_EQ(form->Shape1.Width(), 20);
  EXPECT_EQ(form->Shape1.Height(), 20);
  RECT t = form->GetTargetRect(0);
  EXPECT_EQ(t.left, 10);
  EXPECT_EQ(t.bottom, 29);
  RECT whole = form->GetTargetRect(1);
  EXPECT_EQ(whole.right, 39);
  // The selection belongs to the entry, not to its index: after the entries
  // trade places, index 0 no longer has a selection.
  std::swap(MainForm->Store[0], MainForm->Store[1]);
  RECT other = form->GetTargetRect(0);
  EXPECT_EQ(other.right, 39);
  std::swap(MainForm->Store[0], MainForm->Store[1]);

  // Crop to the selection: size follows, and the entry counts as unsaved.
  MainForm->Store[0].Saved = 1;
  form->CropDisplayedToSelection();
  EXPECT_EQ(MainForm->Store[0].Image->Width(), 10);
  EXPECT_EQ(MainForm->Store[0].Image->Height(), 10);
  EXPECT_EQ(MainForm->Store[0].Saved, 0);
  EXPECT_FALSE(form->SelValid);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(1), L"10x10");
  EXPECT_EQ(form->Image1.Width(), 20);
}

TEST_F(MainTest, ZeroScaleGivesNoSizeAndNoDivision) {
  form->AppendImage(SolidPicture(30, 30, RGB(1, 2, 3)), L"z", 0);
  Select(0);
  MainForm->Store[0].Scale = 0;
  form->ShowCurrentImage();
  EXPECT_EQ(form->Image1.Width(), 0);
  form->MouseMode = 0;
  SendMessageW(form->ImageViewScrollBox.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
  SendMessageW(form->ImageViewScrollBox.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
  EXPECT_FALSE(form->ImageMouseDown);
}

TEST_F(MainTest, IndexCounterSkipsExistingFilesAndStops) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  MainForm->Settings.Format.SaveDir = dir;
  MainForm->Settings.Format.SaveDefault = 0;
  MainForm->Settings.Capture.ImgNameFormat = L"'cap'%I";
  for (int n : {7, 9})
    CloseHandle(CreateFileW((dir + L"cap" + std::to_wstring(n) + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
  MainForm->Settings.Capture.DeltaIndex = 2;
  MainForm->Settings.Capture.SkipExistIndex = false;
  form->IndexCounter = 5;
  form->AdvanceIndexCounter();
  EXPECT_EQ(form->IndexCounter, 7);
  MainForm->Settings.Capture.SkipExistIndex = true;
  form->IndexCounter = 5;
  form->AdvanceIndexCounter();
  EXPECT_EQ(form->IndexCounter, 11);
  EXPECT_EQ(form->SpinEdit1.Value(), 11);
  // A pattern without the counter (or a step of 0) must not loop forever.
  MainForm->Settings.Capture.ImgNameFormat = L"'cap7'";
  form->IndexCounter = 1;
  form->SkipExistingIndex();
  EXPECT_EQ(form->IndexCounter, 3);
  MainForm->Settings.Capture.DeltaIndex = 0;
  form->SkipExistingIndex();
  EXPECT_EQ(form->IndexCounter, 3);
  MainForm->Settings.Capture.DeltaIndex = 1;
  MainForm->Settings.Capture.SkipExistIndex = false;
  MainForm->Settings.Format.SaveDir = ProgDir;
}

// A new entry never takes the name of a file already in the save folder (of
// an earlier session, say), whatever SkipExistIndex says; the folder may be
// given without its separator.
TEST_F(MainTest, NewEntriesSkipNamesOfExistingFiles) {
  const TempDir temp;
  const std::wstring dir = temp.Path().wstring();
  MainForm->Settings.Format.SaveDir = dir;  // no separator at the end
  MainForm->Settings.Format.SaveDefault = 0;
  MainForm->Settings.Capture.SkipExistIndex = false;
  MainForm->Settings.Capture.DeltaIndex = 1;
  MainForm->Settings.Capture.ImgNameFormat = L"'Image'%I";
  for (int n : {1, 2})
    CloseHandle(CreateFileW((dir + L"\\Image" + std::to_wstring(n) + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
  form->IndexCounter = 1;
  ASSERT_TRUE(form->AddNewEntry(SolidPicture(4, 4, RGB(1, 2, 3))));
  EXPECT_EQ(form->Store[form->Store.Count() - 1].Name, L"Image3");
  EXPECT_EQ(form->IndexCounter, 4);
  MainForm->Settings.Format.SaveDir = ProgDir;
}

// A negative step counts down, and with SkipExistIndex on it steps down past
// the names of files that exist; the counter stays within its range at 0.
TEST_F(MainTest, NegativeStepCountsDownPastExistingFiles) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  MainForm->Settings.Format.SaveDir = dir;
  MainForm->Settings.Format.SaveDefault = 0;
  MainForm->Settings.Capture.ImgNameFormat = L"'cap'%I";
  for (int n : {4, 3})
    CloseHandle(CreateFileW((dir + L"cap" + std::to_wstring(n) + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
  MainForm->Settings.Capture.DeltaIndex = -1;
  struct Case {
    bool Skip;
    int32_t From, Want;
  };
  for (const Case& c : {Case{false, 5, 4}, Case{true, 5, 2}, Case{true, 6, 5}, Case{false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.From) + (c.Skip ? " skipping" : ""));
    MainForm->Settings.Capture.SkipExistIndex = c.Skip;
    form->IndexCounter = c.From;
    form->AdvanceIndexCounter();
    EXPECT_EQ(form->IndexCounter, c.Want);
    EXPECT_EQ(form->SpinEdit1.Value(), c.Want);
  }
  MainForm->Settings.Capture.DeltaIndex = 1;
  MainForm->Settings.Capture.SkipExistIndex = false;
  MainForm->Settings.Format.SaveDir = ProgDir;
  form->IndexCounter = 1;
}

// The counter moves in 64 bits and stays within its range at the top.
TEST_F(MainTest, IndexCounterDoesNotWrapAtTheTop) {
  MainForm->Settings.Capture.SkipExistIndex = false;
  MainForm->Settings.Capture.DeltaIndex = 1000000000;
  form->IndexCounter = 99999999;
  form->AdvanceIndexCounter();
  EXPECT_EQ(form->IndexCounter, 100000000);
  EXPECT_EQ(form->SpinEdit1.Value(), 100000000);
  form->AdvanceIndexCounter();
  EXPECT_EQ(form->IndexCounter, 100000000);
  MainForm->Settings.Capture.DeltaIndex = 1;
  form->IndexCounter = 1;
}

TEST_F(MainTest, CloseMinimisesOrEndsAsCloseButtonSays) {
  form->HandleNeeded();
  // A save writes the settings file, which no step before the last one writes.
  auto saves = [&] { return Exists(settings.Name()) ? 1 : 0; };
  MainForm->Settings.App.CloseButton = false;
  form->Close();
  EXPECT_TRUE(GetApplication()->Minimized());
  EXPECT_EQ(saves(), 0);
  GetApplication()->Restore();
  EXPECT_FALSE(GetApplication()->Minimized());

  // Exit with an unsaved picture asks first: No keeps the program running.
  form->AppendImage(SolidPicture(8, 8, 0), L"n", 0);
  MainForm->Store[0].Saved = 0;
  std::vector<std::wstring> asked;
  int answer = IDNO;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    asked.push_back(text);
    return answer;
  };
  form->FileExit1->Execute();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], L"保存していない画像がありますが、終了してもよろしいですか？");
  EXPECT_EQ(saves(), 0);
  EXPECT_FALSE(Exiting);
  // Closing by the title bar with CloseButton off only minimises again, without asking.
  form->Close();
  EXPECT_EQ(asked.size(), 1u);
  GetApplication()->Restore();
  // Yes ends the program: the settings are saved.
  answer = IDYES;
  form->FileExit1->Execute();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(saves(), 1);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the loop would end now
  MainForm->Settings.App.CloseButton = true;
}

TEST_F(MainTest, SessionEndSavesAndKeepsHotKeysUntilItIsSure) {
  // A save writes the settings file; the hot keys are released when the first
  // command's key, Ctrl+F1, is free again.
  auto saves = [&] { return Exists(settings.Name()) ? 1 : 0; };
  auto unregisters = [] { return KeyFree(MOD_CONTROL, VK_F1) ? 1 : 0; };
  ASSERT_EQ(saves(), 0);
  ASSERT_EQ(unregisters(), 0);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(unregisters(), 0);
  EXPECT_TRUE(Exiting);
  SendMessageW(form->Handle(), WM_ENDSESSION, FALSE, 0);  // another program cancelled the log-off
  EXPECT_FALSE(Exiting);
  EXPECT_EQ(unregisters(), 0);
  SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0);
  SendMessageW(form->Handle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(unregisters(), 1);
  Exiting = false;
}

TEST_F(MainTest, ToolBarsControlBarAndTopMost) {
  for (int i = 0; i < 7; ++i) form->ToolBarItems[static_cast<size_t>(i)]->Click();
  EXPECT_FALSE(form->ControlBar.Visible());
  form->ToolBarItems[3]->Click();
  EXPECT_TRUE(form->ControlBar.Visible());
  EXPECT_TRUE(form->ToolBars[3].Visible());
  // Opening the menu ticks the items by visibility.
  form->T1->Click();
  EXPECT_TRUE(form->ToolBarItems[3]->Checked());
  EXPECT_FALSE(form->ToolBarItems[0]->Checked());
  form->ViewTopMost->Execute();
  EXPECT_TRUE(form->ViewTopMost->Checked());
  EXPECT_TRUE(GetWindowLongW(GetApplication()->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  form->ViewTopMost->Execute();
  EXPECT_FALSE(GetWindowLongW(GetApplication()->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The image-processing bar carries its caption as its window text; the view
// menu and the control bar's pop-up name every bar.
TEST_F(MainTest, ToolBarCaptionsAndTheirMenuItems) {
  wchar_t text[64] = {};
  GetWindowTextW(form->ToolBars[1].Handle(), text, 64);
  EXPECT_STREQ(text, L"画像加工ツールバー");
  const wchar_t* const items[7] = {L"ファイル(&F)",       L"画像加工(&E)",   L"取り込み(&C)",        L"設定(&O)",
                                   L"イメージリスト(&I)", L"描画ツール(&P)", L"インデックスカウンタ"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(form->ToolBarItems[i]->Caption(), items[i]) << i;
    EXPECT_EQ(form->ToolBarPopupItems[i]->Caption(), items[i]) << i;
  }
}

// Every command of the menus, the tool bars and the pop-up menus runs a
// handler as soon as the window exists: none waits for other code to wire it.
TEST_F(MainTest, EveryCommandRunsAHandlerFromTheStart) {
  MainForm->Settings.App.ExtApps = {{L"One", L"C:\\one.exe", L"%F"}};  // the external-application menus hold an item
  form->UpdateExtAppMenus();
  std::vector<std::wstring> idle;
  std::function<void(const TMenuItem&, const std::wstring&)> walk = [&](const TMenuItem& menu,
                                                                        const std::wstring& path) {
    for (int i = 0; i < menu.Count(); ++i) {
      const TMenuItem* it = menu.Items(i);
      if (it->Caption() == L"-") continue;
      const std::wstring name = path + L"/" + (it->Action() ? it->Action()->Name : it->Caption());
      if (it->Count() > 0) {
        walk(*it, name);
        continue;
      }
      if (!(it->Action() ? static_cast<bool>(it->Action()->OnExecute) : static_cast<bool>(it->OnClick)))
        idle.push_back(name);
    }
  };
  walk(form->MainMenu1.Items, L"menu");
  walk(form->ImageListPopupMenu.Items, L"list pop-up");
  walk(form->PopupMenu2.Items, L"picture pop-up");
  walk(form->PopupMenu3.Items, L"tray");
  walk(form->PopupMenu4.Items, L"control bar");
  walk(form->ExtAppPopupMenu.Items, L"send button");
  for (size_t b = 0; b < form->ToolBars.size(); ++b)
    for (int i = 0; i < form->ToolBars[b].ButtonCount(); ++i) {
      const TToolButton* button = form->ToolBars[b].Buttons(i);
      if (button->Style() == TToolButtonStyle::tbsSeparator) continue;
      if (!(button->Action() ? static_cast<bool>(button->Action()->OnExecute) : static_cast<bool>(button->OnClick)))
        idle.push_back(L"tool bar " + std::to_wstring(b + 1) + L" button " + std::to_wstring(i));
    }
  std::wstring list;
  for (const std::wstring& n : idle) list += n + L"\n";
  EXPECT_TRUE(idle.empty()) << rtl::WideToUtf8(list);
}

// A settings file with AllowMultipleInstance on: the window closes the
// single-instance mutex as it applies the file, so that further instances may start.
TEST(MainSettingsFile, AllowMultipleInstanceReleasesTheInstanceMutex) {
  const TTestSettingsFile settings;
  WriteBytes(settings.Name(), std::string("[General]\r\nAllowMultipleInstance=true\r\n"));
  const std::wstring name = L"RavelinTestLock" + std::to_wstring(GetCurrentProcessId());
  InstanceMutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(InstanceMutex, nullptr);
  GetApplication()->Initialize();
  auto form = std::make_unique<TMainForm>();
  EXPECT_EQ(InstanceMutex, nullptr);
  const HANDLE again = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_EQ(again, nullptr) << "the mutex is still held";
  if (again) CloseHandle(again);
  if (InstanceMutex) CloseHandle(InstanceMutex);
  InstanceMutex = nullptr;
  form.reset();
  GetApplication()->ProcessMessages();
}

// Every number of the settings file at the ends of its 32-bit range: the
// window starts, shows its list as thumbnails with a picture in it, and its
// capture menu and tool bar follow the commands, without a crash.
TEST(MainSettingsFile, ExtremeStoredNumbersLeaveTheWindowWorking) {
  for (const char* value : {"-2147483648", "2147483647", "-1", "0"}) {
    SCOPED_TRACE(value);
    const TTestSettingsFile settings;
    TCaptureOptions c;
    TFormatOptions f;
    TAppOptions a;
    std::string text;
    std::wstring section;
    for (const TSettingRow& r : SettingsTable({c, f, a})) {
      if (r.Kind != TSettingKind::Int) continue;
      if (r.Section != section) {
        section = r.Section;
        text += "[" + rtl::WideToUtf8(section) + "]\r\n";
      }
      text += rtl::WideToUtf8(r.Key) + "=" + value + "\r\n";
    }
    text += "[ImageList]\r\nThumbnail=true\r\n";
    WriteBytes(settings.Name(), text);
    GetApplication()->Initialize();
    auto form = std::make_unique<TMainForm>();
    form->Show();
    GetApplication()->ProcessMessages();
    EXPECT_TRUE(IsWindow(form->Handle()));
    form->AppendImage(SolidPicture(40, 30, RGB(10, 20, 30)), L"pic", 0);
    form->ImageListLView.Item(0)->SetSelected(true);
    GetApplication()->ProcessMessages();
    EXPECT_EQ(form->Store.Count(), 1);
    EXPECT_EQ(form->ImageListLView.Count(), 1);
    // The settings dialogs show them and take OK.
    int shown = 0;
    ModalFormHook = [&](TForm& f) {
      ++shown;
      if (auto* d = dynamic_cast<TPagesDlg1*>(&f)) d->OKBtn.Click();
      if (auto* d = dynamic_cast<TDXOptionDlg*>(&f)) d->OKBtn.Click();
    };
    form->OptionCapture->Execute();
    form->OptionSpecial->Execute();
    ModalFormHook = nullptr;
    EXPECT_EQ(shown, 2);
    form->OptionConfig->Execute();
    ASSERT_NE(PagesDlg, nullptr);
    PagesDlg->OKBtn.Click();
    GetApplication()->ProcessMessages();
    EXPECT_TRUE(IsWindow(form->Handle()));
    form.reset();
    GetApplication()->ProcessMessages();
  }
}

// The snapshot grabs the foreground window for methods 6 and 7 (only the low
// seven bits of the method count) and the desktop for any other stored method.
TEST_F(MainTest, SnapshotTakesTheDesktopForAnyOtherMethod) {
  form->Show();
  SetForegroundWindow(form->Handle());
  GetApplication()->ProcessMessages();
  TCaptureOptions& c = MainForm->Settings.Capture;
  const TCaptureSet saved = c.DXCaptureSet;
  const bool savedSnap = c.DirectXSnap;
  c.DirectXSnap = true;
  c.DXCaptureSet.OutPut = coImageList;
  c.DXCaptureSet.Color = 0;
  RECT desk, fore;
  GetWindowRect(GetDesktopWindow(), &desk);
  for (int method : {0, 1, 2, 5, 9, 10, 127, 130, 134}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(GetForegroundWindow(), form->Handle());
    GetWindowRect(GetForegroundWindow(), &fore);
    const RECT& want = (method & 0x7F) == 6 ? fore : desk;
    c.DXCaptureSet.Method = static_cast<uint8_t>(method);
    const int before = form->Store.Count();
    form->DirectXCaptureExecute();
    GetApplication()->ProcessMessages();
    ASSERT_EQ(form->Store.Count(), before + 1);
    EXPECT_EQ(form->Store[before].Image->Width(), want.right - want.left);
    EXPECT_EQ(form->Store[before].Image->Height(), want.bottom - want.top);
  }
  c.DXCaptureSet = saved;
  c.DirectXSnap = savedSnap;
}

TEST_F(MainTest, HotKeyClicksTheCaptureItem) {
  int clicks = 0;
  form->C1->Items(3)->SetEnabled(true);
  form->C1->Items(3)->OnClick = [&](TObject*) { ++clicks; };
  SendMessageW(form->Handle(), WM_HOTKEY, 3, 0);
  EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {
TEST_F(MainTest, AReducedViewShowsTheMeanColourOfFineDetail) {
  // Half black, half white: at 50 % and 25 % every shown pixel is a grey near
  // 255 / 2 (sampled, all would be black or all white).
  form->AppendImage(Checkerboard(240, 180, TPixelFormat::pf24bit), L"board", 0);
  Select(0);
  for (int zoom : {50, 25}) {
    SCOPED_TRACE(zoom);
    form->SetZoomOfSelected(zoom);
    ASSERT_EQ(form->Image1.Width(), 240 * zoom / 100);
    TBitmap shown;
    shown.SetPixelFormat(TPixelFormat::pf24bit);
    shown.SetSize(form->Image1.Width(), form->Image1.Height());
    form->Image1.Paint(shown.Canvas().Handle());
    GdiFlush();
    int off = 0;
    for (int y = 0; y < shown.Height(); ++y)
      for (int x = 0; x < shown.Width(); ++x) {
        const COLORREF c = GetPixel(shown.Canvas().Handle(), x, y);
        if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c) || GetRValue(c) < 96 || GetRValue(c) > 160)
          ++off;
      }
    EXPECT_EQ(off, 0);
  }
  // At 200 % the pixels stay sharp.
  form->SetZoomOfSelected(200);
  TBitmap big;
  big.SetPixelFormat(TPixelFormat::pf24bit);
  big.SetSize(480, 360);
  form->Image1.Paint(big.Canvas().Handle());
  GdiFlush();
  EXPECT_EQ(GetPixel(big.Canvas().Handle(), 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(big.Canvas().Handle(), 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(big.Canvas().Handle(), 2, 0), RGB(255, 255, 255));
}
}  // namespace
