// TGIFImage over the class library: loading, saving, import of other
// pictures, the composited first frame, clipboard and registration.
#include "formats/gif/GIFImageWin.h"

#include <algorithm>
#include <cstring>

#include "lib/rtl/Threads.h"

// Clipboard format id for GIF data, set when the static registration object below is built. It
// stays 0 if the system refuses the name, and then the class is not registered for the clipboard.
UINT CF_GIF = 0;

namespace {

// Registers the class for the extension "GIF" and the clipboard format "GIF Image".
struct TGIFImageUnit {
  // Runs during static initialisation, so the class can be found by extension and clipboard format
  // before any caller asks for it.
  TGIFImageUnit() {
    TPicture::RegisterFileFormat(L"GIF", L"GIF Image", GraphicClassOf<TGIFImage>());
    CF_GIF = RegisterClipboardFormatW(L"GIF Image");
    if (CF_GIF) TPicture::RegisterClipboardFormat(CF_GIF, GraphicClassOf<TGIFImage>());
  }
  // Undoes the registration when static objects are destroyed, so the class is no longer offered
  // as a graphic type.
  ~TGIFImageUnit() { TPicture::UnregisterGraphicClass(GraphicClassOf<TGIFImage>()); }
} gifImageUnit;

// Copies the first Count entries in table order into DIB colour-table layout (blue, green, red,
// reserved 0), so palette index i stays index i in the bitmap.
std::vector<RGBQUAD> QuadsOf(const TGIFColorMap& map) {
  std::vector<RGBQUAD> quads;
  for (int i = 0; i < map.Count; ++i)
    quads.push_back(RGBQUAD{map.Data[size_t(i)].Blue, map.Data[size_t(i)].Green, map.Data[size_t(i)].Red, 0});
  return quads;
}

std::vector<RGBQUAD> QuadsOf(const TGIFPalette& palette) {
  std::vector<RGBQUAD> quads;
  for (const TGIFColor& c : palette) quads.push_back(RGBQUAD{c.Blue, c.Green, c.Red, 0});
  return quads;
}

// A null handle gives an empty palette. At most 256 entries are read, and a failed
// GetPaletteEntries returns 0, which also gives an empty palette.
TGIFPalette PaletteEntries(HPALETTE palette) {
  TGIFPalette out;
  if (!palette) return out;
  PALETTEENTRY entries[256];
  const UINT n = GetPaletteEntries(palette, 0, 256, entries);
  for (UINT i = 0; i < n; ++i) out.push_back(TGIFColor{entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
  return out;
}

// The colours drawn for a picture without any colour table.
std::vector<RGBQUAD> DefaultColors() {
  // The table is padded with black to exactly 256 entries, so every 8-bit pixel value has a
  // colour. A 20-colour system palette, for example, gets 236 black entries appended.
  std::vector<RGBQUAD> quads = QuadsOf(DefaultSystemPalette());
  quads.resize(256, RGBQUAD{0, 0, 0, 0});
  return quads;
}

// Maps the numeric stage used throughout this file: 0 is starting, 1 is running, and any other
// value, such as the 2 passed at the end of each job, is ending.
TProgressStage StageOf(int stage) {
  return stage == 0 ? TProgressStage::psStarting : stage == 1 ? TProgressStage::psRunning : TProgressStage::psEnding;
}

}  // namespace

// Always throws. It turns the thread's last error into text with trailing CR, LF and spaces
// trimmed. If the code is 0 or the system has no message for it, a fixed out-of-resources message
// is used instead.
void GDIError() {
  const DWORD code = GetLastError();
  wchar_t text[257] = {};
  DWORD n = code ? FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  256, nullptr)
                 : 0;
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  if (n == 0) throw EOutOfResources(L"システム リソースが足りません");
  throw EOutOfResources(std::wstring(text, n));
}

// Returns a new bitmap and never the input. With ReduceNone it is a 24-bit copy. Otherwise the
// input itself is switched to 24-bit, so callers that must keep their picture pass a copy, as
// ImportBitmap does.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, uint8_t reductionMethod, uint8_t ditherMethod, HPALETTE palette,
                                      int quantizeBits) {
  auto result = std::make_unique<TBitmap>();
  if (reductionMethod == ReduceNone) {
    result->Assign(&bitmap);
    result->SetPixelFormat(TPixelFormat::pf24bit);
    return result;
  }
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  TGIFPalette given;
  // Only these three methods supply a fixed palette. For any other method, `given` stays empty and
  // ReduceColorRows works from the pixels alone.
  if (reductionMethod == ReduceSystem20) {
    given = PaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  } else if (reductionMethod == ReduceHalftone256) {
    ScreenDC dc;
    PaletteHandle halftone(CreateHalftonePalette(dc.get()));
    given = PaletteEntries(halftone.get());
  } else if (reductionMethod == ReduceGivenPalette) {
    given = PaletteEntries(palette);
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  // Rows are fetched lazily through the callback as 24-bit scan lines, because the bitmap was
  // converted just above.
  const TReducedPicture reduced = ReduceColorRows(
      w, h, [&](int y) { return static_cast<const uint8_t*>(bitmap.ScanLine(y)); }, reductionMethod, ditherMethod,
      given, quantizeBits);
  result->SetPixelFormat(TPixelFormat::pf8bit);
  result->SetColorTable(QuadsOf(reduced.Palette));
  result->SetSize(w, h);
  // The reduced pixels are packed row after row with a stride of w. With w = 10, for example, row
  // 3 starts at offset 30, and each row is copied into the bitmap's own scan line.
  for (int y = 0; y < h; ++y) memcpy(result->ScanLine(y), reduced.Pixels.data() + size_t(y) * size_t(w), size_t(w));
  result->SetPalette(gfx::PaletteFromColors(QuadsOf(reduced.Palette)));
  return result;
}

// Clear sets up the empty state, so a fresh picture and a cleared one start alike.
TGIFImage::TGIFImage() { Clear(); }

// Painters are stopped before the cached bitmap and the frames they may read from are released.
TGIFImage::~TGIFImage() {
  StopDraw();
  bitmap_.reset();
  Images.Clear();
}

// Drawing stops first. The cached bitmap and palette are then dropped because both are derived
// from the frames that ClearGIF removes.
void TGIFImage::Clear() {
  StopDraw();
  FreeBitmap();
  ClearGIF();
  palette_.reset();
}

void TGIFImage::Warning(const void* sender, int severity, const std::wstring& message) {
  TGIFImageCore::Warning(sender, severity, message);
}

void TGIFImage::GIFProgress(int stage, int percent, bool redraw, const std::wstring& message) {
  Progress(this, StageOf(stage), percent, redraw, RECT{0, 0, 0, 0}, message);
}

// The palette and the composited bitmap both derive from the colour tables. Dropping them makes
// Palette() and Bitmap() rebuild them on their next call.
void TGIFImage::GlobalPaletteChanged() {
  palette_.reset();
  FreeBitmap();
}

// Called whenever the frames or the screen size change.
void TGIFImage::FreeBitmap() {
  // A painter drawing into the cached bitmap is stopped first.
  TGIFPainter* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    p = DrawPainter;
    DrawPainter = nullptr;
  }
  // The painter is detached under the lock, but Stop is called only after the lock is released.
  if (p) p->Stop();
  bitmap_.reset();
}

