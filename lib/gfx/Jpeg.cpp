// TJPEGImage over libjpeg-turbo.
//
// libjpeg reports errors through error_exit, which must not return. Ours
// longjmps back to the frame that called libjpeg; that frame holds only plain
// data, and its caller (a C++ frame) destroys the codec and throws. Progress
// handlers may throw too: the callback catches the exception, keeps it, and
// leaves libjpeg the same way, so no exception ever crosses a libjpeg frame.
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/BmpHeader.h"
#include "lib/rtl/PictureTooLarge.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <jerror.h>

namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct ProgressMgr {
  jpeg_progress_mgr pub;
  TJPEGImage* image;
  ErrorMgr* err;
  std::exception_ptr* pending;
  RECT rect;
  int lastPercent;
};

void ErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorMgr*>(c->err)->jump, 1); }
void OutputMessage(j_common_ptr) {}  // warnings are not shown
// Warnings that mean damaged image data (a premature end padded with grey, a
// bad Huffman code, a marker inside the scan, a broken progression): the
// picture is refused rather than shown half made up. Other warnings (stray
// bytes between markers, an unknown JFIF version, too much data after the
// picture) leave the pixels intact and are ignored, as other viewers do.
void EmitMessage(j_common_ptr c, int level) {
  if (level >= 0) return;
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: ErrorExit(c); break;
    default: break;
  }
}

void ReportProgress(j_common_ptr c) {
  auto* p = reinterpret_cast<ProgressMgr*>(c->progress);
  bool failed = false;
  try {
    const long limit = p->pub.pass_limit > 0 ? p->pub.pass_limit : 1;
    const int passes = p->pub.total_passes > 0 ? p->pub.total_passes : 1;
    const int percent =
        static_cast<int>((p->pub.completed_passes * 100LL + p->pub.pass_counter * 100LL / limit) / passes);
    if (percent > p->lastPercent && percent < 100) {
      p->lastPercent = percent;
      p->image->Progress(p->image, TProgressStage::psRunning, percent, false, p->rect, L"");
    }
  } catch (...) {
    *p->pending = std::current_exception();
    failed = true;
  }
  if (failed) longjmp(p->err->jump, 2);
}

// Everything one decode needs, owned by the C++ caller.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  ProgressMgr progress;
  std::exception_ptr pending;
  bool created = false;
  bool failed = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool headerOnly = false;
  // Settings in.
  unsigned scaleDenom = 1;
  bool grayscale = false;
  bool quantize = false;
  // Output: the header and the pixels.
  int width = 0, height = 0, components = 0;
  bool progressive = false;
  TBitmap* out = nullptr;
};

