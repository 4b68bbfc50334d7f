// The common roots of the class layer: TObject (the type of every event's
// sender) and TPersistent (objects that copy themselves from others through
// Assign/AssignTo, so that a picture can be assigned from the clipboard and a
// graphic from a picture).
#pragma once

#include <string>

#include "lib/rtl/SysUtils.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  // The conventional class name ("TBitmap"), used in messages.
  virtual std::wstring ClassName() const { return L"TObject"; }
};

class TPersistent : public TObject {
 public:
  std::wstring ClassName() const override { return L"TPersistent"; }

  // Copies Source into this object. The default asks Source to do it
  // (AssignTo); a null Source or a pair that cannot be copied raises
  // EConvertError "Cannot assign a <Source> to a <this>".
  virtual void Assign(TPersistent* source);

  // Copies this object into Dest; the default raises the assignment error.
  virtual void AssignTo(TPersistent& dest);

 protected:
  [[noreturn]] void AssignError(TPersistent* source);
};
