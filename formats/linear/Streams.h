// The linear bitmap library's own streams: a small stream tree with a
// short-read check, a file stream over the system's file handle, a buffered
// filter and the copy helpers. Failures are exceptions with English texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/rtl/SysUtils.h"

class TStream;

namespace linear {

// Buffer sizes out of range.
RV_DECLARE_EXCEPTION(EStreamCreate, EStreamError)

class TBaseStream {
 public:
  TBaseStream() = default;
  TBaseStream(const TBaseStream&) = delete;
  TBaseStream& operator=(const TBaseStream&) = delete;
  virtual ~TBaseStream() = default;

  bool CanWrite = false;
  bool CanRead = false;
  // While set, a read or write that moves fewer bytes than asked raises
  // EInOutError "Read less than expected".
  bool ShortReadCheck = true;

  virtual void SetShortReadCheck(bool value) { ShortReadCheck = value; }
  // Both return the bytes moved.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual bool EndOfStream() { return BytesLeft() == 0; }
  virtual int64_t BytesLeft() = 0;
  virtual void Flush() {}
  // Appends everything Source has left, in pieces of 4096 bytes; Source's
  // check is off meanwhile.
  virtual void CopyFrom(TBaseStream& source);

 protected:
  // Raises the short-read error when the check is on and Moved < Asked.
  size_t Checked(size_t moved, size_t asked) const;
};

// Moves up to Count bytes from Source into Dest (nowhere when Dest is null,
// which skips them), stopping at the end of Source; returns the bytes moved.
int64_t CopyCount(TBaseStream& source, TBaseStream* dest, int64_t count);

class TFilterStream : public TBaseStream {
 public:
  explicit TFilterStream(TBaseStream* inner) : Inner(inner) {}
  TBaseStream* Inner;
  size_t Write(const void* buffer, size_t count) override { return Inner->Write(buffer, count); }
  size_t Read(void* buffer, size_t count) override { return Inner->Read(buffer, count); }
  int64_t BytesLeft() override { return Inner->BytesLeft(); }
  void SetShortReadCheck(bool value) override { Inner->SetShortReadCheck(value); }
};

// Frees Stream and, while the freed stream was a filter stream, its inner
// stream, down to and including the innermost one.
void FreeStreamChain(TBaseStream* stream);

class TSeekableStream : public TBaseStream {
 public:
  virtual int64_t GetPosition() = 0;
  virtual int64_t GetSize() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Ends the stream at the current position.
  virtual void Truncate() = 0;
  int64_t BytesLeft() override { return GetSize() - GetPosition(); }
};

// Mode bits of TFileStream.
enum : uint32_t {
  fsRead = 1,
  fsWrite = 2,
  fsCreateAlways = 4,  // else the file must exist
  fsShareRead = 8,
  fsShareWrite = 16,
  fsCreateNew = 32,  // a new file; fails when one of that name exists
  fsTemporary = 64,  // a file that is deleted soon (kept in memory where possible)
};

// A file over the system's own handle.
class TFileStream : public TSeekableStream {
 public:
  TFileStream(const std::wstring& fileName, uint32_t mode);
  // Wraps an open handle (a HANDLE on Windows, a descriptor elsewhere),
  // readable and writable; the stream closes it.
  explicit TFileStream(intptr_t handle);
  ~TFileStream() override;
  std::wstring FileName;

  size_t Write(const void* buffer, size_t count) override;
  size_t Read(void* buffer, size_t count) override;
  void Flush() override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  void SetPosition(int64_t position) override;
  void Truncate() override;
  // Closes the handle, deletes the file and frees this object.
  virtual void CloseAndDelete();

 private:
  void Close();
  static void CheckAccessMode(uint32_t mode);
  intptr_t handle_;  // a HANDLE on Windows, a descriptor elsewhere; -1 when closed
};

// A seekable stream over a stream of the class library.
class THostFilterStream : public TSeekableStream {
 public:
  explicit THostFilterStream(::TStream& inner);
  ::TStream& Inner;
  size_t Write(const void* buffer, size_t count) override;
  size_t Read(void* buffer, size_t count) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  void SetPosition(int64_t position) override;
  void Truncate() override;
};

class TBufferedStream : public TFilterStream {
 public:
  static constexpr int32_t kDefaultBufferSize = 65536;
  // Sizes: -1 the default, 0 no buffer, else at least 2 (EStreamCreate
  // "Invalid buffer size"). Does not take Inner over.
  TBufferedStream(int32_t readSize, TBaseStream* inner, int32_t writeSize);
  ~TBufferedStream() override;

  size_t Write(const void* buffer, size_t count) override;
  size_t Read(void* buffer, size_t count) override;
  int64_t BytesLeft() override;
  void Flush() override;
  // Reading through a buffer, the check is this stream's own (refills may
  // come short at the end of the data); otherwise it is the inner stream's.
  void SetShortReadCheck(bool value) override;

 private:
  void WriteInner(const void* buffer, size_t count);
  bool RestoreCheck = false;
  std::unique_ptr<uint8_t[]> ReadBuffer;
  int32_t ReadPos = 0, ReadEnd = 0, ReadSize = 0;
  std::unique_ptr<uint8_t[]> WriteBuffer;
  int32_t WritePos = 0, WriteSize = 0;
};

// A buffered file: for writing a new file (read, write, create, share
// reading) with the default write buffer; for reading (read, share reading)
// with the default read buffer. Free it with FreeStreamChain.
TBaseStream* OpenBufferedFile(const std::wstring& fileName, bool forWriting);

}  // namespace linear
