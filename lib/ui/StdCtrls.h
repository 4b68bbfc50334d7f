// Standard controls: label, edit, button, check box, spin edit, track bar,
// list box, combo box.
// Setting a value in code fires OnChange/OnClick only when the value changes.
#pragma once

#include "lib/ui/Controls.h"

class TLabel : public TWinControl {
 public:
  TLabel();
  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& c) { SetText(c); }
  TAlignment Alignment = TAlignment::taLeftJustify;

 protected:
  void CreateParams(TCreateParams& p) override;
  bool CNCommand(WORD code, WORD id) override;
};

class TEdit : public TWinControl {
 public:
  TEdit();
  std::wstring Text() { return TWinControl::Text(); }
  void SetText(const std::wstring& t);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  void SelectAll();
  void SetCaretToEnd();
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNCommand(WORD code, WORD id) override;
  virtual void Change();

 private:
  std::wstring last_;
  bool readOnly_ = false;
};

class TButton : public TWinControl {
 public:
  TButton();
  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& c) { SetText(c); }
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  int ModalResult = 0;
  void Click() override;

 protected:
  void CreateParams(TCreateParams& p) override;
  bool CNCommand(WORD code, WORD id) override;

 private:
  bool default_ = false, cancel_ = false;
};

// A system button with a check mark (check box, radio button): its caption
// and checked state, shown on the window once it has one.
class TButtonControl : public TWinControl {
 public:
  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& c) { SetText(c); }
  bool Checked() const { return checked_; }

 protected:
  void CreateWnd() override;
  // Sets the state and shows it, without an OnClick.
  void SetState(bool v);
  bool checked_ = false;
};

class TCheckBox : public TButtonControl {
 public:
  TCheckBox();
  void SetChecked(bool v);

 protected:
  void CreateParams(TCreateParams& p) override;
  bool CNCommand(WORD code, WORD id) override;
};

// An edit with an up-down control beside it.
class TSpinEdit : public TWinControl {
 public:
  TSpinEdit();
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void SetRange(int minValue, int maxValue);
  int Increment() const { return increment_; }
  void SetIncrement(int v);
  int Value() const { return value_; }
  void SetValue(int v);
  void SetVisible(bool v) override;
  void SetEnabled(bool v) override;
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void BoundsChanged() override;
  bool CNCommand(WORD code, WORD id) override;

 private:
  int Clamp(int v) const;
  HWND updown_ = nullptr;
  int min_ = 0, max_ = 100, increment_ = 1, value_ = 0;
  bool setting_ = false;
};

class TTrackBar : public TWinControl {
 public:
  TTrackBar();
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int minValue, int maxValue);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Frequency = 1;
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNScroll(UINT msg, WPARAM wp) override;

 private:
  int min_ = 0, max_ = 10, position_ = 0, selStart_ = 0, selEnd_ = 0;
};

// A scroll bar control; the user's scrolling moves Position by SmallChange or
// LargeChange (or to the thumb) and fires OnChange.
enum class TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TScrollBarKind kind = TScrollBarKind::sbHorizontal);
  TScrollBarKind Kind() const { return kind_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int minValue, int maxValue);
  int Position() const { return position_; }
  void SetPosition(int v);
  int SmallChange = 1;
  int LargeChange = 1;
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNScroll(UINT msg, WPARAM wp) override;

 private:
  void Push();
  TScrollBarKind kind_;
  int min_ = 0, max_ = 100, position_ = 0;
};

// A framed, captioned group of controls (its children sit inside the frame).
class TGroupBox : public TWinControl {
 public:
  TGroupBox();
  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& c) { SetText(c); }

 protected:
  void CreateParams(TCreateParams& p) override;
  // The system group box leaves its inside unpainted: over a parent that
  // clips its children that would show whatever was on the screen.
  void WndProc(TMessage& m) override;
};

class TRadioButton : public TButtonControl {
 public:
  TRadioButton();
  // Checking one button unchecks its checked siblings.
  void SetChecked(bool v);

 protected:
  void CreateParams(TCreateParams& p) override;
  bool CNCommand(WORD code, WORD id) override;
};

// A group box of radio buttons, one per item, in Columns columns (filled
// column by column); ItemIndex is the checked item or -1.
class TRadioGroup : public TGroupBox {
 public:
  TRadioGroup();
  ~TRadioGroup() override;
  void SetItems(const std::vector<std::wstring>& items);
  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  TRadioButton& Button(int i) { return *buttons_[static_cast<size_t>(i)]; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i);
  int Columns() const { return columns_; }
  void SetColumns(int c);

 protected:
  void BoundsChanged() override { ArrangeButtons(); }

 private:
  void ArrangeButtons();
  void ButtonClicked(int i);
  std::vector<std::unique_ptr<TRadioButton>> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool arranging_ = false;
};

// A list of text lines; with MultiSelect (set before the window is made) the
// user selects several with Shift and Ctrl. The lines and their selection are
// kept here and mirrored into the window. A click fires OnClick.
class TListBox : public TWinControl {
 public:
  TListBox();
  bool MultiSelect = false;
  int Count() const { return static_cast<int>(items_.size()); }
  const std::wstring& Item(int i) const { return items_[static_cast<size_t>(i)]; }
  void Add(const std::wstring& s);
  void Delete(int i);
  void Clear();
  bool Selected(int i);
  void SetSelected(int i, bool v);
  int SelCount();
  // Stops and resumes repainting around many changes.
  void BeginUpdate();
  void EndUpdate();

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNCommand(WORD code, WORD id) override;

 private:
  void ReadSelection();
  std::vector<std::wstring> items_;
  std::vector<bool> selected_;
  int updating_ = 0;
};

// A drop-down list to pick one of its lines; ItemIndex is the chosen line or -1.
class TComboBox : public TWinControl {
 public:
  TComboBox();
  void SetItems(const std::vector<std::wstring>& items);
  int Count() const { return static_cast<int>(items_.size()); }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i);
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  bool CNCommand(WORD code, WORD id) override;

 private:
  std::vector<std::wstring> items_;
  int itemIndex_ = -1;
};
