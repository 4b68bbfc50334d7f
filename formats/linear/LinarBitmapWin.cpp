// The linear bitmap's exchange with the class library's bitmaps and pictures,
// and its painting.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/linear/LinarBitmap.h"
#include "formats/linear/LinearGraphic.h"
#include "lib/gfx/Graphics.h"
#include "lib/gfx/GdiHandles.h"

namespace linear {

namespace {

// The three class-library formats whose rows the linear bitmap holds byte for byte.
bool Direct(TPixelFormat f) {
  return f == TPixelFormat::pf8bit || f == TPixelFormat::pf24bit || f == TPixelFormat::pf32bit;
}

void CopyFromBitmap(TLinearBitmap& self, TBitmap& bmp) {
  if (bmp.Width() == 0 || bmp.Height() == 0 || bmp.Empty()) {
    self.Clear();
    return;
  }
  // Callers pass only 8, 24 or 32-bit bitmaps, whose class-library ordinals equal the linear
  // format constants.
  const uint8_t format = static_cast<uint8_t>(bmp.PixelFormat());
  self.New(bmp.Width(), bmp.Height(), format);
  for (int32_t y = 0; y < self.Height; ++y)
    std::memcpy(self.ScanLine(y), bmp.ScanLine(y), static_cast<size_t>(self.BytesPerLine));
  if (format == lpf8Bit) {
    const std::vector<RGBQUAD> colors = bmp.ColorTable();
    // A bitmap with no colour table gets the grey palette; a shorter table leaves the remaining
    // entries black.
    if (colors.empty()) {
      std::memcpy(self.Palette, GrayPalette, 768);
    } else {
      std::memset(self.Palette, 0, 768);
      for (size_t i = 0; i < colors.size() && i < 256; ++i) {
        self.Palette[i * 3] = colors[i].rgbBlue;
        self.Palette[i * 3 + 1] = colors[i].rgbGreen;
        self.Palette[i * 3 + 2] = colors[i].rgbRed;
      }
    }
  }
}

void CopyThroughBitmap(TLinearBitmap& self, TPersistent* source) {
  TBitmap temp;
  temp.Assign(source);
  // Other formats are widened to 24 bits, so CopyFromBitmap can take the rows as they are.
  if (!Direct(temp.PixelFormat())) temp.SetPixelFormat(TPixelFormat::pf24bit);
  CopyFromBitmap(self, temp);
}

std::vector<RGBQUAD> ColorsOf(const uint8_t* palette) {
  std::vector<RGBQUAD> colors(256);
  // RGBQUAD's field order is blue, green, red, reserved, which matches the palette's byte order.
  for (int i = 0; i < 256; ++i) colors[i] = RGBQUAD{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 0};
  return colors;
}

void CopyToBitmap(const TLinearBitmap& self, TBitmap& dest) {
  // 16-bit grey is written out as 8-bit with the grey palette, using the high byte of each word as
  // the index.
  const bool indexed = self.PixelFormat == lpf8Bit || self.PixelFormat == lpf16BitGray;
  const TPixelFormat format = indexed ? TPixelFormat::pf8bit : static_cast<TPixelFormat>(self.PixelFormat);
  // Emptying the destination first means format, palette and size are set on a blank bitmap.
  dest.Assign(nullptr);
  dest.SetPixelFormat(format);
  if (indexed)
    dest.SetPalette(gfx::PaletteFromColors(ColorsOf(self.PixelFormat == lpf8Bit ? self.Palette : GrayPalette)));
  dest.SetSize(self.Width, self.Height);
  // If the class library did not accept the requested format or size, the row copies below would
  // not fit, so this raises.
  if (dest.PixelFormat() != format || dest.Width() != self.Width || dest.Height() != self.Height)
    throw ELinearBitmap(L"Unsupported pixel format");
  for (int32_t y = 0; y < self.Height; ++y) {
    auto* d = static_cast<uint8_t*>(dest.ScanLine(y));
    const uint8_t* s = self.ScanLine(y);
    if (self.PixelFormat == lpf16BitGray) {
      for (int32_t x = 0; x < self.Width; ++x) d[x] = s[x * 2 + 1];
    } else {
      std::memcpy(d, s, static_cast<size_t>(self.BytesPerLine));
    }
  }
  dest.PaletteModified = true;
  dest.Changed(&dest);
}

}  // namespace

// Linear graphics hand over their bitmap; class-library bitmaps in 8, 24 or 32 bits are copied row
// by row; anything else goes through a temporary class-library bitmap.
void TLinearBitmap::Assign(TPersistent* source) {
  if (!source) {
    Clear();
  } else if (auto* lg = dynamic_cast<TLinearGraphic*>(source)) {
    Assign(lg->Bitmap());
  } else if (auto* bmp = dynamic_cast<TBitmap*>(source); bmp && Direct(bmp->PixelFormat())) {
    CopyFromBitmap(*this, *bmp);
  } else {
    CopyThroughBitmap(*this, source);
  }
}

void TLinearBitmap::AssignTo(TPersistent& dest) {
  if (auto* bmp = dynamic_cast<TBitmap*>(&dest)) {
    // An empty picture leaves the destination untouched.
    if (Present) CopyToBitmap(*this, *bmp);
  } else if (auto* pic = dynamic_cast<TPicture*>(&dest)) {
    if (Present) CopyToBitmap(*this, pic->Bitmap());
  } else if (auto* lg = dynamic_cast<TLinearGraphic*>(&dest)) {
    lg->Bitmap().Assign(*this);
  } else {
    throw EConvertError(L"Cannot assign " + ClassName() + L" to " + dest.ClassName());
  }
}

void TLinearBitmap::Paint(HDC dc, const RECT& rect, bool halftone) const {
  if (!Present) return;
  if (halftone) {
    // If HALFTONE is refused, COLORONCOLOR is used instead; the brush origin is reset after
    // HALFTONE is chosen, which GDI expects for that mode.
    if (!SetStretchBltMode(dc, HALFTONE)) SetStretchBltMode(dc, COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
  }
  const bool indexed = PixelFormat == lpf8Bit || PixelFormat == lpf16BitGray;
  const int bits = indexed ? 8 : PixelFormat == lpf24Bit ? 24 : 32;
  // Drawn at its own size, only the part inside the clip box is converted:
  // a large picture drawn piece by piece is not copied whole for each piece.
  int32_t x0 = 0, y0 = 0, x1 = Width, y1 = Height;
  RECT clip{};
  // For example, a 1000 x 800 picture drawn at (100,100) with clip box (300,100)-(500,400)
  // converts only columns 200 to 399 and rows 0 to 299. An empty overlap draws nothing.
  if (rect.right - rect.left == Width && rect.bottom - rect.top == Height && GetClipBox(dc, &clip) != ERROR) {
    x0 = std::clamp<int64_t>(int64_t{clip.left} - rect.left, 0, Width);
    x1 = std::clamp<int64_t>(int64_t{clip.right} - rect.left, x0, Width);
    y0 = std::clamp<int64_t>(int64_t{clip.top} - rect.top, 0, Height);
    y1 = std::clamp<int64_t>(int64_t{clip.bottom} - rect.top, y0, Height);
    if (x0 == x1 || y0 == y1) return;
  }
  const int32_t w = x1 - x0, h = y1 - y0;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = TopDownHeader(w, h, static_cast<WORD>(bits));
  if (indexed) {
    const std::vector<RGBQUAD> colors = ColorsOf(PixelFormat == lpf8Bit ? Palette : GrayPalette);
    std::memcpy(bi->bmiColors, colors.data(), 256 * sizeof(RGBQUAD));
    bi->bmiHeader.biClrUsed = 256;
  }
  // DIB rows are padded to four bytes: w = 5 at 24 bits gives 15 bytes, rounded up to 16.
  const int64_t stride = (int64_t{w} * bits / 8 + 3) & ~int64_t{3};
  std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* d = rows.data() + (y - y0) * stride;
    const uint8_t* s = ScanLine(y);
    if (PixelFormat == lpf16BitGray) {
      for (int32_t x = x0; x < x1; ++x) d[x - x0] = s[x * 2 + 1];
    } else {
      std::memcpy(d, s + int64_t{x0} * (bits / 8), static_cast<size_t>(int64_t{w} * bits / 8));
    }
  }
  // The whole picture is stretched to rect; a clipped part is drawn 1:1 at its own offset inside
  // rect.
  if (w == Width && h == Height) {
    StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, Width, Height,
                  rows.data(), bi, DIB_RGB_COLORS, SRCCOPY);
  } else {
    StretchDIBits(dc, rect.left + x0, rect.top + y0, w, h, 0, 0, w, h, rows.data(), bi, DIB_RGB_COLORS, SRCCOPY);
  }
}

