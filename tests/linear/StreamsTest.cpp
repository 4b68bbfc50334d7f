// The library's streams, record list and helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "LinearTestUtil.h"
#include "formats/linear/DynamicLists.h"
#include "formats/linear/FileUtils.h"
#include "formats/linear/MathUtils.h"

using namespace linear;
using namespace lineartest;

namespace {

TEST(BufferedStream, ShortReadDeliversWhatCameAndRaisesWhileChecked) {
  // 4 bytes left in the 65536-byte buffer and 3 in the file; a read of 10.
  Bytes data(65536 + 3);
  // Each byte is i * 7 modulo 256, so the memcmp at the end can tell whether the seven tail bytes
  // landed in the right order.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  // Both modes run on a fresh stream; with the check on the read raises, yet the bytes that did
  // arrive must already be in out, as the memcmp after the branch shows.
  for (bool check : {true, false}) {
    auto m = MemoryOf(data);
    THostFilterStream host(*m);
    // The arguments are read buffer size, inner stream and write buffer size; here -1 gives the
    // 65536-byte read buffer the comment above counts on, and 0 gives no write buffer.
    TBufferedStream buf(-1, &host, 0);
    buf.SetShortReadCheck(check);
    Bytes first(65532);
    ASSERT_EQ(buf.Read(first.data(), first.size()), first.size());
    // 7 is the 4 bytes still buffered plus the 3 the file holds past the buffer.
    EXPECT_EQ(buf.BytesLeft(), 7);
    uint8_t out[10] = {};
    if (check) {
      EXPECT_EQ(MessageOf([&] { buf.Read(out, 10); }), L"Read less than expected");
    } else {
      EXPECT_EQ(buf.Read(out, 10), 7u);
    }
    EXPECT_EQ(0, std::memcmp(out, data.data() + 65532, 7));
  }
}

TEST(BufferedStream, BufferSizes) {
  auto m = MemoryOf(Bytes{1, 2, 3});
  THostFilterStream host(*m);
  // A one-byte read buffer is refused with this message, and a one-byte write buffer raises
  // EStreamCreate.
  EXPECT_EQ(MessageOf([&] { TBufferedStream b(1, &host, 0); }), L"Invalid buffer size");
  EXPECT_THROW(TBufferedStream(0, &host, 1), EStreamCreate);
  // No read buffer: straight from the inner stream, which keeps its check.
  TBufferedStream b(0, &host, 0);
  uint8_t out[2];
  EXPECT_EQ(b.Read(out, 2), 2u);
  // The inner stream moved by exactly 2, so nothing was read ahead.
  EXPECT_EQ(host.GetPosition(), 2);
  // Unlike the buffered case below, the inner stream's own short-read check stays on.
  EXPECT_TRUE(host.ShortReadCheck);
}

TEST(BufferedStream, ReadsAcrossRefillsAndLargeReads) {
  Bytes data(300000);
  std::mt19937 r(5);
  for (auto& b : data) b = uint8_t(r());
  auto m = MemoryOf(data);
  THostFilterStream host(*m);
  {
    TBufferedStream buf(100, &host, 0);
    EXPECT_FALSE(host.ShortReadCheck);  // the buffer checks instead
    Bytes got;
    // Piece sizes fall below, at and above the 100-byte buffer, so reads are served from it, cross
    // a refill and exceed it many times over.
    const size_t pieces[] = {1, 99, 2, 150, 100, 1000, 7};
    size_t at = 0;
    while (at < data.size()) {
      for (size_t p : pieces) {
        // The last piece is clipped to what remains, since a read past the end would raise under
        // the buffer's check.
        const size_t n = std::min(p, data.size() - at);
        Bytes piece(n);
        ASSERT_EQ(buf.Read(piece.data(), n), n);
        got.insert(got.end(), piece.begin(), piece.end());
        at += n;
      }
    }
    EXPECT_EQ(got, data);
    EXPECT_TRUE(buf.EndOfStream());
  }
  EXPECT_TRUE(host.ShortReadCheck);  // restored when the buffer is freed
}

TEST(BufferedStream, WritesThroughTheBufferInOrder) {
  TMemoryStream m;
  THostFilterStream host(m);
  Bytes expect;
  {
    // A 64-byte write buffer and no read buffer; pieces of 0 to 149 bytes give empty writes,
    // writes that fit and writes larger than the buffer.
    TBufferedStream buf(0, &host, 64);
    std::mt19937 r(9);
    for (int i = 0; i < 200; ++i) {
      Bytes piece(r() % 150);
      for (auto& b : piece) b = uint8_t(r());
      buf.Write(piece.data(), piece.size());
      expect.insert(expect.end(), piece.begin(), piece.end());
    }
    // Flush pushes what is still buffered to the inner stream; the bytes are compared only after
    // the buffer is gone.
    buf.Flush();
  }
  EXPECT_EQ(BytesOf(m), expect);
}

// An inner stream that takes fewer bytes than it is given, without raising.
class TShortWriter : public TBaseStream {
 public:
  TShortWriter() {
    CanWrite = true;
    ShortReadCheck = false;
  }
  // Takes half of each count: 10 gives 5, and 3 gives 1.
  size_t Write(const void*, size_t count) override { return count / 2; }
  size_t Read(void*, size_t) override { return 0; }
  int64_t BytesLeft() override { return 0; }
};

TEST(BufferedStream, ShortInnerWriteRaises) {
  TShortWriter inner;
  TBufferedStream direct(0, &inner, 0);
  uint8_t bytes[10] = {};
  // Without a write buffer the short inner write raises at once.
  EXPECT_EQ(MessageOf([&] { direct.Write(bytes, 10); }), L"Error writing to stream");
  TBufferedStream buffered(0, &inner, 4);
  // Three bytes fit the 4-byte buffer, so nothing reaches the inner stream yet and the error waits
  // for Flush.
  buffered.Write(bytes, 3);
  EXPECT_EQ(MessageOf([&] { buffered.Flush(); }), L"Error writing to stream");
}

TEST(Streams, CopyCountStopsAtTheEndAndSkipsWithoutDestination) {
  Bytes data(10000, 7);
  auto m = MemoryOf(data);
  THostFilterStream src(*m);
  // With no destination the 5000 bytes are read and dropped, which leaves the source at its
  // middle.
  EXPECT_EQ(CopyCount(src, nullptr, 5000), 5000);
  TMemoryStream out;
  THostFilterStream dst(out);
  // Without this, asking for 1000000 bytes would raise at the end instead of returning the 5000
  // that remain.
  src.SetShortReadCheck(false);
  EXPECT_EQ(CopyCount(src, &dst, 1000000), 5000);
  EXPECT_EQ(out.Size(), 5000);
}

TEST(FileStream, ModesAndErrors) {
  EXPECT_EQ(MessageOf([] { linear::TFileStream f(L"x.bin", fsShareRead); }),
            L"Either read, write or full access must be specified in call to CreateFile");
  // A temporary file's name with a suffix added, expected to name no existing file.
  const std::wstring missing = CreateTempFile(L"tmp") + L".none";
  const std::wstring msg = MessageOf([&] { linear::TFileStream f(missing, fsRead); });
  // Only the prefix is compared, because the system's text after the dash varies; rfind at
  // position 0 returns 0 only on a prefix match.
  EXPECT_EQ(msg.rfind(L"Error opening \"" + missing + L"\" - ", 0), 0u) << rtl::WideToUtf8(msg);

  const std::wstring name = CreateTempFile(L"bin");
  {
    linear::TFileStream f(name, fsRead | fsWrite | fsCreateAlways);
    const char text[] = "abcdef";
    f.Write(text, 6);
    EXPECT_EQ(f.GetSize(), 6);
    f.SetPosition(2);
    EXPECT_EQ(f.BytesLeft(), 4);
    // Truncate cuts the file at the current position, 2.
    f.Truncate();
    EXPECT_EQ(f.GetSize(), 2);
    char buf[4];
    f.SetPosition(0);
    // Two bytes remain against a read of 4, and the file stream checks short reads.
    EXPECT_EQ(MessageOf([&] { f.Read(buf, 4); }), L"Read less than expected");
  }
  // A new file is never made over an existing one.
  EXPECT_THROW(linear::TFileStream(name, fsWrite | fsCreateNew), EInOutError);
  {
    linear::TFileStream f(name, fsRead);
    // CloseAndDelete removes the file from inside the stream; FileExists below confirms it.
    f.CloseAndDelete();
  }
  EXPECT_FALSE(rtl::FileExists(name));
}

TEST(DynamicList, GrowthByDelta) {
  struct Case {
    int32_t delta;
    std::vector<int32_t> capacities;  // after 1, 17/11, ... records
  };
  void* items = nullptr;
  {
    // Records of 4 bytes; the list writes its block's address into items and keeps it current as
    // the block moves.
    TDynamicList l(4, &items);
    std::vector<int32_t> seen;
    for (int i = 0; i < 40; ++i) {
      l.Add();
      if (seen.empty() || seen.back() != l.Capacity()) seen.push_back(l.Capacity());
    }
    // Default growth from zero is 16, then doubling, which 40 records take to 64.
    EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 64}));
    EXPECT_EQ(items, l.Data());
  }
  // Destroying the list frees its block and sets the caller's pointer back to null.
  EXPECT_EQ(items, nullptr);
  {
    TDynamicList l(4, &items);
    l.Delta = 10;
    std::vector<int32_t> seen;
    for (int i = 0; i < 25; ++i) {
      l.Add();
      if (seen.empty() || seen.back() != l.Capacity()) seen.push_back(l.Capacity());
    }
    // A positive Delta grows by that fixed step instead.
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
  }
  {
    // A negative delta at capacity 0 still makes room (ASan sees every write).
    TDynamicList l(8, &items);
    l.Delta = -3;
    for (int i = 0; i < 20; ++i) {
      const int32_t at = l.Add();
      // Each new record is written in full, so a block smaller than Count records would show as an
      // overflow.
      std::memset(static_cast<uint8_t*>(items) + at * 8, 0xAB, 8);
    }
    EXPECT_EQ(l.Count(), 20);
    EXPECT_GE(l.Capacity(), 20);
  }
}

