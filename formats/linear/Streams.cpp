/*
 * Implements the library's streams. TBufferedStream sits over an inner stream with separate read
 * and write buffers. While reading through its buffer, it turns the inner stream's short-read
 * check off and checks for itself, so a refill that comes short at the end of the data raises only
 * when the caller's own request could not be met. THostFilterStream passes each call to a
 * class-library stream. OpenBufferedFile builds a buffer-over-file chain that FreeStreamChain
 * frees from the outside in.
 */
#include "formats/linear/Streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/rtl/Classes.h"

namespace linear {

namespace {
constexpr size_t kCopyPiece = 4096;

// Switches a stream's short-read check off for the lifetime of this object.
class TCheckOff {
 public:
  // Restores the old setting on every exit, so a read that raises during CopyFrom leaves the
  // source's check as it was.
  explicit TCheckOff(TBaseStream& s) : s_(s), old_(s.ShortReadCheck) { s_.SetShortReadCheck(false); }
  ~TCheckOff() { s_.SetShortReadCheck(old_); }

 private:
  TBaseStream& s_;
  bool old_;
};
}  // namespace

size_t TBaseStream::Checked(size_t moved, size_t asked) const {
  // Reads and writes both report a short count through this, with the same error text.
  if (moved < asked && ShortReadCheck) throw EInOutError(L"Read less than expected");
  return moved;
}

void TBaseStream::CopyFrom(TBaseStream& source) {
  TCheckOff off(source);
  uint8_t piece[kCopyPiece];
  for (;;) {
    const size_t n = source.Read(piece, sizeof piece);
    // Only a read of zero bytes ends the copy; a short but non-empty read keeps the loop going.
    if (n == 0) break;
    if (Write(piece, n) != n) throw EInOutError(L"Error writing to stream");
  }
}

int64_t CopyCount(TBaseStream& source, TBaseStream* dest, int64_t count) {
  uint8_t piece[kCopyPiece];
  int64_t moved = 0;
  while (moved < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - moved, kCopyPiece));
    const size_t n = source.Read(piece, want);
    if (n == 0) break;
    if (dest && dest->Write(piece, n) != n) throw EInOutError(L"Error writing to stream");
    moved += static_cast<int64_t>(n);
    // A short read means the source has ended, so the loop stops without reading again. With Dest
    // null the bytes are only skipped.
    if (n < want) break;
  }
  return moved;
}

void FreeStreamChain(TBaseStream* stream) {
  while (stream) {
    auto* filter = dynamic_cast<TFilterStream*>(stream);
    // Inner is taken before the delete, since the delete frees the filter that holds it.
    TBaseStream* inner = filter ? filter->Inner : nullptr;
    delete stream;
    stream = inner;
  }
}

// ---- THostFilterStream

THostFilterStream::THostFilterStream(::TStream& inner) : Inner(inner) {
  CanRead = true;
  CanWrite = true;
}

// The host stream's count goes through Checked, so with the check on a short write raises just as
// a short read does.
size_t THostFilterStream::Write(const void* buffer, size_t count) { return Checked(Inner.Write(buffer, count), count); }

size_t THostFilterStream::Read(void* buffer, size_t count) { return Checked(Inner.Read(buffer, count), count); }

int64_t THostFilterStream::GetPosition() { return Inner.Position(); }

int64_t THostFilterStream::GetSize() { return Inner.Size(); }

// Positions are absolute, so the host stream is sought from its beginning.
void THostFilterStream::SetPosition(int64_t position) { Inner.Seek(position, TSeekOrigin::soBeginning); }

void THostFilterStream::Truncate() { Inner.SetSize(Inner.Position()); }

// ---- TBufferedStream

namespace {
int32_t BufferSize(int32_t size) {
  // -1 gives 65536 and 0 means no buffer. 1, and any negative size other than -1, raise. 2 and
  // above stay as given.
  if (size == -1) return TBufferedStream::kDefaultBufferSize;
  if (size != 0 && size < 2) throw EStreamCreate(L"Invalid buffer size");
  return size;
}
}  // namespace

TBufferedStream::TBufferedStream(int32_t readSize, TBaseStream* inner, int32_t writeSize) : TFilterStream(inner) {
  readSize = BufferSize(readSize);
  writeSize = BufferSize(writeSize);
  CanRead = inner->CanRead;
  CanWrite = inner->CanWrite;
  ShortReadCheck = inner->ShortReadCheck;
  // A buffer exists only for a direction the inner stream supports; otherwise ReadSize or
  // WriteSize stays 0.
  if (CanRead && readSize > 0) {
    ReadBuffer.reset(new uint8_t[static_cast<size_t>(readSize)]);
    ReadSize = readSize;
  }
  if (CanWrite && writeSize > 0) {
    WriteBuffer.reset(new uint8_t[static_cast<size_t>(writeSize)]);
    WriteSize = writeSize;
  }
  // Refills ask for a whole buffer and may come short at the end of the data:
  // the inner stream must not raise for that, this stream checks instead.
  if (ReadBuffer && inner->ShortReadCheck) {
    inner->SetShortReadCheck(false);
    // Only a check that was on is turned off, so the destructor can restore it to on.
    RestoreCheck = true;
  }
}

