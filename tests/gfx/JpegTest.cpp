#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "GfxTestUtil.h"
#include "lib/gfx/Jpeg.h"

namespace {

RV_DECLARE_EXCEPTION(ETestAbort, Exception)

std::wstring DataFile(const std::string& name) { return rtl::Utf8ToWide(std::string(RV_TEST_DATA) + "/gfx/" + name); }

// A binary PPM (P6) or PGM (P5) with maxval 255, as 0xRRGGBB per pixel.
struct Pnm {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

Pnm ReadPnm(const std::string& name) {
  TMemoryStream m;
  m.LoadFromFile(DataFile(name));
  const auto* p = m.Memory();
  Pnm out;
  int maxval = 0, used = 0;
  char kind = 0;
  if (std::sscanf(reinterpret_cast<const char*>(p), "P%c %d %d %d%n", &kind, &out.w, &out.h, &maxval, &used) != 4)
    return out;
  p += used + 1;
  for (int i = 0; i < out.w * out.h; ++i) {
    if (kind == '6') {
      out.px.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      p += 3;
    } else {
      out.px.push_back(uint32_t(p[0]) * 0x010101u);
      p += 1;
    }
  }
  return out;
}

// Largest difference of one channel between the bitmap and the reference.
int MaxDiff(TBitmap& b, const Pnm& ref) {
  int worst = 0;
  for (int y = 0; y < ref.h; ++y)
    for (int x = 0; x < ref.w; ++x) {
      const uint32_t a = RgbAt(b, x, y), r = ref.at(x, y);
      for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int(a >> s & 255) - int(r >> s & 255)));
    }
  return worst;
}

// Offset of the first marker FF xx in JPEG data (or -1).
long FindMarker(const std::vector<uint8_t>& d, uint8_t marker) {
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == marker) return static_cast<long>(i);
  return -1;
}

// The reports of one encoding: strictly growing, from the start's 0 to the
// end's 100 (never going back).
void ExpectGrowingReports(const std::vector<std::pair<TProgressStage, int>>& seen) {
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(TProgressStage::psStarting, 0));
  EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 100));
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, TProgressStage::psRunning) << i;
    EXPECT_GT(seen[i].second, seen[i - 1].second) << "report " << i << " goes back";
    EXPECT_LT(seen[i].second, 100) << i;
  }
}

}  // namespace

