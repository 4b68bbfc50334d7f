// TBitmap: a DIB section with its canvas, palette and BMP reader and writer.
#include <algorithm>
#include <cstring>

#include "lib/gfx/BmpRaster.h"
#include "lib/gfx/Graphics.h"

namespace {

// Red, green and blue masks for BI_BITFIELDS pixels; in 5-6-5, green 0x07E0 covers bits 5 to 10.
constexpr DWORD kMask565[3] = {0xF800, 0x07E0, 0x001F};
constexpr DWORD kMask555[3] = {0x7C00, 0x03E0, 0x001F};
// SetHandle accepts a 32-bit BI_BITFIELDS section as plain only when its masks equal these.
constexpr DWORD kMask888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(L"Bitmap image is not valid"); }
[[noreturn]] void OutOfResources() { throw EOutOfResources(L"Out of system resources"); }

// Rows are padded to a multiple of 4 bytes, computed in 64 bits so large sizes cannot overflow;
// width 3 at 24 bpp gives (72 + 31) / 32 × 4 = 12 bytes, of which 9 are used.
uint64_t StrideOf(int width, int bpp) { return (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4; }

// The colour table a new bitmap of a format gets.
std::vector<RGBQUAD> DefaultColors(int bpp) {
  // Formats above 8 bpp get an empty table.
  std::vector<RGBQUAD> c;
  if (bpp == 1) {
    c = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4) {
    static const COLORREF vga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                     0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // COLORREF keeps red in the low byte while RGBQUAD starts with blue, so the channels are
    // reordered.
    for (COLORREF v : vga) c.push_back(RGBQUAD{GetBValue(v), GetGValue(v), GetRValue(v), 0});
  } else if (bpp == 8) {
    // A 6x6x6 colour cube followed by 40 greys.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          c.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0});
    // 216 cube colours plus these 40 greys make 256 entries; i × 255 / 39 runs from 0 to exactly
    // 255 at i = 39.
    for (int i = 0; i < 40; ++i) {
      const BYTE v = static_cast<BYTE>(i * 255 / 39);
      c.push_back(RGBQUAD{v, v, v, 0});
    }
  }
  return c;
}

// Pads or cuts a table to the 2^bpp entries of a format.
std::vector<RGBQUAD> FitColors(std::vector<RGBQUAD> c, int bpp) {
  // Formats above 8 bpp carry no colour table.
  if (bpp > 8) return {};
  // Short tables are padded with black and long ones are cut; 2 entries at 4 bpp become 16, of
  // which 14 are black.
  c.resize(size_t{1} << bpp, RGBQUAD{0, 0, 0, 0});
  return c;
}

// BITMAPINFO with room for 256 colours (or three masks).
struct DibInfo {
  // BITMAPINFOHEADER followed directly by the table, in the layout GDI reads as a BITMAPINFO.
  BITMAPINFOHEADER h;
  // For BI_BITFIELDS the three DWORD masks occupy the first three 4-byte slots.
  RGBQUAD colors[256];
};

void FillInfo(DibInfo& bi, int width, int height, TPixelFormat format, const std::vector<RGBQUAD>& colors) {
  std::memset(&bi, 0, sizeof(bi));
  const int bpp = gfx::BitsPerPixel(format);
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = width;
  bi.h.biHeight = height;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = static_cast<WORD>(bpp);
  bi.h.biCompression = BI_RGB;
  // A positive height makes the DIB bottom-up; the image size is stride × height, e.g. 12 × 2 = 24
  // for a 3 × 2 24-bit picture.
  bi.h.biSizeImage = static_cast<DWORD>(StrideOf(width, bpp) * static_cast<uint64_t>(height));
  if (format == TPixelFormat::pf16bit) {
    bi.h.biCompression = BI_BITFIELDS;
    // pf16bit is written as BI_BITFIELDS with 5-6-5 masks; pf15bit stays BI_RGB, which GDI reads
    // as 5-5-5.
    std::memcpy(bi.colors, kMask565, sizeof(kMask565));
  } else if (bpp <= 8) {
    // Tables here hold at most 2^bpp entries, as FitColors sizes them, so they fit in colors[256].
    bi.h.biClrUsed = static_cast<DWORD>(colors.size());
    std::copy(colors.begin(), colors.end(), bi.colors);
  }
}

// A new, zeroed, bottom-up DIB section.
BitmapHandle NewSection(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>& colors,
                        uint8_t** bits) {
  const int bpp = gfx::BitsPerPixel(format);
  if (bpp == 0) throw EInvalidGraphic(L"Invalid pixel format");
  if (width <= 0 || height <= 0) throw EInvalidGraphic(L"Invalid image size");
  // The image size must stay below 2^31 - 1 bytes; 30000 × 30000 at 24 bpp needs 90000 × 30000 =
  // 2.7e9 bytes and is refused.
  if (StrideOf(width, bpp) * static_cast<uint64_t>(height) >= 0x7FFFFFFF) OutOfResources();
  DibInfo bi;
  FillInfo(bi, width, height, format, colors);
  void* p = nullptr;
  BitmapHandle h(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0));
  // Both the handle and the bits pointer are needed; failure of either counts as a resource
  // shortage.
  if (!h || !p) OutOfResources();
  *bits = static_cast<uint8_t*>(p);
  return h;
}

