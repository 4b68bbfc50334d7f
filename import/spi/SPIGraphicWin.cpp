/*
 * Loads a picture through the host's import plug-ins and turns it into something the program can
 * draw or save. TInSPIAbleData::Load walks the candidate plug-ins and offsets, asking each one
 * through the file or stream subclass's calls, and keeps the first DIB that CheckSPIDib accepts,
 * locked, together with its layout. TSPIGraphic owns that source, builds its palette lazily, and
 * draws it or writes it out as a BMP. TSPIBitmap tries a TBitmap and a TSPIGraphic in turn and
 * copies the winner into itself through that BMP form. Progress from the plug-ins comes back
 * through SPIProgressCallback, which carries the source pointer in its 32-bit data value.
 */
#include "import/spi/SPIGraphic.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/Paths.h"

#include <algorithm>
#include <cstring>

namespace {

// A MacBinary header puts the data 128 bytes into the file.
constexpr int kTryOffsets[] = {0, 128};
// The head every plug-in is shown: 2,048 bytes at either offset.
constexpr size_t kHeadSize = 2048 + 128;

const wchar_t kCouldNotDecode[] = L"Susie Plugins could not decode";

// The plug-in calls this while it decodes. lData is the value CallbackData made from the source,
// so it is turned back into that pointer. A zero value reports nothing and lets the plug-in go on
// by returning 0.
int WINAPI SPIProgressCallback(int nNum, int nDenom, int32_t lData) {
  auto* source = reinterpret_cast<TInSPIAbleData*>(static_cast<intptr_t>(lData));
  if (!source) return 0;
  return source->PluginProgress(nNum, nDenom);
}

int32_t CallbackData(TInSPIAbleData* source) {
  static_assert(sizeof(void*) == sizeof(int32_t), "the plug-in interface passes the source as a 32-bit value");
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(source));
}

}  // namespace

// ---------------------------------------------------------------------------
// TInSPIAbleData

TInSPIAbleData::TInSPIAbleData(TSPIGraphic* owner, std::wstring fileName)
    : FileName(std::move(fileName)), Owner(owner) {}

TInSPIAbleData::~TInSPIAbleData() { FreeHandles(); }

// Unlocks only what LockAndCheck actually locked, since info_ and bits_ are set only by a lock,
// and then frees. Every pointer and the layout are reset, so a second call, or a call on a source
// that never loaded, does nothing more.
void TInSPIAbleData::FreeHandles() {
  if (info_ && HBInfo) LocalUnlock(HBInfo);
  if (bits_ && HBm) LocalUnlock(HBm);
  info_ = nullptr;
  bits_ = nullptr;
  if (HBInfo) LocalFree(HBInfo);
  if (HBm) LocalFree(HBm);
  if (PictureInfo.hInfo) LocalFree(PictureInfo.hInfo);
  HBInfo = nullptr;
  HBm = nullptr;
  PictureInfo.hInfo = nullptr;
  layout_ = TSPIDibLayout();
}

// The redraw flag is set only for psEnding, and the rectangle is always empty.
void TInSPIAbleData::Report(TProgressStage stage, int percent, const std::wstring& msg) {
  if (!OnProgress) return;
  const RECT r{0, 0, 0, 0};
  OnProgress(Owner, stage, percent, stage == TProgressStage::psEnding, r, msg);
}

// Returning 1 asks the plug-in to stop. With no handler there is nothing to report, so the plug-in
// always goes on.
int TInSPIAbleData::PluginProgress(int num, int denom) {
  if (!OnProgress) return 0;
  // An error is never thrown through the plug-in's frames: it is held, the
  // plug-in is asked to stop, and the error is raised once it has returned.
  if (held_) return 1;
  try {
    // Maps num/denom onto 2..99, which leaves 0, 1 and 100 for Load's own reports: 0 of 100 gives
    // 2, and 100 of 100 gives 97 + 2 = 99. MulDiv's -1 for a zero denominator gives 1. The double
    // modulo keeps any other result in 0..255, even a negative one: -10 gives 248.
    const int percent = ((MulDiv(num, 97, denom) + 2) % 256 + 256) % 256;
    Report(TProgressStage::psRunning, percent, std::wstring());
    return 0;
  } catch (...) {
    held_ = std::current_exception();
    return 1;
  }
}

