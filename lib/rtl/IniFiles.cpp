/*
 * Holds an INI file in memory as sections of name=value keys, keeping the file's order and finding
 * names through maps keyed by ASCII-folded names. The constructor reads the file once, decodes it
 * by its byte-order mark and hands the text to SetText; the Read and Write methods then work only
 * in memory, trimming names on the way in. Nothing reaches the disk until UpdateFile, which
 * rebuilds the text with GetText and saves it whole through SaveFileReplacing.
 */
#include "lib/rtl/IniFiles.h"

#include <limits>
#include <unordered_map>

#include "lib/rtl/AnsiText.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/FileReplace.h"
#include "lib/rtl/SysUtils.h"

namespace {

// Names compare by ASCII case folding only, so that both trees and every
// locale agree on which names are equal.
std::wstring Fold(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

// Blanks are spaces and control characters, as the library's Trim treats them.
std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

// WriteString passes every name and value through this, because a line break inside one would
// split its line when the saved text is read back.
std::wstring OneLine(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out)
    if (c == L'\r' || c == L'\n') c = L' ';
  return out;
}

struct Key {
  std::wstring name;
  std::wstring value;
};

struct Section {
  std::wstring name;
  std::vector<Key> keys;
  std::unordered_map<std::wstring, size_t> index;  // folded name -> position in keys

  // The pointer stays valid only until keys next grows or shrinks.
  const Key* Find(const std::wstring& ident) const {
    auto it = index.find(Fold(ident));
    return it == index.end() ? nullptr : &keys[it->second];
  }
  // Adds the key unless it exists; returns the key either way.
  Key& Add(const std::wstring& ident, bool* added = nullptr) {
    // Emplace never overwrites, so adding a name that differs only in ASCII case returns the first
    // key with its original spelling.
    auto [it, fresh] = index.emplace(Fold(ident), keys.size());
    if (fresh) keys.push_back(Key{ident, std::wstring()});
    if (added) *added = fresh;
    return keys[it->second];
  }
  void Remove(const std::wstring& ident) {
    auto it = index.find(Fold(ident));
    if (it == index.end()) return;
    // Erasing shifts every later key down one place, so the whole index is rebuilt from the keys
    // that remain.
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(it->second));
    index.clear();
    for (size_t i = 0; i < keys.size(); ++i) index.emplace(Fold(keys[i].name), i);
  }
};

// Byte-order marks that make a file Unicode; any other file is in the ANSI
// code page.
const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kUtf16LeBom[] = "\xFF\xFE";