// 16 bpp maps to pfCustom here; callers that handle 16-bit data choose pf15bit or pf16bit
// themselves.
TPixelFormat FormatOfBits(int bpp) {
  switch (bpp) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
  }
}

// The file header (when asked) and the info header of a DIB whose colour
// table and bits follow.
void WriteDibHeaders(TStream& stream, const BITMAPINFOHEADER& h, DWORD tableBytes, DWORD bitsBytes, bool fileHeader) {
  if (fileHeader) {
    BITMAPFILEHEADER fh{};
    // The BMP file signature. The offset counts the file header, info header and table, e.g. 14 +
    // 40 + 1024 = 1078 for 8 bpp.
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableBytes;
    fh.bfSize = fh.bfOffBits + bitsBytes;
    stream.WriteBuffer(&fh, sizeof(fh));
  }
  stream.WriteBuffer(&h, sizeof(h));
}

}  // namespace

namespace gfx {
// pf15bit and pf16bit both occupy 16-bit words. A result of 0 marks a format with no pixel layout
// (device or custom), which callers reject.
int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}
}  // namespace gfx

// ---------------------------------------------------------------------------
// The canvas of a bitmap: a memory DC of its own holding the section.

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& owner) : owner_(owner) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Lets go of the section (before it is replaced or its palette changes).
  void FreeContext() {
    // GDI allows a bitmap to be selected into only one DC at a time, so the section and palette
    // are deselected and the originals restored before the DC is deleted.
    if (!dc_) return;
    DeselectHandles();
    if (oldBitmap_) SelectObject(dc_.get(), oldBitmap_);
    if (oldPalette_) SelectPalette(dc_.get(), oldPalette_, TRUE);
    oldBitmap_ = nullptr;
    oldPalette_ = nullptr;
    dc_.reset();
  }

 protected:
  // Builds a screen-compatible memory DC, selects the owner's section and palette into it, and
  // remembers the objects they replaced so FreeContext can put them back.
  void CreateHandle() override {
    MemoryDC dc(nullptr);
    if (!dc) OutOfResources();
    if (owner_.section_) oldBitmap_ = SelectObject(dc.get(), owner_.section_.get());
    if (owner_.palette_) {
      // TRUE selects the palette as a background palette.
      oldPalette_ = SelectPalette(dc.get(), owner_.palette_.get(), TRUE);
      RealizePalette(dc.get());
    }
    // The DC is handed to dc_ only after every selection; if OutOfResources throws earlier, the
    // local MemoryDC frees it.
    dc_.reset(dc.release());
    SetHandle(dc_.get());
  }

 private:
  TBitmap& owner_;
  MemoryDC dc_;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
};

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : format_(gfx::DevicePixelFormat()) { colors_ = FitColors(DefaultColors(BitCount()), BitCount()); }

