// Buffered big-endian reader and writer bases of the picture codecs. They sit
// between a codec and a TStream: one 64 KiB buffer, a byte count, a quiet stop
// at the end of the data, an optional MacBinary header skipped in front of a
// picture, and the codec's progress turned into percent events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/png/HvlImage.h"
#include "lib/rtl/Classes.h"

namespace hvl {

enum class THvlProgressStage { psStarting, psRunning, psEnding };
// Percent 0 with psStarting, 1-99 with psRunning, 100 with psEnding.
using THvlProgressEvent = std::function<void(THvlProgressStage stage, int percent, const std::wstring& msg)>;

constexpr int32_t kHvlBufferSize = 65536;

class THvlCustomReadStream {
 public:
  THvlCustomReadStream() = default;
  THvlCustomReadStream(const THvlCustomReadStream&) = delete;
  THvlCustomReadStream& operator=(const THvlCustomReadStream&) = delete;
  virtual ~THvlCustomReadStream() = default;

  // Progress state.
  int32_t BasePercent = 0, LastPercent = 0, StagePercent = 0, RemainingPercent = 0;
  int64_t StageTotal = 1;
  int32_t StageMode = 0;
  int64_t StageStart = 0, LastCount = 0;

  int64_t Size = 0;      // bytes the reader may consume
  int64_t Position = 0;  // bytes consumed, counted from StartPosition
  int64_t StartPosition = 0;
  bool Stop = false;       // reading was stopped (by the progress hook)
  bool EndOfData = false;  // a request would have passed Size
  bool CheckMacBinary = false;
  bool MacBinary = false;

  // Sets up reading of Size bytes (all that follows when Size <= 0) from Stream at its position.
  void BeginRead(TStream& stream, int64_t size);
  // Frees the buffer and leaves the stream right behind the bytes consumed.
  void EndRead();

  // Every request does nothing once Stop or EndOfData is set. A request past
  // Size sets EndOfData and consumes nothing. A zero count does nothing; a
  // negative count raises EReadError.
  void ReadBuffer(void* dest, int64_t count);
  uint8_t ReadByte() {
    if (available_ >= 1 && !Stop && !EndOfData) {
      ++Position;
      --available_;
      return *current_++;
    }
    return static_cast<uint8_t>(ReadSlow(1));
  }
  uint16_t ReadWord() {
    if (available_ >= 2 && !Stop && !EndOfData) {
      uint16_t v = static_cast<uint16_t>(current_[0] << 8 | current_[1]);
      Advance(2);
      return v;
    }
    return static_cast<uint16_t>(ReadSlow(2));
  }
  uint32_t ReadLong() {
    if (available_ >= 4 && !Stop && !EndOfData) {
      uint32_t v = uint32_t(current_[0]) << 24 | uint32_t(current_[1]) << 16 | uint32_t(current_[2]) << 8 | current_[3];
      Advance(4);
      return v;
    }
    return ReadSlow(4);
  }
  void Skip(int64_t count);
  // Copies the next Count bytes (at most the buffer size) without consuming
  // them; false, with nothing copied or changed, when they are not all there
  // or reading has stopped.
  bool Peek(void* dest, int32_t count);
  int64_t Remaining() const { return Size - Position; }

  void BeginProgress();
  void ProgressStage(int32_t mode, int64_t total, int32_t share);
  void UpdateProgress(int64_t count);
  void EndProgress();

 protected:
  // Returns true to stop reading.
  virtual bool DoProgress(int32_t /*percent*/) { return false; }

 private:
  void Advance(int32_t n) {
    Position += n;
    available_ -= n;
    current_ += n;
  }
  uint32_t ReadSlow(int32_t n);
  void Fill(int32_t keep);

  TStream* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* current_ = nullptr;
  int64_t available_ = 0;  // valid bytes from current_ on
  bool inPlace_ = false;   // reading a memory stream's bytes directly
};

class THvlCustomGraphicReadStream : public THvlCustomReadStream {
 public:
  THvlCustomGraphicReadStream() { CheckMacBinary = true; }

  std::wstring Comment;
  int32_t Width = 0, Height = 0;
  int32_t BitCount = 0;    // bits per pixel of the destination picture
  int32_t SourceBits = 0;  // the file's own sample or pixel depth
  int32_t ColorCount = 0;
  int32_t ResolutionUnit = 0, ResolutionX = 0, ResolutionY = 0;
  THvlImage* Bitmap = nullptr;  // the destination (not owned)
  std::wstring ProgressMessage;
  THvlProgressEvent OnProgress;

  // Reads one picture into Image from Stream (Size bytes, or the rest of the stream when Size <= 0).
  void ReadGraphic(THvlImage& image, TStream& stream, int64_t size = 0);

 protected:
  bool DoProgress(int32_t percent) override;
  virtual void Decode() = 0;
  // Prepares Bitmap from Width, Height, BitCount and the palette.
  virtual void CreateBitmap();
  RGBQUAD* GetPalette();
  RGBQUAD* Palette() { return palette_.get(); }

 private:
  std::unique_ptr<RGBQUAD[]> palette_;
};

class THvlCustomWriteStream {
 public:
  THvlCustomWriteStream();
  THvlCustomWriteStream(const THvlCustomWriteStream&) = delete;
  THvlCustomWriteStream& operator=(const THvlCustomWriteStream&) = delete;
  virtual ~THvlCustomWriteStream() = default;

  int32_t BasePercent = 0, LastPercent = 0, StagePercent = 0, RemainingPercent = 0;
  int64_t StageTotal = 1;
  int32_t StageMode = 1;
  int64_t Written = 0;  // bytes passed to the stream
  bool Stop = false;
  std::wstring ProgressMessage;

  void BeginWrite(TStream& stream);
  // A zero count does nothing; a negative one raises EWriteError.
  void WriteBuffer(const void* source, int64_t count);
  void WriteLong(uint32_t value) {
    if (Stop) return;
    if (buffered_ + 4 > kHvlBufferSize) Flush();
    uint8_t* p = buffer_.get() + buffered_;
    p[0] = uint8_t(value >> 24), p[1] = uint8_t(value >> 16), p[2] = uint8_t(value >> 8), p[3] = uint8_t(value);
    buffered_ += 4;
  }
  void Flush();

  void BeginProgress();
  void ProgressStage(int64_t total, int32_t share);
  void UpdateProgress(int64_t count);
  void EndProgress();

 protected:
  virtual bool DoProgress(int32_t /*percent*/) { return false; }

 private:
  TStream* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t buffered_ = 0;
};

class THvlCustomGraphicWriteStream : public THvlCustomWriteStream {
 public:
  const THvlImage* Graphic = nullptr;  // the picture being written
  THvlProgressEvent OnProgress;

  void WriteGraphic(const THvlImage& image, TStream& stream);

 protected:
  bool DoProgress(int32_t percent) override;
  virtual void Encode() = 0;
};

}  // namespace hvl
