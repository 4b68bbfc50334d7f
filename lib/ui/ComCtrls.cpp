/*
 * Wraps the common controls: an image list with a greyed copy built on demand, a status bar, a
 * progress bar, a list view with its items, a tool bar with its buttons, a control bar, tab and
 * page controls, and a hot-key field. Each control keeps its state in fields and sends it to the
 * native window only while handle_ exists. CreateWnd replays the stored state into a new window,
 * and the list view's DestroyWnd reads back what the user changed. Notifications arrive through
 * CNNotify and CNCommand, which update the fields and then raise the events.
 */
#include "lib/ui/ComCtrls.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "lib/rtl/SysUtils.h"
#include "lib/ui/Hints.h"
#include "lib/ui/Menus.h"
#include "lib/gfx/GdiHandles.h"

// -------------------------------------------------------------- TImageList

TImageList::TImageList(int width, int height, int allocBy) : width_(width), height_(height) {
  // The list starts empty and grows by at least one image at a time, even when allocBy is 0 or
  // negative.
  handle_ = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 0, std::max(1, allocBy));
  if (!handle_) throw EOutOfResources(L"Cannot create image list");
}

TImageList::~TImageList() {
  if (disabled_) ImageList_Destroy(disabled_);
  if (handle_) ImageList_Destroy(handle_);
}

// ImageList_SetIconSize also removes every image, in both the normal list and the greyed list.
void TImageList::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  ImageList_SetIconSize(handle_, width, height);
  if (disabled_) ImageList_SetIconSize(disabled_, width, height);
}

int TImageList::Count() const { return ImageList_GetImageCount(handle_); }

void TImageList::Clear() {
  // Index -1 removes all images.
  ImageList_Remove(handle_, -1);
  if (disabled_) ImageList_Remove(disabled_, -1);
}

int TImageList::Add(HBITMAP bmp) {
  int i = ImageList_Add(handle_, bmp, nullptr);
  if (i < 0) throw EOutOfResources(L"Cannot add an image to the image list");
  // Growing the list's bitmap can fail without a failed result (the list is
  // then left without a bitmap): that is running out of memory too.
  IMAGEINFO info{};
  if (!ImageList_GetImageInfo(handle_, i, &info) || !info.hbmImage) {
    ImageList_Remove(handle_, -1);
    throw EOutOfResources(L"Cannot add an image to the image list");
  }
  // Keeps the greyed list index-aligned with the normal list by appending the greyed copy at the
  // same index.
  if (disabled_) MakeGreyed(i, false);
  return i;
}

int TImageList::AddMasked(HBITMAP bmp, COLORREF transparent) {
  int i = ImageList_AddMasked(handle_, bmp, transparent);
  if (i < 0) throw EOutOfResources(L"Cannot add an image to the image list");
  if (disabled_) MakeGreyed(i, false);
  return i;
}

// Appends the image, then swaps it down one place at a time. For example, with five images,
// Insert(1) adds at 5 and swaps 5↔4, 4↔3, 3↔2 and 2↔1. The new image ends at 1 and the others move
// down by one. An index at or past the end leaves the image at the end.
void TImageList::Insert(int index, HBITMAP bmp) {
  int last = Add(bmp);
  // Move the new image down to its place.
  for (int k = last; k > index; --k) {
    ImageList_Copy(handle_, k, handle_, k - 1, ILCF_SWAP);
    if (disabled_) ImageList_Copy(disabled_, k, disabled_, k - 1, ILCF_SWAP);
  }
}

void TImageList::Replace(int index, HBITMAP bmp) {
  ImageList_Replace(handle_, index, bmp, nullptr);
  // The greyed copy is rebuilt in place, so the two lists keep the same indexes.
  if (disabled_) MakeGreyed(index, true);
}

void TImageList::Delete(int index) {
  ImageList_Remove(handle_, index);
  if (disabled_) ImageList_Remove(disabled_, index);
}

void TImageList::Exchange(int a, int b) {
  if (a == b) return;
  ImageList_Copy(handle_, a, handle_, b, ILCF_SWAP);
  if (disabled_) ImageList_Copy(disabled_, a, disabled_, b, ILCF_SWAP);
}

void TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) {
  // Asking for a disabled picture builds the greyed list on first use.
  HIMAGELIST list = enabled ? handle_ : DisabledHandle();
  ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
}

// The first call greys every existing image. After that, Add, AddMasked, Insert and Replace keep
// the greyed list in step.
HIMAGELIST TImageList::DisabledHandle() {
  if (!disabled_) {
    disabled_ = ImageList_Create(width_, height_, ILC_COLOR24 | ILC_MASK, 0, 4);
    if (!disabled_) throw EOutOfResources(L"Cannot create image list");
    for (int i = 0; i < Count(); ++i) MakeGreyed(i, false);
  }
  return disabled_;
}

namespace {
// A 32-bit top-down DIB section of W x H, filled with Ground.
struct GroundDib {
  // Packs the COLORREF into the 0x00RRGGBB layout of a 32-bit DIB pixel and fills all w*h pixels
  // with it.
  GroundDib(HDC dc, int w, int h, COLORREF ground) {
    bmp = CreateTopDownSection32(dc, w, h, &bits);
    if (!bmp) throw EOutOfResources(L"Cannot add an image to the image list");
    const uint32_t v = (uint32_t(GetRValue(ground)) << 16) | (uint32_t(GetGValue(ground)) << 8) | GetBValue(ground);
    std::fill(bits, bits + size_t(w) * size_t(h), v);
  }
  ~GroundDib() { DeleteObject(bmp); }
  GroundDib(const GroundDib&) = delete;
  GroundDib& operator=(const GroundDib&) = delete;
  HBITMAP bmp = nullptr;
  uint32_t* bits = nullptr;
};
}  // namespace

