/*
 * Assign hands the copy to the source's AssignTo, and the default AssignTo raises EConvertError
 * naming both classes.
 */
#include "lib/gfx/Persistent.h"

void TPersistent::Assign(TPersistent* source) {
  if (source == nullptr) AssignError(nullptr);
  source->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) { dest.AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  const std::wstring from = source ? source->ClassName() : L"nil";
  throw EConvertError(L"Cannot assign a " + from + L" to a " + ClassName());
}
