// twainget OUTDIR [--select]
//
// Acquires pictures from a TWAIN source with the program's own TWAIN layer:
// with --select the user first picks the source in the source manager's
// dialog (else the default source is used), then every picture the source
// transfers becomes a TDwDIB exactly as in the main window and is written as
// OUTDIR\acquired_N.bmp (N from 1). The layer's error texts are printed on
// stdout, one per line, instead of shown in boxes. Prints "acquired N" at the
// end; exits 0 when at least one picture was acquired, 1 when none, 2 on a bad
// command line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "dib/DwDIB.h"
#include "import/twain/Twain.h"
#include "import/twain/TwainDIB.h"
#include "lib/rtl/SysUtils.h"
#include "tests/drivers/DriverMain.h"

namespace {

std::wstring g_outDir;
int g_acquired = 0;

void PrintUtf8(const std::wstring& text) { testdriver::PrintUtf8(stdout, text); }

void PrintError(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void WINAPI ImageAcquired(HGLOBAL dib, int32_t index) {
  try {
    std::unique_ptr<TDwDIB> picture = MakeDIBFromTwain(dib);
    ++g_acquired;
    picture->SaveToFile(g_outDir + L"\\acquired_" + std::to_wstring(g_acquired) + L".bmp");
  } catch (...) {
    PrintUtf8(L"picture " + std::to_wstring(index) + L": " + CurrentExceptionMessage());
  }
  TWAIN_ReleaseDib(dib);
}

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = L"RvTwainGet";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"RvTwainGet", L"twainget", WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (w) ShowWindow(w, SW_SHOWNORMAL);
  return w;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool select = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--select")
      select = true;
    else if (g_outDir.empty())
      g_outDir = a;
    else
      g_outDir.clear(), i = argc;
  }
  if (g_outDir.empty() || argc > 3) {
    PrintUtf8(L"usage: twainget OUTDIR [--select]");
    return 2;
  }
  CreateDirectoryW(g_outDir.c_str(), nullptr);
  TwainReportError = PrintError;
  TWAIN_SetImageCallback(ImageAcquired);
  HWND window = MakeWindow();
  if (select && !TWAIN_SelectImageSource(window)) {
    PrintUtf8(L"no source selected");
    PrintUtf8(L"acquired 0");
    return 1;
  }
  TWAIN_AcquireImages(window, 0);
  if (window) DestroyWindow(window);
  PrintUtf8(L"acquired " + std::to_wstring(g_acquired));
  return g_acquired > 0 ? 0 : 1;
}
