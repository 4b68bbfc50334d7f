// TDwGraphic, TDwDIB and TDwDIBCanvas: the picture class over the shared DIB
// storage, its drawing, palettes, clipboard form and conversions.
#include "dib/DwDIB.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dib/DwDIBConvert.h"
#include "dib/DwDIBHalftone.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/gfx/GdiHandles.h"

namespace {

// Shared drawing palettes of the halftone modes: made on first use, deleted
// when the program ends.
HPALETTE HalftonePalette = nullptr;
HPALETTE MonoPalette = nullptr;

// RGBQUAD colours are reordered into PALETTEENTRY's red, green, blue with flags 0. The buffer
// holds the header and count entries. A failed CreatePalette raises EOutOfResources.
HPALETTE MakeSharedPalette(const RGBQUAD* colors, int count) {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* logPalette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  logPalette->palVersion = 0x300;
  logPalette->palNumEntries = static_cast<WORD>(count);
  for (int i = 0; i < count; ++i)
    logPalette->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  HPALETTE palette = CreatePalette(logPalette);
  if (!palette) throw EOutOfResources(L"TDwDIB.GetPalette: Cannot Make Palette(1)");
  return palette;
}

// Registers the class with the picture registry for the program's lifetime and
// deletes the shared palettes at the end.
struct TDwDIBUnit {
  TDwDIBUnit() {
    TPicture::RegisterClipboardFormat(CF_DIB, GraphicClassOf<TDwDIB>());
    TPicture::RegisterFileFormat(L"dib", L"Device Independent Bitmap", GraphicClassOf<TDwDIB>());
  }
  // The shared palettes are deleted once here and reset to null, so no stale handle is left.
  ~TDwDIBUnit() {
    if (HalftonePalette) DeleteObject(HalftonePalette);
    if (MonoPalette) DeleteObject(MonoPalette);
    HalftonePalette = MonoPalette = nullptr;
    TPicture::UnregisterGraphicClass(GraphicClassOf<TDwDIB>());
  }
} dwDIBUnit;

// Storage is reference counted. Null is ignored, and the last release deletes the storage.
void ReleaseStorage(TDwInternalDIB* dib) {
  if (dib && --dib->RefCount <= 0) delete dib;
}

// GDI reads the colour table from the memory right after the header passed to it as BITMAPINFO.
const BITMAPINFO* InfoOf(const TDwInternalDIB& dib) { return reinterpret_cast<const BITMAPINFO*>(&dib.Infos.Header); }

// The header and colours handed to GDI with the bits. GDI takes the length of
// compressed bits from biSizeImage, which comes from the file: a 0 there draws
// nothing and a lie reads past the bits. Compressed pictures therefore go out
// with a copy whose biSizeImage is the real size of the stream.
class TGdiInfo {
 public:
  // Uncompressed pictures point straight at the storage. Compressed ones copy the header and the
  // full 256-entry table, then patch biSizeImage. The object has to live as long as GDI uses
  // get().
  explicit TGdiInfo(const TDwInternalDIB& dib) : info_(InfoOf(dib)) {
    if (dib.Infos.Header.biCompression != BI_RGB) {
      std::memcpy(&copy_, &dib.Infos.Header, sizeof(copy_));
      copy_.Header.biSizeImage = dib.Infos.BitsSize;
      info_ = reinterpret_cast<const BITMAPINFO*>(&copy_.Header);
    }
  }
  const BITMAPINFO* get() const { return info_; }