TEST(DynamicList, DeleteStreamAndAssign) {
  int32_t* items = nullptr;
  TDynamicList l(4, reinterpret_cast<void**>(&items));
  for (int i = 0; i < 5; ++i) {
    const int32_t at = l.Add();  // may move the block
    // items is read only after Add, which may have moved the block and updated the pointer.
    items[at] = i * 10;
  }
  // Later records shift down, leaving 0, 20, 30, 40.
  l.Delete(1);
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(items[1], 20);
  EXPECT_EQ(items[3], 40);
  TMemoryStream m;
  THostFilterStream s(m);
  l.SaveToStream(s);
  // A 4-byte count, then the four 4-byte records.
  EXPECT_EQ(m.Size(), 4 + 16);
  int32_t* other = nullptr;
  TDynamicList copy(4, reinterpret_cast<void**>(&other));
  s.SetPosition(0);
  copy.LoadFromStream(s);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(other[2], 30);
  // Fewer than 4 bytes: an empty list, silently.
  auto tiny = MemoryOf(Bytes{1, 0});
  THostFilterStream ts(*tiny);
  // Loading replaces the four records copy already held.
  copy.LoadFromStream(ts);
  EXPECT_EQ(copy.Count(), 0);
  int32_t* third = nullptr;
  TDynamicList assigned(4, reinterpret_cast<void**>(&third));
  // Assign copies the records into the target's own block: 0, 20, 30, 40.
  assigned.Assign(l);
  ASSERT_EQ(assigned.Count(), 4);
  EXPECT_EQ(third[0], 0);
  EXPECT_EQ(third[3], 40);
  // A list claiming more records than the data holds is refused.
  auto lying = MemoryOf(Bytes{0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3, 4});
  THostFilterStream ls(*lying);
  EXPECT_THROW(copy.LoadFromStream(ls), EInOutError);
}

