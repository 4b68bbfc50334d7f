// The GIF objects, blocks, LZW decoder and encoders on hand-made bytes.
#include <gtest/gtest.h>

#include <chrono>

#include "GifTestUtil.h"
#include "formats/gif/GIFEncoder.h"

using namespace giftest;

namespace {

Bytes Encode(const std::vector<uint8_t>& pixels, int width, int height, int bits, int maxColor, bool interlace,
             bool rle) {
  TMemoryStream s;
  std::unique_ptr<TGIFEncoder> e;
  if (rle)
    e = std::make_unique<TRLEEncoder>();
  else
    e = std::make_unique<TLZWEncoder>();
  e->Compress(s, bits, maxColor, pixels.data(), interlace, height, width);
  return Bytes(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

std::vector<int> CodesOf(const Bytes& data) {
  size_t pos = 1;
  return UnpackCodes(JoinSubBlocks(data, pos), uint8_t(data[0]));
}

}  // namespace

// The picture of one pixel: code size 2, clear 4, pixel 0, end 5 at 3 bits.
TEST(GifEncoder, OnePixelIsExactBytes) {
  const Bytes lzw = Encode({0}, 1, 1, 1, 2, false, false);
  EXPECT_EQ(lzw, Bytes("\x02\x02\x44\x01\x00", 5));
  const Bytes rle = Encode({0}, 1, 1, 1, 2, false, true);
  EXPECT_EQ(rle, Bytes("\x02\x02\x44\x01\x00", 5));
  // Without pixels: the code size, one end code and the terminator.
  const Bytes empty = Encode({}, 0, 0, 8, 256, false, false);
  EXPECT_EQ(empty, Bytes("\x08\x02\x01\x01\x00", 5));
}

TEST(GifEncoder, CodeSizesAndColourCheck) {
  // 1- and 2-bit frames use minimum code size 2, an 8-bit frame 8.
  EXPECT_EQ(Encode({1, 0}, 2, 1, 1, 2, false, false)[0], 2);
  EXPECT_EQ(Encode({3, 0}, 2, 1, 2, 4, false, false)[0], 2);
  EXPECT_EQ(Encode({200, 0}, 2, 1, 8, 256, false, false)[0], 8);
  for (bool rle : {false, true}) {
    try {
      Encode({0, 1, 5}, 3, 1, 3, 5, false, rle);
      ADD_FAILURE() << "index equal to the colour count accepted";
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), L"Color not in color table");
    }
  }
}

TEST(GifEncoder, LzwClearsAtFullTableAndNever4095) {
  std::vector<uint8_t> px(size_t(2000) * 2000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7 + i / 13) % 256);
  const std::vector<int> codes = CodesOf(Encode(px, 2000, 2000, 8, 256, false, false));
  int clears = 0, maxCode = 0;
  for (int c : codes) clears += c == 256, maxCode = std::max(maxCode, c);
  EXPECT_GT(clears, 10);
  EXPECT_LE(maxCode, 4094);
  EXPECT_EQ(codes.front(), 256);
  EXPECT_EQ(codes.back(), 257);
}

TEST(GifEncoder, RleRunAfterStartAndClearSpacing) {
  // A run of 10 after the start: runs of 1, 2, 3, 4 (pixel, Base, Base+1, Base+2).
  std::vector<int> codes = CodesOf(Encode(std::vector<uint8_t>(10, 7), 10, 1, 8, 256, false, true));
  EXPECT_EQ(codes, (std::vector<int>{256, 7, 258, 259, 260, 257}));
  // Single pixels of an 8-bit frame: a clear after every 254 codes, so 9-bit codes throughout.
  std::vector<uint8_t> px(2000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 2 ? 3 : 9);
  codes = CodesOf(Encode(px, 2000, 1, 8, 256, false, true));
  std::vector<size_t> clearAt;
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == 256) clearAt.push_back(i);
  ASSERT_GE(clearAt.size(), 3u);
  EXPECT_EQ(clearAt[1] - clearAt[0], 255u);
  // With 2 bits per pixel: a clear after every 9 codes.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 2 ? 1 : 2);
  codes = CodesOf(Encode(px, 2000, 1, 2, 4, false, true));
  clearAt.clear();
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == 4) clearAt.push_back(i);
  ASSERT_GE(clearAt.size(), 3u);
  EXPECT_EQ(clearAt[1] - clearAt[0], 10u);
}

