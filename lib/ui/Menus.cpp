/*
 * Every TMenuItem takes a command id of its own when it is made and is registered under it. That
 * lets WM_COMMAND, WM_INITMENUPOPUP, WM_MEASUREITEM and WM_DRAWITEM find their item. An item keeps
 * its children and properties in fields. Its HMENU is made lazily by Handle() and filled from the
 * children again whenever one of them changes, through the parent's ChildChanged. The menu's image
 * list sits on the root item, and pictures are drawn by the owner window. TPopupMenu tracks its
 * menu with one hidden window that routes these messages back here.
 */
#include "lib/ui/Menus.h"

#include <map>

#include <commctrl.h>

#include "lib/ui/Application.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/Forms.h"

namespace {
// Maps each live item's command id to the item; the constructor adds the entry and the destructor
// erases it.
std::map<UINT, TMenuItem*>& Registry() {
  static std::map<UINT, TMenuItem*> m;
  return m;
}

// Ids run from 0x100 to 0xEFFF and then wrap back to 0x100, skipping any id still in use. They
// stay below the system-command range at 0xF000 and fit the 16-bit LOWORD of WM_COMMAND.
UINT NextCommand() {
  static UINT next = 0x100;
  for (;;) {
    UINT id = next;
    next = next >= 0xEFFF ? 0x100 : next + 1;
    if (!Registry().count(id)) return id;
  }
}
}  // namespace

TMenuItem* FindMenuItemByCommand(UINT id) {
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

bool DispatchMenuCommand(UINT id) {
  TMenuItem* item = FindMenuItemByCommand(id);
  if (!item) return false;
  item->Click();
  return true;
}

bool DispatchMenuPopup(HMENU menu) {
  for (auto& [id, item] : Registry()) {
    (void)id;
    // Matches an item that has children and whose submenu handle is the one being opened; the
    // Parent() test leaves out the root item.
    if (item->Count() > 0 && item->Parent() && item->Handle() == menu) {
      item->Click();
      return true;
    }
  }
  return false;
}

namespace {
// The item whose picture a menu message is about: its command travels as the
// item data. Items without a picture in a menu with pictures have an empty one.
TMenuItem* PictureItem(UINT type, ULONG_PTR data) {
  // Rebuild stores each item's command as its item data. Zero, values above 16 bits and owner-draw
  // messages from controls cannot be a menu picture.
  if (type != ODT_MENU || data == 0 || data > 0xFFFF) return nullptr;
  TMenuItem* item = FindMenuItemByCommand(static_cast<UINT>(data));
  return item && item->Images() ? item : nullptr;
}
}  // namespace

bool DispatchMenuMeasureItem(MEASUREITEMSTRUCT* mis) {
  TMenuItem* item = mis ? PictureItem(mis->CtlType, mis->itemData) : nullptr;
  if (!item) return false;
  // A few pixels more than the picture: the text does not touch it.
  mis->itemWidth = static_cast<UINT>(item->Images()->Width() + 4);
  mis->itemHeight = static_cast<UINT>(item->Images()->Height());
  return true;
}

bool DispatchMenuDrawItem(const DRAWITEMSTRUCT* dis) {
  TMenuItem* item = dis ? PictureItem(dis->CtlType, dis->itemData) : nullptr;
  if (!item) return false;
  TImageList* images = item->Images();
  // An index outside the list draws nothing but still counts as handled, so the item keeps an
  // empty picture slot.
  if (item->ImageIndex() < 0 || item->ImageIndex() >= images->Count()) return true;
  const RECT& r = dis->rcItem;
  // The picture is centred in the item's rectangle: a 24-pixel-wide cell with a 16-pixel image
  // gives x = left + 4.
  const int x = r.left + (r.right - r.left - images->Width()) / 2;
  const int y = r.top + (r.bottom - r.top - images->Height()) / 2;
  const bool enabled = !(dis->itemState & (ODS_GRAYED | ODS_DISABLED));
  HIMAGELIST list = enabled ? images->Handle() : images->DisabledHandle();
  // Transparent: the menu's ground (or the highlight of the chosen item) shows around the shape.
  ImageList_Draw(list, item->ImageIndex(), dis->hDC, x, y, ILD_TRANSPARENT);
  return true;
}

// Takes a fresh command id and registers at once, so dispatch can find the item before it has any
// HMENU.
TMenuItem::TMenuItem(const std::wstring& caption) : caption_(caption), command_(NextCommand()) {
  Registry()[command_] = this;
}

TMenuItem::~TMenuItem() {
  // The entry is erased first, so no message is routed to an item being destroyed. Clearing items_
  // then destroys each child, and each child erases its own entry.
  Registry().erase(command_);
  if (action_) action_->RemoveClient(this);
  items_.clear();
  if (handle_) DestroyMenu(handle_);
}

HMENU TMenuItem::Handle() {
  if (!handle_) {
    // The root of a main menu becomes a menu bar; every other item becomes a pop-up menu.
    handle_ = isBar_ ? CreateMenu() : CreatePopupMenu();
    Rebuild();
  }
  return handle_;
}

// Only the root's images_ counts; the loop climbs parent_ links up to it.
TImageList* TMenuItem::Images() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->images_;
}

