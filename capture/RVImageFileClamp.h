// Clamping helpers used by the image filters and the print layout.
#pragma once

#include <cstdint>

// Value raised to Low, then lowered to High (High wins when Low > High).
int32_t ClampInt(int32_t value, int32_t low, int32_t high);
// The same on a variable in place.
void ClampIntVar(int32_t& value, int32_t low, int32_t high);
// ClampInt(Value, 0, 255).
int32_t ClampByte(int32_t value);
