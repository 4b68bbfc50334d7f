// TBrush, TPen, TFont and TCanvas.
#include <algorithm>

#include "lib/gfx/Graphics.h"

// ---------------------------------------------------------------------------
// TBrush

void TBrush::SetColor(TColor value) {
  // An equal colour returns before anything fires. Otherwise Changing runs before the cached
  // handle is dropped: on a canvas, that first selects the original brush back into the device
  // context, so the handle released next is no longer selected there.
  if (value == color_) return;
  Changing();
  handle_.reset();
  color_ = value;
}

void TBrush::SetStyle(TBrushStyle value) {
  if (value == style_) return;
  Changing();
  handle_.reset();
  style_ = value;
}

// Copies through the setters, so only fields that differ fire Changing and drop the handle.
void TBrush::Assign(const TBrush& other) {
  SetColor(other.color_);
  SetStyle(other.style_);
}

// Builds the brush only when no handle is cached; any colour or style change clears the cache.
// Each hatched style maps by its distance from bsHorizontal, so the style two past bsHorizontal
// gives HS_HORIZONTAL + 2; this relies on the two enum orders matching.
HBRUSH TBrush::Handle() {
  if (!handle_) {
    LOGBRUSH lb{};
    lb.lbColor = static_cast<COLORREF>(ColorToRGB(color_));
    switch (style_) {
      case TBrushStyle::bsSolid: lb.lbStyle = BS_SOLID; break;
      case TBrushStyle::bsClear: lb.lbStyle = BS_HOLLOW; break;
      default:
        lb.lbStyle = BS_HATCHED;
        lb.lbHatch = static_cast<int>(style_) - static_cast<int>(TBrushStyle::bsHorizontal) + HS_HORIZONTAL;
        break;
    }
    handle_.reset(CreateBrushIndirect(&lb));
    // handle_ stays empty on failure, so the next call tries to create the brush again.
    if (!handle_) throw EOutOfResources(L"Out of system resources");
  }
  return handle_.get();
}

// ---------------------------------------------------------------------------
// TPen

void TPen::SetColor(TColor value) {
  if (value == color_) return;
  Changing();
  handle_.reset();
  color_ = value;
}

void TPen::SetWidth(int value) {
  // Negative widths are ignored silently, the same as an unchanged width.
  if (value == width_ || value < 0) return;
  Changing();
  handle_.reset();
  width_ = value;
}

void TPen::SetStyle(TPenStyle value) {
  if (value == style_) return;
  Changing();
  handle_.reset();
  style_ = value;
}

// The handle is kept because the mix mode is not part of the pen object. Changing still lets a
// canvas mark its pen stale, and RequireState then reapplies the mode through SetROP2.
void TPen::SetMode(TPenMode value) {
  if (value == mode_) return;
  Changing();
  mode_ = value;
}

void TPen::Assign(const TPen& other) {
  SetColor(other.color_);
  SetWidth(other.width_);
  SetStyle(other.style_);
  SetMode(other.mode_);
}

// Indexes by the enum ordinal with no range check, so the table order must match TPenMode's
// declaration order.
int TPen::Rop2(TPenMode mode) {
  static const int codes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,        R2_COPYPEN,  R2_NOTCOPYPEN,
                              R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                              R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  return codes[static_cast<int>(mode)];
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle's ordinal, so the order must match that enum.
    static const UINT styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    LOGPEN lp{};
    lp.lopnStyle = styles[static_cast<int>(style_)];
    // Only the x part sets the width; CreatePenIndirect ignores lopnWidth.y.
    lp.lopnWidth.x = width_;
    lp.lopnColor = static_cast<COLORREF>(ColorToRGB(color_));
    handle_.reset(CreatePenIndirect(&lp));
    if (!handle_) throw EOutOfResources(L"Out of system resources");
  }
  return handle_.get();
}

// ---------------------------------------------------------------------------
// TFont