TEST(Jpeg, DecodesLikeImageMagick) {
  struct Case {
    const char* file;
    const char* reference;
    bool progressive;
    TPixelFormat format;
  };
  const Case cases[] = {{"grad_base.jpg", "grad_base.ppm", false, TPixelFormat::pf24bit},
                        {"grad_prog.jpg", "grad_prog.ppm", true, TPixelFormat::pf24bit},
                        {"grey.jpg", "grey.pgm", false, TPixelFormat::pf8bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TJPEGImage j;
    j.LoadFromFile(DataFile(c.file));
    EXPECT_EQ(j.Width(), 16);
    EXPECT_EQ(j.Height(), 12);
    EXPECT_EQ(j.ProgressiveFile(), c.progressive);
    TBitmap& b = j.Bitmap();
    EXPECT_EQ(b.PixelFormat(), c.format);
    const Pnm ref = ReadPnm(c.reference);
    ASSERT_EQ(ref.w, 16);
    EXPECT_LE(MaxDiff(b, ref), 2);
  }
}

TEST(Jpeg, ScaledDecodingAndGreyOutput) {
  struct Case {
    TJPEGScale scale;
    int w, h;
    const char* reference;  // box average by ImageMagick, or none
  };
  const Case cases[] = {{TJPEGScale::jsHalf, 8, 6, "grad_half.ppm"},
                        {TJPEGScale::jsQuarter, 4, 3, "grad_quarter.ppm"},
                        {TJPEGScale::jsEighth, 2, 2, nullptr}};
  for (const Case& c : cases) {
    TJPEGImage j;
    j.LoadFromFile(DataFile("grad_base.jpg"));
    j.SetScale(c.scale);
    EXPECT_EQ(j.Width(), c.w);
    EXPECT_EQ(j.Height(), c.h);
    TBitmap& b = j.Bitmap();
    ASSERT_EQ(b.Width(), c.w);
    ASSERT_EQ(b.Height(), c.h);
    if (c.reference) {
      EXPECT_LE(MaxDiff(b, ReadPnm(c.reference)), 6) << c.reference;
    }
  }
  // A colour picture decoded as grey gives the luma (0.299 R + 0.587 G + 0.114 B) of
  // ImageMagick's colour decode.
  TJPEGImage j;
  j.LoadFromFile(DataFile("grad_base.jpg"));
  j.SetGrayscale(true);
  TBitmap& g = j.Bitmap();
  EXPECT_EQ(g.PixelFormat(), TPixelFormat::pf8bit);
  Pnm luma = ReadPnm("grad_base.ppm");
  for (auto& p : luma.px) {
    const int y = static_cast<int>(0.299 * (p >> 16 & 255) + 0.587 * (p >> 8 & 255) + 0.114 * (p & 255) + 0.5);
    p = uint32_t(y) * 0x010101u;
  }
  EXPECT_LE(MaxDiff(g, luma), 3);
}

TEST(Jpeg, EncodesWithQualityAndProgression) {
  // 24- and 32-bit pictures are read as they are; 40 rows span more than one
  // band of the encoder and end in a partial one.
  constexpr int kW = 24, kH = 40;
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24 bits" : "32 bits");
    const int step = format == TPixelFormat::pf24bit ? 3 : 4;
    TBitmap src;
    src.SetPixelFormat(format);
    src.SetSize(kW, kH);
    for (int y = 0; y < kH; ++y) {
      auto* row = static_cast<uint8_t*>(src.ScanLine(y));
      for (int x = 0; x < kW; ++x) {
        row[x * step] = static_cast<uint8_t>(x * 10);
        row[x * step + 1] = static_cast<uint8_t>(y * 6);
        row[x * step + 2] = 200;
        if (step == 4) row[x * step + 3] = static_cast<uint8_t>(x * 37);  // unused byte: any value
      }
    }
    struct Case {
      int quality;
      bool progressive;
      int firstLumaQuant;  // the standard luminance table (16 at quality 50) scaled by the quality
    };
    for (const Case& c : {Case{50, false, 16}, Case{100, true, 1}, Case{75, true, 8}}) {
      SCOPED_TRACE(c.quality);
      TJPEGImage j;
      j.Assign(&src);
      j.CompressionQuality = c.quality;
      j.ProgressiveEncoding = c.progressive;
      TMemoryStream m;
      j.SaveToStream(m);
      std::vector<uint8_t> d(m.Memory(), m.Memory() + m.Size());
      ASSERT_GT(d.size(), 100u);
      EXPECT_EQ(d[0], 0xFF);
      EXPECT_EQ(d[1], 0xD8);
      EXPECT_EQ(FindMarker(d, 0xC2) >= 0, c.progressive);
      EXPECT_EQ(FindMarker(d, 0xC0) >= 0, !c.progressive);
      const long dqt = FindMarker(d, 0xDB);
      ASSERT_GE(dqt, 0);
      EXPECT_EQ(d[static_cast<size_t>(dqt) + 5], c.firstLumaQuant);

      m.SetPosition(0);
      TJPEGImage back;
      back.LoadFromStream(m);
      EXPECT_EQ(back.ProgressiveFile(), c.progressive);
      TBitmap& b = back.Bitmap();
      ASSERT_EQ(b.Width(), kW);
      ASSERT_EQ(b.Height(), kH);
      int worst = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t a = RgbAt(b, x, y), r = RgbAt(src, x, y);
          for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int(a >> s & 255) - int(r >> s & 255)));
        }
      EXPECT_LE(worst, c.quality == 100 ? 12 : 24);  // chroma is subsampled 2x2
    }
  }
}