// Frames must fit: a frame with Left 10 and Width 50 needs a width of at least 60. The header,
// cache and change notification are touched only when the value really differs.
void TGIFImage::SetWidth(int value) {
  CheckGIFSize(value, 0);
  for (auto& f : Images.Items)
    if (f->Left() + f->Width() > value) GIFError(L"Image width too small for contained frames");
  if (value != ScreenWidth()) {
    Header.LogicalScreenDescriptor.Width = uint16_t(value);
    FreeBitmap();
    Changed(this);
  }
}

// Same rule as SetWidth, applied to Top plus Height against the new height.
void TGIFImage::SetHeight(int value) {
  CheckGIFSize(0, value);
  for (auto& f : Images.Items)
    if (f->Top() + f->Height() > value) GIFError(L"Image height too small for contained frames");
  if (value != ScreenHeight()) {
    Header.LogicalScreenDescriptor.Height = uint16_t(value);
    FreeBitmap();
    Changed(this);
  }
}

// Built lazily from the first frame's active colour map, or from the default colours if that map
// is empty, then cached until cleared. An empty picture with no palette set returns null.
HPALETTE TGIFImage::Palette() const {
  if (!palette_ && !IsEmpty()) {
    auto* self = const_cast<TGIFImage*>(this);
    const TGIFColorMap& map = self->Images[0]->ActiveColorMap();
    palette_.reset(gfx::PaletteFromColors(map.Count > 0 ? QuadsOf(map) : DefaultColors()));
  }
  return palette_.get();
}

