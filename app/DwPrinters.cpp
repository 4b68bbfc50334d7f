/*
 * Wraps the class library's printer object. TDwAllPrintersInfo holds a level-4 list of local and
 * connected printers: names and attributes. TDwPrinter caches the current printer's papers, bins,
 * resolution count, copy limit and a byte copy of its device mode, keyed on the printer index.
 * Every device query goes through ReadDeviceRecord, which locks the device mode, and must end with
 * ReleaseDeviceRecord. A hook on the application's main window reacts to WM_WININICHANGE: a
 * changed printer list drops the printer object and the caches, and a changed port list alone only
 * fires OnChange.
 */
#include "app/DwPrinters.h"

#include <algorithm>
#include <cstring>

#include "lib/ui/Application.h"

namespace {

// The printer device record read while gathering capabilities.
struct TDeviceRecordData {
  std::wstring Device, Driver, Port;
  HGLOBAL DevModeHandle = nullptr;
  // The locked device mode; valid only between ReadDeviceRecord and ReleaseDeviceRecord.
  DEVMODEW* DevMode = nullptr;
};

void ReadDeviceRecord(TDeviceRecordData& r) {
  TPrinter& printer = Printer();
  printer.GetPrinter(r.Device, r.Driver, r.Port, r.DevModeHandle);
  if (!r.DevModeHandle) {
    // Assigning the index to itself makes the printer object load the device mode.
    printer.SetPrinterIndex(printer.PrinterIndex());
    printer.GetPrinter(r.Device, r.Driver, r.Port, r.DevModeHandle);
  }
  // A driver without a device mode leaves the pointer null: "no fields".
  r.DevMode = r.DevModeHandle ? static_cast<DEVMODEW*>(GlobalLock(r.DevModeHandle)) : nullptr;
}

void ReleaseDeviceRecord(TDeviceRecordData& r) {
  // Resetting the pointer makes a second call unlock nothing.
  if (r.DevMode) GlobalUnlock(r.DevModeHandle);
  r.DevMode = nullptr;
}

[[noreturn]] void RaiseLastOSError() {
  // Must run right after the failing call, before another API call replaces the last error code.
  throw EDwPrinter(L"System Error.  Code: " + std::to_wstring(GetLastError()) + L".");
}

}  // namespace

struct TDwPrinter::TDeviceRecord : TDeviceRecordData {};

// ---------------------------------------------------------------------------

TDwAllPrintersInfo::TDwAllPrintersInfo() {
  // Level 4 matches the PRINTER_INFO_4W layout that GetName and GetAttributes read from the
  // buffer.
  level_ = 4;
  buffer_ = EnumPrintersBuffer(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 4, count_);
}

std::wstring TDwAllPrintersInfo::GetName(int i) const {
  // i must lie in 0..Count()-1; a null name reads as an empty string.
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer_.data());
  return info[i].pPrinterName ? info[i].pPrinterName : L"";
}

DWORD TDwAllPrintersInfo::GetAttributes(int i) const {
  return reinterpret_cast<const PRINTER_INFO_4W*>(buffer_.data())[i].Attributes;
}

bool TDwAllPrintersInfo::Equals(const TDwAllPrintersInfo& other) const {
  // The comparison follows list order, so the same printers in another order count as a change.
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (GetName(i) != other.GetName(i) || GetAttributes(i) != other.GetAttributes(i)) return false;
  return true;
}

// ---------------------------------------------------------------------------

TDwPrinter::TDwPrinter() : allPrinters_(std::make_unique<TDwAllPrintersInfo>()) {
  // The hook holds only a weak pointer, so once this object and self_ are gone, a late message
  // finds nothing and is skipped.
  self_ = std::make_shared<TDwPrinter*>(this);
  std::weak_ptr<TDwPrinter*> weak = self_;
  GetApplication()->HookMainWindow([weak](TMessage& m) {
    if (auto p = weak.lock()) (*p)->WatchPrinters(m.Msg);
    return false;
  });
}

TDwPrinter::~TDwPrinter() = default;

void TDwPrinter::BeginDoc(const std::wstring& title) {
  Printer().Title = title;
  Printer().BeginDoc();
}

void TDwPrinter::CheckNoPrinter() {
  // Passes as soon as one printer is not hidden; an empty or all-hidden list throws.
  for (int i = 0; i < allPrinters_->Count(); ++i)
    if (!(allPrinters_->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN)) return;
  // Resetting the index makes the next Refresh reload instead of keeping data from the last
  // printer.
  CachedPrinterIndex = -1;
  throw EDwPrinterNoPrinter(L"TDwPrinter.CheckNoPrinter: No Printer");
}

SIZE TDwPrinter::GetPrintableSize() {
  CheckNoPrinter();
  HDC dc = Printer().Handle();
  return SIZE{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
}

void TDwPrinter::GatherList(WORD idQuery, WORD nameQuery, size_t fieldSize, uint8_t flag, std::vector<uint16_t>& ids,
                            std::vector<std::wstring>& names) {
  ids.clear();
  names.clear();
  TDeviceRecord r;
  ReadDeviceRecord(r);
  // The first query, with a null buffer, returns the count; 0 or -1 leaves both lists empty and
  // the flag unset.
  const int n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), idQuery, nullptr, r.DevMode);
  if (n != 0 && n != -1) {
    Capabilities |= flag;
    ids.assign(static_cast<size_t>(n), 0);
    // Names are fixed-width fields of fieldSize characters, plus one spare zeroed field; for
    // example, 3 papers at 64 give 256 characters, and name 2 starts at 128.
    std::vector<wchar_t> block(static_cast<size_t>(n) * fieldSize + fieldSize, L'\0');
    DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), idQuery, reinterpret_cast<LPWSTR>(ids.data()), r.DevMode);
    DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), nameQuery, block.data(), r.DevMode);
    for (int i = 0; i < n; ++i) {
      const wchar_t* field = block.data() + static_cast<size_t>(i) * fieldSize;
      // A name runs to its first null, or to the full field width when there is none.
      names.emplace_back(field, std::find(field, field + fieldSize, L'\0'));
    }
  }
  ReleaseDeviceRecord(r);
}