TEST(Jpeg, ProgressReportsAndAbortFromAHandler) {
  TJPEGImage j;
  j.LoadFromFile(DataFile("grad_prog.jpg"));
  std::vector<std::pair<TProgressStage, int>> seen;
  j.OnProgress = [&](TObject* s, TProgressStage st, int p, bool redraw, const RECT& r, const std::wstring&) {
    EXPECT_EQ(s, &j);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(redraw, st == TProgressStage::psEnding);
    seen.push_back({st, p});
  };
  j.Bitmap();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(TProgressStage::psStarting, 0));
  EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 100));
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, TProgressStage::psRunning);
    EXPECT_GT(seen[i].second, seen[i - 1].second);
  }

  // A handler that throws stops the decoder; the exception arrives intact.
  j.FreeBitmap();
  j.OnProgress = [](TObject*, TProgressStage st, int, bool, const RECT&, const std::wstring&) {
    if (st == TProgressStage::psRunning) throw ETestAbort(L"stop");
  };
  EXPECT_THROW(j.Bitmap(), ETestAbort);
  j.OnProgress = nullptr;
  EXPECT_EQ(j.Bitmap().Width(), 16);  // still decodes afterwards
}

TEST(Jpeg, LargePictureReportsOnTheCallersThreadAndStopsAtAHandler) {
  // Large enough to be encoded in stripes on several threads.
  TBitmap src;
  src.SetPixelFormat(TPixelFormat::pf32bit);
  src.SetSize(640, 480);
  for (int y = 0; y < 480; ++y) {
    auto* row = static_cast<uint32_t*>(src.ScanLine(y));
    for (int x = 0; x < 640; ++x) row[x] = static_cast<uint32_t>(x * 0x010203 ^ y * 0x030507);
  }
  const DWORD caller = GetCurrentThreadId();
  std::vector<std::pair<TProgressStage, int>> seen;
  TJPEGImage j;
  j.CompressionQuality = 80;
  j.OnProgress = [&](TObject*, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
    EXPECT_EQ(GetCurrentThreadId(), caller);
    seen.push_back({st, p});
  };
  j.CompressFrom(src);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(TProgressStage::psStarting, 0));
  EXPECT_EQ(seen.back(), std::make_pair(TProgressStage::psEnding, 100));
  for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].first, TProgressStage::psRunning);
  ASSERT_GT(j.Data().size(), 1000u);

  // A handler that throws stops the encoder: the exception arrives intact
  // and the picture keeps no half-made data; the next encoding works.
  TJPEGImage k;
  k.OnProgress = [](TObject*, TProgressStage st, int, bool, const RECT&, const std::wstring&) {
    if (st == TProgressStage::psRunning) throw ETestAbort(L"stop");
  };
  EXPECT_THROW(k.CompressFrom(src), ETestAbort);
  EXPECT_TRUE(k.Data().empty());
  k.OnProgress = nullptr;
  k.CompressionQuality = 80;
  k.CompressFrom(src);
  EXPECT_EQ(k.Data(), j.Data());

  // A handler may encode another picture meanwhile (a command run from it).
  TJPEGImage outer, inner;
  inner.CompressionQuality = outer.CompressionQuality = 80;
  outer.OnProgress = [&](TObject*, TProgressStage st, int, bool, const RECT&, const std::wstring&) {
    if (st == TProgressStage::psRunning && inner.Data().empty()) inner.CompressFrom(src);
  };
  outer.CompressFrom(src);
  EXPECT_EQ(inner.Data(), j.Data());
  EXPECT_EQ(outer.Data(), j.Data());
}

