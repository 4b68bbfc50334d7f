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
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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
  bool reports = true;  // progress reports (only on the thread of the picture's owner)
  int components = 3;   // bytes per source pixel: 1 grey, 3 BGR, 4 BGRX
  int width = 0, height = 0;
  const uint8_t* top = nullptr;  // row 0 of the source bits
  ptrdiff_t stride = 0;          // from one row to the next (negative for a bottom-up DIB)
};

void RunEncode(EncodeJob& job) {
  if (setjmp(job.err.jump)) {
    job.failed = true;
    return;
  }
  jpeg_create_compress(&job.cinfo);
  job.created = true;
  jpeg_mem_dest(&job.cinfo, &job.buffer, &job.size);
  job.cinfo.image_width = static_cast<JDIMENSION>(job.width);
  job.cinfo.image_height = static_cast<JDIMENSION>(job.height);
  job.cinfo.input_components = job.components;
  job.cinfo.in_color_space = job.grey ? JCS_GRAYSCALE : job.components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&job.cinfo);
  jpeg_set_quality(&job.cinfo, job.quality, TRUE);
  if (job.progressive) jpeg_simple_progression(&job.cinfo);
  job.cinfo.dct_method = JDCT_ISLOW;
  if (job.reports) {
    job.progress.pub.progress_monitor = ReportProgress;
    job.cinfo.progress = &job.progress.pub;
  }
  jpeg_start_compress(&job.cinfo, TRUE);
  // Up to 16 rows (one band of the encoder) per call.
  JSAMPROW rows[16];
  while (job.cinfo.next_scanline < job.cinfo.image_height) {
    const JDIMENSION first = job.cinfo.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(16, job.cinfo.image_height - first);
    for (JDIMENSION i = 0; i < n; ++i)
      rows[i] = const_cast<uint8_t*>(job.top + static_cast<ptrdiff_t>(first + i) * job.stride);
    jpeg_write_scanlines(&job.cinfo, rows, n);
  }
  jpeg_finish_compress(&job.cinfo);
}

// ------------------------------------------------------------------------
// Encoding in stripes on several threads, with the bytes one encoder makes.
//
// The encoder's entropy-coded data is the blocks' Huffman codes one after
// the other; a block depends on nothing outside its MCU row except the DC
// value of the block before it (its code is the difference). So the picture
// is cut into stripes of whole MCU rows, and each stripe but the first is
// encoded together with the MCU row above it: after that row the DC
// predictions are the ones the whole picture's encoder has there, and from
// there on the stripe's codes are exactly its codes. Decoding the codes finds
// where that row ends and where the stripe's data ends (before the final
// padding); the stripes' bits are then joined, and the bytes stuffed, as the
// whole picture's encoder would have written them. Anything unexpected makes
// the caller encode the picture in one piece instead.

// A Huffman table of the scan, for finding the ends of the codes.
class HuffmanLengths {
 public:
  bool Build(const uint8_t* counts, const uint8_t* values, int total) {
    std::memset(fast_, 0, sizeof(fast_));
    std::memset(step_, 0, sizeof(step_));
    int code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
      offset_[len] = k - code;
      for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
        if (k >= total || code >= (1 << len)) return false;
        values_[k] = values[k];
        if (len <= kFastBits) {
          const int first = code << (kFastBits - len), last = (code + 1) << (kFastBits - len);
          const int size = values[k] & 15, run = values[k] >> 4;
          const int adv = size ? run + 1 : run == 15 ? 16 : kEndOfBlock;
          for (int f = first; f < last; ++f) {
            fast_[f] = static_cast<uint16_t>(len << 8 | values[k]);
            step_[f] = static_cast<uint16_t>((len + size) << 8 | adv);
          }
        }
      }
      maxCode_[len] = counts[len - 1] ? code - 1 : -1;
      code <<= 1;
    }
    built_ = true;
    return true;
  }
  bool Built() const { return built_; }
  static constexpr int kEndOfBlock = 128;
  // For the AC code at the top of Bits: the bits it takes with its
  // coefficient's bits (high byte) and how far it moves in the block (low
  // byte: kEndOfBlock at its end); 0 for a code longer than the quick table.
  int Step(uint32_t bits) const { return step_[bits >> (16 - kFastBits)]; }
  // The symbol of the code at the top of Bits (16 bits); Len its length, 0 for no code.
  int Decode(uint32_t bits, int& len) const {
    const uint16_t f = fast_[bits >> (16 - kFastBits)];
    if (f) {
      len = f >> 8;
      return f & 0xFF;
    }
    for (int l = kFastBits + 1; l <= 16; ++l) {
      const int code = static_cast<int>(bits >> (16 - l));
      if (code <= maxCode_[l]) {
        len = l;
        return values_[code + offset_[l]];
      }
    }
    len = 0;
    return 0;
  }

 private:
  static constexpr int kFastBits = 11;
  uint16_t fast_[1 << kFastBits];
  uint16_t step_[1 << kFastBits];
  int maxCode_[17] = {};
  int offset_[17] = {};
  uint8_t values_[256] = {};
  bool built_ = false;
};

