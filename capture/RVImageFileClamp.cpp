/*
 * Clamps integers into a range: returned by value, changed in place, or held to byte range.
 */
#include "capture/RVImageFileClamp.h"

int32_t ClampInt(int32_t value, int32_t low, int32_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

void ClampIntVar(int32_t& value, int32_t low, int32_t high) {
  if (low > value) value = low;
  if (high < value) value = high;
}

// ClampByte(300) gives 255; ClampByte(-4) gives 0.
int32_t ClampByte(int32_t value) { return ClampInt(value, 0, 255); }
