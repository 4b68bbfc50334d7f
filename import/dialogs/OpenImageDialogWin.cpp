/*
 * Extends the system open dialog with a preview panel placed in its hook window. DoShow builds the
 * panel controls each time the dialog appears, and Execute destroys them after it closes. panel_
 * is therefore set only while the dialog is on screen, and every handler checks it. Selection
 * changes and the preview switch call UpdatePreview, which loads the file into Picture and
 * refreshes the texts and thumbnail. Browse and Details use that Picture. Catalog can end the
 * dialog itself by storing the picked files and posting WM_CLOSE.
 */
#include "import/dialogs/OpenImageDialog.h"

#include <windows.h>
#include <commdlg.h>

#include "import/dialogs/CatalogForm.h"
#include "import/dialogs/DialogText.h"
#include "import/dialogs/Thumbnails.h"
#include "lib/gfx/Jpeg.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

namespace {
constexpr int kPlaceholderId = 1119;  // stc32: where the standard controls go

// A control whose face is painted by its owner (a window of its own, so that
// it paints inside the group box, which does not paint windowless children).
class TPaintBox : public TWinControl {
 public:
  std::function<void(HDC dc, int w, int h)> OnPaint;

 protected:
  void PaintWindow(HDC dc) override {
    // The handler gets the control's current size, so it paints the whole face.
    if (OnPaint) OnPaint(dc, Width(), Height());
  }
};
}  // namespace

// Each parent is declared before its children, so members are destroyed children first.
struct TOpenImageDialog::TPanelControls {
  TWinControl Host;  // the hook's child window of the common dialog (not ours)
  TPanel EnhContainer;
  TGroupBox PreviewContainer;
  TLabel ImageInfoLabel1, ImageInfoLabel2;
  TPaintBox PaintBox;
  TButton DetailsButton;
  TCheckBox PrevewSwitch;
  TButton HelpButton, BrowseButton, CatalogButton;
};

void ImageInfoTexts(TPicture& picture, std::wstring& sizeText, std::wstring& depthText) {
  // A 640 by 480 24-bit DIB gives "Width:640  Height:480" and "24 Bit Per Pixel (16Milion
  // Colors)"; a 32 by 8 picture pads to "Width: 32  Height:  8".
  sizeText = L"Width:" + picdlg::FormatIntWidth(picture.Width(), 3) + L"  Height:" +
             picdlg::FormatIntWidth(picture.Height(), 3);
  // A device-dependent bitmap, or a graphic that is neither a bitmap nor a JPEG, keeps depth 0 and
  // gives no depth text.
  int depth = 0;
  const wchar_t* colors = L"";
  if (auto* bmp = dynamic_cast<TBitmap*>(picture.Graphic())) {
    if (bmp->HandleType() == TBitmapHandleType::bmDIB) {
      switch (bmp->PixelFormat()) {
        case TPixelFormat::pf1bit: depth = 1, colors = L"2"; break;
        case TPixelFormat::pf4bit: depth = 4, colors = L"16"; break;
        case TPixelFormat::pf8bit: depth = 8, colors = L"256"; break;
        case TPixelFormat::pf15bit: depth = 15, colors = L"32768"; break;
        case TPixelFormat::pf16bit: depth = 16, colors = L"65536"; break;
        case TPixelFormat::pf24bit: depth = 24, colors = L"16Milion"; break;
        case TPixelFormat::pf32bit: depth = 32, colors = L"16Milion"; break;
        default: break;
      }
    }
  } else if (auto* jpg = dynamic_cast<TJPEGImage*>(picture.Graphic())) {
    // A JPEG not set to 24 bits is reported as 8 bits and 256 colours.
    if (jpg->PixelFormat() == TJPEGPixelFormat::jf24Bit)
      depth = 24, colors = L"16Milion";
    else
      depth = 8, colors = L"256";
  }
  depthText = depth ? std::to_wstring(depth) + L" Bit Per Pixel (" + colors + L" Colors)" : std::wstring();
}

TOpenImageDialog::TOpenImageDialog() {
  // Allows several picks only when the dialog does, and leaves Files untouched when cancelled.
  RunCatalog = [](TOpenImageDialog& dialog, const std::wstring& folder, std::vector<std::wstring>& files) {
    TCatalogForm catalog(nullptr);
    catalog.ImageCatalog->MultiSelect = dialog.MultiSelect;
    if (!catalog.Execute(folder)) return false;
    files = catalog.SelectedFiles;
    return true;
  };
}
TOpenImageDialog::~TOpenImageDialog() = default;

