// The DIB storage itself: creation, parameters, pixel formats, copies and the
// unit routines.
#include <gtest/gtest.h>

#include <memory>

#include "DibTestUtil.h"

using namespace dibtest;

namespace {

// Returns true for n == 0 and when every one of the n bytes is zero.
bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// Both storage modes must give the same default picture. That picture is a 1x1 8-bit DIB with 256
// zeroed quads and one pixel padded to a 4-byte row.
TEST(DwInternalDIB, StartsAsOneBlackPixelOf8Bits) {
  for (bool mapping : {false, true}) {
    TDwInternalDIB dib(mapping);
    EXPECT_EQ(dib.RefCount, 1);
    EXPECT_EQ(dib.UseFileMapping, mapping);
    EXPECT_EQ(dib.Width, 1);
    EXPECT_EQ(dib.Height, 1);
    EXPECT_EQ(dib.PaletteHandle, nullptr);
    EXPECT_TRUE(dib.PaletteChangedFlag);
    const BITMAPINFOHEADER& h = dib.Infos.Header;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 1);
    EXPECT_EQ(h.biHeight, 1);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(h.biYPelsPerMeter, 3780);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(dib.Infos.BitsSize, 4u);
    ASSERT_NE(dib.Infos.Bits, nullptr);
    EXPECT_TRUE(AllZero(dib.Infos.Bits, 4));
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(dib.Infos.Colors), sizeof(dib.Infos.Colors)));
    EXPECT_EQ(dib.GetPixelFormat(), dpf8Bit);
  }
}