// ---- TLinearGraphic

TLinearGraphic::TLinearGraphic() : bitmap_(std::make_unique<TLinearBitmap>()) {}

TLinearGraphic::~TLinearGraphic() = default;

void TLinearGraphic::Assign(TPersistent* source) {
  // Self-assignment does nothing. Any other source replaces the bitmap, marks the palette as
  // modified and sends a change notice.
  if (source == this) return;
  if (auto* lg = dynamic_cast<TLinearGraphic*>(source)) {
    bitmap_->Assign(lg->Bitmap());
  } else {
    bitmap_->Assign(source);
  }
  PaletteModified = true;
  Changed(this);
}

void TLinearGraphic::AssignTo(TPersistent& dest) {
  if (auto* lg = dynamic_cast<TLinearGraphic*>(&dest)) {
    lg->Assign(this);
    return;
  }
  bitmap_->AssignTo(dest);
}

void TLinearGraphic::Draw(TCanvas& canvas, const RECT& rect) {
  HDC dc = canvas.Handle();
  // Paint with halftone off also sets COLORONCOLOR itself.
  SetStretchBltMode(dc, COLORONCOLOR);
  bitmap_->Paint(dc, rect, false);
}

void TLinearGraphic::SetWidth(int value) {
  // Keeps the top-left pixels and fills new area with black (colour 0); a value below 1 empties
  // the picture.
  bitmap_->Resize(value, bitmap_->Height, 0, 0, 0);
  Changed(this);
}