// Round trips through our own decoder over a table of shapes, depths, kinds.
TEST(GifEncoder, RoundTripTable) {
  struct Case {
    int w, h, bits, kind;
  } cases[] = {{1, 1, 1, 0},     {3, 5, 2, 0},     {17, 9, 3, 1},   {63, 31, 4, 2}, {8, 5, 5, 0},
               {301, 297, 8, 0}, {300, 300, 8, 1}, {129, 77, 6, 2}, {2, 300, 7, 1}, {255, 3, 1, 2}};
  uint32_t seed = 1;
  for (const Case& c : cases)
    for (uint8_t enc : {EncoderLZW, EncoderRLE})
      for (bool inter : {false, true})
        for (bool local : {false, true}) {
          const Picture p = MakePicture(c.w, c.h, c.bits, c.kind, seed++);
          Gif out;
          out.Build(p, inter, enc, local);
          const Bytes file = out.Save();
          Gif in;
          in.Load(file);
          ASSERT_EQ(in.Images.Count(), 1);
          EXPECT_EQ(in.Pixels(), p.pixels) << c.w << "x" << c.h << " bits " << c.bits << " enc " << int(enc);
          EXPECT_EQ(in.Images[0]->Interlaced(), inter);
          EXPECT_TRUE(in.log.warnings.empty());
        }
}

TEST(GifDecoder, InterlacedRowOrder) {
  // Rows 0..4 of an 8 x 5 frame, each one colour; decoded from the pass order 0, 4, 2, 1, 3.
  std::vector<uint8_t> fileOrder;
  for (int row : {0, 4, 2, 1, 3})
    for (int x = 0; x < 8; ++x) fileOrder.push_back(uint8_t(row));
  const Bytes data = Encode(fileOrder, 8, 5, 3, 8, false, false);
  Gif g;
  g.Load(GifFile(8, 5, 3).Descriptor(0, 0, 8, 5, 0x40).Raw(data).Trailer().bytes);
  const std::vector<uint8_t> px = g.Pixels();
  for (int y = 0; y < 5; ++y) EXPECT_EQ(px[size_t(y) * 8], y);
}

TEST(GifDecoder, StartsWithoutClearAndOneBitCodes) {
  // Minimum code size 1: clear 2, end 3, 2-bit codes; no leading clear code.
  const Bytes data = PackCodes({{1, 2}, {0, 2}, {1, 3}, {3, 3}});
  Gif g;
  g.Load(GifFile(3, 1, 1).Descriptor(0, 0, 3, 1).Data(1, data).Trailer().bytes);
  EXPECT_EQ(g.Pixels(), (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_TRUE(g.log.warnings.empty());
}

TEST(GifDecoder, HostileCodesEndTheFrame) {
  // Codes 0,0,0,10,9,0,9 at minimum code size 2: 10 lies beyond the table.
  const Bytes data = PackCodes({{4, 3}, {0, 3}, {0, 3}, {0, 3}, {10, 4}, {9, 4}, {0, 4}, {9, 4}, {5, 4}});
  Gif g;
  g.Load(GifFile(64, 64, 2).Descriptor(0, 0, 64, 64).Data(2, data).Trailer().bytes);
  ASSERT_EQ(g.Images.Count(), 1);
  const std::vector<uint8_t> px = g.Pixels();
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[100], 0);
  EXPECT_TRUE(g.log.HasWarning(L"Corrupt image data"));
  // An end code right after a clear ends the frame; what follows is still read.
  Gif e;
  e.Load(GifFile(2, 1, 1)
             .Descriptor(0, 0, 2, 1)
             .Data(2, PackCodes({{4, 3}, {5, 3}}))
             .Raw(Bytes("!\xFE\x02hi\x00", 6))
             .Descriptor(0, 0, 2, 1)
             .Data(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}}))
             .Trailer()
             .bytes);
  ASSERT_EQ(e.Images.Count(), 2);
  EXPECT_EQ(e.Pixels(1), (std::vector<uint8_t>{1, 1}));
}