TEST(Jpeg, ProgressOfAPictureInStripesFollowsTheRowsOfEveryStripe) {
  // Large enough for stripes (4:2:0, eight stripes of 96 rows). The source is
  // black; the handler turns it white at its first report of 50 % or more, so
  // the rows encoded before that report are the file's black rows: a report
  // of p % must come once p % of the rows are encoded, and not much later.
  constexpr int kW = 1000, kH = 720;
  auto blackPicture = [](TBitmap& b) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(kW, kH);
    for (int y = 0; y < kH; ++y) std::memset(b.ScanLine(y), 0, kW * 3);
  };
  TBitmap src;
  blackPicture(src);
  std::vector<std::pair<TProgressStage, int>> seen;
  int whiteAt = -1;
  TJPEGImage j;
  j.OnProgress = [&](TObject*, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
    seen.push_back({st, p});
    if (st == TProgressStage::psRunning && p >= 50 && whiteAt < 0) {
      whiteAt = p;
      for (int y = 0; y < kH; ++y) std::memset(src.ScanLine(y), 0xFF, kW * 3);
    }
  };
  // Encoded from the progress handler of another large picture, which has the
  // helper threads meanwhile: every stripe is encoded on this thread, one
  // after the other (on any number of processors).
  TBitmap outerSrc;
  blackPicture(outerSrc);
  TJPEGImage outer;
  std::vector<std::pair<TProgressStage, int>> outerSeen;
  outer.OnProgress = [&](TObject*, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
    outerSeen.push_back({st, p});
    if (st == TProgressStage::psRunning && j.Data().empty()) j.CompressFrom(src);
  };
  outer.CompressFrom(outerSrc);
  ASSERT_FALSE(j.Data().empty());
  ASSERT_GE(FindMarker(j.Data(), 0xDD), 0);  // in stripes: a restart interval
  ExpectGrowingReports(seen);
  ExpectGrowingReports(outerSeen);
  EXPECT_EQ(seen[seen.size() - 2].second, 99);  // every row counted before the end
  ASSERT_GE(whiteAt, 50);

  TBitmap& back = j.Bitmap();
  ASSERT_EQ(back.Height(), kH);
  int black = 0;
  for (int y = 0; y < kH; ++y) black += (RgbAt(back, kW / 2, y) & 0xFF) < 128;
  EXPECT_GE(black * 100, whiteAt * kH) << "rows encoded at the report of " << whiteAt << " %: " << black;
  EXPECT_LE(black * 100, (whiteAt + 5) * kH) << "rows encoded at the report of " << whiteAt << " %: " << black;
}

TEST(Jpeg, APictureEncodedAgainInOnePieceCarriesOnItsProgress) {
  // A join that refuses the stripes' layout encodes the picture again in one
  // piece: its reports carry on from the stripes' and never go back, and the
  // file, without restarts, holds the very pixels of the file in stripes.
  TBitmap src;
  src.SetPixelFormat(TPixelFormat::pf32bit);
  src.SetSize(900, 600);
  for (int y = 0; y < 600; ++y) {
    auto* row = static_cast<uint32_t*>(src.ScanLine(y));
    for (int x = 0; x < 900; ++x) row[x] = static_cast<uint32_t>(x * 0x010203 ^ y * 0x030507);
  }
  TJPEGImage striped;
  striped.CompressFrom(src);
  ASSERT_GE(FindMarker(striped.Data(), 0xDD), 0);
  std::vector<std::pair<TProgressStage, int>> seen;
  TJPEGImage j;
  j.OnProgress = [&](TObject*, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
    seen.push_back({st, p});
  };
  JpegRefuseJoin = [] { return true; };
  j.CompressFrom(src);
  JpegRefuseJoin = nullptr;
  ExpectGrowingReports(seen);
  EXPECT_LT(FindMarker(j.Data(), 0xDD), 0);  // one piece
  TBitmap& a = j.Bitmap();
  TBitmap& b = striped.Bitmap();
  ASSERT_EQ(a.Width(), 900);
  ASSERT_EQ(a.Height(), 600);
  int differ = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 900; ++x) differ += RgbAt(a, x, y) != RgbAt(b, x, y);
  EXPECT_EQ(differ, 0);
}

