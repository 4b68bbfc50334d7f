/*
 * Makes test windows whose frame and client are painted with PatternAt colours, so that a screen
 * grab can be checked pixel by pixel, and adds helpers for the custom test cursor, message
 * pumping, pointer placing, foreground switching and bitmap reading. CreatePatternWindow registers
 * the three window classes once, creates the window, stores its id in GWLP_USERDATA and repaints
 * it. PatternProc reads that id on every paint. The frame is painted from window coordinate (0,
 * 0), and the client is offset so that its colours continue the same window coordinates.
 * TestCursor and ThroughTestCursor share InTestCursor, so the expected cursor-over-screen colour
 * matches the cursor that is actually built.
 */
#include "PatternWindow.h"

#include <stdexcept>

namespace grabtest {
namespace {

// Each CursorKind needs its own class because the cursor is set per class. RegisterClasses and
// CreatePatternWindow both take names from here, so they always agree.
const wchar_t* ClassName(CursorKind kind) {
  switch (kind) {
    case CursorKind::kCustomCursor: return L"RvGrabTestCursor";
    case CursorKind::kNoCursor: return L"RvGrabTestNoCursor";
    default: return L"RvGrabTestPlain";
  }
}

// Paints the pattern of window Id on DC at (Left, Top), Width x Height pixels,
// starting with window coordinates (OrgX, OrgY).
void PaintPattern(HDC dc, int id, bool client, int left, int top, int width, int height, int orgX, int orgY) {
  // Zero or negative sizes paint nothing, which also avoids allocating an empty buffer.
  if (width <= 0 || height <= 0) return;
  // The size is multiplied in size_t so that large windows do not overflow int.
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = PatternAt(id, client, orgX + x, orgY + y);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 of px lands at Top.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  // Compression stays BI_RGB, which is zero from bi{}, so each uint32_t is read as 0x00RRGGBB, the
  // layout PatternAt returns.
  bi.bmiHeader.biBitCount = 32;
  SetDIBitsToDevice(dc, left, top, width, height, 0, 0, 0, height, px.data(), &bi, DIB_RGB_COLORS);
}

// Client origin relative to the window rectangle.
POINT ClientOffset(HWND wnd) {
  RECT wr;
  GetWindowRect(wnd, &wr);
  POINT p{0, 0};
  ClientToScreen(wnd, &p);
  // For example, a window at (100, 50) whose client origin is at screen (108, 81) gives (8, 31).
  return POINT{p.x - wr.left, p.y - wr.top};
}

LRESULT CALLBACK PatternProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The id is only set after CreateWindowExW returns, so paints during creation read 0;
  // CreatePatternWindow repaints afterwards.
  const int id = static_cast<int>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCPAINT: {
      // The whole frame in window coordinates; the client is painted on WM_PAINT.
      HDC dc = GetWindowDC(wnd);
      RECT wr;
      GetWindowRect(wnd, &wr);
      const POINT off = ClientOffset(wnd);
      RECT cr;
      GetClientRect(wnd, &cr);
      // The client area is left out so the frame pass cannot overwrite what WM_PAINT draws.
      ExcludeClipRect(dc, off.x, off.y, off.x + cr.right, off.y + cr.bottom);
      PaintPattern(dc, id, false, 0, 0, wr.right - wr.left, wr.bottom - wr.top, 0, 0);
      ReleaseDC(wnd, dc);
      return 0;
    }
    // TRUE is returned without calling DefWindowProcW, so activation changes never draw a system
    // frame over the pattern.
    case WM_NCACTIVATE: return TRUE;  // no frame of the system's own
    // No erase is needed, because WM_PAINT covers the whole client area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT cr;
      GetClientRect(wnd, &cr);
      const POINT off = ClientOffset(wnd);
      // The client pixel (0, 0) gets the window coordinate (off.x, off.y) with the client bit set.
      PaintPattern(dc, id, true, 0, 0, cr.right, cr.bottom, off.x, off.y);
      EndPaint(wnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(wnd, msg, wp, lp);
  }
}

void RegisterClasses() {
  // The classes are registered once per process; registering an existing class again would fail.
  static bool done = false;
  if (done) return;
  for (CursorKind kind : {CursorKind::kPlain, CursorKind::kCustomCursor, CursorKind::kNoCursor}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PatternProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName(kind);
    wc.hCursor = kind == CursorKind::kPlain          ? LoadCursorW(nullptr, IDC_ARROW)
                 : kind == CursorKind::kCustomCursor ? TestCursor()
                                                     : nullptr;
    if (!RegisterClassW(&wc)) throw std::runtime_error("RegisterClass failed");
  }
  done = true;
}

// The pair (andBit, xorBit) is (1, 0) for transparent, (0, 0) for black, (0, 1) for white and (1,
// 1) for inverting the screen.
void InTestCursor(int x, int y, int& andBit, int& xorBit) {
  andBit = 1;
  xorBit = 0;
  if (y < 8 && x < 8) {
    andBit = 0;  // black
  } else if (y < 8 && x < 16) {
    andBit = 0;  // white
    xorBit = 1;
  } else if (y >= 8 && y < 16 && x < 8) {
    xorBit = 1;  // inverted
  }
}

}  // namespace