 private:
  struct {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
  } copy_;
  const BITMAPINFO* info_;
};

// The reducing conversions report progress; the others run silently.
struct TProgressEntry {
  TDwPixelFormat From, To;
  const wchar_t* Caption;
  // Maximum is the number of progress steps, one per palette slot of the target depth: 16 or 256.
  int32_t Maximum;
};
constexpr TProgressEntry kProgressTable[] = {
    {dpf24Bit, dpf4Bit, L"PixelFormat 24Bit -> 4Bit", 16},
    {dpf24Bit, dpf4BitRLE, L"PixelFormat 24Bit -> 4BitRLE", 16},
    {dpf24Bit, dpf8Bit, L"PixelFormat 24Bit -> 8Bit", 256},
    {dpf24Bit, dpf8BitRLE, L"PixelFormat 24Bit -> 8BitRLE", 256},
    {dpf8Bit, dpf4Bit, L"PixelFormat 8Bit -> 4Bit", 16},
    {dpf8Bit, dpf4BitRLE, L"PixelFormat 8Bit -> 4BitRLE", 16},
    {dpf8BitRLE, dpf4Bit, L"PixelFormat 8BitRLE -> 4Bit", 16},
    {dpf8BitRLE, dpf4BitRLE, L"PixelFormat 8BitRLE -> 4BitRLE", 16},
};

}  // namespace

// ---------------------------------------------------------------------------
// TDwGraphic

