/*
 * Keeps the handles of the first kTwainTableSize pictures in a fixed array and counts every
 * picture recorded, so the count can exceed the array; reads outside the array return 0.
 */
#include "import/twain/TwainImageTable.h"

#include <cstddef>

void TTwainImageTable::Clear() {
  entries_.fill(0);
  count_ = 0;
}

uint32_t TTwainImageTable::Record(uintptr_t handle) {
  const uint32_t index = count_;
  if (index < entries_.size()) entries_[index] = handle;
  if (count_ != UINT32_MAX) ++count_;
  return index;
}

uintptr_t TTwainImageTable::Entry(int i) const {
  return i >= 0 && i < kTwainTableSize ? entries_[static_cast<std::size_t>(i)] : 0;
}
