// Colours, graphics (TGraphic and its registry in TPicture), the canvas with
// its brush, pen and font, and the DIB-section bitmap TBitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/gfx/GdiHandles.h"
#include "lib/gfx/Persistent.h"
#include "lib/gfx/StretchAverage.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// Colours: $00BBGGRR; negative values name system colours ($FF000000 | COLOR_xxx, the
// encoding stored in settings files).

using TColor = int32_t;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);

// The RGB value of a colour: system colours through GetSysColor, others as they are.
TColor ColorToRGB(TColor color);

// ---------------------------------------------------------------------------
// Progress and change events.

enum class TProgressStage { psStarting, psRunning, psEnding };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow,
                                          const RECT& r, const std::wstring& msg)>;

class TCanvas;
class TGraphic;
class TBitmap;

// Identifies a graphic class: its name and how to make an empty instance.
// Descriptors are compared by address; each class has one (see GraphicClassOf).
struct TGraphicClass {
  std::wstring Name;
  std::function<std::unique_ptr<TGraphic>()> Create;
};

// The one descriptor of graphic class T (T must be default-constructible).
template <class T>
const TGraphicClass& GraphicClassOf() {
  static const TGraphicClass cls{T::StaticClassName(), [] { return std::unique_ptr<TGraphic>(new T()); }};
  return cls;
}

// ---------------------------------------------------------------------------
// TGraphic: the abstract picture.

class TGraphic : public TPersistent {
 public:
  TGraphic() = default;
  std::wstring ClassName() const override { return L"TGraphic"; }
  // The descriptor of this object's class (for copies and the registry).
  virtual const TGraphicClass& GraphicClass() const = 0;

  virtual void Draw(TCanvas& canvas, const RECT& rect) = 0;
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  // The graphic's palette (0 when it has none); it stays owned by the graphic.
  virtual HPALETTE Palette() const { return nullptr; }
  // Replaces the palette; the graphic takes the handle over.
  virtual void SetPalette(HPALETTE) {}

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromFile(const std::wstring& fileName);
  virtual void SaveToFile(const std::wstring& fileName);
  virtual void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) = 0;
  // Makes new clipboard data; the caller owns Data and Palette afterwards.
  virtual void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) = 0;

  bool Modified() const { return modified_; }
  // Setting true notifies as a change does; false only clears the flag.
  void SetModified(bool value);

  // Whether parts of the graphic are transparent (for a bitmap: the pixels
  // of its transparent colour). A change notifies as a change does.
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  // Set when the palette changed; readers clear it after realising the new one.
  bool PaletteModified = false;

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // Marks the graphic modified and fires OnChange.
  virtual void Changed(TObject* sender = nullptr);
  // A TBitmap destination gets this graphic drawn on a white background.
  void AssignTo(TPersistent& dest) override;

  // Fires OnProgress (when set) with the given arguments.
  void Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const RECT& r,
                const std::wstring& msg);

 private:
  bool modified_ = false;
  bool transparent_ = false;
};

// ---------------------------------------------------------------------------
// TPicture: holds one graphic of any registered class.

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  std::wstring ClassName() const override { return L"TPicture"; }

  // The graphic held, or null.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Holds a copy of Value (an object of the same class, assigned from it); null clears.
  void SetGraphic(TGraphic* value);
  // The graphic as a bitmap: when the graphic is not a TBitmap it is replaced by an empty one.
  TBitmap& Bitmap();
  int Width() const;
  int Height() const;

  // Loads with the class registered for the file's extension; the old graphic
  // stays when loading fails. Progress is forwarded with the graphic as Sender.
  void LoadFromFile(const std::wstring& fileName);
  void SaveToFile(const std::wstring& fileName);
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette);
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette);
  static bool SupportsClipboardFormat(UINT format);

  void Assign(TPersistent* source) override;
  void AssignTo(TPersistent& dest) override;

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // The registry of graphic classes. Extensions are given without the dot and
  // compared without regard to case; the newest registration wins.
  struct TFileFormat {
    std::wstring Extension;
    std::wstring Description;
    const TGraphicClass* Class;
  };
  static void RegisterFileFormat(const std::wstring& extension, const std::wstring& description,
                                 const TGraphicClass& cls);
  static void RegisterClipboardFormat(UINT format, const TGraphicClass& cls);
  // Removes every file and clipboard entry of the class.
  static void UnregisterGraphicClass(const TGraphicClass& cls);
  // The class for an extension (with or without a leading dot) or null.
  static const TGraphicClass* FindFileFormat(const std::wstring& extension);
  static const TGraphicClass* FindClipboardFormat(UINT format);
  // Registered file formats, oldest first (filters list them in this order).
  static std::vector<TFileFormat> FileFormats();
  // Clipboard formats registered for a class, newest first.
  static std::vector<UINT> ClipboardFormatsOf(const TGraphicClass& cls);

 protected:
  void Changed(TObject* sender);

 private:
  void Attach(std::unique_ptr<TGraphic> g);
  void ForwardProgress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const RECT& r,
                       const std::wstring& msg);
  std::unique_ptr<TGraphic> graphic_;
};