void TDwGraphic::Assign(TPersistent* source) {
  // The clipboard is closed on both the normal and the failing path, and a load failure is then
  // rethrown.
  if (auto* clipboard = dynamic_cast<TClipboard*>(source)) {
    clipboard->Open();
    try {
      const UINT format = ClipboardFormat();
      LoadFromClipboardFormat(format, GetClipboardData(format), static_cast<HPALETTE>(GetClipboardData(CF_PALETTE)));
    } catch (...) {
      clipboard->Close();
      throw;
    }
    clipboard->Close();
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------
// TDwDIB: storage handling

TDwDIB::TDwDIB() : dib_(new TDwInternalDIB(DIBUseFileMappingDefault)) { TakeOverPaletteFlag(); }

TDwDIB::~TDwDIB() { ReleaseStorage(dib_); }

// Moves the storage's palette flag onto this picture and clears it there, so each change is
// reported once.
void TDwDIB::TakeOverPaletteFlag() {
  if (dib_->PaletteChangedFlag) {
    dib_->PaletteChangedFlag = false;
    PaletteModified = true;
  }
}

// Takes over the one reference of fresh. The old storage is released only after the switch.
void TDwDIB::ReplaceStorage(TDwInternalDIB* fresh) {
  TDwInternalDIB* old = dib_;
  dib_ = fresh;
  ReleaseStorage(old);
  TakeOverPaletteFlag();
}

// unique_ptr frees the storage if CreateDIB throws. The new storage keeps the current file-mapping
// choice.
TDwInternalDIB* TDwDIB::NewStorage(int32_t width, int32_t height, int colors, int bitCount) const {
  std::unique_ptr<TDwInternalDIB> fresh(new TDwInternalDIB(dib_->UseFileMapping));
  fresh->FreeDIB();
  fresh->CreateDIB(width, height, colors, bitCount);
  return fresh.release();
}

// Copy-on-write: when other pictures share the storage, this one switches to a clone before any
// write.
void TDwDIB::MakeUnique() {
  if (dib_->RefCount > 1) ReplaceStorage(dib_->Clone());
  TakeOverPaletteFlag();
}

// ---------------------------------------------------------------------------
// Assignment

void TDwDIB::Assign(TPersistent* source) {
  // Null clears the picture to empty storage.
  if (source == nullptr) {
    ReplaceStorage(new TDwInternalDIB(dib_->UseFileMapping));
    Changed(this);
  } else if (auto* other = dynamic_cast<TDwDIB*>(source)) {
    if (other == this) return;
    // The new reference is taken before the old one is released, so the count of a storage both
    // already share never drops to zero.
    ++other->dib_->RefCount;
    TDwInternalDIB* old = dib_;
    dib_ = other->dib_;
    ReleaseStorage(old);
    KeyColor = other->KeyColor;
    ConvertQuality = other->ConvertQuality;
    drawMode_ = other->drawMode_;
    PaletteModified = true;
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    AssignFromBitmap(*bitmap);
  } else {
    TDwGraphic::Assign(source);
  }
}

void TDwDIB::AssignFromBitmap(TBitmap& bitmap) {
  BITMAP info{};
  // With no handle, or a failed GetObjectW, info stays zero and an empty picture results. 16- and
  // 32-bit sources are stored as 24-bit.
  if (!bitmap.Handle() || GetObjectW(bitmap.Handle(), sizeof(info), &info) == 0) info = BITMAP{};
  int bitCount = info.bmPlanes * info.bmBitsPixel;
  if (bitCount == 16 || bitCount == 32) bitCount = 24;
  std::unique_ptr<TDwInternalDIB> fresh(NewStorage(info.bmWidth, info.bmHeight, 0, bitCount));
  const TPixelFormat from = bitmap.PixelFormat();
  if (bitCount == 24 && fresh->Infos.Header.biHeight > 0 && info.bmHeight > 0 && info.bmWidth > 0 &&
      (from == TPixelFormat::pf24bit || from == TPixelFormat::pf32bit)) {
    // True-colour rows are copied here: GDI's conversion of a whole screen
    // costs several times as much.
    const size_t w = static_cast<size_t>(info.bmWidth), h = static_cast<size_t>(info.bmHeight);
    // Rows are padded to 4 bytes, for example width 5 gives 15 bytes and a stride of 16. The
    // padding is zeroed below.
    const uint64_t stride = DwRowSize(24, static_cast<uint32_t>(w));
    if (stride * h > fresh->Infos.BitsSize) throw EOutOfResources(L"TDwDIB.Assign: Cannot Get DIB Bits");
    const uint8_t* top = static_cast<const uint8_t*>(bitmap.ScanLine(0));
    // Taking the step from two scan lines follows the bitmap's own row order, whether upward or
    // downward in memory.
    const ptrdiff_t step = h > 1 ? static_cast<const uint8_t*>(bitmap.ScanLine(1)) - top : 0;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* src = top + static_cast<ptrdiff_t>(y) * step;
      uint8_t* dst = fresh->Infos.Bits + (h - 1 - y) * stride;  // bottom-up
      std::memset(dst + w * 3, 0, static_cast<size_t>(stride) - w * 3);
      if (from == TPixelFormat::pf24bit) {
        std::memcpy(dst, src, w * 3);
      } else {
        // Four bytes at a time; the fourth is overwritten by the next pixel.
        size_t x = 0;
        // The last pixel is copied byte by byte, so the 4-byte copy never writes past the row's
        // pixel data. With width 1 only that copy runs.
        for (; x + 1 < w; ++x, src += 4, dst += 3) std::memcpy(dst, src, 4);
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      }
    }
  } else {
    // Other formats go through GDI, with the bitmap's palette selected into a screen DC, into the
    // header's format.
    ScreenDC dc;
    SelectedPalette palette(dc.get(), bitmap.Palette(), true);
    auto* header = reinterpret_cast<BITMAPINFO*>(&fresh->Infos.Header);
    if (GetDIBits(dc.get(), bitmap.Handle(), 0, static_cast<UINT>(info.bmHeight), fresh->Infos.Bits, header,
                  DIB_RGB_COLORS) == 0)
      throw EOutOfResources(L"TDwDIB.Assign: Cannot Get DIB Bits");
  }
  BITMAPINFOHEADER& h = fresh->Infos.Header;
  // Resolution and colour count are filled in only when GetDIBits left them zero.
  if (h.biClrUsed == 0) h.biClrUsed = static_cast<DWORD>(BitCountToColors(bitCount));
  if (h.biXPelsPerMeter == 0) h.biXPelsPerMeter = 3780;
  if (h.biYPelsPerMeter == 0) h.biYPelsPerMeter = 3780;
  // GetDIBits may fill in the image size; the bits themselves are ours and uncompressed.
  h.biCompression = BI_RGB;
  ReplaceStorage(fresh.release());
  dib_->PaletteChanged();
  TakeOverPaletteFlag();
  Changed(this);
}

void TDwDIB::AssignTo(TPersistent& dest) {
  if (auto* other = dynamic_cast<TDwDIB*>(&dest)) {
    other->Assign(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    AssignToBitmap(*bitmap);
  } else {
    TDwGraphic::AssignTo(dest);
  }
}

void TDwDIB::AssignToBitmap(TBitmap& bitmap) {
  // RLE formats map to their uncompressed depth. Every other format becomes 24-bit.
  TPixelFormat format = TPixelFormat::pf24bit;
  switch (PixelFormat()) {
    case dpf1Bit: format = TPixelFormat::pf1bit; break;
    case dpf4Bit:
    case dpf4BitRLE: format = TPixelFormat::pf4bit; break;
    case dpf8Bit:
    case dpf8BitRLE: format = TPixelFormat::pf8bit; break;
    default: format = TPixelFormat::pf24bit; break;
  }
  // The format first: an empty bitmap then gets one section of that format.
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(Width(), Height());
  HPALETTE palette;
  {
    // Normal mode is forced for the lookup, so the picture's own table is copied rather than a
    // shared halftone palette. The mode is restored even when the lookup throws.
    const TDwDrawMode mode = drawMode_;
    drawMode_ = dmNormal;
    try {
      palette = Palette();
    } catch (...) {
      drawMode_ = mode;
      throw;
    }
    drawMode_ = mode;
  }
  // The bitmap receives a copy, so the cached handle stays with the storage.
  if (palette) bitmap.SetPalette(gfx::CopyPalette(palette));
  const BITMAPINFOHEADER& h = dib_->Infos.Header;
  const uint64_t stride = DwRowSize(24, static_cast<uint32_t>(Width()));
  if (format == TPixelFormat::pf24bit && h.biBitCount == 24 && h.biCompression == BI_RGB && Height() > 0 &&
      stride * static_cast<uint64_t>(Height()) <= dib_->Infos.BitsSize) {
    // 24-bit rows are copied as they are, without a trip through GDI.
    const size_t rowBytes = static_cast<size_t>(Width()) * 3;
    // RowOffset maps top row y to its stored row, so bottom-up storage is copied in picture order.
    for (int y = 0; y < Height(); ++y) std::memcpy(bitmap.ScanLine(y), dib_->Infos.Bits + RowOffset(y), rowBytes);
    return;
  }
  HDC dc = bitmap.Canvas().Handle();
  // Every other case is a 1:1 StretchDIBits. GdiFlush makes sure the drawing is done before the
  // bitmap is used.
  StretchDIBits(dc, 0, 0, Width(), Height(), 0, 0, Width(), Height(), dib_->Infos.Bits, TGdiInfo(*dib_).get(),
                DIB_RGB_COLORS, SRCCOPY);
  GdiFlush();
}

// ---------------------------------------------------------------------------
// Drawing

void TDwDIB::Draw(TCanvas& canvas, const RECT& rect) {
  switch (drawMode_) {
    case dmNormal: DrawNormal(canvas, rect); break;
    case dm8BitHalftone: DrawHalftone(canvas, rect, dpf8BitHalftone); break;
    case dm1BitHalftone: DrawHalftone(canvas, rect, dpf1BitHalftone); break;
    default: break;  // unknown modes draw nothing
  }
}

void TDwDIB::DrawNormal(TCanvas& canvas, const RECT& rect) {
  HDC dc = canvas.Handle();
  SelectedPalette palette(dc, Palette(), true);
  // COLORONCOLOR drops removed pixel rows instead of blending them. The old mode is put back only
  // when SetStretchBltMode reported one, since 0 means failure.
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, Width(), Height(),
                dib_->Infos.Bits, TGdiInfo(*dib_).get(), DIB_RGB_COLORS, canvas.CopyMode);
  if (oldMode) SetStretchBltMode(dc, oldMode);
}

void TDwDIB::DrawHalftone(TCanvas& canvas, const RECT& rect, TDwPixelFormat target) {
  // abs accepts reversed rectangles, and an empty one draws nothing.
  const int width = std::abs(rect.right - rect.left);
  const int height = std::abs(rect.bottom - rect.top);
  if (width == 0 || height == 0) return;
  // The halftone is computed at the destination size: stretch first, then diffuse.
  TDwDIB temp;
  // The temporary copy has the destination size, the same bit count and the same whole colour
  // table.
  temp.ReplaceStorage(temp.NewStorage(width, height, static_cast<int>(dib_->Infos.Header.biClrUsed), BitCount()));
  std::memcpy(temp.dib_->Infos.Colors, dib_->Infos.Colors, sizeof(dib_->Infos.Colors));
  {
    const TDwDrawMode mode = drawMode_;
    // Forcing normal mode keeps this Draw from calling DrawHalftone again without end.
    drawMode_ = dmNormal;
    try {
      TDwDIBCanvas tempCanvas(&temp);
      Draw(tempCanvas, RECT{0, 0, width, height});
    } catch (...) {
      drawMode_ = mode;
      throw;
    }
    drawMode_ = mode;
  }
  // Converting to the halftone format then drawing the copy gives the dithered result.
  temp.SetPixelFormat(target);
  temp.Draw(canvas, rect);
}

// ---------------------------------------------------------------------------
// Size, bit count, palette

void TDwDIB::SetWidth(int value) {
  // Height may be negative (top-down) but not zero; width must be at least 1. Fresh storage is
  // made, so the old pixels are not carried over.
  if (value < 1) throw EDwDIBInvalidDIBPara(L"TDwDIB.SetWidth: Invalid Width");
  if (value == dib_->Width) return;
  ReplaceStorage(NewStorage(value, dib_->Height, static_cast<int>(dib_->Infos.Header.biClrUsed), BitCount()));
  Changed(this);
}

void TDwDIB::SetHeight(int value) {
  if (value == 0) throw EDwDIBInvalidDIBPara(L"TDwDIB.SetWidth: Invalid Height");
  if (value == dib_->Height) return;
  ReplaceStorage(NewStorage(dib_->Width, value, static_cast<int>(dib_->Infos.Header.biClrUsed), BitCount()));
  Changed(this);
}

void TDwDIB::SetBitCount(int value) {
  if (value != 1 && value != 4 && value != 8 && value != 24)
    throw EDwDIBInvalidDIBPara(L"TDwDIB.SetBitCount: Invalid BitCount");
  if (value == BitCount()) return;
  // Only the storage's shape changes: the new storage gets the default colour count for the depth,
  // and the pixels are not converted.
  ReplaceStorage(NewStorage(dib_->Width, dib_->Height, BitCountToColors(value), value));
  Changed(this);
}

HPALETTE TDwDIB::Palette() const {
  // Halftone modes share palettes that are made once for the whole program. Normal mode caches the
  // storage's palette on first use, and returns null when the table is empty.
  switch (drawMode_) {
    case dm8BitHalftone:
      if (!HalftonePalette) HalftonePalette = MakeSharedPalette(DwHalftoneColors(), kDwHalftoneColorCount);
      return HalftonePalette;
    case dm1BitHalftone:
      if (!MonoPalette) {
        static const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        MonoPalette = MakeSharedPalette(mono, 2);
      }
      return MonoPalette;
    default:
      if (!dib_->PaletteHandle && dib_->Infos.Header.biClrUsed != 0) dib_->PaletteHandle = dib_->MakePalette();
      return dib_->PaletteHandle;
  }
}

void TDwDIB::SetPalette(HPALETTE value) {
  // Unshared storage first, so other pictures keep their colours.
  MakeUnique();
  if (value == nullptr) {
    dib_->Infos.Header.biClrUsed = 0;
    // The cached handle was made from the old table: it must not outlive it.
    if (dib_->PaletteHandle) DeleteObject(dib_->PaletteHandle);
    dib_->PaletteHandle = nullptr;
  } else {
    PALETTEENTRY entries[256] = {};
    // Up to 256 entries are read, and a palette that yields none is rejected. The handle becomes
    // the storage's cached one and is deleted from there later, unless the same handle is set
    // again.
    const UINT count = GetPaletteEntries(value, 0, 256, entries);
    if (count == 0) throw EDwDIBInvalidPalette(L"TDwDIB.SetPalette: Invalid Palette");
    dib_->Infos.Header.biClrUsed = count;
    for (UINT i = 0; i < count; ++i)
      dib_->Infos.Colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    if (dib_->PaletteHandle && dib_->PaletteHandle != value) DeleteObject(dib_->PaletteHandle);
    dib_->PaletteHandle = value;
  }
  PaletteModified = true;
  Changed(this);
}

void TDwDIB::SetDrawMode(TDwDrawMode value) {
  if (value == drawMode_) return;
  drawMode_ = value;
  // Each mode returns a different palette from Palette(), so users are told to realize again.
  PaletteModified = true;
  Changed(this);
}

// ---------------------------------------------------------------------------
// Streams and clipboard

void TDwDIB::LoadFromStream(TStream& stream) {
  // Loading into separate storage leaves the current picture as it is when the stream fails.
  std::unique_ptr<TDwInternalDIB> fresh(new TDwInternalDIB(dib_->UseFileMapping));
  fresh->LoadFromStream(stream);
  ReplaceStorage(fresh.release());
  Changed(this);
}

void TDwDIB::SaveToStream(TStream& stream) { dib_->SaveToStream(stream); }

void TDwDIB::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE) {
  // Only CF_DIB is accepted, and the palette argument is ignored.
  if (format != CF_DIB || data == nullptr)
    throw EInvalidGraphic(L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  std::unique_ptr<TDwInternalDIB> fresh(new TDwInternalDIB(dib_->UseFileMapping));
  fresh->LoadFromClipboardFormat(data);
  ReplaceStorage(fresh.release());
  Changed(this);
}

void TDwDIB::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  HANDLE handle = nullptr;
  dib_->SaveToClipboardFormat(handle);
  format = CF_DIB;
  // No separate palette handle is handed out with the data.
  palette = nullptr;
  data = handle;
}

