/*
 * Implements the stream classes. TStream builds Size, the exact-count ReadBuffer and WriteBuffer,
 * and CopyFrom on top of the Read, Write and Seek that each stream provides. TMemoryStream owns a
 * growable byte vector, TReadOnlyMemoryStream reads a buffer and size it does not own, and
 * TFileStream wraps a C FILE*. Read and Write may move fewer bytes than asked; the Buffer forms
 * turn any shortfall into EReadError or EWriteError. Memory streams allow a position past the end:
 * reads there return 0, and a write first grows the data. FileExists and RemoveFile have Windows
 * and POSIX branches.
 */
#include "lib/rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Finds the size by seeking to the end and back, so any stream whose Seek supports soEnd works,
// and the position is restored.
int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

// The base stream cannot change size; streams that can resize override this.
void TStream::SetSize(int64_t) { throw EStreamError(L"Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(L"Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 copies the whole source from its start; otherwise copying begins at the source's
  // current position, and a short source raises EReadError.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const size_t kChunk = 65536;
  // The buffer holds at most one 64 KiB chunk, however large the count.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return count;
}

// ---- TMemoryStream

size_t TMemoryStream::Read(void* buffer, size_t count) {
  int64_t size = Size();
  // Reading at or past the end returns 0, which is allowed after a Seek beyond the data.
  if (pos_ >= size || count == 0) return 0;
  size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  int64_t end = pos_ + static_cast<int64_t>(count);
  // Growing through SetSize zero-fills any gap between the old end and a position seeked past it.
  if (end > Size()) SetSize(end);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  int64_t p = base + offset;
  // Only negative positions are rejected; a position past the end is kept.
  if (p < 0) throw EStreamError(L"Invalid stream position");
  pos_ = p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError(L"Invalid stream size");
  try {
    data_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(L"Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    // Both allocation failure and an oversized length surface as EOutOfMemory.
    throw EOutOfMemory(L"Out of memory while expanding memory stream");
  }
  // Shrinking pulls a position past the new end back to it.
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& s) {
  // Always loads the whole source from its start, whatever its position; this stream's position
  // ends at 0.
  s.SetPosition(0);
  int64_t n = s.Size();
  SetSize(n);
  pos_ = 0;
  s.ReadBuffer(data_.data(), static_cast<size_t>(n));
}

// Writes the whole content regardless of the current position.
void TMemoryStream::SaveToStream(TStream& s) { s.WriteBuffer(data_.data(), data_.size()); }

void TMemoryStream::LoadFromFile(const std::wstring& name) {
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::wstring& name) {
  TFileStream f(name, fmCreate);
  SaveToStream(f);
}

// ---- TReadOnlyMemoryStream

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
  int64_t size = static_cast<int64_t>(size_);
  if (pos_ >= size || count == 0) return 0;
  size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - pos_));
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

// A read-only stream writes nothing, so WriteBuffer on it raises EWriteError.
size_t TReadOnlyMemoryStream::Write(const void*, size_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? pos_
                                                    : static_cast<int64_t>(size_);
  int64_t p = base + offset;
  if (p < 0) throw EStreamError(L"Invalid stream position");
  pos_ = p;
  return pos_;
}

// ---- TFileStream

namespace {
FILE* OpenFile(const std::wstring& name, const char* mode) {
#ifdef _WIN32
  // The mode is widened byte by byte, which holds because it is plain ASCII.
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(name.c_str(), wmode.c_str());
#else
  return std::fopen(rtl::WideToUtf8(name).c_str(), mode);
#endif
}

std::wstring ErrnoText(int err) { return rtl::Utf8ToWide(std::strerror(err)); }
}  // namespace

TFileStream::TFileStream(const std::wstring& fileName, uint16_t mode) : name_(fileName) {
  // fmCreate is tested in the high byte; "w+b" creates or truncates the file and opens it for
  // reading and writing.
  if ((mode & 0xFF00) == fmCreate) {
    file_ = OpenFile(fileName, "w+b");
    if (!file_) throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + ErrnoText(errno));
    return;
  }
  // The low two bits choose the access: fmOpenRead gives "rb", and anything else gives "r+b",
  // which needs an existing file.
  const char* m = (mode & 3) == fmOpenRead ? "rb" : "r+b";
  file_ = OpenFile(fileName, m);
  if (!file_) throw EFOpenError(L"Cannot open file \"" + fileName + L"\". " + ErrnoText(errno));
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  // fread returns a short count at end of file or on error; ReadBuffer turns that into EReadError.
  return std::fread(buffer, 1, count, file_);
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  return std::fwrite(buffer, 1, count, file_);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
#ifdef _WIN32
  if (_fseeki64(file_, offset, whence) != 0) throw EStreamError(L"Seek error");
  return _ftelli64(file_);
#else
  if (fseeko(file_, offset, whence) != 0) throw EStreamError(L"Seek error");
  return ftello(file_);
#endif
}

void TFileStream::SetSize(int64_t size) {
  // Buffered writes are flushed before the size is changed beneath the FILE.
  std::fflush(file_);
#ifdef _WIN32
  if (_chsize_s(_fileno(file_), size) != 0) throw EStreamError(L"Cannot set file size");
#else
  if (ftruncate(fileno(file_), size) != 0) throw EStreamError(L"Cannot set file size");
#endif
  // A position left past the new end is moved to it.
  if (Position() > size) SetPosition(size);
}

namespace rtl {
bool FileExists(const std::wstring& name) {
#ifdef _WIN32
  DWORD a = GetFileAttributesW(name.c_str());
  // A directory does not count as an existing file.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat st;
  return stat(WideToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool RemoveFile(const std::wstring& name) {
#ifdef _WIN32
  return DeleteFileW(name.c_str()) != 0;
#else
  return unlink(WideToUtf8(name).c_str()) == 0;
#endif
}
}  // namespace rtl
