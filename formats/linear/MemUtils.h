// The assignment base of the linear bitmap library and small memory helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/rtl/SysUtils.h"

namespace linear {

// An object that copies itself from others: Assign asks the source to
// AssignTo this object, and the other way round; a pair that cannot be
// copied raises "Cannot assign <source> to <destination>".
class TAssignObject {
 public:
  TAssignObject() = default;
  TAssignObject(const TAssignObject&) = delete;
  TAssignObject& operator=(const TAssignObject&) = delete;
  virtual ~TAssignObject() = default;
  virtual std::wstring ClassName() const { return L"TAssignObject"; }
  virtual void Assign(TAssignObject& source);
  virtual void AssignTo(TAssignObject& dest);
};

// The 0-based index of the first byte at or after Start that equals Pair's low
// byte and is followed by its high byte; -1 when there is none.
int32_t FindPair(uint16_t pair, int32_t length, int32_t start, const void* buffer);

}  // namespace linear