// Frees whatever the plug-in handed back before rethrowing, because the caller never sees those
// handles once the exception leaves. held_ is cleared first so that the next plug-in call starts
// without it.
void TInSPIAbleData::RaiseHeldError(HLOCAL& hbInfo, HLOCAL& hbm) {
  if (!held_) return;
  if (hbInfo) LocalFree(hbInfo);
  if (hbm) LocalFree(hbm);
  hbInfo = nullptr;
  hbm = nullptr;
  std::exception_ptr e = std::exchange(held_, nullptr);
  std::rethrow_exception(e);
}

// Locks both blocks and checks the DIB against their real sizes from LocalSize, not against what
// the header claims. When the check fails the blocks stay locked, but info_ and bits_ record the
// locks, so the FreeHandles that Load calls after a failed try unlocks them.
bool TInSPIAbleData::LockAndCheck() {
  const SIZE_T infoBytes = LocalSize(HBInfo);
  const SIZE_T bitsBytes = LocalSize(HBm);
  if (infoBytes == 0 || bitsBytes == 0) return false;
  info_ = static_cast<const uint8_t*>(LocalLock(HBInfo));
  bits_ = static_cast<const uint8_t*>(LocalLock(HBm));
  if (!info_ || !bits_) return false;
  return CheckSPIDib(info_, infoBytes, bitsBytes, layout_);
}

// Shows the plug-in the head at the offset being tried. When the host asks for previews and the
// plug-in gives one, that preview is fetched; otherwise the full picture is. PictureInfo is filled
// before either. A result is kept only when both handles are set and LockAndCheck passes.
bool TInSPIAbleData::TryPlugin(TInSPI& spi, int offset, const uint8_t* head) {
  if (!spi.IsSupported(pluginName_, head + offset)) return false;
  GetPictureInfo(spi, offset, PictureInfo);
  TSPIs* spis = GetSPIs();
  if (spis && spis->GraphicPreview) {
    GetPreview(spi, offset, HBInfo, HBm);
    if (!HBInfo || !HBm) {
      // What a failed preview left is not ours to free; only its picture info is.
      HBInfo = nullptr;
      HBm = nullptr;
      GetPicture(spi, offset, HBInfo, HBm);
    }
  } else {
    GetPicture(spi, offset, HBInfo, HBm);
  }
  if (!HBInfo || !HBm) return false;
  return LockAndCheck();
}

// Handles are freed between tries so that each plug-in starts from nothing. A successful try
// breaks out before that free, which leaves its blocks locked for the owner. Offset 128 is tried
// only when the host's MacBinary setting is on, and both ways out of Load send exactly one
// psEnding report.
void TInSPIAbleData::Load() {
  TSPIs* spis = GetSPIs();
  const bool tryMac = spis && spis->MacBinary;
  Report(TProgressStage::psStarting, 0, L"Loading Graphic by Susie Plugin");
  try {
    FreeHandles();
    Report(TProgressStage::psRunning, 1, L"Seeking enabled Susie Plugins");
    std::vector<TInSPI*> candidates;
    if (spis) candidates = spis->GetCandidates<TInSPI>(FileName);
    uint8_t head[kHeadSize];
    // Zeroed first so that a file or stream shorter than kHeadSize shows the plug-ins zeros past
    // its end, never leftover stack bytes.
    std::memset(head, 0, sizeof head);
    ReadHeader(head, sizeof head);
    // Every plug-in asked gets this name; a file whose name the plug-ins
    // cannot be given is refused here, before the first one is asked.
    if (!candidates.empty()) pluginName_ = PluginFileName();
    bool done = false;
    for (TInSPI* spi : candidates) {
      for (int offset : kTryOffsets) {
        // The offsets are in increasing order, so without MacBinary the loop stops after offset 0.
        if (offset != 0 && !tryMac) break;
        if (!OffsetUsable(offset)) continue;
        Report(TProgressStage::psRunning, 1, L"Loading by [" + rtl::ExtractFileName(spi->FileName) + L"]");
        // An error from a try, including one held from the progress callback, frees what that try
        // left before it leaves Load.
        try {
          if (TryPlugin(*spi, offset, head)) {
            done = true;
            break;
          }
        } catch (...) {
          FreeHandles();
          throw;
        }
        FreeHandles();
      }
      if (done) break;
    }
  } catch (...) {
    Report(TProgressStage::psEnding, 100, L"Loaded Graphic by Susie Plugin");
    throw;
  }
  Report(TProgressStage::psEnding, 100, L"Loaded Graphic by Susie Plugin");
}

