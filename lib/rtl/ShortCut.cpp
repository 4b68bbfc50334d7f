/*
 * Converts between a TShortCut value and its text. ShortCutToText writes the modifier prefixes in
 * kModifiers order, then the name from KeyText. TextToShortCut strips those prefixes in any order,
 * then looks up the rest through KeyFromText. KeyFromText tries every key code against KeyText, so
 * a name reads back only if KeyText writes it. Both directions share kNames and kModifiers, so
 * changing either table changes reading and writing alike.
 */
#include "lib/rtl/ShortCut.h"

#include <cwchar>

namespace {

struct KeyName {
  uint8_t key;
  const wchar_t* name;
};

// Fixed names, so that the text does not depend on the keyboard layout or
// the language of the system.
constexpr KeyName kNames[] = {
    {0x08, L"BkSp"},  {0x09, L"Tab"},   {0x0D, L"Enter"}, {0x13, L"Pause"}, {0x1B, L"Esc"},   {0x20, L"Space"},
    {0x21, L"PgUp"},  {0x22, L"PgDn"},  {0x23, L"End"},   {0x24, L"Home"},  {0x25, L"Left"},  {0x26, L"Up"},
    {0x27, L"Right"}, {0x28, L"Down"},  {0x2C, L"PrtSc"}, {0x2D, L"Ins"},   {0x2E, L"Del"},   {0x60, L"Num 0"},
    {0x61, L"Num 1"}, {0x62, L"Num 2"}, {0x63, L"Num 3"}, {0x64, L"Num 4"}, {0x65, L"Num 5"}, {0x66, L"Num 6"},
    {0x67, L"Num 7"}, {0x68, L"Num 8"}, {0x69, L"Num 9"}, {0x6A, L"Num *"}, {0x6B, L"Num +"}, {0x6D, L"Num -"},
    {0x6E, L"Num ."}, {0x6F, L"Num /"},
};

struct Modifier {
  uint16_t bit;
  const wchar_t* text;
};

// The order in which modifiers are written.
constexpr Modifier kModifiers[] = {{scShift, L"Shift+"}, {scCtrl, L"Ctrl+"}, {scAlt, L"Alt+"}};

// Only ASCII letters fold, so names match without regard to case just for A to Z.
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Every character up to the blank counts as blank here, control characters such as tab, CR and LF
// included.
std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= L' ') ++b;
  while (e > b && s[e - 1] <= L' ') --e;
  return s.substr(b, e - b);
}

std::wstring KeyText(uint8_t key) {
  if (key == 0) return {};
  // The key codes of digits and capital letters equal their ASCII codes, so the name is that one
  // character.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::wstring(1, key);
  // F1 to F24 sit at 0x70 to 0x87: 0x7B gives "F12".
  if (key >= 0x70 && key <= 0x87) return L"F" + std::to_wstring(key - 0x6F);
  for (const KeyName& n : kNames)
    if (n.key == key) return n.name;
  // Keys without a name are written as hex: 0xBA gives "$BA", and KeyFromText reads that form back
  // directly.
  const wchar_t* hex = L"0123456789ABCDEF";
  return std::wstring{L'$', hex[key >> 4], hex[key & 15]};
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  c = Lower(c);
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// The key code of a name, 0 when unknown.
uint8_t KeyFromText(const std::wstring& name) {
  // A "$" with two hex digits in either case is read directly; "$G1" has a bad digit and gives 0.
  if (name.size() == 3 && name[0] == L'$') {
    int hi = HexDigit(name[1]), lo = HexDigit(name[2]);
    return hi < 0 || lo < 0 ? 0 : static_cast<uint8_t>(hi * 16 + lo);
  }
  // Codes 1 to 255 are each named and compared, and the first match wins; 0 is skipped because it
  // means no shortcut.
  for (int key = 1; key < 256; ++key)
    if (SameText(name, KeyText(static_cast<uint8_t>(key)))) return static_cast<uint8_t>(key);
  return 0;
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  // A key above 0xFF would run into the modifier bits, so it gives no shortcut at all.
  if (key > 0xFF) return 0;
  TShortCut r = key;
  if (shift & ssShift) r |= scShift;
  if (shift & ssCtrl) r |= scCtrl;
  if (shift & ssAlt) r |= scAlt;
  return r;
}

void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift) {
  key = shortCut & static_cast<uint16_t>(~(scShift | scCtrl | scAlt));
  shift = 0;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
}

std::wstring ShortCutToText(TShortCut shortCut) {
  std::wstring name = KeyText(static_cast<uint8_t>(shortCut & 0xFF));
  if (name.empty()) return {};
  std::wstring out;
  for (const Modifier& m : kModifiers)
    if (shortCut & m.bit) out += m.text;
  return out + name;
}

TShortCut TextToShortCut(const std::wstring& text) {
  std::wstring rest = Trim(text);
  TShortCut mods = 0;
  // The passes repeat until one strips nothing, so "Alt+Shift+X" reads like "Shift+Alt+X".
  for (bool found = true; found;) {
    found = false;
    for (const Modifier& m : kModifiers) {
      std::wstring prefix = m.text;
      // The strict comparison keeps a prefix with nothing after it: "Ctrl+" alone stays whole,
      // KeyFromText finds no key and the result is 0.
      if (rest.size() > prefix.size() && SameText(rest.substr(0, prefix.size()), prefix)) {
        mods |= m.bit;
        rest = Trim(rest.substr(prefix.size()));
        found = true;
      }
    }
  }
  uint8_t key = KeyFromText(rest);
  return key == 0 ? 0 : static_cast<TShortCut>(mods | key);
}
