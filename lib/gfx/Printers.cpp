/*
 * Keeps the one global printer object and drives the Windows spooler for it. The object caches the
 * printer names from EnumPrinters, tracks the current index and owns a device-mode block for that
 * printer. Choosing a printer frees the old DC and block, then loads or copies a new one. Outside
 * a job Handle gives an information context; BeginDoc replaces it with a real DC, and NewPage,
 * EndDoc or Abort apply only while printing_ is set. The setup dialog runs the system dialog on
 * the current printer and passes the chosen device and settings back through SetPrinter.
 */
#include "lib/gfx/Printers.h"

#include <algorithm>
#include <cstring>

// The default runs the real dialog; a zero result from PrintDlgW (cancel or failure) counts as not
// confirmed.
std::function<bool(PRINTDLGW& pd)> PrintDlgHook = [](PRINTDLGW& pd) { return PrintDlgW(&pd) != 0; };

namespace {

// A function-local static, so the object is made on first use by Printer() rather than at load
// time.
std::unique_ptr<TPrinter>& ThePrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

[[noreturn]] void RaiseOSError(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // The text looks like "System Error.  Code: 5.", followed by the system's own description on a
  // new line when FormatMessageW finds one.
  std::wstring message = L"System Error.  Code: " + std::to_wstring(code) + L".";
  if (text) {
    message += L"\n";
    message += text;
    LocalFree(text);
  }
  throw EPrinter(message);
}

bool IsNT() {
  // Every system this program runs on belongs to the NT family.
  return true;
}

// Locks a global block for the lifetime of the object.
class TGlobalLock {
 public:
  // A null handle gives a null pointer, so DevMode() is null and callers pass no device mode.
  explicit TGlobalLock(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
  ~TGlobalLock() {
    if (p_) GlobalUnlock(h_);
  }
  DEVMODEW* DevMode() const { return static_cast<DEVMODEW*>(p_); }

 private:
  HGLOBAL h_;
  void* p_;
};

HGLOBAL CopyGlobal(HGLOBAL src) {
  if (!src) return nullptr;
  const SIZE_T size = GlobalSize(src);
  HGLOBAL dst = GlobalAlloc(GHND, size);
  if (!dst) throw EOutOfMemory(L"Out of memory");
  void* s = GlobalLock(src);
  void* d = GlobalLock(dst);
  // GHND zero-fills the new block, so if either lock fails the copy stays all zeros.
  if (s && d) std::memcpy(d, s, size);
  if (d) GlobalUnlock(dst);
  if (s) GlobalUnlock(src);
  return dst;
}

}  // namespace

std::vector<uint8_t> EnumPrintersBuffer(DWORD flags, DWORD level, DWORD& count) {
  std::vector<uint8_t> buffer;
  count = 0;
  // The list can grow between the size query and the read: ask again while
  // the buffer turns out too small.
  for (int attempt = 0; attempt < 16; ++attempt) {
    DWORD needed = 0;
    DWORD got = 0;
    if (EnumPrintersW(flags, nullptr, level, buffer.empty() ? nullptr : buffer.data(),
                      static_cast<DWORD>(buffer.size()), &needed, &got)) {
      count = got;
      return buffer;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) RaiseOSError(error);
    // A reported size no larger than the buffer would loop forever. For example, needed 0 on an
    // empty buffer grows it to 256 bytes, and a 1000-byte buffer grows to 2256.
    if (needed <= buffer.size()) needed = static_cast<DWORD>(buffer.size() * 2 + 256);
    buffer.assign(needed, 0);
  }
  // Reached only after 16 consecutive too-small answers.
  RaiseOSError(ERROR_INSUFFICIENT_BUFFER);
}

TPrinter& Printer() {
  auto& p = ThePrinter();
  if (!p) p = std::make_unique<TPrinter>();
  return *p;
}

TPrinter* SetPrinter(TPrinter* printer) {
  auto& p = ThePrinter();
  // release() detaches the old object without deleting it, so the caller owns it afterwards.
  TPrinter* old = p.release();
  p.reset(printer);
  return old;
}

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  // An open job is cancelled before its DC is deleted.
  if (printing_) Abort();
  FreeDC();
  if (devMode_) GlobalFree(devMode_);
}