TEST(GifDecoder, CodeSizesOutsideOneToElevenSkipTheFrame) {
  for (int size : {0, 12, 255}) {
    Gif g;
    g.Load(GifFile(4, 4, 1)
               .Descriptor(0, 0, 4, 4)
               .Data(size, Bytes(40, '\xAB'))
               .Descriptor(0, 0, 1, 1)
               .Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}))
               .Trailer()
               .bytes);
    ASSERT_EQ(g.Images.Count(), 2) << size;
    EXPECT_EQ(g.Pixels(0), std::vector<uint8_t>(16, 0)) << size;
    EXPECT_EQ(g.Pixels(1), std::vector<uint8_t>{1}) << size;
    EXPECT_TRUE(g.log.HasWarning(L"Invalid LZW code size")) << size;
  }
  // 11 is accepted: 12-bit codes from the start.
  Gif g;
  g.Load(GifFile(2, 1, 1)
             .Descriptor(0, 0, 2, 1)
             .Data(11, PackCodes({{2048, 12}, {1, 12}, {0, 12}, {2049, 12}}))
             .Trailer()
             .bytes);
  EXPECT_EQ(g.Pixels(), (std::vector<uint8_t>{1, 0}));
}

TEST(GifDecoder, FullTableKeepsTwelveBitCodes) {
  // 4100 codes of alternating pixels fill the table; later codes decode at 12 bits.
  std::vector<std::pair<int, int>> codes = {{256, 9}};
  int width = 9, next = 258;
  std::vector<uint8_t> expect;
  for (int i = 0; i < 4100; ++i) {
    codes.push_back({i % 2, width});
    expect.push_back(uint8_t(i % 2));
    if (i > 0 && next < 4096) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
  }
  codes.push_back({257, 12});
  Gif g;
  g.Load(GifFile(4100, 1, 8).Descriptor(0, 0, 4100, 1).Data(8, PackCodes(codes)).Trailer().bytes);
  EXPECT_EQ(g.Pixels(), expect);
  EXPECT_TRUE(g.log.warnings.empty());
}

TEST(GifDecoder, TruncatedDataKeepsFillValue) {
  // Half the pixels, then the data stops: the rest keeps the transparent index
  // of a transparent frame, 0 of an opaque one.
  std::vector<uint8_t> px(64, 1);
  const Bytes full = Encode(px, 8, 8, 2, 4, false, false);
  for (bool transparent : {false, true}) {
    GifFile f(8, 8, 2);
    if (transparent) f.Raw(Bytes("!\xF9\x04\x01\x00\x00\x03\x00", 8));
    f.Descriptor(0, 0, 8, 8).Raw(full.substr(0, 3));  // code size, length, one data byte
    Gif g;
    g.Load(f.bytes);
    ASSERT_EQ(g.Images.Count(), 1);
    const std::vector<uint8_t> out = g.Pixels();
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[63], transparent ? 3 : 0);
    EXPECT_TRUE(g.log.HasWarning(L"Premature end of data"));
  }
}

