// TControlHook puts its own window procedure in front of a control's (or its
// form's) and follows the window when it is recreated; TDropDst turns Shell
// file drops on that window into OnFileDrop.
#pragma once

#include <vector>

#include "lib/ui/Forms.h"

enum class THookTarget { htControl, htForm };

class TControlHook : public TComponent {
 public:
  explicit TControlHook(TForm* owner = nullptr) : owner_(owner) {}
  ~TControlHook() override;
  TControlHook(const TControlHook&) = delete;
  TControlHook& operator=(const TControlHook&) = delete;

  THookTarget Target() const { return target_; }
  void SetTarget(THookTarget t);
  TWinControl* Control() const { return control_; }
  void SetControl(TWinControl* c);
  // After the properties are set (the form's "loaded" step).
  virtual void Loaded();
  TWinControl* HookedControl() const { return hooked_; }
  HWND HookedHandle() const { return handle_; }

 protected:
  virtual void HandleChanged(bool destroying);
  virtual void WndProc(TMessage& m);
  // The hooked control (or Control) ended: forget it without touching it.
  void Notification(TComponent* component, TOperation operation) override;
  void Hook();
  void Unhook();

 private:
  void HookProc(TMessage& m);
  TForm* owner_;
  THookTarget target_ = THookTarget::htControl;
  TWinControl* control_ = nullptr;
  TWinControl* hooked_ = nullptr;
  HWND handle_ = nullptr;
  bool created_ = false;  // WM_CREATE seen; the new handle is recorded at the next message
  TWndMethod saved_;
};

using TFileDropEvent = std::function<void(TObject* sender, const std::vector<std::wstring>& files, int x, int y)>;

class TDropDst : public TControlHook {
 public:
  explicit TDropDst(TForm* owner = nullptr) : TControlHook(owner) {}
  bool AcceptDrop() const { return acceptDrop_; }
  void SetAcceptDrop(bool v);
  TFileDropEvent OnFileDrop;
  void Loaded() override;

 protected:
  void HandleChanged(bool destroying) override;
  void WndProc(TMessage& m) override;

 private:
  void UpdateRegistration();
  bool acceptDrop_ = true;
};
