// The LZW decoder of a frame's image data: codes packed least significant
// bit first into data sub-blocks, 12 bits at most, clear and end codes, a
// deferred clear accepted. Damaged data ends the frame with a warning; the
// pixels it does not reach keep the fill value.
#include <cstring>

#include "formats/gif/GIFImage.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;

// Results of ReadLZWByte besides pixel values.
constexpr int kNoData = -1;   // data exhausted
constexpr int kEndCode = -2;  // the end code was read
constexpr int kCorrupt = -3;  // a code that cannot be in the table

class TLZWDecoder {
 public:
  TLZWDecoder(TStream& stream, TGIFSubImage& frame) : stream_(stream), frame_(frame), size_(stream.Size()) {}

  // Decodes into the frame's pixels (already filled with the fill value).
  void Run(int minCodeSize);

 private:
  int GetCode();
  bool NextDataByte(uint8_t& b);
  int ReadLZWByte();
  void Reset();
  int NextPixel() { return sp_ > 0 ? stack_[--sp_] : ReadLZWByte(); }

  TStream& stream_;
  TGIFSubImage& frame_;
  const int64_t size_;

  int minCodeSize_ = 0, codeSize_ = 0, clearCode_ = 0, endCode_ = 0, freeCode_ = 0, maxCode_ = 0;
  int firstCode_ = 0, oldCode_ = 0;
  bool first_ = true, done_ = false, zeroBlock_ = false;
  // The stream ended inside a sub-block; nothing more can be read.
  bool cut_ = false;

  // Bit reader over the data sub-blocks.
  uint8_t block_[256];
  int blockPos_ = 0, blockLen_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;

  uint16_t prefix_[kTableSize];
  uint16_t suffix_[kTableSize];
  uint16_t stack_[kStackSize];
  int sp_ = 0;
};

// The next byte of the data sub-blocks; false at the block terminator or the
// end of the stream.
bool TLZWDecoder::NextDataByte(uint8_t& b) {
  if (blockPos_ >= blockLen_) {
    if (done_) return false;
    uint8_t len = 0;
    if (!TryReadByte(stream_, len)) {
      done_ = true;
      return false;
    }
    if (len == 0) {
      zeroBlock_ = done_ = true;
      return false;
    }
    const int64_t left = size_ - stream_.Position();
    int n = len;
    if (n > left) {
      frame_.Warning(1, L"Premature end of data");
      n = int(left < 0 ? 0 : left);
      cut_ = true;
    }
    if (n > 0) ReadCheck(stream_, block_, size_t(n));
    blockPos_ = 0;
    blockLen_ = n;
    if (n == 0 || cut_) done_ = true;
    if (n == 0) return false;
  }
  b = block_[blockPos_++];
  return true;
}

int TLZWDecoder::GetCode() {
  if (first_) {
    // Decoding begins as if the data started with a clear code.
    first_ = false;
    return clearCode_;
  }
  while (bitCount_ < codeSize_) {
    uint8_t b = 0;
    if (!NextDataByte(b)) {
      // Data that ended (its terminator, or a cut sub-block) under-runs when
      // its bits are used up; a few bits too short for a code end it quietly,
      // as does a file that ends where a sub-block would begin.
      if ((zeroBlock_ || cut_) && bitCount_ == 0) frame_.Warning(1, L"Decoder bit buffer under-run");
      return kNoData;
    }
    bits_ |= uint32_t(b) << bitCount_;
    bitCount_ += 8;
  }
  const int code = int(bits_ & ((1u << codeSize_) - 1));
  bits_ >>= codeSize_;
  bitCount_ -= codeSize_;
  return code;
}

void TLZWDecoder::Reset() {
  for (int i = 0; i < kTableSize; ++i) {
    prefix_[i] = 0;
    suffix_[i] = uint16_t(i < clearCode_ ? i : 0);
  }
  codeSize_ = minCodeSize_ + 1;
  maxCode_ = 2 * clearCode_;
  freeCode_ = clearCode_ + 2;
  sp_ = 0;
}