// Warnings of image data that ends early, on a 4 x 2 frame at minimum code
// size 2. Codes clear, 0, 1, 0 at 3 bits and 1 at 4 bits fill exactly two
// bytes; clear and 0 leave two bits of one byte unused. A sub-block that
// claims 10 bytes where the file ends is cut: "Premature end of data", and
// then "Decoder bit buffer under-run" when the next code finds no bit left at
// all. Data that ends with its terminator under-runs the same way; unused
// bits too few for a code end the frame without a warning.
TEST(GifDecoder, WarningsOfDataThatEndsEarly) {
  const Bytes aligned = PackCodes({{4, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 4}});
  const Bytes partial = PackCodes({{4, 3}, {0, 3}});
  ASSERT_EQ(aligned.size(), 2u);
  ASSERT_EQ(partial.size(), 1u);
  const std::wstring cut = L"Premature end of data", underrun = L"Decoder bit buffer under-run";
  struct Case {
    const char* name;
    Bytes data;  // after the minimum code size
    std::vector<uint8_t> pixels;
    std::vector<std::wstring> warnings;
  } cases[] = {
      {"cut, bits used up", "\x0A" + aligned, {0, 1, 0, 1, 0, 0, 0, 0}, {cut, underrun}},
      {"cut, two bits left", "\x0A" + partial, {0, 0, 0, 0, 0, 0, 0, 0}, {cut}},
      {"terminator, bits used up", "\x02" + aligned + Bytes(1, '\0'), {0, 1, 0, 1, 0, 0, 0, 0}, {underrun}},
      {"terminator, two bits left", "\x01" + partial + Bytes(1, '\0'), {0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"no length byte after a whole sub-block", "\x02" + aligned, {0, 1, 0, 1, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    Gif g;
    g.Load(GifFile(4, 2, 2).Descriptor(0, 0, 4, 2).Raw("\x02" + c.data).bytes);
    ASSERT_EQ(g.Images.Count(), 1) << c.name;
    EXPECT_EQ(g.Pixels(), c.pixels) << c.name;
    EXPECT_EQ(g.log.warnings, c.warnings) << c.name;
  }
}

// A sub-block after the end code, before the zero-length terminator, is
// skipped: the comment and the frame after it are read as they stand.
TEST(GifDecoder, SubBlockAfterTheEndCodeIsSkipped) {
  const Bytes codes = PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
  Bytes data = "\x02";
  data += char(codes.size()) + codes;
  data += Bytes("\x04\x21\xFE\x2C\x3B", 5);  // bytes that look like blocks
  data += Bytes(1, '\0');
  Gif g;
  g.Load(GifFile(2, 1, 2)
             .Descriptor(0, 0, 2, 1)
             .Raw(data)
             .Raw(Bytes("!\xFE\x02hi\x00", 6))
             .Descriptor(0, 0, 2, 1)
             .Data(2, PackCodes({{4, 3}, {3, 3}, {3, 3}, {5, 3}}))
             .Trailer()
             .bytes);
  ASSERT_EQ(g.Images.Count(), 2);
  EXPECT_EQ(g.Pixels(0), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(g.Pixels(1), (std::vector<uint8_t>{3, 3}));
  ASSERT_EQ(g.Images[1]->Extensions.Count(), 1);
  auto* comment = dynamic_cast<TGIFCommentExtension*>(g.Images[1]->Extensions[0]);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Text, std::vector<std::string>{"hi"});
  EXPECT_TRUE(g.log.warnings.empty());
}

TEST(GifObjects, HugeAndManyFramesAreRefusedOrReadQuickly) {
  const auto start = std::chrono::steady_clock::now();
  // 65,535 x 65,535 frames from a few bytes: refused, not allocated.
  GifFile big(65535, 65535, 1);
  for (int i = 0; i < 3; ++i) big.Descriptor(0, 0, 0, 0).Data(2, PackCodes({{4, 3}, {5, 3}}));
  Gif g;
  EXPECT_THROW(g.Load(big.Trailer().bytes), GIFException);
  // Frames of 2^14 x 2^14 each pass the frame limit but not the picture limit.
  GifFile many(16384, 16384, 1);
  for (int i = 0; i < 8; ++i) many.Descriptor(0, 0, 16384, 16384).Data(2, Bytes());
  Gif m;
  EXPECT_THROW(m.Load(many.Trailer().bytes), GIFException);
  // Thousands of small frames load.
  GifFile lots(2, 2, 1);
  for (int i = 0; i < 5000; ++i) lots.Descriptor(0, 0, 2, 2).Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}));
  Gif l;
  l.Load(lots.Trailer().bytes);
  EXPECT_EQ(l.Images.Count(), 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Cut at every offset: a cut in the header, a table or a descriptor raises
// and leaves the stream where it was; a cut inside the image data keeps the
// partial frame with a warning (a missing code size or length byte ends it silently).
TEST(GifObjects, TruncationAtEveryOffset) {
  Picture p = MakePicture(20, 10, 3, 2, 7);
  Gif src;
  src.Build(p, false, EncoderLZW, true);
  const Bytes file = src.Save();
  const size_t dataStart = 13 + 10 + 24;  // header, descriptor, local table of 8
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const Bytes part = file.substr(0, cut);
    TReadOnlyMemoryStream s(part.data(), part.size());
    s.SetPosition(0);
    Gif g;
    if (cut == 13) {
      // The header alone: a picture without frames.
      g.ReadGIF(s);
      EXPECT_EQ(g.Images.Count(), 0);
    } else if (cut < dataStart) {
      EXPECT_THROW(g.ReadGIF(s), GIFException) << cut;
      EXPECT_EQ(s.Position(), 0) << cut;
    } else {
      g.ReadGIF(s);
      ASSERT_EQ(g.Images.Count(), 1) << cut;
      if (cut > dataStart + 1 && cut < file.size() - 2) {
        EXPECT_FALSE(g.log.warnings.empty()) << cut;
      }
    }
  }
}

TEST(GifObjects, SignatureAndPadding) {
  const Bytes frame =
      GifFile(1, 1, 1).Descriptor(0, 0, 1, 1).Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).bytes.substr(13 + 6);
  const Bytes body = GifFile(1, 1, 1).bytes.substr(6);
  Gif a;
  a.Load("XXXXGIF89a" + body + frame + Bytes(5, '\0') + ";");
  EXPECT_EQ(a.Images.Count(), 1);
  EXPECT_TRUE(a.log.warnings.empty());
  for (const char* prefix : {"XXX", "XXXXX"}) {
    Gif b;
    EXPECT_THROW(b.Load(Bytes(prefix) + "GIF89a" + body + frame + ";"), GIFException) << prefix;
  }
  Gif c;
  c.Load("gif89a" + body + frame);  // lower case, no trailer
  EXPECT_EQ(c.Pixels(), std::vector<uint8_t>{1});
  EXPECT_TRUE(c.log.warnings.empty());
}

