// Actions: commands with caption, hint, enabling, check mark and shortcut,
// shared by menu items and tool buttons that follow them.
#pragma once

#include <memory>
#include <vector>

#include "lib/ui/UiTypes.h"

class TImageList;

// A menu item or tool button linked to an action.
class TActionClient {
 public:
  virtual ~TActionClient() = default;
  virtual void ActionChanged() = 0;
  virtual void ActionDestroyed() = 0;
};

class TAction : public TComponent {
 public:
  TAction() = default;
  ~TAction() override;
  TAction(const TAction&) = delete;
  TAction& operator=(const TAction&) = delete;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& v);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  std::wstring Category;

  TNotifyEvent OnExecute;
  // Runs OnExecute when the action is enabled; true when it ran.
  bool Execute();

  void AddClient(TActionClient* c);
  void RemoveClient(TActionClient* c);

 private:
  void Changed();
  std::wstring caption_, hint_;
  bool enabled_ = true, checked_ = false, visible_ = true;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  std::vector<TActionClient*> clients_;
};

class TActionList : public TComponent {
 public:
  TAction* Add(const std::wstring& name, const std::wstring& caption, const std::wstring& category = L"",
               const std::wstring& hint = L"", TShortCut shortCut = 0);
  TAction* Find(const std::wstring& name) const;
  // Executes the enabled action with this shortcut; true when one matched.
  bool IsShortCut(TShortCut sc);
  TImageList* Images = nullptr;

 private:
  std::vector<std::unique_ptr<TAction>> actions_;
};
