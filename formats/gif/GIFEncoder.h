// The encoders of a frame's image data: classic LZW with a 12-bit limit, and a
// run-length coder that only sends codes the decoder's own table is known to
// hold (larger output, no dictionary).
#pragma once

#include <cstdint>
#include <memory>

#include "lib/rtl/Classes.h"

// Packs what is written into data sub-blocks of at most 255 bytes.
class TGIFWriter {
 public:
  explicit TGIFWriter(TStream& stream) : Stream(stream) {}
  ~TGIFWriter() noexcept(false);
  void Write(uint8_t b) {
    Buffer[BufferCount++] = b;
    if (BufferCount == 256) FlushBuffer();
  }
  void FlushBuffer();

  TStream& Stream;
  uint8_t Buffer[256] = {};
  int BufferCount = 1;
};

class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  // Writes the minimum code size, the codes in sub-blocks and the terminator.
  void Compress(TStream& stream, int bitsPerPixel, int maxColor, const uint8_t* data, bool interlace, int height,
                int width);

 protected:
  virtual void Output(int code);
  virtual void Clear();
  virtual void DoCompress() = 0;
  // Advances to the next pixel in file order; false at the end of the frame.
  bool BumpPixel();
  int NextPixelChecked();

  int MaxColor = 0;
  int BitsPerPixel = 0;
  int Width = 0, Height = 0;
  bool Interlace = false;
  const uint8_t* Data = nullptr;
  std::unique_ptr<TGIFWriter> Writer;
  uint32_t OutputBucket = 0;
  int OutputBits = 0;
  bool ClearFlag = false;
  int CodeSize = 0, InitCodeSize = 0;
  int MaxCode = 0, ClearCode = 0, EOFCode = 0, BaseCode = 0;
  const uint8_t* Pixel = nullptr;
  int64_t PixelsLeft = 0;
  int Row = 0, Pass = 0;
};

class TLZWEncoder : public TGIFEncoder {
 protected:
  void Output(int code) override;
  void Clear() override;
  void DoCompress() override;

 private:
  // The dictionary: 8009 slots of (key << 12) | code, all ones when empty,
  // probed linearly.
  static constexpr uint32_t kHashSize = 8009;
  void ClearTable();
  int Lookup(uint32_t key) const;
  void Insert(uint32_t key, int code);
  int FreeEntry = 0;
  std::unique_ptr<uint32_t[]> HashTable;
};

class TRLEEncoder : public TGIFEncoder {
 protected:
  void Clear() override;
  void DoCompress() override;

 private:
  void OutputPlain(int code);
  void MaxOutClear() { OutClear = MaxOutCodes; }
  void ResetOutClear();
  void FlushFromClear(int count);
  void FlushClearOrRep(int count);
  void FlushWithTable(int count);
  void Flush(int count);

  int MaxOutCodes = 0, OutBumpInit = 0, OutClearInit = 0;
  int RunPixel = -1, RunTableMax = 0, RunTablePixel = -1;
  int OutCount = 0, OutClear = 0, OutBump = 0;
};

// Integer square root and the codes a run needs right after a clear.
int ISqrt(int x);
int TriangleCount(int count, int repCodes);
