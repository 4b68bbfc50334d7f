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

// Line steps back after a step that left nothing in common with the previous
// grab: enough for a page step that skipped a few lines.
constexpr int kMaxLineBacks = 32;

// The wait for a busy program to handle a scroll request: slices of this
// length, each followed by a look at the stop keys (the shortest wait that
// looks at them), at most this many slices (about ten seconds in all).
constexpr UINT kTargetSliceMs = 40;
constexpr int kStopLookMs = 10;
constexpr int kTargetWaitSlices = 200;
// The system's hung flag can be up for a moment when a program that sat idle
// for a while has been woken by the request but is not running yet (on a
// loaded machine): the program counts as hung once the flag has stayed up
// through this many slices in a row (about a second).
constexpr int kHungSlices = 20;

// Setting the keyboard focus for the scroll key: attempts, and the time the
// window's thread gets to take each.
constexpr int kFocusTries = 10;
constexpr DWORD kFocusPollMs = 20;

bool HasVerticalScrollBar(HWND w) { return IsWindowVisible(w) && (GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) != 0; }

// The pixels that the client area of W has in common with Area (screen coordinates).
int64_t ClientOverlap(HWND w, const RECT& area) {
  RECT c;
  if (!GetClientRect(w, &c)) return 0;
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&c), 2);
  RECT both;
  if (!IntersectRect(&both, &c, &area)) return 0;
  return int64_t(both.right - both.left) * int64_t(both.bottom - both.top);
}

// The screen point of pixel (0, 0) of a grab of Area (grabs are clipped to
// the virtual desktop).
POINT GrabOrigin(const TCaptureRect& area) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return POINT{std::max<LONG>(area.Left, left), std::max<LONG>(area.Top, top)};
}

bool SameSize(const TBitmap& a, const TBitmap& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

// A fresh grab of Area the size of Like; null when it fails (Failed set when
// the screen could not be read) or the desktop has changed its size.
std::unique_ptr<TBitmap> Grab(const TCaptureRect& area, const TBitmap& like, const TCaptureOptions& opt, bool& failed) {
  std::unique_ptr<TBitmap> g = CaptureScreenRect(area, false, false, opt, &failed);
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

const wchar_t* const kScrollCutShortText = L"画面を取り込めなくなったため、スクロール取り込みをそこまでで終えました";

TScrollTargetWait ScrollTargetWait = [](HWND wnd, UINT ms) {
  DWORD_PTR unused = 0;
  if (SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, ms, &unused)) return TTargetWait::Answered;
  // A window that is gone takes no request: nothing more to wait for.
  if (!IsWindow(wnd)) return TTargetWait::Answered;
  return IsHungAppWindow(wnd) ? TTargetWait::Hung : TTargetWait::Busy;
};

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

// The messages go into the target thread's queue of sent messages (handled
// before its posted messages and input, in the order they were sent) without
// holding this thread: a program that hangs would hold it for good.
HWND SendScrollRequest(const TCaptureSet& set, HWND wnd) {
  switch (set.ScrollMethod) {
    case smScrollMessage:
      if (!SendNotifyMessageW(wnd, WM_VSCROLL, MAKEWPARAM(set.ScrollPageDown ? SB_PAGEDOWN : SB_LINEDOWN, 0), 0))
        return nullptr;
      return wnd;
    case smKey: SendScrollKey(static_cast<uint8_t>(set.ScrollKey & 0xFF)); return GetForegroundWindow();
    case smMouseWheel: {
      POINT p{};
      GetCursorPos(&p);
      if (!SendNotifyMessageW(wnd, WM_MOUSEWHEEL, ScrollWheelWParam(set.ScrollDelta),
                              MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y))))
        return nullptr;
      return wnd;
    }
    default: return nullptr;
  }
}