// Takes ownership of the handle. Passing the current handle again does nothing. PaletteModified is
// later used as the redraw flag in ImportBitmap's progress reports.
void TGIFImage::SetPalette(HPALETTE value) {
  if (value == palette_.get()) return;
  palette_.reset(value);
  FreeBitmap();
  PaletteModified = true;
  Changed(this);
}

// Composites the first non-empty frame onto an 8-bit bitmap the size of the logical screen and
// caches the result until FreeBitmap. If the screen has zero width or height, an empty bitmap is
// cached. An empty picture returns null.
TBitmap* TGIFImage::Bitmap() {
  if (IsEmpty()) return nullptr;
  if (bitmap_) return bitmap_.get();
  auto bmp = std::make_unique<TBitmap>();
  TGIFSubImage* first = nullptr;
  for (auto& f : Images.Items)
    if (!f->Empty()) {
      first = f.get();
      break;
    }
  const int w = ScreenWidth(), h = ScreenHeight();
  if (w > 0 && h > 0) {
    std::vector<RGBQUAD> colors = DefaultColors();
    int fill = 0;
    if (first) {
      const TGIFColorMap& map = first->ActiveColorMap();
      if (map.Count > 0) {
        colors = QuadsOf(map);
        colors.resize(256, RGBQUAD{0, 0, 0, 0});
      }
      // Around a frame smaller than the screen: the background colour of the global table.
      if (&map == &Header.ColorMap) fill = Header.LogicalScreenDescriptor.BackgroundColorIndex;
    }
    bmp->SetPixelFormat(TPixelFormat::pf8bit);
    bmp->SetColorTable(colors);
    bmp->SetSize(w, h);
    for (int y = 0; y < h; ++y) memset(bmp->ScanLine(y), fill, size_t(w));
    if (first) {
      // The frame at its place; what lies outside the screen is cut.
      const int fw = std::min(first->Width(), w - first->Left()), fh = std::min(first->Height(), h - first->Top());
      for (int y = 0; fw > 0 && y < fh; ++y)
        memcpy(static_cast<uint8_t*>(bmp->ScanLine(first->Top() + y)) + first->Left(),
               first->Data.get() + int64_t(y) * first->Width(), size_t(fw));
    }
    bmp->SetPalette(gfx::PaletteFromColors(colors));
  }
  bitmap_ = std::move(bmp);
  return bitmap_.get();
}

