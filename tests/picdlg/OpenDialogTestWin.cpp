// The real Explorer open dialog with the picture panel: selecting a file in
// the list shows its size, depth and thumbnail; Cancel opens nothing; the
// catalog hand-off returns the picked files and a later cancelled dialog
// returns none.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/RVGraphicFmts.h"
#include "TempDir.h"
#include "import/dialogs/OpenImageDialog.h"
#include "lib/ui/Application.h"
#include "lib/ui/Forms.h"
#include "lib/rtl/SysUtils.h"
#include "tests/gfx/PnmFile.h"
#include "tests/picdlg/AddressSpace.h"
#include "tests/picdlg/QuadrantPng.h"
#include "tests/ui/WindowShot.h"

namespace {
struct Script {
  TOpenImageDialog* dialog = nullptr;
  int step = 0;
  std::vector<std::function<void(HWND dlg)>> steps;
} script;

void CALLBACK Step(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = script.dialog->DialogWindow();
  if (!dlg || script.step >= static_cast<int>(script.steps.size())) {
    KillTimer(nullptr, id);
    return;
  }
  script.steps[static_cast<size_t>(script.step++)](dlg);
}

struct FindQuery {
  const wchar_t *cls, *text;
  HWND found;
};

BOOL CALLBACK FindProc(HWND w, LPARAM lp) {
  auto* q = reinterpret_cast<FindQuery*>(lp);
  wchar_t c[64] = {}, t[128] = {};
  GetClassNameW(w, c, 64);
  GetWindowTextW(w, t, 128);
  if ((!q->cls || lstrcmpiW(c, q->cls) == 0) && (!q->text || lstrcmpW(t, q->text) == 0)) {
    q->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindDescendant(HWND root, const wchar_t* cls, const wchar_t* text) {
  FindQuery q{cls, text, nullptr};
  EnumChildWindows(root, FindProc, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

// A script step: the first file of the dialog's list becomes selected and
// focused, as a click on it does.
void SelectFirstFile(HWND dlg) {
  HWND list = FindDescendant(dlg, L"SysListView32", nullptr);
  ASSERT_NE(list, nullptr);
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
}

TEST(OpenImageDialog, SelectionShowsSizeDepthAndThumbnail) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(640, 480);
    b.Canvas().Brush.SetColor(clRed);
    b.Canvas().FillRect(RECT{0, 0, 640, 480});
    b.Canvas().Brush.SetColor(clBlue);
    b.Canvas().FillRect(RECT{0, 0, 320, 240});
    b.SaveToFile(dir + L"pic.bmp");
  }
  TOpenImageDialog dlg;
  dlg.Filter = L"BMP|*.bmp";
  dlg.InitialDir = dir;
  dlg.MultiSelect = true;
  std::wstring info1, info2;
  const char* shot = std::getenv("RV_SCREENSHOT");
  script = Script{&dlg, 0, {}};
  script.steps = {
      SelectFirstFile,
      [&](HWND dlg) {
        info1 = dlg ? script.dialog->InfoText1() : L"";
        info2 = script.dialog->InfoText2();
        if (shot) SaveScreenOf(dlg, rtl::Utf8ToWide(shot));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      },
  };
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 400, Step); };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.LastError, 0u);
  EXPECT_EQ(info1, L"Width:640  Height:480");
  EXPECT_EQ(info2, L"24 Bit Per Pixel (16Milion Colors)");
  EXPECT_FALSE(dlg.Catalog);
  EXPECT_TRUE(dlg.Files.empty());
}

TEST(OpenImageDialog, CatalogHandOffThenACancelledDialogOpensNothing) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  TOpenImageDialog dlg;
  dlg.Filter = L"All|*.*";
  dlg.InitialDir = dir;
  dlg.MultiSelect = true;
  dlg.TakeTurns = true;
  std::wstring catalogFolder;
  bool hiddenWhileOpen = false;
  dlg.RunCatalog = [&](TOpenImageDialog& d, const std::wstring& folder, std::vector<std::wstring>& files) {
    catalogFolder = folder;
    hiddenWhileOpen = !IsWindowVisible(d.DialogWindow());
    files = {folder + L"b.png", folder + L"a.bmp"};
    return true;
  };
  script = Script{&dlg, 0, {}};
  script.steps = {[](HWND dlg) {
    HWND button = FindDescendant(dlg, L"Button", L"C&atalog");
    ASSERT_NE(button, nullptr);
    SendMessageW(button, BM_CLICK, 0, 0);
  }};
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 300, Step); };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(dlg.Catalog);
  EXPECT_TRUE(hiddenWhileOpen);
  EXPECT_EQ(lstrcmpiW(catalogFolder.c_str(), dir.c_str()), 0) << rtl::WideToUtf8(catalogFolder);
  ASSERT_EQ(dlg.Files.size(), 2u);
  EXPECT_EQ(dlg.Files[0], catalogFolder + L"b.png");
  EXPECT_EQ(dlg.Files[1], catalogFolder + L"a.bmp");

  // The next dialog, cancelled, brings back nothing of the earlier pick.
  script = Script{&dlg, 0, {}};
  script.steps = {[](HWND dlg) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
  }};
  EXPECT_FALSE(dlg.Execute());
  EXPECT_FALSE(dlg.Catalog);
  EXPECT_TRUE(dlg.Files.empty());
}
}  // namespace

