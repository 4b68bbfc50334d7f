#include "filters/RVFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "filters/BitmapUtils.h"
#include "filters/RVFilterCore.h"

using rvfilter::TFilterProgress;
using rvfilter::TFilterRect;
using rvfilter::TPixelRows;

namespace {

// Status text and progress bar for the length of a filter; both are cleared
// however the filter ends.
class TFrame {
 public:
  TFrame(TFilterHost& host, const TFilterEntry& e, const wchar_t* text, bool progressBar)
      : host_(host), progressBar_(progressBar) {
    host.SetFilterStatus(L"\"" + e.Name + L"\"" + text);
    if (progressBar) {
      host.SetFilterProgress(0);
      host.ShowFilterProgress(true);
    }
  }
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
  ~TFrame() {
    try {
      if (progressBar_) host_.ShowFilterProgress(false);
      host_.SetFilterStatus(L"");
    } catch (...) {
    }
  }
  TFilterProgress Progress() {
    return TFilterProgress([this](int position) { host_.SetFilterProgress(position); });
  }

 private:
  TFilterHost& host_;
  bool progressBar_;
};

// The picture in 24 bits for the work and back in its own format afterwards,
// also when the work fails.
class TTrueColor {
 public:
  explicit TTrueColor(TDwDIB& picture) : picture_(picture), format_(picture.PixelFormat()) {
    picture.SetPixelFormat(dpf24Bit);
  }
  TTrueColor(const TTrueColor&) = delete;
  TTrueColor& operator=(const TTrueColor&) = delete;
  void Finish() {
    done_ = true;
    picture_.SetPixelFormat(format_);
  }
  ~TTrueColor() {
    if (done_) return;
    try {
      picture_.SetPixelFormat(format_);
    } catch (...) {
    }
  }

 private:
  TDwDIB& picture_;
  TDwPixelFormat format_;
  bool done_ = false;
};

// Row table of a picture that is about to be written.
TPixelRows WritableRows(TDwDIB& picture) {
  picture.MakeUnique();
  return rvfilter::RowsOf(picture.DIB());
}

TFilterRect ToRect(const RECT& r) { return TFilterRect{r.left, r.top, r.right, r.bottom}; }

// Picture := Fresh, keeping the picture's own key colour, quality and draw mode.
void Adopt(TDwDIB& picture, TDwDIB& fresh) {
  fresh.KeyColor = picture.KeyColor;
  fresh.ConvertQuality = picture.ConvertQuality;
  fresh.SetDrawMode(picture.DrawMode());
  picture.Assign(&fresh);
}

// A blank picture of the given size in the bit count, colour table and
// resolution of Like. Out is a new picture (its storage is its own): its bits
// are made once at the final size (each storage on the way there would cost
// a file mapping of its own).
void MakeLike(TDwDIB& out, const TDwDIB& like, int32_t width, int32_t height, int bitCount) {
  if (out.DIB().RefCount != 1) out.MakeUnique();
  out.DIB().FreeDIB();
  out.DIB().CreateDIB(width, height, BitCountToColors(bitCount), bitCount);
  BITMAPINFOHEADER& h = out.DIB().Infos.Header;
  const BITMAPINFOHEADER& from = like.DIB().Infos.Header;
  h.biXPelsPerMeter = from.biXPelsPerMeter;
  h.biYPelsPerMeter = from.biYPelsPerMeter;
  if (bitCount <= 8) {
    h.biClrUsed = from.biClrUsed;
    std::memcpy(out.DIB().Infos.Colors, like.DIB().Infos.Colors, sizeof(out.DIB().Infos.Colors));
    out.DIB().PaletteChanged();
  }
}

// The common frame of the filters that compute with colour channels: 24 bits
// for the work, the entry marked unsaved, the rectangle clipped to the picture.
template <class Work>
void RunOnChannels(TFilterHost& host, TFilterEntry& e, const wchar_t* text, const RECT& rect, Work&& work) {
  TFrame frame(host, e, text, true);
  TTrueColor trueColor(e.Image);
  TPixelRows p = WritableRows(e.Image);
  e.Saved = 0;
  TFilterRect r = ToRect(rect);
  if (rvfilter::ClipRect(p, r)) {
    TFilterProgress progress = frame.Progress();
    work(p, r, progress);
  }
  trueColor.Finish();
}

// The frame of the filters on stored values (no conversion: a run-length
// picture fails with the pixel reader's error before anything changes).
template <class Work>
void RunOnValues(TFilterHost& host, TFilterEntry& e, const wchar_t* text, const RECT& rect, Work&& work) {
  TFrame frame(host, e, text, true);
  TPixelRows p = WritableRows(e.Image);
  e.Saved = 0;
  TFilterRect r = ToRect(rect);
  if (rvfilter::ClipRect(p, r)) {
    TFilterProgress progress = frame.Progress();
    work(p, r, progress);
  }
}

}  // namespace