// Bits of data whose bytes are unstuffed, read from any bit position. The
// data carries kDataTail zero bytes after its end.
inline uint32_t PeekBits(const uint8_t* d, size_t pos, int count) {
  uint64_t v;
  std::memcpy(&v, d + (pos >> 3), 8);
  v = __builtin_bswap64(v);
  return static_cast<uint32_t>((v << (pos & 7)) >> (64 - count));
}

// What the joining needs of a stripe's file.
struct ScanLayout {
  size_t headerEnd = 0;    // the entropy-coded data starts here
  size_t heightField = 0;  // the picture height in the frame header
  int width = 0, height = 0;
  int maxH = 1, maxV = 1;
  struct Component {
    int h = 1, v = 1, dc = 0, ac = 0;
  };
  std::vector<Component> scan;  // in the scan's order
  HuffmanLengths dc[4], ac[4];
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Reads the markers of a baseline file as the encoder writes them.
bool ReadLayout(const uint8_t* d, size_t n, ScanLayout& out) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  struct FrameComponent {
    int id, h, v;
  };
  std::vector<FrameComponent> frame;
  size_t pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) return false;
    const uint8_t marker = d[pos + 1];
    const size_t len = Be16(d + pos + 2);
    if (len < 2 || pos + 2 + len > n) return false;
    const uint8_t* seg = d + pos + 4;
    const size_t segLen = len - 2;
    if (marker == 0xC0) {
      if (segLen < 6 || seg[0] != 8) return false;
      out.heightField = pos + 5;
      out.height = Be16(seg + 1);
      out.width = Be16(seg + 3);
      const int count = seg[5];
      if (segLen < 6 + 3 * static_cast<size_t>(count)) return false;
      for (int i = 0; i < count; ++i) {
        const uint8_t* c = seg + 6 + 3 * i;
        frame.push_back({c[0], c[1] >> 4, c[1] & 15});
        out.maxH = std::max(out.maxH, c[1] >> 4);
        out.maxV = std::max(out.maxV, c[1] & 15);
      }
    } else if (marker == 0xC4) {
      size_t t = 0;
      while (t < segLen) {
        if (t + 17 > segLen) return false;
        const int cls = seg[t] >> 4, id = seg[t] & 15;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += seg[t + 1 + i];
        if (cls > 1 || id > 3 || total > 256 || t + 17 + static_cast<size_t>(total) > segLen) return false;
        HuffmanLengths& table = cls ? out.ac[id] : out.dc[id];
        if (!table.Build(seg + t + 1, seg + t + 17, total)) return false;
        t += 17 + static_cast<size_t>(total);
      }
    } else if (marker == 0xDA) {
      if (segLen < 1) return false;
      const int count = seg[0];
      if (segLen < 1 + 2 * static_cast<size_t>(count) + 3) return false;
      for (int i = 0; i < count; ++i) {
        const uint8_t* c = seg + 1 + 2 * i;
        auto f = std::find_if(frame.begin(), frame.end(), [&](const FrameComponent& x) { return x.id == c[0]; });
        if (f == frame.end()) return false;
        ScanLayout::Component sc{f->h, f->v, c[1] >> 4, c[1] & 15};
        if (sc.dc > 3 || sc.ac > 3 || !out.dc[sc.dc].Built() || !out.ac[sc.ac].Built()) return false;
        out.scan.push_back(sc);
      }
      // One scan over the whole sequential picture, every component in it.
      const uint8_t* tail = seg + 1 + 2 * count;
      if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0 || out.scan.size() != frame.size()) return false;
      if (out.scan.size() == 1 && (out.scan[0].h != 1 || out.scan[0].v != 1)) return false;
      out.headerEnd = pos + 2 + len;
      return out.heightField != 0;
    } else if (marker == 0xC1 || marker == 0xC2 || marker == 0xC3 || marker == 0xDD ||
               (marker >= 0xC5 && marker <= 0xCF)) {
      return false;  // not the one baseline scan without restarts
    }
    pos += 2 + len;
  }
  return false;
}