TEST(GifObjects, FrameBoundsAndScreen) {
  // A frame with width 0 takes the screen's size, with one warning.
  Gif z;
  z.Load(GifFile(3, 2, 1).Descriptor(0, 0, 0, 5).Data(2, PackCodes({{4, 3}, {5, 3}})).Trailer().bytes);
  EXPECT_EQ(z.Images[0]->Width(), 3);
  EXPECT_EQ(z.Images[0]->Height(), 2);
  EXPECT_EQ(z.log.warnings.size(), 1u);
  // A 0 x 0 screen grows to hold a 2 x 1 frame.
  Gif g;
  g.Load(GifFile(0, 0, 1).Descriptor(0, 0, 2, 1).Data(2, PackCodes({{4, 3}, {1, 3}, {0, 3}, {5, 3}})).Trailer().bytes);
  EXPECT_EQ(g.ScreenWidth(), 2);
  EXPECT_EQ(g.ScreenHeight(), 1);
  // ... and to the extent of all its frames.
  Gif two;
  two.Load(GifFile(0, 0, 1)
               .Descriptor(0, 0, 2, 1)
               .Data(2, PackCodes({{4, 3}, {1, 3}, {0, 3}, {5, 3}}))
               .Descriptor(1, 2, 1, 1)
               .Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}))
               .Trailer()
               .bytes);
  EXPECT_EQ(two.ScreenWidth(), 2);
  EXPECT_EQ(two.ScreenHeight(), 3);
  // A screen of some size is not enlarged on reading: a 2 x 2 frame at 1,1 of
  // a 2 x 2 screen keeps its bounds and pixels, the screen stays 2 x 2.
  Gif out;
  out.Load(FrameOutsideTheScreen());
  EXPECT_EQ(out.ScreenWidth(), 2);
  EXPECT_EQ(out.ScreenHeight(), 2);
  const TGIFSubImage& f = *out.Images[0];
  EXPECT_EQ((std::vector<int>{f.Left(), f.Top(), f.Width(), f.Height()}), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(out.Pixels(), (std::vector<uint8_t>{1, 2, 3, 1}));
  EXPECT_TRUE(out.log.warnings.empty());
}

