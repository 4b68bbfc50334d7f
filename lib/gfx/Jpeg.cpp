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
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <jerror.h>

bool (*JpegRefuseJoin)() = nullptr;

namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The progress of one picture's encoding, reported on the thread of the
// picture's owner only. A picture in stripes counts the rows that every
// stripe's encoder has taken, whichever thread runs it; one in one piece
// reports the encoder's own passes. A second encoding of the same picture (in
// one piece, after a join that failed) carries on from the last report. The
// reports only ever grow, up to 99; the picture's end reports 100.
struct EncodeProgress {
  TJPEGImage* image = nullptr;
  RECT rect{0, 0, 0, 0};
  uint64_t height = 1;                // rows of the picture
  std::atomic<uint64_t> rowsDone{0};  // rows taken by the stripes' encoders
  int from = 0;                       // where this encoding's share of the bar starts
  int last = 0;                       // the last report (the start report said 0 %)

  // Reports Share percent of this encoding's work done.
  void Report(int64_t share) {
    share = std::clamp<int64_t>(share, 0, 100);
    const int percent = std::min(99, from + static_cast<int>((100 - from) * share / 100));
    if (percent <= last) return;
    last = percent;
    image->Progress(image, TProgressStage::psRunning, percent, false, rect, L"");
  }
  void ReportRows() { Report(static_cast<int64_t>(rowsDone.load() * 100 / height)); }
};

struct ProgressMgr {
  jpeg_progress_mgr pub;
  TJPEGImage* image;
  ErrorMgr* err;
  std::exception_ptr* pending;
  RECT rect;
  int lastPercent;
  EncodeProgress* encode;  // an encoder's: the picture's progress (null when decoding)
  bool striped;            // the encoder runs one stripe of several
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
    if (p->encode) {
      // A stripe's own passes say little of the picture: the rows of all
      // stripes do.
      if (p->striped)
        p->encode->ReportRows();
      else
        p->encode->Report(percent);
    } else if (percent > p->lastPercent && percent < 100) {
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

// What every stripe of one picture shares; plain data, read by every thread.
struct EncodeSettings {
  int quality = 90;
  bool progressive = false;
  bool grey = false;
  int components = 3;  // bytes per source pixel: 1 grey, 3 BGR, 4 BGRX
  JDIMENSION width = 0;
  const uint8_t* top = nullptr;  // row 0 of the source bits
  ptrdiff_t stride = 0;          // from one row to the next (negative for a bottom-up DIB)
  unsigned restartInterval = 0;  // MCUs of one stripe, or 0 for a picture in one piece
};

// The encoder's output, in a buffer this file owns. (libjpeg's own memory
// destination frees its buffer whenever it grows and reports the new one only
// when the picture is finished, so after an error or an aborting progress
// handler midway the caller would free a buffer already freed and lose the
// one in use.)
struct OutputMgr {
  jpeg_destination_mgr pub;
  unsigned char* buffer = nullptr;  // malloc'ed
  size_t capacity = 0;
  size_t size = 0;  // bytes written, set when the picture is finished
};

void InitOutput(j_compress_ptr) {}

boolean GrowOutput(j_compress_ptr c) {
  auto* o = reinterpret_cast<OutputMgr*>(c->dest);
  const size_t used = o->capacity;  // the encoder asks only when the buffer is full
  auto* bigger = static_cast<unsigned char*>(std::realloc(o->buffer, used * 2));
  if (!bigger) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  o->buffer = bigger;
  o->capacity = used * 2;
  o->pub.next_output_byte = bigger + used;
  o->pub.free_in_buffer = used;
  return TRUE;
}

void TermOutput(j_compress_ptr c) {
  auto* o = reinterpret_cast<OutputMgr*>(c->dest);
  o->size = o->capacity - o->pub.free_in_buffer;
}

// Points the encoder at the output, with room for about two bits a pixel.
void SetUpOutput(j_compress_ptr c, OutputMgr& o, size_t pixels) {
  o.capacity = std::clamp<size_t>(pixels / 4, 16384, size_t(1) << 24);
  o.buffer = static_cast<unsigned char*>(std::malloc(o.capacity));
  if (!o.buffer) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  o.pub.init_destination = InitOutput;
  o.pub.empty_output_buffer = GrowOutput;
  o.pub.term_destination = TermOutput;
  o.pub.next_output_byte = o.buffer;
  o.pub.free_in_buffer = o.capacity;
  c->dest = &o.pub;
}

// One encoder run over the rows [firstRow, firstRow + rows) of the source.
struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  ProgressMgr progress;
  std::exception_ptr pending;
  bool created = false;
  bool failed = false;
  bool reports = false;  // progress reports (only on the thread of the picture's owner)
  OutputMgr out;
  JDIMENSION firstRow = 0;
  JDIMENSION rows = 0;

  EncodeJob() = default;
  EncodeJob(const EncodeJob&) = delete;
  EncodeJob& operator=(const EncodeJob&) = delete;
  ~EncodeJob() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(out.buffer);
  }
};