// One stripe: encoded, then its data unstuffed and measured.
struct Stripe {
  EncodeJob job;
  int leadRows = 0;             // MCU rows encoded before the stripe's own (0 or 1)
  int mcuHeight = 16;           // pixel rows of an MCU row
  std::vector<uint8_t> bits;    // the entropy-coded data unstuffed, 8 zero bytes after it
  std::vector<uint8_t> header;  // the file's markers up to the data (the first stripe's)
  ScanLayout layout;
  size_t first = 0, end = 0;  // the stripe's own bits
  bool ok = false;
};

// Zero bytes after a stripe's unstuffed data: more than one block's codes can
// take, so that reading a block never leaves the data, whatever it holds.
constexpr size_t kDataTail = 256;

// Reads unstuffed data from a bit position on, a word at a time.
class BitReader {
 public:
  BitReader(const uint8_t* d, size_t pos) : start_(d), p_(d + pos / 8) {
    Fill();
    Skip(static_cast<int>(pos % 8));
  }
  size_t Pos() const { return static_cast<size_t>(p_ - start_) * 8 - static_cast<size_t>(n_); }
  void Fill() {
    if (n_ > 32) return;
    uint32_t w;
    std::memcpy(&w, p_, 4);
    buf_ |= static_cast<uint64_t>(__builtin_bswap32(w)) << (32 - n_);
    p_ += 4;
    n_ += 32;
  }
  uint32_t Peek16() const { return static_cast<uint32_t>(buf_ >> 48); }
  void Skip(int k) {
    buf_ <<= k;
    n_ -= k;
  }

 private:
  const uint8_t* start_;
  const uint8_t* p_;
  uint64_t buf_ = 0;
  int n_ = 0;
};

// Finds the bit position after Count MCUs from Pos; false at data that is no code.
bool SkipMcus(const ScanLayout& l, const uint8_t* d, size_t bitCount, size_t& pos, int64_t count) {
  const bool interleaved = l.scan.size() > 1;
  BitReader r(d, pos);
  for (int64_t m = 0; m < count; ++m) {
    for (const ScanLayout::Component& c : l.scan) {
      const HuffmanLengths& dc = l.dc[c.dc];
      const HuffmanLengths& ac = l.ac[c.ac];
      const int blocks = interleaved ? c.h * c.v : 1;
      for (int b = 0; b < blocks; ++b) {
        if (r.Pos() > bitCount) return false;
        r.Fill();
        int len;
        const int s = dc.Decode(r.Peek16(), len);
        if (!len || s > 11) return false;
        r.Skip(len + s);
        int k = 1;
        while (k < 64) {
          r.Fill();
          const uint32_t bits = r.Peek16();
          int step = ac.Step(bits);
          if (!step) {  // a long code
            const int rs = ac.Decode(bits, len);
            if (!len) return false;
            const int size = rs & 15, run = rs >> 4;
            step = (len + size) << 8 | (size ? run + 1 : run == 15 ? 16 : HuffmanLengths::kEndOfBlock);
          }
          r.Skip(step >> 8);
          k += step & 0xFF;
        }
        if (k != 64 && k < HuffmanLengths::kEndOfBlock) return false;  // past the last coefficient
      }
    }
  }
  pos = r.Pos();
  return pos <= bitCount;
}