void TImageList::MakeGreyed(int index, bool replace) {
  const int w = width_, h = height_;
  // An empty size has nothing to grey, so no image is added. The greyed list then stops matching
  // the normal list by index.
  if (w <= 0 || h <= 0) return;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) throw EOutOfResources(L"Cannot add an image to the image list");
  // The picture drawn on white and on black: a pixel that is the same on both
  // grounds is the picture's, one that follows the ground is transparent.
  GroundDib white(dc, w, h, RGB(255, 255, 255)), black(dc, w, h, 0);
  HGDIOBJ old = SelectObject(dc, white.bmp);
  // ILD_TRANSPARENT draws only the unmasked pixels, so the ground shows through wherever the image
  // is transparent.
  ImageList_Draw(handle_, index, dc, 0, 0, ILD_TRANSPARENT);
  SelectObject(dc, black.bmp);
  ImageList_Draw(handle_, index, dc, 0, 0, ILD_TRANSPARENT);
  SelectObject(dc, old);
  // GDI may batch drawing, so it is flushed before the bits are read directly.
  GdiFlush();
  // The mask: one bit per pixel, set where transparent, rows of whole 16-bit words.
  const size_t maskStride = size_t((w + 15) / 16) * 2;
  std::vector<uint8_t> mask(maskStride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t p = size_t(y) * size_t(w) + size_t(x);
      const uint32_t a = white.bits[p] & 0xFFFFFF, b = black.bits[p] & 0xFFFFFF;
      if (a != b) {
        // Bits run from the high bit down. x = 9 sets byte 1, bit 0x40. The colour pixel is
        // cleared to black at each transparent place.
        mask[size_t(y) * maskStride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        black.bits[p] = 0;
        continue;
      }
      // Greyed: the brightness of the colour, with its contrast lowered and
      // lifted towards white, so that the shape stays readable but looks off.
      const uint32_t r = (a >> 16) & 0xFF, g = (a >> 8) & 0xFF, bl = a & 0xFF;
      const uint32_t luma = (r * 299 + g * 587 + bl * 114 + 500) / 1000;
      // The grey values run from 96 to 255. Black gives 96. White gives luma 255 and 96+159 = 255.
      // Pure red gives luma (76245+500)/1000 = 76, then 96+76*5/8 = 143.
      const uint32_t v = 96 + luma * 5 / 8;
      black.bits[p] = (v << 16) | (v << 8) | v;
    }
  }
  DeleteDC(dc);
  HBITMAP maskBmp = CreateBitmap(w, h, 1, 1, mask.data());
  if (!maskBmp) throw EOutOfResources(L"Cannot add an image to the image list");
  // Replace rebuilds an existing greyed slot. Otherwise the copy is appended, which only keeps
  // indexes aligned when index is the last image.
  const bool ok = replace ? ImageList_Replace(disabled_, index, black.bmp, maskBmp) != FALSE
                          : ImageList_Add(disabled_, black.bmp, maskBmp) >= 0;
  DeleteObject(maskBmp);
  if (!ok) throw EOutOfResources(L"Cannot add an image to the image list");
}

// -------------------------------------------------------------- TStatusBar

TStatusBar::TStatusBar() {
  // Defaults to bottom alignment at a fixed height, which the layout code of its parent uses.
  align_ = TAlign::alBottom;
  height_ = 19;
}

void TStatusBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = STATUSCLASSNAMEW;
  p.OwnClass = false;
  // CCS_NOPARENTALIGN and CCS_NORESIZE stop the control from placing and sizing itself, so its
  // bounds follow the wrapper's layout.
  p.Style = WS_CHILD | WS_CLIPCHILDREN | CCS_NOPARENTALIGN | CCS_NORESIZE | SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  UpdateParts();
  for (int i = 0; i < PanelCount(); ++i) PushText(i);
}

void TStatusBar::AddPanel(int width, TAlignment alignment, bool bevel) {
  TStatusPanel p;
  p.Width = width;
  p.Alignment = alignment;
  p.Bevel = bevel;
  panels_.push_back(p);
  UpdateParts();
  PushText(PanelCount() - 1);
}

// Each part's right edge is the running sum of the widths, and the last part extends to the right
// border. For example, widths 100, 50 and 80 give edges 100, 150 and -1. The last panel's own
// width is not used.
void TStatusBar::UpdateParts() {
  if (!handle_ || panels_.empty()) return;
  std::vector<int> edges;
  int x = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    x += panels_[i].Width;
    edges.push_back(i + 1 == panels_.size() ? -1 : x);
  }
  SendMessageW(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

// One leading tab centres the text and two right-align it, as the status bar reads them.
// SBT_NOBORDERS drops the bevel.
void TStatusBar::PushText(int i) {
  if (!handle_) return;
  const TStatusPanel& p = panels_[static_cast<size_t>(i)];
  std::wstring t = p.Text;
  if (p.Alignment == TAlignment::taCenter) t = L"\t" + t;
  if (p.Alignment == TAlignment::taRightJustify) t = L"\t\t" + t;
  SendMessageW(handle_, SB_SETTEXTW, static_cast<WPARAM>(i) | (p.Bevel ? 0 : SBT_NOBORDERS),
               reinterpret_cast<LPARAM>(t.c_str()));
}

// repaintNow paints at once, which lets a status line update during a long loop that pumps no
// messages.
void TStatusBar::SetPanelText(int i, const std::wstring& text, bool repaintNow) {
  panels_[static_cast<size_t>(i)].Text = text;
  PushText(i);
  if (handle_ && repaintNow) UpdateWindow(handle_);
}

void TStatusBar::SetPanelWidth(int i, int width) {
  panels_[static_cast<size_t>(i)].Width = width;
  UpdateParts();
}

// ------------------------------------------------------------ TProgressBar

TProgressBar::TProgressBar() {
  width_ = 150;
  height_ = 16;
}

void TProgressBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = PROGRESS_CLASSW;
  p.OwnClass = false;
  p.Style = WS_CHILD | PBS_SMOOTH;
}

