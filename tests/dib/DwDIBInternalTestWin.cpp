// The system side of the DIB storage: bits in file mappings, palettes made from
// the colour table, CF_DIB as global memory handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "DibTestUtil.h"

using namespace dibtest;

namespace {

TEST(DwInternalDIBWin, BitsLiveInAFileMappingOrOnTheHeap) {
  {
    TDwInternalDIB dib(true);
    dib.FreeDIB();
    dib.CreateDIB(300, 200, 0, 24);
    ASSERT_NE(dib.Infos.MappingHandle, nullptr);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(dib.Infos.Bits, &info, sizeof(info)), 0u);
    EXPECT_EQ(info.Type, DWORD(MEM_MAPPED));
    EXPECT_EQ(info.BaseAddress, dib.Infos.Bits);
    // The mapping holds the bits: a second view sees what was written.
    dib.Infos.Bits[dib.Infos.BitsSize - 1] = 0x5A;
    void* view = MapViewOfFile(dib.Infos.MappingHandle, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(view)[dib.Infos.BitsSize - 1], 0x5A);
    UnmapViewOfFile(view);
  }
  {
    TDwInternalDIB dib(false);
    EXPECT_EQ(dib.Infos.MappingHandle, nullptr);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(dib.Infos.Bits, &info, sizeof(info)), 0u);
    EXPECT_NE(info.Type, DWORD(MEM_MAPPED));
  }
  {
    // A clone and a reader's result get mappings of their own.
    TDwInternalDIB dib(true);
    std::unique_ptr<TDwInternalDIB> copy(dib.Clone());
    ASSERT_NE(copy->Infos.MappingHandle, nullptr);
    EXPECT_NE(copy->Infos.MappingHandle, dib.Infos.MappingHandle);
    BmpFile f;
    f.width = 3, f.height = 2, f.bitCount = 24, f.bits.resize(24);
    Load(dib, f.Build());
    EXPECT_NE(dib.Infos.MappingHandle, nullptr);
  }
}

// Freed mappings are kept and handed out again: whatever a picture left in
// one, the next picture's bits start as zeros, and a small picture does not
// hold on to a big block; a block too big to keep goes back to the system.
TEST(DwInternalDIBWin, FreedMappingsComeBackCleared) {
  auto allZero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
  auto regionSize = [](const void* p) {
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_NE(VirtualQuery(p, &info, sizeof(info)), 0u);
    return std::make_pair(info.RegionSize, info.State);
  };
  constexpr uint32_t kBig = 1 << 20;
  for (int round = 0; round < 2; ++round) {
    // More blocks than are kept, each left full of a pattern.
    std::vector<std::pair<HANDLE, uint8_t*>> blocks(10);
    for (size_t i = 0; i < blocks.size(); ++i) {
      GetMemory(kBig, blocks[i].first, blocks[i].second, true);
      ASSERT_TRUE(allZero(blocks[i].second, kBig)) << "round " << round << " block " << i;
      std::memset(blocks[i].second, 0xA5 + int(i), kBig);
    }
    for (auto& b : blocks) FreeMemory(b.first, b.second, true);
  }
  for (const uint32_t size : {700000u, 100000u, 4096u, 1u}) {
    HANDLE handle = nullptr;
    uint8_t* bits = nullptr;
    GetMemory(size, handle, bits, true);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(allZero(bits, size)) << size;
    const SIZE_T held = regionSize(bits).first;
    EXPECT_GE(held, size);
    EXPECT_LE(held, std::max<SIZE_T>(2 * SIZE_T(size), 65536)) << size;
    // Still a mapping of its own: another view sees what is written.
    bits[size - 1] = 0x5A;
    void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(view)[size - 1], 0x5A);
    UnmapViewOfFile(view);
    FreeMemory(handle, bits, true);
  }
  HANDLE handle = nullptr;
  uint8_t* bits = nullptr;
  GetMemory(48u << 20, handle, bits, true);
  bits[0] = 1;
  FreeMemory(handle, bits, true);
  EXPECT_EQ(regionSize(bits).second, DWORD(MEM_FREE));
}

