// Streams of the runtime layer: an abstract byte stream with exact reads and
// writes, a growable memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/rtl/SysUtils.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Move up to Count bytes; return how many were moved.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Return the new position from the start.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  // Exact forms: short data raises EReadError "Stream read error", a short
  // write EWriteError "Stream write error".
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
  // Copies Count bytes from Source at its position (all of Source from its
  // start when Count is 0); returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// Bytes in memory; the position may lie past the end (a write there fills the gap with zeros).
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear();
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s);
  void LoadFromFile(const std::wstring& name);
  void SaveToFile(const std::wstring& name);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Read-only view of bytes owned elsewhere.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t pos_ = 0;
};

// File open modes, combined with |.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // fmCreate makes (or truncates) the file; failures raise EFCreateError
  // "Cannot create file "name". <reason>" or EFOpenError "Cannot open file ...".
  TFileStream(const std::wstring& fileName, uint16_t mode);
  ~TFileStream() override;
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::wstring& FileName() const { return name_; }

 private:
  std::wstring name_;
  FILE* file_ = nullptr;
};

namespace rtl {
bool FileExists(const std::wstring& name);
bool RemoveFile(const std::wstring& name);
}  // namespace rtl