void SetUpEncoder(jpeg_compress_struct& cinfo, const EncodeSettings& s) {
  cinfo.image_width = s.width;
  cinfo.input_components = s.components;
  cinfo.in_color_space = s.grey ? JCS_GRAYSCALE : s.components == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, s.quality, TRUE);
  if (s.progressive) jpeg_simple_progression(&cinfo);
  cinfo.dct_method = JDCT_ISLOW;
}

void RunEncode(EncodeJob& job, const EncodeSettings& s) noexcept {
  if (setjmp(job.err.jump)) {
    job.failed = true;
    return;
  }
  jpeg_create_compress(&job.cinfo);
  job.created = true;
  SetUpOutput(&job.cinfo, job.out, size_t(s.width) * job.rows);
  job.cinfo.image_height = job.rows;
  SetUpEncoder(job.cinfo, s);
  job.cinfo.restart_interval = s.restartInterval;
  if (job.reports) {
    job.progress.pub.progress_monitor = ReportProgress;
    job.cinfo.progress = &job.progress.pub;
  }
  jpeg_start_compress(&job.cinfo, TRUE);
  // Up to 16 rows (one band of the encoder) per call.
  JSAMPROW rows[16];
  while (job.cinfo.next_scanline < job.cinfo.image_height) {
    const JDIMENSION first = job.firstRow + job.cinfo.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(16, job.cinfo.image_height - job.cinfo.next_scanline);
    for (JDIMENSION i = 0; i < n; ++i)
      rows[i] = const_cast<uint8_t*>(s.top + static_cast<ptrdiff_t>(first + i) * s.stride);
    jpeg_write_scanlines(&job.cinfo, rows, n);
    if (job.progress.encode) job.progress.encode->rowsDone.fetch_add(n);
  }
  jpeg_finish_compress(&job.cinfo);
}

// Large pictures are encoded in stripes of whole MCU rows on several threads.
// The file gets a restart interval of one stripe: at a restart the decoder
// starts afresh (DC predictions zero, the bits padded to a whole byte), which
// is exactly where an encoder run over the stripe's rows alone starts and
// ends. So the entropy-coded data of each stripe's own run is the data of its
// interval; the runs are joined with the RSTn markers between them under the
// first run's headers, whose frame gets the whole height. The stripes depend
// on the picture's size only, so a picture always gives the same bytes, on
// any number of processors.
constexpr int64_t kStripeMinPixels = 1 << 18;  // smaller pictures are not worth the threads
constexpr JDIMENSION kStripes = 8;
constexpr JDIMENSION kMinStripeMcuRows = 4;

struct StripePlan {
  JDIMENSION mcuHeight = 0;  // rows of one MCU row
  JDIMENSION rowsPerStripe = 0;
  JDIMENSION stripes = 1;
  unsigned restartInterval = 0;
};