// ---------------------------------------------------------------------------
// Pixel formats and progress

void TDwDIB::ReportProgress(TProgressStage stage, int percent, bool redraw) {
  Progress(this, stage, percent, redraw, RECT{0, 0, Width(), Height()}, progressCaption_);
}

void TDwDIB::ProgressStep(void* data) {
  // Static callback; data is the TDwDIB passed to ConvertPixelFormat. For example, the 4th of 16
  // steps reports 25%. The final step, and a Maximum of 0, report nothing, which avoids a division
  // by zero.
  auto* self = static_cast<TDwDIB*>(data);
  ++self->progressCount_;
  if (self->progressCount_ == self->progressMax_ || self->progressMax_ <= 0) return;
  self->ReportProgress(TProgressStage::psRunning, self->progressCount_ * 100 / self->progressMax_, false);
}

void TDwDIB::SetPixelFormat(TDwPixelFormat value) {
  const TDwPixelFormat current = PixelFormat();
  if (value == current) return;
  // The conversion works on the storage in place, so it must be unshared first.
  MakeUnique();
  bool reporting = false;
  progressCount_ = 0;
  progressMax_ = 0;
  progressCaption_.clear();
  for (const TProgressEntry& entry : kProgressTable) {
    if (entry.From == current && entry.To == value) {
      progressCaption_ = entry.Caption;
      progressMax_ = entry.Maximum;
      reporting = true;
      ReportProgress(TProgressStage::psStarting, 0, false);
      break;
    }
  }
  // Failure and success both take over the palette flag and end the progress. Only success reports
  // Changed.
  try {
    ConvertPixelFormat(*dib_, value, ConvertQuality, reporting ? &TDwDIB::ProgressStep : nullptr, this,
                       static_cast<uint32_t>(ColorToRGB(KeyColor)));
  } catch (...) {
    TakeOverPaletteFlag();
    if (reporting) ReportProgress(TProgressStage::psEnding, 100, true);
    throw;
  }
  TakeOverPaletteFlag();
  if (reporting) ReportProgress(TProgressStage::psEnding, 100, true);
  Changed(this);
}

