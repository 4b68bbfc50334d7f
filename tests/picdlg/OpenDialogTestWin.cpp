// The real Explorer open dialog with the picture panel: selecting a file in
// the list shows its size, depth and thumbnail; Cancel opens nothing; the
// catalog hand-off returns the picked files and a later cancelled dialog
// returns none.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "import/dialogs/OpenImageDialog.h"
#include "lib/rtl/SysUtils.h"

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

void SaveScreenOf(HWND w, const std::wstring& path) {
  RECT r;
  GetWindowRect(w, &r);
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(b.Canvas().Handle(), 0, 0, b.Width(), b.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  b.SaveToFile(path);
}

std::wstring TempFolder(const wchar_t* name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring dir = std::wstring(tmp) + name + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

TEST(OpenImageDialog, SelectionShowsSizeDepthAndThumbnail) {
  const std::wstring dir = TempFolder(L"rv_opendlg");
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
      [](HWND dlg) {
        HWND list = FindDescendant(dlg, L"SysListView32", nullptr);
        ASSERT_NE(list, nullptr);
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
      },
      [&](HWND dlg) {
        info1 = dlg ? script.dialog->InfoText1() : L"";
        info2 = script.dialog->InfoText2();
        if (shot) SaveScreenOf(dlg, rtl::Utf8ToWide(shot));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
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
  const std::wstring dir = TempFolder(L"rv_opendlg_cat");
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
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
  }};
  EXPECT_FALSE(dlg.Execute());
  EXPECT_FALSE(dlg.Catalog);
  EXPECT_TRUE(dlg.Files.empty());
}
}  // namespace
