// The real Explorer save dialog: picking another type in the type box changes
// the typed name's extension; OK returns that name and the type.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "import/dialogs/SavePictureDialog.h"
#include "lib/rtl/SysUtils.h"

namespace {
struct Script {
  TOpenDialog* dialog = nullptr;
  int step = 0;
  std::wstring before, after;
} script;

void CALLBACK Step(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = script.dialog->DialogWindow();
  if (!dlg) return;
  const int nameId = FileNameControlId(dlg);
  wchar_t buf[300] = {};
  switch (script.step++) {
    case 0: {
      GetDlgItemTextW(dlg, nameId, buf, 300);
      script.before = buf;
      // Pick the third type (PNG) as the user does in the type box.
      HWND types = GetDlgItem(dlg, 0x470);  // cmb1
      SendMessageW(types, CB_SETCURSEL, 2, 0);
      // The list's selection notifications as the combo box sends them (Wine's
      // dialog acts on the end of the selection, Windows' on the change).
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
      break;
    }
    case 1:
      GetDlgItemTextW(dlg, nameId, buf, 300);
      script.after = buf;
      PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
      KillTimer(nullptr, id);
      break;
    default: KillTimer(nullptr, id);
  }
}

TEST(SavePictureDialog, TypeChangeRenamesTheTypedName) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring dir = tmp;
  DeleteFileW((dir + L"shot.png").c_str());
  TVqSavePictureDialog dlg;
  dlg.Filter = L"BMP ファイル (*.bmp)|*.bmp|JPEG ファイル (*.jpg)|*.jpg|PNG ファイル (*.png)|*.png";
  dlg.FilterIndex = 1;
  dlg.FileName = dir + L"shot.bmp";
  dlg.Title = L"イメージの保存";
  script = Script{&dlg, 0, L"", L""};
  dlg.OnShow = [](TOpenDialog&) { SetTimer(nullptr, 0, 300, Step); };
  ASSERT_TRUE(dlg.Execute()) << dlg.LastError;
  EXPECT_NE(script.before.find(L"shot.bmp"), std::wstring::npos) << rtl::WideToUtf8(script.before);
  EXPECT_NE(script.after.find(L"shot.png"), std::wstring::npos) << rtl::WideToUtf8(script.after);
  EXPECT_EQ(dlg.FilterIndex, 3);
  EXPECT_EQ(dlg.DefaultExt, L"png");
  EXPECT_EQ(dlg.FileName, dir + L"shot.png");
  EXPECT_EQ(dlg.Handle(), nullptr);
}
}  // namespace