TEST(Helpers, FindPairBackslashClampAlign) {
  const char text[] = "ab*.x";
  // The key packs the first character in its low byte and the second in its high byte, so this
  // seeks "*." and finds it at index 2.
  EXPECT_EQ(FindPair(uint16_t('*' | '.' << 8), 5, 0, text), 2);
  // A search from 3 starts past that pair, and a start at the length finds nothing.
  EXPECT_EQ(FindPair(uint16_t('*' | '.' << 8), 5, 3, text), -1);
  EXPECT_EQ(FindPair(uint16_t('x' | 'x' << 8), 5, 5, text), -1);
  // A pair ending on the last character still counts.
  EXPECT_EQ(FindPair(uint16_t('.' | 'x' << 8), 5, 0, text), 3);
  // A forward slash already counts as a trailing separator, and an empty path stays empty.
  EXPECT_EQ(IncludeTrailingBackslash(L"C:/dir/"), L"C:/dir/");
  EXPECT_EQ(IncludeTrailingBackslash(L""), L"");
  EXPECT_EQ(IncludeTrailingBackslash(L"C:\\dir"), L"C:\\dir\\");
  EXPECT_EQ(Clamp(5, 1, 3), 3);
  EXPECT_EQ(Clamp(-5, 1, 3), 1);
  // Align4 rounds up to a multiple of 4.
  EXPECT_EQ(Align4(5), 8);
  EXPECT_EQ(Align4(8), 8);
}

TEST(AssignObject, UnknownPairsRaiseInsteadOfLooping) {
  TAssignObject a, b;
  // The base classes raise with these texts instead of calling back and forth without end.
  EXPECT_EQ(MessageOf([&] { a.Assign(b); }), L"Cannot assign TAssignObject to TAssignObject");
  TStreamClass s;
  TMemoryStream m;
  THostFilterStream hs(m);
  EXPECT_EQ(MessageOf([&] { s.SaveToStream(hs); }), L"TStreamClass.SaveToStream not implemented");
  EXPECT_EQ(MessageOf([&] { s.LoadFromStream(hs); }), L"TStreamClass.LoadFromStream not implemented");
}

}  // namespace