int TLZWDecoder::ReadLZWByte() {
  int code = GetCode();
  if (code < 0) return code;
  if (code == clearCode_) {
    Reset();
    do {
      code = GetCode();
    } while (code == clearCode_);
    if (code < 0) return code;
    if (code == endCode_) return kEndCode;  // nothing after the clear: the frame ends
    if (code >= freeCode_) return kCorrupt;
    firstCode_ = oldCode_ = code;
    return code;
  }
  if (code == endCode_) return kEndCode;
  const int inCode = code;
  if (code >= freeCode_) {
    // Only the next free code can be used before it is defined.
    if (code > freeCode_ || freeCode_ >= kTableSize) return kCorrupt;
    stack_[sp_++] = uint16_t(firstCode_);
    code = oldCode_;
  }
  // Every entry refers to an older one, so the chain ends; the bound guards
  // the stack all the same.
  while (code >= clearCode_) {
    if (sp_ >= kStackSize - 1 || code == endCode_) return kCorrupt;
    stack_[sp_++] = suffix_[code];
    code = prefix_[code];
  }
  firstCode_ = suffix_[code];
  stack_[sp_++] = uint16_t(firstCode_);
  if (freeCode_ < kTableSize) {
    prefix_[freeCode_] = uint16_t(oldCode_);
    suffix_[freeCode_] = uint16_t(firstCode_);
    ++freeCode_;
    if (freeCode_ >= maxCode_ && maxCode_ < kTableSize) {
      maxCode_ *= 2;
      ++codeSize_;
    }
  }
  oldCode_ = inCode;
  return stack_[--sp_];
}

void TLZWDecoder::Run(int minCodeSize) {
  minCodeSize_ = minCodeSize;
  clearCode_ = 1 << minCodeSize;
  endCode_ = clearCode_ + 1;
  codeSize_ = minCodeSize + 1;
  maxCode_ = 2 * clearCode_;
  freeCode_ = clearCode_ + 2;

  const int width = frame_.Width(), height = frame_.Height();
  uint8_t* data = frame_.Data.get();
  int last = 0;
  if (data) {
    auto fillRow = [&](uint8_t* row) {
      for (int x = 0; x < width; ++x) {
        const int v = NextPixel();
        if (v < 0) return v;
        row[x] = uint8_t(v);
      }
      return 0;
    };
    if (!frame_.Interlaced()) {
      for (int y = 0; y < height && last >= 0; ++y) last = fillRow(data + int64_t(y) * width);
    } else {
      // Rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then 1, 3, 5 ...
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4 && last >= 0; ++pass)
        for (int y = start[pass]; y < height && last >= 0; y += step[pass]) last = fillRow(data + int64_t(y) * width);
    }
  }
  // In a well-formed file the end code follows the last pixel.
  if (last >= 0) last = NextPixel();
  if (last == kCorrupt) frame_.Warning(1, L"Corrupt image data");
  // Whatever is left of the data sub-blocks is skipped, so that the next block
  // is read where it starts.
  if (!done_) SkipBlocks(stream_);
}

}  // namespace

void TGIFSubImage::Decompress(TStream& stream) {
  NewImage();
  if (Data) {
    const uint8_t fill =
        (Transparent && GraphicControlExtension) ? GraphicControlExtension->TransparentColorIndex() : 0;
    memset(Data.get(), fill, size_t(DataSize));
  }
  uint8_t minCodeSize = 0;
  if (!TryReadByte(stream, minCodeSize)) return;
  if (minCodeSize < 1 || minCodeSize > 11) {
    // No table could hold the clear and end codes and new entries: the
    // frame's data is skipped and the fill value stays.
    Warning(1, L"Invalid LZW code size");
    SkipBlocks(stream);
    return;
  }
  auto decoder = std::make_unique<TLZWDecoder>(stream, *this);
  decoder->Run(minCodeSize);
}
