#include "import/dialogs/Thumbnails.h"

#include <shellapi.h>

#include <cwctype>
#include <memory>
#include <vector>

#include "import/dialogs/Thumbnail.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/Paths.h"

namespace {
// Dst := Src (24 bits) shrunk by K.
void Reduce24(TBitmap& src, int k, TBitmap& dst) {
  const int sw = src.Width(), sh = src.Height();
  dst.SetSize(thumb::ReducedSide(sw, k), thumb::ReducedSide(sh, k));
  const ptrdiff_t srcStride =
      sh > 1 ? static_cast<uint8_t*>(src.ScanLine(1)) - static_cast<uint8_t*>(src.ScanLine(0)) : 0;
  const ptrdiff_t dstStride =
      dst.Height() > 1 ? static_cast<uint8_t*>(dst.ScanLine(1)) - static_cast<uint8_t*>(dst.ScanLine(0)) : 0;
  thumb::ReduceRows24(static_cast<const uint8_t*>(src.ScanLine(0)), srcStride, sw, sh, k,
                      static_cast<uint8_t*>(dst.ScanLine(0)), dstStride);
  dst.Changed();
}

void Reduce(TBitmap& bitmap, int k) {
  if (bitmap.Empty()) return;
  TBitmap copy;
  copy.Assign(&bitmap);
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Reduce24(copy, k, bitmap);
}
}  // namespace

void ReduceHalf(TBitmap& bitmap) { Reduce(bitmap, 2); }
void ReduceQuarter(TBitmap& bitmap) { Reduce(bitmap, 4); }
void ReduceEighth(TBitmap& bitmap) { Reduce(bitmap, 8); }

void DrawThumbnail(TBitmap& bitmap, TPicture& picture, RECT& r) {
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.SetStyle(TBrushStyle::bsSolid);
  canvas.Brush.SetColor(clWhite);
  canvas.FillRect(RECT{0, 0, bitmap.Width(), bitmap.Height()});
  r = RECT{0, 0, 0, 0};
  TGraphic* source = picture.Graphic();
  if (!source || source->Empty()) return;
  const int boxW = bitmap.Width(), boxH = bitmap.Height();
  if (boxW <= 0 || boxH <= 0) return;

  // Every picture is reduced by averaging: by the box filters first, then by
  // the bitmap's own averaging stretch. JPEG pictures are decoded at a
  // reduced scale instead, and draw themselves averaged.
  std::unique_ptr<TGraphic> work;
  const int factor = thumb::ReduceFactor(source->Width(), boxW);
  auto* sourceBmp = dynamic_cast<TBitmap*>(source);
  if (sourceBmp && factor >= 2 && sourceBmp->PixelFormat() == TPixelFormat::pf24bit) {
    // A true-colour bitmap is shrunk straight from its own rows: no copy of
    // the full-size picture is made.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(TPixelFormat::pf24bit);
    Reduce24(*sourceBmp, factor, *bmp);
    work = std::move(bmp);
  } else if (sourceBmp) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->Assign(sourceBmp);
    if (factor >= 2) {
      Reduce(*bmp, factor);
    } else if (bmp->PixelFormat() != TPixelFormat::pf1bit && bmp->PixelFormat() != TPixelFormat::pf4bit &&
               bmp->PixelFormat() != TPixelFormat::pf8bit && bmp->PixelFormat() != TPixelFormat::pf24bit &&
               bmp->PixelFormat() != TPixelFormat::pf32bit) {
      // The averaging stretch reads colour tables, 24 and 32 bits.
      bmp->SetPixelFormat(TPixelFormat::pf24bit);
    }
    work = std::move(bmp);
  } else if (auto* jpg = dynamic_cast<TJPEGImage*>(source)) {
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(jpg);
    if (factor == 8)
      copy->SetScale(TJPEGScale::jsEighth);
    else if (factor == 4)
      copy->SetScale(TJPEGScale::jsQuarter);
    else if (factor == 2)
      copy->SetScale(TJPEGScale::jsHalf);
    work = std::move(copy);
  } else {
    // Any other picture (an icon, a GIF or PCX picture, a plug-in's) draws
    // itself at its own size onto white, transparent parts included, and
    // that bitmap is reduced like any other: drawn reduced, such pictures
    // pick pixels, which shows a fine pattern as a random dotting. Drawing
    // reads the picture; no copy of it is made.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(TPixelFormat::pf24bit);
    bmp->SetSize(source->Width(), source->Height());
    bmp->Canvas().Brush.SetColor(clWhite);
    bmp->Canvas().FillRect(RECT{0, 0, bmp->Width(), bmp->Height()});
    bmp->Canvas().Draw(0, 0, *source);
    if (factor >= 2) {
      auto reduced = std::make_unique<TBitmap>();
      reduced->SetPixelFormat(TPixelFormat::pf24bit);
      Reduce24(*bmp, factor, *reduced);
      bmp = std::move(reduced);
    }
    work = std::move(bmp);
  }
  const thumb::TRectI fit = thumb::FitRect(work->Width(), work->Height(), boxW, boxH);
  r = RECT{fit.Left, fit.Top, fit.Right, fit.Bottom};
  canvas.StretchDraw(r, *work);
}

