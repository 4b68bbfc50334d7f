/*
 * Codecs get big-endian values from a memory stream's own bytes or from a 64 KiB buffer refilled
 * on demand. A request past Size sets EndOfData instead of reading further. Writes go into a
 * buffer, and large ones pass straight to the stream. BeginRead must come before any read, and
 * EndRead leaves the stream just behind the consumed bytes. ReadGraphic and WriteGraphic wrap
 * Decode and Encode in these steps. Progress splits 99 percent among stages, and the hook gets its
 * final 100 from EndProgress.
 */
#include "formats/png/HvlStream.h"

#include <algorithm>
#include <cstring>

namespace hvl {

// ---- reading

void THvlCustomReadStream::BeginRead(TStream& stream, int64_t size) {
  stream_ = &stream;
  StartPosition = stream.Position();
  // Clamped so a stream already positioned past its end gives a Size of zero rather than a
  // negative one.
  const int64_t rest = std::max<int64_t>(stream.Size() - StartPosition, 0);
  Size = size > 0 ? size : rest;
  Position = 0;
  Stop = false;
  EndOfData = false;
  MacBinary = false;
  available_ = 0;
  inPlace_ = false;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    // A memory stream is read in place; its bytes bound the data.
    Size = std::min(Size, rest);
    inPlace_ = true;
    current_ = memory->Memory() + StartPosition;
    available_ = Size;
  }
  if (Size <= 0) {
    EndOfData = true;
    return;
  }
  if (!inPlace_) {
    if (!buffer_) buffer_.reset(new uint8_t[kHvlBufferSize]);
    current_ = buffer_.get();
    Fill(0);
  }
  // A 128-byte MacBinary header is assumed when bytes 0 and 74 are zero and more than 128 bytes
  // follow. Advance puts it inside Position, so EndRead restores past it.
  if (CheckMacBinary && Size > 128 && available_ > 128 && current_[0] == 0 && current_[74] == 0) {
    MacBinary = true;
    Advance(128);
  }
}

void THvlCustomReadStream::EndRead() {
  buffer_.reset();
  if (stream_) stream_->Seek(StartPosition + Position, TSeekOrigin::soBeginning);
  stream_ = nullptr;
  current_ = nullptr;
  available_ = 0;
}

// Refills the buffer behind Keep bytes already moved to its start, asking the
// stream only for bytes that remain within Size.
void THvlCustomReadStream::Fill(int32_t keep) {
  // Keep bytes were already read from the stream but are not yet consumed, so they are taken off
  // the unread count. Example: Size 100000, Position 65530, keep 6 gives unread 34464, n =
  // min(34464, 65530) = 34464, available_ 34470.
  const int64_t unread = Size - Position - keep;
  const int64_t n = std::max<int64_t>(std::min<int64_t>(unread, kHvlBufferSize - keep), 0);
  if (n > 0) stream_->ReadBuffer(buffer_.get() + keep, static_cast<size_t>(n));
  available_ = keep + n;
  current_ = buffer_.get();
}

uint32_t THvlCustomReadStream::ReadSlow(int32_t n) {
  if (Stop || EndOfData) return 0;
  if (Position + n > Size) {
    EndOfData = true;
    return 0;
  }
  // Only a buffered read gets here: in place, every remaining byte is available.
  const int32_t keep = static_cast<int32_t>(available_);
  // Moves the unread tail to the buffer's start so a value split by the buffer end becomes
  // contiguous after Fill. Example: ReadLong with 2 bytes left keeps those 2 and appends the rest.
  std::memmove(buffer_.get(), current_, keep);
  Fill(keep);
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v = v << 8 | current_[i];
  Advance(n);
  return v;
}

