// Every label and button text of every dialog fits its control. Each static
// and button window of a dialog (on every page, shown or not) is measured with
// the font the control draws with, against the room the control gives its
// text: a static's whole rectangle (its lines wrapped as the control wraps
// them), a push button's face inside its edge, a check box's or radio
// button's width after its box, a group box's frame after the caption's
// indents. A text that needs more room is drawn cut.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/Settings.h"
#include "app/tools/AboutBox.h"
#include "app/tools/ConvForm.h"
#include "app/settings/DXOption.h"
#include "app/tools/ExtApp.h"
#include "app/settings/Option.h"
#include "app/print/PagesDlg.h"
#include "app/tools/RenameForm.h"
#include "app/tools/ResizeForm.h"
#include "app/settings/Setting.h"
#include "import/dialogs/CatalogForm.h"
#include "import/dialogs/DetailDlg.h"
#include "import/dialogs/OpenImageDialog.h"
#include "import/spi/SPIInfoForm.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/ui/WindowShot.h"

namespace {

// The settings the dialogs show: the defaults.
TSettings& TextsSettings() {
  static TSettings settings;
  return settings;
}

// Room the system's controls keep around a text. Measured on the screen under
// Wine: with a 6-pixel digit a check box's text starts 18 pixels in.
constexpr int kPushEdge = 3;     // a push button's edge and focus frame, each side
constexpr int kCheckGlyph = 13;  // a check box's or radio button's box, then half a digit's width,
constexpr int kCheckFocus = 2;   // then the focus frame
constexpr int kGroupIndent = 7;  // a group box caption's indent at either end

std::wstring TextOf(HWND w) {
  wchar_t buf[1024] = {};
  GetWindowTextW(w, buf, 1024);
  return buf;
}

std::wstring ClassOf(HWND w) {
  wchar_t buf[64] = {};
  GetClassNameW(w, buf, 64);
  return buf;
}

// What one window's text needs against what it has, or an empty string when it fits.
std::string CutText(HWND w) {
  const std::wstring cls = ClassOf(w), text = TextOf(w);
  if (text.empty()) return "";
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  RECT client;
  GetClientRect(w, &client);
  const int width = client.right, height = client.bottom;
  HDC dc = GetDC(w);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  // The text's extent on one line (prefix characters as the control shows them).
  auto lineWidth = [&](UINT prefix) {
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | prefix);
    return static_cast<int>(r.right);
  };
  int need = 0, room = 0, needHeight = 0;
  if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
      const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
      const bool oneLine = type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
      RECT r{0, 0, width, 0};
      DrawTextW(dc, text.c_str(), -1, &r,
                DT_CALCRECT | DT_EXPANDTABS | prefix | (oneLine ? DT_SINGLELINE : DT_WORDBREAK));
      need = r.right;
      room = width;
      needHeight = r.bottom;
    }
  } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    const LONG type = style & BS_TYPEMASK;
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    needHeight = tm.tmHeight;
    switch (type) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        need = lineWidth(0);
        room = width - 2 * kPushEdge;
        break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
      case BS_3STATE:
      case BS_AUTO3STATE: {
        INT digit = 0;
        GetCharWidth32W(dc, L'0', L'0', &digit);
        need = lineWidth(0);
        room = width - kCheckGlyph - digit / 2 - kCheckFocus;
        break;
      }
      case BS_GROUPBOX:
        need = lineWidth(0);
        room = width - 2 * kGroupIndent;
        needHeight = 0;  // the caption sits on the frame
        break;
      default: needHeight = 0; break;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  if (need <= room && needHeight <= height) return "";
  return rtl::WideToUtf8(text) + " (" + rtl::WideToUtf8(cls) + "): needs " + std::to_string(need) + "x" +
         std::to_string(needHeight) + ", has " + std::to_string(room) + "x" + std::to_string(height);
}

BOOL CALLBACK CollectCut(HWND w, LPARAM lp) {
  auto* cuts = reinterpret_cast<std::vector<std::string>*>(lp);
  const std::string cut = CutText(w);
  if (!cut.empty()) cuts->push_back(cut);
  return TRUE;
}

// Every cut text among Root's descendants.
std::vector<std::string> CutTexts(HWND root) {
  std::vector<std::string> cuts;
  EnumChildWindows(root, CollectCut, reinterpret_cast<LPARAM>(&cuts));
  return cuts;
}

// The page controls on C and below it.
void FindPages(TWinControl& c, std::vector<TPageControl*>& out) {
  if (auto* p = dynamic_cast<TPageControl*>(&c)) out.push_back(p);
  for (TControl* child : c.Controls())
    if (auto* w = dynamic_cast<TWinControl*>(child)) FindPages(*w, out);
}

