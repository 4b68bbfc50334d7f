// Helpers shared by the main-window tests.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "app/main/Main.h"
#include "dib/DwDIB.h"
#include "lib/gfx/Graphics.h"
#include "lib/rtl/Folders.h"

// A 24-bit picture of w x h filled with one colour.
inline std::unique_ptr<TDwDIB> SolidPicture(int w, int h, COLORREF colour) {
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(w, h);
  bmp.Canvas().Brush.SetColor(static_cast<TColor>(colour));
  RECT r{0, 0, w, h};
  bmp.Canvas().FillRect(r);
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&bmp);
  return dib;
}

// A picture whose pixel (x, y) is RGB(kx * x, ky * y, blue): neighbours differ,
// so a shifted or flipped copy shows.
inline std::unique_ptr<TDwDIB> GradientPicture(int w, int h, int kx, int ky, int blue) {
  auto dib = SolidPicture(w, h, 0);
  dib->MakeUnique();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib->SetPixels(x, y, static_cast<TColor>(RGB(kx * x, ky * y, blue)));
  return dib;
}

// The folder of the running test program, with a trailing separator.
inline std::wstring ExeFolder() { return rtl::ProgramFolder(); }

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The settings file of the main windows a test creates, in a folder of the
// test's own: no file beside the test program is read or written. Declare it
// before the window, so that it outlives it.
class TTestSettingsFile {
 public:
  TTestSettingsFile() { MainFormSeam.SettingsFile = dir_.File(L"ravl_ap.ini"); }
  ~TTestSettingsFile() { MainFormSeam.SettingsFile.clear(); }
  TTestSettingsFile(const TTestSettingsFile&) = delete;
  TTestSettingsFile& operator=(const TTestSettingsFile&) = delete;
  const std::wstring& Name() const { return MainFormSeam.SettingsFile; }

 private:
  TempDir dir_;
};
