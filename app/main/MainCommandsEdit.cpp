// The main window's commands that copy, paste and convert pictures, and the
// commands that change the store's composition: delete, move, sort, select,
// rename, and the zoom dialog.
#include <windows.h>

#include <algorithm>

#include "app/main/Main.h"
#include "app/settings/Option.h"
#include "capture/RVCaptureRun.h"
#include "filters/RVFilter.h"
#include "app/tools/RenameForm.h"
#include "app/tools/ResizeForm.h"
#include "app/settings/Settings.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/ui/Application.h"

namespace {
std::wstring DepthText(int code) {
  switch (code) {
    case 0: return L"モノクロ";
    case 1: return L"16色";
    case 3: return L"256色";
    case 5: return L"True Color";
    case 6: return L"256色(Harftone)";
    case 7: return L"モノクロ(Harftone)";
    default: return L"";
  }
}

// Case-insensitive, locale-aware order of names.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

// Keeps the list's selection events quiet while a command rearranges items;
// the command runs the selection-change logic once at its end.
class TQuietSelection {
 public:
  explicit TQuietSelection(TListView& list) : list_(list), saved_(std::move(list.OnSelectItem)) {
    list_.OnSelectItem = nullptr;
    list_.BeginUpdate();
  }
  ~TQuietSelection() {
    list_.EndUpdate();
    list_.OnSelectItem = std::move(saved_);
  }

 private:
  TListView& list_;
  TLVSelectItemEvent saved_;
};
}  // namespace

// ---------------------------------------------------------------- new entries

bool TMainForm::AddNewEntry(std::unique_ptr<TDwDIB> image) {
  const int i = Store.Append(
      std::move(image), Settings.Format.SaveDefault,
      [this] {
        SkipExistingNames(SaveFormatExt(Settings.Format.SaveDefault));
        return MakeImageName(Settings.Capture);
      },
      [this] { AdvanceIndexCounter(); });
  if (i < 0) return false;
  AddListItem(i);
  return true;
}

bool TMainForm::AddNewEntry(std::unique_ptr<TDwDIB> image, const std::wstring& name) {
  const int i = Store.Append(std::move(image), Settings.Format.SaveDefault, [&name] { return name; });
  if (i < 0) return false;
  AddListItem(i);
  return true;
}

void TMainForm::EditPasteExecute() {
  if (Store.Full()) return;
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&Clipboard());
  ExpandRunLength(*dib);
  AddNewEntry(std::move(dib));
}

void TMainForm::EditImageListCopyExecute() {
  const int present = Store.Count();
  for (int i = 0; i < present && i < ImageListLView.Count(); ++i) {
    if (!ImageListLView.Item(i)->Selected()) continue;
    if (Store.Full()) break;
    auto dib = std::make_unique<TDwDIB>();
    dib->Assign(Store[i].Image.get());  // shared storage, copied on write
    AddNewEntry(std::move(dib));
  }
}

std::unique_ptr<TDwDIB> CutOut(TDwDIB& source, RECT r) {
  // The cut shares the source's storage until the crop makes its own, so the
  // source stays as it is. The crop works on the stored values: depth, colour
  // table and every pixel's index stay those of the source.
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&source);
  if (!CropPicture(*dib, TMainForm::NormalizeRect(r))) return nullptr;
  return dib;
}

void TMainForm::Copy1Click() {
  int s = SelectedIndex();
  if (s < 0 || s >= Store.Count()) return;
  std::unique_ptr<TDwDIB> dib = CutOut(*Store[s].Image, GetTargetRect(s));
  if (dib) Clipboard().Assign(dib.get());
}

void TMainForm::I3Click() {
  int s = SelectedIndex();
  if (s < 0 || s >= Store.Count() || Store.Full()) return;
  std::unique_ptr<TDwDIB> dib = CutOut(*Store[s].Image, GetTargetRect(s));
  if (dib) AddNewEntry(std::move(dib));
}

void TMainForm::EditCopyExecute() {
  const int s = SelectedIndex();
  for (int i = 0; i < ImageListLView.Count() && i < Store.Count(); ++i) {
    if (!ImageListLView.Item(i)->Selected()) continue;
    if (i == s)
      Copy1Click();
    else
      Clipboard().Assign(Store[i].Image.get());
  }
}

// ---------------------------------------------------------------- colour depth

