/*
 * Bridges TBitmap and the codec cores' neutral picture, and implements a graphic that forwards the
 * picture protocol to one owned bitmap. TBitmapImage lets a decoder size and fill a bitmap in
 * place, and ViewBitmap exposes an existing bitmap's bits to an encoder. ProgressOf turns core
 * progress into the graphic's progress event. THvlGraphicFileObject points its bitmap's change and
 * progress events at itself while it owns the bitmap, and stores its picture as PNG through
 * THvlPNG.
 */
#include <cstring>
#include <vector>

#include "formats/png/HvlGFileObject.h"
#include "formats/png/HvlPNG.h"

namespace hvl {

// Unlisted depths fall back to 24 bits.
TPixelFormat BitsToPixelFormat(int bits) {
  switch (bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 15: return TPixelFormat::pf15bit;
    case 16: return TPixelFormat::pf16bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pf24bit;
  }
}

// pfCustom counts as 15 bits; the remaining formats, pf24bit among them, give 24.
int PixelFormatToBits(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit: return 15;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf32bit: return 32;
    case TPixelFormat::pfCustom: return 15;
    default: return 24;
  }
}

// ---- bitmap glue

void TBitmapImage::Setup(int width, int height, int bitCount, const RGBQUAD* palette, int colorCount) {
  // The bitmap is emptied before its format, palette and size are set. The palette is also copied
  // into the neutral picture's own fields.
  THvlImage::Clear();
  bitmap_.Assign(nullptr);
  bitmap_.SetPixelFormat(BitsToPixelFormat(bitCount));
  if (palette && colorCount > 0) {
    bitmap_.SetPalette(gfx::PaletteFromColors(std::vector<RGBQUAD>(palette, palette + colorCount)));
    std::memcpy(Palette, palette, sizeof(RGBQUAD) * size_t(colorCount));
    ColorCount = colorCount;
  }
  bitmap_.SetSize(width, height);
  Width = width;
  Height = height;
  BitCount = bitCount;
  // Section rows are stored bottom-up: row 0 is the last in memory.
  Bits = static_cast<uint8_t*>(bitmap_.ScanLine(0));
  // With a negative stride, Bits + y × Stride reaches row y moving up through memory.
  Stride = -static_cast<ptrdiff_t>(bitmap_.RowBytes());
}

void TBitmapImage::Clear() {
  THvlImage::Clear();
  bitmap_.Assign(nullptr);
}

void ViewBitmap(TBitmap& bitmap, THvlImage& image) {
  // The base Clear is called by name, because a TBitmapImage viewing this very bitmap would
  // otherwise empty it through its own Clear.
  image.THvlImage::Clear();
  if (bitmap.Empty()) return;
  image.Width = bitmap.Width();
  image.Height = bitmap.Height();
  image.BitCount = PixelFormatToBits(bitmap.PixelFormat());
  image.Bits = static_cast<uint8_t*>(bitmap.ScanLine(0));
  image.Stride = -static_cast<ptrdiff_t>(bitmap.RowBytes());
  if (image.BitCount <= 8) {
    // The palette's entries when the bitmap has one, else its colour table.
    const std::vector<RGBQUAD> colors =
        bitmap.Palette() ? gfx::ColorsFromPalette(bitmap.Palette()) : bitmap.ColorTable();
    // At most 256 entries are copied.
    image.ColorCount = static_cast<int>(std::min<size_t>(colors.size(), 256));
    if (image.ColorCount) std::memcpy(image.Palette, colors.data(), sizeof(RGBQUAD) * size_t(image.ColorCount));
  }
}

THvlProgressEvent ProgressOf(TGraphic& graphic) {
  // No handler gives an empty event, so the cores report nothing. The returned function refers to
  // graphic and must not outlive it.
  if (!graphic.OnProgress) return {};
  return [&graphic](THvlProgressStage stage, int percent, const std::wstring& msg) {
    const TProgressStage s = stage == THvlProgressStage::psStarting  ? TProgressStage::psStarting
                             : stage == THvlProgressStage::psRunning ? TProgressStage::psRunning
                                                                     : TProgressStage::psEnding;
    graphic.Progress(&graphic, s, percent, false, RECT{0, 0, 0, 0}, msg);
  };
}

// ---- THvlGraphicFileObject

THvlGraphicFileObject::~THvlGraphicFileObject() = default;