// The stripes for a picture, or one stripe where it is encoded in one piece.
StripePlan PlanStripes(const EncodeSettings& s, JDIMENSION height) {
  StripePlan plan;
  if (s.progressive || static_cast<int64_t>(s.width) * height < kStripeMinPixels) return plan;
  // The MCU of the encoder's default sampling, asked of the library itself.
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  int maxH = 1, maxV = 1;
  volatile bool made = false;  // read after a longjmp
  if (setjmp(err.jump) == 0) {
    jpeg_create_compress(&cinfo);
    made = true;
    cinfo.image_height = height;
    SetUpEncoder(cinfo, s);
    for (int c = 0; c < cinfo.num_components; ++c) {
      maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
      maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
    }
  } else {
    maxH = maxV = 0;
  }
  if (made) jpeg_destroy_compress(&cinfo);
  if (maxH <= 0 || maxV <= 0) return plan;
  const JDIMENSION mcuWidth = static_cast<JDIMENSION>(maxH * DCTSIZE);
  const JDIMENSION mcuHeight = static_cast<JDIMENSION>(maxV * DCTSIZE);
  const JDIMENSION mcuRows = (height + mcuHeight - 1) / mcuHeight;
  const JDIMENSION mcusPerRow = (s.width + mcuWidth - 1) / mcuWidth;
  JDIMENSION per = std::max((mcuRows + kStripes - 1) / kStripes, kMinStripeMcuRows);
  per = std::min<JDIMENSION>(per, 65535 / mcusPerRow);  // the interval is a 16-bit count
  if (per == 0 || per >= mcuRows) return plan;
  plan.mcuHeight = mcuHeight;
  plan.rowsPerStripe = per * mcuHeight;
  plan.stripes = (mcuRows + per - 1) / per;
  plan.restartInterval = per * mcusPerRow;
  return plan;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Finds where the entropy-coded data of an encoder's file starts (after the
// start-of-scan segment) and, for the first stripe, the frame's height field.
// The file is libjpeg's own: markers with lengths up to one scan, then the
// data, then EOI.
bool FindScan(const uint8_t* d, size_t n, size_t& dataStart, size_t* heightAt) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return false;
  size_t pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) return false;
    const uint8_t marker = d[pos + 1];
    const size_t len = Be16(d + pos + 2);
    if (len < 2 || pos + 2 + len > n - 2) return false;
    if (marker == 0xC0 || marker == 0xC1) {  // baseline or extended sequential frame
      if (len < 7) return false;
      if (heightAt) *heightAt = pos + 5;
    }
    pos += 2 + len;
    if (marker == 0xDA) {
      dataStart = pos;
      return true;
    }
  }
  return false;
}

// Joins the stripes' files into one file of the whole height.
bool JoinStripes(const EncodeJob* jobs, size_t count, JDIMENSION height, std::vector<uint8_t>& out) {
  size_t heightAt = 0, headerEnd = 0;
  if (!FindScan(jobs[0].out.buffer, jobs[0].out.size, headerEnd, &heightAt) || heightAt == 0) return false;
  size_t total = headerEnd;
  std::vector<size_t> starts(count);
  for (size_t i = 0; i < count; ++i) {
    if (!FindScan(jobs[i].out.buffer, jobs[i].out.size, starts[i], nullptr)) return false;
    total += jobs[i].out.size - 2 - starts[i] + 2;  // the data, then RSTn or EOI
  }
  out.clear();
  out.reserve(total);
  out.insert(out.end(), jobs[0].out.buffer, jobs[0].out.buffer + headerEnd);
  out[heightAt] = static_cast<uint8_t>(height >> 8);
  out[heightAt + 1] = static_cast<uint8_t>(height & 0xFF);
  for (size_t i = 0; i < count; ++i) {
    out.insert(out.end(), jobs[i].out.buffer + starts[i], jobs[i].out.buffer + jobs[i].out.size - 2);
    out.push_back(0xFF);
    out.push_back(i + 1 < count ? static_cast<uint8_t>(0xD0 + i % 8) : 0xD9);
  }
  return true;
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
  job.progress.encode = nullptr;
  job.progress.striped = false;
}

// The largest side the encoder takes.
constexpr int kJpegMaxSide = 65500;

[[noreturn]] void ThrowJpegError(int code) { throw EJPEG(L"JPEG error #" + std::to_wstring(code)); }

// Threads that help encode the stripes, started when first needed and kept
// waiting between pictures: under Wine a thread started per picture costs
// about as much as the stripes it would encode. One picture at a time uses
// them; another picture meanwhile (on another thread, or one encoded by a
// progress handler) encodes its stripes on its own thread.
class StripeWorkers {
 public:
  static StripeWorkers& Get() {
    // Never destroyed: its threads wait on it until the process ends.
    static StripeWorkers* workers = new StripeWorkers();
    return *workers;
  }

  // Lets up to `wanted` threads run `work` once each (work takes its share
  // and returns when nothing is left). False, with nothing started, while
  // another picture has them.
  bool Start(const std::function<void()>& work, unsigned wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) return false;
    wanted = std::min(wanted, MaxThreads());
    while (threads_ < wanted) {
      try {
        std::thread(&StripeWorkers::Run, this).detach();
      } catch (const std::system_error&) {
        break;  // no more threads: those there are (and the caller) do it all
      }
      ++threads_;
    }
    busy_ = true;
    work_ = &work;
    wanted_ = std::min(wanted, threads_);
    wake_.notify_all();
    return true;
  }

  // Until every thread that took the work has returned from it; threads that
  // had not yet taken it no longer will. Meanwhile Tick runs now and then on
  // the waiting thread (the progress reports).
  void Wait(const std::function<void()>& tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = 0;
    while (!done_.wait_for(lock, std::chrono::milliseconds(25), [this] { return running_ == 0; })) {
      lock.unlock();
      tick();
      lock.lock();
    }
    work_ = nullptr;
    busy_ = false;
  }

 private:
  static unsigned MaxThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1; }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return wanted_ > 0; });
      --wanted_;
      ++running_;
      const std::function<void()>* work = work_;
      lock.unlock();
      (*work)();
      lock.lock();
      if (--running_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* work_ = nullptr;
  unsigned threads_ = 0, wanted_ = 0, running_ = 0;
  bool busy_ = false;
};