TFont::TFont() : name_(L"MS UI Gothic") {
  // PixelsPerInch takes the screen's vertical resolution only when a screen device context is
  // obtained. SetSize then turns 9 points into a negative pixel height.
  ScreenDC dc;
  if (dc.get()) PixelsPerInch = GetDeviceCaps(dc.get(), LOGPIXELSY);
  SetSize(9);
}

void TFont::SetName(const std::wstring& value) {
  // Empty names are ignored, so a font always keeps a face name.
  if (value == name_ || value.empty()) return;
  Changing();
  handle_.reset();
  name_ = value;
}

// A negative height is the character height in pixels. At 96 pixels per inch, a height of -12
// gives -MulDiv(-12, 72, 96) = 9 points, and SetSize(9) gives -MulDiv(9, 96, 72) = -12.
int TFont::Size() const { return -MulDiv(height_, 72, PixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, PixelsPerInch, 72)); }

void TFont::SetHeight(int value) {
  if (value == height_) return;
  Changing();
  handle_.reset();
  height_ = value;
}

// The handle is kept because text colour is applied through SetTextColor in RequireState, not
// through the font object.
void TFont::SetColor(TColor value) {
  if (value == color_) return;
  Changing();
  color_ = value;
}

void TFont::SetCharset(BYTE value) {
  if (value == charset_) return;
  Changing();
  handle_.reset();
  charset_ = value;
}

void TFont::SetStyle(unsigned value) {
  if (value == style_) return;
  Changing();
  handle_.reset();
  style_ = value;
}

// The height is copied raw, not rescaled. PixelsPerInch is copied too, so Size() reports the same
// points as the source.
void TFont::Assign(const TFont& other) {
  PixelsPerInch = other.PixelsPerInch;
  SetName(other.name_);
  SetHeight(other.height_);
  SetColor(other.color_);
  SetCharset(other.charset_);
  SetStyle(other.style_);
}

HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTW lf{};
    lf.lfHeight = height_;
    lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
    lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = charset_;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    // At most LF_FACESIZE - 1 characters are copied, so a longer name is cut. The zeroed structure
    // supplies the terminator.
    name_.copy(lf.lfFaceName, LF_FACESIZE - 1);
    handle_.reset(CreateFontIndirectW(&lf));
    if (!handle_) throw EOutOfResources(L"Out of system resources");
  }
  return handle_.get();
}

// ---------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() {
  // A change of a drawing object deselects it first, so that its old handle can be deleted.
  Pen.OnChanging = [this] {
    if (dc_ && oldPen_) {
      SelectObject(dc_, oldPen_);
      oldPen_ = nullptr;
    }
    // A cleared flag makes the next RequireState select the new pen and apply its mode again.
    penValid_ = false;
  };
  Brush.OnChanging = [this] {
    if (dc_ && oldBrush_) {
      SelectObject(dc_, oldBrush_);
      oldBrush_ = nullptr;
    }
    brushValid_ = false;
  };
  Font.OnChanging = [this] {
    if (dc_ && oldFont_) {
      SelectObject(dc_, oldFont_);
      oldFont_ = nullptr;
    }
    fontValid_ = false;
  };
}

TCanvas::~TCanvas() { DeselectHandles(); }

// Creates the device context lazily through CreateHandle, and throws when none can be had.
HDC TCanvas::Handle() {
  if (!dc_) CreateHandle();
  if (!dc_) throw EInvalidOperation(L"Canvas does not allow drawing");
  return dc_;
}

// Restores the original objects into the old context before switching. Passing nullptr simply
// detaches the canvas.
void TCanvas::SetHandle(HDC dc) {
  if (dc == dc_) return;
  DeselectHandles();
  dc_ = dc;
}

// Resets all three flags and forgets the context, so the next RequireState selects everything
// again into whatever context comes next.
void TCanvas::DeselectHandles() {
  if (dc_) {
    if (oldPen_) SelectObject(dc_, oldPen_);
    if (oldBrush_) SelectObject(dc_, oldBrush_);
    if (oldFont_) SelectObject(dc_, oldFont_);
  }
  oldPen_ = oldBrush_ = oldFont_ = nullptr;
  penValid_ = brushValid_ = fontValid_ = false;
  dc_ = nullptr;
}