void THvlGraphicFileObject::SetBitmap(TBitmap* bitmap) {
  bitmap_.reset(bitmap);
  if (bitmap_) {
    // These handlers capture this. ReleaseBitmap removes them, so a released bitmap no longer
    // calls back.
    bitmap_->OnChange = [this](TObject*) { Changed(this); };
    bitmap_->OnProgress = [this](TObject*, TProgressStage stage, int percent, bool redraw, const RECT& r,
                                 const std::wstring& msg) { Progress(this, stage, percent, redraw, r, msg); };
  }
  Changed(this);
}

TBitmap* THvlGraphicFileObject::ReleaseBitmap() {
  if (!bitmap_) return nullptr;
  bitmap_->OnChange = nullptr;
  bitmap_->OnProgress = nullptr;
  return bitmap_.release();
}

void THvlGraphicFileObject::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<THvlGraphicFileObject*>(source)) {
    // Nothing is copied unless both sides already hold a bitmap; a graphic source likewise needs
    // an existing bitmap here.
    if (bitmap_ && other->bitmap_) {
      bitmap_->Assign(other->bitmap_.get());
      Changed(this);
    }
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    if (bitmap_) {
      bitmap_->Assign(graphic);
      Changed(this);
    }
    return;
  }
  TGraphic::Assign(source);
}

// A missing bitmap is passed on as null.
void THvlGraphicFileObject::AssignTo(TPersistent& dest) { dest.Assign(bitmap_.get()); }

void THvlGraphicFileObject::Draw(TCanvas& canvas, const RECT& rect) {
  if (bitmap_ && !bitmap_->Empty()) canvas.StretchDraw(rect, *bitmap_);
}

bool THvlGraphicFileObject::Empty() const { return !bitmap_ || bitmap_->Empty(); }
int THvlGraphicFileObject::Width() const { return Empty() ? 0 : bitmap_->Width(); }
int THvlGraphicFileObject::Height() const { return Empty() ? 0 : bitmap_->Height(); }

void THvlGraphicFileObject::SetWidth(int value) {
  if (bitmap_ && !bitmap_->Empty()) bitmap_->SetWidth(value);
}

void THvlGraphicFileObject::SetHeight(int value) {
  if (bitmap_ && !bitmap_->Empty()) bitmap_->SetHeight(value);
}

HPALETTE THvlGraphicFileObject::Palette() const { return bitmap_ ? bitmap_->Palette() : nullptr; }

void THvlGraphicFileObject::SetPalette(HPALETTE value) {
  // With no bitmap the palette handle is deleted here, so the handle is consumed either way.
  if (bitmap_)
    bitmap_->SetPalette(value);
  else if (value)
    DeleteObject(value);
}

void THvlGraphicFileObject::SetTransparent(bool value) { transparent_ = value; }

void THvlGraphicFileObject::LoadFromStream(TStream& stream) {
  auto bitmap = std::make_unique<TBitmap>();
  // Progress is hooked before loading, so load progress reaches this object; SetBitmap then adds
  // the change hook.
  bitmap->OnProgress = [this](TObject*, TProgressStage stage, int percent, bool redraw, const RECT& r,
                              const std::wstring& msg) { Progress(this, stage, percent, redraw, r, msg); };
  bitmap->LoadFromStream(stream);
  SetBitmap(bitmap.release());
}

void THvlGraphicFileObject::SaveToStream(TStream& stream) {
  if (bitmap_ && !bitmap_->Empty()) bitmap_->SaveToStream(stream);
}

void THvlGraphicFileObject::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  if (bitmap_) bitmap_->LoadFromClipboardFormat(format, data, palette);
}

void THvlGraphicFileObject::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  if (bitmap_) bitmap_->SaveToClipboardFormat(format, data, palette);
}

void THvlGraphicFileObject::ReadData(TStream& stream) {
  auto bitmap = std::make_unique<TBitmap>();
  {
    THvlPNG png;
    png.LinkBitmap(bitmap.get());
    png.LoadFromStream(stream);
  }
  SetBitmap(bitmap.release());
}

void THvlGraphicFileObject::WriteData(TStream& stream) {
  if (!bitmap_ || bitmap_->Empty()) return;
  THvlPNG png;
  png.LinkBitmap(bitmap_.get());
  // The stored form uses fast compression; an empty picture writes nothing.
  png.Compression = pcFast;
  png.SaveToStream(stream);
}

}  // namespace hvl
