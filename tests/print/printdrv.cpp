// printdrv: drives the printing routines from the command line for the
// printing checks (print_pdf.sh), which judge the printed PDF with poppler.
//   printdrv rect W H S [--position P] [--scalefix 0|1] [--clip 0|1]
//       prints "L T R B PW PH OX OY": GetPrintRect on the current printer, its
//       printable size and the printable area's offset on the paper
//   printdrv print TITLE IN... [--bw] [--position P] [--scale S]
//       one picture: PrintDIB (title TITLE + " - Ravelin"); more: one document
//       titled TITLE with a page per picture
//   printdrv check
//       exit 0 with a printer; otherwise the command's message on stderr, exit 3
// Errors go to stderr in UTF-8 with exit code 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "app/print/DwPrinters.h"
#include "app/print/PrintFunc.h"
#include "formats/RVGraphicFmts.h"
#include "tests/drivers/DriverMain.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

using testdriver::PrintUtf8;

int Run(std::vector<std::wstring> args) {
  int scale = 100;
  std::vector<std::wstring> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    auto value = [&]() { return i + 1 < args.size() ? std::wcstol(args[++i].c_str(), nullptr, 10) : 0; };
    if (a == L"--bw")
      Fmt.PrinterColor = false;
    else if (a == L"--position")
      Fmt.PrinterPosition = value();
    else if (a == L"--scalefix")
      Fmt.PrinterScaleFix = value() != 0;
    else if (a == L"--clip")
      Fmt.PrinterCliping = value() != 0;
    else if (a == L"--scale")
      scale = value();
    else
      rest.push_back(a);
  }
  if (rest.empty()) return 2;
  if (rest[0] == L"check") {
    if (HasPrinters()) return 0;
    PrintUtf8(stderr, kNoPrinterMessage);
    return 3;
  }
  if (rest[0] == L"rect" && rest.size() == 4) {
    const RECT r = GetPrintRect(std::stoi(rest[1]), std::stoi(rest[2]), std::stoi(rest[3]), Fmt);
    const SIZE page = DwPrinter().GetPrintableSize();
    HDC dc = Printer().Handle();
    std::printf("%ld %ld %ld %ld %ld %ld %d %d\n", r.left, r.top, r.right, r.bottom, page.cx, page.cy,
                GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY));
    return 0;
  }
  if (rest[0] == L"print" && rest.size() >= 3) {
    SetupPictureFormats(Fmt);
    std::vector<std::unique_ptr<TDwDIB>> pictures;
    for (size_t i = 2; i < rest.size(); ++i) pictures.push_back(ReadImageFile(rest[i], nullptr));
    if (pictures.size() == 1)
      PrintDIB(*pictures[0], rest[1], scale, Fmt);
    else
      PrintPages(rest[1], static_cast<int>(pictures.size()), [&](int n) { PrintImage(*pictures[n], scale, Fmt); });
    return 0;
  }
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return testdriver::RunReportingErrors([&] { return Run(std::vector<std::wstring>(argv + 1, argv + argc)); });
}
