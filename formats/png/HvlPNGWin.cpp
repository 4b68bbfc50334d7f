/*
 * Implements the picture class THvlPNG, which keeps a colour bitmap, an 8-bit alpha bitmap and the
 * PNG metadata, and moves them through THvlPNGReadStream and THvlPNGWriteStream. Load copies the
 * reader's results into the picture's fields after ReadGraphic, and Save copies the fields into
 * the writer before WriteGraphic. Most calls act on CurrentBitmap(), while loading, assigning and
 * clipboard input clear linked_ and write into the own bitmap_. Most changes end in
 * SyncTransparency, which raises the change notice. A static object registers the class for the
 * "png" extension.
 */
#include <ctime>

#include "formats/png/HvlPNG.h"
#include "formats/png/HvlPNGRead.h"
#include "formats/png/HvlPNGWrite.h"

namespace hvl {

// tm_year counts years from 1900 and tm_mon counts months from 0, so 1900 and 1 are added to fit
// the tIME layout.
THvlPNG::THvlPNG() : alpha_(std::make_unique<TBitmap>()) {
  SetBitmap(new TBitmap());
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_s(&tm, &now);
  ModifiedTime = THvlPNGTime{static_cast<int16_t>(tm.tm_year + 1900),
                             uint8_t(tm.tm_mon + 1),
                             uint8_t(tm.tm_mday),
                             uint8_t(tm.tm_hour),
                             uint8_t(tm.tm_min),
                             uint8_t(tm.tm_sec)};
}

THvlPNG::~THvlPNG() = default;

void THvlPNG::LinkBitmap(TBitmap* bitmap) {
  // The linked bitmap is only pointed to, not owned.
  linked_ = bitmap;
  SyncTransparency();
}

void THvlPNG::SyncTransparency() {
  // The bitmap class keeps no transparency of its own: the picture's flag is
  // the one that counts, so the sync is a change notice with a new palette.
  PaletteModified = true;
  Changed(this);
}

void THvlPNG::Load(TStream& stream, TBitmap& target, bool progress) {
  THvlPNGReadStream reader;
  reader.CheckMacBinary = MacBinary;
  reader.TimeTarget = &ModifiedTime;
  reader.ChromaTarget = &Chromaticity;
  reader.GifExtTarget = &GifExtension;
  // The alpha bitmap is emptied first, so a file without transparency leaves no alpha from an
  // earlier load.
  alpha_->Assign(nullptr);
  TBitmapImage image(target), alpha(*alpha_);
  reader.AlphaTarget = &alpha;
  if (progress) reader.OnProgress = ProgressOf(*this);
  // If ReadGraphic throws, none of the fields below are updated.
  reader.ReadGraphic(image, stream, 0);
  HasAlpha = reader.HasAlpha;
  Comment = reader.Comment;
  BackgroundColor = reader.BackgroundColor;
  TransparentColor = reader.TransparentColor;
  // The transparency flag comes from the image view, not the reader, because the view's flag is
  // the one Save hands back to the writer.
  transparent_ = image.Transparent;
  Interlaced = reader.Interlace != 0;
  Gamma = reader.Gamma;
  ResolutionUnit = static_cast<uint8_t>(reader.ResolutionUnit);
  ResolutionX = reader.ResolutionX;
  ResolutionY = reader.ResolutionY;
  SignificantBits = reader.SignificantBits;
  SourceBits = reader.SourceBits;
  Grayscale = reader.Grayscale;
  SyncTransparency();
}

void THvlPNG::Save(TStream& stream, TBitmap& source, bool allOptions) {
  THvlPNGWriteStream writer;
  // Without allOptions, as in WriteData, the writer keeps its own compression, filter, chunk size,
  // interlace and time settings, and no progress is reported.
  if (allOptions) {
    writer.SetIDATSize(IDATSize);  // raises before anything is written
    writer.Compression = Compression;
    writer.FilterMode = FilterMode;
    writer.Interlaced = Interlaced;
    writer.AutoTime = AutoTime;
    writer.OnProgress = ProgressOf(*this);
  }
  writer.Grayscale = Grayscale;
  writer.Comment = Comment;
  writer.BackgroundColor = BackgroundColor;
  writer.TransparentColor = TransparentColor;
  writer.Gamma = Gamma;
  writer.SignificantBits = SignificantBits;
  writer.ResolutionUnit = ResolutionUnit;
  writer.ResolutionX = ResolutionX;
  writer.ResolutionY = ResolutionY;
  writer.TimeRecord = &ModifiedTime;
  writer.ChromaRecord = &Chromaticity;
  writer.GifExtRecord = &GifExtension;
  THvlImage image, alpha;
  ViewBitmap(source, image);
  image.Transparent = transparent_;
  image.TransparentColor = TransparentColor;
  // The alpha bitmap is offered only with HasAlpha, and the writer still ignores it unless it is
  // 8-bit and matches the picture's size.
  if (HasAlpha) {
    ViewBitmap(*alpha_, alpha);
    writer.AlphaSource = &alpha;
  }
  writer.WriteGraphic(image, stream);
}

void THvlPNG::LoadFromStream(TStream& stream) { Load(stream, CurrentBitmap(), true); }

void THvlPNG::SaveToStream(TStream& stream) { Save(stream, CurrentBitmap(), true); }

void THvlPNG::ReadData(TStream& stream) {
  // Clearing the link makes the loaded data replace the own bitmap rather than a linked one.
  linked_ = nullptr;
  Load(stream, *bitmap_, false);
  Changed(this);
}

void THvlPNG::WriteData(TStream& stream) {
  // An empty bitmap writes no data, because the writer refuses empty pictures.
  if (bitmap_->Empty()) return;
  Save(stream, *bitmap_, false);
}

void THvlPNG::Assign(TPersistent* source) {
  // The PNG test must come before the THvlGraphicFileObject test, since THvlPNG is itself a
  // THvlGraphicFileObject and would otherwise lose its metadata on assignment.
  if (auto* png = dynamic_cast<THvlPNG*>(source)) {
    // Assigning the picture to itself returns at once and keeps linked_.
    if (png == this) return;
    linked_ = nullptr;
    bitmap_->Assign(&png->CurrentBitmap());
    alpha_->Assign(png->alpha_.get());
    Compression = png->Compression;
    FilterMode = png->FilterMode;
    IDATSize = png->IDATSize;
    Interlaced = png->Interlaced;
    Grayscale = png->Grayscale;
    Comment = png->Comment;
    BackgroundColor = png->BackgroundColor;
    TransparentColor = png->TransparentColor;
    transparent_ = png->transparent_;
    Gamma = png->Gamma;
    SignificantBits = png->SignificantBits;
    ResolutionUnit = png->ResolutionUnit;
    ResolutionX = png->ResolutionX;
    ResolutionY = png->ResolutionY;
    AutoTime = png->AutoTime;
    ModifiedTime = png->ModifiedTime;
    Chromaticity = png->Chromaticity;
    // The alpha picture is only used with HasAlpha: both go together.
    HasAlpha = png->HasAlpha;
    SourceBits = png->SourceBits;
    GifExtension = png->GifExtension;
    SyncTransparency();
    return;
  }
  if (auto* object = dynamic_cast<THvlGraphicFileObject*>(source)) {
    linked_ = nullptr;
    // Other graphic file objects give only their bitmap, and only when they have one.
    if (object->Bitmap()) bitmap_->Assign(object->Bitmap());
    SyncTransparency();
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    linked_ = nullptr;
    bitmap_->Assign(graphic);
    SyncTransparency();
    return;
  }
  TGraphic::Assign(source);
}

void THvlPNG::AssignTo(TPersistent& dest) {
  // Any graphic destination receives a copy of the current bitmap.
  if (dynamic_cast<TGraphic*>(&dest)) {
    dest.Assign(&CurrentBitmap());
    return;
  }
  TGraphic::AssignTo(dest);
}

void THvlPNG::Draw(TCanvas& canvas, const RECT& rect) {
  if (!CurrentBitmap().Empty()) canvas.StretchDraw(rect, CurrentBitmap());
}

bool THvlPNG::Empty() const { return CurrentBitmap().Empty(); }
int THvlPNG::Width() const { return CurrentBitmap().Width(); }
int THvlPNG::Height() const { return CurrentBitmap().Height(); }

void THvlPNG::SetWidth(int value) {
  if (!CurrentBitmap().Empty()) CurrentBitmap().SetWidth(value);
  // The alpha bitmap is resized with the colour bitmap so that both keep the same size, and an
  // empty one stays empty.
  if (!alpha_->Empty()) alpha_->SetWidth(value);
  Changed(this);
}

void THvlPNG::SetHeight(int value) {
  if (!CurrentBitmap().Empty()) CurrentBitmap().SetHeight(value);
  if (!alpha_->Empty()) alpha_->SetHeight(value);
  Changed(this);
}

HPALETTE THvlPNG::Palette() const { return CurrentBitmap().Palette(); }

void THvlPNG::SetPalette(HPALETTE value) {
  CurrentBitmap().SetPalette(value);
  Changed(this);
}

void THvlPNG::SetTransparent(bool value) {
  // While syncing_ is set, the stored flag keeps its value and only the base class sees the new
  // one.
  if (!syncing_) transparent_ = value;
  THvlGraphicFileObject::SetTransparent(value);
}

void THvlPNG::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  linked_ = nullptr;
  bitmap_->LoadFromClipboardFormat(format, data, palette);
  SyncTransparency();
}

void THvlPNG::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  CurrentBitmap().SaveToClipboardFormat(format, data, palette);
}

// Registers the class with the picture registry for the program's lifetime.
struct THvlPNGUnit {
  THvlPNGUnit() { TPicture::RegisterFileFormat(L"png", L"PNG Format", GraphicClassOf<THvlPNG>()); }
  ~THvlPNGUnit() { TPicture::UnregisterGraphicClass(GraphicClassOf<THvlPNG>()); }
} hvlPNGUnit;

}  // namespace hvl
