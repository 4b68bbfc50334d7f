// catalogrun DIR POSFILE NAME...: opens the catalog on DIR, selects the items
// NAME... once the thumbnails are built, and writes the screen positions of
// the first one's icon and caption to POSFILE ("X Y LABELX LABELY"), and of
// the OK button on a second line ("OKX OKY"); then waits as the user would
// (tests drag the selection out or edit the caption with xdotool). When the
// catalog closes, the items' captions ("caption NAME") and, after OK, the
// picked files ("picked PATH") are added to POSFILE, in UTF-8.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/RVGraphicFmts.h"
#include "import/dialogs/CatalogForm.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 4) return 2;
  const std::wstring dir = argv[1], posFile = argv[2];
  std::vector<std::wstring> names(argv + 3, argv + argc);
  try {
    SetupPictureFormats(TFormatOptions{});
    TCatalogForm form(nullptr);
    ModalFormHook = [&](TForm&) {
      for (int i = 0; i < 1000 && (form.Entries.empty() || form.Progress); ++i) {
        GetApplication()->ProcessMessages();
        Sleep(10);
      }
      int first = -1;
      for (int i = 0; i < form.ImageCatalog->Count(); ++i) {
        bool on = false;
        for (const auto& n : names) on = on || form.ImageCatalog->Item(i)->Caption() == n;
        form.ImageCatalog->Item(i)->SetSelected(on);
        if (on && first < 0) first = i;
      }
      GetApplication()->ProcessMessages();
      if (first < 0) return;
      HWND list = form.ImageCatalog->Handle();
      SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(first), FALSE);
      auto centre = [&](int part) {
        RECT r{};
        r.left = part;
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&r));
        POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &c);
        return c;
      };
      const POINT icon = centre(LVIR_ICON), label = centre(LVIR_LABEL);
      RECT ok{};
      GetWindowRect(form.OKButton.Handle(), &ok);
      if (FILE* f = _wfopen(posFile.c_str(), L"w")) {
        std::fprintf(f, "%ld %ld %ld %ld\n%ld %ld\n", static_cast<long>(icon.x), static_cast<long>(icon.y),
                     static_cast<long>(label.x), static_cast<long>(label.y), (ok.left + ok.right) / 2,
                     (ok.top + ok.bottom) / 2);
        std::fclose(f);
      }
    };
    const bool picked = form.Execute(dir);
    if (FILE* f = _wfopen(posFile.c_str(), L"a")) {
      for (int i = 0; i < form.ImageCatalog->Count(); ++i)
        std::fprintf(f, "caption %s\n", rtl::WideToUtf8(form.ImageCatalog->Item(i)->Caption()).c_str());
      if (picked)
        for (const auto& path : form.SelectedFiles) std::fprintf(f, "picked %s\n", rtl::WideToUtf8(path).c_str());
      std::fclose(f);
    }
  } catch (...) {
    return 1;
  }
  return 0;
}