// ---------------------------------------------------------------------------
// From a file

void TInSPIAbleFromFile::ReadHeader(uint8_t* buffer, size_t count) {
  // Reads up to Count bytes, looping because ReadFile may return fewer; a zero-byte read means end
  // of file. A file that cannot be opened leaves the buffer as Load zeroed it.
  HANDLE f = CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  size_t got = 0;
  while (got < count) {
    DWORD n = 0;
    if (!ReadFile(f, buffer + got, static_cast<DWORD>(count - got), &n, nullptr) || n == 0) break;
    got += n;
  }
  CloseHandle(f);
}

void TInSPIAbleFromFile::GetPictureInfo(TInSPI& spi, int offset, TSPIPictureInfo& info) {
  std::memset(&info, 0, sizeof info);
  // A failed call may leave anything in the record: only a successful one's text is kept (and freed later).
  if (spi.GetPictureInfo(PluginName().c_str(), offset, 0, info) != 0) info.hInfo = nullptr;
}

// A non-zero result means the plug-in failed, so any handles it wrote are dropped without being
// freed, as with a failed preview in TryPlugin. Only a held progress error frees them, inside
// RaiseHeldError, before that error is thrown.
void TInSPIAbleFromFile::GetPicture(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) {
  hbInfo = nullptr;
  hbm = nullptr;
  const int r = spi.GetPicture(PluginName().c_str(), offset, 0, hbInfo, hbm, SPIProgressCallback, CallbackData(this));
  RaiseHeldError(hbInfo, hbm);
  if (r != 0) {
    hbInfo = nullptr;
    hbm = nullptr;
  }
}

void TInSPIAbleFromFile::GetPreview(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) {
  hbInfo = nullptr;
  hbm = nullptr;
  try {
    const int r = spi.GetPreview(PluginName().c_str(), offset, 0, hbInfo, hbm, SPIProgressCallback, CallbackData(this));
    RaiseHeldError(hbInfo, hbm);
    if (r != 0) {
      hbInfo = nullptr;
      hbm = nullptr;
    }
  } catch (const ESPIInvalidAPI&) {
    hbInfo = nullptr;
    hbm = nullptr;
  }
}

std::string TInSPIAbleFromFile::PluginFileName() const { return SPIAnsiFileName(FileName); }

// ---------------------------------------------------------------------------
// From a stream

TInSPIAbleFromStream::TInSPIAbleFromStream(TSPIGraphic* owner, std::wstring fileName, TStream& stream)
    : TInSPIAbleData(owner, std::move(fileName)) {
  // A TMemoryStream is read in place, so Memory points into that stream. Any other stream is
  // copied into ownStream_, which this object owns, and Memory points into the copy.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&stream)) {
    Memory = mem->Memory();
    Size = mem->Size();
  } else {
    ownStream_ = std::make_unique<TMemoryStream>();
    ownStream_->CopyFrom(stream, 0);
    Memory = ownStream_->Memory();
    Size = ownStream_->Size();
  }
}

// Example: a 100-byte stream has data at offset 0 but not at 128, so even with MacBinary on only
// offset 0 is tried.
bool TInSPIAbleFromStream::OffsetUsable(int offset) const {
  // The plug-in gets a length of 32 bits and must find data at the offset.
  return Memory && Size > offset && Size <= INT32_MAX;
}

