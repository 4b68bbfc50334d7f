// The in-memory INI file: the whole file is read when the object is created
// and written back by UpdateFile.
//
// - Sections and keys keep the order in which they were first written (or
//   read from the file); rewriting a value keeps its place.
// - Section and key names compare without regard to ASCII letter case.
// - Blanks around names and values are trimmed; lines starting with ';' and
//   lines without '=' are ignored; of repeated keys the first wins, and a
//   repeated section header continues the first section of that name.
// - Lines end in CR LF. A file that starts with a UTF-8 or UTF-16LE
//   byte-order mark is read as that Unicode form, any other in the system's
//   ANSI code page. The file is written in the ANSI code page when every
//   character of it comes back unchanged from there, else as UTF-16LE with
//   its byte-order mark, so that no value is ever changed on its way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMemIniFile {
 public:
  // A missing file (or an empty name) gives an empty object; an existing file
  // that cannot be read raises EFOpenError.
  explicit TMemIniFile(const std::wstring& fileName);
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;
  virtual ~TMemIniFile();

  const std::wstring& FileName() const { return fileName_; }

  // The stored text of the key, or Default when the key is absent (a key
  // present with an empty value gives the empty text).
  virtual std::wstring ReadString(const std::wstring& section, const std::wstring& ident,
                                  const std::wstring& def) const;
  // Line breaks in Value are stored as blanks, so that the file keeps one key per line.
  virtual void WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value);
  // Signed decimal; a text that is not a number in the 32-bit range gives Default.
  virtual int32_t ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) const;
  virtual void WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value);
  // Stored as an integer: any number other than 0 is true, "1"/"0" are written.
  virtual bool ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const;
  virtual void WriteBool(const std::wstring& section, const std::wstring& ident, bool value);

  bool SectionExists(const std::wstring& section) const;
  bool ValueExists(const std::wstring& section, const std::wstring& ident) const;
  // Key names of a section, in order (empty for an absent section).
  void ReadSection(const std::wstring& section, std::vector<std::wstring>& keys) const;
  // Section names, in order.
  void ReadSections(std::vector<std::wstring>& sections) const;
  void EraseSection(const std::wstring& section);
  void DeleteKey(const std::wstring& section, const std::wstring& ident);
  void Clear();

  // The file as UpdateFile writes it (wide text); SetText replaces the whole
  // contents by the parse of Text.
  std::wstring GetText() const;
  void SetText(const std::wstring& text);

  // Writes the file. The new text goes to a temporary file first and replaces
  // the old file only when complete: on failure the old file stays intact and
  // EFCreateError is raised. Nothing happens for an empty file name.
  virtual void UpdateFile();

 private:
  struct Data;
  std::wstring fileName_;
  std::unique_ptr<Data> data_;
};
