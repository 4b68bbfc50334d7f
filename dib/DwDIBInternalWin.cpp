// The system side of the DIB storage: bits in page-file-backed file mappings
// (a drawing canvas makes its DIB section over the same mapping), palettes
// made from the colour table, and CF_DIB as global memory handles.
#include <windows.h>

#include <algorithm>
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

// Drops every kept mapping: their address space goes back to the system.
void DropKeptMappings() {
  std::vector<TKeptMapping> dropped;
  {
    TKeptMappings& kept = Kept();
    TLocked locked(kept.Lock);
    dropped.swap(kept.Items);
    kept.Bytes = 0;
  }
  for (const TKeptMapping& m : dropped) CloseMapping(m.Handle, m.Bits);
}

// Address space that must stay free once a new picture's bits are placed:
// what the program needs for the rest of its work. A 32-bit process shares
// its address space with everything in it; under Wine that includes the X
// connection, which reads a screen grab into blocks of its own (a failed
// allocation there ends the process without a word). The next grab needs a
// section of the screen's size and the connection's copies of it; saving a
// picture needs a copy and the encoder's buffers. On a full-HD screen a store
// filled to the limit lost the process at the next grab with 8 MB left, failed
// to save with 16 MB and did everything with 24 MB: 32 MB and four 32-bit
// screens (64 MB at full HD) leave room to spare.
SIZE_T ReserveBytes() {
  const uint64_t screen = uint64_t(std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 0)) *
                          uint64_t(std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 0)) * 4;
  return SIZE_T(std::min<uint64_t>((uint64_t(32) << 20) + 4 * screen, uint64_t(1) << 30));
}

// True when a block of size bytes and the reserve fit in the largest free
// block of the address space. The free blocks are found by asking for one:
// under Wine VirtualQuery shows only the part of the space that Wine keeps for
// itself (about 1 GB) and GlobalMemoryStatusEx's available virtual memory stays
// near 4 GB whatever is used, while a reservation is placed where the system
// really has room. Asking for size and reserve together keeps the rule
// conservative on a fragmented space.
bool RoomFor(SIZE_T size) {
  const SIZE_T reserve = ReserveBytes();
  if (size > SIZE_T(-1) - reserve) return false;
  void* p = VirtualAlloc(nullptr, size + reserve, MEM_RESERVE, PAGE_NOACCESS);
  if (!p) return false;
  VirtualFree(p, 0, MEM_RELEASE);
  return true;
}

// Room for a new block of bits: the kept mappings are given back first when
// only they stand in the way.
bool MakeRoomFor(SIZE_T size) {
  if (RoomFor(size)) return true;
  DropKeptMappings();
  return RoomFor(size);
}

}  // namespace

void GetMemory(uint32_t size, HANDLE& handle, uint8_t*& bits, bool useFileMapping) {
  // A mapping of 0 bytes cannot be made; an empty bits block still gets one byte.
  const DWORD allocated = size ? size : 1;
  if (!useFileMapping) {
    void* p = MakeRoomFor(allocated) ? HeapAlloc(GetProcessHeap(), 0, allocated) : nullptr;
    if (!p) throw EOutOfMemory(L"Out of memory");
    handle = nullptr;
    bits = static_cast<uint8_t*>(p);
    return;
  }
  if (TakeKeptMapping(allocated, handle, bits)) {
    // A kept mapping takes no new address space. Bits in a mapping start as
    // zeros, as in a new one.
    std::memset(bits, 0, allocated);
    return;
  }
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, allocated, nullptr);
  if (!mapping) throw EOutOfResources(L"GetMemory: Cannot Make File Mapping Object");
  // The view is made only where it leaves the address space its reserve.
  if (!MakeRoomFor(allocated)) {
    CloseHandle(mapping);
    throw EOutOfResources(L"GetMemory: Cannot Make View of File Map");
  }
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