void ExpandRunLength(TDwDIB& dib) {
  // Any other format is left as it is.
  if (dib.PixelFormat() == dpf4BitRLE) dib.SetPixelFormat(dpf4Bit);
  if (dib.PixelFormat() == dpf8BitRLE) dib.SetPixelFormat(dpf8Bit);
}

// ---------------------------------------------------------------------------
// Pixels

uint64_t TDwDIB::RowOffset(int y) const {
  const BITMAPINFOHEADER& h = dib_->Infos.Header;
  // Bottom-up storage keeps the top row last: with height 4, y=0 is stored row 3.
  const uint64_t row = h.biHeight < 0 ? uint64_t(y) : uint64_t(dib_->Height - 1 - y);
  return row * DwRowSize(h.biBitCount, uint32_t(dib_->Width));
}

TColor TDwDIB::Pixels(int x, int y) const {
  const BITMAPINFOHEADER& h = dib_->Infos.Header;
  // Compressed bits have no fixed pixel position and are rejected.
  if (h.biCompression != BI_RGB) throw EDwDIBBadDIBType(L"TDwDIB.GetPixels: Bad DIB Type");
  if (x < 0 || x >= dib_->Width || y < 0 || y >= dib_->Height)
    throw EDwDIBPixelPositionRange(L"TDwDIB.GetPixels: Pixel Position is Out of Range");
  // Bytes up to and including pixel x, checked against the buffer. In 4-bit, x=5 needs 2 + 1 = 3
  // bytes.
  const uint64_t bytesNeeded = (uint64_t(x) * h.biBitCount) / 8 + (h.biBitCount + 7) / 8;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    throw EDwDIBInvalidDIB(L"TDwDIB.GetPixels: GetPixel supports only Uncompressed DIB");
  const uint64_t offset = RowOffset(y);
  if (offset + bytesNeeded > dib_->Infos.BitsSize)
    throw EDwDIBInvalidDIB(L"TDwDIB.GetPixels: GetPixel supports only Uncompressed DIB");
  const uint8_t* row = dib_->Infos.Bits + offset;
  switch (h.biBitCount) {
    // The most significant bit is the leftmost pixel. Depths up to 8 return the palette index, not
    // a colour.
    case 1: return (row[x / 8] & (0x80 >> (x % 8))) ? 1 : 0;
    case 4: return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 8: return row[x];
    default: {
      const uint8_t* p = row + uint64_t(x) * 3;
      // Stored blue, green, red becomes a TColor with red in the low byte.
      return TColor(p[2]) | TColor(p[1]) << 8 | TColor(p[0]) << 16;
    }
  }
}

