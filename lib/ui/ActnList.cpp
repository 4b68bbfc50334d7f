/*
 * Keeps actions and notifies the menu items and tool buttons linked to them. Each setter calls
 * Changed only on a real change, which tells every client to refresh; the destructor tells clients
 * the action is gone. TActionList owns its actions, finds them by name and runs one by its
 * shortcut.
 */
#include "lib/ui/ActnList.h"

#include <algorithm>

TAction::~TAction() {
  // The list is copied and emptied first, so a client that calls RemoveClient from ActionDestroyed
  // does not disturb the loop.
  auto clients = clients_;
  clients_.clear();
  for (TActionClient* c : clients) c->ActionDestroyed();
}

void TAction::Changed() {
  // Iterates a copy so clients may add or remove themselves while being notified.
  auto clients = clients_;
  for (TActionClient* c : clients) c->ActionChanged();
}

void TAction::SetCaption(const std::wstring& v) {
  if (v == caption_) return;
  caption_ = v;
  Changed();
}

void TAction::SetHint(const std::wstring& v) {
  if (v == hint_) return;
  hint_ = v;
  Changed();
}

void TAction::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Changed();
}

void TAction::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Changed();
}

void TAction::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed();
}

void TAction::SetShortCut(TShortCut v) {
  if (v == shortCut_) return;
  shortCut_ = v;
  Changed();
}

void TAction::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Changed();
}

bool TAction::Execute() {
  if (!enabled_) return false;
  if (OnExecute) OnExecute(this);
  return true;
}

void TAction::AddClient(TActionClient* c) {
  // A client added twice is kept once, so it is notified once per change.
  if (std::find(clients_.begin(), clients_.end(), c) == clients_.end()) clients_.push_back(c);
}

void TAction::RemoveClient(TActionClient* c) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), c), clients_.end());
}

TAction* TActionList::Add(const std::wstring& name, const std::wstring& caption, const std::wstring& category,
                          const std::wstring& hint, TShortCut shortCut) {
  // The list owns the action; the returned pointer stays valid while the list lives.
  auto a = std::make_unique<TAction>();
  a->Name = name;
  a->SetCaption(caption);
  a->Category = category;
  a->SetHint(hint);
  a->SetShortCut(shortCut);
  actions_.push_back(std::move(a));
  return actions_.back().get();
}

TAction* TActionList::Find(const std::wstring& name) const {
  for (const auto& a : actions_)
    if (a->Name == name) return a.get();
  return nullptr;
}

bool TActionList::IsShortCut(TShortCut sc) {
  if (sc == 0) return false;
  for (const auto& a : actions_) {
    // The first action, in order of Add, with this shortcut decides. When it is disabled the
    // result is false, and later actions with the same shortcut are not tried.
    if (a->ShortCut() == sc) return a->Execute();
  }
  return false;
}
