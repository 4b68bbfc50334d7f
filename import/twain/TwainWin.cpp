#include <windows.h>

#include <cstring>

#include "import/twain/Twain.h"
#include "import/twain/TwainDibLayout.h"
#include "import/twain/TwainImageTable.h"
#include "import/twain/TwainTypes.h"

namespace {

typedef TW_UINT16(WINAPI* TDsmEntry)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                     TW_MEMREF data);

// The callback is called only while this word arms it.
constexpr uint32_t kCallbackArmed = 0x000F0F0F;
// A transfer the source fails is asked this many times in all.
constexpr int kTransferTries = 3;

const char kGenericError[] = "TWAIN_ReportLastError: an error occurred";

void DefaultReport(const char* text) { MessageBoxA(nullptr, text, "TWAIN Error", MB_OK | MB_ICONEXCLAMATION); }

// Session states as TWAIN numbers them.
enum : int {
  kNothing = 1,  // nothing loaded
  kDsmLoaded = 2,
  kDsmOpen = 3,
  kSourceOpen = 4,
  kSourceEnabled = 5,
  kTransferReady = 6,
  kTransferring = 7,
};

struct TTwainModule {
  int State = kNothing;
  HMODULE Dsm = nullptr;
  TDsmEntry Entry = nullptr;
  TW_IDENTITY AppId{};
  TW_IDENTITY SourceId{};
  HWND Parent = nullptr;
  TW_USERINTERFACE Ui{};
  TW_PENDINGXFERS Pending{};
  TW_UINT16 Rc = TWRC_SUCCESS;
  HGLOBAL LastDib = nullptr;
  TTwainImageTable Table;
  TTwainImageCallback Callback = nullptr;
  uint32_t Arming = 0;
  bool HideUI = false;  // never set by the program: the source shows its dialog
};

TTwainModule tw;

void SetText(TW_STR32& field, const char* text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text, sizeof field - 1);
}

void InitAppIdentity() {
  TW_IDENTITY& id = tw.AppId;
  std::memset(&id, 0, sizeof id);
  id.Id = 0;
  id.Version.MajorNum = 1;
  id.Version.MinorNum = 0;
  id.Version.Language = TWLG_USA;
  id.Version.Country = TWCY_USA;
  SetText(id.Version.Info, "<?>");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 6;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  SetText(id.Manufacturer, "<?>");
  SetText(id.ProductFamily, "<?>");
  SetText(id.ProductName, "<?>");
}

void Report(const char* text) {
  if (TwainReportError) TwainReportError(text);
}

// A check of the layer's own state; a violation is reported and work goes on.
bool Check(bool ok) {
  if (!ok) Report("Assertion failed");
  return ok;
}

bool CallDSM(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  tw.Rc = tw.Entry ? tw.Entry(&tw.AppId, nullptr, dg, dat, msg, data) : TWRC_FAILURE;
  return tw.Rc == TWRC_SUCCESS;
}

bool CallDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  tw.Rc = tw.Entry ? tw.Entry(&tw.AppId, &tw.SourceId, dg, dat, msg, data) : TWRC_FAILURE;
  return tw.Rc == TWRC_SUCCESS;
}

// ---------------------------------------------------------------- session steps

bool LoadSourceManager() {
  if (tw.State >= kDsmLoaded) return true;
  char folder[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  char path[MAX_PATH + 16];
  std::strcpy(path, folder);
  if (path[n - 1] != ':' && path[n - 1] != '\\') std::strcat(path, "\\");
  std::strcat(path, "TWAIN_32.DLL");
  const DWORD attr = GetFileAttributesA(path);
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
  HMODULE dll = LoadLibraryA(path);
  if (!dll) return false;
  auto entry = reinterpret_cast<TDsmEntry>(reinterpret_cast<void*>(GetProcAddress(dll, "DSM_Entry")));
  if (!entry) {
    FreeLibrary(dll);
    return false;
  }
  tw.Dsm = dll;
  tw.Entry = entry;
  InitAppIdentity();
  tw.State = kDsmLoaded;
  return true;
}

bool OpenSourceManager() {
  if (tw.State >= kDsmOpen) return true;
  if (tw.State != kDsmLoaded) return false;
  if (!CallDSM(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &tw.Parent)) return false;
  tw.State = kDsmOpen;
  return true;
}

bool OpenDefaultSource() {
  if (!Check(tw.State == kDsmOpen)) return false;
  std::memset(&tw.SourceId, 0, sizeof tw.SourceId);
  if (!CallDSM(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &tw.SourceId)) return false;
  tw.State = kSourceOpen;
  return true;
}

bool EnableSource() {
  if (!Check(tw.State == kSourceOpen)) return false;
  tw.Ui.ShowUI = tw.HideUI ? 0 : 1;
  tw.Ui.ModalUI = 0;
  tw.Ui.hParent = tw.Parent;
  CallDS(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &tw.Ui);
  if (tw.Rc == TWRC_FAILURE) return false;
  tw.State = kSourceEnabled;
  return true;
}

void EndTransfer() {
  if (!Check(tw.State == kTransferring)) return;
  tw.Pending = TW_PENDINGXFERS{};
  CallDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &tw.Pending);
  tw.State = tw.Rc == TWRC_SUCCESS && tw.Pending.Count != 0 ? kTransferReady : kSourceEnabled;
}