// Sizes the output bitmap; exceptions are kept for the caller.
bool PrepareOutput(DecodeJob& job) noexcept {
  try {
    const auto& ci = job.cinfo;
    const bool eight = ci.out_color_components == 1 || ci.quantize_colors;
    job.out->Assign(nullptr);
    job.out->SetPixelFormat(eight ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    job.out->SetSize(static_cast<int>(ci.output_width), static_cast<int>(ci.output_height));
    if (eight) {
      std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
      if (ci.quantize_colors) {
        for (int i = 0; i < ci.actual_number_of_colors && i < 256; ++i) {
          const BYTE r = ci.colormap[0][i];
          const BYTE g = ci.out_color_components > 1 ? ci.colormap[1][i] : r;
          const BYTE b = ci.out_color_components > 2 ? ci.colormap[2][i] : r;
          table[static_cast<size_t>(i)] = RGBQUAD{b, g, r, 0};
        }
      } else {
        for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
      }
      job.out->SetPalette(gfx::PaletteFromColors(table));
    }
    return true;
  } catch (...) {
    job.pending = std::current_exception();
    return false;
  }
}

uint8_t* RowOf(DecodeJob& job, int y) noexcept {
  try {
    return static_cast<uint8_t*>(job.out->ScanLine(y));
  } catch (...) {
    job.pending = std::current_exception();
    return nullptr;
  }
}

// Runs libjpeg; holds no C++ objects, so a longjmp back here skips nothing.
void RunDecode(DecodeJob& job) {
  if (setjmp(job.err.jump)) {
    job.failed = true;
    return;
  }
  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  jpeg_mem_src(&job.cinfo, const_cast<unsigned char*>(job.data), static_cast<unsigned long>(job.size));
  jpeg_read_header(&job.cinfo, TRUE);
  job.width = static_cast<int>(job.cinfo.image_width);
  job.height = static_cast<int>(job.cinfo.image_height);
  job.components = job.cinfo.num_components;
  job.progressive = jpeg_has_multiple_scans(&job.cinfo) != 0;
  if (job.headerOnly) return;

  job.cinfo.scale_num = 1;
  job.cinfo.scale_denom = job.scaleDenom;
  if (job.grayscale || job.cinfo.num_components == 1) {
    job.cinfo.out_color_space = JCS_GRAYSCALE;
  } else {
    job.cinfo.out_color_space = JCS_EXT_BGR;  // the byte order of DIB rows
    if (job.quantize) {
      job.cinfo.quantize_colors = TRUE;
      job.cinfo.desired_number_of_colors = 256;
      job.cinfo.two_pass_quantize = TRUE;
    }
  }
  job.cinfo.dct_method = JDCT_ISLOW;
  job.progress.pub.progress_monitor = ReportProgress;
  job.cinfo.progress = &job.progress.pub;
  jpeg_start_decompress(&job.cinfo);
  if (!PrepareOutput(job)) return;
  while (job.cinfo.output_scanline < job.cinfo.output_height) {
    JSAMPROW row = RowOf(job, static_cast<int>(job.cinfo.output_scanline));
    if (!row) return;
    jpeg_read_scanlines(&job.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&job.cinfo);
}

struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  ProgressMgr progress;
  std::exception_ptr pending;
  bool created = false;
  bool failed = false;
  unsigned char* buffer = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long size = 0;
  int quality = 90;
  bool progressive = false;
  bool grey = false;
  int components = 3;  // bytes per source pixel: 1 grey, 3 BGR, 4 BGRX
  TBitmap* in = nullptr;
  uint8_t* top = nullptr;  // row 0 of the source bits
  ptrdiff_t stride = 0;    // from one row to the next (negative for a bottom-up DIB)
};

// Finds the source rows once: the bits stay put while the encoder runs.
bool FindRows(EncodeJob& job) noexcept {
  try {
    job.top = static_cast<uint8_t*>(job.in->ScanLine(0));
    job.stride = job.in->Height() > 1 ? static_cast<uint8_t*>(job.in->ScanLine(1)) - job.top : 0;
    return true;
  } catch (...) {
    job.pending = std::current_exception();
    return false;
  }
}

void RunEncode(EncodeJob& job) {
  if (setjmp(job.err.jump)) {
    job.failed = true;
    return;
  }
  jpeg_create_compress(&job.cinfo);
  job.created = true;
  jpeg_mem_dest(&job.cinfo, &job.buffer, &job.size);
  job.cinfo.image_width = static_cast<JDIMENSION>(job.in->Width());
  job.cinfo.image_height = static_cast<JDIMENSION>(job.in->Height());
  job.cinfo.input_components = job.components;
  job.cinfo.in_color_space = job.grey ? JCS_GRAYSCALE : job.components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&job.cinfo);
  jpeg_set_quality(&job.cinfo, job.quality, TRUE);
  if (job.progressive) jpeg_simple_progression(&job.cinfo);
  job.cinfo.dct_method = JDCT_ISLOW;
  job.progress.pub.progress_monitor = ReportProgress;
  job.cinfo.progress = &job.progress.pub;
  if (!FindRows(job)) return;
  jpeg_start_compress(&job.cinfo, TRUE);
  // Up to 16 rows (one band of the encoder) per call.
  JSAMPROW rows[16];
  while (job.cinfo.next_scanline < job.cinfo.image_height) {
    const JDIMENSION first = job.cinfo.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(16, job.cinfo.image_height - first);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = job.top + static_cast<ptrdiff_t>(first + i) * job.stride;
    jpeg_write_scanlines(&job.cinfo, rows, n);
  }
  jpeg_finish_compress(&job.cinfo);
}

template <class Job>
void SetUpHandlers(Job& job, TJPEGImage* image, const RECT& rect) {
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = ErrorExit;
  job.err.pub.output_message = OutputMessage;
  job.err.pub.emit_message = EmitMessage;
  std::memset(&job.progress.pub, 0, sizeof(job.progress.pub));
  job.progress.image = image;
  job.progress.err = &job.err;
  job.progress.pending = &job.pending;
  job.progress.rect = rect;
  job.progress.lastPercent = 0;  // the start report said 0 %
}