namespace {
// What the details window showed, read while it is open.
struct DetailsSeen {
  bool shown = false;
  std::wstring currentFolderBefore, currentFolderAfter;
  std::wstring caption, ver, compression, dim, ppi, diskId, path, size, date, imgFmt, bits;
  std::wstring currentFolderWhileOpen;
};

void WritePicture(const std::wstring& path) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(640, 480);
  b.Canvas().Brush.SetColor(RGB(30, 140, 220));
  b.Canvas().FillRect(RECT{0, 0, 640, 480});
  b.SaveToFile(path);
}

std::wstring CurrentFolder() {
  wchar_t buf[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, buf);
  return buf;
}

// Opens the dialog on Dir, selects the first file, presses Details... and
// records the details window.
DetailsSeen RunDetails(TOpenImageDialog& dlg, const std::wstring& dir, const char* shot) {
  DetailsSeen seen;
  dlg.Filter = L"BMP|*.bmp";
  dlg.InitialDir = dir;
  ModalFormHook = [&](TForm& form) {
    auto* d = dynamic_cast<TDetailDlg*>(&form);
    if (!d) return;
    seen.shown = true;
    for (int i = 0; i < 20; ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    UpdateWindow(d->Handle());
    seen.caption = d->Caption();
    seen.ver = d->LB_Ver.Caption();
    seen.compression = d->LB_CmpsRange.Caption();
    seen.dim = d->LB_Dim.Caption();
    seen.ppi = d->LB_PPI.Caption();
    seen.diskId = d->LB_DiskID.Caption();
    seen.path = d->LB_Path.Caption();
    seen.size = d->LB_FileSize.Caption();
    seen.date = d->LB_FileDate.Caption();
    seen.imgFmt = d->LB_ImgFmt.Caption();
    seen.bits = d->LB_Bits.Caption();
    seen.currentFolderWhileOpen = CurrentFolder();
    if (shot) SaveScreenOf(d->Handle(), rtl::Utf8ToWide(shot));
    SendMessageW(d->OKButton.Handle(), BM_CLICK, 0, 0);
  };
  script = Script{&dlg, 0, {}};
  script.steps = {
      SelectFirstFile,
      [&seen](HWND dlg) {
        HWND button = FindDescendant(dlg, L"Button", L"Details...");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(IsWindowEnabled(button));
        seen.currentFolderBefore = CurrentFolder();
        SendMessageW(button, BM_CLICK, 0, 0);
        seen.currentFolderAfter = CurrentFolder();
      },
      [](HWND dlg) {
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      },
  };
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 400, Step); };
  EXPECT_FALSE(dlg.Execute());
  ModalFormHook = nullptr;
  return seen;
}

TEST(OpenImageDialog, DetailsShowTheFileThePictureAndTheCallersTexts) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  const std::wstring file = dir + L"detail.bmp";
  WritePicture(file);
  TOpenImageDialog dlg;
  int asked = 0;
  dlg.OnDetailClick = [&](TImageInfo& info) {
    ++asked;
    EXPECT_TRUE(info.Version.empty());  // handed over cleared
    info.Version = L"3.0";
    info.Compression = L"RLE8";
  };
  const DetailsSeen seen = RunDetails(dlg, dir, std::getenv("RV_SCREENSHOT_DETAILS"));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(seen.caption, L"Details...[detail.bmp]");
  EXPECT_EQ(seen.ver, L"3.0");
  EXPECT_EQ(seen.compression, L"RLE8");
  EXPECT_EQ(seen.dim, L"640 x 480 pixels");
  // 96 pixels per inch is 37.8 per centimetre.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (dpi == 96) {
    EXPECT_EQ(seen.ppi, L"38");
  }
  EXPECT_EQ(lstrcmpiW(seen.path.c_str(), dir.c_str()), 0) << rtl::WideToUtf8(seen.path);
  // 54-byte headers and 640 x 480 x 3 bytes of pixels.
  EXPECT_EQ(seen.size, L"921,654 byte");
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t today[16];
  swprintf(today, 16, L"%04u/%02u/%02u", now.wYear, now.wMonth, now.wDay);
  EXPECT_EQ(seen.date, today);
  wchar_t volume[MAX_PATH + 1] = {};
  const std::wstring root = dir.substr(0, 3);
  if (GetVolumeInformationW(root.c_str(), volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
    EXPECT_EQ(seen.diskId, volume);
  }
  EXPECT_EQ(seen.imgFmt, L"");
  EXPECT_EQ(seen.bits, L"0");
  // Asking for the volume leaves the process's current folder alone.
  EXPECT_FALSE(seen.currentFolderBefore.empty());
  EXPECT_EQ(seen.currentFolderWhileOpen, seen.currentFolderBefore);
  EXPECT_EQ(seen.currentFolderAfter, seen.currentFolderBefore);
}

