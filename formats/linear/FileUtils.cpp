/*
 * Path helpers. CreateTempFile picks random numeric names in the temporary folder and claims one
 * by opening it create-new, which fails rather than opening an existing file. Collisions are
 * retried under a fresh name.
 */
#include "formats/linear/FileUtils.h"

#include <chrono>
#include <random>

#include "formats/linear/Streams.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace linear {

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
  // "C:\a" becomes "C:\a\", while "" and "x/" come back unchanged.
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return path;
  return path + L"\\";
}

namespace {
std::wstring TempFolder() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // A result of 0 is failure. A value above MAX_PATH is the buffer size that would have been
  // needed.
  if (n == 0 || n > MAX_PATH) throw EInOutError(L"No temporary folder");
  return std::wstring(buf, n);
#else
  // Uses TMPDIR, or /tmp when it is unset or empty, with a slash appended.
  const char* t = std::getenv("TMPDIR");
  std::wstring dir = rtl::Utf8ToWide(t && *t ? t : "/tmp");
  if (dir.back() != L'/') dir += L'/';
  return dir;
#endif
}
}  // namespace

std::wstring CreateTempFile(const std::wstring& ext) {
  // Seeded once, from the steady clock, on the first call.
  static std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::wstring folder = TempFolder();
  for (int attempt = 0;; ++attempt) {
    const std::wstring name =
        folder + std::to_wstring(std::uniform_int_distribution<uint32_t>(0, 2147483646u)(random)) + L"." + ext;
    try {
      // The stream closes when it leaves scope, and the empty file remains under the returned
      // name.
      TFileStream file(name, fsRead | fsWrite | fsCreateNew | fsShareRead | fsTemporary);
      return name;
    } catch (const EInOutError&) {
      // Another file of that name: try another name; anything else ends here.
#ifdef _WIN32
      const bool exists = GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
      const bool exists = ::access(rtl::WideToUtf8(name).c_str(), F_OK) == 0;
#endif
      // Attempts 0 to 100 are allowed, so at most 101 names are tried before the error is
      // rethrown.
      if (!exists || attempt >= 100) throw;
    }
  }
}

}  // namespace linear
