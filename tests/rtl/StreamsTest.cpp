/*
 * Checks the stream classes and the UTF-8 helpers. ReadBuffer throws EReadError unless the whole
 * count is there, and a memory stream written past its end grows with zeros. A file stream's bytes
 * come back through LoadFromFile, a missing folder raises EFOpenError, and Japanese text survives
 * a round trip through UTF-8.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "lib/rtl/Classes.h"

TEST(Streams, ReadBufferIsExact) {
  TMemoryStream m;
  const char data[] = "abcdef";
  m.WriteBuffer(data, 6);
  m.SetPosition(0);
  char buf[8] = {};
  m.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // Only two bytes remain after position 4, so asking for three fails instead of giving a short
  // read.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  try {
    m.SetPosition(5);
    m.ReadBuffer(buf, 2);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), L"Stream read error");
  }
  m.ReadBuffer(buf, 0);  // a zero count reads nothing and never fails
}

TEST(Streams, MemoryWritePastEndFillsZeros) {
  TMemoryStream m;
  m.SetPosition(3);
  uint8_t b = 7;
  m.WriteBuffer(&b, 1);
  ASSERT_EQ(m.Size(), 4);
  EXPECT_EQ(0, std::memcmp(m.Memory(), "\0\0\0\7", 4));
}

TEST(Streams, FileRoundTripAndOpenError) {
  std::wstring name = L"rv_stream_test.bin";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("hello", 5);
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  ASSERT_EQ(m.Size(), 5);
  EXPECT_EQ(0, std::memcmp(m.Memory(), "hello", 5));
  EXPECT_TRUE(rtl::RemoveFile(name));
  EXPECT_THROW(TFileStream(L"no/such/dir/file.bin", fmOpenRead), EFOpenError);
}

TEST(Strings, Utf8RoundTripOfJapanese) {
  std::wstring w = L"\u30ad\u30e3\u30d7\u30c1\u30e3 Ravelin";
  EXPECT_EQ(rtl::Utf8ToWide(rtl::WideToUtf8(w)), w);
  EXPECT_EQ(rtl::WideToUtf8(L"\u3042"), "\xe3\x81\x82");
}