TEST(Jpeg, AnEncodingStoppedLateFreesItsOutputOnce) {
  // Noise at quality 100 needs far more room than the encoder's first buffer,
  // so the output has grown when the handler stops it past the middle; the
  // encoder's memory must then be freed once, and nothing freed twice. In one
  // piece and in stripes.
  for (const auto& [w, h] : {std::pair{400, 300}, std::pair{1024, 768}}) {
    TBitmap src;
    src.SetPixelFormat(TPixelFormat::pf24bit);
    src.SetSize(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(src.ScanLine(y));
      for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    }
    TJPEGImage whole;
    whole.CompressionQuality = 100;
    whole.CompressFrom(src);
    ASSERT_GT(whole.Data().size(), size_t(w) * h) << w;  // several bits a pixel
    for (int round = 0; round < 10; ++round) {
      TJPEGImage k;
      k.CompressionQuality = 100;
      int last = 0;
      // The handler takes blocks of the size the freed buffers had: a block
      // freed a second time would be one of these, handed out again below.
      std::vector<void*> held, later;
      k.OnProgress = [&](TObject*, TProgressStage st, int p, bool, const RECT&, const std::wstring&) {
        last = p;
        if (st == TProgressStage::psRunning && p >= 60) {
          for (int i = 0; i < 32; ++i) held.push_back(std::malloc(4096));
          throw ETestAbort(L"stop");
        }
      };
      EXPECT_THROW(k.CompressFrom(src), ETestAbort) << w;
      EXPECT_GE(last, 60) << w;
      EXPECT_TRUE(k.Data().empty());
      for (int i = 0; i < 32; ++i) later.push_back(std::malloc(4096));
      for (void* p : later) EXPECT_EQ(std::count(held.begin(), held.end(), p), 0) << w << ": a block in use was freed";
      for (void* p : held) std::free(p);
      for (void* p : later) std::free(p);
      ASSERT_EQ(_heapchk(), _HEAPOK) << w << " round " << round;
    }
    TJPEGImage again;
    again.CompressionQuality = 100;
    again.CompressFrom(src);
    EXPECT_EQ(again.Data(), whole.Data()) << w;
    EXPECT_EQ(_heapchk(), _HEAPOK);
  }
}

TEST(Jpeg, RefusesBadDataAndIsRegistered) {
  TJPEGImage j;
  j.LoadFromFile(DataFile("grey.jpg"));
  for (const char* bad : {"", "BM not a jpeg at all", "\xFF\xD8\xFF\xE0"}) {
    const std::string s(bad);
    TReadOnlyMemoryStream m(s.data(), s.size());
    EXPECT_THROW(j.LoadFromStream(m), EJPEG) << bad;
    EXPECT_EQ(j.Width(), 16);  // unchanged
  }
  // Data cut inside the headers is refused at once; cut inside the scan it
  // fails when the pixels are decoded (no grey-padded picture).
  TMemoryStream whole;
  whole.LoadFromFile(DataFile("grad_base.jpg"));
  const std::vector<uint8_t> all(whole.Memory(), whole.Memory() + whole.Size());
  const long sos = FindMarker(all, 0xDA);
  ASSERT_GT(sos, 0);
  TReadOnlyMemoryStream header(all.data(), static_cast<size_t>(sos) - 10);
  TJPEGImage partial;
  EXPECT_THROW(partial.LoadFromStream(header), EJPEG);
  TReadOnlyMemoryStream cut(all.data(), static_cast<size_t>(sos) + 30);
  partial.LoadFromStream(cut);
  EXPECT_THROW(partial.Bitmap(), EJPEG);
  EXPECT_THROW(j.SetWidth(5), EInvalidGraphicOperation);
  EXPECT_EQ(TPicture::FindFileFormat(L"JPG"), &GraphicClassOf<TJPEGImage>());
  EXPECT_EQ(TPicture::FindFileFormat(L"jpeg"), &GraphicClassOf<TJPEGImage>());
  TPicture pic;
  pic.LoadFromFile(DataFile("grad_base.jpg"));
  ASSERT_NE(dynamic_cast<TJPEGImage*>(pic.Graphic()), nullptr);
  TBitmap b;
  b.Assign(&pic);
  EXPECT_LE(MaxDiff(b, ReadPnm("grad_base.ppm")), 2);
}

// The encoder takes sides up to 65500 pixels: a longer side is refused by
// name (in every depth), and the picture stays empty.
TEST(Jpeg, SidesBeyondTheEncodersLimitAreRefused) {
  struct Case {
    TPixelFormat format;
    int w, h;
    bool refused;
  } cases[] = {{TPixelFormat::pf24bit, 65501, 1, true},
               {TPixelFormat::pf8bit, 1, 65501, true},
               {TPixelFormat::pf32bit, 70000, 2, true},
               {TPixelFormat::pf24bit, 65500, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    TBitmap src;
    src.SetPixelFormat(c.format);
    src.SetSize(c.w, c.h);
    TJPEGImage j;
    if (!c.refused) {
      j.CompressFrom(src);
      EXPECT_EQ(j.Width(), c.w);
      continue;
    }
    try {
      j.CompressFrom(src);
      ADD_FAILURE() << "encoded";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), L"JPEG image is too large");
    }
    EXPECT_TRUE(j.Data().empty());
  }
}