// Drops the transfers still pending (transfer ready -> source enabled).
void ResetTransfers() {
  if (tw.State != kTransferReady) return;
  tw.Pending = TW_PENDINGXFERS{};
  CallDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &tw.Pending);
  tw.State = kSourceEnabled;
}

void DisableSource() {
  // A session left in a transfer is wound back first.
  if (tw.State == kTransferring) EndTransfer();
  if (tw.State == kTransferReady) ResetTransfers();
  if (tw.State != kSourceEnabled) return;
  CallDS(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &tw.Ui);
  tw.State = kSourceOpen;
}

void CloseSource() {
  if (tw.State >= kSourceEnabled) DisableSource();
  if (tw.State != kSourceOpen) return;
  CallDSM(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &tw.SourceId);
  tw.State = kDsmOpen;
}

void CloseSourceManager() {
  if (tw.State >= kSourceOpen) CloseSource();
  if (tw.State != kDsmOpen) return;
  CallDSM(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &tw.Parent);
  tw.State = kDsmLoaded;
}

void UnloadSourceManager() {
  if (tw.State >= kDsmOpen) CloseSourceManager();
  if (tw.State != kDsmLoaded) return;
  FreeLibrary(tw.Dsm);
  tw.Dsm = nullptr;
  tw.Entry = nullptr;
  tw.State = kNothing;
}

bool SelectSource() {
  if (!Check(tw.State == kDsmOpen)) return false;
  TW_IDENTITY id{};
  return CallDSM(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id);
}

// Pixel-type negotiation is not provided: a mask of 0 needs none.
bool NegotiatePixelTypes(uint32_t pixelTypes) { return pixelTypes == 0; }

// ---------------------------------------------------------------- transfers

// Hands one transferred picture on and records it.
void Deliver(HGLOBAL dib) {
  const uint32_t index = tw.Table.Record(reinterpret_cast<uintptr_t>(dib));
  const bool armed = tw.Arming == kCallbackArmed && tw.Callback;
  // Without a receiver the caller gets the last picture only; earlier ones
  // would be lost to everyone.
  if (!armed && tw.LastDib && tw.LastDib != dib) GlobalFree(tw.LastDib);
  tw.LastDib = dib;
  tw.State = kTransferring;
  if (armed) tw.Callback(dib, static_cast<int32_t>(index));
}