TEST(DwInternalDIBWin, EmptyBitsStillGetAMapping) {
  // An RLE stream of zero bytes: a mapping cannot be empty, the storage still works.
  BmpFile f;
  f.width = 2, f.height = 2, f.bitCount = 8, f.compression = BI_RLE8, f.clrUsed = 1, f.table = {0};
  TDwInternalDIB dib(true);
  Load(dib, f.Build());
  EXPECT_EQ(dib.Infos.BitsSize, 0u);
  EXPECT_NE(dib.Infos.MappingHandle, nullptr);
  EXPECT_EQ(Save(dib), f.Build());
}

TEST(DwInternalDIBWin, PaletteFromTheColourTable) {
  TDwInternalDIB dib(true);
  dib.FreeDIB();
  dib.CreateDIB(2, 2, 5, 8);
  for (int i = 0; i < 256; ++i) dib.Infos.Colors[i] = RGBQUAD{BYTE(i), BYTE(i * 3), BYTE(255 - i), 0x77};
  HPALETTE palette = dib.MakePalette();
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[256] = {};
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i].peRed, 255 - i);
    EXPECT_EQ(entries[i].peGreen, BYTE(i * 3));
    EXPECT_EQ(entries[i].peBlue, i);
    EXPECT_EQ(entries[i].peFlags, 0);
  }
  // The storage drops its cached handle when the colours change.
  dib.PaletteHandle = palette;
  dib.PaletteChangedFlag = false;
  dib.PaletteChanged();
  EXPECT_EQ(dib.PaletteHandle, nullptr);
  EXPECT_TRUE(dib.PaletteChangedFlag);
  EXPECT_EQ(GetObjectType(palette), 0u);
  // No table, no palette.
  dib.Infos.Header.biClrUsed = 0;
  EXPECT_EQ(dib.MakePalette(), nullptr);
}

TEST(DwInternalDIBWin, ClipboardHandles) {
  BmpFile f;
  f.width = 5, f.height = -3, f.bitCount = 4, f.clrUsed = 3, f.table = {0x102030, 0x405060, 0x708090};
  f.bits = EncodeRows(4, 5, 3, true, [](int x, int y) { return uint32_t(x + y) % 3; });
  TDwInternalDIB dib(true);
  Load(dib, f.Build());

  HANDLE handle = nullptr;
  dib.SaveToClipboardFormat(handle);
  ASSERT_NE(handle, nullptr);
  const Bytes packed = f.Packed();
  ASSERT_GE(GlobalSize(handle), packed.size());
  EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
  {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(handle));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + packed.size()), packed);
    GlobalUnlock(handle);
  }
  TDwInternalDIB back(true);
  back.LoadFromClipboardFormat(handle);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(Save(back), Save(dib));
  GlobalFree(handle);

  // A malformed block is refused and left unlocked.
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, 60);
  ASSERT_NE(bad, nullptr);
  {
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(bad));
    std::memset(p, 0, 60);
    p[0] = 40;
    p[4] = 2;                     // width 2
    p[8] = 2;                     // height 2
    p[14] = 24;                   // 24 bits: 16 bytes of rows, 20 present
    GlobalUnlock(bad);
  }
  TDwInternalDIB target(true);
  target.LoadFromClipboardFormat(bad);  // 40 + 20 bytes hold the rows
  EXPECT_EQ(target.Width, 2);
  {
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(bad));
    p[4] = 7;  // width 7: rows of 24 bytes no longer fit
    GlobalUnlock(bad);
  }
  ExpectError<EDwDIBInvalidDIB>([&] { target.LoadFromClipboardFormat(bad); },
                                L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data");
  EXPECT_EQ(GlobalFlags(bad) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(target.Width, 2);
  GlobalFree(bad);
  ExpectError<EDwDIBInvalidDIB>([&] { target.LoadFromClipboardFormat(nullptr); },
                                L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data");
}

}  // namespace