TBufferedStream::~TBufferedStream() {
  try {
    Flush();
  } catch (...) {
    // Only reached while another error unwinds: writers flush before freeing.
  }
  if (RestoreCheck) Inner->SetShortReadCheck(true);
}

void TBufferedStream::WriteInner(const void* buffer, size_t count) {
  if (count == 0) return;
  if (Inner->Write(buffer, count) != count) throw EInOutError(L"Error writing to stream");
}

void TBufferedStream::SetShortReadCheck(bool value) {
  ShortReadCheck = value;
  if (!ReadBuffer) Inner->SetShortReadCheck(value);
}

size_t TBufferedStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  if (!ReadBuffer) return Checked(Inner->Read(buffer, count), count);
  auto* out = static_cast<uint8_t*>(buffer);
  // Example with ReadSize 65536: 10 bytes buffered and 100 asked copies the 10, then refills. A
  // refill of 30 bytes returns 40 through Checked, which raises when the check is on. A full
  // refill copies 90 more and keeps the remainder buffered from position 90.
  const size_t left = static_cast<size_t>(ReadEnd - ReadPos);
  if (count <= left) {
    std::memcpy(out, ReadBuffer.get() + ReadPos, count);
    ReadPos += static_cast<int32_t>(count);
    return count;
  }
  std::memcpy(out, ReadBuffer.get() + ReadPos, left);
  const size_t rest = count - left;
  ReadPos = ReadEnd = 0;
  if (rest < static_cast<size_t>(ReadSize)) {
    const size_t got = Inner->Read(ReadBuffer.get(), static_cast<size_t>(ReadSize));
    if (got < rest) {
      std::memcpy(out + left, ReadBuffer.get(), got);
      return Checked(left + got, count);
    }
    std::memcpy(out + left, ReadBuffer.get(), rest);
    ReadPos = static_cast<int32_t>(rest);
    ReadEnd = static_cast<int32_t>(got);
    return count;
  }
  // A remainder as large as the buffer skips it and is read straight into the caller's memory.
  return Checked(left + Inner->Read(out + left, rest), count);
}

size_t TBufferedStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  if (!WriteBuffer) {
    WriteInner(buffer, count);
    return count;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  const size_t space = static_cast<size_t>(WriteSize - WritePos);
  if (count <= space) {
    std::memcpy(WriteBuffer.get() + WritePos, in, count);
    WritePos += static_cast<int32_t>(count);
    return count;
  }
  // The buffer is filled to its end and flushed before the rest is handled, which keeps the output
  // in order.
  std::memcpy(WriteBuffer.get() + WritePos, in, space);
  WritePos = WriteSize;
  Flush();
  const size_t rest = count - space;
  // A short remainder starts the next buffer; a remainder of WriteSize or more goes straight to
  // the inner stream.
  if (rest < static_cast<size_t>(WriteSize)) {
    std::memcpy(WriteBuffer.get(), in + space, rest);
    WritePos = static_cast<int32_t>(rest);
  } else {
    WriteInner(in + space, rest);
  }
  return count;
}

// Bytes already buffered but not yet read still count as left.
int64_t TBufferedStream::BytesLeft() { return Inner->BytesLeft() + (ReadEnd - ReadPos); }

void TBufferedStream::Flush() {
  if (WritePos > 0) {
    const size_t n = static_cast<size_t>(WritePos);
    // Cleared before the write, so after a failed write the destructor's Flush does not write the
    // same bytes again.
    WritePos = 0;
    WriteInner(WriteBuffer.get(), n);
  }
}

// What both file stream kinds share: the access check, a stream over a handle
// opened elsewhere, and closing at the end.
void TFileStream::CheckAccessMode(uint32_t mode) {
  // A mode needs fsRead, fsWrite or both.
  if ((mode & (fsRead | fsWrite)) == 0)
    throw EInOutError(L"Either read, write or full access must be specified in call to CreateFile");
}

TFileStream::TFileStream(intptr_t handle) : handle_(handle) {
  CanRead = true;
  CanWrite = true;
}

TFileStream::~TFileStream() {
  try {
    // Errors on close are swallowed so that the destructor never raises.
    Close();
  } catch (...) {
  }
}

TBaseStream* OpenBufferedFile(const std::wstring& fileName, bool forWriting) {
  // The file is held by unique_ptr until the buffered stream exists, so it is freed if that
  // constructor raises. After that it belongs to the chain.
  std::unique_ptr<TFileStream> file(new TFileStream(
      fileName, forWriting ? (fsRead | fsWrite | fsCreateAlways | fsShareRead) : (fsRead | fsShareRead)));
  // Writing gets only a write buffer; reading gets only a read buffer.
  auto* buffered = new TBufferedStream(forWriting ? 0 : -1, file.get(), forWriting ? -1 : 0);
  file.release();
  return buffered;
}

}  // namespace linear
