// dibclip put FILE | dibclip get FILE
//
// Clipboard helper for the tests that cross processes: "put" loads a BMP file
// into a TDwDIB and puts it on the system clipboard as CF_DIB; "get" reads the
// clipboard's CF_DIB into a TDwDIB and writes it as a BMP file. Errors go to
// stderr in UTF-8 with exit code 1; a bad command line exits with 2.
#include <windows.h>

#include <string>

#include "dib/DwDIB.h"
#include "lib/gfx/Clipbrd.h"
#include "tests/drivers/DriverMain.h"

namespace {

using testdriver::PrintUtf8;

int Run(const std::wstring& verb, const std::wstring& file) {
  TDwDIB picture;
  if (verb == L"put") {
    picture.LoadFromFile(file);
    Clipboard().Assign(&picture);
    return 0;
  }
  if (verb == L"get") {
    picture.Assign(&Clipboard());
    picture.SaveToFile(file);
    return 0;
  }
  PrintUtf8(stderr, L"usage: dibclip put|get FILE");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    PrintUtf8(stderr, L"usage: dibclip put|get FILE");
    return 2;
  }
  return testdriver::RunReportingErrors([&] { return Run(argv[1], argv[2]); });
}