// ---------------------------------------------------------------------------
// Brush, pen and font of a canvas. Each owns its GDI object, made on demand;
// a change tells the owning canvas first so that it can deselect the old object.

class TGraphicsObject {
 public:
  TGraphicsObject() = default;
  TGraphicsObject(const TGraphicsObject&) = delete;
  TGraphicsObject& operator=(const TGraphicsObject&) = delete;
  virtual ~TGraphicsObject() = default;
  // Called before the object's handle is replaced (the canvas deselects it).
  std::function<void()> OnChanging;

 protected:
  void Changing() {
    if (OnChanging) OnChanging();
  }
};

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle value);
  HBRUSH Handle();
  void Assign(const TBrush& other);

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = TBrushStyle::bsSolid;
  BrushHandle handle_;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  int Width() const { return width_; }
  void SetWidth(int value);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle value);
  // The raster operation of lines (applied by the canvas, not part of the handle).
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode value);
  HPEN Handle();
  void Assign(const TPen& other);
  // The R2_xxx code of a pen mode.
  static int Rop2(TPenMode mode);

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = TPenStyle::psSolid;
  TPenMode mode_ = TPenMode::pmCopy;
  PenHandle handle_;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont : public TGraphicsObject {
 public:
  TFont();
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& value);
  // Points; negative values are not used.
  int Size() const;
  void SetSize(int points);
  // LOGFONT height: negative = character height in pixels.
  int Height() const { return height_; }
  void SetHeight(int value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);  // text colour only; the handle stays
  void SetCharset(BYTE value);
  unsigned Style() const { return style_; }
  void SetStyle(unsigned value);
  // The resolution that Size converts with (the screen's by default; a printer's for a printer canvas).
  int PixelsPerInch = 96;
  HFONT Handle();
  void Assign(const TFont& other);

 private:
  std::wstring name_;
  int height_ = -12;
  TColor color_ = clWindowText;
  BYTE charset_ = DEFAULT_CHARSET;
  unsigned style_ = 0;
  FontHandle handle_;
};

// ---------------------------------------------------------------------------
// TCanvas: drawing on a DC, either a foreign one (SetHandle) or one that a
// derived canvas makes itself (CreateHandle). Objects selected into the DC
// are put back before the DC is released or replaced.

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  std::wstring ClassName() const override { return L"TCanvas"; }

  // The DC, made on demand by CreateHandle; raises EInvalidOperation
  // "Canvas does not allow drawing" when there is none.
  HDC Handle();
  bool HandleAllocated() const { return dc_ != nullptr; }
  // Draws on a DC owned elsewhere (screen, memory, printer); 0 detaches.
  void SetHandle(HDC dc);

  TBrush Brush;
  TPen Pen;
  TFont Font;
  // The raster operation of CopyRect, Draw and StretchDraw.
  DWORD CopyMode = SRCCOPY;

  void FillRect(const RECT& r);
  void FrameRect(const RECT& r);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const std::vector<POINT>& points);
  void Polygon(const std::vector<POINT>& points);
  void TextOut(int x, int y, const std::wstring& text);
  SIZE TextExtent(const std::wstring& text);
  int TextWidth(const std::wstring& text) { return TextExtent(text).cx; }
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);
  // Stretches Source's SrcRect onto Dest with CopyMode.
  void CopyRect(const RECT& dest, TCanvas& source, const RECT& srcRect);
  void Draw(int x, int y, TGraphic& graphic);
  void StretchDraw(const RECT& r, TGraphic& graphic);

  // Kept for callers that lock a canvas across threads; drawing is on one thread here.
  void Lock() {}
  void Unlock() {}

  // Fired around every drawing operation (a bitmap's canvas marks the bitmap changed).
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  // Makes a DC for a canvas that owns one; the default has none.
  virtual void CreateHandle() {}
  // Puts the original objects back and forgets the DC (the owner deletes it).
  void DeselectHandles();
  void Changing();
  void Changed();
  // Selects the current pen, brush and font and sets the DC's modes.
  void RequireState();

 private:
  HDC dc_ = nullptr;
  bool penValid_ = false, brushValid_ = false, fontValid_ = false;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
  POINT penPos_{0, 0};
};