TScrollTarget FindScrollTarget(const TCaptureSet& set, const TCaptureRect& area) {
  const RECT areaRect{area.Left, area.Top, area.Right, area.Bottom};
  TScrollTarget t;
  auto take = [&t](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    t.Wnd = w;
    t.Control = TCaptureRect{r.left, r.top, r.right, r.bottom, w};
    t.ScrollBar = true;
    return t;
  };
  const HWND root = area.Wnd ? GetAncestor(area.Wnd, GA_ROOT) : nullptr;
  POINT cursor{};
  GetCursorPos(&cursor);
  if (HWND under = root ? WindowFromPoint(cursor) : nullptr; under && GetAncestor(under, GA_ROOT) == root) {
    for (HWND w = under; w;) {
      if (HasVerticalScrollBar(w) && ClientOverlap(w, areaRect) > 0) return take(w);
      if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) break;
      w = GetParent(w);
    }
  }
  if (area.Wnd) {
    struct TBest {
      RECT area;
      HWND wnd;
      int64_t overlap;
    } best{areaRect, nullptr, 0};
    auto consider = [](HWND w, LPARAM l) WINAPI -> BOOL {
      auto* b = reinterpret_cast<TBest*>(l);
      if (!HasVerticalScrollBar(w)) return TRUE;
      const int64_t o = ClientOverlap(w, b->area);
      if (o > b->overlap) {
        b->overlap = o;
        b->wnd = w;
      }
      return TRUE;
    };
    consider(area.Wnd, reinterpret_cast<LPARAM>(&best));
    EnumChildWindows(area.Wnd, consider, reinterpret_cast<LPARAM>(&best));
    if (best.wnd) return take(best.wnd);
  }
  // No scroll bar in sight: the captured window takes the requests, and the
  // control under the pointer (the area itself for a control capture) is
  // compared.
  t.Wnd = area.Wnd;
  t.Control = area;
  if ((set.Method & 0x7F) != cmObject) GetCaptureRect(cmObject, set.MDIChild, t.Control);
  return t;
}

