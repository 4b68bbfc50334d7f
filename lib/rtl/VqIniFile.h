// The settings file's INI class: the in-memory INI file with Boolean values
// stored as "true"/"false" text.
#pragma once

#include "lib/rtl/IniFiles.h"

class TVqIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;

  // True exactly when the text is "true", "yes" or "1" in any letter case; an
  // absent key reads as Default. Any other text, the empty one included, is false.
  bool ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const override;
  // Writes "true" or "false".
  void WriteBool(const std::wstring& section, const std::wstring& ident, bool value) override;
};