bool TOpenImageDialog::Execute() {
  // A new choice every time: an earlier catalog pick must not come back.
  Catalog = false;
  Files.clear();
  // The ENHDLG2 resource becomes the template when the module holds one; otherwise the template is
  // empty.
  Template = FindResourceW(GetModuleHandleW(nullptr), L"ENHDLG2", MAKEINTRESOURCEW(5)) ? L"ENHDLG2" : L"";
  bool result = false;
  try {
    result = TOpenDialog::Execute();
  } catch (...) {
    panel_.reset();
    throw;
  }
  // The panel is destroyed on every exit, so InfoText1 and InfoText2 are empty once Execute has
  // returned.
  panel_.reset();
  return result;
}

std::wstring TOpenImageDialog::InfoText1() const { return panel_ ? panel_->ImageInfoLabel1.Caption() : L""; }
std::wstring TOpenImageDialog::InfoText2() const { return panel_ ? panel_->ImageInfoLabel2.Caption() : L""; }

void TOpenImageDialog::DoShow() {
  panel_ = std::make_unique<TPanelControls>();
  TPanelControls& p = *panel_;
  p.Host.AttachHandle(nullptr, Handle());
  RECT r;
  GetClientRect(Handle(), &r);
  if (HWND s = GetDlgItem(Handle(), kPlaceholderId)) {
    RECT sr;
    GetWindowRect(s, &sr);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&sr), 2);
    // The panel's top lies 8 pixels above the placeholder's bottom edge. Without the placeholder,
    // the panel covers the whole client area. MapWindowPoints turns the rect's two corners from
    // screen into client coordinates.
    r.top = sr.bottom - 8;
  }
  p.EnhContainer.SetParent(&p.Host);
  p.EnhContainer.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  p.EnhContainer.SetFontFace(L"ＭＳ Ｐゴシック", 10);
  p.PreviewContainer.SetParent(&p.EnhContainer);
  p.PreviewContainer.SetBounds(10, 10, 324, 110);
  p.PreviewContainer.SetCaption(L"Image information / Preview");
  p.ImageInfoLabel1.SetParent(&p.PreviewContainer);
  p.ImageInfoLabel1.SetBounds(8, 16, 192, 13);
  p.ImageInfoLabel1.SetCaption(L"Unavailable");
  p.ImageInfoLabel2.SetParent(&p.PreviewContainer);
  // Two lines: with the fonts a system may put in the place of the dialog's,
  // the depth text can take more than the width.
  p.ImageInfoLabel2.SetBounds(8, 30, 198, 24);
  p.ImageInfoLabel2.SetCaption(L"");
  p.PaintBox.SetParent(&p.PreviewContainer);
  p.PaintBox.SetBounds(210, 12, 104, 90);
  p.PaintBox.OnPaint = [this](HDC dc, int w, int h) { PaintPreview(dc, w, h); };
  p.DetailsButton.SetParent(&p.PreviewContainer);
  // 8 + 58 = 66, which centres the 75-pixel button under the 192-pixel info label.
  p.DetailsButton.SetBounds(8 + (192 - 75) / 2, 54, 75, 25);
  p.DetailsButton.SetCaption(L"Details...");
  p.DetailsButton.SetEnabled(false);
  p.DetailsButton.OnClick = [this](TObject*) { DetailClick(); };
  p.PrevewSwitch.SetParent(&p.PreviewContainer);
  p.PrevewSwitch.SetBounds(12, 86, 97, 17);
  p.PrevewSwitch.SetCaption(L"&Show Preview");
  p.PrevewSwitch.SetChecked(true);
  p.PrevewSwitch.OnClick = [this](TObject*) { UpdatePreview(); };
  p.HelpButton.SetParent(&p.EnhContainer);
  p.HelpButton.SetBounds(346, 12, 75, 25);
  p.HelpButton.SetCaption(L"&Help");
  p.HelpButton.OnClick = [this](TObject*) {
    if (OnHelpClick) OnHelpClick(*this);
  };
  p.BrowseButton.SetParent(&p.EnhContainer);
  p.BrowseButton.SetBounds(346, 40, 75, 25);
  p.BrowseButton.SetCaption(L"&Browse");
  p.BrowseButton.OnClick = [this](TObject*) { BrowseClick(); };
  p.CatalogButton.SetParent(&p.EnhContainer);
  p.CatalogButton.SetBounds(346, 68, 75, 25);
  p.CatalogButton.SetCaption(L"C&atalog");
  p.CatalogButton.OnClick = [this](TObject*) { CatalogClick(); };
  p.EnhContainer.Handle();
  p.EnhContainer.Show();
  // A reopened dialog starts without the previous run's picture.
  Picture.SetGraphic(nullptr);
  TOpenDialog::DoShow();
}