TBitmap::~TBitmap() {
  // The canvas goes first: its DC still holds the section and the palette.
  canvas_.reset();
}

int TBitmap::BitCount() const { return gfx::BitsPerPixel(format_); }

int TBitmap::RowBytes() const { return static_cast<int>(StrideOf(width_, BitCount())); }

void TBitmap::FreeCanvasHandle() {
  // The cast holds because Canvas() creates only TBitmapCanvas objects.
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(*this);
    // Drawing on the canvas reports a change of the bitmap itself.
    canvas_->OnChange = [this](TObject*) { Changed(this); };
  }
  return *canvas_;
}

// The canvas DC is released first because it may still hold the old section, which the
// move-assignment then frees.
void TBitmap::Commit(BitmapHandle section, uint8_t* bits, int width, int height, TPixelFormat format,
                     std::vector<RGBQUAD> colors) {
  FreeCanvasHandle();
  section_ = std::move(section);
  bits_ = bits;
  width_ = width;
  height_ = height;
  format_ = format;
  colors_ = std::move(colors);
}

// format_ and colors_ are kept, so a later SetSize builds its section in the same format.
void TBitmap::Clear(int width, int height) {
  FreeCanvasHandle();
  section_.reset();
  bits_ = nullptr;
  width_ = width;
  height_ = height;
}