void LoadPictureFile(TPicture& picture, const std::wstring& path) {
  std::wstring ext = rtl::ExtractFileExt(path);
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  if (ext == L"rle" && !TPicture::FindFileFormat(ext)) {
    // The program's run-length coded BMP files: no picture class is
    // registered for their extension, and the bitmap reads them.
    picture.Bitmap().LoadFromFile(path);
    return;
  }
  picture.LoadFromFile(path);
}

void GetWorkAreaRect(RECT& r) {
  r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  APPBARDATA abd{};
  abd.cbSize = sizeof(abd);
  const bool known = SHAppBarMessage(ABM_GETTASKBARPOS, &abd) != 0;
  const RECT tb = abd.rc;
  const int tbw = tb.right - tb.left, tbh = tb.bottom - tb.top;
  if (!known || tbw <= 0 || tbh <= 0) {
    // No task bar the shell knows of: the system's own work area.
    RECT wa{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0) && wa.right > wa.left && wa.bottom > wa.top) r = wa;
    return;
  }
  if (tbh >= tbw) {
    if (tb.left > 3)
      r.right -= tbw;
    else
      r.left = tbw;
  } else {
    if (tb.top > 3)
      r.bottom -= tbh;
    else
      r.top = tbh;
  }
}

int TPreviewForm::CascadeCount = 0;

TPreviewForm::TPreviewForm(TForm* owner) : TForm(owner, L"TPreviewForm") {
  SetCaption(L"Browse");
  ScrollBox.SetParent(this);
  ScrollBox.SetAlign(TAlign::alClient);
  ScrollBox.SetColor(clBlack);
  Image.SetParent(&ScrollBox);
  Image.SetCursor(TCursor::crCross);
  Image.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
    Dragging = true;
    DragX = x;
    DragY = y;
  };
  Image.OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    if (!Dragging) return;
    ScrollBox.SetHorzPosition(ScrollBox.HorzPosition() + DragX - x);
    ScrollBox.SetVertPosition(ScrollBox.VertPosition() + DragY - y);
  };
  Image.OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { Dragging = false; };
  OnResize = [this](TObject*) { PlaceImage(); };
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
}

void TPreviewForm::PlaceImage() {
  const int sw = ScrollBox.ClientWidth(), sh = ScrollBox.ClientHeight();
  const int iw = Image.Width(), ih = Image.Height();
  const int left = iw <= sw ? (sw - iw) / 2 : 0;
  const int top = ih <= sh ? (sh - ih) / 2 : 0;
  Image.SetBounds(left - (iw <= sw ? 0 : ScrollBox.HorzPosition()), top - (ih <= sh ? 0 : ScrollBox.VertPosition()), iw,
                  ih);
}

namespace {
std::wstring UpperFileName(const std::wstring& path) {
  std::wstring name = rtl::ExtractFileName(path);
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}
}  // namespace

void TPreviewForm::ShowPicture(TPicture& picture, const std::wstring& fileName) {
  const int pw = picture.Width(), ph = picture.Height();
  TBitmap& bmp = Image.Picture().Bitmap();
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(std::max(pw, 1), std::max(ph, 1));
  if (picture.Graphic()) bmp.Canvas().Draw(0, 0, *picture.Graphic());
  Image.SetBounds(0, 0, bmp.Width(), bmp.Height());
  SetCaption(UpperFileName(fileName) + L" (" + std::to_wstring(pw) + L"x" + std::to_wstring(ph) + L")");

  int w = bmp.Width(), h = bmp.Height();
  const int n = CascadeCount;
  int top = GetSystemMetrics(SM_CYCAPTION) * ((n % 7) - ((n / 7) % 2)) + 110;
  int left = GetSystemMetrics(SM_CXICON) * (n / 7) + GetSystemMetrics(SM_CXICON) * (n % 7) + 66;
  RECT wa;
  GetWorkAreaRect(wa);
  if (top + h > wa.bottom - wa.top) {
    top = 0;
    h = wa.bottom - wa.top;
  }
  if (left + w > wa.right - wa.left) {
    left = 0;
    w = wa.right - wa.left;
  }
  SetBounds(left, top, Width(), Height());
  SetClientSize(w, h);
  ++CascadeCount;
  Show();
  PlaceImage();
}

TPreviewForm* TOwnedPreviews::Create(TForm* owner) {
  auto* form = new TPreviewForm(owner);
  forms_.push_back(form);
  form->OnDestroy = [this, form](TObject*) { std::erase(forms_, form); };
  return form;
}

void TOwnedPreviews::CloseAll() {
  std::vector<TPreviewForm*> forms;
  forms.swap(forms_);
  for (TPreviewForm* f : forms) {
    f->OnDestroy = nullptr;
    delete f;
  }
}