// `drawing_` blocks re-entry, and TReset clears it on every exit, including exceptions. A single
// frame, or animation turned off, is drawn at once without a painter.
void TGIFImage::Draw(TCanvas& canvas, const RECT& rect) {
  if (drawing_ || IsEmpty()) return;
  drawing_ = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{drawing_};
  const bool direct = (PaintOptions & goDirectDraw) != 0;
  if (Images.Count() == 1 || !(PaintOptions & goAnimate)) {
    DrawFrame(*Images[0], canvas, rect, (PaintOptions & goTransparent) != 0, (PaintOptions & goTile) != 0);
    return;
  }
  if (bitmap_ && !direct) {
    DrawCachedBitmap(canvas, rect);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    // A painter already animating this canvas and rect is left running, so repeated paints do not
    // restart the animation.
    if (DrawPainter && DrawPainter->Canvas == &canvas && EqualRect(&DrawPainter->Rect, &rect)) return;
  }
  StopDrawPainter();
  TCanvas* target = &canvas;
  RECT r = rect;
  // Without direct drawing, the painter draws into a new cached bitmap. It is seeded with a
  // stretched copy of what the canvas currently shows, so transparent areas keep the background.
  if (!direct) {
    TBitmap* b = NewBitmap();
    SetStretchBltMode(b->Canvas().Handle(), COLORONCOLOR);
    StretchBlt(b->Canvas().Handle(), 0, 0, b->Width(), b->Height(), canvas.Handle(), rect.left, rect.top,
               rect.right - rect.left, rect.bottom - rect.top, SRCCOPY);
    target = &b->Canvas();
    r = RECT{0, 0, b->Width(), b->Height()};
  }
  TGIFPainter* p = CreatePainter(&DrawPainter, *target, PaintOptions, r);
  // If no painter is created, the cached bitmap is shown if one exists; otherwise nothing is
  // drawn.
  if (!p) {
    if (!direct && bitmap_) DrawCachedBitmap(canvas, rect);
    return;
  }
  p->Start();
  if (direct) return;
  // Until the first frame is painted: the painter's calls are serviced, and
  // the wait wakes when one is posted.
  const DWORD deadline = GetTickCount() + 5000;
  bool quit = false;
  while (!quit && int32_t(deadline - GetTickCount()) > 0) {
    {
      std::lock_guard<std::mutex> lock(PaintersLock);
      if (DrawPainter != p || p->Painted) break;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    TThread::CheckSynchronize(&quit);
  }
  // Runs after a timeout as well, so the bitmap may still be only partly painted.
  if (bitmap_) DrawCachedBitmap(canvas, rect);
}

// Without tiling, one stretched copy fills the rect.
void TGIFImage::DrawCachedBitmap(TCanvas& canvas, const RECT& rect) {
  if (!(PaintOptions & goTile)) {
    canvas.StretchDraw(rect, *bitmap_);
    return;
  }
  // Unscaled copies at steps of the logical screen from Rect's top-left corner while inside Rect.
  const int w = bitmap_->Width(), h = bitmap_->Height();
  // The step is the logical screen size, at least 1, but each copy has the bitmap's own size. For
  // a rect 250 wide with a screen 100 wide, x takes 0, 100 and 200, and the last copy reaches 300,
  // past the rect's edge.
  const int sw = std::max(1, ScreenWidth()), sh = std::max(1, ScreenHeight());
  for (int y = rect.top; y < rect.bottom; y += sh)
    for (int x = rect.left; x < rect.right; x += sw) canvas.StretchDraw(RECT{x, y, x + w, y + h}, *bitmap_);
}

// Any failure clears the picture, reports the end with 0 percent, and rethrows, so a half-read
// file never remains loaded.
void TGIFImage::LoadFromStream(TStream& stream) {
  GIFProgress(0, 0, false, L"Loading...");
  bool ok = false;
  const int64_t start = stream.Position();
  try {
    Clear();
    ReadGIF(stream);
    // A file without any picture in it is not a picture.
    bool any = false;
    for (auto& f : Images.Items) any = any || !f->Empty();
    if (!any) {
      // The stream is put back where reading started before the error is raised.
      stream.SetPosition(start);
      GIFError(L"Image is empty");
    }
    ok = true;
  } catch (...) {
    Clear();
    GIFProgress(2, 0, true, L"Loading...");
    throw;
  }
  GIFProgress(2, ok ? 100 : 0, true, L"Loading...");
  // Renders every non-empty frame's bitmap at once when GIFRenderOnLoad is set.
  if (GIFRenderOnLoad)
    for (auto& f : Images.Items)
      if (!f->Empty()) FrameBitmap(*f);
  Changed(this);
}

// Optimising changes the frames being saved, so the cache is dropped and listeners are told even
// though only a save was asked for.
void TGIFImage::SaveToStream(TStream& stream) {
  if (GIFOptimizeOnWrite && !IsEmpty()) {
    // The frames change: painters still showing them stop first.
    StopDraw();
    OptimizeFrames();
    FreeBitmap();
    Changed(this);
  }
  GIFProgress(0, 0, false, L"Saving...");
  try {
    WriteGIF(stream);
  } catch (...) {
    GIFProgress(2, 0, true, L"Saving...");
    throw;
  }
  GIFProgress(2, 100, true, L"Saving...");
}

// The frame is cleared first, so an empty source leaves it empty. Indexed formats are read as they
// are; other formats go through ReduceColors or a 24-bit copy.
void TGIFImage::ImportBitmap(TGIFSubImage& frame, TBitmap& source) {
  frame.Clear();
  if (source.Empty()) return;
  const int w = source.Width(), h = source.Height();
  // Refused before the colours are reduced: the frame could not hold it.
  CheckGIFSize(w, h);
  std::unique_ptr<TBitmap> reduced;
  TBitmap* bmp = &source;
  const TPixelFormat format = source.PixelFormat();
  const bool indexed =
      format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
  if (!indexed) {
    // The caller's picture stays as it is; the reduction works on a copy.
    TBitmap copy;
    copy.Assign(&source);
    if (ReductionMethod == ReduceNone) {
      copy.SetPixelFormat(TPixelFormat::pf24bit);
      reduced = std::make_unique<TBitmap>();
      reduced->Assign(&copy);
    } else {
      reduced = ReduceColors(copy, ReductionMethod, DitherMethod, nullptr, QuantizeBits);
    }
    bmp = reduced.get();
  }
  frame.SetBounds(0, 0, w, h);
  frame.NeedImage();
  GIFProgress(0, 0, false, L"Converting...");
  try {
    const TPixelFormat f = bmp->PixelFormat();
    if (f == TPixelFormat::pf24bit) {
      // A colour table built from the pixels; a 257th colour raises.
      TGIFColor cache[8];
      int cacheIndex[8];
      // Keeps a ring of the 8 most recently seen colours, searched newest first. With next = 0 and
      // k = 0, the slot is (0−1+8)%8 = 7. Only a miss pays for AddUnique on the colour map.
      int cacheCount = 0, next = 0;
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = static_cast<const uint8_t*>(bmp->ScanLine(y));
        uint8_t* dst = frame.Scanlines(y);
        for (int x = 0; x < w; ++x, p += 3) {
          const TGIFColor c{p[2], p[1], p[0]};
          int index = -1;
          for (int k = 0; k < cacheCount && index < 0; ++k) {
            const int slot = (next - 1 - k + 8) % 8;
            if (cache[slot] == c) index = cacheIndex[slot];
          }
          if (index < 0) {
            index = frame.ColorMap.AddUnique(c);
            cache[next] = c;
            cacheIndex[next] = index;
            next = (next + 1) % 8;
            cacheCount = std::min(cacheCount + 1, 8);
          }
          dst[x] = uint8_t(index);
        }
        // Progress is reported every 32 rows. For example, y = 64 with h = 200 gives 32 percent.
        if (y % 32 == 0) GIFProgress(1, int(int64_t(y) * 100 / h), false, L"Converting...");
      }
    } else {
      const std::vector<RGBQUAD> colors = bmp->ColorTable();
      // The RGBQUAD array is passed as raw bytes together with its entry count.
      frame.ColorMap.ImportColorTable(reinterpret_cast<const uint8_t*>(colors.data()), int(colors.size()));
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = static_cast<const uint8_t*>(bmp->ScanLine(y));
        uint8_t* dst = frame.Scanlines(y);
        if (f == TPixelFormat::pf8bit) {
          memcpy(dst, p, size_t(w));
        } else if (f == TPixelFormat::pf4bit) {
          // In a 4-bit image the high nibble is the left pixel. For x = 3, this reads the low
          // nibble of byte 1.
          for (int x = 0; x < w; ++x) dst[x] = uint8_t(x % 2 ? p[x / 2] & 0x0F : p[x / 2] >> 4);
        } else {
          // In a 1-bit image the most significant bit is leftmost. For x = 10, this reads bit 5 of
          // byte 1.
          for (int x = 0; x < w; ++x) dst[x] = uint8_t((p[x / 8] >> (7 - x % 8)) & 1);
        }
        if (y % 32 == 0) GIFProgress(1, int(int64_t(y) * 100 / h), false, L"Converting...");
      }
    }
    // A transparent bitmap: the pixels of its transparent colour become the
    // frame's transparent colour.
    if (source.Transparent()) {
      const std::vector<uint8_t> mask = source.TransparentMask();
      // A mask whose size is not exactly w×h is ignored.
      if (mask.size() == size_t(w) * size_t(h)) frame.ImportTransparency(mask.data());
    }
  } catch (...) {
    GIFProgress(2, 0, PaletteModified, L"Converting...");
    throw;
  }
  GIFProgress(2, 100, PaletteModified, L"Converting...");
}

