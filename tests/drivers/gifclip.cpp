// gifclip put FILE | gifclip get FILE
//
// Clipboard helper for the tests that cross processes: "put" loads a GIF file
// into the GIF picture class and copies it to the system clipboard (as "GIF
// Image" and CF_BITMAP); "get" reads the clipboard's "GIF Image" data into the
// GIF picture class and saves it as a GIF file. Errors go to stderr in UTF-8
// with exit code 1; a bad command line exits with 2.
#include <windows.h>

#include <string>

#include "formats/gif/GIFImageWin.h"
#include "lib/gfx/Clipbrd.h"
#include "tests/drivers/DriverMain.h"

namespace {

using testdriver::PrintUtf8;

int Run(const std::wstring& verb, const std::wstring& file) {
  TGIFImage gif;
  if (verb == L"put") {
    gif.LoadFromFile(file);
    Clipboard().Assign(&gif);
    return 0;
  }
  if (verb == L"get") {
    Clipboard().Open();
    try {
      if (!Clipboard().HasFormat(CF_GIF)) throw Exception(L"no GIF Image on the clipboard");
      gif.LoadFromClipboardFormat(CF_GIF, Clipboard().GetAsHandle(CF_GIF), nullptr);
    } catch (...) {
      Clipboard().Close();
      throw;
    }
    Clipboard().Close();
    gif.SaveToFile(file);
    return 0;
  }
  PrintUtf8(stderr, L"usage: gifclip put|get FILE");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    PrintUtf8(stderr, L"usage: gifclip put|get FILE");
    return 2;
  }
  return testdriver::RunReportingErrors([&] { return Run(argv[1], argv[2]); });
}
