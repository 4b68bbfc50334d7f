/*
 * Wraps standard Windows controls (static text, edit, push button, check box, radio button,
 * up-down spin edit, trackbar, scroll bar, group box, list box and combo box) as TWinControl
 * subclasses. Each picks its window class and style in CreateParams and keeps its state in fields,
 * so it can be set before a window exists. CreateWnd then pushes that state into the new window.
 * Notifications from the parent reach CNCommand or CNScroll, which read the control again and fire
 * Click or OnChange only when the value really changed. The last_ and setting_ fields keep a
 * control's own writes from being reported back as user changes.
 */
#include "lib/ui/StdCtrls.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "lib/ui/Forms.h"

// ------------------------------------------------------------------ TLabel

TLabel::TLabel() {
  width_ = 65;
  height_ = 13;
}

void TLabel::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"STATIC";
  p.OwnClass = false;
  // SS_NOTIFY makes the static send the STN_CLICKED and STN_DBLCLK that CNCommand handles;
  // SS_NOPREFIX shows "&" as written.
  p.Style = WS_CHILD | SS_NOTIFY | SS_NOPREFIX;
  if (Alignment == TAlignment::taCenter) p.Style |= SS_CENTER;
  if (Alignment == TAlignment::taRightJustify) p.Style |= SS_RIGHT;
}

// Gets the notification code of a WM_COMMAND for this control; returning false leaves the code
// unhandled.
bool TLabel::CNCommand(WORD code, WORD) {
  if (code == STN_CLICKED) {
    Click();
    return true;
  }
  if (code == STN_DBLCLK) {
    DblClick();
    return true;
  }
  return false;
}

// ------------------------------------------------------------------- TEdit

TEdit::TEdit() {
  width_ = 121;
  height_ = 21;
  color_ = clWindow;
}

void TEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"EDIT";
  p.OwnClass = false;
  // Read-only is fixed here at creation; SetReadOnly changes a live window with EM_SETREADONLY.
  p.Style = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | (readOnly_ ? ES_READONLY : 0);
  p.ExStyle = WS_EX_CLIENTEDGE;
}

// Seeds last_ with the current text, so an EN_CHANGE carrying that same text does not fire
// OnChange.
void TEdit::CreateWnd() { last_ = text_; }

void TEdit::SetText(const std::wstring& t) {
  if (t == Text()) return;
  // last_ is set before the window's text changes. The EN_CHANGE this causes then finds nothing
  // new, and Change runs once, from here.
  last_ = t;
  TWinControl::SetText(t);
  Change();
}

void TEdit::SetReadOnly(bool v) {
  readOnly_ = v;
  if (handle_) SendMessageW(handle_, EM_SETREADONLY, v, 0);
}

void TEdit::SelectAll() {
  // A selection from 0 to -1 covers all of the text.
  if (handle_) SendMessageW(handle_, EM_SETSEL, 0, -1);
}