TEST(OpenImageDialog, DetailsWithoutAHandlerOpenNothing) {
  // The main window gives no format texts: its Details button shows no window.
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  WritePicture(dir + L"plain.bmp");
  TOpenImageDialog dlg;
  const DetailsSeen seen = RunDetails(dlg, dir, nullptr);
  EXPECT_FALSE(seen.shown) << "a details window opened: " << rtl::WideToUtf8(seen.caption);
  EXPECT_EQ(seen.currentFolderAfter, seen.currentFolderBefore);
  // The picked file stays loaded: the button is there, it only opens nothing.
  EXPECT_EQ(dlg.Picture.Width(), 640);
}
}  // namespace

namespace {
TEST(OpenImageDialog, BrowsePreviewsLiveAsLongAsTheDialog) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  WritePicture(dir + L"wide.bmp");
  HWND preview = nullptr;
  {
    TOpenImageDialog dlg;
    dlg.Filter = L"BMP|*.bmp";
    dlg.InitialDir = dir;
    script = Script{&dlg, 0, {}};
    script.steps = {
        SelectFirstFile,
        [&preview](HWND dlg) {
          HWND button = FindDescendant(dlg, L"Button", L"&Browse");
          ASSERT_NE(button, nullptr);
          SendMessageW(button, BM_CLICK, 0, 0);
          preview = FindWindowW(L"TPreviewForm", L"WIDE.BMP (640x480)");
          PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        },
    };
    dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 400, Step); };
    EXPECT_FALSE(dlg.Execute());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(IsWindowVisible(preview));
  }
  EXPECT_FALSE(IsWindow(preview));
}
}  // namespace

namespace {
std::wstring PicdlgData(const char* name) { return rtl::Utf8ToWide(std::string(RV_TEST_DATA) + "/picdlg/" + name); }

// The screen's pixels under Window, as 0xRRGGBB, top row first.
std::vector<uint32_t> ScreenPixels(HWND window, int& w, int& h) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(window, &r);
  w = r.right - r.left;
  h = r.bottom - r.top;
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(b.Canvas().Handle(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  std::vector<uint32_t> px;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x)
      px.push_back(uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]);
  }
  return px;
}

// Run-length coded BMP files, the program's own ".rle" files among them, and
// a palette picture twice the preview's width: the panel gives the size and
// depth of each, and its preview shows the picture: each pixel of the RLE
// files as ImageMagick reads it (the 98-pixel-wide pictures fill the 98 x 84
// preview's width unscaled, centred at top 22), the checkerboard of single
// black and white pixels as its mean grey.
TEST(OpenImageDialog, RunLengthCodedAndPalettePicturesArePreviewed) {
  SetupPictureFormats(TFormatOptions{});
  const struct {
    const char* file;
    const wchar_t* info1;
    const wchar_t* info2;
    const char* reference;  // else: the mean grey of a black and white checkerboard
    RECT drawn;             // in the preview (the paint box less its 3-pixel border)
  } cases[] = {
      {"rle8_98.bmp", L"Width: 98  Height: 40", L"8 Bit Per Pixel (256 Colors)", "rle8_98.ppm", {0, 22, 98, 62}},
      {"rle4_98.rle", L"Width: 98  Height: 40", L"4 Bit Per Pixel (16 Colors)", "rle4_98.ppm", {0, 22, 98, 62}},
      // Halved by the box filter to 98 x 98, then fitted to 84 x 84.
      {"checker196.gif", L"Width:196  Height:196", L"", nullptr, {7, 0, 91, 84}},
  };
  const char* shot = std::getenv("RV_SCREENSHOT_OPEN_PREVIEWS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TempDir temp;
    const std::wstring dir = temp.Dir();
    const std::wstring name = rtl::Utf8ToWide(c.file);
    ASSERT_TRUE(CopyFileW(PicdlgData(c.file).c_str(), (dir + name).c_str(), FALSE));
    TOpenImageDialog dlg;
    dlg.Filter = L"Pictures|*.bmp;*.rle;*.gif";
    dlg.InitialDir = dir;
    std::wstring info1, info2;
    std::vector<uint32_t> face;
    int w = 0, h = 0;
    script = Script{&dlg, 0, {}};
    script.steps = {
        SelectFirstFile,
        [&](HWND dlg) {
          info1 = script.dialog->InfoText1();
          info2 = script.dialog->InfoText2();
          HWND box = FindDescendant(dlg, L"TRvControl", nullptr);
          if (box) face = ScreenPixels(box, w, h);
          if (shot) SaveScreenOf(dlg, rtl::Utf8ToWide(shot) + L"_" + name + L".bmp");
          PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        },
    };
    dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 400, Step); };
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(info1, c.info1);
    EXPECT_EQ(info2, c.info2);
    ASSERT_EQ(w, 104);
    ASSERT_EQ(h, 90);
    TPnmPicture ref;
    if (c.reference) {
      ref = ReadPnmFile(std::string(RV_TEST_DATA) + "/picdlg/" + c.reference);
      ASSERT_EQ(ref.Width, c.drawn.right - c.drawn.left);
      ASSERT_EQ(ref.Height, c.drawn.bottom - c.drawn.top);
    }
    int wrong = 0;
    std::string first;
    for (int y = c.drawn.top; y < c.drawn.bottom; ++y)
      for (int x = c.drawn.left; x < c.drawn.right; ++x) {
        const uint32_t got = face[size_t(3 + y) * size_t(w) + size_t(3 + x)];
        bool right = true;
        if (c.reference) {
          right = got == ref.At(x - c.drawn.left, y - c.drawn.top);
        } else {
          for (int shift : {0, 8, 16}) right = right && std::abs(double(got >> shift & 0xFF) - 127.5) < 1.0;
        }
        if (!right && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got);
      }
    EXPECT_EQ(wrong, 0) << "pixels unlike the picture, the first at " << first;
    // Outside the picture the preview's face stays white.
    if (c.drawn.top > 0) {
      EXPECT_EQ(face[size_t(3 + c.drawn.top - 1) * size_t(w) + 3 + 10], 0xFFFFFFu);
    }
  }
}
}  // namespace

