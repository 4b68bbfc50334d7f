// The LZW and run-length encoders of a frame's image data.
#include "formats/gif/GIFEncoder.h"

#include <cstring>

#include "formats/gif/GIFImage.h"

// May throw from the final write; while another exception is already unwinding, the pending
// partial sub-block is dropped rather than written, so a second exception cannot end the program.
TGIFWriter::~TGIFWriter() noexcept(false) {
  if (BufferCount > 1 && std::uncaught_exceptions() == 0) FlushBuffer();
}

// Buffer[0] is reserved for the length byte, so BufferCount includes it: 200 data bytes give
// BufferCount 201, length byte 200, and 201 bytes written. A count of 1 means no data, so no
// zero-length sub-block is written, since a decoder would read it as the terminator.
void TGIFWriter::FlushBuffer() {
  if (BufferCount <= 1) return;
  Buffer[0] = uint8_t(BufferCount - 1);
  Stream.WriteBuffer(Buffer, size_t(BufferCount));
  BufferCount = 1;
}

// The output order is fixed: the code size byte, then every code through Writer, then the last
// partial sub-block and the 0 terminator. With no data, or a zero width or height, only the end
// code is sent.
void TGIFEncoder::Compress(TStream& stream, int bitsPerPixel, int maxColor, const uint8_t* data, bool interlace,
                           int height, int width) {
  // The minimum code size is at least 2, so a 1-bit frame is coded as 2 bits: clear code 4, end
  // code 5, first free code 6, and codes start 3 bits wide.
  BitsPerPixel = bitsPerPixel < 2 ? 2 : bitsPerPixel;
  MaxColor = maxColor;
  Data = data;
  Interlace = interlace;
  Height = height;
  Width = width;
  InitCodeSize = BitsPerPixel + 1;
  WriteByte(stream, uint8_t(BitsPerPixel));
  CodeSize = InitCodeSize;
  MaxCode = (1 << CodeSize) - 1;
  ClearCode = 1 << (InitCodeSize - 1);
  EOFCode = ClearCode + 1;
  BaseCode = ClearCode + 2;
  OutputBucket = 0;
  OutputBits = 0;
  // Interlaced frames are walked one row at a time, so PixelsLeft counts one row; otherwise it
  // counts the whole frame.
  PixelsLeft = Interlace ? Width : int64_t(Width) * Height;
  Row = 0;
  Pass = 0;
  Pixel = Data;
  Writer = std::make_unique<TGIFWriter>(stream);
  if (Data && Height >= 1 && Width >= 1) DoCompress();
  Output(EOFCode);
  Writer->FlushBuffer();
  // The explicit flush has already emptied the buffer, so the writer's destructor has nothing left
  // to write.
  Writer.reset();
  WriteByte(stream, 0);
}

// Codes are packed least significant bit first. With 3 bits pending and a 5-bit code, the code
// goes above those bits, one full byte is written, and nothing is left over. The end code also
// pushes out the last partial byte, padded with zeros.
void TGIFEncoder::Output(int code) {
  if (OutputBits > 0)
    OutputBucket = (uint32_t(code) << OutputBits) | (OutputBucket & ((1u << OutputBits) - 1));
  else
    OutputBucket = uint32_t(code);
  OutputBits += CodeSize;
  while (OutputBits >= 8) {
    Writer->Write(uint8_t(OutputBucket));
    OutputBucket >>= 8;
    OutputBits -= 8;
  }
  if (code == EOFCode) {
    while (OutputBits > 0) {
      Writer->Write(uint8_t(OutputBucket));
      OutputBucket >>= 8;
      OutputBits -= 8;
    }
    OutputBits = 0;
  }
}

void TGIFEncoder::Clear() {
  ClearFlag = true;
  Output(ClearCode);
}

// Interlaced rows follow the four passes. With Height 5 the order is rows 0, 4, 2, 1, 3; after row
// 3, Row becomes 5 in pass 3 and the frame ends.
bool TGIFEncoder::BumpPixel() {
  ++Pixel;
  if (--PixelsLeft > 0) return true;
  if (!Interlace) return false;
  static const int step[4] = {8, 8, 4, 2}, start[4] = {0, 4, 2, 1};
  PixelsLeft = Width;
  Row += step[Pass];
  while (Row >= Height && Pass < 3) {
    ++Pass;
    Row = start[Pass];
  }
  if (Row >= Height) return false;
  Pixel = Data + int64_t(Row) * Width;
  return true;
}

// Index p must lie below MaxColor; otherwise a GIFError is raised.
int TGIFEncoder::NextPixelChecked() {
  const int p = *Pixel;
  if (p >= MaxColor) GIFError(L"Color not in color table");
  return p;
}

// LZW ------------------------------------------------------------------------

void TLZWEncoder::ClearTable() { memset(HashTable.get(), 0xFF, kHashSize * sizeof(uint32_t)); }