void THvlCustomReadStream::ReadBuffer(void* dest, int64_t count) {
  if (Stop || EndOfData || count == 0) return;
  if (count < 0) throw EReadError(L"Stream read error");
  if (Position + count > Size) {
    EndOfData = true;
    return;
  }
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (count <= available_) {
    std::memcpy(out, current_, static_cast<size_t>(count));
    Advance(static_cast<int32_t>(count));
    return;
  }
  // A read larger than the buffer copies the buffered head and reads all but the last buffer-size
  // bytes directly into dest. It then refills the buffer and copies from it, so the buffer ends up
  // full for later reads. Example: count 200000 with 1000 available gives direct 133464, then
  // 65536 through Fill.
  const int64_t head = available_;
  std::memcpy(out, current_, static_cast<size_t>(head));
  out += head;
  Position += head;
  available_ = 0;
  current_ = buffer_.get();
  int64_t rest = count - head;
  if (rest >= kHvlBufferSize) {
    const int64_t direct = rest - kHvlBufferSize;
    if (direct > 0) stream_->ReadBuffer(out, static_cast<size_t>(direct));
    out += direct;
    Position += direct;
    rest -= direct;
  }
  Fill(0);
  std::memcpy(out, current_, static_cast<size_t>(rest));
  Advance(static_cast<int32_t>(rest));
}

bool THvlCustomReadStream::Peek(void* dest, int32_t count) {
  if (Stop || EndOfData || count < 0 || count > kHvlBufferSize || Position + count > Size) return false;
  if (count > available_) {
    // Only a buffered read gets here: in place, every remaining byte is available.
    const int32_t keep = static_cast<int32_t>(available_);
    std::memmove(buffer_.get(), current_, keep);
    Fill(keep);
  }
  std::memcpy(dest, current_, static_cast<size_t>(count));
  return true;
}

void THvlCustomReadStream::Skip(int64_t count) {
  if (Stop || EndOfData || count == 0) return;
  if (count < 0) throw EReadError(L"Stream read error");
  if (Position + count > Size) {
    EndOfData = true;
    return;
  }
  if (count <= available_) {
    Advance(static_cast<int32_t>(count));
    return;
  }
  // The stream already sits at the end of the buffered bytes, so only the part beyond them is
  // sought.
  const int64_t seek = count - available_;
  Position += count;
  available_ = 0;
  current_ = buffer_.get();
  stream_->Seek(seek, TSeekOrigin::soCurrent);
}

void THvlCustomReadStream::BeginProgress() {
  BasePercent = LastPercent = StagePercent = 0;
  RemainingPercent = 99;
  Stop = false;
  // Stop is cleared first so the hook's answer alone decides whether reading halts.
  Stop = DoProgress(0);
}

void THvlCustomReadStream::ProgressStage(int32_t mode, int64_t total, int32_t share) {
  BasePercent += StagePercent;
  LastPercent = BasePercent;
  RemainingPercent -= StagePercent;
  if (mode == 0) {
    StageTotal = Size;
    StageStart = Position;
  } else {
    StageTotal = total;
  }
  if (StageTotal <= 0) StageTotal = 1;
  StageMode = mode;
  // A stage takes share percent of what is left, or all of it when share is out of 1 to 99.
  // Example: remaining 99 and share 50 give 49; a following stage with share 0 then gets the
  // remaining 50.
  StagePercent = share >= 1 && share <= 99 ? RemainingPercent * share / 100 : RemainingPercent;
}

void THvlCustomReadStream::UpdateProgress(int64_t count) {
  int64_t part;
  // Mode 0 measures bytes consumed since StageStart; other modes use the caller's count. Both are
  // clamped so a stage never passes its own share.
  if (StageMode == 0)
    part = std::clamp<int64_t>(Position - StageStart, 0, StageTotal) * StagePercent / StageTotal;
  else
    part = count >= StageTotal ? StagePercent : std::max<int64_t>(count, 0) * StagePercent / StageTotal;
  const int32_t percent = BasePercent + static_cast<int32_t>(part);
  // The hook fires only when the whole percent rises, not on every update.
  if (percent > LastPercent) {
    LastPercent = percent;
    if (StageMode == 1) LastCount = count;
    Stop = DoProgress(percent);
  }
}

void THvlCustomReadStream::EndProgress() { Stop = DoProgress(100); }

static void FireProgress(const THvlProgressEvent& event, int32_t percent, const std::wstring& msg) {
  if (!event) return;
  if (percent <= 0)
    event(THvlProgressStage::psStarting, 0, msg);
  else if (percent < 100)
    event(THvlProgressStage::psRunning, percent, msg);
  else
    event(THvlProgressStage::psEnding, 100, msg);
}

