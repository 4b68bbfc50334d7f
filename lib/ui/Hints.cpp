/*
 * One tooltip window, created on first use, serves every control. Each control is a tool keyed by
 * its own window handle. The tooltip asks for the text each time it shows, and HandleToolTipText
 * answers with the short part of the hint. For a control it uses the control's hint; for any other
 * id it calls the function registered for that command id. Removing or updating a tool does
 * nothing until the tooltip exists and the control has a window.
 */
#include "lib/ui/Hints.h"

#include <map>

#include "lib/ui/Controls.h"

namespace {
HWND g_tip = nullptr;
// Holds the last text handed to the tooltip: info->lpszText points into it, so it must outlive the
// handler call.
std::wstring g_text;

std::map<UINT, std::function<std::wstring()>>& Commands() {
  static std::map<UINT, std::function<std::wstring()>> m;
  return m;
}

HWND TipWindow() {
  if (!g_tip) {
    g_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (g_tip) {
      SendMessageW(g_tip, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultUiFont()), FALSE);
      // A maximum width of 400 pixels makes longer hints wrap onto several lines.
      SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, 400);
    }
  }
  return g_tip;
}

TOOLINFOW ToolFor(TWinControl* c) {
  TOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  HWND w = c->Handle();
  HWND parent = GetParent(w);
  // The tool's hwnd receives the tooltip's text request, so the control's parent gets it; a window
  // without a parent gets it itself.
  ti.hwnd = parent ? parent : w;
  ti.uId = reinterpret_cast<UINT_PTR>(w);
  // The text is asked for each time the tip shows, so UpdateHintControl only needs to make a shown
  // tip ask again.
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  return ti;
}
}  // namespace

void AddHintControl(TWinControl* control) {
  HWND tip = TipWindow();
  if (!tip) return;
  TOOLINFOW ti = ToolFor(control);
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void RemoveHintControl(TWinControl* control) {
  // ToolFor calls Handle(); this check keeps it from running for a control that has no window.
  if (!g_tip || !control->HandleAllocated()) return;
  TOOLINFOW ti = ToolFor(control);
  SendMessageW(g_tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void UpdateHintControl(TWinControl* control) {
  if (!g_tip || !control->HandleAllocated()) return;
  TOOLINFOW ti = ToolFor(control);
  SendMessageW(g_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void RegisterCommandHint(UINT id, std::function<std::wstring()> hint) { Commands()[id] = std::move(hint); }
void UnregisterCommandHint(UINT id) { Commands().erase(id); }

bool HandleToolTipText(NMTTDISPINFOW* info) {
  // hdr.idFrom carries the tool's uId: a control's HWND when TTF_IDISHWND is set, otherwise a
  // registered command id.
  if (info->uFlags & TTF_IDISHWND) {
    TWinControl* c = TWinControl::FromHandle(reinterpret_cast<HWND>(info->hdr.idFrom));
    if (!c) return false;
    // With ShowHint off the text is empty, and a tooltip shows no tip for empty text.
    g_text = c->ShowHint ? GetShortHint(c->Hint()) : L"";
  } else {
    auto it = Commands().find(static_cast<UINT>(info->hdr.idFrom));
    if (it == Commands().end()) return false;
    g_text = GetShortHint(it->second());
  }
  info->lpszText = g_text.data();
  info->hinst = nullptr;
  return true;
}
