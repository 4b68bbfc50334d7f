// Common controls: image list, status bar with panels, progress bar, list
// view (report and icon views), tool bar with buttons, and the control bar.
#pragma once

#include <memory>
#include <vector>

#include "lib/ui/ActnList.h"
#include "lib/ui/Controls.h"
#include "lib/ui/Forms.h"

#include <commctrl.h>

class TPopupMenu;

class TImageList : public TComponent {
 public:
  TImageList(int width = 16, int height = 16, int allocBy = 4);
  ~TImageList() override;
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;
  HIMAGELIST Handle() const { return handle_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // New image size; removes every image.
  void SetSize(int width, int height);
  int Count() const;
  void Clear();
  // Adds a bitmap of the list's size (no mask); returns its index.
  int Add(HBITMAP bmp);
  // Adds with the given colour made transparent.
  int AddMasked(HBITMAP bmp, COLORREF transparent);
  void Insert(int index, HBITMAP bmp);
  void Replace(int index, HBITMAP bmp);
  void Delete(int index);
  void Exchange(int a, int b);
  // Disabled: the greyed form of the picture.
  void Draw(HDC dc, int x, int y, int index, bool enabled = true);
  // The greyed form of every picture, for disabled buttons and menu items: a
  // list made on first use (from the pictures as they are then) and kept in
  // step with this one afterwards. Owned by this list.
  HIMAGELIST DisabledHandle();

 private:
  // Puts the greyed form of picture Index into the disabled list, at the end
  // or in place of the picture there.
  void MakeGreyed(int index, bool replace);
  HIMAGELIST handle_ = nullptr;
  HIMAGELIST disabled_ = nullptr;
  int width_, height_;
};

struct TStatusPanel {
  int Width = 50;
  std::wstring Text;
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool Bevel = true;  // false: no border
};

class TStatusBar : public TWinControl {
 public:
  TStatusBar();
  void AddPanel(int width, TAlignment alignment = TAlignment::taLeftJustify, bool bevel = true);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  const std::wstring& PanelText(int i) const { return panels_[static_cast<size_t>(i)].Text; }
  // Sets a panel's text and repaints at once (callers may not pump messages);
  // with RepaintNow false it is painted with the next paint.
  void SetPanelText(int i, const std::wstring& text, bool repaintNow = true);
  int PanelWidth(int i) const { return panels_[static_cast<size_t>(i)].Width; }
  void SetPanelWidth(int i, int width);

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  void UpdateParts();
  void PushText(int i);
  std::vector<TStatusPanel> panels_;
};

class TProgressBar : public TWinControl {
 public:
  TProgressBar();
  int Position() const { return position_; }
  // Sets the position and repaints at once (RepaintNow false: with the next paint).
  void SetPosition(int v, bool repaintNow = true);
  void SetRange(int minValue, int maxValue);
  int Max() const { return max_; }
  // Shows or hides the bar and repaints at once.
  void SetVisible(bool v) override;
  // The same, painted with the next paint.
  void SetVisibleLater(bool v) { TWinControl::SetVisible(v); }

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListView;

class TListItem {
 public:
  int Index() const;
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& c);
  int SubItemCount() const { return static_cast<int>(subItems_.size()); }
  const std::wstring& SubItem(int i) const { return subItems_[static_cast<size_t>(i)]; }
  void AddSubItem(const std::wstring& s);
  void SetSubItem(int i, const std::wstring& s);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  bool Selected() const;
  void SetSelected(bool v);
  void* Data = nullptr;
  // Copies caption, sub-items, image index and data from another item.
  void Assign(const TListItem& other);

 private:
  friend class TListView;
  explicit TListItem(TListView* owner) : owner_(owner) {}
  TListView* owner_;
  std::wstring caption_;
  std::vector<std::wstring> subItems_;
  int imageIndex_ = -1;
  bool selected_ = false;
};

enum class TItemChange { ctText, ctImage, ctState, ctInsert, ctDelete };
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;

class TListView : public TWinControl {
 public:
  TListView();
  ~TListView() override;
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle v);
  void AddColumn(const std::wstring& caption, int width);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int ColumnWidth(int i);
  void SetColumnWidth(int i, int w);

  bool GridLines = true, MultiSelect = true, RowSelect = true, ReadOnly = true, HideSelection = false,
       ColumnClick = false;

  TListItem* Add();
  // An item with its caption and image, inserted into the window at once.
  TListItem* Add(const std::wstring& caption, int imageIndex);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int i) const { return items_[static_cast<size_t>(i)].get(); }
  int IndexOf(const TListItem* item) const;
  // The first selected item, or nullptr.
  TListItem* Selected() const;
  int SelCount() const;
  void BeginUpdate();
  void EndUpdate();
  void SetLargeImages(TImageList* images);
  void SetColor(TColor c) override;
  void SetListFontColor(TColor c);
  TListItem* GetItemAt(int x, int y);
  void SetHint(const std::wstring& h) override;

  TLVSelectItemEvent OnSelectItem;
  TLVChangeEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  bool CNNotify(NMHDR* hdr, LRESULT& result) override;

 private:
  friend class TListItem;
  void PushItem(int index, bool insert);
  struct Column {
    std::wstring Caption;
    int Width;
  };
  std::vector<Column> columns_;
  std::vector<std::unique_ptr<TListItem>> items_;
  TViewStyle viewStyle_ = TViewStyle::vsReport;
  TImageList* largeImages_ = nullptr;
  TColor textColor_ = clWindowText;
  int updateCount_ = 0;
  bool pushing_ = false;
};

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator };

