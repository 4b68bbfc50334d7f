// The image filters of the main window on one picture of the store: mosaic,
// resize to the zoom, median and digitize smoother, emboss, channel shift,
// negative (XOR), grey and sepia, rotation, mirrors, softness and sharpness,
// outline, margin removal and the colour count.
//
// Each filter shows "<name>" and its status text and a progress bar through
// its host, marks the entry unsaved (all but the colour count), converts the
// picture to 24 bits for the work where it computes with colour channels and
// back to its own format afterwards. The status text, the progress bar and the
// pixel format are put back whether the filter ends normally or by an error;
// the error goes on to the caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dib/DwDIB.h"

// What a filter needs of the window that runs it.
class TFilterHost {
 public:
  virtual ~TFilterHost() = default;
  // Status panel 0, repainted at once (no messages are handled during a filter).
  virtual void SetFilterStatus(const std::wstring& text) = 0;
  virtual void SetFilterProgress(int position) = 0;
  virtual void ShowFilterProgress(bool visible) = 0;
  // The selection no longer fits the picture (rotation, crop).
  virtual void DropSelection() {}
  // The entry's picture changed size (crop): its list item and view follow.
  virtual void EntryResized() {}
};

// The entry of the store a filter works on.
struct TFilterEntry {
  TDwDIB& Image;
  const std::wstring& Name;
  uint8_t& Saved;
  int32_t& Scale;
};

// Settings the filters read.
struct TFilterSettings {
  // [Filter]ResizeMethod: 0 the picture's own stretch-draw, 1 area average
  // down and bilinear up, 2 area-bilinear. The settings file's default.
  int ResizeMethod = 1;
  int32_t AutoClipRange = 0;     // [Filter]AutoClipRange
  TColor ViewColor = clBtnFace;  // colour of the picture view (emboss base)
};

void FilterMosaic(TFilterHost& host, TFilterEntry& e, int32_t blockSize, const RECT& rect);
// Resamples to the entry's Scale percent (nothing at 100 or below 1), then
// Scale := 100; a method other than 0 to 2 resamples as the default method.
void FilterResize(TFilterHost& host, TFilterEntry& e, int resizeMethod);
void FilterMedian(TFilterHost& host, TFilterEntry& e, bool smoother, const RECT& rect);
void FilterEmboss(TFilterHost& host, TFilterEntry& e, TColor viewColor, const RECT& rect);
void FilterShift(TFilterHost& host, TFilterEntry& e, const RECT& rect);
void FilterXor(TFilterHost& host, TFilterEntry& e, const RECT& rect);
void FilterGrayOrSepia(TFilterHost& host, TFilterEntry& e, const RECT& rect, bool sepia);
void FilterRotate90(TFilterHost& host, TFilterEntry& e, bool right);
void FilterMirrorH(TFilterHost& host, TFilterEntry& e, const RECT& rect);
void FilterMirrorV(TFilterHost& host, TFilterEntry& e, const RECT& rect);
void FilterSoftSharp(TFilterHost& host, TFilterEntry& e, int32_t amount, const RECT& rect);
void FilterOutline(TFilterHost& host, TFilterEntry& e, const RECT& rect);
void FilterAutoClip(TFilterHost& host, TFilterEntry& e, int32_t range, const RECT& rect);
uint32_t CountColors(TFilterHost& host, TFilterEntry& e, const RECT& rect);

// Cuts Picture to Area (inclusive picture coordinates, clipped to the picture)
// in its own pixel format: every kept pixel keeps its stored value and the
// colour table stays, so a crop never changes a colour. A run-length packed
// picture comes out unpacked (4 or 8 bits), as the store holds its pictures.
// False when Area lies outside the picture. Its ConvertQuality becomes cqLow.
bool CropPicture(TDwDIB& picture, const RECT& area);

// The colour count's message: "使用色数：" + count + "色".
std::wstring ColorCountMessage(uint32_t count);

// One filter command of the menus, the tool bar and the test driver.
struct TFilterCommand {
  const wchar_t* Name;    // plain name for scripts: "negative", "mosaic", ...
  const wchar_t* Action;  // action of the "加工" category ("" for the colour count)
  const wchar_t* Twin;    // item of the displayed picture's pop-up menu
  const wchar_t* TwinCaption;
  int32_t Arg;        // block size, softness amount, ...
  bool WholePicture;  // rotation and resize take no rectangle
  // Runs the filter; the colour count returns its count, the others 0.
  std::function<uint32_t(TFilterHost&, TFilterEntry&, int32_t arg, const RECT&, const TFilterSettings&)> Run;
};
// In the order of the main menu "加工(&P)"; margin removal and the colour count last.
const std::vector<TFilterCommand>& FilterCommands();
const TFilterCommand* FindFilterCommand(const std::wstring& name);