void TOpenImageDialog::DoSelectionChange() {
  UpdatePreview();
  TOpenDialog::DoSelectionChange();
}

void TOpenImageDialog::UpdatePreview() {
  if (!panel_) return;
  TPanelControls& p = *panel_;
  // Cleared first, so a skipped or failed load never leaves the previous file's picture behind.
  Picture.SetGraphic(nullptr);
  if (!p.PrevewSwitch.Checked()) {
    p.ImageInfoLabel1.SetCaption(L"Unavailable");
    p.ImageInfoLabel2.SetCaption(L"");
    p.PaintBox.Invalidate();
    return;
  }
  const std::wstring name = CurrentFileName();
  WIN32_FILE_ATTRIBUTE_DATA fad{};
  // An empty name, a path that cannot be queried, or a folder counts as unusable.
  bool usable = !name.empty() && GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &fad) &&
                !(fad.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (usable) {
    try {
      LoadPictureFile(Picture, name);
      std::wstring t1, t2;
      ImageInfoTexts(Picture, t1, t2);
      p.ImageInfoLabel1.SetCaption(t1);
      p.ImageInfoLabel2.SetCaption(t2);
      p.DetailsButton.SetEnabled(true);
    } catch (...) {
      Picture.SetGraphic(nullptr);
      usable = false;
    }
  }
  if (!usable) {
    p.ImageInfoLabel1.SetCaption(L"Unavailable");
    p.ImageInfoLabel2.SetCaption(L"");
    p.DetailsButton.SetEnabled(false);
  }
  p.PaintBox.Invalidate();
}

void TOpenImageDialog::PaintPreview(HDC dc, int w, int h) {
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FrameRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The white face and black frame are always drawn. The thumbnail needs a 3-pixel margin on every
  // side and at least one pixel inside it.
  if (!panel_ || !panel_->PrevewSwitch.Checked() || !Picture.Graphic() || w <= 6 || h <= 6) return;
  try {
    TBitmap thumb;
    thumb.SetPixelFormat(TPixelFormat::pf24bit);
    // For the 104 by 90 paint box, the thumbnail is 98 by 84 and is copied to (3, 3).
    thumb.SetSize(w - 6, h - 6);
    RECT r;
    DrawThumbnail(thumb, Picture, r);
    BitBlt(dc, 3, 3, w - 6, h - 6, thumb.Canvas().Handle(), 0, 0, SRCCOPY);
  } catch (...) {
    // A picture that cannot be drawn leaves the empty face.
  }
}

void TOpenImageDialog::BrowseClick() {
  // Without a picture the area is zero and nothing opens. The product is taken in 64 bits so that
  // large sizes cannot overflow int.
  if (static_cast<long long>(Picture.Width()) * Picture.Height() == 0) return;
  TPreviewForm* form = previews_.Create(nullptr);
  try {
    form->ShowPicture(Picture, CurrentFileName());
  } catch (...) {
    // The new form is released before the error goes on.
    form->Release();
    throw;
  }
}

void TOpenImageDialog::DetailClick() {
  // The details window needs the caller's format texts: without a handler
  // to give them, Details does nothing.
  if (!OnDetailClick) return;
  const std::wstring name = CurrentFileName();
  if (name.empty() || !Picture.Graphic()) return;
  TImageInfo info;
  // The handler fills Version and Compression; Fill adds the measured size and the file's data.
  OnDetailClick(info);
  TDetailDlg details(nullptr);
  details.Fill(name, Picture.Width(), Picture.Height(), &info);
  details.ShowModal();
}

void TOpenImageDialog::CatalogClick() {
  // The handler is told first, whether or not the catalog then opens.
  if (OnCatalogClick) OnCatalogClick(*this);
  HWND w = DialogWindow();
  if (!w || !RunCatalog) return;
  if (TakeTurns) ShowWindow(w, SW_HIDE);
  std::vector<std::wstring> picked;
  bool ok = false;
  try {
    // The catalog starts in the folder the dialog shows.
    ok = RunCatalog(*this, picdlg::NormalizeDirPath(CurrentFolder()), picked);
  } catch (...) {
    // Every path that does not close the dialog shows it again, so TakeTurns never leaves an open
    // dialog hidden.
    ShowWindow(w, SW_SHOW);
    throw;
  }
  if (!ok || picked.empty()) {
    ShowWindow(w, SW_SHOW);
    return;
  }
  Files = picked;
  FileName = picked.front();
  Catalog = true;
  // Posted, so the dialog closes after this click handler returns. Files, FileName and Catalog as
  // set above stay for the caller.
  PostMessageW(w, WM_CLOSE, 0, 0);
}

// Returning false passes every message on to the default handling.
bool TOpenImageDialog::HookMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }
