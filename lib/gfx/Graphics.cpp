// Colours, TGraphic, TPicture and the registry of graphic classes.
#include "lib/gfx/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <vector>

#include "lib/gfx/Icon.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/Paths.h"
#include "lib/gfx/GdiHandles.h"

TColor ColorToRGB(TColor color) {
  if (color < 0) return static_cast<TColor>(GetSysColor(color & 0xFF));
  return color;
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::wstring& fileName) {
  // fmShareDenyWrite lets other programs read the file while it loads but keeps them from writing
  // to it; the graphic's own LoadFromStream does the parsing.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::wstring& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// Setting true goes through Changed, so OnChange fires as for any edit; setting false only clears
// the flag and tells no one.
void TGraphic::SetModified(bool value) {
  if (value)
    Changed(this);
  else
    modified_ = false;
}

// Returning early on an unchanged value keeps a repeated set from marking the graphic modified or
// firing OnChange.
void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed(this);
}

void TGraphic::Changed(TObject*) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::AssignTo(TPersistent& dest) {
  // A TBitmap destination other than this object gets the graphic drawn into it; a bitmap assigned
  // to itself, and every other destination, falls through to TPersistent.
  if (auto* bmp = dynamic_cast<TBitmap*>(&dest); bmp && bmp != this) {
    bmp->DrawFrom(*this);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const RECT& r,
                        const std::wstring& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// ---------------------------------------------------------------------------
// Registry

namespace {

// Pairs a clipboard format with the graphic class that reads it; the descriptor is compared by
// address.
struct ClipboardEntry {
  UINT Format;
  const TGraphicClass* Class;
};

// Both lists grow in registration order and are searched from the back, so the newest entry for an
// extension or format wins.
struct Registry {
  std::vector<TPicture::TFileFormat> files;  // oldest first
  std::vector<ClipboardEntry> clipboard;     // oldest first
};

// Drops one leading dot and lowercases, e.g. ".JPG" becomes "jpg" and "." becomes "".
std::wstring LowerExt(const std::wstring& ext) {
  std::wstring s = (!ext.empty() && ext[0] == L'.') ? ext.substr(1) : ext;
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Built on first use, with the classes of this library, so that the entries
// exist however the program's objects are linked.
Registry& TheRegistry() {
  // A function-local static is built once, on the first call. Its built-in entries are therefore
  // always the oldest, and later registrations override them.
  static Registry reg = [] {
    Registry r;
    r.files.push_back({L"bmp", L"Bitmaps", &GraphicClassOf<TBitmap>()});
    r.files.push_back({L"jpg", L"JPEG Image File", &GraphicClassOf<TJPEGImage>()});
    r.files.push_back({L"jpeg", L"JPEG Image File", &GraphicClassOf<TJPEGImage>()});
    r.files.push_back({L"ico", L"Icons", &GraphicClassOf<TIcon>()});
    r.clipboard.push_back({CF_BITMAP, &GraphicClassOf<TBitmap>()});
    return r;
  }();
  return reg;
}

}  // namespace

void TPicture::RegisterFileFormat(const std::wstring& extension, const std::wstring& description,
                                  const TGraphicClass& cls) {
  // Duplicates are kept. A second "jpg" entry shadows the first in FindFileFormat, while
  // FileFormats lists both.
  TheRegistry().files.push_back({LowerExt(extension), description, &cls});
}

void TPicture::RegisterClipboardFormat(UINT format, const TGraphicClass& cls) {
  TheRegistry().clipboard.push_back({format, &cls});
}

// Removes built-in entries too, matched by descriptor address; no fallback entry for the extension
// or format remains afterwards.
void TPicture::UnregisterGraphicClass(const TGraphicClass& cls) {
  auto& r = TheRegistry();
  std::erase_if(r.files, [&](const TFileFormat& f) { return f.Class == &cls; });
  std::erase_if(r.clipboard, [&](const ClipboardEntry& e) { return e.Class == &cls; });
}

const TGraphicClass* TPicture::FindFileFormat(const std::wstring& extension) {
  const std::wstring key = LowerExt(extension);
  // An empty key (no extension, or only ".") matches nothing, even if an empty extension was
  // registered.
  if (key.empty()) return nullptr;
  const auto& files = TheRegistry().files;
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    if (it->Extension == key) return it->Class;
  return nullptr;
}

const TGraphicClass* TPicture::FindClipboardFormat(UINT format) {
  const auto& entries = TheRegistry().clipboard;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->Format == format) return it->Class;
  return nullptr;
}

std::vector<TPicture::TFileFormat> TPicture::FileFormats() { return TheRegistry().files; }

// Walks newest first and skips formats already taken. For example, entries CF_BITMAP, CF_DIB,
// CF_BITMAP give {CF_BITMAP, CF_DIB}.
std::vector<UINT> TPicture::ClipboardFormatsOf(const TGraphicClass& cls) {
  std::vector<UINT> out;
  const auto& entries = TheRegistry().clipboard;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->Class == &cls && std::find(out.begin(), out.end(), it->Format) == out.end()) out.push_back(it->Format);
  return out;
}

bool TPicture::SupportsClipboardFormat(UINT format) { return FindClipboardFormat(format) != nullptr; }

// ---------------------------------------------------------------------------
// TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed(TObject* sender) {
  // A null sender is reported as the picture itself.
  if (OnChange) OnChange(sender ? sender : this);
}

void TPicture::ForwardProgress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const RECT& r,
                               const std::wstring& msg) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// The lambdas route the graphic's changes to the picture's OnChange, with the picture as sender,
// and pass progress through with the graphic's own sender. Replacing graphic_ destroys the
// previous graphic.
void TPicture::Attach(std::unique_ptr<TGraphic> g) {
  if (g) {
    g->OnChange = [this](TObject*) { Changed(this); };
    g->OnProgress = [this](TObject* s, TProgressStage st, int p, bool rd, const RECT& r, const std::wstring& m) {
      ForwardProgress(s, st, p, rd, r, m);
    };
  }
  graphic_ = std::move(g);
}

// A new instance of the value's own class is assigned from it, so the picture never holds the
// caller's object. Null clears, and both cases notify.
void TPicture::SetGraphic(TGraphic* value) {
  std::unique_ptr<TGraphic> copy;
  if (value) {
    copy = value->GraphicClass().Create();
    copy->Assign(value);
  }
  Attach(std::move(copy));
  Changed(this);
}

TBitmap& TPicture::Bitmap() {
  // Any graphic that is not a TBitmap, or no graphic at all, is replaced by an empty bitmap, and
  // listeners are told.
  if (!dynamic_cast<TBitmap*>(graphic_.get())) {
    Attach(std::make_unique<TBitmap>());
    Changed(this);
  }
  return static_cast<TBitmap&>(*graphic_);
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::wstring& fileName) {
  const std::wstring ext = rtl::ExtractFileExt(fileName);
  const TGraphicClass* cls = FindFileFormat(ext);
  // An unregistered extension raises before any graphic is created, so the current one stays.
  if (!cls) throw EInvalidGraphic(L"Unknown picture file extension (." + ext + L")");
  std::unique_ptr<TGraphic> g = cls->Create();
  // Progress goes out while loading, with the new graphic as Sender.
  g->OnProgress = [this](TObject* s, TProgressStage st, int p, bool rd, const RECT& r, const std::wstring& m) {
    ForwardProgress(s, st, p, rd, r, m);
  };
  // Loading goes into a separate object first. If it throws, g is destroyed and graphic_ is
  // untouched; Attach only runs after a successful load.
  g->LoadFromFile(fileName);
  Attach(std::move(g));
  Changed(this);
}

void TPicture::SaveToFile(const std::wstring& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  // As with files, the new graphic is filled before it replaces the old one, so a failed read
  // keeps the current picture.
  const TGraphicClass* cls = FindClipboardFormat(format);
  if (!cls) throw EInvalidGraphic(L"Unsupported clipboard format");
  std::unique_ptr<TGraphic> g = cls->Create();
  g->LoadFromClipboardFormat(format, data, palette);
  Attach(std::move(g));
  Changed(this);
}

void TPicture::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  // The outputs are zeroed first, so an empty picture reports format 0 with null data and palette.
  format = 0;
  data = nullptr;
  palette = nullptr;
  if (graphic_) graphic_->SaveToClipboardFormat(format, data, palette);
}

// Null clears, a picture copies its graphic (assigning a picture to itself is skipped), and a bare
// graphic is copied; anything else goes to TPersistent.
void TPicture::Assign(TPersistent* source) {
  if (source == nullptr) {
    Attach(nullptr);
    Changed(this);
  } else if (auto* pic = dynamic_cast<TPicture*>(source)) {
    if (pic != this) SetGraphic(pic->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(TPersistent& dest) {
  // Only a held graphic and a TGraphic destination take this path; the destination then assigns
  // from the graphic rather than sharing it.
  if (graphic_ && dynamic_cast<TGraphic*>(&dest)) {
    dest.Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

// ---------------------------------------------------------------------------
// Helpers

namespace gfx {

int ScreenBitsPerPixel() {
  ScreenDC dc;
  // Multiplying covers planar displays, e.g. 4 planes of 1 bit give 4, and a 32-bit display gives
  // 32 x 1.
  return GetDeviceCaps(dc.get(), BITSPIXEL) * GetDeviceCaps(dc.get(), PLANES);
}

TPixelFormat DevicePixelFormat() {
  switch (ScreenBitsPerPixel()) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 15: return TPixelFormat::pf15bit;
    case 16: return TPixelFormat::pf16bit;
    // Depths 24 and 32, and any unlisted depth, resolve to pf32bit.
    default: return TPixelFormat::pf32bit;
  }
}

HPALETTE PaletteFromColors(const std::vector<RGBQUAD>& colors) {
  if (colors.empty()) return nullptr;
  // GDI palettes here hold at most 256 entries; extra colours are dropped. 0x300 is the LOGPALETTE
  // version GDI expects.
  const size_t n = std::min<size_t>(colors.size(), 256);
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  for (size_t i = 0; i < n; ++i) {
    lp->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  }
  HPALETTE pal = CreatePalette(lp);
  // CreatePalette failing is reported as exhausted resources rather than returning null.
  if (!pal) throw EOutOfResources(L"Out of system resources");
  return pal;
}

std::vector<RGBQUAD> ColorsFromPalette(HPALETTE pal) {
  std::vector<RGBQUAD> out;
  if (!pal) return out;
  WORD count = 0;
  // GetObject on a palette writes its entry count as a WORD; zero or failure gives an empty table.
  if (GetObjectW(pal, sizeof(count), &count) == 0 || count == 0) return out;
  std::vector<PALETTEENTRY> pe(count);
  const UINT n = GetPaletteEntries(pal, 0, count, pe.data());
  // PALETTEENTRY stores red first and RGBQUAD stores blue first, so the fields are swapped here.
  for (UINT i = 0; i < n; ++i) out.push_back(RGBQUAD{pe[i].peBlue, pe[i].peGreen, pe[i].peRed, 0});
  return out;
}

int StretchModeFor(HDC dc, const RECT& rect, int w, int h) {
  // labs accepts mirrored rects. A 200x50 target for a 100x100 picture counts as reduced because
  // its height shrinks.
  const long dw = std::labs(long(rect.right) - rect.left), dh = std::labs(long(rect.bottom) - rect.top);
  const bool reduced = dw < w || dh < h;
  if (!reduced || GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY || (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE))
    return COLORONCOLOR;
  return HALFTONE;
}

bool DrawAveraged(HDC dc, const RECT& rect, const TAverageSource& src, DWORD rop) {
  // Empty or inverted rects return false, so the caller's plain stretch handles them.
  if (!CanAverage(src) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  if (StretchModeFor(dc, rect, src.Width, src.Height) != HALFTONE) return false;
  RECT clip{}, part{};
  // Without a clip box the whole rect is treated as visible.
  if (GetClipBox(dc, &clip) == ERROR) clip = rect;
  // True here tells the caller that the job is done, since nothing shows.
  if (!IntersectRect(&part, &clip, &rect)) return true;  // nothing of it is visible
  const int32_t w = part.right - part.left, h = part.bottom - part.top;
  // Rows of 24-bit pixels are padded to 4 bytes, e.g. w = 5 needs 15 bytes and gets a stride of
  // 16.
  const ptrdiff_t stride = (ptrdiff_t(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
  // Offsets are relative to rect, so ReduceAverage scales to the full target but computes only the
  // visible part.
  ReduceAverage(src, rect.right - rect.left, rect.bottom - rect.top, part.left - rect.left, part.top - rect.top,
                part.right - rect.left, part.bottom - rect.top, pixels.data(), stride);
  BITMAPINFO bi{};
  // A top-down header makes buffer row 0 the top row of part.
  bi.bmiHeader = TopDownHeader(w, h, 24);
  StretchDIBits(dc, part.left, part.top, w, h, 0, 0, w, h, pixels.data(), &bi, DIB_RGB_COLORS, rop);
  return true;
}

HPALETTE CopyPalette(HPALETTE pal) {
  if (!pal) return nullptr;
  // Going through the entries yields a separate handle that the caller owns; entry flags come back
  // as 0.
  return PaletteFromColors(ColorsFromPalette(pal));
}

}  // namespace gfx
