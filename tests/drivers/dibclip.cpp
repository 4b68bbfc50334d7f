// dibclip put FILE | dibclip get FILE
//
// Clipboard helper for the tests that cross processes: "put" loads a BMP file
// into a TDwDIB and puts it on the system clipboard as CF_DIB; "get" reads the
// clipboard's CF_DIB into a TDwDIB and writes it as a BMP file. Errors go to
// stderr in UTF-8 with exit code 1; a bad command line exits with 2.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "dib/DwDIB.h"
#include "lib/gfx/Clipbrd.h"

namespace {

void PrintUtf8(const std::wstring& text) {
  const std::string s = rtl::WideToUtf8(text);
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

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
  PrintUtf8(L"usage: dibclip put|get FILE");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    PrintUtf8(L"usage: dibclip put|get FILE");
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const Exception& e) {
    PrintUtf8(e.Message());
  } catch (const std::exception& e) {
    PrintUtf8(rtl::Utf8ToWide(e.what()));
  } catch (...) {
    PrintUtf8(L"unknown error");
  }
  return 1;
}
