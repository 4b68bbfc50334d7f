/*
 * Subclasses a window by replacing the target control's WindowProc with a lambda into HookProc,
 * then chaining to the saved procedure through the virtual WndProc. Every setter unhooks before it
 * rehooks, so the previous window gets its own procedure back. HookProc follows WM_CREATE and
 * WM_DESTROY to refresh the recorded handle through the virtual HandleChanged. TDropDst uses that
 * to register each new window for Shell file drops, and it turns WM_DROPFILES into OnFileDrop.
 */
#include "app/main/ControlHook.h"

#include <shellapi.h>

#include "lib/ui/Application.h"

TControlHook::~TControlHook() { Unhook(); }

void TControlHook::SetTarget(THookTarget t) {
  Unhook();
  target_ = t;
  Hook();
}

void TControlHook::SetControl(TWinControl* c) {
  Unhook();
  control_ = c;
  Hook();
}

void TControlHook::Loaded() { SetControl(control_); }

void TControlHook::Hook() {
  TWinControl* target = nullptr;
  // htControl hooks Control itself; htForm hooks Control's parent form, or the owner given to the
  // constructor when no Control is set.
  if (target_ == THookTarget::htControl) {
    target = control_;
  } else if (control_) {
    target = control_->GetParentForm();
  } else {
    target = owner_;
  }
  if (!target) {
    if (target_ == THookTarget::htForm) throw Exception(L"フック先を特定できません。");
    return;
  }
  HWND h = target->Handle();
  if (!h) return;
  handle_ = h;
  hooked_ = target;
  target->FreeNotification(this);  // the hook learns of the control's end
  saved_ = target->WindowProc;
  target->WindowProc = [this](TMessage& m) { HookProc(m); };
}

void TControlHook::Unhook() {
  if (!hooked_) return;
  hooked_->RemoveFreeNotification(this);
  hooked_->WindowProc = saved_;
  saved_ = nullptr;
  hooked_ = nullptr;
  handle_ = nullptr;
}

void TControlHook::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == control_) control_ = nullptr;
  if (component && component == hooked_) {
    // The control is going away with its window procedure: nothing to put back.
    HandleChanged(true);
    hooked_ = nullptr;
    saved_ = nullptr;
    handle_ = nullptr;
    created_ = false;
  }
}

void TControlHook::HandleChanged(bool destroying) { handle_ = destroying || !hooked_ ? nullptr : hooked_->Handle(); }

void TControlHook::HookProc(TMessage& m) {
  if (m.Msg == WM_CREATE) {
    created_ = true;
  } else if (m.Msg == WM_DESTROY) {
    created_ = false;
    HandleChanged(true);
  } else if (created_ && hooked_ && hooked_->HandleAllocated()) {
    created_ = false;
    HandleChanged(false);
  }
  WndProc(m);
}

void TControlHook::WndProc(TMessage& m) {
  if (saved_) saved_(m);
}

void TDropDst::SetAcceptDrop(bool v) {
  acceptDrop_ = v;
  UpdateRegistration();
}

void TDropDst::Loaded() {
  TControlHook::Loaded();
  UpdateRegistration();
}

void TDropDst::HandleChanged(bool destroying) {
  TControlHook::HandleChanged(destroying);
  UpdateRegistration();
}

// Registration belongs to the window, so it is redone for each new handle; AcceptDrop false
// unregisters it.
void TDropDst::UpdateRegistration() {
  HWND h = HookedHandle();
  if (h && IsWindow(h)) DragAcceptFiles(h, acceptDrop_);
}

void TDropDst::WndProc(TMessage& m) {
  if (m.Msg != WM_DROPFILES) {
    TControlHook::WndProc(m);
    return;
  }
  HDROP drop = reinterpret_cast<HDROP>(m.WParam);
  try {
    if (OnFileDrop) {
      std::vector<std::wstring> files;
      UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // Ask each name's length first: names may be longer than MAX_PATH.
        UINT len = DragQueryFileW(drop, i, nullptr, 0);
        // Example: a 300-character name gets a 301-character buffer for the terminator and is then
        // cut back to the 300 characters copied.
        std::wstring name(static_cast<size_t>(len) + 1, L'\0');
        UINT got = DragQueryFileW(drop, i, name.data(), len + 1);
        name.resize(got);
        files.push_back(std::move(name));
      }
      POINT p{};
      DragQueryPoint(drop, &p);
      OnFileDrop(this, files, p.x, p.y);
    }
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  // This is reached even when the handler throws, and WM_DROPFILES is not passed on to the saved
  // procedure.
  DragFinish(drop);
  m.Result = 0;
}