void TMainForm::ChangeColorDepth(int i, int code) {
  if (i < 0 || i >= Store.Count()) return;
  TPicData& p = Store[i];
  TDwDIB& dib = *p.Image;
  if (code != static_cast<int>(dib.PixelFormat()) || code == 6 || code == 7) p.Saved = 0;
  dib.ConvertQuality = Settings.App.FineConv ? cqHigh : cqLow;
  StatusBar.SetPanelText(0, L"\"" + p.Name + L"\"を" + DepthText(code) + L"に変換しています...");
  ProgressBar1.SetPosition(0);
  ProgressBar1.SetVisible(true);
  dib.OnProgress = ConvertProgress();
  auto finish = [&] {
    ProgressBar1.SetPosition(100);
    ProgressBar1.SetVisible(false);
    dib.ConvertQuality = cqLow;
    dib.OnProgress = nullptr;
    StatusBar.SetPanelText(0, L"");
  };
  try {
    dib.SetPixelFormat(static_cast<TDwPixelFormat>(code));
    UpdateImage(i);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TMainForm::ChangeColorDepthOfSelected(int code) {
  for (int i = 0; i < ImageListLView.Count() && i < Store.Count(); ++i)
    if (ImageListLView.Item(i)->Selected()) ChangeColorDepth(i, code);
  ShowCurrentImage();
}

void TMainForm::ChangeColorDepthOfDisplayed(int code) {
  int s = SelectedIndex();
  if (s < 0) return;
  ChangeColorDepth(s, code);
  ShowCurrentImage();
}

void TMainForm::C3Click() {
  // Opening ticks the item of the displayed picture's pixel format.
  const int s = SelectedIndex();
  const int pf = s >= 0 && s < Store.Count() ? static_cast<int>(Store[s].Image->PixelFormat()) : -1;
  static const int kCodes[4] = {0, 1, 3, 5};  // 白黒, 16色, 256色, True Color
  for (size_t k = 0; k < 4 && k < ColorDepthPictureItems.size(); ++k)
    ColorDepthPictureItems[k]->SetChecked(kCodes[k] == pf);
}

void TMainForm::SetSaveFormatOfSelected(int format) {
  for (int i = 0; i < ImageListLView.Count() && i < Store.Count(); ++i)
    if (ImageListLView.Item(i)->Selected()) Store[i].SaveFormat = static_cast<uint8_t>(format);
  if (ImageListLView.ViewStyle() == TViewStyle::vsReport) RebuildImageList();
}

// ---------------------------------------------------------------- store editing

void TMainForm::FileDeleteExecute() {
  const int selected = ImageListLView.SelCount();
  if (selected <= 0) return;
  if (Settings.App.DeleteWarning && !(Settings.App.DeleteNotWarningWithCtrl && GetKeyState(VK_CONTROL) < 0)) {
    if (MessageDlg(L"選択された" + std::to_wstring(selected) + L"個の画像を削除してよろしいですか？",
                   TMsgDlgType::mtWarning, mbYes | mbNo) != IDYES)
      return;
  }
  int count = 0;
  {
    TQuietSelection quiet(ImageListLView);
    const bool icons = ImageListLView.ViewStyle() == TViewStyle::vsIcon;
    for (int i = std::min(Store.Count(), ImageListLView.Count()) - 1; i >= 0; --i) {
      if (!ImageListLView.Item(i)->Selected()) continue;
      ++count;
      StatusBar.SetPanelText(0, L"\"" + Store[i].Name + L"\"を削除しました");
      StatusBar.Update();
      Store.Remove(i);
      ImageListLView.Delete(i);
      if (icons && i < ImageListImgList.Count()) ImageListImgList.Delete(i);
    }
    for (int i = 0; i < ImageListLView.Count(); ++i) ImageListLView.Item(i)->SetImageIndex(icons ? i : -1);
  }
  StatusBar.SetPanelText(0, std::to_wstring(count) + L"個のイメージが削除されました");
  // The displayed entry may be gone or shifted: show the view afresh.
  SelValid = false;
  DisplayedIndex = -1;
  SelectionChanged();
  ShowCurrentImage();
  StatusBar.SetPanelText(2, L"image: " + std::to_wstring(Store.Count()));
}

void TMainForm::Delete2Click() {
  const int s = SelectedIndex();
  if (s < 0 || s >= Store.Count()) return;
  {
    TQuietSelection quiet(ImageListLView);
    const bool icons = ImageListLView.ViewStyle() == TViewStyle::vsIcon;
    Store.Remove(s);
    ImageListLView.Delete(s);
    if (icons && s < ImageListImgList.Count()) ImageListImgList.Delete(s);
    for (int i = 0; i < ImageListLView.Count(); ++i) ImageListLView.Item(i)->SetImageIndex(icons ? i : -1);
  }
  StatusBar.SetPanelText(0, L"1個のイメージが削除されました");
  SelValid = false;
  DisplayedIndex = -1;
  SelectionChanged();
  ShowCurrentImage();
  StatusBar.SetPanelText(2, L"image: " + std::to_wstring(Store.Count()));
}

void TMainForm::SwapImages(int a, int b) {
  if (a == b) return;
  Store.Swap(a, b);
  TListItem* ia = ImageListLView.Item(a);
  TListItem* ib = ImageListLView.Item(b);
  std::wstring caption = ia->Caption();
  std::vector<std::wstring> subs;
  for (int k = 0; k < ia->SubItemCount(); ++k) subs.push_back(ia->SubItem(k));
  int image = ia->ImageIndex();
  bool selA = ia->Selected(), selB = ib->Selected();
  ia->Assign(*ib);
  ib->SetCaption(caption);
  while (ib->SubItemCount() < static_cast<int>(subs.size())) ib->AddSubItem(L"");
  for (size_t k = 0; k < subs.size(); ++k) ib->SetSubItem(static_cast<int>(k), subs[k]);
  ib->SetImageIndex(image);
  ia->SetSelected(selB);
  ib->SetSelected(selA);
  if (ImageListLView.ViewStyle() == TViewStyle::vsIcon && a < ImageListImgList.Count() && b < ImageListImgList.Count())
    ImageListImgList.Exchange(a, b);
}

void TMainForm::MoveSelected(bool up) {
  if (ImageListLView.SelCount() <= 0) return;
  const int n = std::min(Store.Count(), ImageListLView.Count());
  {
    TQuietSelection quiet(ImageListLView);
    // Each selected entry changes places with its neighbour, in the order of
    // the move, so a block of selected entries moves by one place. A block
    // that starts at the edge turns round by one within itself (entries 0 and
    // 1 moved up change places); a single entry at the edge stays.
    if (up) {
      for (int i = 1; i < n; ++i)
        if (ImageListLView.Item(i)->Selected()) SwapImages(i - 1, i);
    } else {
      for (int i = n - 2; i >= 0; --i)
        if (ImageListLView.Item(i)->Selected()) SwapImages(i, i + 1);
    }
    const bool icons = ImageListLView.ViewStyle() == TViewStyle::vsIcon;
    for (int i = 0; i < n; ++i) ImageListLView.Item(i)->SetImageIndex(icons ? i : -1);
  }
  SelectionChanged();
  ShowCurrentImage();
}

void TMainForm::SortImages(bool ascending) {
  const int n = std::min(Store.Count(), ImageListLView.Count());
  if (n <= 0) return;
  {
    TQuietSelection quiet(ImageListLView);
    std::vector<std::wstring> names;
    for (int i = 0; i < n; ++i) names.push_back(Store[i].Name);
    std::stable_sort(names.begin(), names.end(), NameLess);
    if (!ascending) std::reverse(names.begin(), names.end());
    for (int p = 0; p < n; ++p) {
      for (int q = p; q < n; ++q) {
        if (Store[q].Name == names[static_cast<size_t>(p)]) {
          SwapImages(p, q);
          break;
        }
      }
    }
    const bool icons = ImageListLView.ViewStyle() == TViewStyle::vsIcon;
    for (int i = 0; i < n; ++i) ImageListLView.Item(i)->SetImageIndex(icons ? i : -1);
  }
  SelectionChanged();
  ShowCurrentImage();
}

void TMainForm::SelectAll(bool select) {
  {
    TQuietSelection quiet(ImageListLView);
    for (int i = 0; i < ImageListLView.Count(); ++i) ImageListLView.Item(i)->SetSelected(select);
  }
  SelectionChanged();
}

void TMainForm::FileRenameExecute() {
  std::vector<int> sel;
  for (int i = 0; i < ImageListLView.Count() && i < Store.Count(); ++i)
    if (ImageListLView.Item(i)->Selected()) sel.push_back(i);
  if (sel.empty()) return;
  TRenameForm dlg(this);
  const int n = static_cast<int>(sel.size());
  for (int k = 0; k < n; ++k) {
    const int i = sel[static_cast<size_t>(k)];
    dlg.LabeledEdit1.SetText(Store[i].Name);
    dlg.LabeledEdit2.SetText(Store[i].Name);
    dlg.Label1.SetCaption(std::to_wstring(k + 1) + L" / " + std::to_wstring(n));
    const int result = dlg.ShowModal();
    if (result == 1) {
      Store[i].Name = dlg.LabeledEdit2.Text();
      UpdateImage(i);
    } else if (result == mrCancel) {
      break;
    }
  }
}

void TMainForm::ImageNameEditChange() {
  const std::wstring text = ImageNameEdit.Text();
  // Only the characters count here: the base name is a part of each name
  // ("COM" becomes "COM1"); a whole name that Windows keeps for a device is
  // refused where the file is saved.
  if (rvfmt::IsNameTextSafe(text)) {
    Settings.Capture.SaveName = text;
    acceptedImageName_ = text;
  } else {
    // The base name goes into every automatic file name: a character that no
    // file name can hold is refused, and the box shows the last good name again.
    Settings.Capture.SaveName = acceptedImageName_;
    ImageNameEdit.SetText(acceptedImageName_);
    ImageNameEdit.SetCaretToEnd();
    ShowMessage(UnusableImageNameText());
  }
  // An open options dialog shows the same name, so that its OK or Apply does
  // not write an older name back over it.
  if (PagesDlg) PagesDlg->Edit2.SetText(Settings.Capture.SaveName);
}

void TMainForm::ShowZoomDialog(int tag) {
  if (!ResizFrm) ResizFrm = new TResizFrm(this);
  std::unique_ptr<TResizFrm> owner(ResizFrm);
  int s = SelectedIndex();
  ResizFrm->SpinEdit1.SetValue(s >= 0 && s < Store.Count() ? Store[s].Scale : 100);
  ResizFrm->SpinTag = tag;
  ResizFrm->ShowModal();
}