void FilterMosaic(TFilterHost& host, TFilterEntry& e, int32_t blockSize, const RECT& rect) {
  RunOnChannels(
      host, e, L"をモザイク処理しています...", rect,
      [&](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::Mosaic(p, blockSize, r, pr); });
}

void FilterMedian(TFilterHost& host, TFilterEntry& e, bool smoother, const RECT& rect) {
  RunOnChannels(
      host, e, smoother ? L"にデジタイズスムーサをかけています..." : L"にメディアンフィルタをかけています...", rect,
      [&](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::Median(p, smoother, r, pr); });
}

void FilterEmboss(TFilterHost& host, TFilterEntry& e, TColor viewColor, const RECT& rect) {
  // A system colour ($FF0000nn) stands for the colour it has now.
  const uint32_t base = static_cast<uint32_t>(ColorToRGB(viewColor));
  RunOnChannels(host, e, L"にエンボスを施しています...", rect,
                [&](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) {
                  rvfilter::Emboss(p, uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16), r, pr);
                });
}

void FilterShift(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  RunOnChannels(host, e, L"を色変換しています...", rect,
                [](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::Shift(p, r, pr); });
}

void FilterXor(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  RunOnChannels(host, e, L"をXOR処理しています...", rect,
                [](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::Xor(p, r, pr); });
}

void FilterGrayOrSepia(TFilterHost& host, TFilterEntry& e, const RECT& rect, bool sepia) {
  RunOnChannels(
      host, e, sepia ? L"をセピア調化しています..." : L"をグレースケール化しています...", rect,
      [&](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::GrayOrSepia(p, sepia, r, pr); });
}

void FilterSoftSharp(TFilterHost& host, TFilterEntry& e, int32_t amount, const RECT& rect) {
  RunOnChannels(
      host, e, amount > 0 ? L"にソフトネスをかけています..." : L"にシャープネスをかけています...", rect,
      [&](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::SoftSharp(p, amount, r, pr); });
}

void FilterOutline(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  RunOnChannels(host, e, L"の輪郭を抽出しています...", rect,
                [](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::Outline(p, r, pr); });
}

void FilterMirrorH(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  RunOnValues(host, e, L"を左右反転しています...", rect,
              [](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::MirrorH(p, r, pr); });
}

void FilterMirrorV(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  RunOnValues(host, e, L"を上下反転しています...", rect,
              [](TPixelRows& p, const TFilterRect& r, TFilterProgress& pr) { rvfilter::MirrorV(p, r, pr); });
}

namespace {

// Zeroes the bytes behind the pixels of every row.
void ClearRowEnds(const TPixelRows& p) {
  const size_t used = size_t(p.Width) * 3, row = size_t(DwRowSize(24, uint32_t(p.Width)));
  if (used == row) return;
  for (uint8_t* r : p.Rows) std::memset(r + used, 0, row - used);
}

// The storage's size, header and bits as they were, for putting back after a
// failure. The copy is held in picture memory, whose freed blocks are kept for
// reuse: a full-HD copy in new pages costs more than a turn of the picture.
class TStorageBackup {
 public:
  explicit TStorageBackup(TDwInternalDIB& dib)
      : dib_(dib), width_(dib.Width), height_(dib.Height), header_(dib.Infos.Header), size_(dib.Infos.BitsSize) {
    GetMemory(size_, handle_, bits_, true);
    std::memcpy(bits_, dib.Infos.Bits, size_);
  }
  ~TStorageBackup() { FreeMemory(handle_, bits_, true); }
  TStorageBackup(const TStorageBackup&) = delete;
  TStorageBackup& operator=(const TStorageBackup&) = delete;
  const uint8_t* Bits() const { return bits_; }
  void Restore() {
    dib_.Width = width_;
    dib_.Height = height_;
    dib_.Infos.Header = header_;
    dib_.Infos.BitsSize = size_;
    std::memcpy(dib_.Infos.Bits, bits_, size_);
  }

 private:
  TDwInternalDIB& dib_;
  int32_t width_, height_;
  BITMAPINFOHEADER header_;
  uint32_t size_;
  HANDLE handle_ = nullptr;
  uint8_t* bits_ = nullptr;
};

}  // namespace