// A slot holds the key in its upper 20 bits and the code in its low 12. Inserted codes stay below
// 4095, so a filled slot never equals the all-ones empty mark. Fewer than 4095 entries share 8009
// slots, so probing always reaches an empty slot.
int TLZWEncoder::Lookup(uint32_t key) const {
  uint32_t h = ((key >> 4) ^ key) % kHashSize;
  for (;;) {
    const uint32_t slot = HashTable[h];
    if (slot == 0xFFFFFFFFu) return -1;
    if ((slot >> 12) == key) return int(slot & 0xFFF);
    if (++h == kHashSize) h = 0;
  }
}

void TLZWEncoder::Insert(uint32_t key, int code) {
  uint32_t h = ((key >> 4) ^ key) % kHashSize;
  while (HashTable[h] != 0xFFFFFFFFu)
    if (++h == kHashSize) h = 0;
  HashTable[h] = (key << 12) | uint32_t(code);
}

// The code is written at the current width before the width grows. At 12 bits MaxCode becomes
// 4096, which FreeEntry never exceeds, so the width stops growing there. After a clear code the
// width drops back to InitCodeSize.
void TLZWEncoder::Output(int code) {
  TGIFEncoder::Output(code);
  if (FreeEntry > MaxCode || ClearFlag) {
    if (ClearFlag) {
      CodeSize = InitCodeSize;
      MaxCode = (1 << CodeSize) - 1;
      ClearFlag = false;
    } else {
      ++CodeSize;
      MaxCode = CodeSize == 12 ? 4096 : (1 << CodeSize) - 1;
    }
  }
}

void TLZWEncoder::Clear() {
  TGIFEncoder::Clear();
  ClearTable();
  FreeEntry = ClearCode + 2;
}

// The key is the current string's code shifted left 8, OR the next pixel. A hit extends the
// string. On a miss the string's code is sent, the pixel starts a new string, and the extended
// string gets FreeEntry; once FreeEntry reaches 4095, a clear code restarts the table instead.
void TLZWEncoder::DoCompress() {
  HashTable.reset(new uint32_t[kHashSize]);
  Clear();
  int prefix = NextPixelChecked();
  while (BumpPixel()) {
    const int p = NextPixelChecked();
    const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(p);
    const int code = Lookup(key);
    if (code >= 0) {
      prefix = code;
      continue;
    }
    Output(prefix);
    prefix = p;
    if (FreeEntry >= 4095) {
      Clear();
    } else {
      Insert(key, FreeEntry);
      ++FreeEntry;
    }
  }
  Output(prefix);
  HashTable.reset();
}

// Run-length -------------------------------------------------------------------

int ISqrt(int x) {
  // Newton's method starting from 2^k, where k is the number of base-4 digits of x, so the start
  // is at least the root. The next == r + 1 test stops the oscillation: for x = 8 the steps are 4,
  // 3, 2, then 3, so 2 is returned.
  if (x < 2) return x;
  int k = 0;
  for (int v = x; v > 0; v /= 4) ++k;
  int r = 1 << k;
  for (;;) {
    const int next = (x / r + r) / 2;
    if (next == r || next == r + 1) return r;
    r = next;
  }
}

// After a clear, successive codes can cover runs of 1, 2, 3 and so on, so repCodes codes cover
// perRep pixels. The rest needs the smallest n with n(n+1)/2 >= count. For count 7, ISqrt gives 2
// and n rises to 4, since 1+2+3 = 6 < 7.
int TriangleCount(int count, int repCodes) {
  const int perRep = repCodes * (repCodes + 1) / 2;
  int cost = 0;
  while (count >= perRep) {
    cost += repCodes;
    count -= perRep;
  }
  if (count > 0) {
    int n = ISqrt(count);
    while (n * (n + 1) >= 2 * count) --n;
    while (n * (n + 1) < 2 * count) ++n;
    cost += n;
  }
  return cost;
}

// The clear code is written at the width in use, and only then does the width return to
// InitCodeSize. OutCount restarts because the decoder's table is empty again.
void TRLEEncoder::Clear() {
  OutBump = OutBumpInit;
  OutClear = OutClearInit;
  OutCount = 0;
  RunTableMax = 0;
  TGIFEncoder::Clear();
  CodeSize = InitCodeSize;
}

// Follows the decoder's width growth. For 2 bits: clear code 4, width 3. After 3 codes the width
// becomes 4 and the next bump is at 11 codes, as the decoder's table reaches 8 and then 16 codes.
void TRLEEncoder::OutputPlain(int code) {
  ClearFlag = false;
  Output(code);
  ++OutCount;
  if (OutCount >= OutBump) {
    ++CodeSize;
    OutBump += 1 << (CodeSize - 1);
  }
  if (OutCount >= OutClear) Clear();
}

