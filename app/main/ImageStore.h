// The image store: the pictures of the list, in list order. It owns every
// picture; list item i and thumbnail i mirror record i. Only the store and the
// main window's view code touch the records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dib/DwDIB.h"

// One entry of the image store.
struct TPicData {
  std::unique_ptr<TDwDIB> Image;
  uint8_t Saved = 0;    // 1 after loading or saving, 0 when new or changed
  int32_t Scale = 100;  // display zoom in percent
  std::wstring Name;    // without folder and extension
  uint8_t SaveFormat = 0;
  uint64_t Serial = 0;  // identity of the entry (the selection belongs to one entry)
};

// Capacity of the image store.
constexpr int kMaxImages = 2048;

class TImageStore {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Full() const { return Count() >= kMaxImages; }
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  // Record I (0 .. Count - 1).
  TPicData& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
  const TPicData& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  // The new-entry rule (paste, copy to the image list, TWAIN, a capture into
  // the list). When the store is full the picture is freed, neither function
  // is called and the result is -1. Otherwise the record goes to the end with
  // a new serial number: its name is what NextName gives, it is unsaved
  // (Saved 0), at scale 100, in the save format SaveDefault (the default
  // format of new entries); then NameTaken (when set) moves the automatic
  // names on. The result is the new record's index. The picture must not be
  // null (-1 for a null one).
  int Append(std::unique_ptr<TDwDIB> image, uint8_t saveDefault, const std::function<std::wstring()>& nextName,
             const std::function<void()>& nameTaken = nullptr);
  // A picture read from a file: appended as Name, saved (Saved 1), at scale
  // 100, in the format it was read in; -1 (the picture freed) when the store
  // is full.
  int AppendLoaded(std::unique_ptr<TDwDIB> image, const std::wstring& name, uint8_t saveFormat);
  // Removes record I; the records after it move up by one.
  void Remove(int i);
  void Swap(int a, int b);
  // Index of the record with the serial number, or -1.
  int FindSerial(uint64_t serial) const;
  void Clear() { items_.clear(); }

 private:
  int Add(std::unique_ptr<TDwDIB> image, const std::wstring& name, uint8_t saved, uint8_t saveFormat);

  std::vector<TPicData> items_;
  uint64_t nextSerial_ = 1;
};
