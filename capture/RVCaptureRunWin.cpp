// The capture run and its output stage.
#include "capture/RVCaptureRun.h"

#include <mmsystem.h>

#include <cstring>

#include "capture/RVScroll.h"
#include "capture/RVSelect.h"
#include "formats/FormatSettings.h"
#include "formats/RVGraphicFmts.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/rtl/SysUtils.h"

TCaptureHost* CaptureHost = nullptr;
TCaptureRect LastCaptureRect;
std::function<void(TDwDIB&, const std::wstring&, int, const TFormatOptions&)> CapturePrinter;
std::function<void(bool)> OnSkipSamePictureChanged;
std::function<SHORT(int)> CaptureKeyState = [](int vk) { return GetAsyncKeyState(vk); };

namespace {

bool running = false;
DWORD ownClipboardSequence = 0;        // the clipboard after our last clipboard output
std::unique_ptr<TBitmap> prevPicture;  // the previous grab while the skip is on
HHOOK journalHook = nullptr;

LRESULT CALLBACK JournalProc(int code, WPARAM w, LPARAM l) { return CallNextHookEx(journalHook, code, w, l); }

int64_t CounterFrequency() {
  static const int64_t f = [] {
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart > 0 ? static_cast<int64_t>(v.QuadPart) : int64_t{1000};
  }();
  return f;
}

int64_t CounterNow() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

bool KeyDown(uint16_t vk) { return vk != 0 && CaptureKeyState(vk) != 0; }

// Restores what a run changed, whatever way the run ends.
class TRunState {
 public:
  TRunState(const TCaptureSet& set, const TCaptureOptions& opt) : opt_(opt) {
    if (!CaptureHost) return;
    wasVisible_ = CaptureHost->MainVisible();
    if (set.HideForm && wasVisible_) {
      CaptureHost->SetMainVisible(false);
      hidden_ = true;
    }
    if (opt.MouseHook) {
      SetCapture(CaptureHost->MainWindow());
      captured_ = true;
    }
  }
  ~TRunState() {
    SetCapturePriority(0x20, opt_);  // the hook and the priority of an interrupted selection
    if (captured_) ReleaseCapture();
    if (hidden_ && CaptureHost) CaptureHost->SetMainVisible(true);
  }

 private:
  const TCaptureOptions& opt_;
  bool wasVisible_ = false;
  bool hidden_ = false;
  bool captured_ = false;
};

}  // namespace

void SetSkipSamePicture(TCaptureOptions& opt, bool value) {
  opt.SkipSamePicture = value;
  prevPicture.reset();
  if (OnSkipSamePictureChanged) OnSkipSamePictureChanged(value);
}

bool CaptureRunning() { return running; }

bool IsSamePicture(TBitmap& a, TBitmap& b) {
  if (a.Empty() || b.Empty()) return false;
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const std::vector<RGBQUAD> ca = a.ColorTable(), cb = b.ColorTable();
  if (ca.size() != cb.size() || (!ca.empty() && std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(RGBQUAD)) != 0))
    return false;
  const size_t rowBits = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.BitCount());
  const size_t fullBytes = rowBits / 8;
  const unsigned restBits = static_cast<unsigned>(rowBits % 8);
  for (int y = 0; y < a.Height(); ++y) {
    auto* ra = static_cast<const uint8_t*>(a.ScanLine(y));
    auto* rb = static_cast<const uint8_t*>(b.ScanLine(y));
    if (std::memcmp(ra, rb, fullBytes) != 0) return false;
    if (restBits) {
      const uint8_t mask = static_cast<uint8_t>(0xFF00u >> restBits);
      if ((ra[fullBytes] & mask) != (rb[fullBytes] & mask)) return false;
    }
  }
  return true;
}

std::wstring SaveFormatExt(int format) {
  if (format < 0 || format >= kSaveFormatCount) return std::wstring();
  return std::wstring(L".") + GraphicExtensions[format];
}

bool ImageNameHasIndex(const TCaptureOptions& opt) {
  const TDateTimeParts now = NowParts();
  return MakeImageNameFrom(opt.ImgNameFormat, opt.SaveName, 0, opt.IndexDigit, now) !=
         MakeImageNameFrom(opt.ImgNameFormat, opt.SaveName, 1, opt.IndexDigit, now);
}

DWORD OwnClipboardCopySequence() { return ownClipboardSequence; }

std::wstring MakeImageName(const TCaptureOptions& opt) {
  return MakeImageNameFrom(opt.ImgNameFormat, opt.SaveName, CaptureHost ? CaptureHost->IndexCounter() : 0,
                           opt.IndexDigit, NowParts());
}

void SetCapturePriority(int priorityClass, const TCaptureOptions& opt) {
  SetCapturePriority(priorityClass, opt.MouseHook, opt.PauseProcess);
}

