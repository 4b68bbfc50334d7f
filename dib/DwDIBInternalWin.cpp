// The system side of the DIB storage: bits in page-file-backed file mappings
// (a drawing canvas makes its DIB section over the same mapping), palettes
// made from the colour table, and CF_DIB as global memory handles.
#include <windows.h>

#include <cstring>
#include <vector>

#include "dib/DwDIBInternal.h"

namespace {

// Freed mappings are kept for the next pictures: every page of a new mapping
// costs a page fault on its first touch (a few microseconds each, so several
// milliseconds for a full-HD picture), while a kept one's pages are present
// and only need clearing. A filter that replaces a picture, a conversion's
// temporary bits and the next capture all reuse them. At most kKept mappings
// and kKeptBytes in all are held; a mapping is reused for a request of at
// least half its size.
struct TKeptMapping {
  HANDLE Handle;
  uint8_t* Bits;
  SIZE_T Size;
};
constexpr size_t kKept = 4;
constexpr SIZE_T kKeptBytes = SIZE_T(64) << 20;

struct TKeptMappings {
  CRITICAL_SECTION Lock;
  std::vector<TKeptMapping> Items;  // oldest first
  SIZE_T Bytes = 0;
  TKeptMappings() { InitializeCriticalSection(&Lock); }
};

TKeptMappings& Kept() {
  static TKeptMappings* kept = new TKeptMappings;  // lives as long as the process
  return *kept;
}

class TLocked {
 public:
  explicit TLocked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
  ~TLocked() { LeaveCriticalSection(&lock_); }
  TLocked(const TLocked&) = delete;
  TLocked& operator=(const TLocked&) = delete;

 private:
  CRITICAL_SECTION& lock_;
};

void CloseMapping(HANDLE handle, uint8_t* bits) {
  if (bits) UnmapViewOfFile(bits);
  if (handle) CloseHandle(handle);
}

bool TakeKeptMapping(DWORD size, HANDLE& handle, uint8_t*& bits) {
  TKeptMappings& kept = Kept();
  TLocked locked(kept.Lock);
  size_t best = kept.Items.size();
  for (size_t i = 0; i < kept.Items.size(); ++i) {
    const SIZE_T have = kept.Items[i].Size;
    if (have >= size && have / 2 <= size && (best == kept.Items.size() || have < kept.Items[best].Size)) best = i;
  }
  if (best == kept.Items.size()) return false;
  handle = kept.Items[best].Handle;
  bits = kept.Items[best].Bits;
  kept.Bytes -= kept.Items[best].Size;
  kept.Items.erase(kept.Items.begin() + static_cast<ptrdiff_t>(best));
  return true;
}

}  // namespace

void GetMemory(uint32_t size, HANDLE& handle, uint8_t*& bits, bool useFileMapping) {
  // A mapping of 0 bytes cannot be made; an empty bits block still gets one byte.
  const DWORD allocated = size ? size : 1;
  if (!useFileMapping) {
    void* p = HeapAlloc(GetProcessHeap(), 0, allocated);
    if (!p) throw EOutOfMemory(L"Out of memory");
    handle = nullptr;
    bits = static_cast<uint8_t*>(p);
    return;
  }
  if (TakeKeptMapping(allocated, handle, bits)) {
    // Bits in a mapping start as zeros, as in a new one.
    std::memset(bits, 0, allocated);
    return;
  }
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, allocated, nullptr);
  if (!mapping) throw EOutOfResources(L"GetMemory: Cannot Make File Mapping Object");
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (!view) {
    CloseHandle(mapping);
    throw EOutOfResources(L"GetMemory: Cannot Make View of File Map");
  }
  handle = mapping;
  bits = static_cast<uint8_t*>(view);
}

void FreeMemory(HANDLE handle, uint8_t* bits, bool useFileMapping) {
  if (!useFileMapping) {
    if (bits) HeapFree(GetProcessHeap(), 0, bits);
    return;
  }
  MEMORY_BASIC_INFORMATION info{};
  const SIZE_T size = handle && bits && VirtualQuery(bits, &info, sizeof(info)) ? info.RegionSize : 0;
  if (size == 0 || size > kKeptBytes / 2) {
    CloseMapping(handle, bits);
    return;
  }
  std::vector<TKeptMapping> evicted;
  {
    TKeptMappings& kept = Kept();
    TLocked locked(kept.Lock);
    kept.Items.push_back({handle, bits, size});
    kept.Bytes += size;
    while (kept.Items.size() > kKept || kept.Bytes > kKeptBytes) {
      evicted.push_back(kept.Items.front());
      kept.Bytes -= kept.Items.front().Size;
      kept.Items.erase(kept.Items.begin());
    }
  }
  for (const TKeptMapping& m : evicted) CloseMapping(m.Handle, m.Bits);
}

void DwDeletePalette(HPALETTE palette) {
  if (palette) DeleteObject(palette);
}

HPALETTE GetPaletteFromDIBInfos(const TDwDIBInfos& infos) {
  const DWORD count = infos.Header.biClrUsed > 256 ? 256 : infos.Header.biClrUsed;
  if (count == 0) return nullptr;
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* logPalette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  logPalette->palVersion = 0x300;
  logPalette->palNumEntries = static_cast<WORD>(count);
  PALETTEENTRY* entries = logPalette->palPalEntry;
  for (DWORD i = 0; i < count; ++i) {
    entries[i].peRed = infos.Colors[i].rgbRed;
    entries[i].peGreen = infos.Colors[i].rgbGreen;
    entries[i].peBlue = infos.Colors[i].rgbBlue;
    entries[i].peFlags = 0;
  }
  HPALETTE palette = CreatePalette(logPalette);
  if (!palette) throw EOutOfResources(L"GetPaletteFromDIBInfos: Cannot Make Palette");
  return palette;
}

void TDwInternalDIB::LoadFromClipboardFormat(HANDLE handle) {
  const void* data = handle ? GlobalLock(handle) : nullptr;
  if (!data) throw EDwDIBInvalidDIB(L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data");
  struct Unlock {
    HANDLE h;
    ~Unlock() { GlobalUnlock(h); }
  } unlock{handle};
  LoadFromClipboardData(static_cast<const uint8_t*>(data), GlobalSize(handle));
}

void TDwInternalDIB::SaveToClipboardFormat(HANDLE& handle) const {
  const size_t size = ClipboardDataSize();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) throw EOutOfMemory(L"TDwInternalDIB.SaveToClipboardFormat: Out Of Memory");
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    throw EOutOfMemory(L"TDwInternalDIB.SaveToClipboardFormat: Out Of Memory");
  }
  SaveToClipboardData(static_cast<uint8_t*>(p));
  GlobalUnlock(block);
  handle = block;
}
