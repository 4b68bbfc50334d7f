#include "formats/linear/MemUtils.h"

namespace linear {

void TAssignObject::Assign(TAssignObject& source) {
  // The source is asked; the base AssignTo raises rather than asking back,
  // so a pair that neither side knows ends in the error, not in a loop.
  if (&source == this) return;
  source.AssignTo(*this);
}

void TAssignObject::AssignTo(TAssignObject& dest) {
  throw Exception(L"Cannot assign " + ClassName() + L" to " + dest.ClassName());
}

int32_t FindPair(uint16_t pair, int32_t length, int32_t start, const void* buffer) {
  const auto* b = static_cast<const uint8_t*>(buffer);
  const uint8_t lo = static_cast<uint8_t>(pair & 0xFF), hi = static_cast<uint8_t>(pair >> 8);
  for (int32_t i = start < 0 ? 0 : start; i + 1 < length; ++i)
    if (b[i] == lo && b[i + 1] == hi) return i;
  return -1;
}

}  // namespace linear