void FilterRotate90(TFilterHost& host, TFilterEntry& e, bool right) {
  TFrame frame(host, e, right ? L"を右90°回転しています..." : L"を左90°回転しています...", true);
  host.DropSelection();
  TTrueColor trueColor(e.Image);
  TFilterProgress progress = frame.Progress();
  const int32_t ow = e.Image.Width(), oh = e.Image.Height();
  TDwInternalDIB& dib = e.Image.DIB();
  if (dib.RefCount == 1 && DwImageSize(24, uint32_t(oh), uint32_t(ow)) <= dib.Infos.BitsSize) {
    // The turned rows go into the picture's own bits block (a new one would
    // cost more in fresh pages than the turn itself); the original is read
    // from a copy, which also puts the picture back if the turn fails.
    TStorageBackup backup(dib);
    TPixelRows src = rvfilter::RowsOf(dib);
    for (uint8_t*& row : src.Rows) row = const_cast<uint8_t*>(backup.Bits()) + (row - dib.Infos.Bits);
    try {
      if (!dib.ReshapeInPlace(oh, ow)) throw EDwDIBInvalidDIBPara(L"RVFilter: rotation target of the wrong size");
      TPixelRows dst = rvfilter::RowsOf(dib);
      rvfilter::Rotate90(src, dst, right, progress);
      ClearRowEnds(dst);
    } catch (...) {
      backup.Restore();
      throw;
    }
    e.Saved = 0;
    e.Image.Changed(&e.Image);
  } else {
    // The turned picture is made in one new storage; the original is read as it is.
    TDwDIB turned;
    MakeLike(turned, e.Image, oh, ow, 24);
    const TPixelRows src = rvfilter::RowsOf(e.Image.DIB());
    TPixelRows dst = WritableRows(turned);
    rvfilter::Rotate90(src, dst, right, progress);
    e.Saved = 0;
    Adopt(e.Image, turned);
  }
  trueColor.Finish();
}

namespace {

// The picture's stretch-draw onto (0, 0, w, h) of a 24-bit canvas, drawn as
// bands of rows through a clip rectangle. The system stretches into a buffer
// of the drawn part's size before copying it to the target: for a whole
// picture that buffer is new memory every time, for a band of about 256 KB it
// stays in the cache. Clipping moves no pixel: each band gets exactly the part
// of the whole stretch that lies in it.
void StretchDrawInBands(TCanvas& canvas, int w, int h, TDwDIB& picture) {
  const int64_t rowBytes = (int64_t(w) * 3 + 3) / 4 * 4;
  const int band = static_cast<int>(std::clamp<int64_t>((int64_t(256) << 10) / rowBytes, 1, h));
  HDC dc = canvas.Handle();
  struct TNoClip {
    HDC dc;
    ~TNoClip() { SelectClipRgn(dc, nullptr); }
  } noClip{dc};
  for (int y = 0; y < h; y += band) {
    HRGN clip = CreateRectRgn(0, y, w, std::min(h, y + band));
    if (!clip) {
      // Without a region the whole picture is drawn at once.
      SelectClipRgn(dc, nullptr);
      canvas.StretchDraw(RECT{0, 0, w, h}, picture);
      return;
    }
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    canvas.StretchDraw(RECT{0, 0, w, h}, picture);
  }
}

}  // namespace

