// Placing a picture on the printed page and printing it: the print options,
// the rectangle on the page, the bitmap sent to the printer (colour or
// halftoned black and white) and the print jobs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/FormatSettings.h"
#include "lib/gfx/Graphics.h"

// The print options are the [Printer] fields of the TFormatOptions each
// routine is given.

// The rectangle (printer device pixels; right and bottom exclusive) of a
// Width x Height picture at Scale percent on the current printer. A picture
// whose scaled width or height is 0 gets an empty rectangle (0, 0, 0, 0).
// A position outside 0..5 counts as 0. Raises EDwPrinterNoPrinter without a printer.
RECT GetPrintRect(int32_t width, int32_t height, int32_t scale, const TFormatOptions& fmt);
// The same for a given printable size (PW x PH).
RECT GetPrintRectFor(int32_t width, int32_t height, int32_t scale, int32_t pageWidth, int32_t pageHeight,
                     const TFormatOptions& fmt);

// A new bitmap of the picture as it is printed (halftoned to 1 bit when
// Fmt.PrinterColor is off).
std::unique_ptr<TBitmap> MakePrintBitmap(TGraphic& graphic, const TFormatOptions& fmt);

// Draws the picture at Scale on the current page of the job in progress.
void PrintImage(TGraphic& graphic, int32_t scale, const TFormatOptions& fmt);

// A one-page document titled Title + " - Ravelin".
void PrintDIB(TGraphic& graphic, const std::wstring& title, int32_t scale, const TFormatOptions& fmt);

// A document of Count pages titled Title: DrawPage(n) draws page n (from 0).
// Any error aborts the job before it goes on to the caller.
void PrintPages(const std::wstring& title, int count, const std::function<void(int page)>& drawPage);

// True when the class library lists at least one printer.
bool HasPrinters();
// What the print and preview commands show when there is none.
constexpr wchar_t kNoPrinterMessage[] = L"プリンタが登録されていません";
