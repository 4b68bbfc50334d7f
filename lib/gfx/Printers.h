// The printer object: the installed printers, the current one with its device
// mode, and print jobs drawn through a canvas on the printer's DC. One global
// object (Printer()); SetPrinter replaces it. Also the printer-setup dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/gfx/Graphics.h"

// <windows.h> brings the spooler's GetPrinter/SetPrinter macros; the printer
// object's methods keep their own names (the spooler calls are spelled ...W).
#include <winspool.h>
#undef GetPrinter
#undef SetPrinter

RV_DECLARE_EXCEPTION(EPrinter, Exception)

class TPrinter : public TObject {
 public:
  TPrinter();
  ~TPrinter() override;
  std::wstring ClassName() const override { return L"TPrinter"; }

  // The installed printers' names (local and connections), read once.
  const std::vector<std::wstring>& Printers();
  // Reads the printer list again (the current printer becomes the default one).
  void Refresh();

  // The current printer in Printers(); the default printer until one is chosen.
  // Raises EPrinter "There is no default printer currently selected" when there is none.
  int PrinterIndex();
  // -1 selects the default printer; any index (also the current one) loads the
  // printer's device mode afresh. Raises EPrinter "Printer index out of range".
  void SetPrinterIndex(int index);

  // The current printer's device, driver and port names and its device-mode
  // block (0 while none is loaded; it stays owned by the printer object).
  void GetPrinter(std::wstring& device, std::wstring& driver, std::wstring& port, HGLOBAL& devMode);
  // Selects the printer named Device (added to the list when unknown); the
  // device mode is copied (0: loaded from the driver on demand).
  void SetPrinter(const std::wstring& device, const std::wstring& driver, const std::wstring& port, HGLOBAL devMode);

  std::wstring Title;
  void BeginDoc();
  void NewPage();
  void EndDoc();
  // Cancels the job in progress (nothing when none).
  void Abort();
  bool Printing() const { return printing_; }
  bool Aborted() const { return aborted_; }

  // The printer's DC: an information context outside a job.
  HDC Handle();
  // Drawing on the printer; only inside a job.
  TCanvas& Canvas();

 private:
  void CheckPrinting(bool value);
  void LoadDevMode();
  void FreeDC();
  std::wstring DeviceName();

  std::vector<std::wstring> printers_;
  bool listRead_ = false;
  int index_ = -1;  // -1: not chosen yet (the default printer)
  HGLOBAL devMode_ = nullptr;
  HDC dc_ = nullptr;
  bool dcIsIC_ = false;
  bool printing_ = false, aborted_ = false;
  std::unique_ptr<TCanvas> canvas_;
};

// The one printer object, made on first use.
TPrinter& Printer();
// Replaces the printer object and gives the old one to the caller (null: the
// next Printer() call makes a fresh one).
TPrinter* SetPrinter(TPrinter* printer);

// The names EnumPrinters gives with Flags at Level (4 on NT systems: name,
// server, attributes), read with a buffer that grows until it suffices.
// Raises the system error when the call fails for another reason.
std::vector<uint8_t> EnumPrintersBuffer(DWORD flags, DWORD level, DWORD& count);

// The printer-setup dialog of the system, on the printer object's current printer.
class TPrinterSetupDialog : public TObject {
 public:
  std::wstring ClassName() const override { return L"TPrinterSetupDialog"; }
  HWND Owner = nullptr;
  // True when the user confirmed; the chosen printer and its settings then
  // become the printer object's.
  virtual bool Execute();
};

// Tests replace the dialog (true: confirmed).
extern std::function<bool(PRINTDLGW& pd)> PrintDlgHook;