void TLinearGraphic::SetHeight(int value) {
  bitmap_->Resize(bitmap_->Width, value, 0, 0, 0);
  Changed(this);
}

// The stream is read in the class library's bitmap format, not through the codec registry;
// LoadFromFile below picks a codec by extension.
void TLinearGraphic::LoadFromStream(TStream& stream) {
  TBitmap temp;
  temp.LoadFromStream(stream);
  bitmap_->Assign(&temp);
  Changed(this);
}

void TLinearGraphic::SaveToStream(TStream& stream) {
  TBitmap temp;
  bitmap_->AssignTo(temp);
  temp.SaveToStream(stream);
}

void TLinearGraphic::LoadFromFile(const std::wstring& fileName) {
  bitmap_->LoadFromFile(fileName);
  PaletteModified = true;
  Changed(this);
}

void TLinearGraphic::SaveToFile(const std::wstring& fileName) { bitmap_->SaveToFile(fileName); }

void TLinearGraphic::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TBitmap temp;
  temp.LoadFromClipboardFormat(format, data, palette);
  bitmap_->Assign(&temp);
  Changed(this);
}

void TLinearGraphic::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  TBitmap temp;
  bitmap_->AssignTo(temp);
  temp.SaveToClipboardFormat(format, data, palette);
}

}  // namespace linear
