// TStreamClass: an object that saves itself to and loads itself from the
// library's streams and files.
#pragma once

#include <string>

#include "formats/linear/MemUtils.h"
#include "formats/linear/Streams.h"

namespace linear {

class TStreamClass : public TAssignObject {
 public:
  std::wstring ClassName() const override { return L"TStreamClass"; }
  // Raise "<class>.SaveToStream not implemented" unless overridden.
  virtual void SaveToStream(TBaseStream& stream);
  virtual void LoadFromStream(TBaseStream& stream);
  // Through OpenBufferedFile.
  virtual void SaveToFile(const std::wstring& fileName);
  virtual void LoadFromFile(const std::wstring& fileName);
};

}  // namespace linear
