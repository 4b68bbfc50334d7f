// Clamping helpers used by the image filters and the print layout (inline:
// the filters call them for every pixel).
#pragma once

#include <cstdint>

// Value raised to Low, then lowered to High (High wins when Low > High).
inline int32_t ClampInt(int32_t value, int32_t low, int32_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}
// The same on a variable in place.
inline void ClampIntVar(int32_t& value, int32_t low, int32_t high) {
  if (low > value) value = low;
  if (high < value) value = high;
}
// ClampInt(Value, 0, 255).
inline int32_t ClampByte(int32_t value) { return ClampInt(value, 0, 255); }
