// The record of the pictures transferred in one acquisition: the first
// kTwainTableSize handles and the number transferred. Recording stops when
// the table is full; the count (the index passed to the per-image callback)
// goes on. Portable.
#pragma once

#include <array>
#include <cstdint>

constexpr int kTwainTableSize = 999;

class TTwainImageTable {
 public:
  // Empties the table (every entry 0, count 0).
  void Clear();
  // Records one transferred picture; returns its index within the acquisition.
  uint32_t Record(uintptr_t handle);
  // Pictures transferred since Clear (may exceed the table's size).
  uint32_t Count() const { return count_; }
  // Entry I (0 <= I < kTwainTableSize): the handle recorded there, or 0.
  uintptr_t Entry(int i) const;

 private:
  std::array<uintptr_t, kTwainTableSize> entries_{};
  uint32_t count_ = 0;
};