void TProgressBar::CreateWnd() {
  SendMessageW(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// The upper bound is raised to min_ when the range is reversed, because std::clamp needs lo <= hi.
// For example, range 0..100 turns 150 into 100, and range 10..5 turns any value into 10.
void TProgressBar::SetPosition(int v, bool repaintNow) {
  position_ = std::clamp(v, min_, std::max(min_, max_));
  if (handle_) {
    SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    if (repaintNow) UpdateWindow(handle_);
  }
}

void TProgressBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  max_ = maxValue;
  if (handle_) SendMessageW(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

// Repaints at once: the bar itself when it is shown, or its parent where it stood when it is
// hidden.
void TProgressBar::SetVisible(bool v) {
  TWinControl::SetVisible(v);
  if (handle_) UpdateWindow(v ? handle_ : GetParent(handle_));
}

// --------------------------------------------------------------- TListItem

int TListItem::Index() const { return owner_->IndexOf(this); }

// The native text is sent only while the view has a window and the item is in it. Otherwise it is
// stored for PushItem.
void TListItem::SetCaption(const std::wstring& c) {
  if (c == caption_) return;
  caption_ = c;
  int i = Index();
  if (owner_->handle_ && i >= 0) {
    LVITEMW it{};
    it.iSubItem = 0;
    it.pszText = caption_.data();
    SendMessageW(owner_->handle_, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
}

// The empty entry is pushed first because SetSubItem indexes an existing slot. Sub-item k is
// column k+1.
void TListItem::AddSubItem(const std::wstring& s) {
  subItems_.push_back(L"");
  SetSubItem(SubItemCount() - 1, s);
}

void TListItem::SetSubItem(int k, const std::wstring& s) {
  if (subItems_[static_cast<size_t>(k)] == s) return;
  subItems_[static_cast<size_t>(k)] = s;
  int i = Index();
  if (owner_->handle_ && i >= 0) {
    LVITEMW it{};
    it.iSubItem = k + 1;
    it.pszText = subItems_[static_cast<size_t>(k)].data();
    SendMessageW(owner_->handle_, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
}

void TListItem::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  int i = Index();
  if (owner_->handle_ && i >= 0) {
    LVITEMW it{};
    it.mask = LVIF_IMAGE;
    it.iItem = i;
    it.iImage = v;
    SendMessageW(owner_->handle_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
}

// With a window, the native state is the truth. Without one, the flag last stored by SetSelected,
// DestroyWnd or CNNotify is used.
bool TListItem::Selected() const {
  int i = Index();
  if (owner_->handle_ && i >= 0)
    return (SendMessageW(owner_->handle_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED) !=
           0;
  return selected_;
}

void TListItem::SetSelected(bool v) {
  selected_ = v;
  int i = Index();
  if (owner_->handle_ && i >= 0) {
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED;
    it.state = v ? LVIS_SELECTED : 0;
    SendMessageW(owner_->handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
}

// The sub-item list only grows, so extra sub-items of this item keep their text.
void TListItem::Assign(const TListItem& other) {
  SetCaption(other.caption_);
  while (SubItemCount() < other.SubItemCount()) AddSubItem(L"");
  for (int k = 0; k < other.SubItemCount(); ++k) SetSubItem(k, other.SubItem(k));
  SetImageIndex(other.imageIndex_);
  Data = other.Data;
}

// --------------------------------------------------------------- TListView

TListView::TListView() {
  width_ = 250;
  height_ = 150;
  color_ = clWindow;
}

TListView::~TListView() {
  if (handle_) RemoveHintControl(this);
}

void TListView::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = WC_LISTVIEWW;
  p.OwnClass = false;
  DWORD view = viewStyle_ == TViewStyle::vsIcon        ? LVS_ICON
               : viewStyle_ == TViewStyle::vsSmallIcon ? LVS_SMALLICON
               : viewStyle_ == TViewStyle::vsList      ? LVS_LIST
                                                       : LVS_REPORT;
  // The Boolean properties map to inverted styles. For example, HideSelection false adds
  // LVS_SHOWSELALWAYS. LVS_SHAREIMAGELISTS keeps the view from destroying an image list that
  // TImageList owns.
  p.Style = WS_CHILD | WS_TABSTOP | LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE | view |
            (HideSelection ? 0 : LVS_SHOWSELALWAYS) | (ColumnClick ? 0 : LVS_NOSORTHEADER) |
            (MultiSelect ? 0 : LVS_SINGLESEL) | (ReadOnly ? 0 : LVS_EDITLABELS);
  p.ExStyle = WS_EX_CLIENTEDGE;
}

// Columns are inserted before items, so PushItem's sub-item text has columns to go into.
void TListView::CreateWnd() {
  DWORD ex = (RowSelect ? LVS_EX_FULLROWSELECT : 0) | (GridLines ? LVS_EX_GRIDLINES : 0);
  SendMessageW(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  if (largeImages_)
    SendMessageW(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(largeImages_->Handle()));
  SendMessageW(handle_, LVM_SETBKCOLOR, 0, ColorToRGB(color_));
  SendMessageW(handle_, LVM_SETTEXTBKCOLOR, 0, ColorToRGB(color_));
  SendMessageW(handle_, LVM_SETTEXTCOLOR, 0, ColorToRGB(textColor_));
  for (size_t i = 0; i < columns_.size(); ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = columns_[i].Caption.data();
    c.cx = columns_[i].Width;
    c.iSubItem = static_cast<int>(i);
    SendMessageW(handle_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  for (int i = 0; i < Count(); ++i) PushItem(i, true);
  AddHintControl(this);
}

void TListView::DestroyWnd() {
  // Keep what the window holds so that a new window shows the same.
  for (size_t i = 0; i < columns_.size(); ++i)
    columns_[i].Width = static_cast<int>(SendMessageW(handle_, LVM_GETCOLUMNWIDTH, i, 0));
  for (auto& it : items_)
    it->selected_ = (SendMessageW(handle_, LVM_GETITEMSTATE, static_cast<WPARAM>(IndexOf(it.get())), LVIS_SELECTED) &
                     LVIS_SELECTED) != 0;
  RemoveHintControl(this);
}

// pushing_ makes CNNotify ignore the LVN_ITEMCHANGED that this insert or set raises, so the stored
// flags and OnChange are not disturbed.
void TListView::PushItem(int index, bool insert) {
  TListItem* item = items_[static_cast<size_t>(index)].get();
  pushing_ = true;
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  it.iItem = index;
  it.pszText = item->caption_.data();
  it.iImage = item->imageIndex_;
  it.stateMask = LVIS_SELECTED;
  it.state = item->selected_ ? LVIS_SELECTED : 0;
  SendMessageW(handle_, insert ? LVM_INSERTITEMW : LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  for (size_t k = 0; k < item->subItems_.size(); ++k) {
    LVITEMW st{};
    st.iSubItem = static_cast<int>(k + 1);
    st.pszText = item->subItems_[k].data();
    SendMessageW(handle_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&st));
  }
  pushing_ = false;
}

void TListView::SetViewStyle(TViewStyle v) {
  if (v == viewStyle_) return;
  viewStyle_ = v;
  if (handle_) {
    DWORD view = v == TViewStyle::vsIcon        ? LVS_ICON
                 : v == TViewStyle::vsSmallIcon ? LVS_SMALLICON
                 : v == TViewStyle::vsList      ? LVS_LIST
                                                : LVS_REPORT;
    LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
    // Only the LVS_TYPEMASK bits change, so the view switches without creating a new window.
    SetWindowLongPtrW(handle_, GWL_STYLE, (style & ~LVS_TYPEMASK) | view);
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TListView::AddColumn(const std::wstring& caption, int width) {
  columns_.push_back({caption, width});
  if (handle_) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = columns_.back().Caption.data();
    c.cx = width;
    c.iSubItem = static_cast<int>(columns_.size() - 1);
    SendMessageW(handle_, LVM_INSERTCOLUMNW, columns_.size() - 1, reinterpret_cast<LPARAM>(&c));
  }
}

// With a window, the native width is read, because the user may have dragged the column.
int TListView::ColumnWidth(int i) {
  if (handle_) return static_cast<int>(SendMessageW(handle_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  return columns_[static_cast<size_t>(i)].Width;
}

void TListView::SetColumnWidth(int i, int w) {
  columns_[static_cast<size_t>(i)].Width = w;
  if (handle_) SendMessageW(handle_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), w);
}

TListItem* TListView::Add() {
  items_.push_back(std::unique_ptr<TListItem>(new TListItem(this)));
  if (handle_) PushItem(Count() - 1, true);
  if (OnChange) OnChange(this, items_.back().get(), TItemChange::ctInsert);
  return items_.back().get();
}

TListItem* TListView::Add(const std::wstring& caption, int imageIndex) {
  items_.push_back(std::unique_ptr<TListItem>(new TListItem(this)));
  items_.back()->caption_ = caption;
  items_.back()->imageIndex_ = imageIndex;
  if (handle_) PushItem(Count() - 1, true);
  if (OnChange) OnChange(this, items_.back().get(), TItemChange::ctInsert);
  return items_.back().get();
}

// The item is already freed when OnChange runs, so the event gets nullptr.
void TListView::Delete(int index) {
  items_.erase(items_.begin() + index);
  if (handle_) SendMessageW(handle_, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  if (OnChange) OnChange(this, nullptr, TItemChange::ctDelete);
}

void TListView::Clear() {
  items_.clear();
  if (handle_) SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0);
  if (OnChange) OnChange(this, nullptr, TItemChange::ctDelete);
}

int TListView::IndexOf(const TListItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

TListItem* TListView::Selected() const {
  if (handle_) {
    // Searching from -1 returns the first selected item, or -1 when none is selected.
    int i = static_cast<int>(SendMessageW(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return i >= 0 && i < Count() ? Item(i) : nullptr;
  }
  for (auto& it : items_)
    if (it->selected_) return it.get();
  return nullptr;
}

int TListView::SelCount() const {
  if (handle_) return static_cast<int>(SendMessageW(handle_, LVM_GETSELECTEDCOUNT, 0, 0));
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](auto& it) { return it->selected_; }));
}

// A nesting counter: only the outermost Begin/End pair turns redraw off and on. Begin, Begin, End
// leaves redraw off, and the second End repaints the whole view.
void TListView::BeginUpdate() {
  if (updateCount_++ == 0 && handle_) SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateCount_ > 0 && --updateCount_ == 0 && handle_) {
    SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TListView::SetLargeImages(TImageList* images) {
  largeImages_ = images;
  if (handle_)
    SendMessageW(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL,
                 reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TListView::SetColor(TColor c) {
  color_ = c;
  if (handle_) {
    SendMessageW(handle_, LVM_SETBKCOLOR, 0, ColorToRGB(c));
    SendMessageW(handle_, LVM_SETTEXTBKCOLOR, 0, ColorToRGB(c));
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TListView::SetListFontColor(TColor c) {
  textColor_ = c;
  if (handle_) {
    SendMessageW(handle_, LVM_SETTEXTCOLOR, 0, ColorToRGB(c));
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

// x and y are client coordinates. Only a hit on an item's icon, label or state icon counts.
TListItem* TListView::GetItemAt(int x, int y) {
  if (!handle_) return nullptr;
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  int i = static_cast<int>(SendMessageW(handle_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
  if (i < 0 || i >= Count() || !(hi.flags & LVHT_ONITEM)) return nullptr;
  return Item(i);
}

void TListView::SetHint(const std::wstring& h) {
  if (h == hint_) return;
  hint_ = h;
  UpdateHintControl(this);
}

bool TListView::CNNotify(NMHDR* hdr, LRESULT& result) {
  switch (hdr->code) {
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
      if (pushing_ || nm->iItem < 0 || nm->iItem >= Count()) return false;
      TListItem* item = Item(nm->iItem);
      // XOR of the old and new states shows whether the selection bit itself flipped, so
      // focus-only changes raise no OnSelectItem.
      if ((nm->uChanged & LVIF_STATE) && ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED)) {
        item->selected_ = (nm->uNewState & LVIS_SELECTED) != 0;
        if (OnSelectItem) OnSelectItem(this, item, item->selected_);
      }
      if (OnChange) OnChange(this, item, (nm->uChanged & LVIF_STATE) ? TItemChange::ctState : TItemChange::ctText);
      result = 0;
      return true;
    }
    // Returning TRUE cancels label editing, which blocks edits when ReadOnly is set.
    case LVN_BEGINLABELEDITW: result = ReadOnly ? TRUE : FALSE; return true;
    case NM_DBLCLK: DblClick(); return true;
    default: return false;
  }
}

// ------------------------------------------------------------- TToolButton

namespace {
// Hands out ids from 0x7000 to 0x7FFF in turn and goes back to 0x7000 after 0x7FFF, which gives
// 4096 ids before any repeat.
UINT NextButtonCommand() {
  static UINT next = 0x7000;
  UINT id = next;
  next = next >= 0x7FFF ? 0x7000 : next + 1;
  return id;
}
}  // namespace

TToolButton::TToolButton(TToolBar* bar, TToolButtonStyle style, bool grouped)
    : bar_(bar), style_(style), grouped_(grouped), command_(NextButtonCommand()) {
  // The hint is read when it is asked for, so later changes to hint_ show without registering
  // again.
  RegisterCommandHint(command_, [this] { return hint_; });
}

TToolButton::~TToolButton() {
  UnregisterCommandHint(command_);
  if (action_) action_->RemoveClient(this);
}

int TToolButton::Index() const {
  for (int i = 0; i < bar_->ButtonCount(); ++i)
    if (bar_->Buttons(i) == this) return i;
  return -1;
}

// The native button is found by its command id. A separator sends its width instead of an image.
// Enabled, checked and hidden go into one state byte.
void TToolButton::Push() {
  if (!bar_->HandleAllocated()) return;
  HWND h = bar_->Handle();
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof(bi);
  bool sep = style_ == TToolButtonStyle::tbsSeparator;
  bi.dwMask = TBIF_STATE | (sep ? TBIF_SIZE : TBIF_IMAGE);
  bi.iImage = imageIndex_ >= 0 ? imageIndex_ : I_IMAGENONE;
  bi.cx = static_cast<WORD>(width_);
  bi.fsState = static_cast<BYTE>((enabled_ ? TBSTATE_ENABLED : 0) | (down_ ? TBSTATE_CHECKED : 0) |
                                 (visible_ ? 0 : TBSTATE_HIDDEN));
  SendMessageW(h, TB_SETBUTTONINFOW, command_, reinterpret_cast<LPARAM>(&bi));
  bar_->AdjustSize();
}

void TToolButton::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Push();
}

void TToolButton::SetCaption(const std::wstring& v) {
  caption_ = v;
  // Captions are sent only when the bar shows them. Otherwise the caption is stored, and
  // InsertNative uses it when the window is created.
  if (!bar_ || !bar_->handle_ || !bar_->ShowCaptions || style_ == TToolButtonStyle::tbsSeparator) return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_TEXT;
  info.pszText = caption_.data();
  SendMessageW(bar_->handle_, TB_SETBUTTONINFOW, command_, reinterpret_cast<LPARAM>(&info));
  bar_->AdjustSize();
}

void TToolButton::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Push();
}

void TToolButton::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Push();
}

// The user can toggle a check button natively, so its checked state is read back and cached in
// down_.
bool TToolButton::Down() const {
  if (bar_->HandleAllocated() && style_ == TToolButtonStyle::tbsCheck)
    down_ = SendMessageW(const_cast<TToolBar*>(bar_)->Handle(), TB_ISBUTTONCHECKED, command_, 0) != 0;
  return down_;
}

void TToolButton::SetDown(bool v) {
  down_ = v;
  if (bar_->HandleAllocated()) SendMessageW(bar_->Handle(), TB_CHECKBUTTON, command_, v);
}

void TToolButton::SetAction(TAction* a) {
  if (action_) action_->RemoveClient(this);
  action_ = a;
  if (a) {
    a->AddClient(this);
    ActionChanged();
  }
}

// The button keeps its own image when the action has none (-1). down_ follows Checked only for
// check buttons.
void TToolButton::ActionChanged() {
  if (!action_) return;
  hint_ = action_->Hint();
  caption_ = action_->Caption();
  if (action_->ImageIndex() >= 0) imageIndex_ = action_->ImageIndex();
  enabled_ = action_->Enabled();
  visible_ = action_->Visible();
  if (style_ == TToolButtonStyle::tbsCheck) down_ = action_->Checked();
  Push();
}

// With an action, Execute decides what happens. Without one, a disabled button ignores the click.
void TToolButton::Click() {
  if (action_) {
    action_->Execute();
    return;
  }
  if (!enabled_) return;
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------- TToolBar

TToolBar::TToolBar() {
  height_ = 26;
  width_ = 100;
}

TToolBar::~TToolBar() { buttons_.clear(); }

void TToolBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = TOOLBARCLASSNAMEW;
  p.OwnClass = false;
  p.Style =
      WS_CHILD | WS_CLIPCHILDREN | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS;
}

void TToolBar::CreateWnd() {
  // The size must be sent before any button is added. DRAWDDARROWS gives drop-down buttons a
  // separate arrow part.
  SendMessageW(handle_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(handle_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  if (images_) {
    SendMessageW(handle_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
    // Disabled buttons show the greyed form of their picture.
    SendMessageW(handle_, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->DisabledHandle()));
  }
  for (int i = 0; i < ButtonCount(); ++i) InsertNative(i);
  AdjustSize();
}

void TToolBar::InsertNative(int index) {
  TToolButton* b = Buttons(index);
  TBBUTTON tb{};
  tb.idCommand = static_cast<int>(b->command_);
  tb.fsState = static_cast<BYTE>((b->enabled_ ? TBSTATE_ENABLED : 0) | (b->down_ ? TBSTATE_CHECKED : 0) |
                                 (b->visible_ ? 0 : TBSTATE_HIDDEN));
  switch (b->style_) {
    case TToolButtonStyle::tbsButton: tb.fsStyle = TBSTYLE_BUTTON; break;
    case TToolButtonStyle::tbsCheck: tb.fsStyle = TBSTYLE_CHECK | (b->grouped_ ? TBSTYLE_GROUP : 0); break;
    case TToolButtonStyle::tbsDropDown: tb.fsStyle = TBSTYLE_DROPDOWN; break;
    case TToolButtonStyle::tbsSeparator: tb.fsStyle = TBSTYLE_SEP; break;
  }
  // For a separator, the toolbar reads iBitmap as its width in pixels.
  tb.iBitmap =
      b->style_ == TToolButtonStyle::tbsSeparator ? b->width_ : (b->imageIndex_ >= 0 ? b->imageIndex_ : I_IMAGENONE);
  tb.iString = -1;
  // With captions shown, the text goes under the picture (the bar keeps its own copy).
  if (ShowCaptions && b->style_ != TToolButtonStyle::tbsSeparator && !b->caption_.empty())
    tb.iString = reinterpret_cast<INT_PTR>(b->caption_.c_str());
  SendMessageW(handle_, TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tb));
}

TToolButton* TToolBar::AddButton(TToolButtonStyle style, bool grouped) {
  buttons_.push_back(std::unique_ptr<TToolButton>(new TToolButton(this, style, grouped)));
  if (handle_) {
    InsertNative(ButtonCount() - 1);
    AdjustSize();
  }
  return buttons_.back().get();
}

TToolButton* TToolBar::AddSeparator(int width) {
  buttons_.push_back(std::unique_ptr<TToolButton>(new TToolButton(this, TToolButtonStyle::tbsSeparator, false)));
  buttons_.back()->width_ = width;
  if (handle_) {
    InsertNative(ButtonCount() - 1);
    AdjustSize();
  }
  return buttons_.back().get();
}

// A separator as wide as the control reserves the space, and AdjustSize moves the control over
// that space.
TToolButton* TToolBar::AddControl(TWinControl* control) {
  TToolButton* b = AddSeparator(control->Width());
  b->Control = control;
  control->SetParent(this);
  AdjustSize();
  return b;
}

void TToolBar::SetImages(TImageList* images) {
  images_ = images;
  if (handle_) {
    SendMessageW(handle_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
    SendMessageW(handle_, TB_SETDISABLEDIMAGELIST, 0,
                 reinterpret_cast<LPARAM>(images ? images->DisabledHandle() : nullptr));
    AdjustSize();
  }
}

// After TB_AUTOSIZE, the bar is sized to the extent of its visible buttons, with a height of at
// least 22. Each embedded control is centred vertically in its slot. For example, a slot from 0 to
// 22 with an 18-high control puts its top at 2. A bar with no visible button keeps its bounds.
void TToolBar::AdjustSize() {
  if (!handle_) return;
  SendMessageW(handle_, TB_AUTOSIZE, 0, 0);
  int right = 0, bottom = 0;
  for (int i = 0; i < ButtonCount(); ++i) {
    TToolButton* b = Buttons(i);
    RECT r{};
    if (!b->visible_ || !SendMessageW(handle_, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)))
      continue;
    right = std::max(right, static_cast<int>(r.right));
    bottom = std::max(bottom, static_cast<int>(r.bottom));
    if (b->Control) {
      int h = b->Control->Height();
      b->Control->SetBounds(r.left, r.top + std::max(0, static_cast<int>(r.bottom - r.top) - h) / 2, r.right - r.left,
                            h);
    }
  }
  if (right > 0) SetBounds(left_, top_, right, std::max(bottom, 22));
}

bool TToolBar::CNCommand(WORD, WORD id) {
  for (auto& b : buttons_) {
    if (b->command_ == id) {
      // For check buttons, Down() is called first to read the new checked state into down_ before
      // the click handlers see it.
      if (b->style_ == TToolButtonStyle::tbsCheck) b->Down();
      b->Click();
      return true;
    }
  }
  return false;
}

bool TToolBar::CNNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->code == TBN_DROPDOWN) {
    auto* nm = reinterpret_cast<NMTOOLBARW*>(hdr);
    for (auto& b : buttons_) {
      if (static_cast<int>(b->command_) == nm->iItem && b->DropdownMenu) {
        RECT r;
        // TB_GETRECT takes the command id. The menu opens under the button's bottom-left corner,
        // converted to screen coordinates.
        SendMessageW(handle_, TB_GETRECT, b->command_, reinterpret_cast<LPARAM>(&r));
        POINT p{r.left, r.bottom};
        ::ClientToScreen(handle_, &p);
        b->DropdownMenu->Popup(p.x, p.y);
        result = TBDDRET_DEFAULT;
        return true;
      }
    }
  }
  return false;
}

void TToolBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  POINT p{x, y};
  // TB_HITTEST returns a negative value when the point is not on a button, so only real buttons
  // get OnMouseDown.
  int i = static_cast<int>(SendMessageW(handle_, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
  if (i >= 0 && i < ButtonCount()) {
    TToolButton* b = Buttons(i);
    if (b->OnMouseDown) b->OnMouseDown(b, button, shift, x, y);
  }
}

// ------------------------------------------------------------- TControlBar

TControlBar::TControlBar() {
  align_ = TAlign::alTop;
  height_ = 30;
}

void TControlBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"TControlBar";
}

void TControlBar::ArrangeBands() {
  // The flag makes a call made while bands are being moved return at once.
  if (arranging_) return;
  arranging_ = true;
  std::vector<TControl*> bands;
  for (TControl* c : controls_)
    if (c->Visible()) bands.push_back(c);
  // Bands are placed row by row, then left to right, so earlier bands keep their places and later
  // ones move around them. For example, with a limit of 200 and a placed band at 0..120, a
  // 100-wide band at (0,0) would need 220. It moves under the placed band to y = 30 when that band
  // is 30 high.
  std::stable_sort(bands.begin(), bands.end(), [](TControl* a, TControl* b) {
    return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
  });
  // Without a window the limit is 0, so bands only move right and never wrap.
  const int limit = handle_ ? ClientWidth() : 0;
  std::vector<RECT> placed;
  for (TControl* c : bands) {
    const int w = c->Width(), h = c->Height();
    int x = std::max(0, c->Left()), y = std::max(0, c->Top());
    // Each step moves right or down past one placed band, so this ends.
    for (size_t step = 0; step <= placed.size() * placed.size() + 1; ++step) {
      const RECT r{x, y, x + w, y + h};
      const RECT* hit = nullptr;
      for (const RECT& p : placed) {
        RECT both;
        if (IntersectRect(&both, &r, &p)) {
          hit = &p;
          break;
        }
      }
      if (!hit) break;
      if (limit > 0 && hit->right + w > limit && hit->right > 0) {
        y = hit->bottom;  // no room on this row: under the band in the way
      } else {
        x = hit->right;
      }
    }
    if (x != c->Left() || y != c->Top()) c->SetBounds(x, y, w, h);
    placed.push_back(RECT{x, y, x + w, y + h});
  }
  arranging_ = false;
}

// The bar's height becomes the lowest visible band's bottom plus 2, and it is left alone when
// there is no visible band.
void TControlBar::AutoSize() {
  ArrangeBands();
  int bottom = 0;
  for (TControl* c : controls_)
    if (c->Visible()) bottom = std::max(bottom, c->Top() + c->Height());
  if (bottom > 0 && bottom + 2 != height_) SetHeight(bottom + 2);
}

// -------------------------------------------------------------- TTabControl

TTabControl::TTabControl() {
  width_ = 289;
  height_ = 193;
}

void TTabControl::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = WC_TABCONTROLW;
  p.OwnClass = false;
  p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
  // WS_EX_CONTROLPARENT lets dialog navigation tab into the controls on the pages.
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

void TTabControl::CreateWnd() {
  for (size_t i = 0; i < tabs_.size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(tabs_[i].c_str());
    SendMessageW(handle_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  if (tabIndex_ >= 0) SendMessageW(handle_, TCM_SETCURSEL, static_cast<WPARAM>(tabIndex_), 0);
}

void TTabControl::AddTab(const std::wstring& caption) {
  tabs_.push_back(caption);
  if (handle_) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(tabs_.back().c_str());
    SendMessageW(handle_, TCM_INSERTITEMW, tabs_.size() - 1, reinterpret_cast<LPARAM>(&item));
  }
  // The first tab added selects itself, which raises Changed.
  if (tabIndex_ < 0) SetTabIndex(0);
}

void TTabControl::SetTabIndex(int i) {
  // Ignores an unchanged index or one outside -1 to TabCount()-1. -1 clears the selection.
  if (i < -1 || i >= TabCount() || i == tabIndex_) return;
  tabIndex_ = i;
  if (handle_) SendMessageW(handle_, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
  Changed();
}

void TTabControl::Changed() {
  if (OnChange) OnChange(this);
}

// TCM_ADJUSTRECT with FALSE shrinks the client rectangle to the page area under the tabs. Handle()
// creates the window if needed.
RECT TTabControl::DisplayRect() {
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

bool TTabControl::CNNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->code != TCN_SELCHANGE) return false;
  const int i = static_cast<int>(SendMessageW(handle_, TCM_GETCURSEL, 0, 0));
  if (i != tabIndex_) {
    tabIndex_ = i;
    Changed();
  }
  result = 0;
  return true;
}

// ------------------------------------------------------------- TPageControl

TPageControl::TPageControl() = default;
TPageControl::~TPageControl() = default;

// The new page stays hidden until its tab is selected.
TPanel* TPageControl::AddPage(const std::wstring& caption) {
  auto page = std::make_unique<TPanel>();
  page->SetParent(this);
  page->SetVisible(false);
  pages_.push_back(std::move(page));
  AddTab(caption);  // the first tab selects itself and shows its page
  PlacePages();
  return pages_.back().get();
}

void TPageControl::PlacePages() {
  if (pages_.empty()) return;
  const RECT r = DisplayRect();
  // Every page gets the same display rectangle. Only visibility tells them apart.
  for (auto& p : pages_) p->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TPageControl::BoundsChanged() {
  if (HandleAllocated()) PlacePages();
}

void TPageControl::Changed() {
  // Pages are switched before OnChange, so handlers see the new page already shown.
  for (int i = 0; i < PageCount(); ++i) pages_[static_cast<size_t>(i)]->SetVisible(i == TabIndex());
  TTabControl::Changed();
}

// ------------------------------------------------------------------ THotKey

namespace {
// Keys the hot-key control names only with the extended flag (else it shows
// the keypad's names).
bool IsExtendedKey(WORD vk) {
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE ||
         vk == VK_NUMLOCK || vk == VK_SNAPSHOT || vk == VK_CANCEL || (vk >= VK_LWIN && vk <= VK_APPS);
}
}  // namespace

// The hot-key value keeps the key in the low byte and the HOTKEYF_ flags in the high byte.
// HOTKEYF_EXT is dropped. For example, Ctrl+F5 gives VK_F5 | scCtrl, and a value with key 0 gives
// 0.
TShortCut HotKeyToShortCut(WORD hotKey) {
  const WORD vk = LOBYTE(hotKey), mods = HIBYTE(hotKey);
  if (vk == 0) return 0;
  WORD sc = vk;
  if (mods & HOTKEYF_SHIFT) sc |= scShift;
  if (mods & HOTKEYF_CONTROL) sc |= scCtrl;
  if (mods & HOTKEYF_ALT) sc |= scAlt;
  return static_cast<TShortCut>(sc);
}

WORD ShortCutToHotKey(TShortCut shortCut) {
  const WORD vk = static_cast<WORD>(shortCut & 0xFF);
  if (vk == 0) return 0;
  WORD mods = 0;
  if (shortCut & scShift) mods |= HOTKEYF_SHIFT;
  if (shortCut & scCtrl) mods |= HOTKEYF_CONTROL;
  if (shortCut & scAlt) mods |= HOTKEYF_ALT;
  // Adds the extended flag that IsExtendedKey asks for, so the control shows the right key name.
  if (IsExtendedKey(vk)) mods |= HOTKEYF_EXT;
  return MAKEWORD(vk, mods);
}

THotKey::THotKey() {
  width_ = 121;
  height_ = 21;
}

void THotKey::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = HOTKEY_CLASSW;
  p.OwnClass = false;
  p.Style = WS_CHILD | WS_TABSTOP;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void THotKey::CreateWnd() {
  PushRules();
  SendMessageW(handle_, HKM_SETHOTKEY, ShortCutToHotKey(value_), 0);
}

void THotKey::PushRules() {
  if (!handle_) return;
  // Each modifier combination is marked invalid and replaced by no modifiers, so only a plain key
  // can be typed. Otherwise every combination is allowed.
  if (noModifiers_)
    SendMessageW(handle_, HKM_SETRULES, HKCOMB_A | HKCOMB_C | HKCOMB_CA | HKCOMB_S | HKCOMB_SA | HKCOMB_SC | HKCOMB_SCA,
                 MAKELPARAM(0, 0));
  else
    SendMessageW(handle_, HKM_SETRULES, 0, 0);
}

void THotKey::SetNoModifiers(bool v) {
  noModifiers_ = v;
  PushRules();
}

// With a window, the native value is read, reduced to the key alone when modifiers are off, and
// cached in value_.
TShortCut THotKey::HotKey() {
  if (handle_) {
    TShortCut sc = HotKeyToShortCut(static_cast<WORD>(SendMessageW(handle_, HKM_GETHOTKEY, 0, 0)));
    if (noModifiers_) sc = static_cast<TShortCut>(sc & 0xFF);
    value_ = sc;
  }
  return value_;
}

void THotKey::SetHotKey(TShortCut sc) {
  if (noModifiers_) sc = static_cast<TShortCut>(sc & 0xFF);
  // The value is compared before it is stored, so OnChange runs only on a real change.
  const bool changed = sc != HotKey();
  value_ = sc;
  if (handle_) SendMessageW(handle_, HKM_SETHOTKEY, ShortCutToHotKey(sc), 0);
  if (changed && OnChange) OnChange(this);
}

bool THotKey::CNCommand(WORD code, WORD) {
  if (code != EN_CHANGE) return false;
  const TShortCut old = value_;
  // Compares the cached value before and after reading the control, so an edit that ends on the
  // same key raises no OnChange.
  if (HotKey() != old && OnChange) OnChange(this);
  return true;
}