// Data shorter than the mark compares unequal, so such a file falls through to the ANSI code page.
bool StartsWith(const std::string& bytes, const char* prefix) {
  return bytes.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// UTF-16LE bytes (after the mark) to wide text; a last odd byte is dropped.
std::wstring FromUtf16Le(const std::string& bytes, size_t from) {
  std::wstring out;
  out.reserve((bytes.size() - from) / 2);
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    uint32_t c = static_cast<uint8_t>(bytes[i]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8);
    // Where wchar_t holds whole code points, a surrogate pair becomes one.
    if (sizeof(wchar_t) > 2 && c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t lo =
          static_cast<uint8_t>(bytes[i + 2]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

// Wide text to UTF-16LE bytes behind the mark.
std::string ToUtf16Le(const std::wstring& text) {
  std::string out(kUtf16LeBom);
  out.reserve(2 + text.size() * 2);
  auto put = [&out](uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
  };
  for (wchar_t ch : text) {
    const uint32_t c = static_cast<uint32_t>(ch);
    // The reverse split: 0x1F600 gives 0xD83D then 0xDE00. With a two-byte wchar_t no value
    // reaches 0x10000, so surrogate units already in the text go out one by one.
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace

struct TMemIniFile::Data {
  // Sections live behind unique_ptr so the Section pointers held in index stay valid when the
  // vector reallocates.
  std::vector<std::unique_ptr<Section>> sections;
  std::unordered_map<std::wstring, Section*> index;  // folded name -> section

  Section* Find(const std::wstring& name) const {
    auto it = index.find(Fold(name));
    return it == index.end() ? nullptr : it->second;
  }
  Section& Add(const std::wstring& name) {
    if (Section* s = Find(name)) return *s;
    sections.push_back(std::make_unique<Section>());
    Section* s = sections.back().get();
    s->name = name;
    index.emplace(Fold(name), s);
    return *s;
  }
  void Remove(const std::wstring& name) {
    Section* s = Find(name);
    if (!s) return;
    index.erase(Fold(name));
    for (auto it = sections.begin(); it != sections.end(); ++it)
      if (it->get() == s) {
        sections.erase(it);
        break;
      }
  }
};

TMemIniFile::TMemIniFile(const std::wstring& fileName) : fileName_(fileName), data_(std::make_unique<Data>()) {
  // A missing file leaves the object empty; with an empty name UpdateFile later writes nothing.
  if (fileName_.empty() || !rtl::FileExists(fileName_)) return;
  TMemoryStream m;
  m.LoadFromFile(fileName_);
  std::string bytes(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
  // Decode before splitting: in double-byte code pages a trail byte may look
  // like '[' or other ASCII punctuation.
  if (StartsWith(bytes, kUtf8Bom))
    SetText(rtl::Utf8ToWide(bytes.substr(3)));
  else if (StartsWith(bytes, kUtf16LeBom))
    SetText(FromUtf16Le(bytes, 2));
  else
    SetText(rtl::AnsiToWide(bytes));
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::SetText(const std::wstring& text) {
  Clear();
  Section* current = nullptr;
  size_t pos = 0;
  // Running while pos <= size reads the text after the last line break too; pos = end + 1 then
  // passes the size. Example: "a\nb" reads "a", then "b", and stops with pos 4.
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    // Trim also drops the carriage return of CRLF lines, as it lies below the space.
    std::wstring line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L';') continue;
    // A repeated header reopens the existing section, so its keys merge with the earlier ones;
    // "[]" opens a section with an empty name.
    if (line.front() == L'[' && line.back() == L']') {
      current = &data_->Add(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    size_t eq = line.find(L'=');
    // Lines before the first header and lines without '=' are dropped.
    if (!current || eq == std::wstring::npos) continue;
    std::wstring name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    bool added = false;
    Key& k = current->Add(name, &added);
    // Only a new key takes the value, so among duplicate keys in the file the first wins, whereas
    // WriteString overwrites.
    if (added) k.value = Trim(line.substr(eq + 1));
  }
}

std::wstring TMemIniFile::GetText() const {
  std::wstring out;
  for (const auto& s : data_->sections) {
    // Each section is followed by a blank line, and keys come out in the order they were first
    // added.
    out += L"[" + s->name + L"]\r\n";
    for (const Key& k : s->keys) out += k.name + L"=" + k.value + L"\r\n";
    out += L"\r\n";
  }
  return out;
}

std::wstring TMemIniFile::ReadString(const std::wstring& section, const std::wstring& ident,
                                     const std::wstring& def) const {
  const Section* s = data_->Find(Trim(section));
  const Key* k = s ? s->Find(Trim(ident)) : nullptr;
  return k ? k->value : def;
}

void TMemIniFile::WriteString(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  std::wstring sec = Trim(OneLine(section)), id = Trim(OneLine(ident));
  data_->Add(sec).Add(id).value = Trim(OneLine(value));
}

int32_t TMemIniFile::ReadInteger(const std::wstring& section, const std::wstring& ident, int32_t def) const {
  std::wstring text = ReadString(section, ident, std::wstring());
  size_t i = 0;
  bool negative = false;
  // A sign with no digits gives def, as does any other character or an overflow.
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  if (i == text.size()) return def;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return def;
    v = v * 10 + (text[i] - L'0');
    // One past the int32 maximum is let through so "-2147483648" survives until the sign is
    // applied; "+2147483648" is refused by the check after the loop.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return def;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return def;
  return static_cast<int32_t>(v);
}

void TMemIniFile::WriteInteger(const std::wstring& section, const std::wstring& ident, int32_t value) {
  WriteString(section, ident, std::to_wstring(value));
}

// Any nonzero integer reads as true; a missing key or text that is not an integer gives def.
bool TMemIniFile::ReadBool(const std::wstring& section, const std::wstring& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const std::wstring& section, const std::wstring& ident, bool value) {
  WriteString(section, ident, value ? L"1" : L"0");
}

bool TMemIniFile::SectionExists(const std::wstring& section) const { return data_->Find(Trim(section)) != nullptr; }

bool TMemIniFile::ValueExists(const std::wstring& section, const std::wstring& ident) const {
  const Section* s = data_->Find(Trim(section));
  return s && s->Find(Trim(ident));
}

void TMemIniFile::ReadSection(const std::wstring& section, std::vector<std::wstring>& keys) const {
  keys.clear();
  if (const Section* s = data_->Find(Trim(section)))
    for (const Key& k : s->keys) keys.push_back(k.name);
}

void TMemIniFile::ReadSections(std::vector<std::wstring>& sections) const {
  sections.clear();
  for (const auto& s : data_->sections) sections.push_back(s->name);
}

void TMemIniFile::EraseSection(const std::wstring& section) { data_->Remove(Trim(section)); }

void TMemIniFile::DeleteKey(const std::wstring& section, const std::wstring& ident) {
  if (Section* s = data_->Find(Trim(section))) s->Remove(Trim(ident));
}

void TMemIniFile::Clear() {
  data_->sections.clear();
  data_->index.clear();
}

// The file is rewritten whole from memory, so comment lines and lines SetText ignored are not
// kept.
void TMemIniFile::UpdateFile() {
  if (fileName_.empty()) return;
  // The ANSI code page keeps the file as every earlier version wrote it; text
  // that the code page cannot hold whole (a folder named with characters of
  // another script) makes the file UTF-16LE with its byte-order mark, the
  // form the system's own profile functions read as Unicode.
  const std::wstring text = GetText();
  std::string bytes;
  if (!rtl::WideToAnsiExact(text, bytes)) bytes = ToUtf16Le(text);
  rtl::SaveFileReplacing(fileName_, bytes.data(), bytes.size());
}