void FocusForScrollKey(HWND wnd) {
  if (!wnd || !IsWindow(wnd)) return;
  const HWND root = GetAncestor(wnd, GA_ROOT);
  const DWORD thread = GetWindowThreadProcessId(wnd, nullptr);
  auto focused = [&] {
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    return GetForegroundWindow() == root && GetGUIThreadInfo(thread, &gi) && gi.hwndFocus &&
           (gi.hwndFocus == wnd || IsChild(wnd, gi.hwndFocus));
  };
  if (focused()) return;
  SetForegroundWindow(root);
  // The window's own activation may put its focus elsewhere first: set it
  // again until it stays (briefly; the key goes where the focus is anyway).
  for (int i = 0; i < kFocusTries && !focused(); ++i) {
    const DWORD self = GetCurrentThreadId();
    const bool attached = thread != self && AttachThreadInput(self, thread, TRUE);
    SetFocus(wnd);
    if (attached) AttachThreadInput(self, thread, FALSE);
    Sleep(kFocusPollMs);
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

namespace {

// The window the scroll key must reach when no scroll bar is in sight: none
// to change while the captured window is the foreground window (its focus
// takes the key); else the control under the pointer, or the captured window.
HWND KeyWindowOf(const TScrollTarget& t, const TCaptureRect& area) {
  const HWND root = area.Wnd ? GetAncestor(area.Wnd, GA_ROOT) : nullptr;
  if (!root || GetForegroundWindow() == root) return nullptr;
  const HWND c = t.Control.Wnd;
  return c && GetAncestor(c, GA_ROOT) == root ? c : area.Wnd;
}

// One grab of the stage with the columns that the target's text caret
// covered when it was taken, [CaretLeft, CaretRight) (empty without a caret).
struct TGrab {
  std::unique_ptr<TBitmap> Owned;
  TBitmap* Bits = nullptr;
  int CaretLeft = 0, CaretRight = 0;
};

// The columns of a grab of Area (whose pixel (0, 0) is screen point Origin)
// that the text caret of Target's thread covers now, one more on each side.
void ReadCaret(HWND target, POINT origin, TGrab& g) {
  g.CaretLeft = g.CaretRight = 0;
  if (!target) return;
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(target, nullptr), &gi) || !gi.hwndCaret) return;
  if (gi.hwndCaret != target && !IsChild(target, gi.hwndCaret)) return;
  RECT c = gi.rcCaret;
  if (c.right <= c.left) return;
  MapWindowPoints(gi.hwndCaret, nullptr, reinterpret_cast<POINT*>(&c), 2);
  g.CaretLeft = c.left - origin.x - 1;
  g.CaretRight = c.right - origin.x + 1;
}

// The probe for comparing A and B: the carets of both left out.
TScrollProbe PairProbe(const TScrollProbe& probe, const TGrab& a, const TGrab& b) {
  TScrollProbe p = probe;
  int l = 0, r = 0;
  for (const TGrab* g : {&a, &b}) {
    if (g->CaretLeft >= g->CaretRight) continue;
    if (l >= r) {
      l = g->CaretLeft;
      r = g->CaretRight;
    } else {
      l = std::min(l, g->CaretLeft);
      r = std::max(r, g->CaretRight);
    }
  }
  p.SkipLeft = l;
  p.SkipRight = r;
  return p;
}

// The stage's state between its steps.
class TScrollRun {
 public:
  TScrollRun(const TCaptureSet& set, const TCaptureRect& area, const TScrollTarget& target, TBitmap& first,
             const TScrollProbe& probe, const std::function<bool(int)>& waitOrStopKey, const TCaptureOptions& opt)
      : set_(set),
        area_(area),
        target_(target),
        probe_(probe),
        wait_(waitOrStopKey),
        opt_(opt),
        origin_(GrabOrigin(area)) {
    first_.Bits = &first;
    ReadCaret(target_.Wnd, origin_, first_);
    TScrollProbe p = probe_;
    comparable_ = ClipScrollProbe(p, first.Width(), first.Height());
  }

  void Run() {
    TGrab* prev = &first_;
    int lineDowns = 0;  // line steps forward that put the view back where the key left it
    for (;;) {
      if (lineDowns > 0) {
        for (; lineDowns > 0; --lineDowns)
          if (!SendLineStep(SB_LINEDOWN)) return;
      } else {
        // The request must reach the program before the stage looks for the
        // movement: a busy program takes it only when it is free again, and
        // would otherwise move the view after the stage has ended.
        const HWND taker = SendScrollRequest(set_, target_.Wnd);
        if (taker && !AwaitTaken(taker)) return;
      }
      if (set_.ScrollWait < 0) return;  // no waiting and no search
      TScrollMatch m;
      TGrab next;
      if (!AwaitChange(*prev, next, m)) return;
      if (m.Kind == TScrollMatch::TKind::Moved && m.Shift > 0) {
        if (!Join(std::move(next), m)) return;
        prev = &prev_;
        continue;
      }
      // Content that moved up the page is not ours to join. Content replaced
      // as a whole is followed back line by line, where the window takes line
      // steps, until the view overlaps the previous grab again.
      if (m.Kind != TScrollMatch::TKind::Changed || !target_.ScrollBar) return;
      const int backs = LineBack(std::move(next), *prev);
      if (backs == 0) return;
      prev = &prev_;
      // The key moves from the view the program put it at (an editor's page
      // key goes from its caret): the next request starts from there again.
      if (set_.ScrollMethod == smKey) lineDowns = backs;
    }
  }

  // True when the stage ended on a grab that failed.
  bool GrabFailed() const { return grabFailed_; }

  // The joined picture, or null when nothing was joined.
  std::unique_ptr<TBitmap> Picture() {
    if (!joined_) return nullptr;
    prev_ = TGrab{};
    return Assemble(strips_, first_.Bits->Height());
  }

 private:
  // Waits until the program of Taker has handled the scroll request sent to
  // it (a message sent to its thread after the request returns once the
  // request is done; a key comes next once that thread is back at its queue),
  // looking at the stop keys between slices of the wait. The wait does not
  // handle the messages other threads send to this one: none of this
  // program's code runs in the middle of the stage. False on a stop key, a
  // program that hangs, or one still busy after the last slice.
  bool AwaitTaken(HWND taker) {
    int hung = 0;
    for (int slice = 0; slice < kTargetWaitSlices; ++slice) {
      const TTargetWait w = ScrollTargetWait(taker, kTargetSliceMs);
      if (w == TTargetWait::Answered) return true;
      hung = w == TTargetWait::Hung ? hung + 1 : 0;
      if (hung >= kHungSlices) return false;
      // The wait for a program flagged hung returns at once: its slice is
      // spent looking at the stop keys instead.
      if (wait_(w == TTargetWait::Hung ? kTargetSliceMs + kStopLookMs : kStopLookMs)) return false;
    }
    return false;
  }

  // A line step (SB_LINEUP or SB_LINEDOWN) of the target window, handled;
  // false when the stage ends (see AwaitTaken).
  bool SendLineStep(WORD step) {
    if (!SendNotifyMessageW(target_.Wnd, WM_VSCROLL, MAKEWPARAM(step, 0), 0)) return true;
    return AwaitTaken(target_.Wnd);
  }

  bool GrabNow(TGrab& g) {
    bool failed = false;
    g.Owned = Grab(area_, *first_.Bits, opt_, failed);
    g.Bits = g.Owned.get();
    if (failed) grabFailed_ = true;
    if (!g.Bits) return false;
    ReadCaret(target_.Wnd, origin_, g);
    return true;
  }

  TScrollMatch Match(const TGrab& a, const TGrab& b) const {
    if (!comparable_) return TScrollMatch{TScrollMatch::TKind::Same, 0, 0, 0};
    return MatchScrolledGrabs(RowViewOf(*a.Bits), RowViewOf(*b.Bits), PairProbe(probe_, a, b));
  }

  // Waits for the content to differ from Ref and then to stand still; Next
  // takes the still grab and M its match against Ref. False on a stop key, a
  // failed grab, or no change within ScrollWait.
  bool AwaitChange(const TGrab& ref, TGrab& next, TScrollMatch& m) {
    int remaining = set_.ScrollWait;
    for (;;) {
      if (wait_(kPollMs)) return false;
      remaining -= kPollMs;
      TGrab g;
      if (!GrabNow(g)) return false;
      if (Match(ref, g).Kind != TScrollMatch::TKind::Same) {
        if (wait_(set_.ScrollMinWait)) return false;
        TGrab settled;
        if (!GrabNow(settled)) return false;
        if (SameProbeRows(RowViewOf(*g.Bits), RowViewOf(*settled.Bits), PairProbe(probe_, g, settled))) {
          m = Match(ref, settled);
          if (m.Kind != TScrollMatch::TKind::Same) {
            next = std::move(settled);
            return true;
          }
        }
      }
      if (remaining < 0) return false;
    }
  }

  // Steps the view back a line at a time from Replaced (a grab with nothing
  // in common with Prev) until a grab overlaps Prev, and joins that grab.
  // The number of steps back, or 0 when none was joined.
  int LineBack(TGrab replaced, const TGrab& prev) {
    TGrab last = std::move(replaced);
    for (int n = 1; n <= kMaxLineBacks; ++n) {
      if (!SendLineStep(SB_LINEUP)) return 0;
      TGrab g;
      TScrollMatch back;
      // The step must show as content moving down, or it cannot be followed.
      if (!AwaitChange(last, g, back) || back.Kind != TScrollMatch::TKind::Moved || back.Shift >= 0) return 0;
      const TScrollMatch m = Match(prev, g);
      if (m.Kind == TScrollMatch::TKind::Moved && m.Shift > 0) return Join(std::move(g), m) ? n : 0;
      if (m.Kind != TScrollMatch::TKind::Changed) return 0;
      last = std::move(g);
    }
    return 0;
  }

  // Joins G (whose match against the previous grab is M) to the picture;
  // false when the stage ends here (no seam, the height limit, no memory).
  bool Join(TGrab g, const TScrollMatch& m) {
    const TScrollSeam seam = ChooseScrollSeam(m, validFrom_, g.Bits->Height());
    if (!seam.Ok) return false;
    if (!joined_) {
      if (!strips_.Start(RowViewOf(*first_.Bits))) return false;
      joined_ = true;
    }
    const auto result = strips_.JoinCut(RowViewOf(*g.Bits), seam.Cuts);
    if (result == TScrollStrips::TJoinResult::NoMemory) return false;
    validFrom_ = seam.ValidFrom;
    prev_ = std::move(g);
    return result == TScrollStrips::TJoinResult::Joined;
  }

  const TCaptureSet& set_;
  const TCaptureRect& area_;
  const TScrollTarget& target_;
  const TScrollProbe probe_;
  const std::function<bool(int)>& wait_;
  const TCaptureOptions& opt_;
  const POINT origin_;
  bool comparable_ = false;
  TGrab first_;
  TGrab prev_;         // the latest joined grab
  int validFrom_ = 0;  // its rows in the picture from this row down (ChooseScrollSeam)
  TScrollStrips strips_;
  bool joined_ = false;
  bool grabFailed_ = false;
};

}  // namespace

