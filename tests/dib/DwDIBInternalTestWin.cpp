// The system side of the DIB storage: bits in file mappings, palettes made from
// the colour table, CF_DIB as global memory handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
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

// Pictures fill the address space of the (large-address-aware) 32-bit process
// until one is refused: big ones, then full-HD ones, then small ones, each
// size until it no longer fits. The refusal is the storage's out-of-resources
// error, every earlier picture keeps its bits and still saves, and the process
// keeps room for the rest of its work: a grab of the whole screen (a 32-bit
// section of the screen's size, filled by the display) and a copy of it.
TEST(DwInternalDIBWin, PicturesAreRefusedBeforeTheAddressSpaceRunsOut) {
  std::vector<std::unique_ptr<TDwInternalDIB>> pictures;
  auto stamp = [](size_t i) { return uint8_t(i * 7 + 1); };
  // Makes a picture and stamps its first and last byte; false when refused.
  auto add = [&](int32_t width, int32_t height) {
    std::unique_ptr<TDwInternalDIB> p;
    try {
      p = std::make_unique<TDwInternalDIB>(true);
      p->FreeDIB();
      p->CreateDIB(width, height, 0, 24);
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(rtl::WideToUtf8(e.Message()), "GetMemory: Cannot Make View of File Map");
      return false;
    }
    const size_t i = pictures.size();
    p->Infos.Bits[0] = stamp(i);
    p->Infos.Bits[p->Infos.BitsSize - 1] = stamp(i + 1);
    pictures.push_back(std::move(p));
    return true;
  };
  // The first picture is the one saved at the end.
  ASSERT_TRUE(add(1920, 1080));
  const struct { int32_t Width, Height; } sizes[] = {{8192, 4096}, {1920, 1080}, {256, 256}};
  for (const auto& s : sizes) {
    while (add(s.Width, s.Height)) ASSERT_LT(pictures.size(), 100000u) << "no refusal";
  }
  // Pictures on the heap keep the same reserve.
  ExpectError<EOutOfMemory>(
      [] {
        TDwInternalDIB heap(false);
        heap.FreeDIB();
        heap.CreateDIB(1920, 1080, 0, 24);
      },
      L"Out of memory", "heap picture");
  // More than 2 GB of pictures: the process has the whole 4 GB space.
  uint64_t held = 0;
  for (const auto& p : pictures) held += p->Infos.BitsSize;
  EXPECT_GT(held, uint64_t(2) << 30);

  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_EQ(pictures[i]->Infos.Bits[0], stamp(i)) << i;
    ASSERT_EQ(pictures[i]->Infos.Bits[pictures[i]->Infos.BitsSize - 1], stamp(i + 1)) << i;
  }
  {
    const Bytes file = Save(*pictures[0]);
    ASSERT_EQ(file.size(), 54u + 1920 * 3 * 1080);
    EXPECT_EQ(file[54], stamp(0));
    EXPECT_EQ(file.back(), stamp(1));
  }

  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* grabBits = nullptr;
  void* copyBits = nullptr;
  HBITMAP grab = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &grabBits, nullptr, 0);
  HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &copyBits, nullptr, 0);
  EXPECT_NE(grab, nullptr) << "no section for a grab of " << w << "x" << h;
  EXPECT_NE(copy, nullptr) << "no section for its copy";
  if (grab && copy) {
    std::memset(grabBits, 0xCD, size_t(w) * size_t(h) * 4);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, grab);
    EXPECT_TRUE(BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY));
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
    const uint32_t* pixels = static_cast<const uint32_t*>(grabBits);
    EXPECT_EQ(std::count(pixels, pixels + size_t(w) * size_t(h), 0xCDCDCDCDu), 0) << "pixels the grab did not fill";
    std::memcpy(copyBits, grabBits, size_t(w) * size_t(h) * 4);
  }
  if (grab) DeleteObject(grab);
  if (copy) DeleteObject(copy);
  ReleaseDC(nullptr, screen);

  // Room again once pictures are gone.
  pictures.clear();
  TDwInternalDIB again(true);
  again.FreeDIB();
  again.CreateDIB(1920, 1080, 0, 24);
  EXPECT_EQ(again.Infos.BitsSize, DWORD(1920 * 3) * 1080);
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
    p[4] = 2;    // width 2
    p[8] = 2;    // height 2
    p[14] = 24;  // 24 bits: 16 bytes of rows, 20 present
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