void TDwPrinter::Refresh() {
  const int index = Printer().PrinterIndex();
  // ForceRefresh and WatchPrinters set the index to -1 so that this check cannot skip.
  if (index == CachedPrinterIndex) return;
  CachedPrinterIndex = index;
  GetDevModeFields();
  // Flag bits: 1 papers, 2 bins, 4 resolutions, 8 copies.
  Capabilities = 0;
  GatherList(DC_PAPERS, DC_PAPERNAMES, 64, 1, Papers, PaperNames);
  GatherList(DC_BINS, DC_BINNAMES, 24, 2, Bins, BinNames);
  TDeviceRecord r;
  ReadDeviceRecord(r);
  int n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), DC_ENUMRESOLUTIONS, nullptr, r.DevMode);
  if (n > 0) {
    Capabilities |= 4;
    ResolutionCount = n;
  } else {
    ResolutionCount = 0;
  }
  n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), DC_COPIES, nullptr, r.DevMode);
  if (n > 0) {
    Capabilities |= 8;
    MaxCopies = n;
  }
  ReleaseDeviceRecord(r);
}

void TDwPrinter::ForceRefresh() {
  DevModeCopy.clear();
  CachedPrinterIndex = -1;
  Refresh();
}

uint32_t TDwPrinter::GetDevModeFields() {
  CheckNoPrinter();
  if (DevModeCopy.empty()) CopyDevMode();
  // A block too short to hold dmFields gives 0; memcpy reads the field without relying on
  // alignment.
  if (DevModeCopy.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return 0;
  DWORD fields;
  std::memcpy(&fields, DevModeCopy.data() + offsetof(DEVMODEW, dmFields), sizeof fields);
  uint32_t out = 0;
  // Packs the fields into bit k for each matching kDevModeFieldMasks[k]; if only mask 2 matches,
  // the result is 4.
  for (int k = 0; k < 17; ++k)
    if (fields & kDevModeFieldMasks[k]) out |= 1u << k;
  return out;
}

void TDwPrinter::CopyDevMode() {
  DevModeCopy.clear();
  TDeviceRecord r;
  ReadDeviceRecord(r);
  if (r.DevMode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.DevMode);
    // Copies the whole global block, so any data the driver adds after the structure is kept.
    DevModeCopy.assign(bytes, bytes + GlobalSize(r.DevModeHandle));
  }
  PortName = r.Port.substr(0, 512);
  ReleaseDeviceRecord(r);
}

const std::vector<std::wstring>& TDwPrinter::EnumPortNames() {
  Ports.clear();
  std::vector<uint8_t> buffer;
  DWORD count = 0;
  for (int attempt = 0;; ++attempt) {
    DWORD needed = 0;
    // The first call, with an empty buffer, learns the size; a later one can still fail if ports
    // were added meanwhile.
    if (EnumPortsW(nullptr, 1, buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()), &needed,
                   &count))
      break;
    // After 16 retries, or on any other error, the failure is raised with its error code.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || attempt >= 16) RaiseLastOSError();
    // Grows to the larger of the reported need and double plus 256; for example, from 0 with need
    // 600, 600.
    buffer.assign(std::max<size_t>(needed, buffer.size() * 2 + 256), 0);
  }
  const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::wstring name = info[i].pName ? info[i].pName : L"";
    // Duplicates are dropped, and the first occurrence keeps its place.
    if (std::find(Ports.begin(), Ports.end(), name) == Ports.end()) Ports.push_back(name);
  }
  return Ports;
}

void TDwPrinter::WatchPrinters(UINT msg) {
  if (msg != WM_WININICHANGE) return;
  try {
    auto fresh = std::make_unique<TDwAllPrintersInfo>();
    if (fresh->Equals(*allPrinters_)) {
      const std::vector<std::wstring> old = Ports;
      EnumPortNames();
      // The old list is saved first because EnumPortNames overwrites Ports.
      if (old != Ports && OnChange) OnChange(nullptr);
      return;
    }
    // The class library builds a fresh printer object on its next use.
    delete ::SetPrinter(nullptr);
    allPrinters_ = std::move(fresh);
    CachedPrinterIndex = -1;
    DevModeCopy.clear();
    if (OnChange) OnChange(nullptr);
  } catch (...) {
    // A hook must not let an exception into the window procedure.
  }
}

TDwPrinter& DwPrinter() {
  // Built on first use and shared from then on.
  static TDwPrinter printer;
  return printer;
}

bool TDwPrinterSetupDialog::Execute() {
  const bool ok = TPrinterSetupDialog::Execute();
  // Only after OK: another printer, or new settings at the same index, must not be served from the
  // cache.
  if (ok) DwPrinter().ForceRefresh();
  return ok;
}
