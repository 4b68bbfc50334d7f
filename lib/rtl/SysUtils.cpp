/*
 * Converts wide text to and from UTF-8 and keeps an Exception's wide message together with its
 * UTF-8 copy for what(). CurrentExceptionMessage rethrows the active exception to choose the text
 * by its type.
 */
#include "lib/rtl/SysUtils.h"

namespace rtl {

// UTF-8 <-> UTF-16/32 by hand so that both trees behave alike, whatever the
// width of wchar_t. Invalid input becomes U+FFFD rather than an error.
std::string WideToUtf8(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(s[i]);
    // Only where wchar_t is 16 bits: a high surrogate followed by a low one joins into one code
    // point, so D83D DE00 gives 1F600.
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
      uint32_t lo = static_cast<uint32_t>(s[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    // A surrogate left alone, or a value beyond U+10FFFF, is written as U+FFFD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = 0xFFFD;
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4. Any other byte, a stray continuation byte included, gives 0 and becomes
    // U+FFFD.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 1) {
      c = b;
    } else if (len > 1 && i + len <= s.size()) {
      // Keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three,
      // 0x07 for four.
      c = b & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        uint8_t t = static_cast<uint8_t>(s[i + k]);
        if ((t & 0xC0) != 0x80) ok = false;
        c = (c << 6) | (t & 0x3F);
      }
      // After a bad continuation byte only the lead byte is consumed, so the next byte is read
      // again as a possible start.
      if (!ok) {
        c = 0xFFFD;
        len = 1;
      }
    } else {
      // A sequence cut off by the end of the text gives one U+FFFD for its lead byte and one for
      // each continuation byte after it.
      len = 1;
    }
    i += len;
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

}  // namespace rtl

Exception::Exception(std::wstring message) { SetMessage(std::move(message)); }

void Exception::SetMessage(std::wstring message) {
  message_ = std::move(message);
  // utf8_ is rebuilt whenever the message changes, so what() matches Message(). The pointer what()
  // returns lasts until the next SetMessage.
  utf8_ = rtl::WideToUtf8(message_);
}

std::wstring CurrentExceptionMessage() {
  if (!std::current_exception()) return std::wstring();
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return rtl::Utf8ToWide(e.what());
  } catch (...) {
    return L"Unknown exception";
  }
}