bool THvlCustomGraphicReadStream::DoProgress(int32_t percent) {
  FireProgress(OnProgress, percent, ProgressMessage);
  return false;
}

void THvlCustomGraphicReadStream::ReadGraphic(THvlImage& image, TStream& stream, int64_t size) {
  BeginRead(stream, size);
  Bitmap = &image;
  Comment.clear();
  ColorCount = ResolutionUnit = ResolutionX = ResolutionY = 0;
  try {
    Decode();
  } catch (...) {
    EndRead();
    palette_.reset();
    throw;
  }
  EndRead();
  palette_.reset();
}

RGBQUAD* THvlCustomGraphicReadStream::GetPalette() {
  if (!palette_) {
    palette_.reset(new RGBQUAD[256]);
    std::memset(palette_.get(), 0, 256 * sizeof(RGBQUAD));
  }
  return palette_.get();
}

void THvlCustomGraphicReadStream::CreateBitmap() {
  // The palette is handed over only when GetPalette created one; otherwise the count is zero.
  Bitmap->Setup(Width, Height, BitCount, palette_.get(), palette_ ? ColorCount : 0);
  Bitmap->Transparent = false;
  Bitmap->TransparentColor = kNoColor;
}

// ---- writing

THvlCustomWriteStream::THvlCustomWriteStream() : buffer_(new uint8_t[kHvlBufferSize]) {}

void THvlCustomWriteStream::BeginWrite(TStream& stream) {
  stream_ = &stream;
  buffered_ = 0;
  Written = 0;
  Stop = false;
}

void THvlCustomWriteStream::WriteBuffer(const void* source, int64_t count) {
  if (Stop || count == 0) return;
  if (count < 0) throw EWriteError(L"Stream write error");
  // Small writes are gathered in the buffer. Larger ones first flush what is buffered, which keeps
  // bytes in order, and then go straight to the stream.
  if (count < kHvlBufferSize - 16) {
    if (buffered_ + count > kHvlBufferSize) Flush();
    std::memcpy(buffer_.get() + buffered_, source, static_cast<size_t>(count));
    buffered_ += static_cast<int32_t>(count);
  } else {
    Flush();
    stream_->WriteBuffer(source, static_cast<size_t>(count));
    Written += count;
  }
}

void THvlCustomWriteStream::Flush() {
  if (buffered_ == 0) return;
  stream_->WriteBuffer(buffer_.get(), static_cast<size_t>(buffered_));
  Written += buffered_;
  buffered_ = 0;
}

void THvlCustomWriteStream::BeginProgress() {
  BasePercent = LastPercent = StagePercent = 0;
  RemainingPercent = 99;
  Stop = false;
  Stop = DoProgress(0);
}

void THvlCustomWriteStream::ProgressStage(int64_t total, int32_t share) {
  BasePercent += StagePercent;
  LastPercent = BasePercent;
  RemainingPercent -= StagePercent;
  StageTotal = total <= 0 ? 1 : total;
  StageMode = 1;
  StagePercent = share >= 1 && share <= 99 ? RemainingPercent * share / 100 : RemainingPercent;
}

void THvlCustomWriteStream::UpdateProgress(int64_t count) {
  // The count is clamped to the stage total, so overshooting still yields at most StagePercent.
  const int64_t part = std::clamp<int64_t>(count, 0, StageTotal) * StagePercent / StageTotal;
  const int32_t percent = BasePercent + static_cast<int32_t>(part);
  if (percent > LastPercent) {
    LastPercent = percent;
    Stop = DoProgress(percent);
  }
}

void THvlCustomWriteStream::EndProgress() { Stop = DoProgress(100); }

bool THvlCustomGraphicWriteStream::DoProgress(int32_t percent) {
  FireProgress(OnProgress, percent, ProgressMessage);
  return false;
}

void THvlCustomGraphicWriteStream::WriteGraphic(const THvlImage& image, TStream& stream) {
  BeginWrite(stream);
  Graphic = &image;
  Encode();
  // Pushes bytes still held in the buffer after Encode, completing Written.
  Flush();
}

}  // namespace hvl