TEST(GifObjects, ColourTables) {
  Gif g;
  TGIFColorMap& m = g.Header.ColorMap;
  for (int i = 0; i < 17; ++i) m.Add(TGIFColor{uint8_t(i), 0, 0});
  EXPECT_EQ(m.Capacity, 32);
  for (int i = 17; i < 256; ++i) m.Add(TGIFColor{uint8_t(i), 1, 0});
  try {
    m.Add(TGIFColor{});
    ADD_FAILURE();
  } catch (const GIFException& e) {
    EXPECT_EQ(e.Message(), L"Color table overflow");
  }
  m.Clear();
  for (int i = 0; i < 8; ++i) m.Add(TGIFColor{uint8_t(i == 7 ? 2 : i), 0, 0});
  EXPECT_EQ(m.IndexOf(TGIFColor{2, 0, 0}), 7);
  m.Optimized = true;
  EXPECT_EQ(m.IndexOf(TGIFColor{2, 0, 0}), 2);
}

TEST(GifObjects, VersionAndTablesWritten) {
  // A frame with a local table of 5 colours: 8 triples, size bits 2, version 87a.
  Picture p = MakePicture(4, 4, 2, 0, 3);
  p.palette.resize(5);
  Gif g;
  g.Build(p, false, EncoderLZW, true);
  Bytes file = g.Save();
  EXPECT_EQ(file.substr(0, 6), "GIF87a");
  EXPECT_EQ(uint8_t(file[13 + 9]) & 0x87, 0x82);
  EXPECT_EQ(file[13 + 10 + 24], 3);  // the code size follows 8 triples
  // One graphic control extension makes it 89a; it is 8 bytes.
  TGIFSubImage* f = g.Images[0];
  f->Extensions.Add(std::make_unique<TGIFGraphicControlExtension>(f));
  file = g.Save();
  EXPECT_EQ(file.substr(0, 6), "GIF89a");
  EXPECT_EQ(file.substr(13, 8), Bytes("!\xF9\x04\x00\x00\x00\x00\x00", 8));
}

TEST(GifObjects, GlobalTableSizeFollowsItsOwnBits) {
  // Global table of 4 colours, a frame with a local table of 16: the header
  // announces 4 entries and writes 4.
  Gif g;
  for (int i = 0; i < 4; ++i) g.Header.ColorMap.Add(TGIFColor{uint8_t(i), 0, 0});
  Picture p = MakePicture(3, 3, 4, 0, 5);
  auto f = std::make_unique<TGIFSubImage>(&g);
  f->SetBounds(0, 0, 3, 3);
  memcpy(f->Data.get(), p.pixels.data(), 9);
  for (auto& c : p.palette) f->ColorMap.Add(c);
  g.Images.Add(std::move(f));
  const Bytes file = g.Save();
  EXPECT_EQ(uint8_t(file[10]) & 7, 1);
  EXPECT_EQ(file[13 + 12], ',');
  Gif back;
  back.Load(file);
  EXPECT_EQ(back.Pixels(), p.pixels);
}

// Extension blocks ---------------------------------------------------------