void TEdit::SetCaretToEnd() {
  if (handle_) SendMessageW(handle_, EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

bool TEdit::CNCommand(WORD code, WORD) {
  if (code != EN_CHANGE) return false;
  std::wstring t = Text();
  // Only text that differs from the last seen value counts, and text_ is kept in step with the
  // window.
  if (t != last_) {
    last_ = t;
    text_ = t;
    Change();
  }
  return true;
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

// ----------------------------------------------------------------- TButton

TButton::TButton() {
  width_ = 75;
  height_ = 25;
}

void TButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"BUTTON";
  p.OwnClass = false;
  // The default-button look is chosen at creation; SetDefault changes it later with BM_SETSTYLE.
  p.Style = WS_CHILD | WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::SetDefault(bool v) {
  default_ = v;
  // Registers this button, or clears the slot, on the parent form when there is one.
  if (TForm* f = GetParentForm()) f->SetDefaultButton(v ? this : nullptr);
  if (handle_) SendMessageW(handle_, BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetCancel(bool v) {
  cancel_ = v;
  if (TForm* f = GetParentForm()) f->SetCancelButton(v ? this : nullptr);
}

void TButton::Click() {
  TWinControl::Click();
  // The button's own click handler runs first; a nonzero ModalResult is then handed to the parent
  // form.
  if (ModalResult != 0)
    if (TForm* f = GetParentForm()) f->SetModalResult(ModalResult);
}

bool TButton::CNCommand(WORD code, WORD) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

// ------------------------------------------------------------ TButtonControl

void TButtonControl::CreateWnd() { SendMessageW(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }

// Changes the stored state and the window's check mark without firing Click; callers decide
// whether to fire it.
void TButtonControl::SetState(bool v) {
  checked_ = v;
  if (handle_) SendMessageW(handle_, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
}

// --------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox() {
  width_ = 97;
  height_ = 17;
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"BUTTON";
  p.OwnClass = false;
  // BS_AUTOCHECKBOX toggles the window's check itself on a click, and CNCommand reads the result
  // back.
  p.Style = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
}

void TCheckBox::SetChecked(bool v) {
  if (v == checked_) return;
  SetState(v);
  Click();
}

bool TCheckBox::CNCommand(WORD code, WORD) {
  if (code != BN_CLICKED) return false;
  // The window has already toggled, so its state is read back. Click fires only if it differs from
  // checked_.
  bool now = SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (now != checked_) {
    checked_ = now;
    Click();
  }
  return true;
}

// --------------------------------------------------------------- TSpinEdit

TSpinEdit::TSpinEdit() {
  width_ = 121;
  height_ = 22;
  color_ = clWindow;
  text_ = L"0";
}

void TSpinEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"EDIT";
  p.OwnClass = false;
  p.Style = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
  p.ExStyle = WS_EX_CLIENTEDGE;
  // The edit starts out showing value_ as its text.
  p.Caption = std::to_wstring(value_);
}

void TSpinEdit::CreateWnd() {
  // The up-down is made a sibling of the edit, under the same parent, and is visible only if the
  // control is. UDS_SETBUDDYINT makes it write its position into the edit. UDS_NOTHOUSANDS keeps
  // that text free of separators, so wcstoll can parse it.
  updown_ = CreateWindowExW(
      0, UPDOWN_CLASSW, L"",
      WS_CHILD | (visible_ ? WS_VISIBLE : 0) | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS, 0, 0,
      0, 0, GetParent(handle_), nullptr, GetModuleHandleW(nullptr), nullptr);
  // Attaching the buddy and setting the position rewrite the edit's text. setting_ makes CNCommand
  // ignore the EN_CHANGE this sends.
  setting_ = true;
  SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(handle_), 0);
  SendMessageW(updown_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // An acceleration of zero seconds: every arrow step moves by increment_ from the start.
  UDACCEL acc{0, static_cast<UINT>(increment_)};
  SendMessageW(updown_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&acc));
  SendMessageW(updown_, UDM_SETPOS32, 0, value_);
  setting_ = false;
}

void TSpinEdit::DestroyWnd() {
  // The up-down is a sibling, not a child of the edit, so it is destroyed here with it.
  if (updown_) DestroyWindow(updown_);
  updown_ = nullptr;
}

void TSpinEdit::BoundsChanged() {
  if (updown_) {
    // The edit is moved back to its full bounds and the buddy is attached again. With
    // UDS_ALIGNRIGHT the up-down then docks again beside the new edge.
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(handle_), 0);
  }
}

void TSpinEdit::SetVisible(bool v) {
  TWinControl::SetVisible(v);
  // SW_SHOWNA shows the up-down without activating it.
  if (updown_) ShowWindow(updown_, v ? SW_SHOWNA : SW_HIDE);
}

void TSpinEdit::SetEnabled(bool v) {
  TWinControl::SetEnabled(v);
  if (updown_) EnableWindow(updown_, v);
}

int TSpinEdit::Clamp(int v) const {
  // With max_ 0 and min_ 0 every value passes; with a range of 0 to 10, 15 becomes 10.
  if (max_ <= min_) return v;  // no range: any value
  return std::clamp(v, min_, max_);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  max_ = maxValue;
  if (updown_) SendMessageW(updown_, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // Setting the value again fits it into the new range and fires OnChange if that moved it.
  SetValue(value_);
}

void TSpinEdit::SetIncrement(int v) {
  increment_ = v;
  if (updown_) {
    UDACCEL acc{0, static_cast<UINT>(v)};
    SendMessageW(updown_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&acc));
  }
}

void TSpinEdit::SetValue(int v) {
  v = Clamp(v);
  bool changed = v != value_;
  value_ = v;
  // setting_ covers the text and position writes below, so their EN_CHANGE is not taken as user
  // input. OnChange fires once, afterwards, and only when the value changed.
  setting_ = true;
  if (handle_) {
    std::wstring t = std::to_wstring(v);
    if (Text() != t) SetText(t);
    if (updown_) SendMessageW(updown_, UDM_SETPOS32, 0, v);
  } else {
    // Without a window only text_ is kept; CreateParams shows value_ anyway.
    text_ = std::to_wstring(v);
  }
  setting_ = false;
  if (changed && OnChange) OnChange(this);
}

bool TSpinEdit::CNCommand(WORD code, WORD) {
  if (code != EN_CHANGE) return false;
  if (setting_) return true;
  std::wstring t = Text();
  wchar_t* end = nullptr;
  long long v = std::wcstoll(t.c_str(), &end, 10);
  // Text that is empty or not wholly a number, such as "-" or "12a" (end stops at the non-digit),
  // leaves value_ as it was.
  if (t.empty() || (end && *end)) return true;  // not a number yet: keep the value
  // The number is narrowed to the int range before the spin range applies: "99999999999" becomes
  // INT32_MAX, then Clamp. The edit's text itself stays as typed.
  v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
  int iv = Clamp(static_cast<int>(v));
  if (iv != value_) {
    value_ = iv;
    if (OnChange) OnChange(this);
  }
  return true;
}

// --------------------------------------------------------------- TTrackBar

TTrackBar::TTrackBar() {
  width_ = 150;
  height_ = 45;
}

void TTrackBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = TRACKBAR_CLASSW;
  p.OwnClass = false;
  // TBS_ENABLESELRANGE lets the TBM_SETSEL selection be shown.
  p.Style = WS_CHILD | WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_ENABLESELRANGE;
}

void TTrackBar::CreateWnd() {
  // Ranges are set without a redraw; the final TBM_SETPOS with TRUE repaints once.
  SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min_);
  SendMessageW(handle_, TBM_SETRANGEMAX, FALSE, max_);
  SendMessageW(handle_, TBM_SETTICFREQ, static_cast<WPARAM>(Frequency), 0);
  // The selection start goes in the low word of lParam and the end in the high word.
  SendMessageW(handle_, TBM_SETSEL, FALSE, MAKELPARAM(selStart_, selEnd_));
  SendMessageW(handle_, TBM_SETPOS, TRUE, position_);
}

void TTrackBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  max_ = maxValue;
  if (handle_) {
    SendMessageW(handle_, TBM_SETRANGEMIN, FALSE, min_);
    SendMessageW(handle_, TBM_SETRANGEMAX, TRUE, max_);
  }
  // The position is fitted into the new range, and OnChange fires if that moved it.
  SetPosition(position_);
}

