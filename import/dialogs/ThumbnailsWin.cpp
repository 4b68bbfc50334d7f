#include "import/dialogs/Thumbnails.h"

#include <shellapi.h>

#include <algorithm>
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

// A picture is drawn at its own size in square pieces of this side (rounded
// down to the filter's factor), 3 MB each.
constexpr int kPieceSide = 1024;
// No shrunk copy of a picture has more pixels than this (12 MB at 24 bits).
constexpr int64_t kMaxReducedPixels = int64_t{1} << 22;

ptrdiff_t RowStep(TBitmap& bitmap) {
  return bitmap.Height() > 1 ? static_cast<uint8_t*>(bitmap.ScanLine(1)) - static_cast<uint8_t*>(bitmap.ScanLine(0))
                             : 0;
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

void ReduceDrawn(TGraphic& source, int k, TBitmap& dst) {
  k = std::max(k, 1);
  const int sw = source.Width(), sh = source.Height();
  dst.SetPixelFormat(TPixelFormat::pf24bit);
  dst.SetSize(thumb::ReducedSide(sw, k), thumb::ReducedSide(sh, k));
  if (sw <= 0 || sh <= 0) return;
  const int dw = dst.Width(), dh = dst.Height();
  const int side = std::max(k, kPieceSide / k * k);
  TBitmap piece;
  piece.SetPixelFormat(TPixelFormat::pf24bit);
  piece.SetSize(std::min(side, sw), std::min(side, sh));
  TCanvas& canvas = piece.Canvas();
  canvas.Brush.SetStyle(TBrushStyle::bsSolid);
  canvas.Brush.SetColor(clWhite);
  const ptrdiff_t pieceStep = RowStep(piece), dstStep = RowStep(dst);
  // Pieces start at multiples of K, so each K x K block lies in one piece;
  // the source rows and columns past the last whole block are left out, as
  // the filter leaves them (unless the picture is thinner than K).
  for (int top = 0; top < sh && top / k < dh; top += side) {
    const int rows = std::min({side, sh - top, (dh - top / k) * k});
    for (int left = 0; left < sw && left / k < dw; left += side) {
      const int cols = std::min({side, sw - left, (dw - left / k) * k});
      canvas.FillRect(RECT{0, 0, piece.Width(), piece.Height()});
      canvas.Draw(-left, -top, source);
      GdiFlush();
      thumb::ReduceRows24(static_cast<const uint8_t*>(piece.ScanLine(0)), pieceStep, cols, rows, k,
                          static_cast<uint8_t*>(dst.ScanLine(top / k)) + ptrdiff_t{left / k} * 3, dstStep);
    }
  }
  dst.Changed();
}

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
  // reduced scale instead, and draw themselves averaged. A giant picture is
  // shrunk further first, and never copied at its own size: a picture that
  // fits in memory once must still get its thumbnail.
  std::unique_ptr<TGraphic> work;
  const int factor = thumb::ReduceFactor(source->Width(), boxW);
  const int k = thumb::ReduceFactorWithin(source->Width(), source->Height(), boxW, kMaxReducedPixels);
  auto* sourceBmp = dynamic_cast<TBitmap*>(source);
  auto* jpg = dynamic_cast<TJPEGImage*>(source);
  if (sourceBmp && k >= 2 && sourceBmp->PixelFormat() == TPixelFormat::pf24bit) {
    // A true-colour bitmap is shrunk straight from its own rows.
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(TPixelFormat::pf24bit);
    Reduce24(*sourceBmp, k, *bmp);
    work = std::move(bmp);
  } else if (sourceBmp && k < 2) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->Assign(sourceBmp);
    if (bmp->PixelFormat() != TPixelFormat::pf1bit && bmp->PixelFormat() != TPixelFormat::pf4bit &&
        bmp->PixelFormat() != TPixelFormat::pf8bit && bmp->PixelFormat() != TPixelFormat::pf24bit &&
        bmp->PixelFormat() != TPixelFormat::pf32bit) {
      // The averaging stretch reads colour tables, 24 and 32 bits.
      bmp->SetPixelFormat(TPixelFormat::pf24bit);
    }
    work = std::move(bmp);
  } else if (jpg) {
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
    // Any other picture (an icon, a GIF, PNG or PCX picture, a plug-in's, a
    // bitmap of another depth) draws itself at its own size onto white,
    // transparent parts included, piece by piece, and is shrunk like a
    // bitmap: drawn reduced, such pictures pick pixels, which shows a fine
    // pattern as a random dotting.
    auto bmp = std::make_unique<TBitmap>();
    ReduceDrawn(*source, k, *bmp);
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
