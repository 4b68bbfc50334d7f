// Main and pop-up menus over HMENU. Items follow their action; a click (by
// the user or by Click() in code) runs the action, or OnClick without one.
// Opening a submenu fires its item's OnClick. With an image list set on the
// menu, an item whose ImageIndex names a picture shows it beside its text (a
// greyed form while the item is disabled); the window that owns the open menu
// passes WM_MEASUREITEM and WM_DRAWITEM to DispatchMenuMeasureItem/DrawItem.
#pragma once

#include <memory>
#include <vector>

#include "lib/ui/ActnList.h"
#include "lib/ui/UiTypes.h"

class TForm;
class TControl;
class TImageList;

class TMenuItem : public TComponent, public TActionClient {
 public:
  explicit TMenuItem(const std::wstring& caption = L"");
  ~TMenuItem() override;
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void SetRadioItem(bool v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& v) { hint_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  // The image list of the menu this item belongs to (none: no pictures).
  TImageList* Images() const;
  TAction* Action() const { return action_; }
  void SetAction(TAction* a);

  TNotifyEvent OnClick;
  // The user's path: the linked action (only when enabled), else OnClick.
  void Click();

  TMenuItem* Add(const std::wstring& caption);
  TMenuItem* Add(std::unique_ptr<TMenuItem> item);
  TMenuItem* AddSeparator() { return Add(L"-"); }
  TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_[static_cast<size_t>(i)].get(); }
  TMenuItem* Parent() const { return parent_; }
  // Position of this item in its parent.
  int MenuIndex() const;
  UINT Command() const { return command_; }
  HMENU Handle();
  // Runs the item (or sub-item) with this shortcut; true when one matched.
  bool IsShortCut(TShortCut sc);

  void ActionChanged() override;
  void ActionDestroyed() override { action_ = nullptr; }

 protected:
  friend class TMainMenu;
  friend class TPopupMenu;
  void Rebuild();
  // Rebuilds this menu and every submenu made so far.
  void RebuildTree();
  void ChildChanged();
  // Whether this item shows a picture of the menu's image list.
  bool HasPicture() const;
  TImageList* images_ = nullptr;  // the root's: the menu's image list
  HMENU handle_ = nullptr;
  bool isBar_ = false;        // the root of a main menu (a menu bar)
  HWND barWindow_ = nullptr;  // the window showing the bar

 private:
  std::wstring caption_, hint_;
  bool checked_ = false, enabled_ = true, visible_ = true, radio_ = false;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  TAction* action_ = nullptr;
  UINT command_;
  TMenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

class TMainMenu : public TComponent {
 public:
  TMainMenu();
  TMenuItem Items;
  HMENU Handle() { return Items.Handle(); }
  void SetWindow(TForm* f);
  TImageList* Images() const { return Items.images_; }
  void SetImages(TImageList* images);
  bool IsShortCut(TShortCut sc) { return Items.IsShortCut(sc); }
};

class TPopupMenu : public TComponent {
 public:
  TPopupMenu();
  TMenuItem Items;
  TNotifyEvent OnPopup;
  TControl* PopupComponent = nullptr;
  // Shows the menu at the screen point; returns when it closes (a chosen item has run).
  void Popup(int x, int y);
  bool IsShortCut(TShortCut sc) { return Items.IsShortCut(sc); }
  HMENU Handle() { return Items.Handle(); }
  TImageList* Images() const { return Items.images_; }
  void SetImages(TImageList* images);
  // The window that owns tracked menus (menu messages go there).
  static HWND PopupWindow();
};

// WM_COMMAND of a menu item: runs its Click; false for an unknown id.
bool DispatchMenuCommand(UINT id);
// WM_INITMENUPOPUP: fires the OnClick of the item whose submenu opens.
bool DispatchMenuPopup(HMENU menu);
TMenuItem* FindMenuItemByCommand(UINT id);
// WM_MEASUREITEM / WM_DRAWITEM of a menu item's picture: true when handled.
bool DispatchMenuMeasureItem(MEASUREITEMSTRUCT* mis);
bool DispatchMenuDrawItem(const DRAWITEMSTRUCT* dis);