// The largest side the encoder takes.
constexpr int kJpegMaxSide = 65500;

[[noreturn]] void ThrowJpegError(int code) { throw EJPEG(L"JPEG error #" + std::to_wstring(code)); }

unsigned DenomOf(TJPEGScale s) { return 1u << static_cast<int>(s); }

// A grey colour table (index = level) marks an 8-bit picture that encodes as grey.
bool IsGreyTable(const std::vector<RGBQUAD>& t) {
  if (t.size() != 256) return false;
  for (size_t i = 0; i < 256; ++i)
    if (t[i].rgbRed != i || t[i].rgbGreen != i || t[i].rgbBlue != i) return false;
  return true;
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::DropBitmap() { bitmap_.reset(); }

void TJPEGImage::FreeBitmap() {
  if (!data_.empty()) DropBitmap();
}

void TJPEGImage::SetScale(TJPEGScale value) {
  if (value == scale_) return;
  scale_ = value;
  FreeBitmap();
  Changed(this);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat value) {
  if (value == pixelFormat_) return;
  pixelFormat_ = value;
  FreeBitmap();
  PaletteModified = true;
  Changed(this);
}

void TJPEGImage::SetGrayscale(bool value) {
  if (value == grayscale_) return;
  grayscale_ = value;
  FreeBitmap();
  PaletteModified = true;
  Changed(this);
}

bool TJPEGImage::Empty() const { return data_.empty() && (!bitmap_ || bitmap_->Empty()); }

int TJPEGImage::Width() const {
  if (bitmap_) return bitmap_->Width();
  const unsigned d = DenomOf(scale_);
  return static_cast<int>((static_cast<unsigned>(width_) + d - 1) / d);
}

int TJPEGImage::Height() const {
  if (bitmap_) return bitmap_->Height();
  const unsigned d = DenomOf(scale_);
  return static_cast<int>((static_cast<unsigned>(height_) + d - 1) / d);
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation(L"Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation(L"Cannot change the size of a JPEG image"); }

HPALETTE TJPEGImage::Palette() const { return bitmap_ ? bitmap_->Palette() : nullptr; }

void TJPEGImage::ReadHeader() {
  DecodeJob job;
  SetUpHandlers(job, this, RECT{0, 0, 0, 0});
  job.data = data_.data();
  job.size = data_.size();
  job.headerOnly = true;
  RunDecode(job);
  const int code = job.err.pub.msg_code;
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (job.failed) ThrowJpegError(code);
  // Refused before any pixel is decoded, as the other readers refuse theirs.
  if (!DwSizeWithinLimits(job.width, job.height, 24)) throw ETooLarge<EJPEG>(L"JPEG image is too large");
  width_ = job.width;
  height_ = job.height;
  components_ = job.components;
  progressiveFile_ = job.progressive;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(left > 0 ? left : 0));
  stream.ReadBuffer(bytes.data(), bytes.size());
  TJPEGImage probe;  // the picture keeps its content when the data is refused
  probe.data_ = std::move(bytes);
  probe.ReadHeader();
  data_ = std::move(probe.data_);
  width_ = probe.width_;
  height_ = probe.height_;
  components_ = probe.components_;
  progressiveFile_ = probe.progressiveFile_;
  DropBitmap();
  PaletteModified = true;
  Changed(this);
}

void TJPEGImage::Decode() {
  auto out = std::make_unique<TBitmap>();
  const RECT rect{0, 0, Width(), Height()};
  DecodeJob job;
  SetUpHandlers(job, this, rect);
  job.data = data_.data();
  job.size = data_.size();
  job.scaleDenom = DenomOf(scale_);
  job.grayscale = grayscale_;
  job.quantize = pixelFormat_ == TJPEGPixelFormat::jf8Bit;
  job.out = out.get();
  Progress(this, TProgressStage::psStarting, 0, false, rect, L"");
  RunDecode(job);
  const int code = job.err.pub.msg_code;
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (job.pending) std::rethrow_exception(job.pending);
  if (job.failed) ThrowJpegError(code);
  bitmap_ = std::move(out);
  Progress(this, TProgressStage::psEnding, 100, true, rect, L"");
}

TBitmap& TJPEGImage::Bitmap() {
  if (!bitmap_) {
    if (data_.empty())
      bitmap_ = std::make_unique<TBitmap>();
    else
      Decode();
  }
  return *bitmap_;
}

void TJPEGImage::Compress() {
  if (!bitmap_ || bitmap_->Empty()) throw EInvalidGraphic(L"JPEG image is empty");
  Encode(*bitmap_);
}

void TJPEGImage::CompressFrom(TBitmap& source) {
  bitmap_.reset();
  data_.clear();
  width_ = height_ = components_ = 0;
  progressiveFile_ = false;
  scale_ = TJPEGScale::jsFullSize;
  PaletteModified = true;
  if (!source.Empty()) Encode(source);
  Changed(this);
}

void TJPEGImage::Encode(TBitmap& original) {
  // The encoder takes sides up to 65500 pixels: a larger picture is refused
  // by name before any conversion (the library would only give its number).
  if (original.Width() > kJpegMaxSide || original.Height() > kJpegMaxSide)
    throw ETooLarge<EJPEG>(L"JPEG image is too large");
  // libjpeg reads 32-bit BGRX, 24-bit BGR or 8-bit grey rows as they are;
  // other formats are converted to 24 bits first.
  TBitmap* source = &original;
  TBitmap converted;
  const bool grey = source->PixelFormat() == TPixelFormat::pf8bit && IsGreyTable(source->ColorTable());
  const bool direct = source->PixelFormat() == TPixelFormat::pf24bit || source->PixelFormat() == TPixelFormat::pf32bit;
  if (!grey && !direct) {
    converted.Assign(source);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    source = &converted;
  }
  const RECT rect{0, 0, source->Width(), source->Height()};
  EncodeJob job;
  SetUpHandlers(job, this, rect);
  job.quality = std::clamp(CompressionQuality, 1, 100);
  job.progressive = ProgressiveEncoding;
  job.grey = grey;
  job.components = grey ? 1 : source->PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  job.in = source;
  Progress(this, TProgressStage::psStarting, 0, false, rect, L"");
  RunEncode(job);
  const int code = job.err.pub.msg_code;
  if (job.created) jpeg_destroy_compress(&job.cinfo);
  std::vector<uint8_t> bytes;
  if (!job.failed && !job.pending && job.buffer) bytes.assign(job.buffer, job.buffer + job.size);
  std::free(job.buffer);
  if (job.pending) std::rethrow_exception(job.pending);
  if (job.failed) ThrowJpegError(code);
  data_ = std::move(bytes);
  width_ = source->Width();
  height_ = source->Height();
  components_ = grey ? 1 : 3;
  progressiveFile_ = ProgressiveEncoding;
  Progress(this, TProgressStage::psEnding, 100, true, rect, L"");
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (data_.empty() && bitmap_ && !bitmap_->Empty()) Compress();
  if (!data_.empty()) stream.WriteBuffer(data_.data(), data_.size());
}

void TJPEGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    data_ = j->data_;
    width_ = j->width_;
    height_ = j->height_;
    components_ = j->components_;
    progressiveFile_ = j->progressiveFile_;
    CompressionQuality = j->CompressionQuality;
    ProgressiveEncoding = j->ProgressiveEncoding;
    scale_ = j->scale_;
    pixelFormat_ = j->pixelFormat_;
    grayscale_ = j->grayscale_;
    bitmap_.reset();
    if (j->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(j->bitmap_.get());
    }
    PaletteModified = true;
    Changed(this);
  } else if (auto* b = dynamic_cast<TBitmap*>(source)) {
    // A picture made from a bitmap is compressed when it is saved.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(b);
    data_.clear();
    bitmap_ = std::move(copy);
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    components_ = 0;
    progressiveFile_ = false;
    scale_ = TJPEGScale::jsFullSize;
    PaletteModified = true;
    Changed(this);
  } else {
    TGraphic::Assign(source);
  }
}

void TJPEGImage::AssignTo(TPersistent& dest) {
  if (auto* b = dynamic_cast<TBitmap*>(&dest)) {
    b->Assign(&Bitmap());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const RECT& rect) {
  if (Empty()) return;
  Bitmap().Draw(canvas, rect);
}

void TJPEGImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TBitmap b;
  b.LoadFromClipboardFormat(format, data, palette);
  Assign(&b);
}

void TJPEGImage::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  Bitmap().SaveToClipboardFormat(format, data, palette);
}