// With RV_SHOT_DIR set, the form as shown on the screen, every page of it,
// is written there as Name-N.bmp: the dialogs to look at.
void ShootPages(TForm& f, const std::string& name) {
  const char* dir = std::getenv("RV_SHOT_DIR");
  if (!dir) return;
  f.Show();
  // The external applications with an entry chosen: its fields show.
  if (auto* ext = dynamic_cast<TExtAplDialog*>(&f)) {
    ext->Apps = {{L"エディタ", L"C:\\tools\\edit.exe", L"%F"}};
    ext->RefreshList();
    ext->ExtAppLView.Item(0)->SetSelected(true);
  }
  std::vector<TPageControl*> pages;
  FindPages(f, pages);
  int n = 0;
  auto shoot = [&] {
    for (int i = 0; i < 20; ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    SaveScreenOf(f.Handle(), rtl::Utf8ToWide(std::string(dir) + "\\" + name + "-" + std::to_string(++n) + ".bmp"));
  };
  shoot();
  for (TPageControl* p : pages)
    for (int i = 1; i < p->PageCount(); ++i) {
      p->SetTabIndex(i);
      shoot();
    }
  f.Hide();
}

void ExpectNoCutText(HWND root, const std::string& dialog) {
  for (const std::string& cut : CutTexts(root)) ADD_FAILURE() << dialog << ": " << cut;
}

// The measurement itself: a check box and a label whose texts are longer than
// they are wide are found, the same texts with room are not.
TEST(DialogTexts, TheMeasureFindsATextThatDoesNotFit) {
  GetApplication()->Initialize();
  TForm f(nullptr, L"TDialogTextProbe");
  f.SetClientSize(600, 200);
  TCheckBox narrow, wide;
  TLabel short_, long_;
  narrow.SetParent(&f);
  narrow.SetBounds(10, 10, 80, 20);
  narrow.SetCaption(L"イメージリストの画像を削除時に警告する");
  wide.SetParent(&f);
  wide.SetBounds(10, 40, 500, 20);
  wide.SetCaption(L"イメージリストの画像を削除時に警告する");
  short_.SetParent(&f);
  short_.SetBounds(10, 70, 60, 16);
  short_.SetCaption(L"コマンドラインオプション(%F)");
  long_.SetParent(&f);
  long_.SetBounds(10, 100, 400, 16);
  long_.SetCaption(L"コマンドラインオプション(%F)");
  f.HandleNeeded();
  const std::vector<std::string> cuts = CutTexts(f.Handle());
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_NE(cuts[0].find("\xE5\x89\x8A"), std::string::npos) << cuts[0];  // 削 of the check box
  EXPECT_NE(cuts[1].find("(Static)"), std::string::npos) << cuts[1];
}

// Each dialog and window of the program with labels or buttons, every page of it.
TEST(DialogTexts, NoDialogCutsALabelOrButtonText) {
  GetApplication()->Initialize();
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TForm>()> Make;
  };
  const Case cases[] = {
      {"options", [] { return std::make_unique<TPagesDlg>(nullptr, TextsSettings()); }},
      {"capture_settings", [] { return std::make_unique<TPagesDlg1>(nullptr, TextsSettings().Capture); }},
      {"special_options", [] { return std::make_unique<TDXOptionDlg>(nullptr, TextsSettings().Capture); }},
      {"print_options", [] { return std::make_unique<TPagesDlg2>(nullptr, TextsSettings().Format); }},
      {"external_applications", [] { return std::make_unique<TExtAplDialog>(nullptr, TextsSettings().App); }},
      {"converter", [] { return std::make_unique<TConvForm>(nullptr, TextsSettings().Format); }},
      {"zoom", [] { return std::make_unique<TResizFrm>(nullptr); }},
      {"rename", [] { return std::make_unique<TRenameForm>(nullptr); }},
      {"about", [] { return std::make_unique<TAboutBox>(nullptr); }},
      {"catalog", [] { return std::make_unique<TCatalogForm>(nullptr); }},
      {"picture_details", [] { return std::make_unique<TDetailDlg>(nullptr); }},
      {"catalog_progress", [] { return std::make_unique<TPictureProgressForm>(); }},
      {"plugins", [] { return std::make_unique<TSPIInfoForm>(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TForm> form = c.Make();
    form->HandleNeeded();
    ExpectNoCutText(form->Handle(), c.Name);
    ShootPages(*form, c.Name);
  }
}

// The open-image dialog: the system's file dialog (its own controls are the
// system's) with the picture panel of ours, checked once it is shown.
std::string OpenDialogName;
TOpenImageDialog* OpenDialog = nullptr;
int OpenDialogTicks = 0;
void CALLBACK CheckOpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = OpenDialog ? OpenDialog->DialogWindow() : nullptr;
  if (!dlg || ++OpenDialogTicks < 3) return;  // shown and painted
  KillTimer(nullptr, id);
  ExpectNoCutText(OpenDialog->Handle(), OpenDialogName);
  if (const char* dir = std::getenv("RV_SHOT_DIR"))
    SaveScreenOf(dlg, rtl::Utf8ToWide(std::string(dir) + "\\" + OpenDialogName + "-1.bmp"));
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
}

TEST(DialogTexts, TheOpenPictureDialogCutsNoText) {
  GetApplication()->Initialize();
  TOpenImageDialog dlg;
  dlg.Filter = L"BMP|*.bmp";
  OpenDialog = &dlg;
  OpenDialogName = "open_picture";
  OpenDialogTicks = 0;
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 300, CheckOpenDialog); };
  EXPECT_FALSE(dlg.Execute());
  OpenDialog = nullptr;
}

}  // namespace