// ---------------------------------------------------------------------------
// TBitmap: always a DIB section (bottom-up, like a BMP file).

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TBitmapHandleType { bmDIB, bmDDB };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  static std::wstring StaticClassName() { return L"TBitmap"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TBitmap>(); }

  // Null empties the bitmap; a TBitmap is copied; other sources copy
  // themselves (a graphic draws itself onto the bitmap by default).
  void Assign(TPersistent* source) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return !section_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Size changes keep the content that still fits; new area is black.
  // Negative sizes raise EInvalidGraphic; sizes GDI cannot make EOutOfResources.
  void SetWidth(int value) override { SetSize(value, height_); }
  void SetHeight(int value) override { SetSize(width_, value); }
  void SetSize(int width, int height);
  HPALETTE Palette() const override { return palette_.get(); }
  // Takes the palette over and copies its entries into the colour table.
  void SetPalette(HPALETTE value) override;

  // The concrete format; pfDevice is resolved when set (the display depth,
  // 32 bits on a 24- or 32-bit display).
  TPixelFormat PixelFormat() const { return format_; }
  // Converts the content to the new format (colours mapped by GDI).
  void SetPixelFormat(TPixelFormat value);
  int BitCount() const;
  // Always a DIB section; bmDDB is accepted and kept only as a value.
  TBitmapHandleType HandleType() const { return handleType_; }
  void SetHandleType(TBitmapHandleType value) { handleType_ = value; }

  // The section (0 while empty); it stays owned by the bitmap.
  HBITMAP Handle() const { return section_.get(); }
  // Takes over a bitmap handle: a DIB section is kept as it is, any other bitmap is copied and deleted.
  void SetHandle(HBITMAP value);
  // Gives the section to the caller and leaves the bitmap empty.
  HBITMAP ReleaseHandle();

  TCanvas& Canvas();
  // Row Y of the pixels, 0 = top row. Raises EInvalidGraphicOperation
  // "Scan line index out of range" outside 0..Height-1.
  void* ScanLine(int y);
  // Bytes per row of the section (DWORD aligned).
  int RowBytes() const;
  // The colour table of formats up to 8 bits (empty above).
  std::vector<RGBQUAD> ColorTable() const;
  void SetColorTable(const std::vector<RGBQUAD>& colors);

  // BMP with a BITMAPFILEHEADER; reads 1/4/8/16/24/32-bit uncompressed data
  // (headers of 12, 40 and more bytes), writes a 40-byte header.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // The BMP file that a 24-bit copy of a 24- or 32-bit bitmap would write,
  // its rows turned into 24 bits through a small buffer (no copy is made).
  void SaveToStreamAs24Bit(TStream& stream);
  // Packed DIB (CF_DIB layout: header, colours, bits) from a bounded block.
  void LoadFromDIB(const void* data, size_t size);
  // CF_BITMAP (with an optional palette) and CF_DIB are read; CF_BITMAP is written.
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

  // The colour that is transparent when Transparent is set: the one given,
  // or (until one is given, and after clDefault) the colour of the
  // bottom-left pixel. Assign copies it with the Transparent flag.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor value);
  // One byte per pixel, rows from the top: non-zero where the pixel has the
  // transparent colour. Empty for an empty bitmap.
  std::vector<uint8_t> TransparentMask() const;

 private:
  friend class TBitmapCanvas;
  friend class TGraphic;
  // Replaces the section (after the canvas let go of the old one).
  void Commit(BitmapHandle section, uint8_t* bits, int width, int height, TPixelFormat format,
              std::vector<RGBQUAD> colors);
  void Clear(int width, int height);
  void ReadBmp(TStream& stream, bool fileHeader);
  void WriteDib(TStream& stream, bool fileHeader);
  void FreeCanvasHandle();
  void CopyFromHandle(HBITMAP bmp, HPALETTE pal);
  void DrawFrom(TGraphic& source);

  int width_ = 0, height_ = 0;
  TPixelFormat format_;
  TBitmapHandleType handleType_ = TBitmapHandleType::bmDIB;
  BitmapHandle section_;
  uint8_t* bits_ = nullptr;
  std::vector<RGBQUAD> colors_;          // the section's colour table (formats up to 8 bits)
  TColor transparentColor_ = clDefault;  // clDefault: the bottom-left pixel's colour
  PaletteHandle palette_;
  std::unique_ptr<TCanvas> canvas_;
};

// Helpers shared by the picture classes.
namespace gfx {
// Bits per pixel of a concrete format (0 for pfDevice and pfCustom).
int BitsPerPixel(TPixelFormat format);
// Bits per pixel of the display (BITSPIXEL x PLANES of the screen DC).
int ScreenBitsPerPixel();
// The pixel format that pfDevice stands for on this display.
TPixelFormat DevicePixelFormat();
// A palette made from colour entries (0 when Colors is empty).
HPALETTE PaletteFromColors(const std::vector<RGBQUAD>& colors);
// The entries of a palette as colour-table entries.
std::vector<RGBQUAD> ColorsFromPalette(HPALETTE pal);
// A new palette with the same entries (0 for 0).
HPALETTE CopyPalette(HPALETTE pal);
// The stretch mode for drawing a picture of W x H into Rect on DC: HALFTONE
// (averaging, so that fine detail becomes its mean colour instead of a random
// pick of pixels) when the picture is reduced on a screen or memory DC without
// a palette; COLORONCOLOR otherwise (enlarged pixels stay sharp; printers and
// palette devices get what they always got).
int StretchModeFor(HDC dc, const RECT& rect, int w, int h);
// Draws Src into Rect of DC as StretchDIBits with raster operation Rop would,
// except that where StretchModeFor chooses HALFTONE the pixels are averaged
// by ReduceAverage (GDI's own HALFTONE does not average everywhere), and only
// the part inside the DC's clip box is computed. False when it drew nothing
// because it does not apply (the caller stretches instead).
bool DrawAveraged(HDC dc, const RECT& rect, const TAverageSource& src, DWORD rop);
}  // namespace gfx