void TTrackBar::SetPosition(int v) {
  // As in TSpinEdit, clamping applies only when max_ is above min_.
  if (max_ > min_) v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  if (handle_) SendMessageW(handle_, TBM_SETPOS, TRUE, v);
  if (OnChange) OnChange(this);
}

bool TTrackBar::CNScroll(UINT, WPARAM) {
  // The trackbar has already moved its thumb, so the position is read back instead of decoding the
  // scroll code.
  int v = static_cast<int>(SendMessageW(handle_, TBM_GETPOS, 0, 0));
  if (v != position_) {
    position_ = v;
    if (OnChange) OnChange(this);
  }
  return true;
}

// --------------------------------------------------------------- TScrollBar

TScrollBar::TScrollBar(TScrollBarKind kind) : kind_(kind) {
  // A vertical bar is system-scroll-bar wide and 121 high; a horizontal one is 121 wide and system
  // height.
  width_ = kind == TScrollBarKind::sbVertical ? GetSystemMetrics(SM_CXVSCROLL) : 121;
  height_ = kind == TScrollBarKind::sbVertical ? 121 : GetSystemMetrics(SM_CYHSCROLL);
}

void TScrollBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"SCROLLBAR";
  p.OwnClass = false;
  p.Style = WS_CHILD | (kind_ == TScrollBarKind::sbVertical ? SBS_VERT : SBS_HORZ);
}

void TScrollBar::Push() {
  // Without a window there is nothing to push; CreateWnd pushes once the window exists.
  if (!handle_) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = min_;
  si.nMax = max_;
  si.nPos = position_;
  SetScrollInfo(handle_, SB_CTL, &si, TRUE);
}

void TScrollBar::CreateWnd() { Push(); }

void TScrollBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  // max_ is never below min_: SetRange(10, 5) gives a range of 10 to 10 and moves the position to
  // 10.
  max_ = std::max(minValue, maxValue);
  const int old = position_;
  position_ = std::clamp(position_, min_, max_);
  Push();
  // OnChange fires only when the clamp moved the position.
  if (position_ != old && OnChange) OnChange(this);
}

void TScrollBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Push();
  if (OnChange) OnChange(this);
}

