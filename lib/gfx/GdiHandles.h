// Non-copyable owners of GDI handles and helpers that put selected objects
// back before a device context goes away.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

// Owns a GDI object (bitmap, palette, brush, pen, font, region) and deletes it.
template <class H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H h) : h_(h) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~GdiObject() { reset(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  H release() { return std::exchange(h_, nullptr); }
  void reset(H h = nullptr) {
    if (h_ && h_ != h) DeleteObject(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

using BitmapHandle = GdiObject<HBITMAP>;

// The header of an uncompressed top-down DIB of W x H at BitCount bits.
inline BITMAPINFOHEADER TopDownHeader(int w, int h, WORD bitCount) {
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof(BITMAPINFOHEADER);
  bh.biWidth = w;
  bh.biHeight = -h;
  bh.biPlanes = 1;
  bh.biBitCount = bitCount;
  bh.biCompression = BI_RGB;
  return bh;
}

// A 32-bit top-down DIB section of W x H: rows of W BGRX words from the top,
// whatever the display's depth. Null (and Bits null) when the system refuses it.
inline HBITMAP CreateTopDownSection32(HDC dc, int w, int h, uint32_t** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader = TopDownHeader(w, h, 32);
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  if (!bmp || !p) {
    if (bmp) DeleteObject(bmp);
    bmp = nullptr;
    p = nullptr;
  }
  *bits = static_cast<uint32_t*>(p);
  return bmp;
}
using PaletteHandle = GdiObject<HPALETTE>;
using BrushHandle = GdiObject<HBRUSH>;
using PenHandle = GdiObject<HPEN>;
using FontHandle = GdiObject<HFONT>;

// A memory DC of our own (CreateCompatibleDC), deleted with DeleteDC.
class MemoryDC {
 public:
  MemoryDC() = default;
  explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() { reset(); }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset(HDC dc = nullptr) {
    if (dc_ && dc_ != dc) DeleteDC(dc_);
    dc_ = dc;
  }
  HDC release() { return std::exchange(dc_, nullptr); }

 private:
  HDC dc_ = nullptr;
};

// The screen's DC (GetDC(0)) for the time of a scope.
class ScreenDC {
 public:
  ScreenDC() : dc_(GetDC(nullptr)) {}
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  ~ScreenDC() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Selects an object into a DC and selects the previous one back at the end of the scope.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Selects (and realizes) a palette for a scope; a null palette does nothing.
class SelectedPalette {
 public:
  SelectedPalette(HDC dc, HPALETTE pal, bool background = true) : dc_(dc) {
    if (pal) {
      old_ = SelectPalette(dc, pal, background);
      RealizePalette(dc);
    }
  }
  SelectedPalette(const SelectedPalette&) = delete;
  SelectedPalette& operator=(const SelectedPalette&) = delete;
  ~SelectedPalette() {
    if (old_) SelectPalette(dc_, old_, TRUE);
  }

 private:
  HDC dc_;
  HPALETTE old_ = nullptr;
};
