// Running out of address space on purpose: the process's address space is
// reserved block by block, largest first, until nothing more is given, and
// then a few blocks of middle size are given back, so that small allocations
// still succeed while no large block can be had any more.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace picdlgtest {

class TAddressSpaceSqueeze {
 public:
  // Gives back up to Pockets bytes in blocks of at most 16 MB; with Keep, a
  // block of that size is left free as well (for one large allocation).
  explicit TAddressSpaceSqueeze(size_t pockets, size_t keep = 0) {
    void* hole = keep ? VirtualAlloc(nullptr, keep, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (size_t size = size_t{512} << 20; size >= size_t{1} << 20; size /= 2) {
      while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) held_.push_back({p, size});
    }
    // The largest blocks of at most 16 MB go back first.
    std::sort(held_.begin(), held_.end(), [](const Block& a, const Block& b) { return a.size > b.size; });
    size_t given = 0;
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->size <= (size_t{16} << 20) && given + it->size <= pockets) {
        given += it->size;
        VirtualFree(it->base, 0, MEM_RELEASE);
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
    if (hole) VirtualFree(hole, 0, MEM_RELEASE);
  }
  ~TAddressSpaceSqueeze() {
    for (const Block& b : held_) VirtualFree(b.base, 0, MEM_RELEASE);
  }
  TAddressSpaceSqueeze(const TAddressSpaceSqueeze&) = delete;
  TAddressSpaceSqueeze& operator=(const TAddressSpaceSqueeze&) = delete;

  // Whether a block of Size bytes can still be reserved (it is given back).
  static bool CanReserve(size_t size) {
    void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (p) VirtualFree(p, 0, MEM_RELEASE);
    return p != nullptr;
  }

 private:
  struct Block {
    void* base;
    size_t size;
  };
  std::vector<Block> held_;
};

}  // namespace picdlgtest