const std::vector<std::wstring>& TPrinter::Printers() {
  if (!listRead_) {
    printers_.clear();
    DWORD count = 0;
    // IsNT is always true, so connected network printers are listed along with local ones.
    const DWORD flags = IsNT() ? PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS : PRINTER_ENUM_LOCAL;
    const std::vector<uint8_t> buffer = EnumPrintersBuffer(flags, 4, count);
    // The PRINTER_INFO_4W array sits at the start of the buffer and its name strings follow it
    // there. The names are copied into wstrings before the buffer goes out of scope.
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (info[i].pPrinterName) printers_.push_back(info[i].pPrinterName);
    listRead_ = true;
  }
  return printers_;
}

void TPrinter::Refresh() {
  CheckPrinting(false);
  FreeDC();
  if (devMode_) GlobalFree(devMode_);
  devMode_ = nullptr;
  listRead_ = false;
  index_ = -1;
  // Reloads the list at once; the index stays -1 until PrinterIndex picks the default printer
  // again.
  Printers();
}

int TPrinter::PrinterIndex() {
  if (index_ < 0) SetPrinterIndex(-1);
  return index_;
}

void TPrinter::SetPrinterIndex(int index) {
  CheckPrinting(false);
  const auto& list = Printers();
  if (index == -1) {
    wchar_t name[1024];
    DWORD size = 1024;
    int found = -1;
    // If the default name matches more than one entry, the last match wins. With no default
    // printer, the first printer in the list is used.
    if (GetDefaultPrinterW(name, &size)) {
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) found = static_cast<int>(i);
    }
    if (found < 0 && !list.empty()) found = 0;
    if (found < 0) throw EPrinter(L"There is no default printer currently selected");
    index = found;
  } else if (index < 0 || index >= static_cast<int>(list.size())) {
    throw EPrinter(L"Printer index out of range");
  }
  FreeDC();
  if (devMode_) GlobalFree(devMode_);
  devMode_ = nullptr;
  index_ = index;
  LoadDevMode();
}

std::wstring TPrinter::DeviceName() { return Printers().at(static_cast<size_t>(PrinterIndex())); }

void TPrinter::LoadDevMode() {
  std::wstring name = printers_.at(static_cast<size_t>(index_));
  HANDLE h = nullptr;
  // If the printer cannot be opened, devMode_ stays null and the DC is later created with the
  // driver's defaults.
  if (!OpenPrinterW(name.data(), &h, nullptr)) return;
  // A null output buffer and mode 0 ask only for the size of the DEVMODE.
  const LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (size > 0) {
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(size));
    if (block) {
      TGlobalLock lock(block);
      if (DocumentPropertiesW(nullptr, h, name.data(), lock.DevMode(), nullptr, DM_OUT_BUFFER) == IDOK)
        devMode_ = block;
    }
    // Both callers null devMode_ first, so it differs from block only when the driver did not fill
    // it; the block is then freed.
    if (block && devMode_ != block) GlobalFree(block);
  }
  ClosePrinter(h);
}

void TPrinter::GetPrinter(std::wstring& device, std::wstring& driver, std::wstring& port, HGLOBAL& devMode) {
  device = DeviceName();
  driver = L"WINSPOOL";
  port.clear();
  std::wstring name = device;
  HANDLE h = nullptr;
  if (OpenPrinterW(name.data(), &h, nullptr)) {
    DWORD needed = 0;
    ::GetPrinterW(h, 2, nullptr, 0, &needed);
    if (needed) {
      std::vector<uint8_t> buffer(needed);
      if (::GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        if (info->pPortName) port = info->pPortName;
        if (info->pDriverName) driver = info->pDriverName;
      }
    }
    ClosePrinter(h);
  }
  // The handle itself is returned, not a copy: the caller must not free it.
  devMode = devMode_;
}