void TBitmap::SetSize(int width, int height) {
  // Only the dimensions are compared, so a call with unchanged dimensions does nothing.
  if (width == width_ && height == height_) return;
  if (width < 0 || height < 0) throw EInvalidGraphic(L"Invalid image size");
  // A zero dimension leaves the bitmap with no section at all.
  if (width == 0 || height == 0) {
    Clear(width, height);
    Changed(this);
    return;
  }
  uint8_t* bits = nullptr;
  BitmapHandle section = NewSection(width, height, format_, colors_, &bits);
  if (section_) {
    // Keep what still fits, row by row from the top; the rest stays black.
    GdiFlush();
    const int bpp = BitCount();
    const uint64_t oldStride = StrideOf(width_, bpp), newStride = StrideOf(width, bpp);
    const uint64_t keepBits = static_cast<uint64_t>(std::min(width, width_)) * bpp;
    const size_t fullBytes = static_cast<size_t>(keepBits / 8);
    // Leftover bits of a partial byte; width 5 at 4 bpp keeps 20 bits, i.e. 2 whole bytes plus 4
    // bits, and 0xFF00 >> 4 truncated to a byte is 0xF0, which keeps the leftmost pixel's high
    // nibble.
    const unsigned restBits = static_cast<unsigned>(keepBits % 8);
    for (int y = 0; y < std::min(height, height_); ++y) {
      // Rows are stored bottom-up, so row y from the top lies at y' = height - 1 - y in both
      // sections.
      const uint8_t* src = bits_ + (height_ - 1 - y) * oldStride;
      uint8_t* dst = bits + (height - 1 - y) * newStride;
      std::memcpy(dst, src, fullBytes);
      if (restBits) dst[fullBytes] = static_cast<uint8_t>(src[fullBytes] & (0xFF00 >> restBits));
    }
  }
  Commit(std::move(section), bits, width, height, format_, colors_);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  // pfDevice is resolved first so the comparison with format_ sees the real format.
  if (value == TPixelFormat::pfDevice) value = gfx::DevicePixelFormat();
  if (gfx::BitsPerPixel(value) == 0) throw EInvalidGraphic(L"Invalid pixel format");
  if (value == format_) return;
  const int bpp = gfx::BitsPerPixel(value);
  std::vector<RGBQUAD> colors;
  // A palettized target takes its table from the current palette, else from the defaults for its
  // depth.
  if (bpp <= 8) colors = FitColors(palette_ ? gfx::ColorsFromPalette(palette_.get()) : DefaultColors(bpp), bpp);
  if (!section_) {
    format_ = value;
    colors_ = std::move(colors);
  } else {
    uint8_t* bits = nullptr;
    BitmapHandle section = NewSection(width_, height_, value, colors, &bits);
    GdiFlush();
    DibInfo bi;
    // bi describes the old bits (old format and old table) so that SetDIBits can convert them.
    FillInfo(bi, width_, height_, format_, colors_);
    ScreenDC screen;
    // GDI maps the old pixels to the new format (nearest colour for a colour table).
    SetDIBits(screen.get(), section.get(), 0, height_, bits_, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    Commit(std::move(section), bits, width_, height_, value, std::move(colors));
  }
  // Palettized formats get a palette built from the table when the bitmap has none.
  if (bpp <= 8 && !palette_) {
    palette_.reset(gfx::PaletteFromColors(colors_));
    PaletteModified = true;
  }
  Changed(this);
}

void TBitmap::SetPalette(HPALETTE value) {
  // The same handle is ignored; any other handle is taken over, and the old palette is destroyed.
  if (value == palette_.get()) return;
  // The canvas DC may still have the old palette selected, so it is released before the palette is
  // destroyed.
  FreeCanvasHandle();
  palette_.reset(value);
  // Above 8 bpp the palette is kept but there is no colour table to update.
  if (value && BitCount() <= 8) SetColorTable(gfx::ColorsFromPalette(value));
  PaletteModified = true;
  Changed(this);
}

std::vector<RGBQUAD> TBitmap::ColorTable() const { return colors_; }

void TBitmap::SetColorTable(const std::vector<RGBQUAD>& colors) {
  if (BitCount() > 8) return;
  colors_ = FitColors(colors, BitCount());
  if (!section_) return;
  FreeCanvasHandle();
  MemoryDC dc(nullptr);
  if (!dc) OutOfResources();
  // SetDIBColorTable works on the section selected into a DC; the canvas DC was released first
  // because a bitmap fits in only one DC.
  SelectedObject sel(dc.get(), section_.get());
  SetDIBColorTable(dc.get(), 0, static_cast<UINT>(colors_.size()), colors_.data());
}

void* TBitmap::ScanLine(int y) {
  if (!section_ || y < 0 || y >= height_) throw EInvalidGraphicOperation(L"Scan line index out of range");
  GdiFlush();
  // Row y from the top lies at stored row height - 1 - y; with height 10, y = 0 is the ninth
  // stride from the start.
  return bits_ + static_cast<size_t>(height_ - 1 - y) * StrideOf(width_, BitCount());
}

void TBitmap::Assign(TPersistent* source) {
  // Without this guard, Clear would drop the bitmap's own section before it could be copied.
  if (source == this) return;
  if (source == nullptr) {
    Clear(0, 0);
    palette_.reset();
    Changed(this);
    return;
  }
  if (auto* src = dynamic_cast<TBitmap*>(source)) {
    // The source palette is copied up front and replaces palette_ only after the pixels are in
    // place.
    PaletteHandle pal(gfx::CopyPalette(src->palette_.get()));
    if (!src->section_) {
      Clear(src->width_, src->height_);
      format_ = src->format_;
      colors_ = src->colors_;
    } else {
      uint8_t* bits = nullptr;
      BitmapHandle section = NewSection(src->width_, src->height_, src->format_, src->colors_, &bits);
      GdiFlush();
      // Whole rows are copied, padding included: stride × height bytes.
      std::memcpy(bits, src->bits_, StrideOf(src->width_, src->BitCount()) * src->height_);
      Commit(std::move(section), bits, src->width_, src->height_, src->format_, src->colors_);
    }
    handleType_ = src->handleType_;
    palette_ = std::move(pal);
    transparentColor_ = src->transparentColor_;
    if (Transparent() != src->Transparent()) TGraphic::SetTransparent(src->Transparent());
    PaletteModified = true;
    Changed(this);
    return;
  }
  // Sources other than TBitmap are passed to the base class.
  TGraphic::Assign(source);
}

void TBitmap::DrawFrom(TGraphic& source) {
  const int w = source.Width(), h = source.Height();
  // Dropping the section first stops SetSize from returning early on equal dimensions and from
  // copying the old pixels.
  Clear(0, 0);
  SetSize(w, h);
  if (!Empty()) {
    TCanvas& c = Canvas();
    // The area is filled white first, so parts the source leaves undrawn come out white.
    c.Brush.SetColor(clWhite);
    c.Brush.SetStyle(TBrushStyle::bsSolid);
    c.FillRect(RECT{0, 0, w, h});
    c.StretchDraw(RECT{0, 0, w, h}, source);
  }
  if (source.Palette()) {
    // Keep the drawn pixels: the colour table is not replaced by the source's palette.
    FreeCanvasHandle();
    // Only the palette handle is replaced; the colour table, and with it the drawn pixels, stay as
    // they are.
    palette_.reset(gfx::CopyPalette(source.Palette()));
    PaletteModified = true;
  }
  Changed(this);
}

void TBitmap::Draw(TCanvas& canvas, const RECT& rect) {
  if (!section_) return;
  GdiFlush();
  HDC dc = canvas.Handle();
  DibInfo bi;
  FillInfo(bi, width_, height_, format_, colors_);
  SelectedPalette pal(dc, palette_.get());
  // A reduced picture on the screen shows the mean colours of what it covers.
  gfx::TAverageSource src;
  src.Width = width_;
  src.Height = height_;
  src.BitCount = BitCount();
  const ptrdiff_t stride = static_cast<ptrdiff_t>(StrideOf(width_, BitCount()));
  // Top points at the last stored row, which is the picture's top row, and the negative Step walks
  // down the picture.
  src.Top = bits_ + stride * (height_ - 1);  // rows are stored bottom-up
  src.Step = -stride;
  src.Colors = colors_.empty() ? nullptr : reinterpret_cast<const uint8_t*>(colors_.data());
  src.ColorCount = static_cast<int>(colors_.size());
  // 16-bit data never takes the averaging path. A true result means DrawAveraged drew the picture;
  // otherwise it is stretched below.
  if (src.BitCount != 16 && gfx::DrawAveraged(dc, rect, src, canvas.CopyMode)) return;
  // The old mode is restored afterwards; a result of 0 means the call failed and there is nothing
  // to restore.
  const int oldMode = SetStretchBltMode(dc, gfx::StretchModeFor(dc, rect, width_, height_));
  // HALFTONE aligns its pattern to the brush origin.
  POINT oldOrigin{};
  const bool origin = SetBrushOrgEx(dc, 0, 0, &oldOrigin) != FALSE;
  // StretchDIBits works on every DC, printers included.
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, width_, height_, bits_,
                reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, canvas.CopyMode);
  if (origin) SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  if (oldMode) SetStretchBltMode(dc, oldMode);
}