// The expected sizes are RowBytes times |height|. For example, 33 pixels at 1 bit give (33 + 31) /
// 32 * 4 = 8 bytes times 2 rows = 16. 1000 pixels at 24 bits give 3000 bytes times 7 rows = 21000.
TEST(DwInternalDIB, CreateDIBSizesAndClears) {
  struct {
    int32_t width, height;
    int colors, bitCount;
    uint32_t bitsSize;
  } cases[] = {
      {1, 1, 2, 1, 4},   {33, 2, 2, 1, 16},  {9, 3, 16, 4, 24},       {5, -4, 256, 8, 32},
      {3, 2, 0, 24, 24}, {4, -1, 0, 24, 12}, {1000, 7, 0, 24, 21000},
  };
  for (auto& c : cases) {
    TDwInternalDIB dib(false);
    // Storage is freed before CreateDIB, and the flag is cleared, so the test sees CreateDIB set
    // the flag again.
    dib.FreeDIB();
    dib.PaletteChangedFlag = false;
    dib.CreateDIB(c.width, c.height, c.colors, c.bitCount);
    EXPECT_EQ(dib.Infos.BitsSize, c.bitsSize);
    EXPECT_TRUE(AllZero(dib.Infos.Bits, dib.Infos.BitsSize));
    EXPECT_EQ(dib.Width, c.width);
    EXPECT_EQ(dib.Height, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(dib.Infos.Header.biHeight, c.height);  // the sign is kept
    EXPECT_EQ(dib.Infos.Header.biClrUsed, uint32_t(c.colors));
    EXPECT_EQ(dib.Infos.Header.biBitCount, c.bitCount);
    EXPECT_TRUE(dib.PaletteChangedFlag);
  }
}

// These cases are refused: non-positive sizes, colour counts outside 0..256, and bit counts other
// than 1, 4, 8 and 24. So are sizes past the pixel or byte limit; for example, 2^15 by 2^14 is
// 2^29 pixels.
TEST(DwInternalDIB, CreateDIBRefusesBadParameters) {
  struct {
    int32_t width, height;
    int colors, bitCount;
  } cases[] = {
      {0, 1, 0, 24},
      {-1, 1, 0, 24},
      {1, 0, 0, 24},
      {1, 1, -1, 8},
      {1, 1, 257, 8},
      {1, 1, 0, 16},
      {1, 1, 0, 32},
      {1, 1, 0, 2},
      {1, 1, 0, 0},
      // beyond 2^28 pixels or 1 GiB of bits
      {1 << 15, 1 << 14, 0, 1},
      {INT32_MAX, 1, 0, 1},
      {1, INT32_MIN, 0, 8},
      {20000, 20000, 0, 24},
  };
  for (auto& c : cases) {
    TDwInternalDIB dib(false);
    dib.FreeDIB();
    ExpectError<EDwDIBInvalidDIBPara>([&] { dib.CreateDIB(c.width, c.height, c.colors, c.bitCount); },
                                      L"TDwInternalDIB.CreateDIB: Invalid Parameters");
    // After a refusal, the storage freed above stays empty.
    EXPECT_EQ(dib.Infos.Bits, nullptr);
  }
}

// Mapped storage must release both the bits and the mapping handle. The second FreeDIB call covers
// freeing when nothing is held.
TEST(DwInternalDIB, FreeDIBEmptiesTheStorage) {
  TDwInternalDIB dib(true);
  dib.FreeDIB();
  EXPECT_EQ(dib.Infos.Bits, nullptr);
  EXPECT_EQ(dib.Infos.BitsSize, 0u);
  EXPECT_EQ(dib.Infos.MappingHandle, nullptr);
  dib.FreeDIB();  // a second time does nothing
}

// The compression values are BI_RGB 0, BI_RLE8 1, BI_RLE4 2 and BI_BITFIELDS 3. Only the pairs
// 4/RLE4 and 8/RLE8 are accepted besides plain BI_RGB. Bit counts other than 1, 4, 8 and 24 get
// the "Illegal BitCount" message whatever their compression.
TEST(DwInternalDIB, PixelFormatFromHeader) {
  struct {
    uint16_t bitCount;
    uint32_t compression;
    int format;  // -1: refused
    const wchar_t* message;
  } cases[] = {
      {1, 0, dpf1Bit, nullptr},
      {4, 0, dpf4Bit, nullptr},
      {4, 2, dpf4BitRLE, nullptr},
      {8, 0, dpf8Bit, nullptr},
      {8, 1, dpf8BitRLE, nullptr},
      {24, 0, dpf24Bit, nullptr},
      {1, 1, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(1Bit)"},
      {4, 1, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(4Bit)"},
      {4, 3, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(4Bit)"},
      {8, 2, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(8Bit)"},
      {8, 3, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(8Bit)"},
      {24, 1, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(24Bit)"},
      {24, 3, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(24Bit)"},
      {16, 0, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)"},
      {32, 0, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)"},
      {2, 0, -1, L"TDwInternalDIB.GetPixelFormat: Invalid DIB(Illegal BitCount)"},
  };
  for (auto& c : cases) {
    TDwInternalDIB dib(false);
    dib.Infos.Header.biBitCount = c.bitCount;
    dib.Infos.Header.biCompression = c.compression;
    if (c.format >= 0)
      EXPECT_EQ(dib.GetPixelFormat(), c.format);
    else
      ExpectError<EDwDIBInvalidDIB>([&] { dib.GetPixelFormat(); }, c.message);
  }
}

// A 5x3 4-bit picture has 4-byte rows, so its block is 12 bytes, and byte 0 is filled with 0 * 7 +
// 1 = 1. The clone must start with RefCount 1 and no palette handle even though the original has
// RefCount 2.
TEST(DwInternalDIB, CloneCopiesBitsButNoPaletteHandle) {
  for (bool mapping : {false, true}) {
    TDwInternalDIB dib(mapping);
    dib.FreeDIB();
    dib.CreateDIB(5, -3, 16, 4);
    for (uint32_t i = 0; i < dib.Infos.BitsSize; ++i) dib.Infos.Bits[i] = uint8_t(i * 7 + 1);
    dib.Infos.Colors[3] = RGBQUAD{1, 2, 3, 0};
    dib.RefCount = 2;
    dib.PaletteChangedFlag = false;
    std::unique_ptr<TDwInternalDIB> copy(dib.Clone());
    EXPECT_EQ(copy->RefCount, 1);
    EXPECT_EQ(copy->UseFileMapping, mapping);
    EXPECT_EQ(copy->Width, 5);
    EXPECT_EQ(copy->Height, 3);
    EXPECT_EQ(copy->PaletteHandle, nullptr);
    EXPECT_TRUE(copy->PaletteChangedFlag);
    EXPECT_EQ(std::memcmp(&copy->Infos.Header, &dib.Infos.Header, sizeof(BITMAPINFOHEADER)), 0);
    EXPECT_EQ(std::memcmp(copy->Infos.Colors, dib.Infos.Colors, sizeof(dib.Infos.Colors)), 0);
    ASSERT_EQ(copy->Infos.BitsSize, dib.Infos.BitsSize);
    ASSERT_NE(copy->Infos.Bits, dib.Infos.Bits);
    EXPECT_EQ(std::memcmp(copy->Infos.Bits, dib.Infos.Bits, dib.Infos.BitsSize), 0);
    copy->Infos.Bits[0] = 0xFF;  // the original keeps its own bits
    EXPECT_EQ(dib.Infos.Bits[0], 1);
  }
}

// Width and Height must be derived from the taken header; here biHeight -2 gives a Height of 2.
TEST(DwInternalDIB, TakeInfosReplacesTheContent) {
  TDwInternalDIB source(false);
  source.FreeDIB();
  source.CreateDIB(7, -2, 0, 24);
  TDwDIBInfos infos = source.Infos;
  source.Infos.Bits = nullptr;  // the bits now belong to the block handed over
  source.Infos.BitsSize = 0;
  TDwInternalDIB dib(false);
  dib.PaletteChangedFlag = false;
  dib.TakeInfos(infos);
  EXPECT_EQ(dib.Infos.Bits, infos.Bits);
  EXPECT_EQ(dib.Width, 7);
  EXPECT_EQ(dib.Height, 2);
  EXPECT_TRUE(dib.PaletteChangedFlag);
}

TEST(DwInternalDIB, ReshapeInPlaceKeepsTheBlockWhenTheRowsFit) {
  // Row bytes are (bits * width + 31) / 32 * 4; the block is the old rows.
  struct Case {
    int32_t W, H;
    int Bits;
    int32_t NewW, NewH;
    bool Fits;
    // NewSize is the expected BitsSize after a kept reshape, and 0 where the reshape is refused.
    uint32_t NewSize;
  };
  // Worked cases: a 5x4 picture at 24 bits has 16-byte rows, so a 64-byte block. Reshaped to 4x5
  // it needs 12-byte rows times 5 = 60, which fits. A 40x3 picture at 1 bit gives 24 bytes; 33x2
  // needs 8 * 2 = 16, which fits.
  const Case cases[] = {
      {5, 4, 24, 4, 5, true, 60},                                // 16 * 4 = 64 bytes hold 12 * 5
      {5, 4, 24, 6, 4, false, 0},                                // 20 * 4 = 80 bytes do not fit in 64
      {5, 4, 24, 5, 4, true, 64},                                // same size
      {5, 4, 24, 1, 1, true, 4},   {40, 3, 1, 3, 40, false, 0},  // 8 * 3 = 24 bytes, 4 * 40 needed
      {40, 3, 1, 33, 2, true, 16},                               // 8 * 2
      {9, -3, 8, 3, 9, true, 36},                                // top-down stays top-down: 12 * 3 = 36 holds 4 * 9
      {9, 3, 8, 0, 3, false, 0},                                 // no width
      {9, 3, 8, 3, 0, false, 0},                                 // no height
  };
  for (const Case& c : cases) {
    TDwInternalDIB dib(false);
    dib.FreeDIB();
    // At 24 bits no table is made; the other bit counts get two colours.
    dib.CreateDIB(c.W, c.H, c.Bits == 24 ? 0 : 2, c.Bits);
    for (uint32_t i = 0; i < dib.Infos.BitsSize; ++i) dib.Infos.Bits[i] = uint8_t(i * 5 + 3);
    dib.Infos.Colors[1] = RGBQUAD{9, 8, 7, 0};
    dib.Infos.Header.biXPelsPerMeter = 1234;
    const TDwDIBInfos before = dib.Infos;
    const std::vector<uint8_t> bytes(dib.Infos.Bits, dib.Infos.Bits + dib.Infos.BitsSize);
    const bool kept = dib.ReshapeInPlace(c.NewW, c.NewH);
    EXPECT_EQ(kept, c.Fits) << c.W << "x" << c.H << " -> " << c.NewW << "x" << c.NewH;
    EXPECT_EQ(dib.Infos.Bits, before.Bits);
    // Reshaping never moves or rewrites pixel bytes. The first NewSize bytes match when kept, and
    // the whole block matches when refused.
    EXPECT_EQ(std::memcmp(dib.Infos.Bits, bytes.data(), kept ? c.NewSize : bytes.size()), 0);
    EXPECT_EQ(dib.Infos.Header.biBitCount, c.Bits);
    EXPECT_EQ(dib.Infos.Header.biXPelsPerMeter, 1234);
    EXPECT_EQ(dib.Infos.Colors[1].rgbRed, 7);
    if (kept) {
      EXPECT_EQ(dib.Width, c.NewW);
      EXPECT_EQ(dib.Height, c.NewH);
      EXPECT_EQ(dib.Infos.Header.biWidth, c.NewW);
      // The sign of biHeight is kept, so a top-down picture stays top-down.
      EXPECT_EQ(dib.Infos.Header.biHeight, c.H < 0 ? -c.NewH : c.NewH);
      EXPECT_EQ(dib.Infos.BitsSize, c.NewSize);
    } else {
      EXPECT_EQ(std::memcmp(&dib.Infos.Header, &before.Header, sizeof(BITMAPINFOHEADER)), 0);
      EXPECT_EQ(dib.Infos.BitsSize, before.BitsSize);
    }
  }
  // A compressed picture is not reshaped.
  TDwInternalDIB rle(false);
  rle.FreeDIB();
  rle.CreateDIB(4, 4, 256, 8);
  // The RLE8 flag is set by hand after creation, so only the compression decides the refusal here.
  rle.Infos.Header.biCompression = BI_RLE8;
  EXPECT_FALSE(rle.ReshapeInPlace(2, 2));
  EXPECT_EQ(rle.Width, 4);
}

TEST(DwInternalDIB, UnitRoutines) {
  // Only table formats have a colour count, 2 to the bit count; every other bit count gives 0.
  EXPECT_EQ(BitCountToColors(1), 2);
  EXPECT_EQ(BitCountToColors(4), 16);
  EXPECT_EQ(BitCountToColors(8), 256);
  for (int b : {0, 2, 16, 24, 32}) EXPECT_EQ(BitCountToColors(b), 0) << b;

  // The shift that brings the highest set bit of the mask to bit 7.
  struct {
    uint32_t mask;
    int shift;
  } shifts[] = {{0x7C00, 7},      {0x03E0, 2},      {0x001F, -3},  {0xF800, 8},     {0x07E0, 3},
                {0xFF0000, 16},   {0x00FF00, 8},    {0x0000FF, 0}, {0x80, 0},       {0x1, -7},
                {0x80000000, 24}, {0xFFFFFFFF, 24}, {0x100, 1},    {0x3FF00000, 22}};
  // For example, 0x7C00 has its top bit at 14, giving 7. 0x001F tops at bit 4, giving -3.
  // 0xFFFFFFFF tops at bit 31, giving 24.
  for (auto& s : shifts) EXPECT_EQ(GetMaskShift(s.mask), s.shift) << std::hex << s.mask;
}

// The 12-byte header and 768 bytes of triples are copied raw from the start of infos.Header. The
// loop below checks that every triple survives as a quad after the 40-byte header is written over
// the same start.
TEST(DwInternalDIB, CoreHeaderToInfoHeaderKeepsEveryTriple) {
  // 256 triples start inside the header that the conversion overwrites.
  TDwDIBInfos infos{};
  Bytes core;
  Put32(core, 12);
  // 65535 and 40000 do not fit a signed 16-bit field, so they only come back right if the fields
  // are read as unsigned.
  Put16(core, 65535);
  Put16(core, 40000);
  Put16(core, 1);
  Put16(core, 8);
  for (int i = 0; i < 256; ++i) {
    // The triples are stored blue, green, red, matching the checks on rgbBlue, rgbGreen and rgbRed
    // below.
    Put8(core, i);
    Put8(core, 255 - i);
    Put8(core, i ^ 0x5A);
  }
  std::memcpy(&infos.Header, core.data(), core.size());
  CoreHeaderToInfoHeader(infos);
  const BITMAPINFOHEADER& h = infos.Header;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 65535);  // unsigned 16-bit fields
  EXPECT_EQ(h.biHeight, 40000);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biXPelsPerMeter, 3780);
  EXPECT_EQ(h.biYPelsPerMeter, 3780);
  EXPECT_EQ(h.biClrUsed, 256u);
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& q = infos.Colors[i];
    ASSERT_EQ(q.rgbBlue, i);
    ASSERT_EQ(q.rgbGreen, 255 - i);
    ASSERT_EQ(q.rgbRed, i ^ 0x5A);
    ASSERT_EQ(q.rgbReserved, 0);
  }
}

TEST(DwInternalDIB, MappingFormOfMemoryStartsCleared) {
  HANDLE handle = nullptr;
  uint8_t* bits = nullptr;
  // The mapped form must hand back 100000 zeroed bytes. Writing the last byte checks that the
  // whole requested size can be used.
  GetMemory(100000, handle, bits, true);
  ASSERT_NE(bits, nullptr);
  EXPECT_TRUE(AllZero(bits, 100000));
  bits[99999] = 1;
  FreeMemory(handle, bits, true);
  GetMemory(64, handle, bits, false);
  ASSERT_NE(bits, nullptr);
  // The unmapped form uses no handle.
  EXPECT_EQ(handle, nullptr);
  bits[63] = 1;
  FreeMemory(handle, bits, false);
}

}  // namespace