TEST(GifExtensions, WrittenBytes) {
  Gif g;
  g.Build(MakePicture(1, 1, 1, 0, 1), false, EncoderLZW);
  TGIFSubImage* f = g.Images[0];
  auto loop = std::make_unique<TGIFAppExtNSLoop>(f);
  loop->Loops = 0x0203;
  f->Extensions.Add(std::move(loop));
  auto comment = std::make_unique<TGIFCommentExtension>(f);
  comment->Text = {std::string(600, 'c'), ""};
  f->Extensions.Add(std::move(comment));
  const Bytes file = g.Save();
  const size_t at = 13 + 6;
  EXPECT_EQ(file.substr(at, 19), Bytes("!\xFF\x0BNETSCAPE2.0\x03\x01\x03\x02\x00", 19));
  size_t pos = at + 19 + 2;
  std::vector<int> blocks;
  while (uint8_t(file[pos]) != 0) blocks.push_back(uint8_t(file[pos])), pos += 1 + uint8_t(file[pos]);
  EXPECT_EQ(blocks, (std::vector<int>{255, 255, 90}));
  Gif back;
  back.Load(file);
  TGIFSubImage* b = back.Images[0];
  ASSERT_EQ(b->Extensions.Count(), 2);
  auto* l = dynamic_cast<TGIFAppExtNSLoop*>(b->Extensions[0]);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Loops, 0x0203);
  auto* c = dynamic_cast<TGIFCommentExtension*>(b->Extensions[1]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Text.size(), 3u);
}

TEST(GifExtensions, TolerantReading) {
  const Bytes image =
      GifFile(1, 1, 1).Descriptor(0, 0, 1, 1).Data(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).bytes.substr(19);
  struct Case {
    const char* name;
    Bytes ext;
    int extensions;
    const wchar_t* warning;
  } cases[] = {
      {"unknown label",
       Bytes("!\x77\x03"
             "abc\x02"
             "de\x00",
             10),
       0, L"Unknown extension type"},
      {"GCE size 5", Bytes("!\xF9\x05\x01\x0A\x00\x01\x99\x00", 9), 1, nullptr},
      {"GCE size 4 with extra sub-block", Bytes("!\xF9\x04\x00\x0A\x00\x00\x02xy\x00", 11), 1, nullptr},
      {"app size 10",
       Bytes("!\xFF\x0A"
             "ABCDEFGHIJ\x01z\x00",
             16),
       1, nullptr},
      {"app size 12",
       Bytes("!\xFF\x0C"
             "ABCDEFGH1234\x01z\x00",
             18),
       1, nullptr},
      {"two GCEs", Bytes("!\xF9\x04\x00\x01\x00\x00\x00!\xF9\x04\x00\x02\x00\x00\x00", 16), 2, nullptr},
  };
  for (const Case& c : cases) {
    Gif g;
    g.Load(GifFile(1, 1, 1).bytes + c.ext + image + ";");
    ASSERT_EQ(g.Images.Count(), 1) << c.name;
    TGIFSubImage* f = g.Images[0];
    EXPECT_EQ(f->Extensions.Count(), c.extensions) << c.name;
    EXPECT_EQ(f->Pixels(0, 0), 1) << c.name;
    if (c.warning) {
      EXPECT_TRUE(g.log.HasWarning(c.warning)) << c.name;
    } else {
      EXPECT_TRUE(g.log.warnings.empty()) << c.name;
    }
    if (f->GraphicControlExtension) {
      EXPECT_EQ(f->GraphicControlExtension, f->Extensions[0]) << c.name;
    }
  }
  // The GCE of size 5 keeps its fields; the app block of size 12 is written back whole.
  Gif g;
  g.Load(GifFile(1, 1, 1).bytes + cases[1].ext + cases[4].ext + image + ";");
  EXPECT_EQ(g.Images[0]->GraphicControlExtension->Delay, 10);
  EXPECT_TRUE(g.Images[0]->Transparent);
  const Bytes saved = g.Save();
  EXPECT_NE(saved.find(cases[4].ext), Bytes::npos);
  EXPECT_NE(saved.find(Bytes("!\xF9\x04\x01\x0A\x00\x01\x00", 8)), Bytes::npos);
  // An application block of size 9 is refused.
  Gif bad;
  try {
    bad.Load(GifFile(1, 1, 1).bytes +
             Bytes("!\xFF\x09"
                   "ABCDEFGHI\x00",
                   13) +
             image + ";");
    ADD_FAILURE();
  } catch (const GIFException& e) {
    EXPECT_EQ(e.Message(), L"Unsupported Application Extension block size");
  }
}
