/*
 * Shows an icon with a tip in the notification area and turns its mouse callbacks into events. All
 * components share one hidden window and a registry from icon identifier to component;
 * HandleNotify finds the component by the identifier in wParam. registered_ records that the icon
 * should be shown, and added_ that the Shell holds it. AddOrModifyIcon reaches the Shell only
 * while registered, and DeleteIcon clears both flags. When ShellNotify is set, it replaces
 * Shell_NotifyIconW.
 */
#include "app/main/TaskTray.h"

#include <map>

#include "lib/ui/Application.h"

std::function<BOOL(DWORD, NOTIFYICONDATAW*)> TTaskTray::ShellNotify;

namespace {
// Icon identifier -> component, in creation order of identifiers.
std::map<int, TTaskTray*>& Registry() {
  static std::map<int, TTaskTray*> m;
  return m;
}
// Set while an event runs, so a callback arriving meanwhile (through ProcessMessages or a pop-up
// menu) is dropped instead of re-entering.
bool g_inNotify = false;
}  // namespace

std::wstring TrimTip(const std::wstring& tip) {
  // 63 characters leave room for the terminator. A 70-character tip whose 63rd character is a high
  // surrogate keeps 62.
  constexpr size_t kMax = 63;
  if (tip.size() <= kMax) return tip;
  size_t n = kMax;
  // Never end on the first half of a surrogate pair.
  if (tip[n - 1] >= 0xD800 && tip[n - 1] <= 0xDBFF) --n;
  return tip.substr(0, n);
}

HWND TTaskTray::NotifyWindow() {
  static HWND w = AllocateHWnd(HandleNotify);
  return w;
}

TTaskTray::TTaskTray(TForm* owner) : owner_(owner) {
  auto& reg = Registry();
  // A new identifier is one past the largest in use: with 1 and 4 taken, the next is 5. Freed gaps
  // are not reused.
  id_ = reg.empty() ? 1 : reg.rbegin()->first + 1;
  reg[id_] = this;
}

TTaskTray::~TTaskTray() {
  DeleteIcon();
  Registry().erase(id_);
  if (icon_) DestroyIcon(icon_);
}

void TTaskTray::SetTipString(const std::wstring& v) {
  if (v == tip_) return;
  tip_ = v;
  AddOrModifyIcon();
}

void TTaskTray::SetIcon(HICON icon) {
  if (icon) {
    // The copy is taken before the old icon is destroyed, so passing the current Icon() again
    // still works.
    HICON copy = CopyIcon(icon);
    if (icon_) DestroyIcon(icon_);
    icon_ = copy;
    AddOrModifyIcon();
  } else {
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
    DeleteIcon();
  }
}

void TTaskTray::SetIconID(int v) {
  if (v < 1) throw Exception(L"0以下は指定できません");
  if (v == id_) return;
  if (Registry().count(v)) throw Exception(L"同じアイコン識別子が有ります");
  bool wasRegistered = registered_;
  if (registered_) {
    DeleteIcon();
    // DeleteIcon clears registered_; restoring it lets AddOrModifyIcon add the icon again under
    // the new identifier.
    registered_ = wasRegistered;
  }
  Registry().erase(id_);
  id_ = v;
  Registry()[id_] = this;
  AddOrModifyIcon();
}

void TTaskTray::SetRegistered(bool v) {
  if (v) {
    if (!icon_) throw EInvalidOperation(L"アイコンが指定されていません");
    registered_ = true;
    AddOrModifyIcon();
  } else {
    DeleteIcon();
  }
}

