// TDynamicList: a growable array of fixed-size records whose block address is
// kept in the owner's pointer variable (so the owner indexes it directly).
// Records are moved as bytes: they must be trivially copyable.
#pragma once

#include <cstdint>

#include "formats/linear/StreamUtils.h"

namespace linear {

class TDynamicList : public TStreamClass {
 public:
  // ItemsRef: the owner's variable that always holds the block's address.
  TDynamicList(int32_t itemSize, void** itemsRef);
  ~TDynamicList() override;
  std::wstring ClassName() const override { return L"TDynamicList"; }

  int32_t Capacity() const { return capacity_; }
  int32_t Count() const { return count_; }
  void* Data() const { return data_; }
  // Growth when full: 0 doubles (16 from empty); a positive value adds that many.
  int32_t Delta = 0;

  // Appends one record (left as the block holds it) and returns its index.
  int32_t Add();
  void Delete(int32_t index);
  void SetCapacity(int32_t n);
  void SetCount(int32_t n);
  virtual void Clear();
  virtual void Compact();
  void Assign(TAssignObject& source) override;
  void SaveToStream(TBaseStream& stream) override;
  void LoadFromStream(TBaseStream& stream) override;

 private:
  void** itemsRef_;
  int32_t capacity_ = 0;
  int32_t itemSize_;
  void* data_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace linear
