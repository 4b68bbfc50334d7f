// The plug-in doubles and their private picture format, shared by the host tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/spi/SPIs.h"
#include "lib/gfx/Graphics.h"
#include "lib/rtl/Folders.h"

// The folder of the running test program (with a trailing "\").
inline std::wstring TestExeFolder() { return rtl::ProgramFolder(); }

// The built doubles: bin\doubles\spi\NAME.spi.
inline std::wstring DoublePath(const std::wstring& name) {
  return TestExeFolder() + L"doubles\\spi\\" + name + L".spi";
}

inline void CopyDouble(const std::wstring& name, const std::wstring& folder, const std::wstring& as = L"") {
  const std::wstring to = folder + L"\\" + (as.empty() ? name + L".spi" : as);
  ASSERT_TRUE(CopyFileW(DoublePath(name).c_str(), to.c_str(), FALSE))
      << "copy " << std::string(name.begin(), name.end());
}

// Sets (or with an empty folder removes) the user's plug-in folder in the registry.
inline void SetRegistryFolder(const std::wstring& folder) {
  if (folder.empty()) {
    RegDeleteKeyW(HKEY_CURRENT_USER, SPIRegistryKey);
    return;
  }
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SPIRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The test pattern of the private format: blue, green, red of pixel (x, y).
inline void PatternPixel(int x, int y, uint8_t bgr[3]) {
  bgr[0] = static_cast<uint8_t>(x * 37 + y * 11);
  bgr[1] = static_cast<uint8_t>(x * 5 + y * 53 + 7);
  bgr[2] = static_cast<uint8_t>(255 - x * 13 - y * 3);
}

// A file of the doubles' private format: "RVAB", width, height, mode, rows of the pattern.
inline std::string RvabBytes(int w, int h, int mode) {
  std::string s = "RVAB";
  s += static_cast<char>(w & 255);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(h & 255);
  s += static_cast<char>(h >> 8);
  s += static_cast<char>(mode);
  s += std::string(3, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t p[3];
      PatternPixel(x, y, p);
      s.append(reinterpret_cast<const char*>(p), 3);
    }
  return s;
}

inline void WriteFileBytes(const std::wstring& name, const std::string& bytes) {
  std::ofstream f(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The colour that a mode of the double shows for pixel (x, y), as blue, green, red.
inline void ExpectedPixel(int mode, int x, int y, uint8_t out[3]) {
  uint8_t p[3];
  PatternPixel(x, y, p);
  if (mode == 1) {  // 4 bits: index = blue & 15, entry (r, g, b) = (i*16, 255-i*16, i*8)
    const int i = p[0] & 15;
    out[0] = static_cast<uint8_t>(i * 8);
    out[1] = static_cast<uint8_t>(255 - i * 16);
    out[2] = static_cast<uint8_t>(i * 16);
  } else if (mode == 3) {  // 8-bit grey of the green byte
    out[0] = out[1] = out[2] = p[1];
  } else {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
}

// Every pixel of Bitmap (converted to 24 bits on a copy) against the mode's colours.
inline ::testing::AssertionResult PixelsMatch(const TBitmap& source, int mode, int w, int h) {
  TBitmap bmp;
  bmp.Assign(const_cast<TBitmap*>(&source));
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  if (bmp.Width() != w || bmp.Height() != h)
    return ::testing::AssertionFailure() << "size " << bmp.Width() << "x" << bmp.Height();
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      uint8_t want[3];
      ExpectedPixel(mode, x, y, want);
      for (int c = 0; c < 3; ++c)
        if (row[x * 3 + c] != want[c])
          return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") byte " << c << ": "
                                               << int(row[x * 3 + c]) << " != " << int(want[c]);
    }
  }
  return ::testing::AssertionSuccess();
}