HCURSOR TestCursor() {
  // The cursor is built on the first call only and shared by every later call.
  static HCURSOR cursor = [] {
    // 1-bit masks, 32 pixels = 4 bytes per row, most significant bit first.
    std::vector<uint8_t> andMask(32 * 4, 0xFF), xorMask(32 * 4, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        int a, b;
        InTestCursor(x, y, a, b);
        // For example, x = 10 falls in byte 1 of the row, at bit 0x80 >> 2 = 0x20.
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        if (!a) andMask[y * 4 + x / 8] &= static_cast<uint8_t>(~bit);
        if (b) xorMask[y * 4 + x / 8] |= bit;
      }
    return CreateCursor(GetModuleHandleW(nullptr), kHotX, kHotY, 32, 32, andMask.data(), xorMask.data());
  }();
  return cursor;
}

uint32_t ThroughTestCursor(uint32_t screen, int x, int y) {
  // Outside the 32 x 32 cursor the screen is unchanged.
  if (x < 0 || y < 0 || x >= 32 || y >= 32) return screen;
  int a, b;
  InTestCursor(x, y, a, b);
  // Black gives 0, white gives 0xFFFFFF, and an inverting pixel turns 0x123456 into 0xEDCBA9.
  return ((a ? screen : 0u) ^ (b ? 0xFFFFFFu : 0u)) & 0xFFFFFF;
}

HWND CreatePatternWindow(const WindowDesc& desc) {
  RegisterClasses();
  // The clip styles keep overlapping pattern windows from painting over one another.
  const DWORD style = desc.style | (desc.visible ? WS_VISIBLE : 0) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  HWND wnd = CreateWindowExW(desc.exStyle, ClassName(desc.cursor), L"grab test", style, desc.rect.left, desc.rect.top,
                             desc.rect.right - desc.rect.left, desc.rect.bottom - desc.rect.top, desc.parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!wnd) throw std::runtime_error("CreateWindowEx failed");
  SetWindowLongPtrW(wnd, GWLP_USERDATA, desc.id);
  Repaint(wnd);
  return wnd;
}

void Repaint(HWND wnd) {
  // RDW_FRAME sends WM_NCPAINT and RDW_UPDATENOW paints before returning.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(30);
}

void Pump(int ms) {
  // Unsigned subtraction stays correct when GetTickCount wraps.
  const DWORD start = GetTickCount();
  // do-while runs at least one pass even when ms <= 0.
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < static_cast<DWORD>(ms));
}

bool PlacePointer(int x, int y) {
  // The position is retried up to 50 times with a 20 ms pump each, about one second in all.
  for (int i = 0; i < 50; ++i) {
    SetCursorPos(x, y);
    Pump(20);
    POINT p;
    if (GetCursorPos(&p) && p.x == x && p.y == y) return true;
  }
  return false;
}

bool MakeForeground(HWND wnd) {
  // Foreground is retried up to 20 times, about 400 ms, before giving up.
  for (int i = 0; i < 20; ++i) {
    SetForegroundWindow(wnd);
    Pump(20);
    if (GetForegroundWindow() == wnd) return true;
  }
  return false;
}

uint32_t PixelAt(TBitmap& b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  const int step = b.BitCount() / 8;
  const uint8_t* p = row + x * step;
  // The bytes at x * step are read as blue, green, red, and any fourth byte is ignored.
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}  // namespace grabtest