void TBitmap::SetHandle(HBITMAP value) {
  if (value == section_.get()) return;
  if (!value) {
    Clear(0, 0);
    Changed(this);
    return;
  }
  DIBSECTION ds{};
  // Only bottom-up DIB sections with a bits pointer are adopted directly; anything else is copied
  // through CopyFromHandle.
  if (GetObjectW(value, sizeof(ds), &ds) == sizeof(ds) && ds.dsBm.bmBits && ds.dsBmih.biHeight > 0 &&
      ds.dsBmih.biWidth > 0) {
    TPixelFormat fmt = FormatOfBits(ds.dsBmih.biBitCount);
    if (ds.dsBmih.biBitCount == 16) {
      // A 16-bit section is 5-6-5 only with BI_BITFIELDS and the 0x07E0 green mask; otherwise it
      // is treated as 5-5-5.
      fmt = (ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == kMask565[1]) ? TPixelFormat::pf16bit
                                                                                          : TPixelFormat::pf15bit;
    }
    // Plain means a layout FillInfo can describe again: BI_RGB, 16-bit bitfields, or 32-bit
    // bitfields equal to 8-8-8.
    const bool plain = ds.dsBmih.biCompression == BI_RGB ||
                       (ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBmih.biBitCount == 16) ||
                       (ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBmih.biBitCount == 32 &&
                        std::equal(kMask888, kMask888 + 3, ds.dsBitfields));
    if (fmt != TPixelFormat::pfCustom && plain) {
      std::vector<RGBQUAD> colors;
      if (ds.dsBmih.biBitCount <= 8) {
        colors.resize(256);
        MemoryDC dc(nullptr);
        SelectedObject sel(dc.get(), value);
        // The table is cut to the number of entries GDI returned and then fitted to 2^bpp.
        colors.resize(GetDIBColorTable(dc.get(), 0, 256, colors.data()));
        colors = FitColors(colors, ds.dsBmih.biBitCount);
      }
      // The bitmap takes ownership of value and draws directly in its bits.
      Commit(BitmapHandle(value), static_cast<uint8_t*>(ds.dsBm.bmBits), ds.dsBmih.biWidth, ds.dsBmih.biHeight, fmt,
             std::move(colors));
      handleType_ = TBitmapHandleType::bmDIB;
      Changed(this);
      return;
    }
  }
  // owned takes value so it is destroyed once the copy returns or throws.
  BitmapHandle owned(value);
  CopyFromHandle(value, palette_.get());
}

