/*
 * Wraps the system clipboard in one process-wide TClipboard object. A hidden owner window is made
 * on first use, and nested Open/Close calls are counted so that only the outermost pair opens and
 * closes the system clipboard. The first write in each open session empties the clipboard, so
 * later writes in that session add formats beside it. Readers open a scope and either return the
 * raw handle or give it to a picture or graphic loader, chosen by the formats on offer.
 */
#include "lib/gfx/Clipbrd.h"

#include <algorithm>
#include <vector>

#include "lib/gfx/Graphics.h"

namespace {

const wchar_t kOwnerClass[] = L"TClipboardOwner";

// Catches every exception, because none may cross the system's message dispatch.
LRESULT CALLBACK OwnerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return DefWindowProcW(wnd, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

// Opens for the scope of a call; closes in every case.
class OpenScope {
 public:
  explicit OpenScope(TClipboard& c) : c_(c) { c_.Open(); }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;
  ~OpenScope() { c_.Close(); }

 private:
  TClipboard& c_;
};

// GDI objects and enhanced metafiles go to their own delete calls; any other format is freed as
// global memory.
void FreeClipboardData(UINT format, HANDLE data) {
  if (!data) return;
  switch (format) {
    case CF_BITMAP:
    case CF_PALETTE:
    case CF_DSPBITMAP: DeleteObject(data); break;
    case CF_ENHMETAFILE: DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data)); break;
    default: GlobalFree(data); break;
  }
}

}  // namespace

TClipboard::TClipboard() = default;

// Closes the clipboard once if any open is still counted, whatever the count.
TClipboard::~TClipboard() {
  if (openCount_ > 0) CloseClipboard();
  if (owner_) DestroyWindow(owner_);
}

// The window class is registered only if it is not already known. If registration fails, window
// creation fails and throws.
HWND TClipboard::OwnerHandle() {
  if (!owner_) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoExW(inst, kOwnerClass, &wc)) {
      wc = WNDCLASSEXW{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = OwnerProc;
      wc.hInstance = inst;
      wc.lpszClassName = kOwnerClass;
      RegisterClassExW(&wc);
    }
    // Top-level (not a message-only window) and never shown.
    owner_ = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
    if (!owner_) throw EClipboardException(L"Cannot open clipboard");
  }
  return owner_;
}

void TClipboard::Open() {
  if (openCount_ == 0) {
    HWND owner = OwnerHandle();
    // Another program may hold the clipboard for a moment.
    bool opened = false;
    // Tries 20 times with 10 ms pauses, roughly 200 ms in all, before giving up.
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
      opened = OpenClipboard(owner) != FALSE;
      if (!opened) Sleep(10);
    }
    if (!opened) throw EClipboardException(L"Cannot open clipboard");
    // A new session has emptied nothing yet, so the first write in it will empty the clipboard.
    emptied_ = false;
  }
  ++openCount_;
}

void TClipboard::Close() {
  // An unmatched Close is ignored, so the count never goes below zero.
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
}

void TClipboard::Clear() {
  OpenScope scope(*this);
  EmptyClipboard();
  emptied_ = true;
}

void TClipboard::Adding() {
  // Empties the clipboard at most once per session, so several SetAsHandle calls inside an outer
  // Open keep each other's formats.
  if (!emptied_) {
    EmptyClipboard();
    emptied_ = true;
  }
}

bool TClipboard::HasFormat(UINT format) const { return IsClipboardFormatAvailable(format) != FALSE; }

HANDLE TClipboard::GetAsHandle(UINT format) {
  OpenScope scope(*this);
  return GetClipboardData(format);
}

void TClipboard::SetAsHandle(UINT format, HANDLE data) {
  OpenScope scope(*this);
  Adding();
  if (!SetClipboardData(format, data)) throw EClipboardException(L"Cannot set clipboard data");
}

void TClipboard::SetAsText(const std::wstring& text) {
  // The allocation includes room for the terminator, which is copied with the text.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!g) throw EOutOfMemory(L"Out of memory");
  auto* p = static_cast<wchar_t*>(GlobalLock(g));
  std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
  GlobalUnlock(g);
  try {
    SetAsHandle(CF_UNICODETEXT, g);
  } catch (...) {
    GlobalFree(g);
    throw;
  }
}

void TClipboard::Assign(TPersistent* source) {
  TGraphic* graphic = dynamic_cast<TGraphic*>(source);
  if (auto* pic = dynamic_cast<TPicture*>(source)) graphic = pic->Graphic();
  if (!graphic) {
    TPersistent::Assign(source);
    return;
  }
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  OpenScope scope(*this);
  // Clearing the flag makes this call empty the clipboard even when an outer session has already
  // added formats.
  emptied_ = false;
  Adding();
  graphic->SaveToClipboardFormat(format, data, palette);
  // If setting the data fails, the data and palette are freed here because the clipboard did not
  // take them.
  if (!SetClipboardData(format, data)) {
    FreeClipboardData(format, data);
    if (palette) DeleteObject(palette);
    throw EClipboardException(L"Cannot set clipboard data");
  }
  // The palette is offered as a separate format, and it is deleted if the clipboard refuses it.
  if (palette && !SetClipboardData(CF_PALETTE, palette)) DeleteObject(palette);
}

void TClipboard::AssignTo(TPersistent& dest) {
  OpenScope scope(*this);
  HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  if (auto* pic = dynamic_cast<TPicture*>(&dest)) {
    // The first format on the clipboard that a registered class reads.
    for (UINT f = 0; (f = EnumClipboardFormats(f)) != 0;) {
      if (TPicture::SupportsClipboardFormat(f)) {
        pic->LoadFromClipboardFormat(f, GetClipboardData(f), palette);
        return;
      }
    }
  } else if (auto* g = dynamic_cast<TGraphic*>(&dest)) {
    std::vector<UINT> formats = TPicture::ClipboardFormatsOf(g->GraphicClass());
    // A bitmap also accepts CF_DIB even when its class does not list it. If no format matches, the
    // base AssignTo handles the call.
    if (dynamic_cast<TBitmap*>(g) && std::find(formats.begin(), formats.end(), UINT(CF_DIB)) == formats.end())
      formats.push_back(CF_DIB);
    for (UINT f : formats) {
      if (IsClipboardFormatAvailable(f)) {
        g->LoadFromClipboardFormat(f, GetClipboardData(f), palette);
        return;
      }
    }
  }
  TPersistent::AssignTo(dest);
}

TClipboard& Clipboard() {
  // Created on the first call and shared by every later caller.
  static TClipboard clipboard;
  return clipboard;
}