// Each stale object is selected again, but the returned object is saved only when none is stored
// yet. oldPen_ and the others therefore keep the context's original objects across reselections
// until a change or DeselectHandles restores them.
void TCanvas::RequireState() {
  HDC dc = Handle();
  if (!penValid_) {
    HGDIOBJ prev = SelectObject(dc, Pen.Handle());
    if (!oldPen_) oldPen_ = prev;
    SetROP2(dc, TPen::Rop2(Pen.Mode()));
    penValid_ = true;
  }
  if (!brushValid_) {
    HGDIOBJ prev = SelectObject(dc, Brush.Handle());
    if (!oldBrush_) oldBrush_ = prev;
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(Brush.Color())));
    SetBkMode(dc, Brush.Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
    brushValid_ = true;
  }
  if (!fontValid_) {
    HGDIOBJ prev = SelectObject(dc, Font.Handle());
    if (!oldFont_) oldFont_ = prev;
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font.Color())));
    fontValid_ = true;
  }
}

// Drawing calls fire Changing before they draw and Changed after, so listeners see each change
// bracketed.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// RequireState comes before the drawing call, so the current pen, brush, font and modes are in the
// context when it draws.
void TCanvas::FillRect(const RECT& r) {
  Changing();
  RequireState();
  ::FillRect(Handle(), &r, Brush.Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& r) {
  Changing();
  RequireState();
  ::FrameRect(Handle(), &r, Brush.Handle());
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequireState();
  ::Rectangle(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequireState();
  ::Ellipse(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  penPos_ = POINT{x, y};
  // MoveTo fires no change events and selects no objects. If no context can be created, only
  // penPos_ is updated, with no exception.
  if (dc_ || (CreateHandle(), dc_)) ::MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  RequireState();
  ::LineTo(Handle(), x, y);
  penPos_ = POINT{x, y};
  Changed();
}

void TCanvas::Polyline(const std::vector<POINT>& points) {
  // An empty list returns before any change event fires.
  if (points.empty()) return;
  Changing();
  RequireState();
  ::Polyline(Handle(), points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Polygon(const std::vector<POINT>& points) {
  if (points.empty()) return;
  Changing();
  RequireState();
  ::Polygon(Handle(), points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::wstring& text) {
  Changing();
  RequireState();
  ExtTextOutW(Handle(), x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  // Advances the pen position by the text's width, measured with the font just selected.
  penPos_ = POINT{x + TextWidth(text), y};
  Changed();
}

// Fires no change events. RequireState is still needed so the measurement uses the canvas font. If
// the measurement fails, the result is {0, 0}.
SIZE TCanvas::TextExtent(const std::wstring& text) {
  RequireState();
  SIZE s{0, 0};
  GetTextExtentPoint32W(Handle(), text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

TColor TCanvas::Pixels(int x, int y) {
  RequireState();
  return static_cast<TColor>(::GetPixel(Handle(), x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequireState();
  ::SetPixel(Handle(), x, y, static_cast<COLORREF>(ColorToRGB(color)));
  Changed();
}

// Both canvases have their state made current. StretchBlt stretches or shrinks when the two
// rectangles differ in size, combining pixels by CopyMode.
void TCanvas::CopyRect(const RECT& dest, TCanvas& source, const RECT& srcRect) {
  Changing();
  RequireState();
  source.RequireState();
  ::StretchBlt(Handle(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.Handle(),
               srcRect.left, srcRect.top, srcRect.right - srcRect.left, srcRect.bottom - srcRect.top, CopyMode);
  Changed();
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
  if (graphic.Empty()) return;
  // Draws at the graphic's own size by passing a rectangle of exactly that size to StretchDraw.
  StretchDraw(RECT{x, y, x + graphic.Width(), y + graphic.Height()}, graphic);
}

void TCanvas::StretchDraw(const RECT& r, TGraphic& graphic) {
  // An empty graphic returns without firing change events.
  if (graphic.Empty()) return;
  Changing();
  RequireState();
  graphic.Draw(*this, r);
  Changed();
}