class TToolBar;

class TToolButton : public TComponent, public TActionClient {
 public:
  ~TToolButton() override;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& v) { hint_ = v; }
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Down() const;
  void SetDown(bool v);
  TToolButtonStyle Style() const { return style_; }
  TAction* Action() const { return action_; }
  void SetAction(TAction* a);
  // Position in its tool bar.
  int Index() const;
  UINT Command() const { return command_; }
  TToolBar* ToolBar() const { return bar_; }
  // The user's path: the linked action (only when enabled), else OnClick.
  void Click();

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TPopupMenu* DropdownMenu = nullptr;
  TWinControl* Control = nullptr;  // a control placed over a separator

  void ActionChanged() override;
  void ActionDestroyed() override { action_ = nullptr; }

 private:
  friend class TToolBar;
  TToolButton(TToolBar* bar, TToolButtonStyle style, bool grouped);
  void Push();
  TToolBar* bar_;
  TToolButtonStyle style_;
  bool grouped_;
  UINT command_;
  int imageIndex_ = -1;
  int width_ = 8;  // separators
  std::wstring hint_, caption_;
  bool visible_ = true, enabled_ = true;
  mutable bool down_ = false;
  TAction* action_ = nullptr;
};

class TToolBar : public TWinControl {
 public:
  TToolBar();
  ~TToolBar() override;
  TToolButton* AddButton(TToolButtonStyle style = TToolButtonStyle::tbsButton, bool grouped = false);
  TToolButton* AddSeparator(int width = 8);
  // A separator slot of the control's width with the control over it.
  TToolButton* AddControl(TWinControl* control);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int i) const { return buttons_[static_cast<size_t>(i)].get(); }
  void SetImages(TImageList* images);
  TImageList* Images() const { return images_; }
  bool ShowCaptions = false;
  // Fits the bar to its visible buttons and places embedded controls.
  void AdjustSize();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNCommand(WORD code, WORD id) override;
  bool CNNotify(NMHDR* hdr, LRESULT& result) override;

 private:
  friend class TToolButton;
  void InsertNative(int index);
  std::vector<std::unique_ptr<TToolButton>> buttons_;
  TImageList* images_ = nullptr;
};

// Holds tool bars at their own Left/Top; its height follows the visible bars.
class TControlBar : public TWinControl {
 public:
  TControlBar();
  // Arranges the bands, then takes the height of the lowest.
  void AutoSize();
  // Moves bands so that none covers another: in order of their rows and
  // places, a band that overlaps one placed before it moves to that one's
  // right, or, when it would leave the bar's width, under it.
  void ArrangeBands();

 protected:
  void CreateParams(TCreateParams& p) override;
  void ControlBoundsChanged(TControl*) override { AutoSize(); }

 private:
  bool arranging_ = false;
};

// A tab strip that holds its children over its display area (dialogs with one
// page or pages switched by the program).
class TTabControl : public TWinControl {
 public:
  TTabControl();
  void AddTab(const std::wstring& caption);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  const std::wstring& TabCaption(int i) const { return tabs_[static_cast<size_t>(i)]; }
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int i);
  // The page area inside the strip and frame, in client coordinates.
  RECT DisplayRect();
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNNotify(NMHDR* hdr, LRESULT& result) override;
  // The selected tab changed (by the user or the program); fires OnChange.
  virtual void Changed();

 private:
  std::vector<std::wstring> tabs_;
  int tabIndex_ = -1;
};

// A tab strip with one page per tab: each page is a panel over the display
// area, shown while its tab is selected.
class TPageControl : public TTabControl {
 public:
  TPageControl();
  ~TPageControl() override;
  // Adds a tab and its page; controls are placed on the page in page coordinates.
  TPanel* AddPage(const std::wstring& caption);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPanel* Page(int i) const { return pages_[static_cast<size_t>(i)].get(); }

 protected:
  void Changed() override;
  void BoundsChanged() override;

 private:
  void PlacePages();
  std::vector<std::unique_ptr<TPanel>> pages_;
};

// Hot-key control values: the low byte the virtual key, the high byte the
// HOTKEYF_* modifiers. Shortcuts carry Shift, Ctrl and Alt as scShift, scCtrl
// and scAlt; the extended-key flag only tells the control how to name a key.
TShortCut HotKeyToShortCut(WORD hotKey);
WORD ShortCutToHotKey(TShortCut shortCut);

// The system hot-key control. Value() is a shortcut; NoModifiers refuses
// every modifier (the control then takes the bare key).
class THotKey : public TWinControl {
 public:
  THotKey();
  TShortCut HotKey();
  void SetHotKey(TShortCut sc);
  void SetNoModifiers(bool v);
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNCommand(WORD code, WORD id) override;

 private:
  void PushRules();
  TShortCut value_ = 0;
  bool noModifiers_ = false;
};
