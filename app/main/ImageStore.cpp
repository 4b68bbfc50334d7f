/*
 * Keeps the records in one vector that is reserved for kMaxImages on first use, so adding up to
 * the capacity never reallocates. Both appends check Full and a null picture first. Add then fills
 * the record and hands out a serial that Remove and Swap never change, so FindSerial still finds
 * an entry after reordering.
 */
#include "app/main/ImageStore.h"

#include <utility>

int TImageStore::Append(std::unique_ptr<TDwDIB> image, uint8_t saveDefault,
                        const std::function<std::wstring()>& nextName, const std::function<void()>& nameTaken) {
  // The full check comes first, so nextName is not called and no automatic name is used up when
  // the store is full.
  if (Full() || !image) return -1;
  const int i = Add(std::move(image), nextName(), 0, saveDefault);
  if (nameTaken) nameTaken();
  return i;
}

int TImageStore::AppendLoaded(std::unique_ptr<TDwDIB> image, const std::wstring& name, uint8_t saveFormat) {
  if (Full() || !image) return -1;
  return Add(std::move(image), name, 1, saveFormat);
}

int TImageStore::Add(std::unique_ptr<TDwDIB> image, const std::wstring& name, uint8_t saved, uint8_t saveFormat) {
  if (items_.capacity() == 0) items_.reserve(static_cast<size_t>(kMaxImages));
  TPicData p;
  p.Image = std::move(image);
  p.Name = name;
  p.Saved = saved;
  p.SaveFormat = saveFormat;
  p.Scale = 100;
  p.Serial = nextSerial_++;
  items_.push_back(std::move(p));
  return Count() - 1;
}

void TImageStore::Remove(int i) {
  if (!Valid(i)) return;
  items_.erase(items_.begin() + i);
}

void TImageStore::Swap(int a, int b) {
  if (!Valid(a) || !Valid(b) || a == b) return;
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

int TImageStore::FindSerial(uint64_t serial) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].Serial == serial) return i;
  return -1;
}