std::unique_ptr<TBitmap> ScrollCaptureStage(const TCaptureSet& set, const TCaptureRect& area,
                                            std::unique_ptr<TBitmap> first,
                                            const std::function<bool(int)>& waitOrStopKey, const TCaptureOptions& opt,
                                            bool* grabFailed) {
  if (grabFailed) *grabFailed = false;
  const uint8_t method = set.Method & 0x7F;
  if (!first || first->Empty() || ScrollMethodInUse(set) == smNone ||
      (method != cmWindow && method != cmWindowClient && method != cmObject))
    return first;

  const TScrollTarget target = FindScrollTarget(set, area);
  POINT cursor{};
  GetCursorPos(&cursor);
  const TCaptureRect& control = target.Control;
  const POINT probePoint =
      set.ScrollMarkerDefaultPos ? POINT{control.Left + kDefaultProbeX, control.Bottom - kDefaultProbeY} : cursor;
  const TScrollProbe probe = ScrollProbeFor(area, control, probePoint);
  if (set.ScrollMethod == smKey) FocusForScrollKey(target.ScrollBar ? target.Wnd : KeyWindowOf(target, area));

  // Grabs are compared as 32-bit rows.
  std::unique_ptr<TBitmap> first32;
  TBitmap* base = first.get();
  if (first->PixelFormat() != TPixelFormat::pf32bit) {
    first32 = std::make_unique<TBitmap>();
    first32->Assign(first.get());
    first32->SetPixelFormat(TPixelFormat::pf32bit);
    base = first32.get();
  }

  TScrollRun run(set, area, target, *base, probe, waitOrStopKey, opt);
  run.Run();
  if (grabFailed) *grabFailed = run.GrabFailed();
  std::unique_ptr<TBitmap> out = run.Picture();
  return out ? std::move(out) : std::move(first);
}
