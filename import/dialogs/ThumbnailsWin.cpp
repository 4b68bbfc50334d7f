#include "import/dialogs/Thumbnails.h"

#include <shellapi.h>

#include <cwctype>
#include <memory>
#include <vector>

#include "import/dialogs/Thumbnail.h"
#include "lib/gfx/Icon.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/Paths.h"

namespace {
// Dst := Src (24 bits) shrunk by K.
void Reduce24(TBitmap& src, int k, TBitmap& dst) {
  const int sw = src.Width(), sh = src.Height();
  dst.SetSize(thumb::ReducedSide(sw, k), thumb::ReducedSide(sh, k));
  const ptrdiff_t srcStride = sh > 1 ? static_cast<uint8_t*>(src.ScanLine(1)) - static_cast<uint8_t*>(src.ScanLine(0)) : 0;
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

  std::unique_ptr<TGraphic> work;
  const int factor = thumb::ReduceFactor(source->Width(), boxW);
  auto* sourceBmp = dynamic_cast<TBitmap*>(source);
  const bool reduced = sourceBmp && factor >= 2 && sourceBmp->PixelFormat() == TPixelFormat::pf24bit;
  if (reduced) {
    // A true-colour bitmap is shrunk straight from its own rows: no copy of
    // the full-size picture is made.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(TPixelFormat::pf24bit);
    Reduce24(*sourceBmp, factor, *bmp);
    work = std::move(bmp);
  } else if (auto* icon = dynamic_cast<TIcon*>(source)) {
    // An icon becomes a bitmap of its size (white where it is transparent),
    // so that the box filters can shrink it like any bitmap.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(TPixelFormat::pf24bit);
    bmp->SetSize(icon->Width(), icon->Height());
    bmp->Canvas().Brush.SetColor(clWhite);
    bmp->Canvas().FillRect(RECT{0, 0, icon->Width(), icon->Height()});
    bmp->Canvas().Draw(0, 0, *icon);
    work = std::move(bmp);
  } else {
    work = source->GraphicClass().Create();
    work->Assign(source);
  }
  if (reduced) {
    // Shrunk above.
  } else if (auto* bmp = dynamic_cast<TBitmap*>(work.get())) {
    if (factor == 8) ReduceEighth(*bmp);
    else if (factor == 4) ReduceQuarter(*bmp);
    else if (factor == 2) ReduceHalf(*bmp);
  } else if (auto* jpg = dynamic_cast<TJPEGImage*>(work.get())) {
    if (factor == 8) jpg->SetScale(TJPEGScale::jsEighth);
    else if (factor == 4) jpg->SetScale(TJPEGScale::jsQuarter);
    else if (factor == 2) jpg->SetScale(TJPEGScale::jsHalf);
  }
  const thumb::TRectI fit = thumb::FitRect(work->Width(), work->Height(), boxW, boxH);
  r = RECT{fit.Left, fit.Top, fit.Right, fit.Bottom};
  SetStretchBltMode(canvas.Handle(), COLORONCOLOR);
  canvas.StretchDraw(r, *work);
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
    if (tb.left > 3) r.right -= tbw;
    else r.left = tbw;
  } else {
    if (tb.top > 3) r.bottom -= tbh;
    else r.top = tbh;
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
  Image.SetBounds(left - (iw <= sw ? 0 : ScrollBox.HorzPosition()), top - (ih <= sh ? 0 : ScrollBox.VertPosition()),
                  iw, ih);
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