void TTaskTray::AddOrModifyIcon() {
  if (!registered_) return;
  HWND w = NotifyWindow();
  if (!added_) {
    data_ = NOTIFYICONDATAW{};
    data_.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data_.hWnd = w;
    data_.uCallbackMessage = WM_TASKTRAY;
  }
  data_.uID = static_cast<UINT>(id_);
  data_.uFlags = NIF_MESSAGE | NIF_ICON | (tip_.empty() ? 0 : NIF_TIP);
  data_.hIcon = icon_;
  std::wstring tip = TrimTip(tip_);
  // wstring::copy writes no terminator, so the whole field is zeroed first and no tail of a longer
  // earlier tip remains.
  std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
  tip.copy(data_.szTip, tip.size());
  DWORD op = added_ ? NIM_MODIFY : NIM_ADD;
  BOOL ok = ShellNotify ? ShellNotify(op, &data_) : Shell_NotifyIconW(op, &data_);
  if (!ok) {
    // From NT 5.0 on the Shell may refuse while it starts; the icon counts as added.
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&vi);
#pragma GCC diagnostic pop
    bool nt5 = vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion + vi.dwMinorVersion / 10.0 >= 5.0;
    if (!nt5) throw Exception(L"タスクトレイに登録できません");
  }
  // This is also set after a tolerated refusal, so the next call sends NIM_MODIFY.
  added_ = true;
}

void TTaskTray::DeleteIcon() {
  if (added_) {
    if (ShellNotify)
      ShellNotify(NIM_DELETE, &data_);
    else
      Shell_NotifyIconW(NIM_DELETE, &data_);
  }
  added_ = false;
  registered_ = false;
}

bool TTaskTray::HandleNotify(TMessage& m) {
  if (m.Msg != WM_TASKTRAY) return false;
  m.Result = 0;
  POINT p;
  // The callback carries the mouse message, not a position, so the cursor's screen position is
  // used.
  GetCursorPos(&p);
  auto it = Registry().find(static_cast<int>(m.WParam));
  if (it == Registry().end() || g_inNotify) return true;
  TTaskTray* t = it->second;
  g_inNotify = true;
  try {
    switch (static_cast<UINT>(m.LParam)) {
      case WM_MOUSEMOVE: t->MouseMove(0, p.x, p.y); break;
      case WM_LBUTTONDOWN: t->MouseDown(TMouseButton::mbLeft, ssLeft, p.x, p.y); break;
      case WM_LBUTTONUP: t->MouseUp(TMouseButton::mbLeft, ssLeft, p.x, p.y); break;
      case WM_LBUTTONDBLCLK: t->DblClick(TMouseButton::mbLeft); break;
      case WM_RBUTTONDOWN: t->MouseDown(TMouseButton::mbRight, ssRight, p.x, p.y); break;
      case WM_RBUTTONUP: t->MouseUp(TMouseButton::mbRight, ssRight, p.x, p.y); break;
      case WM_RBUTTONDBLCLK: t->DblClick(TMouseButton::mbRight); break;
      case WM_MBUTTONDOWN: t->MouseDown(TMouseButton::mbMiddle, ssMiddle, p.x, p.y); break;
      case WM_MBUTTONUP: t->MouseUp(TMouseButton::mbMiddle, ssMiddle, p.x, p.y); break;
      default: break;
    }
  } catch (...) {
    // The flag is cleared before the exception goes on; otherwise every later callback would be
    // dropped.
    g_inNotify = false;
    throw;
  }
  g_inNotify = false;
  return true;
}

void TTaskTray::DblClick(TMouseButton button) {
  if (OnDblClick) OnDblClick(this, button);
}

void TTaskTray::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (owner_ && owner_->HandleAllocated()) {
    // With the owner in front, a pop-up menu closes when the user clicks elsewhere.
    // ProcessMessages handles the messages the activation queued before the events run.
    SetForegroundWindow(owner_->Handle());
    GetApplication()->ProcessMessages();
  }
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  if (button == TMouseButton::mbLeft && PopupMenuL) PopupMenuL->Popup(x, y);
  if (button == TMouseButton::mbRight && PopupMenuR) PopupMenuR->Popup(x, y);
}

void TTaskTray::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TTaskTray::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
