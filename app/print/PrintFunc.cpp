/*
 * Works out where a picture lands on the printable page and drives print jobs through the global
 * printer wrapper. GetPrintRectFor is pure arithmetic on a given page size, which lets the preview
 * lay out pages without a printer; GetPrintRect supplies the current printer's size.
 * MakePrintBitmap applies the colour option by converting through a DIB. PrintImage and PrintDIB
 * pair that bitmap with its rectangle, and PrintPages wraps drawing in BeginDoc and EndDoc,
 * aborting the job on any exception.
 */
#include "app/print/PrintFunc.h"

#include "app/print/DwPrinters.h"
#include "lib/rtl/Clamp.h"
#include "dib/DwDIB.h"

RECT GetPrintRectFor(int32_t width, int32_t height, int32_t scale, int32_t pw, int32_t ph, const TFormatOptions& fmt) {
  // The products in 32 bits (wrapping as the settings' integers do), the division in floating point.
  const int32_t ws = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(scale));
  const int32_t hs = static_cast<int32_t>(static_cast<uint32_t>(height) * static_cast<uint32_t>(scale));
  // Example: a width of 640 at scale 150 gives 96000 / 100 = 960; a scale of 0 or below ends in
  // the empty rectangle.
  int32_t w = static_cast<int32_t>(ws / 100.0);
  int32_t h = static_cast<int32_t>(hs / 100.0);
  // Nothing to print: no ratio to keep, nothing to stretch.
  if (w <= 0 || h <= 0) return RECT{0, 0, 0, 0};
  const int32_t position = fmt.PrinterPosition >= 0 && fmt.PrinterPosition <= 5 ? fmt.PrinterPosition : 0;
  // Position 0 takes the whole page, and keeping the ratio shrinks one side. Example: page 4000 x
  // 6000 (0.667), picture 800 x 400 (2.0): h = 4000 / 2 = 2000, centred to (0, 2000, 4000, 4000).
  if (position == 0) {
    const long double rImg = static_cast<long double>(w) / h;
    const long double rPage = static_cast<long double>(pw) / ph;
    w = pw;
    h = ph;
    if (fmt.PrinterScaleFix) {
      if (rPage < rImg) h = static_cast<int32_t>(pw / rImg);
      if (rPage > rImg) w = static_cast<int32_t>(ph * rImg);
    }
  }
  RECT r{};
  // Positions 1 to 5 keep the scaled size, which can be larger than the page, so left or top may
  // come out negative.
  switch (position) {
    case 2: r = RECT{0, 0, w, h}; break;
    case 3: r = RECT{0, ph - h, w, ph}; break;
    case 4: r = RECT{pw - w, 0, pw, h}; break;
    case 5: r = RECT{pw - w, ph - h, pw, ph}; break;
    default:  // 0 and 1: centred
      r.left = (pw - w) / 2;
      r.top = (ph - h) / 2;
      r.right = r.left + w;
      r.bottom = r.top + h;
  }
  // Each edge is clamped into 0..pw or 0..ph; the whole bitmap is later stretched into the clamped
  // rectangle.
  if (fmt.PrinterCliping) {
    int32_t top = r.top, bottom = r.bottom, left = r.left, right = r.right;
    ClampIntVar(top, 0, ph);
    ClampIntVar(bottom, 0, ph);
    ClampIntVar(left, 0, pw);
    ClampIntVar(right, 0, pw);
    r = RECT{left, top, right, bottom};
  }
  return r;
}

RECT GetPrintRect(int32_t width, int32_t height, int32_t scale, const TFormatOptions& fmt) {
  // The rectangle is computed before any job opens, so a missing printer raises before BeginDoc.
  const SIZE page = DwPrinter().GetPrintableSize();
  return GetPrintRectFor(width, height, scale, page.cx, page.cy, fmt);
}

std::unique_ptr<TBitmap> MakePrintBitmap(TGraphic& graphic, const TFormatOptions& fmt) {
  TDwDIB dib;
  dib.Assign(&graphic);
  if (!fmt.PrinterColor) dib.SetPixelFormat(dpf1BitHalftone);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(&dib);
  return bitmap;
}

namespace {
void DrawOnPrinter(TBitmap& bitmap, const RECT& r) {
  // Skips the empty rectangles produced by a zero scale or by clamping.
  if (r.right > r.left && r.bottom > r.top) DwPrinter().GetCanvas().StretchDraw(r, bitmap);
}
}  // namespace

void PrintImage(TGraphic& graphic, int32_t scale, const TFormatOptions& fmt) {
  std::unique_ptr<TBitmap> bitmap = MakePrintBitmap(graphic, fmt);
  DrawOnPrinter(*bitmap, GetPrintRect(bitmap->Width(), bitmap->Height(), scale, fmt));
}

void PrintDIB(TGraphic& graphic, const std::wstring& title, int32_t scale, const TFormatOptions& fmt) {
  std::unique_ptr<TBitmap> bitmap = MakePrintBitmap(graphic, fmt);
  const RECT r = GetPrintRect(bitmap->Width(), bitmap->Height(), scale, fmt);
  PrintPages(title + L" - Ravelin", 1, [&](int) { DrawOnPrinter(*bitmap, r); });
}

void PrintPages(const std::wstring& title, int count, const std::function<void(int page)>& drawPage) {
  TDwPrinter& printer = DwPrinter();
  printer.BeginDoc(title);
  try {
    for (int n = 0; n < count; ++n) {
      // BeginDoc already opened the first page, so NewPage only separates pages; a count of 0
      // begins and ends an empty job.
      if (n > 0) printer.NewPage();
      drawPage(n);
    }
  } catch (...) {
    // An open job would make the next BeginDoc fail.
    printer.Abort();
    throw;
  }
  printer.EndDoc();
}

bool HasPrinters() {
  try {
    return !Printer().Printers().empty();
  } catch (const Exception&) {
    return false;
  }
}