namespace {
// A giant picture (675 MB at 24 bits) where the address space holds it once
// but not twice: the panel gives its size and the preview shows it, the
// picture's four quadrants in their colours (15000 x 15000 fitted to 84 x 84
// at (7, 0) in the 98 x 84 preview; the column and row where they meet may mix).
TEST(OpenImageDialog, AGiantPictureIsPreviewedWhereMemoryHoldsItOnce) {
  SetupPictureFormats(TFormatOptions{});
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  ASSERT_TRUE(CopyFileW(picdlgtest::GiantQuadrantPng().c_str(), (dir + L"giant.png").c_str(), FALSE));
  TOpenImageDialog dlg;
  dlg.Filter = L"PNG|*.png";
  dlg.InitialDir = dir;
  std::wstring info1;
  std::vector<uint32_t> face;
  int w = 0, h = 0;
  bool squeezed = false;
  script = Script{&dlg, 0, {}};
  script.steps = {
      SelectFirstFile,
      [&](HWND dlg) {
        squeezed = !picdlgtest::TAddressSpaceSqueeze::CanReserve(size_t{1024} << 20);
        info1 = script.dialog->InfoText1();
        HWND box = FindDescendant(dlg, L"TRvControl", nullptr);
        if (box) face = ScreenPixels(box, w, h);
        if (const char* shot = std::getenv("RV_SCREENSHOT_OPEN_GIANT")) SaveScreenOf(dlg, rtl::Utf8ToWide(shot));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      },
  };
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 400, Step); };
  {
    const picdlgtest::TAddressSpaceSqueeze squeeze(size_t{128} << 20, size_t{720} << 20);
    EXPECT_FALSE(dlg.Execute());
  }
  EXPECT_TRUE(squeezed);
  EXPECT_EQ(info1, L"Width:15000  Height:15000");
  ASSERT_EQ(w, 104);
  ASSERT_EQ(h, 90);
  const struct {
    int x0, y0;
    uint32_t rgb;
  } quadrants[] = {{7, 0, 0xFF0000}, {51, 0, 0x00FF00}, {7, 44, 0x0000FF}, {51, 44, 0xFFFF00}};
  for (const auto& q : quadrants) {
    int wrong = 0;
    for (int y = q.y0; y < q.y0 + 40; ++y)
      for (int x = q.x0; x < q.x0 + 40; ++x) wrong += face[size_t(3 + y) * size_t(w) + size_t(3 + x)] != q.rgb;
    EXPECT_EQ(wrong, 0) << "quadrant at " << q.x0 << "," << q.y0;
  }
  // Left and right of the picture the preview stays white.
  EXPECT_EQ(face[size_t(3 + 40) * size_t(w) + 3 + 3], 0xFFFFFFu);
  EXPECT_EQ(face[size_t(3 + 40) * size_t(w) + 3 + 94], 0xFFFFFFu);
}
}  // namespace