void TRLEEncoder::ResetOutClear() {
  OutClear = OutClearInit;
  if (OutCount >= OutClear) Clear();
}

// Each code sent after a clear defines BaseCode + n - 2 as a run of n of RunPixel. So the sequence
// is the pixel, then BaseCode (2), then BaseCode+1 (3), and so on. If a clear happens on the way,
// OutCount 0 restarts at a single pixel. Count 8 sends runs 1, 2, 3, 2: four codes.
void TRLEEncoder::FlushFromClear(int count) {
  MaxOutClear();
  RunTablePixel = RunPixel;
  int n = 1;
  while (count > 0) {
    if (n == 1) {
      RunTableMax = 1;
      OutputPlain(RunPixel);
      --count;
    } else if (count >= n) {
      RunTableMax = n;
      OutputPlain(BaseCode + n - 2);
      count -= n;
    } else {
      ++RunTableMax;
      OutputPlain(count == 1 ? RunPixel : BaseCode + count - 2);
      count = 0;
    }
    n = OutCount == 0 ? 1 : n + 1;
  }
  ResetOutClear();
}

// For count 10, a clear plus 4 codes costs 5, less than 10 plain codes. For count 3, it costs 1 +
// 2, which is not less, so three plain pixel codes are sent.
void TRLEEncoder::FlushClearOrRep(int count) {
  const int withClear = 1 + TriangleCount(count, MaxOutCodes);
  if (withClear < count) {
    Clear();
    FlushFromClear(count);
  } else {
    for (; count > 0; --count) OutputPlain(RunPixel);
  }
}

// With RunTableMax 4 and count 10: two codes of 4 plus one of 2 make 3 codes, while a clear would
// cost 5, so the table is used. If the codes would pass MaxOutCodes, the rest is costed as a clear
// plus a fresh series of runs.
void TRLEEncoder::FlushWithTable(int count) {
  int repMax = count / RunTableMax;
  int leftover = count % RunTableMax;
  int repLeft = leftover > 0 ? 1 : 0;
  if (OutCount + repMax + repLeft > MaxOutCodes) {
    repMax = MaxOutCodes - OutCount;
    leftover = count - repMax * RunTableMax;
    repLeft = 1 + TriangleCount(leftover, MaxOutCodes);
  }
  if (1 + TriangleCount(count, MaxOutCodes) < repMax + repLeft) {
    Clear();
    FlushFromClear(count);
    return;
  }
  MaxOutClear();
  for (; repMax > 0; --repMax) OutputPlain(BaseCode + RunTableMax - 2);
  if (leftover > 0) {
    if (ClearFlag)
      FlushFromClear(leftover);
    else
      OutputPlain(leftover == 1 ? RunPixel : BaseCode + leftover - 2);
  }
  ResetOutClear();
}

// A run code is usable only for runs of the same pixel whose codes the decoder already holds; runs
// of another pixel go through FlushClearOrRep.
void TRLEEncoder::Flush(int count) {
  if (count == 1)
    OutputPlain(RunPixel);
  else if (ClearFlag)
    FlushFromClear(count);
  else if (RunTableMax >= 2 && RunTablePixel == RunPixel)
    FlushWithTable(count);
  else
    FlushClearOrRep(count);
}

void TRLEEncoder::DoCompress() {
  OutBumpInit = ClearCode - 1;
  // Above 3 bits, the automatic clear comes one code before the first width increase. For 8 bits:
  // clear code 256, width grows after 255 codes, clear after 254.
  OutClearInit = BitsPerPixel > 3 ? OutBumpInit - 1 : 9;
  MaxOutCodes = 4095 - BaseCode;
  Clear();
  // -1 matches no pixel, so the first pixel always starts a new run.
  RunPixel = -1;
  int count = 0;
  do {
    const int p = NextPixelChecked();
    if (count > 0 && p != RunPixel) {
      Flush(count);
      count = 0;
    }
    if (p != RunPixel) {
      RunPixel = p;
      count = 1;
    } else {
      ++count;
    }
  } while (BumpPixel());
  Flush(count);
}

// The frame's encoding -------------------------------------------------------

void TGIFSubImage::Compress(TStream& stream) {
  int bits, maxColor;
  // A local table limits indices to its Count. With the global table, any index below the padded
  // power-of-two size is accepted.
  if (ColorMap.Count == 0) {
    // Frames without a table of their own use the global one; its size is
    // what the header announces.
    bits = Image && Image->Header.ColorMap.Count > 0 ? Image->Header.ColorMap.BitsPerPixel()
                                                     : (Image ? Image->BitsPerPixel() : 8);
    maxColor = 1 << bits;
  } else {
    bits = ColorMap.BitsPerPixel();
    maxColor = ColorMap.Count;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  if (Image && Image->EncoderKind == EncoderRLE)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->Compress(stream, bits, maxColor, Data.get(), Interlaced(), Height(), Width());
}