void TDwDIB::SetPixels(int x, int y, TColor value) {
  // Unshared first, so the write reaches only this picture.
  MakeUnique();
  const BITMAPINFOHEADER& h = dib_->Infos.Header;
  if (h.biCompression != BI_RGB) throw EDwDIBBadDIBType(L"TDwDIB.SetPixels: Bad DIB Type");
  if (x < 0 || x >= dib_->Width || y < 0 || y >= dib_->Height)
    throw EDwDIBPixelPositionRange(L"TDwDIB.SetPixels: Pixel Position is Out of Range");
  static const wchar_t kUnsupported[] = L"TDwDIB.SetPixels: GetPixel supports only Uncompressed 8 or 24 bit DIB";
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    throw EDwDIBInvalidDIB(kUnsupported);
  const uint64_t bytesNeeded = (uint64_t(x) * h.biBitCount) / 8 + (h.biBitCount + 7) / 8;
  const uint64_t offset = RowOffset(y);
  if (offset + bytesNeeded > dib_->Infos.BitsSize) throw EDwDIBInvalidDIB(kUnsupported);
  uint8_t* row = dib_->Infos.Bits + offset;
  const uint32_t v = static_cast<uint32_t>(value);
  switch (h.biBitCount) {
    case 1:
      // Any non-zero value sets the bit. In 4-bit only the low 4 bits of the value are kept.
      if (v == 0)
        row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
      else
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
      break;
    case 4:
      if (x % 2 == 0)
        row[x / 2] = uint8_t((row[x / 2] & 0x0F) | (v & 15) << 4);
      else
        row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (v & 15));
      break;
    case 8: row[x] = uint8_t(v); break;
    default: {
      uint8_t* p = row + uint64_t(x) * 3;
      p[0] = uint8_t(v >> 16);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// TDwDIBCanvas

TDwDIBCanvas::TDwDIBCanvas(TDwDIB* dib) : dib_(dib) {
  // The canvas needs file-mapped, uncompressed storage. It unshares that storage, because drawing
  // writes into it.
  if (!dib || !dib->UseFileMapping()) throw EDwDIBCanvasFailed(L"TDwDIBCanvas.Create: Cannot Create Canvas");
  dib->MakeUnique();
  static const wchar_t kNoDC[] = L"TDwDIBCanvas.Create: Cannot Create Memory DC";
  TDwInternalDIB& storage = dib->DIB();
  // A section holds uncompressed rows only.
  if (storage.Infos.Header.biCompression != BI_RGB || !storage.Infos.MappingHandle) throw EOutOfResources(kNoDC);
  memoryDC_ = CreateCompatibleDC(nullptr);
  if (!memoryDC_) throw EOutOfResources(kNoDC);
  try {
    HPALETTE palette;
    {
      const TDwDrawMode mode = dib->drawMode_;
      dib->drawMode_ = dmNormal;
      try {
        // The memory DC gets the picture's own palette, looked up in normal mode.
        palette = dib->Palette();
      } catch (...) {
        dib->drawMode_ = mode;
        throw;
      }
      dib->drawMode_ = mode;
    }
    if (palette) {
      oldPalette_ = SelectPalette(memoryDC_, palette, TRUE);
      RealizePalette(memoryDC_);
    }
    // The section is made over the storage's file mapping at offset 0, so GDI drawing lands in
    // that mapping.
    section_ =
        CreateDIBSection(memoryDC_, InfoOf(storage), DIB_RGB_COLORS, &sectionBits_, storage.Infos.MappingHandle, 0);
    if (!section_) throw EOutOfResources(kNoDC);
    oldBitmap_ = SelectObject(memoryDC_, section_);
  } catch (...) {
    // On failure, everything set up so far is undone in reverse order.
    if (oldPalette_) SelectPalette(memoryDC_, oldPalette_, TRUE);
    if (section_) DeleteObject(section_);
    DeleteDC(memoryDC_);
    throw;
  }
  SetHandle(memoryDC_);
}

TDwDIBCanvas::~TDwDIBCanvas() {
  // GDI batches drawing, so it is flushed before the section is taken apart and the bits are read.
  GdiFlush();
  SetHandle(nullptr);
  if (oldBitmap_) SelectObject(memoryDC_, oldBitmap_);
  if (oldPalette_) SelectPalette(memoryDC_, oldPalette_, TRUE);
  DeleteObject(section_);
  DeleteDC(memoryDC_);
  // Palette changes made while drawing are passed on. A failing change handler is swallowed.
  dib_->TakeOverPaletteFlag();
  try {
    dib_->Changed(dib_);
  } catch (...) {
    // A change handler's failure must not escape a destructor.
  }
}