// Only converted, never refused. The plug-ins receive the bytes with flag 1, so this name is no
// more than a hint.
std::string TInSPIAbleFromStream::PluginFileName() const { return rtl::WideToAnsi(FileName); }

void TInSPIAbleFromStream::ReadHeader(uint8_t* buffer, size_t count) {
  if (!Memory || Size <= 0) return;
  // Copies at most Count bytes; a shorter stream leaves the rest of Load's zeroed head as it was.
  std::memcpy(buffer, Memory, static_cast<size_t>(std::min<int64_t>(Size, static_cast<int64_t>(count))));
}

void TInSPIAbleFromStream::GetPictureInfo(TInSPI& spi, int offset, TSPIPictureInfo& info) {
  std::memset(&info, 0, sizeof info);
  const char* data = reinterpret_cast<const char*>(Memory) + offset;
  // The length passed is Size minus Offset as 32 bits. OffsetUsable has already kept it positive
  // and within range before any plug-in is asked.
  if (spi.GetPictureInfo(data, static_cast<int32_t>(Size - offset), 1, info) != 0) info.hInfo = nullptr;
}

void TInSPIAbleFromStream::GetPicture(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) {
  const char* data = reinterpret_cast<const char*>(Memory) + offset;
  hbInfo = nullptr;
  hbm = nullptr;
  const int r = spi.GetPicture(data, static_cast<int32_t>(Size - offset), 1, hbInfo, hbm, SPIProgressCallback,
                               CallbackData(this));
  RaiseHeldError(hbInfo, hbm);
  if (r != 0) {
    hbInfo = nullptr;
    hbm = nullptr;
  }
}

