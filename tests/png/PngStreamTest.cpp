/*
 * Exercises the library's buffered reader, THvlCustomReadStream, and the SFunc helpers.
 * StrictStream stands in for a non-memory source, so the reader has to use its own buffer. It logs
 * each requested count and throws on any read past the end, so the tests can check how refills and
 * direct reads are sized. Other tests cover zero and negative counts, short reads at the end and
 * the MacBinary header skip. The last test checks grey palettes, nearest-index lookup and scanline
 * padding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PngTestUtil.h"
#include "formats/png/SFunc.h"

using namespace hvl;

namespace {

// A stream over bytes that is not a memory stream (so the reader buffers), logs
// each read and fails any read that asks for more than remains.
class StrictStream : public TStream {
 public:
  explicit StrictStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  size_t Read(void* buffer, size_t count) override {
    reads.push_back(count);
    // Any request for more than remains throws here, so the reader must shrink its last refill to
    // what is left.
    if (pos_ + int64_t(count) > int64_t(data_.size())) throw EReadError(L"read past the end");
    std::memcpy(buffer, data_.data() + pos_, count);
    pos_ += int64_t(count);
    return count;
  }
  size_t Write(const void*, size_t) override { return 0; }
  // The new position is the origin's base (0, the current position or the size) plus the offset.
  // It is not bounds-checked; a later Read does the checking.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    pos_ = (origin == TSeekOrigin::soBeginning ? 0
            : origin == TSeekOrigin::soCurrent ? pos_
                                               : int64_t(data_.size())) +
           offset;
    return pos_;
  }
  std::vector<size_t> reads;

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Each 256-byte block is offset by i >> 8, so block n+1 does not repeat block n. For example, byte
// 256 is 256*7 + 1 = 1793, which is 1 modulo 256, while byte 0 is 0.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + (i >> 8));
  return v;
}

}  // namespace

// A 65,546-byte source is one full 65,536-byte buffer plus 10 bytes. Once ReadLong has refilled,
// the StrictStream throw fails the test unless the refill asks for exactly 10 bytes.
TEST(HvlStream, RefillNearTheEndAsksOnlyForWhatRemains) {
  // 65,546 bytes: after 65,534 single bytes a long read keeps 2 bytes and refills.
  auto data = Counting(65546);
  StrictStream s(data);
  THvlCustomReadStream r;
  r.BeginRead(s, 0);
  for (int i = 0; i < 65534; ++i) ASSERT_EQ(r.ReadByte(), data[i]);
  // ReadLong is big-endian: the byte at 65534 lands in the top 8 bits.
  const uint32_t expect =
      uint32_t(data[65534]) << 24 | uint32_t(data[65535]) << 16 | uint32_t(data[65536]) << 8 | data[65537];
  EXPECT_EQ(r.ReadLong(), expect);
  uint8_t rest[8];
  r.ReadBuffer(rest, 8);
  // All 65,546 bytes have now been used, but EndOfData is set only by the next read that falls
  // short.
  EXPECT_FALSE(r.EndOfData);
  EXPECT_EQ(0, std::memcmp(rest, data.data() + 65538, 8));
  EXPECT_EQ(r.ReadByte(), 0);
  EXPECT_TRUE(r.EndOfData);
}

// Three source reads are expected. The first is a 65,536-byte fill that serves the first
// ReadBuffer. The 200,000-byte request then reads 134,464 bytes straight into the target and one
// more 65,536-byte buffer fill for the rest. That is 65,536 + 134,464 + 65,536 = 265,536 bytes,
// which equals Position.
TEST(HvlStream, LongReadGoesDirectThenThroughTheBuffer) {
  auto data = Counting(300000);
  StrictStream s(data);
  THvlCustomReadStream r;
  r.BeginRead(s, 0);
  std::vector<uint8_t> first(65536), big(200000);
  r.ReadBuffer(first.data(), 65536);
  r.ReadBuffer(big.data(), 200000);
  EXPECT_EQ(0, std::memcmp(big.data(), data.data() + 65536, 200000));
  ASSERT_EQ(s.reads.size(), 3u);
  EXPECT_EQ(s.reads[1], 134464u);
  EXPECT_EQ(s.reads[2], 65536u);
  EXPECT_EQ(r.Position, 265536);
}

// The source here is a memory stream. Zero counts leave Stop unset, and negative counts throw
// EReadError.
TEST(HvlStream, ZeroCountsDoNothingNegativeSkipFailsShortReadStops) {
  auto data = Counting(10);
  TMemoryStream m;
  m.WriteBuffer(data.data(), data.size());
  m.SetPosition(0);
  THvlCustomReadStream r;
  r.BeginRead(m, 0);
  uint8_t b[4];
  r.ReadBuffer(b, 0);
  r.Skip(0);
  EXPECT_FALSE(r.Stop);
  EXPECT_EQ(r.ReadByte(), data[0]);
  EXPECT_THROW(r.Skip(-1), EReadError);
  EXPECT_THROW(r.ReadBuffer(b, -4), EReadError);
  r.Skip(6);
  EXPECT_EQ(r.Position, 7);
  // Only 3 bytes remain after position 7, so the 4-byte read yields 0 and sets EndOfData. Position
  // stays at 7, and EndRead leaves the memory stream there too.
  EXPECT_EQ(r.ReadLong(), 0u);  // 4 bytes asked, 3 remain
  EXPECT_TRUE(r.EndOfData);
  EXPECT_EQ(r.Position, 7);
  EXPECT_EQ(r.ReadByte(), 0);
  r.EndRead();
  EXPECT_EQ(m.Position(), 7);
}

// The header is expected to be detected and skipped only when the data is longer than 128 bytes.
// In that case the readable data starts at offset 128.
TEST(HvlStream, MacBinaryHeaderIsSkippedOnlyBeyond128Bytes) {
  for (size_t size : {128u, 129u, 70000u}) {
    auto data = Counting(size);
    data[0] = 0, data[74] = 0;
    StrictStream s(data);
    THvlCustomReadStream r;
    r.CheckMacBinary = true;
    r.BeginRead(s, 0);
    EXPECT_EQ(r.MacBinary, size > 128) << size;
    if (size > 128) {
      std::vector<uint8_t> all(size - 128);
      r.ReadBuffer(all.data(), int64_t(all.size()));
      EXPECT_EQ(0, std::memcmp(all.data(), data.data() + 128, all.size())) << size;
    } else {
      // With 128 bytes nothing is skipped, so the first byte is data[0], which was set to 0 above.
      EXPECT_EQ(r.ReadByte(), 0);
    }
  }
}

// A 2-bit ramp has 4 entries, 0, 85, 170 and 255, so entry 1 is 85. Between entries 10 and 30, the
// value 20 is a tie and gives index 0. A count of 0 also gives 0. Scanlines round up to 4 bytes: 3
// pixels at 24 bits is 9 bytes, padded to 12. 9 pixels at 1 bit is 2 bytes, padded to 4.
TEST(SFunc, GreyRampsAndNearestIndex) {
  RGBQUAD q[256];
  ASSERT_EQ(MakeGrayPalette(q, 2), 4);
  EXPECT_EQ(q[1].rgbRed, 85);
  EXPECT_EQ(q[3].rgbBlue, 255);
  ASSERT_EQ(MakeGrayPalette(q, 8), 256);
  EXPECT_EQ(q[200].rgbGreen, 200);
  RGBQUAD two[2] = {{10, 0, 0, 0}, {30, 0, 0, 0}};
  EXPECT_EQ(NearestPaletteIndex(two, 20, 2), 0);
  EXPECT_EQ(NearestPaletteIndex(two, 30, 2), 1);
  EXPECT_EQ(NearestPaletteIndex(two, 30, 0), 0);
  EXPECT_EQ(BytesPerScanline(3, 24), 12);
  EXPECT_EQ(BytesPerScanline(9, 1), 4);
}
