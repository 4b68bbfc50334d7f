#include <windows.h>

#include <algorithm>
#include <new>

#include "capture/RVScroll.h"
#include "lib/rtl/SysUtils.h"

namespace {

// The probe columns reach this far left and right of the probe point: enough
// of a text line to tell rows apart, and clear of a scroll bar on the right.
constexpr int kProbeLeft = 16;
constexpr int kProbeRight = 240;

// Where the default probe point lies in the scrolled control: this far right
// of its left edge and above its bottom edge.
constexpr int kDefaultProbeX = 5;
constexpr int kDefaultProbeY = 24;

constexpr int kPollMs = 50;

// The screen point of pixel (0, 0) of a grab of Area (grabs are clipped to
// the virtual desktop).
POINT GrabOrigin(const TCaptureRect& area) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return POINT{std::max<LONG>(area.Left, left), std::max<LONG>(area.Top, top)};
}

bool SameSize(const TBitmap& a, const TBitmap& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

std::unique_ptr<TBitmap> Grab(const TCaptureRect& area, const TBitmap& like, const TCaptureOptions& opt) {
  std::unique_ptr<TBitmap> g = CaptureScreenRect(area, false, false, opt);
  if (g && !SameSize(*g, like)) g.reset();
  return g;
}

// The rows of Strips as one bitmap. When memory runs short the picture is cut
// to half its height, down to MinHeight rows; null when even that fails.
std::unique_ptr<TBitmap> Assemble(TScrollStrips& strips, int minHeight) {
  int h = strips.Height();
  for (;;) {
    try {
      auto out = std::make_unique<TBitmap>();
      out->SetPixelFormat(TPixelFormat::pf32bit);
      out->SetSize(strips.Width(), h);
      auto* row0 = static_cast<uint8_t*>(out->ScanLine(0));
      const ptrdiff_t stride = h > 1 ? static_cast<uint8_t*>(out->ScanLine(1)) - row0 : out->RowBytes();
      strips.MoveTo(row0, stride);
      return out;
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
    if (h <= minHeight) return nullptr;
    h = std::max(minHeight, h / 2);
    strips.Truncate(h);
  }
}

}  // namespace

TRowView RowViewOf(TBitmap& bitmap) {
  TRowView v;
  v.Width = bitmap.Width();
  v.Height = bitmap.Height();
  if (v.Width <= 0 || v.Height <= 0) return TRowView{};
  v.Bits = static_cast<const uint8_t*>(bitmap.ScanLine(0));
  v.Stride = v.Height > 1 ? static_cast<const uint8_t*>(bitmap.ScanLine(1)) - v.Bits : bitmap.RowBytes();
  return v;
}

void SendScrollKey(uint8_t vk) {
  BYTE state[256];
  const bool saved = GetKeyboardState(state) != 0;
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(vk, 0, 0, 0);
  keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
  if (saved) SetKeyboardState(state);
}

WPARAM ScrollWheelWParam(int16_t delta) {
  const int16_t wheel = static_cast<int16_t>(delta * WHEEL_DELTA);
  return static_cast<WPARAM>(static_cast<uint16_t>(wheel)) << 16;
}

void SendScrollRequest(const TCaptureSet& set, const TCaptureRect& area) {
  switch (set.ScrollMethod) {
    case smScrollMessage:
      SendMessageW(area.Wnd, WM_VSCROLL, MAKEWPARAM(set.ScrollPageDown ? SB_PAGEDOWN : SB_LINEDOWN, 0), 0);
      break;
    case smKey:
      SendScrollKey(static_cast<uint8_t>(set.ScrollKey & 0xFF));
      break;
    case smMouseWheel: {
      POINT p{};
      GetCursorPos(&p);
      SendMessageW(area.Wnd, WM_MOUSEWHEEL, ScrollWheelWParam(set.ScrollDelta),
                   MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      break;
    }
    default:
      break;
  }
}

TScrollProbe ScrollProbeFor(const TCaptureRect& area, const TCaptureRect& control, POINT probe) {
  const POINT o = GrabOrigin(area);
  // The control's content: its client area when it has a window (no border,
  // no scroll bars), else its rectangle; in both cases inside the area.
  RECT content{control.Left, control.Top, control.Right, control.Bottom};
  RECT client;
  if (control.Wnd && GetClientRect(control.Wnd, &client)) {
    MapWindowPoints(control.Wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT both;
    if (IntersectRect(&both, &client, &content)) content = both;
  }
  const RECT areaRect{area.Left, area.Top, area.Right, area.Bottom};
  IntersectRect(&content, &content, &areaRect);

  TScrollProbe p;
  p.Top = content.top - o.y;
  p.Bottom = content.bottom - o.y;
  p.Row = PtInRect(&areaRect, probe) ? probe.y - o.y : -1;
  p.Left = std::max<LONG>(content.left, probe.x - kProbeLeft) - o.x;
  p.Right = std::min<LONG>(content.right, probe.x + kProbeRight) - o.x;
  if (p.Left >= p.Right) {
    p.Left = content.left - o.x;
    p.Right = content.right - o.x;
  }
  return p;
}

std::unique_ptr<TBitmap> JoinScrolledBitmaps(TBitmap& a, TBitmap& b, int shift, int topBand, int bottomBand) {
  TScrollStrips strips;
  if (!strips.Start(RowViewOf(a))) throw EOutOfMemory(L"Out of memory");
  if (strips.Join(RowViewOf(b), shift, topBand, bottomBand) == TScrollStrips::TJoinResult::NoMemory)
    throw EOutOfMemory(L"Out of memory");
  auto c = Assemble(strips, strips.Height());
  if (!c) throw EOutOfMemory(L"Out of memory");
  return c;
}

std::unique_ptr<TBitmap> ScrollCaptureStage(const TCaptureSet& set, const TCaptureRect& area,
                                            std::unique_ptr<TBitmap> first,
                                            const std::function<bool(int)>& waitOrStopKey,
                                            const TCaptureOptions& opt) {
  const uint8_t method = set.Method & 0x7F;
  if (!first || first->Empty() || set.ScrollMethod == smNone ||
      (method != cmWindow && method != cmWindowClient && method != cmObject))
    return first;

  // The scrolled control: the area itself for a control capture, otherwise
  // the control under the cursor.
  TCaptureRect control = area;
  if (method != cmObject) GetCaptureRect(cmObject, set.MDIChild, control);
  POINT cursor{};
  GetCursorPos(&cursor);
  const POINT probePoint = set.ScrollMarkerDefaultPos
                               ? POINT{control.Left + kDefaultProbeX, control.Bottom - kDefaultProbeY}
                               : cursor;
  const TScrollProbe probe = ScrollProbeFor(area, control, probePoint);
  // The fixed bands above and below the control, in grab rows (clamped to
  // the grab by the join).
  const POINT o = GrabOrigin(area);
  const int topBand = control.Top - o.y;
  const int bottomBand = o.y + first->Height() - control.Bottom;

  // Grabs are compared as 32-bit rows.
  std::unique_ptr<TBitmap> first32;
  TBitmap* base = first.get();
  if (first->PixelFormat() != TPixelFormat::pf32bit) {
    first32 = std::make_unique<TBitmap>();
    first32->Assign(first.get());
    first32->SetPixelFormat(TPixelFormat::pf32bit);
    base = first32.get();
  }

  TScrollStrips strips;
  bool joined = false;
  std::unique_ptr<TBitmap> prevOwned;
  TBitmap* prev = base;
  for (;;) {
    SendScrollRequest(set, area);
    if (set.ScrollWait < 0) break;  // no waiting and no search
    // Poll for the content to move, then for it to stand still.
    std::unique_ptr<TBitmap> next;
    int shift = 0;
    int remaining = set.ScrollWait;
    for (;;) {
      if (waitOrStopKey(kPollMs)) break;
      remaining -= kPollMs;
      std::unique_ptr<TBitmap> g = Grab(area, *base, opt);
      if (!g) break;
      const int s = FindScrollDistance(RowViewOf(*prev), RowViewOf(*g), probe);
      if (s < 0) break;  // moved up the page: not ours to join
      if (s > 0) {
        if (waitOrStopKey(set.ScrollMinWait)) break;
        std::unique_ptr<TBitmap> settled = Grab(area, *base, opt);
        if (!settled) break;
        if (SameProbeRows(RowViewOf(*g), RowViewOf(*settled), probe)) {
          shift = s;
          next = std::move(settled);
          break;
        }
      }
      if (remaining < 0) break;
    }
    if (shift <= 0) break;
    if (!joined) {
      if (!strips.Start(RowViewOf(*base))) break;
      joined = true;
    }
    const auto result = strips.Join(RowViewOf(*next), shift, topBand, bottomBand);
    prevOwned = std::move(next);
    prev = prevOwned.get();
    if (result != TScrollStrips::TJoinResult::Joined) break;
  }
  if (!joined) return first;
  prevOwned.reset();
  std::unique_ptr<TBitmap> out = Assemble(strips, base->Height());
  return out ? std::move(out) : std::move(first);
}
