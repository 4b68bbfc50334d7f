/*
 * A growable block of fixed-size records, held in a malloc/realloc block. Every change of the
 * block's address is copied into the owner's pointer through itemsRef_, which is why the owner may
 * index it directly. Count never exceeds Capacity. Streams hold a 4-byte little-endian count
 * followed by the raw records, with no record size.
 */
#include "formats/linear/DynamicLists.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace linear {

TDynamicList::TDynamicList(int32_t itemSize, void** itemsRef) : itemsRef_(itemsRef), itemSize_(itemSize) {
  if (itemSize < 1) throw Exception(L"TDynamicList: Invalid item size");
  // The owner's pointer starts as null, matching the empty list.
  if (itemsRef_) *itemsRef_ = nullptr;
}

TDynamicList::~TDynamicList() {
  std::free(data_);
  // Clears the owner's pointer so it doesn't outlive the freed block.
  if (itemsRef_) *itemsRef_ = nullptr;
}

void TDynamicList::SetCapacity(int32_t n) {
  if (n < 0) n = 0;
  if (n == capacity_) return;
  if (n == 0) {
    std::free(data_);
    data_ = nullptr;
  } else {
    // realloc keeps the old contents up to the smaller size. If it fails, the old block and all
    // fields are left as they were before the throw.
    void* p = std::realloc(data_, static_cast<size_t>(n) * static_cast<size_t>(itemSize_));
    if (!p) throw EOutOfMemory(L"Out of memory");
    data_ = p;
  }
  capacity_ = n;
  if (itemsRef_) *itemsRef_ = data_;
  if (count_ > n) count_ = n;
}

int32_t TDynamicList::Add() {
  if (count_ >= capacity_) {
    // A list that has never grown, or a delta below 1, doubles; at least 16
    // records are added, so a list with capacity 0 always gets room.
    int64_t next = Delta < 1 ? int64_t{capacity_} * 2 : int64_t{capacity_} + Delta;
    if (next < int64_t{capacity_} + 1) next = capacity_ + 16;
    if (capacity_ == 0 && Delta < 1) next = 16;
    // Keeps capacity times itemSize within int32, so that size calculations stay positive.
    if (next > INT32_MAX / itemSize_) throw EOutOfMemory(L"Out of memory");
    SetCapacity(static_cast<int32_t>(next));
  }
  return count_++;
}

void TDynamicList::Delete(int32_t index) {
  if (index < 0 || index >= count_) throw Exception(L"TDynamicList: Index out of range");
  auto* b = static_cast<uint8_t*>(data_);
  // Shifts the later records down by one. The capacity is unchanged.
  std::memmove(b + static_cast<size_t>(index) * itemSize_, b + static_cast<size_t>(index + 1) * itemSize_,
               static_cast<size_t>(count_ - index - 1) * itemSize_);
  --count_;
}

void TDynamicList::SetCount(int32_t n) {
  if (n < 0) n = 0;
  // Grows to exactly n, not by Delta. New records hold whatever bytes the block has.
  if (n > capacity_) SetCapacity(n);
  count_ = n;
}

void TDynamicList::Clear() { SetCapacity(0); }

void TDynamicList::Compact() { SetCapacity(count_); }

void TDynamicList::Assign(TAssignObject& source) {
  auto* other = dynamic_cast<TDynamicList*>(&source);
  if (!other) {
    TStreamClass::Assign(source);
    return;
  }
  if (other == this) return;
  // Clears first so that realloc does not copy the old records it is about to overwrite.
  Clear();
  SetCapacity(other->count_);
  SetCount(other->count_);
  // Records of a different size: the shorter length of the two is copied.
  const int32_t size = itemSize_ < other->itemSize_ ? itemSize_ : other->itemSize_;
  for (int32_t i = 0; i < count_; ++i)
    std::memcpy(static_cast<uint8_t*>(data_) + static_cast<size_t>(i) * itemSize_,
                static_cast<const uint8_t*>(other->data_) + static_cast<size_t>(i) * other->itemSize_, size);
}

void TDynamicList::SaveToStream(TBaseStream& stream) {
  const int32_t n = count_;
  uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  stream.Write(head, 4);
  // The record size is not stored, so a list loading this must use the same itemSize.
  if (n > 0) stream.Write(data_, static_cast<size_t>(n) * itemSize_);
}

void TDynamicList::LoadFromStream(TBaseStream& stream) {
  Clear();
  uint8_t head[4];
  const bool check = stream.ShortReadCheck;
  // A missing header means an empty list, so the short-read check is turned off just for this read
  // and restored afterwards.
  stream.SetShortReadCheck(false);
  const size_t got = stream.Read(head, 4);
  stream.SetShortReadCheck(check);
  if (got < 4) return;
  const int32_t n = static_cast<int32_t>(head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24);
  // Checked before allocating. For example, n = 1000 with 8-byte records needs at least 8000 bytes
  // left in the stream.
  if (n < 0 || int64_t{n} * itemSize_ > stream.BytesLeft()) throw EInOutError(L"Read less than expected");
  SetCount(n);
  if (n > 0) stream.Read(data_, static_cast<size_t>(n) * itemSize_);
}

}  // namespace linear
