// Types shared by the PNG reader, writer and picture class.
#pragma once

#include <cstdint>

#include "lib/rtl/SysUtils.h"

namespace hvl {

RV_DECLARE_EXCEPTION(EHvlPNG, EInvalidGraphic)

#pragma pack(push, 1)
// tIME: year, month, day, hour, minute, second (UTC).
struct THvlPNGTime {
  int16_t Year;
  uint8_t Month, Day, Hour, Minute, Second;
};
#pragma pack(pop)
static_assert(sizeof(THvlPNGTime) == 7, "tIME record layout");

// cHRM: white, red, green and blue points, x then y, each x 100,000.
struct THvlPNGChroma {
  uint32_t Values[8];
};

// gIFg: disposal method, user-input flag, delay time (big-endian), as in the file.
struct THvlPNGGifExt {
  uint8_t Bytes[4];
};

// Writer compression settings and row filters.
enum : uint8_t { pcNone = 0, pcNormal = 1, pcFast = 2, pcMax = 3 };
enum : uint8_t { rfAdaptive = 0, rfNone = 1, rfSub = 2, rfUp = 3, rfAverage = 4, rfPaeth = 5 };

// Adam7: start column, column step, start row, row step of the seven passes.
constexpr int kAdam7StartX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kAdam7StepX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kAdam7StartY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kAdam7StepY[7] = {8, 8, 8, 4, 4, 2, 2};

inline int64_t PassCount(int64_t size, int start, int step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr uint32_t ChunkId(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// The chunks the reader and the writer know.
constexpr uint32_t kIHDR = ChunkId("IHDR"), kPLTE = ChunkId("PLTE"), kIDAT = ChunkId("IDAT"), kIEND = ChunkId("IEND"),
                   ktRNS = ChunkId("tRNS"), kbKGD = ChunkId("bKGD"), kpHYs = ChunkId("pHYs"), kgAMA = ChunkId("gAMA"),
                   ksBIT = ChunkId("sBIT"), kcHRM = ChunkId("cHRM"), kgIFg = ChunkId("gIFg"), ktIME = ChunkId("tIME"),
                   ktEXt = ChunkId("tEXt"), ktpNg = ChunkId("tpNg");

}  // namespace hvl