void FilterResize(TFilterHost& host, TFilterEntry& e, int resizeMethod) {
  const int32_t scale = e.Scale;
  if (scale == 100 || scale < 1) return;
  // A stored method that names no method here resizes as the default one.
  if (resizeMethod < 0 || resizeMethod > 2) resizeMethod = TFilterSettings{}.ResizeMethod;
  // At least one pixel a side; sizes in 64 bits, refused beyond what a picture may hold.
  const int64_t nw = std::max<int64_t>(1, int64_t(e.Image.Width()) * scale / 100);
  const int64_t nh = std::max<int64_t>(1, int64_t(e.Image.Height()) * scale / 100);
  if (!DwSizeWithinLimits(nw, nh, 24))
    throw EDwDIBInvalidDIBPara(L"リサイズ後の画像が大きすぎます (" + std::to_wstring(nw) + L" x " +
                               std::to_wstring(nh) + L")");
  TFrame frame(host, e, L"をリサイズしています...", false);
  e.Saved = 0;
  const TDwPixelFormat format = e.Image.PixelFormat();
  const int w = int(nw), h = int(nh);
  if (resizeMethod == 0) {
    // The picture's own stretch-draw onto a 24-bit picture of the new size:
    // straight into a new storage when its bits are in a file mapping (a
    // canvas over them), else through a bitmap.
    TDwDIB result;
    if (result.UseFileMapping()) {
      MakeLike(result, e.Image, w, h, 24);
      {
        TDwDIBCanvas canvas(&result);
        StretchDrawInBands(canvas, w, h, e.Image);
      }
      Adopt(e.Image, result);
    } else {
      TBitmap bitmap;
      bitmap.SetPixelFormat(TPixelFormat::pf24bit);
      bitmap.SetSize(w, h);
      StretchDrawInBands(bitmap.Canvas(), w, h, e.Image);
      e.Image.Assign(&bitmap);
    }
  } else {
    TDwDIB source;
    source.Assign(&e.Image);
    source.SetPixelFormat(dpf24Bit);
    TDwDIB result;
    MakeLike(result, e.Image, w, h, 24);
    const TPixelRows src = rvfilter::RowsOf(source.DIB());
    TPixelRows dst = WritableRows(result);
    if (resizeMethod == 2)
      rvfilter::ResampleAreaBilinear(src, dst);
    else if (scale <= 100)
      rvfilter::ResampleAreaAverage(src, dst);
    else
      rvfilter::ResampleBilinear(src, dst);
    Adopt(e.Image, result);
  }
  e.Image.SetPixelFormat(format);
  e.Scale = 100;
}

namespace {
// The packed formats and the format each is unpacked to, without a colour change.
TDwPixelFormat Unpacked(TDwPixelFormat f) {
  if (f == dpf4BitRLE) return dpf4Bit;
  if (f == dpf8BitRLE) return dpf8Bit;
  return f;
}

// Picture := its area A (inside it), in its own format and colours.
void CutTo(TDwDIB& picture, const TPixelRows& p, const TFilterRect& a) {
  const int32_t nw = a.Right - a.Left + 1, nh = a.Bottom - a.Top + 1;
  TDwInternalDIB& dib = picture.DIB();
  if (dib.RefCount == 1 && DwImageSize(uint32_t(p.BitCount), uint32_t(nw), uint32_t(nh)) * 2 >= dib.Infos.BitsSize) {
    // Most of the picture stays: its rows move up within its own bits block
    // (a new block would cost more in fresh pages than the move).
    if (!dib.ReshapeInPlace(nw, nh)) throw EDwDIBInvalidDIBPara(L"RVFilter: crop target of the wrong size");
    TPixelRows dst = rvfilter::RowsOf(dib);
    rvfilter::CropInPlace(p, a, dst);
    picture.Changed(&picture);
  } else {
    TDwDIB cropped;
    MakeLike(cropped, picture, nw, nh, p.BitCount);
    TPixelRows dst = WritableRows(cropped);
    rvfilter::CopyArea(p, a, dst);
    Adopt(picture, cropped);
  }
}
}  // namespace

bool CropPicture(TDwDIB& picture, const RECT& area) {
  // Packed rows cannot be cut: the picture is unpacked first, which keeps
  // every index and colour (packing again could fail on a small picture).
  const TDwPixelFormat format = picture.PixelFormat();
  if (Unpacked(format) != format) picture.SetPixelFormat(Unpacked(format));
  const TPixelRows p = rvfilter::RowsOf(picture.DIB());
  TFilterRect a = ToRect(area);
  if (!rvfilter::ClipRect(p, a)) return false;
  CutTo(picture, p, a);
  picture.ConvertQuality = cqLow;
  return true;
}

void FilterAutoClip(TFilterHost& host, TFilterEntry& e, int32_t range, const RECT& rect) {
  TFrame frame(host, e, L"の余白を除去しています...", false);
  const TPixelRows p = rvfilter::RowsOf(e.Image.DIB());
  TFilterRect r = ToRect(rect);
  if (!rvfilter::ClipRect(p, r)) return;
  const rvfilter::TClipArea area = rvfilter::AutoClipArea(p, r, range);
  if (!area.Crop) return;
  // The kept area in the picture's own format and colours.
  CutTo(e.Image, p, area.Area);
  e.Saved = 0;
  e.Image.ConvertQuality = cqLow;
  host.DropSelection();
  host.EntryResized();
}