// A scroll bar control does not move its own thumb. The new position is worked out from the code
// and written back through SetPosition. From 50 with LargeChange 10, SB_PAGEDOWN gives 60, and
// clamping keeps it in range.
bool TScrollBar::CNScroll(UINT, WPARAM wp) {
  int v = position_;
  switch (LOWORD(wp)) {
    case SB_LINEUP: v -= SmallChange; break;
    case SB_LINEDOWN: v += SmallChange; break;
    case SB_PAGEUP: v -= LargeChange; break;
    case SB_PAGEDOWN: v += LargeChange; break;
    case SB_TOP: v = min_; break;
    case SB_BOTTOM: v = max_; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The 32-bit track position (the message carries only 16 bits).
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(handle_, SB_CTL, &si);
      v = si.nTrackPos;
      break;
    }
    // Other codes, such as SB_ENDSCROLL, change nothing.
    default: return true;
  }
  SetPosition(v);
  return true;
}

// ---------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox() {
  width_ = 185;
  height_ = 105;
}

void TGroupBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"BUTTON";
  p.OwnClass = false;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS | BS_GROUPBOX;
  // WS_EX_CONTROLPARENT lets Tab navigation reach the controls placed in the group box.
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

void TGroupBox::WndProc(TMessage& m) {
  // The background is painted with color_. A Result of 1 reports it erased, and the brush is freed
  // right after use.
  if (m.Msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(handle_, &r);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(color_));
    FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush);
    DeleteObject(brush);
    m.Result = 1;
    return;
  }
  TWinControl::WndProc(m);
}

// ------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton() {
  width_ = 113;
  height_ = 17;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"BUTTON";
  p.OwnClass = false;
  // BS_RADIOBUTTON does not check itself. SetChecked sets the check and clears the sibling
  // buttons.
  p.Style = WS_CHILD | WS_TABSTOP | BS_RADIOBUTTON;
}

// Clearing only unchecks this button, without Click. Checking unchecks every other checked
// TRadioButton under the same parent through SetState, with no Click for them, then fires Click
// for this one.
void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  SetState(v);
  if (!v) return;
  if (parent_)
    for (TControl* c : parent_->Controls())
      if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this && r->checked_) r->SetState(false);
  Click();
}

bool TRadioButton::CNCommand(WORD code, WORD) {
  if (code != BN_CLICKED) return false;
  // Clicking a button that is already checked does nothing, because SetChecked returns early.
  SetChecked(true);
  return true;
}

// -------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup() = default;
TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItems(const std::vector<std::wstring>& items) {
  // The old buttons are destroyed. Each new one reports its index through OnClick, and the
  // selection resets to -1 without a Click.
  buttons_.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    auto b = std::make_unique<TRadioButton>();
    b->SetCaption(items[i]);
    const int index = static_cast<int>(i);
    // buttons_ owns the buttons, so the captured this outlives their handlers.
    b->OnClick = [this, index](TObject*) { ButtonClicked(index); };
    b->SetParent(this);
    buttons_.push_back(std::move(b));
  }
  itemIndex_ = -1;
  ArrangeButtons();
}

void TRadioGroup::SetColumns(int c) {
  columns_ = std::max(1, c);
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  // The guard stops re-entry while the SetBounds calls below run.
  if (arranging_ || buttons_.empty()) return;
  arranging_ = true;
  const int n = static_cast<int>(buttons_.size());
  // Buttons fill columns top to bottom. With 5 items in 2 columns, rows = 3 and item 3 goes to
  // column 1, row 0.
  const int rows = (n + columns_ - 1) / columns_;
  const int top = 16, margin = 8;
  // Width 200 with 2 columns gives colWidth 92 and buttons 88 wide. Height 100 with 3 rows gives
  // rowHeight 26, and button height is capped at 20.
  const int colWidth = std::max(1, (width_ - 2 * margin) / columns_);
  const int rowHeight = std::max(1, (height_ - top - 4) / rows);
  for (int i = 0; i < n; ++i) {
    const int col = i / rows, row = i % rows;
    buttons_[static_cast<size_t>(i)]->SetBounds(margin + col * colWidth, top + row * rowHeight, colWidth - 4,
                                                std::min(rowHeight, 20));
  }
  arranging_ = false;
}

void TRadioGroup::SetItemIndex(int i) {
  // Any index outside the items means no selection.
  if (i < -1 || i >= ItemCount()) i = -1;
  if (i == itemIndex_) return;
  if (i < 0) {
    if (itemIndex_ >= 0) buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
    itemIndex_ = -1;
    // Unchecking a button fires no Click of its own, so the group fires its Click here.
    Click();
    return;
  }
  // The previous button is unchecked, this one is checked, and its Click sets itemIndex_ and fires
  // the group's Click.
  buttons_[static_cast<size_t>(i)]->SetChecked(true);  // reaches ButtonClicked
}