// Encodes the picture, in stripes on several threads where it is large.
// Exceptions of the progress handler and the encoder's errors are thrown
// here, on the caller's thread, after every thread has ended.
std::vector<uint8_t> EncodeRows(EncodeProgress& progress, EncodeSettings set, JDIMENSION height, bool stripes = true) {
  const StripePlan plan = stripes ? PlanStripes(set, height) : StripePlan{};
  set.restartInterval = plan.restartInterval;
  const JDIMENSION count = plan.stripes;
  progress.from = progress.last;
  progress.height = std::max<uint64_t>(height, 1);
  progress.rowsDone = 0;
  std::unique_ptr<EncodeJob[]> jobs(new EncodeJob[count]);
  for (JDIMENSION i = 0; i < count; ++i) {
    SetUpHandlers(jobs[i], progress.image, progress.rect);
    jobs[i].progress.encode = &progress;
    jobs[i].progress.striped = count > 1;
    jobs[i].firstRow = i * plan.rowsPerStripe;
    jobs[i].rows = count == 1 ? height : std::min(plan.rowsPerStripe, height - jobs[i].firstRow);
  }
  std::exception_ptr tickPending;  // thrown by a report while waiting for the other threads
  if (count == 1) {
    jobs[0].reports = true;
    RunEncode(jobs[0], set);
  } else {
    // This thread encodes the first stripe, then takes stripes as the others
    // do until none is left; it reports the rows of them all.
    std::atomic<JDIMENSION> next{1};
    std::atomic<bool> stop{false};
    auto take = [&](bool reports) noexcept {
      while (!stop.load(std::memory_order_relaxed)) {
        const JDIMENSION i = next.fetch_add(1);
        if (i >= count) return;
        jobs[i].reports = reports;
        RunEncode(jobs[i], set);
        if (jobs[i].failed) stop = true;
      }
    };
    const std::function<void()> work = [&]() noexcept { take(false); };
    StripeWorkers& workers = StripeWorkers::Get();
    const bool helped = workers.Start(work, count - 1);
    jobs[0].reports = true;
    RunEncode(jobs[0], set);
    if (jobs[0].failed) stop = true;
    take(true);
    auto report = [&]() noexcept {
      if (tickPending || stop.load()) return;
      try {
        progress.ReportRows();
      } catch (...) {
        tickPending = std::current_exception();
        stop = true;
      }
    };
    if (helped) workers.Wait(report);
    report();  // every row is done
  }
  for (JDIMENSION i = 0; i < count; ++i) {
    if (jobs[i].pending) std::rethrow_exception(jobs[i].pending);
    if (jobs[i].failed) ThrowJpegError(jobs[i].err.pub.msg_code);
  }
  if (tickPending) std::rethrow_exception(tickPending);
  std::vector<uint8_t> bytes;
  if (count == 1) {
    bytes.assign(jobs[0].out.buffer, jobs[0].out.buffer + jobs[0].out.size);
  } else if ((JpegRefuseJoin && JpegRefuseJoin()) || !JoinStripes(jobs.get(), count, height, bytes)) {
    // Not the layout the join knows: the picture is encoded in one piece,
    // its progress carrying on from here.
    return EncodeRows(progress, set, height, false);
  }
  return bytes;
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
  EncodeSettings set;
  set.quality = std::clamp(CompressionQuality, 1, 100);
  set.progressive = ProgressiveEncoding;
  set.grey = grey;
  set.components = grey ? 1 : source->PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  set.width = static_cast<JDIMENSION>(source->Width());
  const auto height = static_cast<JDIMENSION>(source->Height());
  // The bits stay put while the encoders run.
  set.top = static_cast<const uint8_t*>(source->ScanLine(0));
  set.stride = height > 1 ? static_cast<const uint8_t*>(source->ScanLine(1)) - set.top : 0;
  Progress(this, TProgressStage::psStarting, 0, false, rect, L"");
  EncodeProgress progress;
  progress.image = this;
  progress.rect = rect;
  std::vector<uint8_t> bytes = EncodeRows(progress, set, height);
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
