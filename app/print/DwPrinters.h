// The printer wrapper: one global object that starts and ends print jobs,
// reports the printable area and refuses when no usable printer is installed;
// it keeps a snapshot of the installed printers, refreshed when the
// system announces a settings change, and gathers the current printer's
// capabilities after the printer-setup dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/gfx/Printers.h"

RV_DECLARE_EXCEPTION(EDwPrinter, Exception)
RV_DECLARE_EXCEPTION(EDwPrinterNoPrinter, EDwPrinter)

// A snapshot of the installed printers.
class TDwAllPrintersInfo {
 public:
  TDwAllPrintersInfo();
  int Count() const { return static_cast<int>(count_); }
  int Level() const { return level_; }
  std::wstring GetName(int i) const;
  DWORD GetAttributes(int i) const;
  bool Equals(const TDwAllPrintersInfo& other) const;

 private:
  std::vector<uint8_t> buffer_;
  int level_ = 4;
  DWORD count_ = 0;
};

class TDwPrinter {
 public:
  TDwPrinter();
  ~TDwPrinter();
  TDwPrinter(const TDwPrinter&) = delete;
  TDwPrinter& operator=(const TDwPrinter&) = delete;

  TCanvas& GetCanvas() { return Printer().Canvas(); }
  void BeginDoc(const std::wstring& title);
  void NewPage() { Printer().NewPage(); }
  void EndDoc() { Printer().EndDoc(); }
  // Cancels the job in progress, if any.
  void Abort() { Printer().Abort(); }

  // Raises EDwPrinterNoPrinter "TDwPrinter.CheckNoPrinter: No Printer" unless
  // some printer of the snapshot is not hidden.
  void CheckNoPrinter();
  // HORZRES x VERTRES of the current printer, in device pixels.
  SIZE GetPrintableSize();
  void Refresh();
  void ForceRefresh();
  // Bits 0..16: the device mode's fields by the table of masks below.
  uint32_t GetDevModeFields();
  void CopyDevMode();
  // The settings-change watcher (a main-window hook; never consumes).
  void WatchPrinters(UINT msg);

  std::vector<std::wstring> PaperNames;
  std::vector<std::wstring> BinNames;
  int32_t ResolutionCount = 0;
  int32_t MaxCopies = 0;
  int32_t CachedPrinterIndex = -1;
  std::vector<uint8_t> DevModeCopy;
  std::wstring PortName;

  static constexpr uint32_t kDevModeFieldMasks[17] = {0x1,    0x2,     0x4,     0x8,       0x10,      0x100,
                                                      0x200,  0x400,   0x800,   0x1000,    0x2000,    0x4000,
                                                      0x8000, 0x10000, 0x20000, 0x8000000, 0x10000000};

 private:
  struct TDeviceRecord;
  void GatherNames(WORD countQuery, WORD nameQuery, size_t fieldSize, std::vector<std::wstring>& names);
  std::unique_ptr<TDwAllPrintersInfo> allPrinters_;
  std::shared_ptr<TDwPrinter*> self_;
};

// The one printer wrapper of the program.
TDwPrinter& DwPrinter();

// The printer-setup dialog; a confirmed dialog makes the wrapper regather.
class TDwPrinterSetupDialog : public TPrinterSetupDialog {
 public:
  bool Execute() override;
};
