/*
 * Keeps free notifications as a two-way list of component pointers, which each destructor empties
 * and reports. Also holds the layer's small helpers: system cursors for its cursor values, shift
 * states read from the keyboard or from mouse-message flags, and the split of a "short|long" hint
 * at its first bar.
 */
#include "lib/ui/UiTypes.h"

#include <algorithm>

TComponent::~TComponent() {
  // Each one told forgets this component; the list is taken first, as a
  // handler may remove itself from it.
  std::vector<TComponent*> told;
  told.swap(freeNotifies_);
  for (TComponent* c : told) {
    c->RemoveFreeNotification(this);
    c->Notification(this, TOperation::opRemove);
  }
}

// Both ends learn of each other: whichever ends first tells the other, so
// neither keeps a pointer to a destroyed component.
void TComponent::FreeNotification(TComponent* other) {
  // A null or self pointer is ignored. Each side is checked on its own, so a link present on only
  // one side is completed.
  if (!other || other == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
    freeNotifies_.push_back(other);
  if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) == other->freeNotifies_.end())
    other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  // Both directions are dropped; a component missing from both lists leaves them unchanged.
  if (!other) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other), freeNotifies_.end());
  other->freeNotifies_.erase(std::remove(other->freeNotifies_.begin(), other->freeNotifies_.end(), this),
                             other->freeNotifies_.end());
}

HCURSOR CursorHandle(TCursor c) {
  LPCWSTR id = IDC_ARROW;
  // crDefault gives the arrow, and crHSplit shares the east-west sizing cursor.
  switch (c) {
    case TCursor::crDefault:
    case TCursor::crArrow: id = IDC_ARROW; break;
    case TCursor::crCross: id = IDC_CROSS; break;
    case TCursor::crHandPoint: id = IDC_HAND; break;
    case TCursor::crSizeNS: id = IDC_SIZENS; break;
    case TCursor::crSizeWE:
    case TCursor::crHSplit: id = IDC_SIZEWE; break;
    case TCursor::crSizeNESW: id = IDC_SIZENESW; break;
    case TCursor::crSizeNWSE: id = IDC_SIZENWSE; break;
    case TCursor::crSizeAll: id = IDC_SIZEALL; break;
  }
  return LoadCursorW(nullptr, id);
}

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  // GetKeyState sets the high bit while the key is down, which makes the value negative.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState MouseShiftState(WPARAM wp) {
  TShiftState s = 0;
  if (wp & MK_SHIFT) s |= ssShift;
  if (wp & MK_CONTROL) s |= ssCtrl;
  if (wp & MK_LBUTTON) s |= ssLeft;
  if (wp & MK_RBUTTON) s |= ssRight;
  if (wp & MK_MBUTTON) s |= ssMiddle;
  // The mouse flags carry no Alt bit, so Alt is read from the keyboard state.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

std::wstring GetShortHint(const std::wstring& hint) {
  // Only the first bar splits: "a|b|c" gives the short part "a" and the long part "b|c".
  size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(0, bar);
}

std::wstring GetLongHint(const std::wstring& hint) {
  size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(bar + 1);
}
