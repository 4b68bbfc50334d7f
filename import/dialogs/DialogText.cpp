/*
 * String helpers for the picture dialogs: filter and extension parsing, splitting, folder paths,
 * number and date formatting, and the shell's file-list block for drags. Positions are 1-based,
 * and 0 means not found; FilterExtension relies on that through PosNth.
 */
#include "import/dialogs/DialogText.h"
#include "lib/rtl/Paths.h"

#include <algorithm>
#include <cstddef>

namespace picdlg {

size_t PosNth(wchar_t ch, const std::wstring& text, int n) {
  if (n <= 0) return 0;
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ch && ++seen == n) return i + 1;
  return 0;
}

bool FilterExtension(const std::wstring& filter, int index, std::wstring& ext) {
  if (index <= 0) return false;
  // Entry k's patterns follow the (2k-1)-th bar. In "Bitmaps|*.bmp;*.dib|JPEG|*.jpg", index 2
  // starts after the bar at 24 and gives ".jpg". Index 1 is cut at the next bar and at the
  // semicolon to "*.bmp", giving ".bmp".
  const size_t p = PosNth(L'|', filter, 2 * index - 1);
  if (p == 0) return false;
  std::wstring e = filter.substr(p);
  const size_t q = PosNth(L'|', e, 1);
  if (q != 0) e.resize(q - 1);
  const size_t s = PosNth(L';', e, 1);
  if (s != 0 && s - 1 < e.size()) e.resize(s - 1);
  const size_t d = PosNth(L'.', e, 1);
  // Everything from the first dot is kept: "*.tar.gz" gives ".tar.gz".
  ext = d != 0 ? e.substr(d - 1) : std::wstring();
  return true;
}

std::wstring ChangeNameExtension(const std::wstring& name, const std::wstring& ext) {
  if (name.empty()) return L"*" + ext;
  return rtl::ChangeFileExt(name, ext);
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter) {
  std::vector<std::wstring> out;
  if (delimiter.empty()) return {text};
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(delimiter, start);
    if (p == std::wstring::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    // The search resumes after the whole delimiter, so matches never overlap: "aaa" split at "aa"
    // gives "" and "a".
    start = p + delimiter.size();
  }
}

std::wstring NormalizeDirPath(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  // "C:\x" gives "C:\x\"; "C:", "C:x" and relative paths come back unchanged.
  if ((drive || unc) && path.back() != L'\\') return path + L"\\";
  return path;
}

std::wstring FormatIntWidth(long long value, int width) {
  std::wstring s = std::to_wstring(value);
  // A wider text is not cut: 1234 at width 3 stays "1234".
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), L' ');
  return s;
}

std::wstring FormatThousands(long long value) {
  const bool neg = value < 0;
  // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
  unsigned long long v = neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::wstring digits = std::to_wstring(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 1234567 gives
    // "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(L',');
    out.push_back(digits[i]);
  }
  return neg ? L"-" + out : out;
}

std::wstring FormatDate(int year, int month, int day) {
  auto padded = [](int v, size_t width) {
    // Negative parts print as 0. Month 3 gives "03", but year 12345 stays whole.
    std::wstring s = std::to_wstring(v < 0 ? 0 : v);
    if (s.size() < width) s.insert(0, width - s.size(), L'0');
    return s;
  };
  return padded(year, 4) + L"/" + padded(month, 2) + L"/" + padded(day, 2);
}

}  // namespace picdlg

namespace picdlg {
std::vector<uint8_t> FileDropBlock(const std::vector<std::wstring>& paths) {
  // Each path as UTF-16 code units (wchar_t holds whole code points outside Windows).
  std::vector<std::vector<uint16_t>> units(paths.size());
  // The 20-byte header plus the list's closing zero. Each path adds its units and a terminator,
  // two bytes each, so "C:\a" alone makes 32 bytes.
  size_t size = 20 + 2;
  for (size_t i = 0; i < paths.size(); ++i) {
    for (wchar_t ch : paths[i]) {
      const uint32_t c = static_cast<uint32_t>(ch);
      if (c >= 0x10000) {
        // U+1F600 gives the pair D83D DE00.
        units[i].push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
        units[i].push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        units[i].push_back(static_cast<uint16_t>(c));
      }
    }
    size += (units[i].size() + 1) * 2;
  }
  // The block is zero-filled, so the terminators are already in place and the writing loop only
  // steps over them.
  std::vector<uint8_t> block(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 20);           // pFiles
  put32(4, 0);            // pt.x
  put32(8, 0);            // pt.y
  put32(12, 0xFFFFFFFF);  // fNC
  put32(16, 1);           // fWide: UTF-16 names
  size_t at = 20;
  for (const auto& u : units) {
    for (uint16_t c : u) {
      // The low byte is written first, whatever the host's byte order.
      block[at++] = static_cast<uint8_t>(c & 0xFF);
      block[at++] = static_cast<uint8_t>(c >> 8);
    }
    at += 2;
  }
  return block;
}
}  // namespace picdlg