bool MeasureStripe(Stripe& s) {
  const uint8_t* d = s.job.buffer;
  const size_t n = s.job.size;
  ScanLayout& l = s.layout;
  if (!ReadLayout(d, n, l) || n < l.headerEnd + 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return false;
  s.header.assign(d, d + l.headerEnd);
  s.bits.reserve(n - l.headerEnd + kDataTail);
  for (size_t i = l.headerEnd; i < n - 2; ++i) {
    s.bits.push_back(d[i]);
    if (d[i] == 0xFF && d[++i] != 0) return false;  // a marker inside the data
  }
  const size_t bitCount = s.bits.size() * 8;
  s.bits.insert(s.bits.end(), kDataTail, 0);
  const bool interleaved = l.scan.size() > 1;
  const int mcuW = interleaved ? 8 * l.maxH : 8, mcuH = interleaved ? 8 * l.maxV : 8;
  // The stripes were cut for the MCU rows of the encoder's default sampling.
  if (mcuH != s.mcuHeight || l.width != s.job.width || l.height != s.job.height) return false;
  const int64_t perRow = (l.width + mcuW - 1) / mcuW, rows = (l.height + mcuH - 1) / mcuH;
  size_t pos = 0;
  if (!SkipMcus(l, s.bits.data(), bitCount, pos, perRow * s.leadRows)) return false;
  s.first = pos;
  if (!SkipMcus(l, s.bits.data(), bitCount, pos, perRow * (rows - s.leadRows))) return false;
  s.end = pos;
  // Only the padding (fewer than 8 one bits) may follow.
  const size_t rest = bitCount - pos;
  return rest < 8 && (!rest || PeekBits(s.bits.data(), pos, static_cast<int>(rest)) == (1u << rest) - 1);
}

void EncodeStripe(Stripe& s) noexcept {
  RunEncode(s.job);
  if (s.job.created) jpeg_destroy_compress(&s.job.cinfo);
  if (!s.job.failed && !s.job.pending && s.job.buffer) {
    try {
      s.ok = MeasureStripe(s);
    } catch (...) {
      // Out of memory: the caller encodes in one piece.
    }
  }
  std::free(s.job.buffer);
  s.job.buffer = nullptr;
}

// The entropy-coded data written as the encoder writes it: bits gathered
// into bytes, a zero byte after each 0xFF. Out must have room for twice the
// bits' bytes and a few more.
class StuffedWriter {
 public:
  explicit StuffedWriter(uint8_t* out) : p_(out) {}
  uint8_t* End() const { return p_; }
  // Count (1 to 32) bits, the first one highest.
  void Put(uint32_t bits, int count) {
    acc_ = acc_ << count | bits;
    n_ += count;
    if (n_ < 32) return;
    n_ -= 32;
    const uint32_t w = static_cast<uint32_t>(acc_ >> n_);
    const uint32_t inv = ~w;
    if (((inv - 0x01010101u) & ~inv & 0x80808080u) == 0) {  // no 0xFF byte: the usual case
      p_[0] = static_cast<uint8_t>(w >> 24);
      p_[1] = static_cast<uint8_t>(w >> 16);
      p_[2] = static_cast<uint8_t>(w >> 8);
      p_[3] = static_cast<uint8_t>(w);
      p_ += 4;
    } else {
      for (int shift = 24; shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(w >> shift));
    }
  }
  void Copy(const uint8_t* d, size_t from, size_t to) {
    for (; to - from >= 32; from += 32) Put(PeekBits(d, from, 32), 32);
    if (to > from) Put(PeekBits(d, from, static_cast<int>(to - from)), static_cast<int>(to - from));
  }
  // The bits left, the last byte filled up with one bits.
  void Finish() {
    if (n_ % 8) Put((1u << (8 - n_ % 8)) - 1, 8 - n_ % 8);
    for (; n_ >= 8; n_ -= 8) Byte(static_cast<uint8_t>(acc_ >> (n_ - 8)));
  }

 private:
  void Byte(uint8_t b) {
    *p_++ = b;
    if (b == 0xFF) *p_++ = 0;
  }
  uint8_t* p_;
  uint64_t acc_ = 0;
  int n_ = 0;  // bits in Acc not yet written (fewer than 32)
};

constexpr int kMaxStripes = 6;
constexpr int kMinStripeMcuRows = 8;  // below this the stripes' lead rows cost more than they save

// Threads that encode the stripes, started when first needed and kept
// waiting between pictures: a thread started per picture costs more than the
// encoding saves. Never freed: they wait until the process ends.
class StripeWorkers {
 public:
  static StripeWorkers& Get() {
    static StripeWorkers* workers = new StripeWorkers();
    return *workers;
  }
  // Runs Task(Arg, K) for K = 0 .. Count - 1 and returns when every call has
  // returned; K = 0 runs on this thread. Task must not throw. False, with
  // nothing run, while another picture is being encoded (on another thread,
  // or from a progress handler of this one).
  bool Run(int count, void (*task)(void*, int), void* arg) {
    if (busy_.exchange(true)) return false;
    struct TFree {
      std::atomic<bool>& busy;
      ~TFree() { busy = false; }
    } release{busy_};
    std::unique_lock<std::mutex> lock(m_);
    while (started_ < count - 1) {
      try {
        std::thread(&StripeWorkers::Work, this).detach();
        ++started_;
      } catch (...) {
        break;  // no more threads: this one does the rest
      }
    }
    task_ = task;
    arg_ = arg;
    next_ = 1;
    count_ = count;
    unfinished_ = count - 1;
    wake_.notify_all();
    lock.unlock();
    task(arg, 0);
    lock.lock();
    while (next_ < count_) {
      const int k = next_++;
      lock.unlock();
      task(arg, k);
      lock.lock();
      --unfinished_;
    }
    done_.wait(lock, [this] { return unfinished_ == 0; });
    return true;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return next_ < count_; });
      const int k = next_++;
      lock.unlock();
      task_(arg_, k);
      lock.lock();
      if (--unfinished_ == 0) done_.notify_all();
    }
  }
  std::atomic<bool> busy_{false};  // while a picture is encoded
  std::mutex m_;
  std::condition_variable wake_, done_;
  void (*task_)(void*, int) = nullptr;
  void* arg_ = nullptr;
  int next_ = 0, count_ = 0, unfinished_ = 0;
  int started_ = 0;
};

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

// Encodes Whole (set up, its rows found) in stripes on several threads into
// Out; false when the picture is better encoded in one piece (small,
// progressive, one core) or a stripe failed: the caller does that then. A
// progress handler's exception passes on.
bool EncodeInStripes(EncodeJob& whole, std::vector<uint8_t>& out) {
  if (whole.progressive || whole.width < 64 || whole.height > 65500) return false;
  const int mcuH = whole.grey ? 8 : 16;  // the encoder's default sampling: 2x2 luminance for colour
  const int mcuRows = (whole.height + mcuH - 1) / mcuH;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int count = std::min({kMaxStripes, cores, mcuRows / kMinStripeMcuRows});
  if (count < 2) return false;
  std::vector<Stripe> stripes(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    Stripe& s = stripes[static_cast<size_t>(k)];
    const int firstRow = mcuRows * k / count, endRow = mcuRows * (k + 1) / count;
    s.leadRows = k ? 1 : 0;
    s.mcuHeight = mcuH;
    EncodeJob& j = s.job;
    // The first stripe runs on this thread and reports the progress.
    SetUpHandlers(j, whole.progress.image, whole.progress.rect);
    j.reports = k == 0;
    j.quality = whole.quality;
    j.grey = whole.grey;
    j.components = whole.components;
    j.width = whole.width;
    const int y0 = (firstRow - s.leadRows) * mcuH;
    j.height = std::min(endRow * mcuH, whole.height) - y0;
    j.top = whole.top + static_cast<ptrdiff_t>(y0) * whole.stride;
    j.stride = whole.stride;
  }
  if (!StripeWorkers::Get().Run(
          count, [](void* all, int k) { EncodeStripe(static_cast<Stripe*>(all)[k]); }, stripes.data()))
    return false;
  if (stripes[0].job.pending) std::rethrow_exception(stripes[0].job.pending);
  size_t total = 0;
  for (const Stripe& s : stripes) {
    if (!s.ok) return false;
    total += s.end - s.first;
  }
  // The first stripe's markers, with the whole picture's height.
  out = std::move(stripes[0].header);
  out[stripes[0].layout.heightField] = static_cast<uint8_t>(whole.height >> 8);
  out[stripes[0].layout.heightField + 1] = static_cast<uint8_t>(whole.height);
  const size_t headerSize = out.size();
  out.resize(headerSize + (total / 8 + 8) * 2 + 2);
  StuffedWriter w(out.data() + headerSize);
  for (const Stripe& s : stripes) w.Copy(s.bits.data(), s.first, s.end);
  w.Finish();
  out.resize(static_cast<size_t>(w.End() - out.data()));
  out.push_back(0xFF);
  out.push_back(0xD9);
  return true;
}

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
  // The source rows, found once: the bits stay put while the encoder runs.
  job.width = source->Width();
  job.height = source->Height();
  job.top = static_cast<const uint8_t*>(source->ScanLine(0));
  job.stride = job.height > 1 ? static_cast<const uint8_t*>(source->ScanLine(1)) - job.top : 0;
  Progress(this, TProgressStage::psStarting, 0, false, rect, L"");
  std::vector<uint8_t> bytes;
  if (!EncodeInStripes(job, bytes)) {
    RunEncode(job);
    const int code = job.err.pub.msg_code;
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    if (!job.failed && !job.pending && job.buffer) bytes.assign(job.buffer, job.buffer + job.size);
    std::free(job.buffer);
    if (job.pending) std::rethrow_exception(job.pending);
    if (job.failed) ThrowJpegError(code);
  }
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