// Bitmaps are imported directly, and other graphics through a temporary TBitmap. An empty
// non-bitmap graphic still adds an empty frame. Returns the new frame's index.
int TGIFImage::Add(TGraphic& source) {
  // Icons and metafiles would need their masks read; nothing here imports them.
  const std::wstring cls = source.ClassName();
  if (cls == L"TIcon" || cls == L"TMetafile") GIFError(L"Object type not supported for operation");
  auto frame = std::make_unique<TGIFSubImage>(this);
  if (auto* bmp = dynamic_cast<TBitmap*>(&source)) {
    ImportBitmap(*frame, *bmp);
  } else if (!source.Empty()) {
    TBitmap tmp;
    tmp.Assign(&source);
    ImportBitmap(*frame, tmp);
  }
  const int index = Images.Add(std::move(frame));
  FreeBitmap();
  Changed(this);
  return index;
}

void TGIFImage::Assign(TPersistent* source) {
  // Self-assignment does nothing. A null source clears the picture.
  if (source == this) return;
  if (!source) {
    Clear();
    Changed(this);
    return;
  }
  if (auto* other = dynamic_cast<TGIFImage*>(source)) {
    Clear();
    // The copy reports its progress and warnings to the source's handlers;
    // this picture's own come back afterwards.
    struct TBorrowed {
      TGIFImage& Self;
      TProgressEvent Progress;
      decltype(TGIFImageCore::OnWarning) Warning;
      TBorrowed(TGIFImage& self, const TGIFImage& from)
          : Self(self), Progress(std::move(self.OnProgress)), Warning(std::move(self.OnWarning)) {
        Self.OnProgress = from.OnProgress;
        Self.OnWarning = from.OnWarning;
      }
      ~TBorrowed() {
        Self.OnProgress = std::move(Progress);
        Self.OnWarning = std::move(Warning);
      }
    } borrowed(*this, *other);
    GIFProgress(0, 0, false, L"Copying...");
    try {
      Header.LogicalScreenDescriptor = other->Header.LogicalScreenDescriptor;
      Header.ColorMap.Assign(other->Header.ColorMap);
      PaintOptions = other->PaintOptions;
      ReductionMethod = other->ReductionMethod;
      DitherMethod = other->DitherMethod;
      PainterPriority = other->PainterPriority;
      BackgroundFillColor = other->BackgroundFillColor;
      EncoderKind = other->EncoderKind;
      const int count = other->Images.Count();
      for (int i = 0; i < count; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(this);
        frame->Assign(*other->Images[i]);
        Images.Add(std::move(frame));
        // Reports percent done: after the first of 3 frames, MulDiv(1, 100, 3) gives 33.
        GIFProgress(1, MulDiv(i + 1, 100, count), false, L"Copying...");
      }
    } catch (...) {
      GIFProgress(2, 0, false, L"Copying...");
      throw;
    }
    GIFProgress(2, 100, false, L"Copying...");
    Changed(this);
    return;
  }
  // Any other graphic replaces the content with a single imported frame. When the graphic is
  // empty, the picture is cleared without a Changed call.
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    Clear();
    if (!graphic->Empty()) Add(*graphic);
    return;
  }
  TGraphic::Assign(source);
}

