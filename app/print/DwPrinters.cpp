/*
 * Keeps facts about the current printer for the printing code. TDwAllPrintersInfo takes a snapshot
 * of the local and connected printers. TDwPrinter caches the current printer's device mode bytes,
 * paper and bin names, resolution count and copy limit, and Refresh rereads them only when the
 * printer index differs from CachedPrinterIndex. Each capability query reads the device record,
 * locks its device mode and unlocks it afterwards. A main-window hook drops the caches and the
 * class library's printer object when WM_WININICHANGE brings a different printer list.
 */
#include "app/print/DwPrinters.h"

#include <algorithm>
#include <cstring>

#include "lib/ui/Application.h"

namespace {

// The printer device record read while gathering capabilities.
struct TDeviceRecordData {
  std::wstring Device, Driver, Port;
  HGLOBAL DevModeHandle = nullptr;
  // Locked from DevModeHandle by ReadDeviceRecord; valid until ReleaseDeviceRecord.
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
  if (r.DevMode) GlobalUnlock(r.DevModeHandle);
  r.DevMode = nullptr;
}

}  // namespace

struct TDwPrinter::TDeviceRecord : TDeviceRecordData {};

// ---------------------------------------------------------------------------

TDwAllPrintersInfo::TDwAllPrintersInfo() {
  // Level 4 records carry the name and attributes that Equals and CheckNoPrinter use.
  level_ = 4;
  buffer_ = EnumPrintersBuffer(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 4, count_);
}

std::wstring TDwAllPrintersInfo::GetName(int i) const {
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer_.data());
  return info[i].pPrinterName ? info[i].pPrinterName : L"";
}

DWORD TDwAllPrintersInfo::GetAttributes(int i) const {
  return reinterpret_cast<const PRINTER_INFO_4W*>(buffer_.data())[i].Attributes;
}

// Order counts: the same printers listed in another order make the lists differ.
bool TDwAllPrintersInfo::Equals(const TDwAllPrintersInfo& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (GetName(i) != other.GetName(i) || GetAttributes(i) != other.GetAttributes(i)) return false;
  return true;
}

// ---------------------------------------------------------------------------

TDwPrinter::TDwPrinter() : allPrinters_(std::make_unique<TDwAllPrintersInfo>()) {
  // The hook holds only a weak reference to self_, which dies with this object, so a later message
  // finds nothing to call. Returning false passes every message on.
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

// Hidden printers do not count. With none left, the index is reset so the next Refresh rereads
// everything.
void TDwPrinter::CheckNoPrinter() {
  for (int i = 0; i < allPrinters_->Count(); ++i)
    if (!(allPrinters_->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN)) return;
  CachedPrinterIndex = -1;
  throw EDwPrinterNoPrinter(L"TDwPrinter.CheckNoPrinter: No Printer");
}

SIZE TDwPrinter::GetPrintableSize() {
  CheckNoPrinter();
  HDC dc = Printer().Handle();
  return SIZE{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
}

void TDwPrinter::GatherNames(WORD countQuery, WORD nameQuery, size_t fieldSize, std::vector<std::wstring>& names) {
  names.clear();
  TDeviceRecord r;
  ReadDeviceRecord(r);
  // The first call, made without a buffer, gives the count; 0 or -1 leaves Names empty.
  const int n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), countQuery, nullptr, r.DevMode);
  if (n != 0 && n != -1) {
    // The names come in fixed-width fields with no terminator when a field is full, so each name
    // stops at its first null or at its field's end. For example, three paper names of 64
    // characters take a zeroed block of 256 characters, one spare field included.
    std::vector<wchar_t> block(static_cast<size_t>(n) * fieldSize + fieldSize, L'\0');
    DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), nameQuery, block.data(), r.DevMode);
    for (int i = 0; i < n; ++i) {
      const wchar_t* field = block.data() + static_cast<size_t>(i) * fieldSize;
      names.emplace_back(field, std::find(field, field + fieldSize, L'\0'));
    }
  }
  ReleaseDeviceRecord(r);
}

void TDwPrinter::Refresh() {
  const int index = Printer().PrinterIndex();
  if (index == CachedPrinterIndex) return;
  CachedPrinterIndex = index;
  // Called for its side effects: it throws when there is no printer and copies the device mode
  // when the copy is empty.
  GetDevModeFields();
  GatherNames(DC_PAPERS, DC_PAPERNAMES, 64, PaperNames);
  GatherNames(DC_BINS, DC_BINNAMES, 24, BinNames);
  TDeviceRecord r;
  ReadDeviceRecord(r);
  int n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), DC_ENUMRESOLUTIONS, nullptr, r.DevMode);
  ResolutionCount = n > 0 ? n : 0;
  n = DeviceCapabilitiesW(r.Device.c_str(), r.Port.c_str(), DC_COPIES, nullptr, r.DevMode);
  // A failed query keeps the earlier limit.
  if (n > 0) MaxCopies = n;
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
  // A copy too short to reach dmFields gives no fields.
  if (DevModeCopy.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return 0;
  DWORD fields;
  std::memcpy(&fields, DevModeCopy.data() + offsetof(DEVMODEW, dmFields), sizeof fields);
  uint32_t out = 0;
  // Bit k of the result is set when the device mode has the flag kDevModeFieldMasks[k].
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
    // The whole allocated block is copied, so any driver data after the public fields is kept.
    DevModeCopy.assign(bytes, bytes + GlobalSize(r.DevModeHandle));
  }
  PortName = r.Port.substr(0, 512);
  ReleaseDeviceRecord(r);
}

void TDwPrinter::WatchPrinters(UINT msg) {
  if (msg != WM_WININICHANGE) return;
  try {
    auto fresh = std::make_unique<TDwAllPrintersInfo>();
    // An unchanged list keeps every cache.
    if (fresh->Equals(*allPrinters_)) return;
    // The class library builds a fresh printer object on its next use.
    delete ::SetPrinter(nullptr);
    allPrinters_ = std::move(fresh);
    CachedPrinterIndex = -1;
    DevModeCopy.clear();
  } catch (...) {
    // A hook must not let an exception into the window procedure.
  }
}

TDwPrinter& DwPrinter() {
  static TDwPrinter printer;
  return printer;
}

bool TDwPrinterSetupDialog::Execute() {
  const bool ok = TPrinterSetupDialog::Execute();
  // After OK the caches are reread even when the printer index is unchanged, since that printer's
  // settings may have changed.
  if (ok) DwPrinter().ForceRefresh();
  return ok;
}