void TRadioGroup::ButtonClicked(int i) {
  // Repeating the current index fires no second Click.
  if (i == itemIndex_) return;
  itemIndex_ = i;
  Click();
}

// ----------------------------------------------------------------- TListBox

TListBox::TListBox() {
  width_ = 121;
  height_ = 97;
  color_ = clWindow;
}

void TListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"LISTBOX";
  p.OwnClass = false;
  // LBS_NOTIFY sends the LBN_SELCHANGE that CNCommand handles, and LBS_NOINTEGRALHEIGHT keeps the
  // exact height. MultiSelect is read only here, at creation.
  p.Style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
            (MultiSelect ? LBS_EXTENDEDSEL : 0);
  p.ExStyle = WS_EX_CLIENTEDGE;
}

// Replays items and selections stored while there was no window. Appending keeps window index i
// equal to items_[i].
void TListBox::CreateWnd() {
  for (size_t i = 0; i < items_.size(); ++i) {
    SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_[i].c_str()));
    if (selected_[i]) SetSelected(static_cast<int>(i), true);
  }
}

void TListBox::Add(const std::wstring& s) {
  items_.push_back(s);
  // selected_ stays parallel to items_, one flag per item.
  selected_.push_back(false);
  if (handle_) SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TListBox::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
  selected_.erase(selected_.begin() + i);
  if (handle_) SendMessageW(handle_, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
}

void TListBox::Clear() {
  items_.clear();
  selected_.clear();
  if (handle_) SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
}

// An index outside the items reads as not selected.
bool TListBox::Selected(int i) { return i >= 0 && i < Count() && selected_[static_cast<size_t>(i)]; }

void TListBox::SetSelected(int i, bool v) {
  if (i < 0 || i >= Count()) return;
  selected_[static_cast<size_t>(i)] = v;
  if (!handle_) return;
  // A multi-select list sets each item on its own. A single-select list has one current item, and
  // -1 clears it.
  if (MultiSelect)
    SendMessageW(handle_, LB_SETSEL, v, i);
  else
    SendMessageW(handle_, LB_SETCURSEL, v ? static_cast<WPARAM>(i) : static_cast<WPARAM>(-1), 0);
  // A single-select list has one selected item, so the mirror keeps only index i true.
  if (!MultiSelect && v)
    for (size_t k = 0; k < selected_.size(); ++k) selected_[k] = static_cast<int>(k) == i;
}

int TListBox::SelCount() { return static_cast<int>(std::count(selected_.begin(), selected_.end(), true)); }

void TListBox::BeginUpdate() {
  // Calls nest: redraw stops at the outermost Begin. It resumes with a repaint only at the
  // matching End, so Begin, Begin, End leaves it off.
  if (updating_++ == 0 && handle_) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void TListBox::EndUpdate() {
  // An EndUpdate with no open BeginUpdate is ignored.
  if (updating_ > 0 && --updating_ == 0 && handle_) {
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TListBox::ReadSelection() {
  for (size_t i = 0; i < selected_.size(); ++i)
    selected_[i] = SendMessageW(handle_, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
}

bool TListBox::CNCommand(WORD code, WORD) {
  if (code != LBN_SELCHANGE) return false;
  // The selection is read back from the window before Click, so handlers see it current.
  ReadSelection();
  Click();
  return true;
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox() {
  width_ = 145;
  height_ = 21;
  color_ = clWindow;
}

void TComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"COMBOBOX";
  p.OwnClass = false;
  // CBS_DROPDOWNLIST allows picking only, no typing, so the selected index is the control's whole
  // value.
  p.Style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

void TComboBox::CreateWnd() {
  for (const std::wstring& s : items_) SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  // itemIndex_ is -1 when nothing is chosen, and CB_SETCURSEL with -1 clears the selection.
  SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TComboBox::SetItems(const std::vector<std::wstring>& items) {
  items_ = items;
  // New items reset the selection without firing OnChange.
  itemIndex_ = -1;
  if (!handle_) return;
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& s : items_) SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TComboBox::SetItemIndex(int i) {
  // Any index outside the items means no selection, and OnChange fires only if that differs from
  // the current one.
  if (i < -1 || i >= Count()) i = -1;
  if (i == itemIndex_) return;
  itemIndex_ = i;
  if (handle_) SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  if (OnChange) OnChange(this);
}

bool TComboBox::CNCommand(WORD code, WORD) {
  if (code != CBN_SELCHANGE) return false;
  // CB_GETCURSEL returns -1 (CB_ERR) when nothing is selected, which matches itemIndex_'s "none".
  int i = static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
  if (i != itemIndex_) {
    itemIndex_ = i;
    if (OnChange) OnChange(this);
  }
  return true;
}