bool TMenuItem::HasPicture() const {
  // Items of a menu bar show their captions only.
  return imageIndex_ >= 0 && parent_ && !parent_->isBar_ && Images();
}

void TMenuItem::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  // Read before imageIndex_ changes, so the test below can tell whether the picture came or went.
  const bool had = HasPicture();
  imageIndex_ = v;
  // A new index is drawn the next time the menu opens; a picture that comes
  // or goes changes the item.
  if (had != HasPicture() && parent_) parent_->ChildChanged();
}

// Recurses only into children whose menu was already built; the others are built fully on first
// use by Handle().
void TMenuItem::RebuildTree() {
  Rebuild();
  for (auto& child : items_)
    if (child->handle_) child->RebuildTree();
}

// Without an HMENU there is nothing to update; Handle() calls this right after creating one.
void TMenuItem::Rebuild() {
  if (!handle_) return;
  while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
  // In a menu with pictures every item has a picture's room, empty where it
  // has none: every item's width then counts the picture column that the text
  // of each is drawn after (Wine widens only the items with a picture).
  bool pictures = false;
  // True when at least one visible child shows a picture. Then every item in this menu gets the
  // owner-drawn picture slot.
  for (auto& child : items_) pictures = pictures || (child->visible_ && child->HasPicture());
  UINT pos = 0;
  for (auto& child : items_) {
    // Hidden items are left out, so menu positions count only visible items.
    if (!child->visible_) continue;
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    std::wstring text = child->caption_;
    // A caption of "-" makes a separator, which gets only a type and an id.
    if (text == L"-") {
      mii.fType = MFT_SEPARATOR;
      mii.fMask = MIIM_FTYPE | MIIM_ID;
    } else {
      mii.fType = MFT_STRING | (child->radio_ ? MFT_RADIOCHECK : 0);
      // Text after a tab is shown right-aligned in the menu, where the shortcut name goes.
      if (child->shortCut_) text += L"\t" + ShortCutToText(child->shortCut_);
      mii.dwTypeData = text.data();
      mii.fState = (child->enabled_ ? MFS_ENABLED : MFS_GRAYED) | (child->checked_ ? MFS_CHECKED : 0);
      // Calling Handle() on a child that has children builds its submenu on first need.
      mii.hSubMenu = child->items_.empty() ? nullptr : child->Handle();
      if (pictures) {
        // The owner window draws the picture (WM_MEASUREITEM / WM_DRAWITEM);
        // the item's command comes with them as its data.
        mii.fMask |= MIIM_BITMAP | MIIM_DATA;
        mii.hbmpItem = HBMMENU_CALLBACK;
        mii.dwItemData = child->command_;
      }
    }
    // The command id is the item's WM_COMMAND id, which the registry maps back to this child.
    mii.wID = child->command_;
    InsertMenuItemW(handle_, pos++, TRUE, &mii);
  }
  // A menu bar is not repainted by itself after its items change.
  if (isBar_ && barWindow_) DrawMenuBar(barWindow_);
}

void TMenuItem::ChildChanged() {
  if (handle_) Rebuild();
}

void TMenuItem::SetCaption(const std::wstring& v) {
  if (v == caption_) return;
  caption_ = v;
  if (parent_) parent_->ChildChanged();
}

void TMenuItem::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Check state is patched in place, without a rebuild, when the parent's menu exists.
  if (parent_ && parent_->handle_)
    CheckMenuItem(parent_->handle_, command_, MF_BYCOMMAND | (v ? MF_CHECKED : MF_UNCHECKED));
}

void TMenuItem::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (parent_ && parent_->handle_) {
    EnableMenuItem(parent_->handle_, command_, MF_BYCOMMAND | (v ? MF_ENABLED : MF_GRAYED));
    // Enabling or greying an item of a menu bar needs a repaint of the bar.
    if (parent_->isBar_ && parent_->barWindow_) DrawMenuBar(parent_->barWindow_);
  }
}

void TMenuItem::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (parent_) parent_->ChildChanged();
}

void TMenuItem::SetRadioItem(bool v) {
  if (v == radio_) return;
  radio_ = v;
  if (parent_) parent_->ChildChanged();
}

void TMenuItem::SetShortCut(TShortCut v) {
  if (v == shortCut_) return;
  shortCut_ = v;
  if (parent_) parent_->ChildChanged();
}

void TMenuItem::SetAction(TAction* a) {
  if (action_) action_->RemoveClient(this);
  action_ = a;
  if (a) {
    a->AddClient(this);
    ActionChanged();
  }
}

