/*
 * Builds automatic picture names: date-formats a pattern, then fills in the index and base name.
 */
#include "capture/RVCaptureName.h"

namespace {
void ReplaceAll(std::wstring& s, const std::wstring& from, const std::wstring& to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::wstring::npos) {
    s.replace(pos, from.size(), to);
    // Searching on past the inserted text keeps a replacement that holds From from looping
    // forever.
    pos += to.size();
  }
}
}  // namespace

std::wstring MakeImageNameFrom(const std::wstring& pattern, const std::wstring& baseName, int32_t counter,
                               int32_t digits, const TDateTimeParts& now) {
  std::wstring name;
  DateTimeToString(name, pattern, now);
  std::wstring idx = std::to_wstring(counter);
  // For example, counter 7 with 3 digits becomes 007, and 1234 stays whole.
  if (digits > 0 && idx.size() < static_cast<size_t>(digits))
    idx.insert(0, static_cast<size_t>(digits) - idx.size(), L'0');
  ReplaceAll(name, L"%I", idx);
  ReplaceAll(name, L"%F", baseName);
  return name;
}