void TInSPIAbleFromStream::GetPreview(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) {
  const char* data = reinterpret_cast<const char*>(Memory) + offset;
  hbInfo = nullptr;
  hbm = nullptr;
  try {
    const int r = spi.GetPreview(data, static_cast<int32_t>(Size - offset), 1, hbInfo, hbm, SPIProgressCallback,
                                 CallbackData(this));
    RaiseHeldError(hbInfo, hbm);
    if (r != 0) {
      hbInfo = nullptr;
      hbm = nullptr;
    }
  } catch (const ESPIInvalidAPI&) {
    hbInfo = nullptr;
    hbm = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TSPIGraphic

TSPIGraphic::TSPIGraphic() = default;
TSPIGraphic::~TSPIGraphic() = default;

void TSPIGraphic::ReleaseSource() {
  Source.reset();
  palette_.reset();
  prepared_ = false;
}

// The old source is released first, so a failed load leaves the graphic empty. The new source
// becomes Source only after it has loaded, and only then is Changed raised.
void TSPIGraphic::Decode(std::unique_ptr<TInSPIAbleData> source) {
  ReleaseSource();
  source->OnProgress = OnProgress;
  source->Load();
  if (!source->Loaded()) throw EInvalidGraphic(kCouldNotDecode);
  Source = std::move(source);
  Changed(this);
}

void TSPIGraphic::LoadFromFile(const std::wstring& fileName) {
  Decode(std::make_unique<TInSPIAbleFromFile>(this, fileName));
}

void TSPIGraphic::LoadFromStreamWithName(TStream& stream, const std::wstring& fileName) {
  Decode(std::make_unique<TInSPIAbleFromStream>(this, fileName, stream));
}

// Built once per source and then cached. prepared_ is set before the work so that a picture
// without a colour table is not examined again on every call, and ReleaseSource clears it for the
// next source. Only pictures of at most 8 bits that have colour entries get a palette; the table
// lies after the header and any masks.
void TSPIGraphic::Prepare() const {
  if (prepared_) return;
  prepared_ = true;
  palette_.reset();
  if (Empty()) return;
  const TSPIDibLayout& l = Source->Layout();
  if (l.ColorCount == 0 || l.BitCount > 8) return;
  const auto* table = reinterpret_cast<const RGBQUAD*>(Source->Info() + l.HeaderSize + l.MaskBytes);
  std::vector<RGBQUAD> colors(table, table + l.ColorCount);
  palette_.reset(gfx::PaletteFromColors(colors));
}

int TSPIGraphic::Width() const { return Empty() ? 0 : Source->Layout().Width; }
int TSPIGraphic::Height() const { return Empty() ? 0 : Source->Layout().Height; }
bool TSPIGraphic::FourBitPalette() const { return !Empty() && Source->Layout().BitCount == 4; }
int TSPIGraphic::ColorCount() const { return Empty() ? 0 : static_cast<int>(Source->Layout().ColorCount); }
uint64_t TSPIGraphic::InfoSize() const { return Empty() ? 0 : Source->Layout().InfoSize; }
uint64_t TSPIGraphic::ImageSize() const { return Empty() ? 0 : Source->Layout().ImageSize; }

HPALETTE TSPIGraphic::Palette() const {
  Prepare();
  return palette_.get();
}

// The palette is selected and realized before drawing, and the old palette is put back afterwards,
// like the stretch mode. The source rectangle uses the absolute height, while the header's sign
// still tells StretchDIBits the row order: a height of -300 draws 300 rows stored top-down.
void TSPIGraphic::Draw(TCanvas& canvas, const RECT& rect) {
  if (Empty()) return;
  Prepare();
  HDC dc = canvas.Handle();
  HPALETTE oldPal = nullptr;
  if (palette_) {
    oldPal = SelectPalette(dc, palette_.get(), TRUE);
    RealizePalette(dc);
  }
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  const TSPIDibLayout& l = Source->Layout();
  const int h = l.Height < 0 ? -l.Height : l.Height;
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, l.Width, h,
                Source->Bits(), reinterpret_cast<const BITMAPINFO*>(Source->Info()), DIB_RGB_COLORS, canvas.CopyMode);
  SetStretchBltMode(dc, oldMode);
  if (oldPal) SelectPalette(dc, oldPal, TRUE);
}

// Writes the file header, then the header, masks and colour table, then the bits, each at the size
// CheckSPIDib found. With a 40-byte header and 256 colours, bfOffBits is 14 + 40 + 1024 = 1078.
void TSPIGraphic::SaveToStream(TStream& stream) {
  if (Empty()) return;
  const TSPIDibLayout& l = Source->Layout();
  BITMAPFILEHEADER fh{};
  fh.bfType = 19778;  // "BM"
  fh.bfSize = static_cast<DWORD>(sizeof fh + l.InfoSize + l.ImageSize);
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + l.InfoSize);
  stream.WriteBuffer(&fh, sizeof fh);
  stream.WriteBuffer(Source->Info(), static_cast<size_t>(l.InfoSize));
  stream.WriteBuffer(Source->Bits(), static_cast<size_t>(l.ImageSize));
}

void TSPIGraphic::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  format = 0;
  data = nullptr;
  palette = nullptr;
}

// ---------------------------------------------------------------------------
// TSPIBitmap

TSPIBitmap::TSPIBitmap() = default;

// The inner graphic's own psEnding is dropped, so the bitmap reports its ending only once, from
// LoadWith, after the winner is taken over and its size is known.
void TSPIBitmap::ForwardProgress(TObject*, TProgressStage stage, int percent, bool redraw, const RECT& r,
                                 const std::wstring& msg) {
  if (stage != TProgressStage::psEnding) Progress(this, stage, percent, redraw, r, msg);
}