void TPrinter::SetPrinter(const std::wstring& device, const std::wstring&, const std::wstring&, HGLOBAL devMode) {
  CheckPrinting(false);
  Printers();
  auto it = std::find(printers_.begin(), printers_.end(), device);
  // An unknown name is appended so the index stays valid; the next Refresh drops it again.
  if (it == printers_.end()) it = printers_.insert(printers_.end(), device);
  FreeDC();
  if (devMode_) GlobalFree(devMode_);
  devMode_ = nullptr;
  index_ = static_cast<int>(it - printers_.begin());
  if (devMode)
    devMode_ = CopyGlobal(devMode);
  else
    LoadDevMode();
}

void TPrinter::CheckPrinting(bool value) {
  if (printing_ != value) throw EPrinter(value ? L"Printing not in progress" : L"Printing in progress");
}

void TPrinter::FreeDC() {
  if (canvas_) canvas_->SetHandle(nullptr);
  if (dc_) DeleteDC(dc_);
  dc_ = nullptr;
}

HDC TPrinter::Handle() {
  if (!dc_) {
    const std::wstring device = DeviceName();
    TGlobalLock lock(devMode_);
    dc_ = CreateICW(L"WINSPOOL", device.c_str(), nullptr, lock.DevMode());
    if (!dc_) throw EPrinter(L"Printer selected is not valid");
    // This marks the DC as an information context, which BeginDoc replaces with a printing DC.
    dcIsIC_ = true;
  }
  return dc_;
}

TCanvas& TPrinter::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>();
  HDC dc = Handle();
  // The canvas is attached only once per DC. FreeDC detaches it, so a new DC is picked up on the
  // next call.
  if (!canvas_->HandleAllocated()) {
    canvas_->SetHandle(dc);
    // Font sizes are then measured in printer dots rather than screen pixels.
    canvas_->Font.PixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
  }
  return *canvas_;
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  const std::wstring device = DeviceName();
  // Discards any information context so the job gets its own printing DC.
  FreeDC();
  {
    TGlobalLock lock(devMode_);
    dc_ = CreateDCW(L"WINSPOOL", device.c_str(), nullptr, lock.DevMode());
  }
  if (!dc_) throw EPrinter(L"Printer selected is not valid");
  dcIsIC_ = false;
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = Title.c_str();
  if (StartDocW(dc_, &doc) <= 0) {
    const DWORD error = GetLastError();
    FreeDC();
    RaiseOSError(error);
  }
  if (StartPage(dc_) <= 0) {
    const DWORD error = GetLastError();
    // The document has already started, so it is cancelled before the DC is freed.
    AbortDoc(dc_);
    FreeDC();
    RaiseOSError(error);
  }
  printing_ = true;
  aborted_ = false;
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  EndPage(dc_);
  StartPage(dc_);
  // Some drivers reset the DC's objects with a new page: select them again.
  if (canvas_ && canvas_->HandleAllocated()) {
    canvas_->SetHandle(nullptr);
    canvas_->SetHandle(dc_);
  }
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  EndPage(dc_);
  const int result = ::EndDoc(dc_);
  // The state is cleared before the error is raised, so the object can start a new job even when
  // EndDoc failed.
  printing_ = false;
  aborted_ = false;
  FreeDC();
  if (result <= 0) RaiseOSError(GetLastError());
}

void TPrinter::Abort() {
  if (!printing_) return;
  AbortDoc(dc_);
  printing_ = false;
  aborted_ = true;
  FreeDC();
}

bool TPrinterSetupDialog::Execute() {
  TPrinter& printer = Printer();
  std::wstring device, driver, port;
  HGLOBAL devMode = nullptr;
  printer.GetPrinter(device, driver, port, devMode);
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = Owner ? Owner : GetActiveWindow();
  pd.Flags = PD_PRINTSETUP;
  // The dialog gets a copy, so it can change or replace the block without touching the printer's
  // own one.
  pd.hDevMode = CopyGlobal(devMode);
  const bool ok = PrintDlgHook(pd);
  if (ok) {
    std::wstring chosen = device;
    if (pd.hDevNames) {
      auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
      if (names) {
        // wDeviceOffset counts wide characters from the start of the DEVNAMES block.
        chosen = reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset;
        GlobalUnlock(pd.hDevNames);
      }
    }
    printer.SetPrinter(chosen, driver, port, pd.hDevMode);
  }
  // SetPrinter copied the block, so the dialog's blocks are freed whether or not the user
  // confirmed.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  return ok;
}