// Native transfers of every pending picture (entered at transfer ready).
void NativeTransfer() {
  if (!Check(tw.State == kTransferReady)) return;
  int failures = 0;
  while (tw.State == kTransferReady) {
    HGLOBAL dib = nullptr;
    CallDS(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (tw.Rc != TWRC_XFERDONE) tw.LastDib = nullptr;
    if (tw.Rc == TWRC_XFERDONE && dib) {
      failures = 0;
      Deliver(dib);
    } else if (tw.Rc == TWRC_CANCEL) {
      failures = 0;
      tw.State = kTransferring;
    } else {
      // A failed transfer is asked again a few times; then the pending
      // pictures are dropped, the error shown and the acquisition ended.
      if (tw.Rc == TWRC_XFERDONE) tw.LastDib = nullptr;  // "done" without a picture
      if (++failures < kTransferTries) continue;
      ResetTransfers();
      Report(kGenericError);
      DisableSource();
      return;
    }
    EndTransfer();
  }
}

// Offers one window message to the source; true when the source claimed it.
bool ProcessEvent(MSG& msg) {
  if (tw.State < kSourceEnabled) return false;
  TW_EVENT event{};
  event.pEvent = &msg;
  event.TWMessage = MSG_NULL;
  CallDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  const bool claimed = tw.Rc == TWRC_DSEVENT;
  switch (event.TWMessage) {
    case MSG_XFERREADY:
      if (tw.State == kSourceEnabled) {
        tw.State = kTransferReady;
        NativeTransfer();
      }
      break;
    case MSG_CLOSEDSREQ: DisableSource(); break;
    default: break;
  }
  return claimed;
}

// The acquisition's own message loop: runs until the pictures of one
// transfer-ready event arrived or the source was disabled. A WM_QUIT met here
// is posted again for the program's own loop.
void AcquireLoop() {
  MSG msg;
  bool quit = false;
  WPARAM quitCode = 0;
  while (tw.State >= kSourceEnabled && !tw.LastDib) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (got == -1) break;
    if (!ProcessEvent(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

HWND CreateProxyWindow() {
  return CreateWindowExA(0, "STATIC", "Acquire Proxy", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// Closes a session down to state 1 and destroys the proxy window, also when
// the callback throws.
struct TSessionCloser {
  HWND proxy = nullptr;
  HWND disabled = nullptr;
  ~TSessionCloser() {
    if (disabled) {
      EnableWindow(disabled, TRUE);
      // A box or the source's dialog that was active is gone: the window
      // takes the keyboard again, as after any modal dialog.
      if (!GetActiveWindow() && IsWindowVisible(disabled)) SetActiveWindow(disabled);
    }
    UnloadSourceManager();
    if (proxy) DestroyWindow(proxy);
  }
};

}  // namespace

void (*TwainReportError)(const char* text) = DefaultReport;

void TWAIN_SetImageCallback(TTwainImageCallback callback) {
  tw.Callback = callback;
  tw.Arming = kCallbackArmed;
}

bool TWAIN_SelectImageSource(HWND window) {
  if (!Check(tw.State == kNothing)) return false;  // a session is already running
  TSessionCloser closer;
  if (!IsWindow(window)) {
    if (window) {
      Report("TWAIN_SelectImageSource: window handle is invalid");
      return false;
    }
    closer.proxy = window = CreateProxyWindow();
    if (!window) {
      Report("TWAIN_SelectImageSource: Unable to create proxy window");
      return false;
    }
  }
  tw.Parent = window;
  bool result = false;
  if (!LoadSourceManager()) {
    Report("Unable to load Source Manager (TWAIN_32.DLL)");
  } else if (!OpenSourceManager()) {
    Report("Unable to open Source Manager (TWAIN_32.DLL)");
  } else {
    result = SelectSource();
    CloseSourceManager();
  }
  return result;
}

HGLOBAL TWAIN_AcquireImages(HWND window, uint32_t pixelTypes) {
  tw.LastDib = nullptr;
  tw.Table.Clear();
  if (!Check(tw.State == kNothing)) return nullptr;  // a session is already running
  TSessionCloser closer;
  if (!IsWindow(window)) closer.proxy = window = CreateProxyWindow();
  tw.Parent = window;
  if (!window) {
    Report("Unable to create proxy window");
  } else if (!LoadSourceManager()) {
    Report("Unable to load Source Manager (TWAIN_32.DLL)");
  } else if (!OpenSourceManager()) {
    Report("Unable to open Source Manager (TWAIN_32.DLL)");
  } else if (!OpenDefaultSource() || !NegotiatePixelTypes(pixelTypes) || !EnableSource()) {
    Report(kGenericError);
  } else {
    EnableWindow(window, FALSE);
    closer.disabled = window;
    AcquireLoop();
  }
  return tw.LastDib;
}

// ---------------------------------------------------------------- DIB helpers

namespace {

// The layout of the DIB in a locked handle; false when it holds none.
struct TLockedDib {
  explicit TLockedDib(HGLOBAL h) : handle(h) {
    if (!h) return;
    const SIZE_T size = GlobalSize(h);
    data = static_cast<const uint8_t*>(GlobalLock(h));
    valid = data && GetDibLayout(data, size, layout);
  }
  ~TLockedDib() {
    if (data) GlobalUnlock(handle);
  }
  TLockedDib(const TLockedDib&) = delete;
  TLockedDib& operator=(const TLockedDib&) = delete;
  HGLOBAL handle;
  const uint8_t* data = nullptr;
  TDibLayout layout;
  bool valid = false;
};

}  // namespace

int32_t TWAIN_GetDibWidth(HGLOBAL dib) {
  TLockedDib d(dib);
  return d.valid ? d.layout.Width : 0;
}

int32_t TWAIN_GetDibHeight(HGLOBAL dib) {
  TLockedDib d(dib);
  return d.valid ? d.layout.Height : 0;
}

void TWAIN_PaintDib(HDC dc, int x, int y, int width, int height, HGLOBAL dib, int srcX, int srcY) {
  TLockedDib d(dib);
  if (!d.valid) return;
  // StretchDIBits counts source rows from the bottom of the picture, for
  // top-down DIBs too; callers count from the top.
  const int ySrc = d.layout.Height - srcY - height;
  StretchDIBits(dc, x, y, width, height, srcX, ySrc, width, height, d.data + d.layout.BitsOffset,
                reinterpret_cast<const BITMAPINFO*>(d.data), DIB_RGB_COLORS, SRCCOPY);
}

void TWAIN_ReleaseDib(HGLOBAL dib) {
  if (dib) GlobalFree(dib);
}