// Runs two turns. With bitmapFirst true, TBitmap goes at k = 0 and TSPIGraphic at k = 1; with
// false, the order is reversed. The loop stops at the first load that does not throw.
void TSPIBitmap::LoadWith(bool bitmapFirst, const std::function<void(TGraphic&)>& load) {
  auto ending = [this] {
    const RECT r{0, 0, Width(), Height()};
    Progress(this, TProgressStage::psEnding, 100, true, r, L"Loaded Graphic");
  };
  try {
    std::unique_ptr<TGraphic> winner;
    // A file the plug-ins could not be given by its name was never decoded by
    // them: when the other reader fails too, that is the error to report.
    std::exception_ptr refused;
    for (int k = 0; k < 2 && !winner; ++k) {
      const bool bitmapTurn = (k == 0) == bitmapFirst;
      std::unique_ptr<TGraphic> g;
      if (bitmapTurn)
        g = std::make_unique<TBitmap>();
      else
        g = std::make_unique<TSPIGraphic>();
      g->OnProgress = [this](TObject* s, TProgressStage st, int p, bool rd, const RECT& r, const std::wstring& m) {
        ForwardProgress(s, st, p, rd, r, m);
      };
      try {
        load(*g);
        winner = std::move(g);
      } catch (const EFOpenError&) {
        if (!bitmapTurn) refused = std::current_exception();
      } catch (...) {
        // A failed try is not reported; the next class gets its turn.
      }
    }
    // With no winner and no refusal, TakeOverGraphic gets null and throws EInvalidGraphic.
    if (!winner && refused) std::rethrow_exception(refused);
    TakeOverGraphic(std::move(winner));
  } catch (...) {
    ending();
    throw;
  }
  ending();
}

// The extension is upper-cased in ASCII only, so .bmp, .Bmp and .BMP all put the bitmap reader
// first.
void TSPIBitmap::LoadFromFile(const std::wstring& fileName) {
  std::wstring ext = TSPIs::ExtensionWithDot(fileName);
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  LoadWith(ext == L".BMP", [&](TGraphic& g) { g.LoadFromFile(fileName); });
}

void TSPIBitmap::LoadFromStreamWithName(TStream& stream, const std::wstring& fileName) {
  std::wstring ext = TSPIs::ExtensionWithDot(fileName);
  for (wchar_t& c : ext)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  // Each failed try puts the stream back at its starting position, so the next reader sees the
  // same bytes.
  const int64_t start = stream.Position();
  LoadWith(ext == L".BMP", [&](TGraphic& g) {
    try {
      if (auto* spi = dynamic_cast<TSPIGraphic*>(&g))
        spi->LoadFromStreamWithName(stream, fileName);
      else
        static_cast<TBitmap&>(g).TBitmap::LoadFromStream(stream);
    } catch (...) {
      stream.SetPosition(start);
      throw;
    }
  });
}

// The 4-bit palette is copied before ReleaseSource frees the graphic's own. The DIB then passes
// through its BMP form into a TBitmap before being assigned, and releasing the source right after
// saving frees the plug-in's blocks early.
void TSPIBitmap::TakeOverGraphic(std::unique_ptr<TGraphic> g) {
  if (!g) throw EInvalidGraphic(kCouldNotDecode);
  if (auto* spi = dynamic_cast<TSPIGraphic*>(g.get())) {
    PaletteHandle keep(spi->FourBitPalette() ? gfx::CopyPalette(spi->Palette()) : nullptr);
    TMemoryStream m;
    spi->SaveToStream(m);
    spi->ReleaseSource();
    m.SetPosition(0);
    TBitmap b;
    b.TBitmap::LoadFromStream(m);
    TBitmap::Assign(&b);
    if (keep) SetPalette(keep.release());
  } else {
    TBitmap::Assign(g.get());
  }
}

// An empty source, or one that is not a TSPIGraphic, goes to TBitmap::Assign. A loaded TSPIGraphic
// is copied through its BMP form but, unlike in TakeOverGraphic, keeps its source.
void TSPIBitmap::Assign(TPersistent* source) {
  auto* spi = dynamic_cast<TSPIGraphic*>(source);
  if (!spi || spi->Empty()) {
    TBitmap::Assign(source);
    return;
  }
  TMemoryStream m;
  spi->SaveToStream(m);
  m.SetPosition(0);
  TBitmap b;
  b.TBitmap::LoadFromStream(m);
  TBitmap::Assign(&b);
  if (spi->FourBitPalette()) SetPalette(gfx::CopyPalette(spi->Palette()));
}