void TMenuItem::ActionChanged() {
  if (!action_) return;
  // Caption, shortcut and visibility need a rebuild of the parent's menu, but enabled and check
  // state can be patched in place. With a rebuild coming, those two are only stored, because
  // Rebuild reads them again.
  bool rebuild = caption_ != action_->Caption() || shortCut_ != action_->ShortCut() || visible_ != action_->Visible();
  caption_ = action_->Caption();
  shortCut_ = action_->ShortCut();
  visible_ = action_->Visible();
  hint_ = action_->Hint();
  // SetImageIndex may itself ask the parent for a rebuild when the picture comes or goes.
  SetImageIndex(action_->ImageIndex());
  if (rebuild) {
    enabled_ = action_->Enabled();
    checked_ = action_->Checked();
    if (parent_) parent_->ChildChanged();
  } else {
    SetEnabled(action_->Enabled());
    SetChecked(action_->Checked());
  }
}

void TMenuItem::Click() {
  // With an action, Execute runs without enabled_ being checked here. Without one, a disabled item
  // ignores the click.
  if (action_) {
    action_->Execute();
    return;
  }
  if (!enabled_) return;
  if (OnClick) OnClick(this);
}

TMenuItem* TMenuItem::Add(const std::wstring& caption) { return Add(std::make_unique<TMenuItem>(caption)); }

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) { return Insert(Count(), std::move(item)); }

// index must lie between 0 and Count(). The first child turns this item into a submenu, so its own
// parent must rebuild as well.
TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  item->parent_ = this;
  TMenuItem* raw = item.get();
  bool first = items_.empty();
  items_.insert(items_.begin() + index, std::move(item));
  ChildChanged();
  if (first && parent_) parent_->ChildChanged();
  return raw;
}

void TMenuItem::Delete(int index) {
  items_.erase(items_.begin() + index);
  ChildChanged();
  // When the last child goes, the item has no submenu any more, so its parent's menu is rebuilt.
  if (items_.empty() && parent_) parent_->ChildChanged();
}

void TMenuItem::Clear() {
  // Entries are removed from this menu before the children, and the submenus they own, are
  // destroyed.
  if (handle_)
    while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
  items_.clear();
  ChildChanged();
  if (parent_) parent_->ChildChanged();
}

int TMenuItem::MenuIndex() const {
  if (!parent_) return -1;
  for (size_t i = 0; i < parent_->items_.size(); ++i)
    if (parent_->items_[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Searches depth first. Only visible, enabled leaves match; hidden or disabled submenus hide the
// shortcuts below them. 0 means no shortcut.
bool TMenuItem::IsShortCut(TShortCut sc) {
  if (sc == 0) return false;
  for (auto& child : items_) {
    if (!child->visible_) continue;
    if (child->shortCut_ == sc && child->enabled_ && child->items_.empty()) {
      child->Click();
      return true;
    }
    if (child->enabled_ && child->IsShortCut(sc)) return true;
  }
  return false;
}

// Marks the root as a menu bar, so Handle() uses CreateMenu.
TMainMenu::TMainMenu() { Items.isBar_ = true; }

void TMainMenu::SetImages(TImageList* images) {
  if (images == Items.images_) return;
  Items.images_ = images;
  // The image list decides whether each menu has a picture column, so every menu built so far is
  // rebuilt.
  Items.RebuildTree();
}

void TPopupMenu::SetImages(TImageList* images) {
  if (images == Items.images_) return;
  Items.images_ = images;
  Items.RebuildTree();
}

// Without a form window barWindow_ is null, and bar repaints are skipped.
void TMainMenu::SetWindow(TForm* f) { Items.barWindow_ = f && f->HandleAllocated() ? f->Handle() : nullptr; }

TPopupMenu::TPopupMenu() = default;

HWND TPopupMenu::PopupWindow() {
  // A function-local static: one hidden window, made on the first call and shared by every pop-up
  // menu.
  static HWND w = AllocateHWnd([](TMessage& m) {
    switch (m.Msg) {
      case WM_INITMENUPOPUP:
        DispatchMenuPopup(reinterpret_cast<HMENU>(m.WParam));
        m.Result = 0;
        return true;
      case WM_COMMAND:
        // A zero notification code and a null lParam mark a WM_COMMAND sent by a menu rather than
        // by a control.
        if (HIWORD(m.WParam) == 0 && m.LParam == 0 && DispatchMenuCommand(LOWORD(m.WParam))) {
          m.Result = 0;
          return true;
        }
        return false;
      case WM_MEASUREITEM:
        // wParam 0 marks a menu item; controls send their own id.
        if (m.WParam == 0 && DispatchMenuMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam))) {
          m.Result = TRUE;
          return true;
        }
        return false;
      case WM_DRAWITEM:
        if (m.WParam == 0 && DispatchMenuDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam))) {
          m.Result = TRUE;
          return true;
        }
        return false;
      default: return false;
    }
  });
  return w;
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  HWND owner = PopupWindow();
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr));
  // The posted WM_NULL is the usual Win32 step after tracking a menu from a hidden owner, so that
  // the menu closes properly.
  PostMessageW(owner, WM_NULL, 0, 0);
  if (cmd) DispatchMenuCommand(cmd);
}