uint32_t CountColors(TFilterHost& host, TFilterEntry& e, const RECT& rect) {
  TFrame frame(host, e, L"の使用色数をカウントしています...", true);
  const TPixelRows p = rvfilter::RowsOf(e.Image.DIB());
  TFilterRect r = ToRect(rect);
  if (!rvfilter::ClipRect(p, r)) return 0;
  TFilterProgress progress = frame.Progress();
  return rvfilter::CountColors(p, r, progress);
}

std::wstring ColorCountMessage(uint32_t count) { return L"使用色数：" + std::to_wstring(count) + L"色"; }

const std::vector<TFilterCommand>& FilterCommands() {
  using S = TFilterSettings;
  static const std::vector<TFilterCommand> commands = {
      {L"negative", L"ProcessXor", L"XOR1", L"XOR(&X)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return FilterXor(h, e, r), 0u; }},
      {L"soften", L"ProcessSoft1", L"B1", L"ソフトネス(&B)", 64, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t a, const RECT& r, const S&) {
         return FilterSoftSharp(h, e, a, r), 0u;
       }},
      {L"soften-strong", L"ProcessSoft2", L"S2", L"ソフトネス強(&S)", 128, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t a, const RECT& r, const S&) {
         return FilterSoftSharp(h, e, a, r), 0u;
       }},
      {L"sharpen", L"ProcessSharp1", L"N19", L"シャープネス(&H)", -128, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t a, const RECT& r, const S&) {
         return FilterSoftSharp(h, e, a, r), 0u;
       }},
      {L"sharpen-strong", L"ProcessSharp2", L"K1", L"シャープネス強(&K)", -256, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t a, const RECT& r, const S&) {
         return FilterSoftSharp(h, e, a, r), 0u;
       }},
      {L"outline", L"ProcessOutline", L"O8", L"輪郭抽出(&O)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return FilterOutline(h, e, r), 0u; }},
      {L"grey", L"ProcessGray", L"G1", L"グレースケール(&G)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) {
         return FilterGrayOrSepia(h, e, r, false), 0u;
       }},
      {L"sepia", L"ProcessSepia", L"S6", L"セピア調(&P)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) {
         return FilterGrayOrSepia(h, e, r, true), 0u;
       }},
      {L"emboss", L"ProcessEmboss", L"N33", L"エンボス(&N)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S& s) {
         return FilterEmboss(h, e, s.ViewColor, r), 0u;
       }},
      {L"median", L"ProcessMedian", L"F4", L"メディアンフィルタ(&F)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) {
         return FilterMedian(h, e, false, r), 0u;
       }},
      {L"smoother", L"ProcessDigitaize", L"D3", L"デジタイズスムーサ(&D)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) {
         return FilterMedian(h, e, true, r), 0u;
       }},
      {L"mosaic", L"ProcessMosaic", L"A2", L"モザイク(&I)", 9, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t a, const RECT& r, const S&) {
         return FilterMosaic(h, e, a, r), 0u;
       }},
      {L"shift", L"ProcessShift", L"C11", L"色変換(&C)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return FilterShift(h, e, r), 0u; }},
      {L"mirror-v", L"ProcessMirrorV", L"N17", L"上下反転(&V)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return FilterMirrorV(h, e, r), 0u; }},
      {L"mirror-h", L"ProcessMirrorH", L"M1", L"左右反転(&M)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return FilterMirrorH(h, e, r), 0u; }},
      {L"rotate-right", L"ProcessRotateRight", L"N901", L"右90°回転(R)", 0, true,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT&, const S&) { return FilterRotate90(h, e, true), 0u; }},
      {L"rotate-left", L"ProcessRotateLeft", L"N902", L"左90°回転(&L)", 0, true,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT&, const S&) { return FilterRotate90(h, e, false), 0u; }},
      {L"resize", L"ProcessResize", L"N54", L"リサイズ", 0, true,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT&, const S& s) {
         return FilterResize(h, e, s.ResizeMethod), 0u;
       }},
      {L"autoclip", L"ProcessAutoClip", L"A3", L"余白除去(&U)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S& s) {
         return FilterAutoClip(h, e, s.AutoClipRange, r), 0u;
       }},
      {L"count", L"", L"S9", L"使用色数カウント(&S)", 0, false,
       [](TFilterHost& h, TFilterEntry& e, int32_t, const RECT& r, const S&) { return CountColors(h, e, r); }},
  };
  return commands;
}

const TFilterCommand* FindFilterCommand(const std::wstring& name) {
  for (const TFilterCommand& c : FilterCommands())
    if (name == c.Name) return &c;
  return nullptr;
}