// A bitmap destination receives the composited first frame. For an empty picture, Bitmap() returns
// null and that null is what gets assigned.
void TGIFImage::AssignTo(TPersistent& dest) {
  if (auto* bmp = dynamic_cast<TBitmap*>(&dest)) {
    TBitmap* mine = Bitmap();
    bmp->Assign(mine);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TGIFImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  // Without a handle, the data is taken from the clipboard directly.
  if (!data) data = GetClipboardData(format);
  if (format == CF_GIF && data) {
    const SIZE_T size = GlobalSize(data);
    const void* p = GlobalLock(data);
    if (!p) GIFError(L"未対応のクリップボード データです");
    TMemoryStream stream;
    // The block is unlocked on both paths before the stream is parsed as a GIF file.
    try {
      stream.WriteBuffer(p, size);
    } catch (...) {
      GlobalUnlock(data);
      throw;
    }
    GlobalUnlock(data);
    stream.SetPosition(0);
    LoadFromStream(stream);
    return;
  }
  // Clipboard bitmaps are loaded into a TBitmap and then imported through Assign.
  if (format == CF_BITMAP && data) {
    TBitmap bmp;
    bmp.LoadFromClipboardFormat(format, data, palette);
    Assign(&bmp);
    return;
  }
  GIFError(L"未対応のクリップボード データです");
}

// Puts the encoded GIF on the clipboard itself, then fills the outputs with the composited
// bitmap's clipboard data. An empty picture leaves the outputs untouched.
void TGIFImage::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  if (IsEmpty()) return;
  TMemoryStream stream;
  SaveToStream(stream);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(stream.Size()));
  if (!block) GIFError(L"Failed to store GIF on clipboard");
  void* p = GlobalLock(block);
  if (p) {
    memcpy(p, stream.Memory(), size_t(stream.Size()));
    GlobalUnlock(block);
  }
  // After SetClipboardData succeeds, the clipboard owns the block, and it must not be freed here.
  if (!p || !SetClipboardData(CF_GIF, block)) {
    // The clipboard did not take the block: it stays ours to free.
    GlobalFree(block);
    GIFError(L"Failed to store GIF on clipboard");
  }
  Bitmap()->SaveToClipboardFormat(format, data, palette);
}