// The caller receives the section and must free it; format and colour table stay for a later
// SetSize.
HBITMAP TBitmap::ReleaseHandle() {
  FreeCanvasHandle();
  HBITMAP h = section_.release();
  bits_ = nullptr;
  width_ = height_ = 0;
  return h;
}

void TBitmap::CopyFromHandle(HBITMAP bmp, HPALETTE pal) {
  BITMAP bm{};
  if (!bmp || GetObjectW(bmp, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) InvalidBitmap();
  const int depth = bm.bmPlanes * bm.bmBitsPixel;
  TPixelFormat fmt = FormatOfBits(depth);
  // Depths with no matching format, 16 among them, are copied as 24-bit.
  if (fmt == TPixelFormat::pfCustom) fmt = TPixelFormat::pf24bit;
  const int bpp = gfx::BitsPerPixel(fmt);
  ScreenDC screen;
  SelectedPalette sp(screen.get(), pal);
  DibInfo bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = bm.bmWidth;
  bi.h.biHeight = bm.bmHeight;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = static_cast<WORD>(bpp);
  bi.h.biCompression = BI_RGB;
  std::vector<RGBQUAD> colors;
  if (bpp <= 8) {
    // A first call without bits fills the colour table.
    GetDIBits(screen.get(), bmp, 0, bm.bmHeight, nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    bi.h.biBitCount = static_cast<WORD>(bpp);
    bi.h.biCompression = BI_RGB;
    // The first 2^bpp entries are taken, e.g. 16 for 4 bpp.
    colors.assign(bi.colors, bi.colors + (size_t{1} << bpp));
  }
  uint8_t* bits = nullptr;
  BitmapHandle section = NewSection(bm.bmWidth, bm.bmHeight, fmt, colors, &bits);
  // The second call converts the pixels into the new section; a result of 0 means no rows were
  // copied.
  if (GetDIBits(screen.get(), bmp, 0, bm.bmHeight, bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS) == 0)
    InvalidBitmap();
  PaletteHandle newPal(gfx::CopyPalette(pal));
  Commit(std::move(section), bits, bm.bmWidth, bm.bmHeight, fmt, std::move(colors));
  // The given palette wins; failing that, palettized formats get one built from the table, and
  // deeper formats without one keep palette_ as it was.
  if (newPal || bpp <= 8) palette_ = newPal ? std::move(newPal) : PaletteHandle(gfx::PaletteFromColors(colors_));
  handleType_ = TBitmapHandleType::bmDIB;
  PaletteModified = true;
  Changed(this);
}

// ---------------------------------------------------------------------------
// BMP and packed DIB

void TBitmap::LoadFromStream(TStream& stream) {
  // An empty remainder of the stream yields an empty bitmap instead of a read error.
  if (stream.Size() - stream.Position() <= 0) {
    Assign(nullptr);
    return;
  }
  ReadBmp(stream, true);
}

// A packed DIB starts at the info header, with no BITMAPFILEHEADER.
void TBitmap::LoadFromDIB(const void* data, size_t size) {
  TReadOnlyMemoryStream s(data, size);
  ReadBmp(s, false);
}

void TBitmap::ReadBmp(TStream& stream, bool fileHeader) {
  // The bytes are checked and read by the portable reader; the rows go
  // straight into a new section, made only once they are known to be present.
  gfx::TBmpRaster raster;
  BitmapHandle section;
  uint8_t* bits = nullptr;
  TPixelFormat format = TPixelFormat::pfCustom;
  std::vector<RGBQUAD> colors;
  gfx::ReadBmpRaster(stream, fileHeader, raster, [&](const gfx::TBmpRaster& r) {
    // For 16 bpp the reader's rgb565 flag picks between pf16bit and pf15bit.
    format = r.bitCount == 16 ? (r.rgb565 ? TPixelFormat::pf16bit : TPixelFormat::pf15bit) : FormatOfBits(r.bitCount);
    colors = FitColors(r.colors, r.bitCount);
    section = NewSection(r.width, r.height, format, colors, &bits);
    return bits;
  });
  PaletteHandle pal(raster.bitCount <= 8 ? gfx::PaletteFromColors(colors) : nullptr);
  // The bitmap changes only here, after the reader returned; if it throws, the local section is
  // freed and the bitmap stays as it was.
  Commit(std::move(section), bits, raster.width, raster.height, format, std::move(colors));
  palette_ = std::move(pal);
  handleType_ = TBitmapHandleType::bmDIB;
  PaletteModified = true;
  Changed(this);
}

void TBitmap::WriteDib(TStream& stream, bool fileHeader) {
  if (!section_) return;
  GdiFlush();
  DibInfo bi;
  FillInfo(bi, width_, height_, format_, colors_);
  const int bpp = BitCount();
  // Table bytes: 12 for the 5-6-5 masks, 2^bpp × 4 for palettized formats (1024 at 8 bpp), and 0
  // otherwise, since deeper formats keep an empty table.
  const DWORD tableBytes =
      format_ == TPixelFormat::pf16bit ? sizeof(kMask565) : static_cast<DWORD>(colors_.size() * sizeof(RGBQUAD));
  // 0 stands for a full table, and tableBytes matches that because the table holds exactly 2^bpp
  // entries.
  bi.h.biClrUsed = 0;  // a full table for the bit count
  const DWORD bitsBytes = static_cast<DWORD>(StrideOf(width_, bpp) * height_);
  WriteDibHeaders(stream, bi.h, tableBytes, bitsBytes, fileHeader);
  stream.WriteBuffer(bi.colors, tableBytes);
  stream.WriteBuffer(bits_, bitsBytes);
}

void TBitmap::SaveToStream(TStream& stream) { WriteDib(stream, true); }

void TBitmap::SaveToStreamAs24Bit(TStream& stream) {
  // 24-bit data is written as it is; with no section, WriteDib writes nothing.
  if (format_ == TPixelFormat::pf24bit || !section_) {
    WriteDib(stream, true);
    return;
  }
  // The only conversion offered is from 32 to 24 bits.
  if (format_ != TPixelFormat::pf32bit) throw EInvalidGraphic(L"Invalid pixel format");
  GdiFlush();
  DibInfo bi;
  FillInfo(bi, width_, height_, TPixelFormat::pf24bit, {});
  const size_t outRow = static_cast<size_t>(StrideOf(width_, 24)), inRow = static_cast<size_t>(StrideOf(width_, 32));
  WriteDibHeaders(stream, bi.h, 0, static_cast<DWORD>(outRow * static_cast<size_t>(height_)), true);
  // Rows in the section's order (bottom-up, as the file has them), a few
  // hundred kilobytes at a time.
  const size_t rowsPerChunk = std::max<size_t>(1, (256u << 10) / outRow);
  std::vector<uint8_t> chunk(rowsPerChunk * outRow, 0);
  for (int y = 0; y < height_;) {
    const int n = static_cast<int>(std::min<size_t>(rowsPerChunk, static_cast<size_t>(height_ - y)));
    for (int k = 0; k < n; ++k) {
      const uint8_t* from = bits_ + static_cast<size_t>(y + k) * inRow;
      uint8_t* to = chunk.data() + static_cast<size_t>(k) * outRow;
      // The fourth byte of each pixel is dropped and the blue-green-red order is kept.
      for (int x = 0; x < width_; ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    stream.WriteBuffer(chunk.data(), static_cast<int64_t>(static_cast<size_t>(n) * outRow));
    y += n;
  }
}

void TBitmap::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  if (!data) InvalidBitmap();
  if (format == CF_BITMAP) {
    CopyFromHandle(static_cast<HBITMAP>(data), palette);
  } else if (format == CF_DIB) {
    const SIZE_T size = GlobalSize(data);
    // The unlock object releases the lock even when LoadFromDIB throws.
    const void* p = GlobalLock(data);
    if (!p) InvalidBitmap();
    struct Unlock {
      HANDLE h;
      ~Unlock() { GlobalUnlock(h); }
    } unlock{data};
    LoadFromDIB(p, size);
  } else {
    throw EInvalidGraphic(L"Unsupported clipboard format");
  }
}

void TBitmap::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  // The outputs are reset first, so a failure leaves them empty.
  format = CF_BITMAP;
  data = nullptr;
  palette = nullptr;
  if (!section_) InvalidBitmap();
  GdiFlush();
  // A device bitmap of the screen's kind, the form CF_BITMAP is expected in.
  DibInfo bi;
  FillInfo(bi, width_, height_, format_, colors_);
  ScreenDC screen;
  // The caller owns the returned device bitmap and the palette copy.
  HBITMAP ddb =
      CreateDIBitmap(screen.get(), &bi.h, CBM_INIT, bits_, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  if (!ddb) OutOfResources();
  data = ddb;
  palette = gfx::CopyPalette(palette_.get());
}

TColor TBitmap::TransparentColor() const {
  // An explicitly set colour wins over the pixel read.
  if (transparentColor_ != clDefault) return transparentColor_;
  if (!section_ || height_ <= 0 || width_ <= 0) return clDefault;
  // The bottom-left pixel, read from a 24-bit copy of the last row.
  TBitmap row;
  row.SetPixelFormat(TPixelFormat::pf24bit);
  row.SetSize(1, 1);
  GdiFlush();
  // Canvas row height - 1 is the bottom row, because canvas coordinates run from the top.
  BitBlt(row.Canvas().Handle(), 0, 0, 1, 1, const_cast<TBitmap*>(this)->Canvas().Handle(), 0, height_ - 1, SRCCOPY);
  GdiFlush();
  const uint8_t* p = row.bits_;
  // The 24-bit pixel's bytes are blue, green, red, so they are reassembled with red low; bytes
  // {0x10, 0x20, 0x30} give 0x102030.
  return TColor(p[2] | p[1] << 8 | p[0] << 16);
}

void TBitmap::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  transparentColor_ = value;
  Changed(this);
}

std::vector<uint8_t> TBitmap::TransparentMask() const {
  std::vector<uint8_t> mask;
  if (!section_) return mask;
  const TColor rgb = ColorToRGB(TransparentColor());
  // The colour keeps red in its low byte.
  const uint8_t r = uint8_t(rgb), g = uint8_t(rgb >> 8), b = uint8_t(rgb >> 16);
  // Colours as GDI shows them: through a 24-bit copy.
  TBitmap copy;
  copy.Assign(const_cast<TBitmap*>(this));
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  mask.resize(size_t(width_) * size_t(height_));
  for (int y = 0; y < height_; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(copy.ScanLine(y));
    uint8_t* m = mask.data() + size_t(y) * size_t(width_);
    // The copy's pixels are compared in their blue, green, red byte order; 1 marks a transparent
    // pixel, and mask rows run from the top.
    for (int x = 0; x < width_; ++x, p += 3) m[x] = p[0] == b && p[1] == g && p[2] == r;
  }
  return mask;
}
