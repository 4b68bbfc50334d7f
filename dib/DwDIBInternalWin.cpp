// The system side of the DIB storage: bits in page-file-backed file mappings
// (a drawing canvas makes its DIB section over the same mapping), palettes
// made from the colour table, and CF_DIB as global memory handles.
#include <windows.h>

#include <cstring>
#include <vector>

#include "dib/DwDIBInternal.h"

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
  if (useFileMapping) {
    if (bits) UnmapViewOfFile(bits);
    if (handle) CloseHandle(handle);
  } else if (bits) {
    HeapFree(GetProcessHeap(), 0, bits);
  }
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