void SetCapturePriority(int priorityClass, bool mouseHook, bool pauseProcess) {
  if (mouseHook) {
    if (priorityClass == 0x100) {
      if (!journalHook) journalHook = SetWindowsHookExA(WH_JOURNALRECORD, JournalProc, GetModuleHandleW(nullptr), 0);
    } else if (journalHook) {
      UnhookWindowsHookEx(journalHook);
      journalHook = nullptr;
    }
  } else if (journalHook && priorityClass != 0x100) {
    UnhookWindowsHookEx(journalHook);
    journalHook = nullptr;
  }
  // Raised priority only on systems outside the NT family.
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof(vi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool nt = GetVersionExW(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
  if (!nt && pauseProcess) SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(priorityClass));
}

bool WaitOrStopKey(int64_t ms, const TCaptureOptions& opt) {
  if (ms <= 0) return false;
  const int64_t start = CounterNow();
  // Clear the pressed-since flags: only presses during the wait count.
  if (opt.StopKey) CaptureKeyState(opt.StopKey);
  if (opt.StopMouseKey) CaptureKeyState(opt.StopMouseKey);
  const int64_t freq = CounterFrequency();
  int64_t elapsed = 0;
  for (;;) {
    if (elapsed >= ms) return false;
    Sleep(10);
    // Split so that a long run of the counter cannot overflow the product.
    const int64_t ticks = CounterNow() - start;
    elapsed = ticks / freq * 1000 + ticks % freq * 1000 / freq;
    if (KeyDown(opt.StopMouseKey) || KeyDown(opt.StopKey)) return true;
  }
}

std::function<void(bool wave, const std::wstring& file)> CaptureSound = [](bool wave, const std::wstring& file) {
  if (wave) {
    PlaySoundW(nullptr, nullptr, 0);
    PlaySoundW(file.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
  } else {
    MessageBeep(0);
  }
};

void PlayCaptureSound(const TCaptureOptions& opt, bool repeatRun) {
  if (!((repeatRun && opt.FreqBeep) || (!repeatRun && opt.NormalBeep))) return;
  // 0 the beep, 1 the wave file; another stored number is the default type.
  const uint8_t type = opt.BeepType <= 1 ? opt.BeepType : TCaptureOptions{}.BeepType;
  if (CaptureSound) CaptureSound(type == 1, opt.WavFileName);
}

namespace {
// The grab as the file writer sees it: a bitmap whose BMP file is the grab's
// 24-bit file (it holds no picture of its own).
class TGrabAs24Bit : public TBitmap {
 public:
  explicit TGrabAs24Bit(TBitmap& grab) : grab_(grab) {}
  void SaveToStream(TStream& stream) override { grab_.SaveToStreamAs24Bit(stream); }

 private:
  TBitmap& grab_;
};
}  // namespace

bool SaveCaptureFile(TBitmap& grab, bool reduced, const std::function<TDwDIB&()>& picture, uint8_t format,
                     const std::wstring& path, const TFormatOptions& fmt, const TProgressEvent& onProgress) {
  const TSaveFormat f = static_cast<TSaveFormat>(format);
  const TPixelFormat grabFormat = grab.PixelFormat();
  const bool trueColour = !reduced && (grabFormat == TPixelFormat::pf24bit || grabFormat == TPixelFormat::pf32bit);
  // The JPEG and PNG encoders take 24- and 32-bit rows alike, the BMP writer
  // turns 32-bit rows into 24-bit ones as they go, and for MAG, RLE, GIF and
  // PCX the hub makes the same 24-bit DIB copy of the grab that the store's
  // copy is: the store's copy and a bitmap copy of it would change nothing in
  // these files. TIFF and JPEG 2000 would keep a 32-bit grab's depth.
  if (trueColour && f != sfBMP && f != sfTIFF && f != sfJPEG2000)
    return SaveGraphicToFile(f, path, grab, fmt, fmt.IgnoreSaveError, onProgress);
  if (trueColour && f == sfBMP) {
    TGrabAs24Bit file(grab);
    return SaveGraphicToFile(f, path, file, fmt, fmt.IgnoreSaveError, onProgress);
  }
  TBitmap copy;
  copy.Assign(&picture());
  return SaveGraphicToFile(f, path, copy, fmt, fmt.IgnoreSaveError, onProgress);
}

void OutputCapture(TBitmap& bitmap, const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt,
                   const std::wstring& title) {
  // Our own clipboard copy must not come back as a clipboard capture.
  struct TClipCopyOff {
    bool& flag;
    bool saved;
    explicit TClipCopyOff(bool& f) : flag(f), saved(f) { flag = false; }
    ~TClipCopyOff() { flag = saved; }
  } clipCopyOff(opt.ClipCopy);
  TCaptureHost* host = CaptureHost;

  static const TDwPixelFormat kTargets[7] = {dpf24Bit, dpf1Bit,         dpf4Bit,        dpf8Bit,
                                             dpf24Bit, dpf1BitHalftone, dpf8BitHalftone};
  // True colour changes nothing in a true-colour grab (its store copy is 24
  // bits already), but a picture of fewer colours (from the clipboard, or
  // from a display of 256 colours) is converted like any other target.
  const TPixelFormat grabFormat = bitmap.PixelFormat();
  const bool grabTrueColour = grabFormat == TPixelFormat::pf24bit || grabFormat == TPixelFormat::pf32bit;
  const bool reduce = set.Color >= 1 && set.Color <= 6 && !(kTargets[set.Color] == dpf24Bit && grabTrueColour);
  // The outputs share one 24-bit copy of the grab in the store's format (or
  // reduced to the command's colours), made when the first output needs it.
  std::unique_ptr<TDwDIB> dib;
  auto picture = [&]() -> TDwDIB& {
    if (dib) return *dib;
    dib = std::make_unique<TDwDIB>();
    dib->Assign(&bitmap);
    dib->ConvertQuality = cqLow;
    if (reduce) {
      try {
        dib->SetPixelFormat(kTargets[set.Color]);
      } catch (...) {
        if (host) host->ReportOutputError(CurrentExceptionMessage(), true);
      }
    }
    return *dib;
  };
  // A reduction reports its errors before any output, as it always has.
  if (reduce) picture();

  if ((set.OutPut & coFile) && host) {
    std::wstring path;
    try {
      // The folder gets its separator and the format's extension is added to
      // the whole name, as the save command does: a name with dots stays
      // whole. A name that is no file name is refused here and reported.
      // An automatic name never replaces a file: the counter first moves past
      // the names whose file exists (a name without the counter is the one
      // file its user chose, and is written over).
      const bool free = !ImageNameHasIndex(opt) || host->SkipExistingNames(SaveFormatExt(set.SaveFormat));
      path = rvfmt::SaveFileName(fmt.SaveDir, MakeImageName(opt), set.SaveFormat);
      // With the counter at the end of its range on an existing file's name,
      // the file fails: the existing one stays as it is.
      if (!free)
        throw Exception(
            L"ファイルはすでに存在します。インデックスカウンタに空いている番号がないため保存しませんでした");
      const TProgressEvent progress = host->SavingFile(path, set.SaveFormat);
      // The hub's own messages are told with the errors once the outputs are
      // done: a box in the middle of a repeat run would hold it up.
      struct THubMessages {
        std::function<void(const std::wstring&)> saved = FormatMessageHook;
        explicit THubMessages(TCaptureHost* h) {
          FormatMessageHook = [h](const std::wstring& text) { h->ReportOutputMessage(text); };
        }
        ~THubMessages() { FormatMessageHook = saved; }
      };
      try {
        THubMessages hubMessages(host);
        SaveCaptureFile(bitmap, reduce, picture, set.SaveFormat, path, fmt, progress);
      } catch (...) {
        host->FileDone(false);
        throw;
      }
      host->FileDone(true);
    } catch (...) {
      // The report names the file, so that the user knows which capture was lost.
      std::wstring text = CurrentExceptionMessage();
      if (!path.empty() && text.find(path) == std::wstring::npos) text = L"\"" + path + L"\": " + text;
      host->ReportOutputError(text, !fmt.IgnoreSaveError);
    }
    // The counter moves on even when the file failed, so that the next capture
    // does not overwrite an older file of that name.
    host->AdvanceIndexCounter(SaveFormatExt(set.SaveFormat));
  }
  if (set.OutPut & coClipBoard) {
    try {
      Clipboard().Assign(&picture());
      ownClipboardSequence = GetClipboardSequenceNumber();
    } catch (...) {
      if (host) host->ReportOutputError(CurrentExceptionMessage(), true);
    }
  }
  if (set.OutPut & coPrinter) {
    try {
      if (CapturePrinter)
        CapturePrinter(picture(), title, 100, fmt);
      else if (host)
        host->ReportOutputError(L"印刷できません", true);
    } catch (...) {
      if (host) host->ReportOutputError(CurrentExceptionMessage(), true);
    }
  }
  if ((set.OutPut & coImageList) && host && !host->StoreFull()) {
    host->SkipExistingNames(SaveFormatExt(fmt.SaveDefault));
    const std::wstring name = MakeImageName(opt);
    picture();
    host->AppendCapture(std::move(dib), name);
    host->AdvanceIndexCounter(SaveFormatExt(fmt.SaveDefault));
  }
  // A picture that was not stored is freed with dib. A command's run shows
  // its errors when it ends.
  if (host && !running) host->OutputsDone();
}

void ReportFailedGrab(const std::wstring& text) {
  if (!CaptureHost) return;
  CaptureHost->ReportOutputError(text, true);
  if (!running) CaptureHost->OutputsDone();
}

namespace {
// The desktop frozen for a selection; null when it could not be grabbed (reported).
std::unique_ptr<TFrozenScreen> FreezeScreen(const TCaptureOptions& opt) {
  try {
    return std::make_unique<TFrozenScreen>(opt);
  } catch (const Exception& e) {
    ReportFailedGrab(e.Message());
    return nullptr;
  }
}
}  // namespace

bool DoCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt, bool reuseArea) {
  const uint8_t method = set.Method & 0x7F;
  // Our tips off the screen, and what our menus and tips covered painted again.
  ClearOwnPopupsFromScreen();
  // An interactive selection runs on a frozen desktop; the picture is cut from it.
  std::unique_ptr<TFrozenScreen> frozen;
  if (!reuseArea) {
    GetCaptureRect(set.Method, set.MDIChild, LastCaptureRect);
    const TSelectOptions select{opt.WindowRange,  opt.RectRange, opt.StopKey,
                                opt.StopMouseKey, opt.MouseHook, opt.PauseProcess};
    if (set.SelectMouse &&
        (method == cmWindow || method == cmWindowClient || method == cmObject || method == cmSingleScreen)) {
      if (!(frozen = FreezeScreen(opt))) return true;
      if (!SelectWindowArea(set, select, *frozen, LastCaptureRect)) return false;
    }
    if (method == cmRect) {
      if (!(frozen = FreezeScreen(opt))) return true;
      if (!SelectRectArea(select, *frozen, LastCaptureRect)) return false;
    }
  }
  if (LastCaptureRect.Right == LastCaptureRect.Left || LastCaptureRect.Bottom == LastCaptureRect.Top) return true;
  // A grab that fails is a failed capture, reported; an area that lies off
  // the desktop has nothing to grab.
  bool failed = false;
  std::unique_ptr<TBitmap> bitmap = frozen ? frozen->Cut(LastCaptureRect, set.Cursor)
                                           : CaptureScreenRect(LastCaptureRect, set.Cursor, false, opt, &failed);
  frozen.reset();
  if (!bitmap) {
    if (failed) ReportFailedGrab();
    return true;
  }
  if ((method == cmWindow || method == cmWindowClient || method == cmObject) && set.ScrollMethod != smNone) {
    // A grab of the stage that fails ends it: the picture joined until then
    // is real and is kept, as with a stop key, and the user is told that the
    // stage was cut short.
    bool cut = false;
    bitmap = ScrollCaptureStage(
        set, LastCaptureRect, std::move(bitmap), [&opt](int ms) { return WaitOrStopKey(ms, opt); }, opt, &cut);
    if (cut && CaptureHost) CaptureHost->ReportOutputMessage(kScrollCutShortText);
    if (!bitmap) return true;
  }
  if (opt.SkipSamePicture) {
    if (prevPicture && IsSamePicture(*bitmap, *prevPicture)) return true;
    if (!prevPicture) prevPicture = std::make_unique<TBitmap>();
    prevPicture->Assign(bitmap.get());
  }
  OutputCapture(*bitmap, set, opt, fmt, L"HardCopy");
  bitmap.reset();
  PlayCaptureSound(opt, set.FreqTimer);
  return true;
}

void DoTimerCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt) {
  if (set.WaitTimer && set.WaitTime != 0) {
    if (WaitOrStopKey(static_cast<int64_t>(set.WaitTime) * 100, opt)) return;
  }
  if (!DoCapture(set, opt, fmt, false) || !set.FreqTimer) return;
  for (int64_t i = 1; i < set.MaxCapture; ++i) {
    if (WaitOrStopKey(static_cast<int64_t>(set.FreqTime) * 100, opt)) return;
    if (!DoCapture(set, opt, fmt, set.FixPosition)) return;
  }
}

void ExecuteCapture(const TCaptureSet& set, TCaptureOptions& opt, const TFormatOptions& fmt) {
  if (CaptureMethodInUse(set) == cmUnused) return;
  // A hot key handled inside a message box of a running capture (or of its
  // outputs) would start a second run on top of the first: ignore it.
  if (running) return;
  running = true;
  struct TDone {
    ~TDone() { running = false; }
  } done;
  // The set is copied: the settings dialog may change the command while the
  // run pumps messages (message boxes of its outputs).
  const TCaptureSet command = set;
  {
    TRunState state(command, opt);
    DoTimerCapture(command, opt, fmt);
  }
  // The errors of the whole run in one box, with the main window back.
  running = false;
  if (CaptureHost) CaptureHost->OutputsDone();
}
