// Pictures through the plug-ins: every way a double hands a DIB back, from a
// file, from streams and behind a MacBinary header; lying headers refused
// without leaks while good plug-ins still decode; progress; the order of the
// bitmap reader and the plug-ins; the picture registry and the format hub.
#include <gtest/gtest.h>

#include "SpiTestUtil.h"
#include "TempDir.h"
#include "formats/RVGraphicFmts.h"
#include "import/spi/SPIFormatHub.h"
#include "import/spi/SPIGraphic.h"
#include "import/spi/SPIs.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

// A host with the given doubles loaded in this order, and the default rules.
class SPIGraphicTest : public ::testing::Test {
 protected:
  void Load(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) spis.Add(CreateSPI(DoublePath(n)));
  }
  void TearDown() override { TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>()); }
  std::wstring Rvab(const std::wstring& leaf, int w, int h, int mode) {
    const std::wstring name = dir.File(leaf);
    WriteFileBytes(name, RvabBytes(w, h, mode));
    return name;
  }
  TSPIPreferences prefs;
  TSPIs spis;
  TempDir dir;
};

// Whether a local block handed out by a double has been freed.
bool Freed(HLOCAL h) { return h && LocalFlags(h) == LMEM_INVALID_HANDLE; }

using LastHandlesFn = void(WINAPI*)(HLOCAL*, HLOCAL*);
void LastHandles(const TSPI* spi, HLOCAL& info, HLOCAL& bits) {
  auto fn =
      reinterpret_cast<LastHandlesFn>(reinterpret_cast<void*>(GetProcAddress(spi->Handle, "SpiDoubleLastHandles")));
  ASSERT_TRUE(fn);
  fn(&info, &bits);
}

}  // namespace

TEST_F(SPIGraphicTest, EveryModeFromAFile) {
  Load({L"spi_good"});
  struct Case {
    int mode;
    int bits;  // bits per pixel of the DIB the plug-in returns
  } cases[] = {{0, 24}, {1, 4}, {2, 24}, {3, 8}, {4, 24}, {5, 24}, {6, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::wstring file = Rvab(L"m" + std::to_wstring(c.mode) + L".abc", 7, 5, c.mode);
    TSPIGraphic g;
    g.LoadFromFile(file);
    EXPECT_EQ(g.Width(), 7);
    EXPECT_EQ(g.Height(), c.mode == 2 ? -5 : 5);
    EXPECT_EQ(g.FourBitPalette(), c.bits == 4);
    EXPECT_EQ(g.ColorCount(), c.bits == 4 ? 16 : c.bits == 8 ? 256 : 0);
    EXPECT_EQ(g.Palette() != nullptr, c.bits <= 8);
    TSPIBitmap b;
    b.LoadFromFile(file);
    EXPECT_TRUE(PixelsMatch(b, c.mode, 7, 5));
    // The graphic also draws itself with the same pixels.
    TBitmap drawn;
    drawn.SetPixelFormat(TPixelFormat::pf24bit);
    drawn.SetSize(7, 5);
    drawn.Canvas().StretchDraw(RECT{0, 0, 7, 5}, g);
    EXPECT_TRUE(PixelsMatch(drawn, c.mode, 7, 5));
  }
}

TEST_F(SPIGraphicTest, FourBitPictureKeepsThePluginPalette) {
  Load({L"spi_good"});
  TSPIBitmap b;
  b.LoadFromFile(Rvab(L"four.abc", 16, 2, 1));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
  const std::vector<RGBQUAD> table = gfx::ColorsFromPalette(b.Palette());
  ASSERT_EQ(table.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(table[i].rgbRed, i * 16);
    EXPECT_EQ(table[i].rgbGreen, 255 - i * 16);
    EXPECT_EQ(table[i].rgbBlue, i * 8);
  }
  // Assign from a plug-in graphic keeps it as well, and the graphic keeps its data.
  TSPIGraphic g;
  g.LoadFromFile(dir.File(L"four.abc"));
  TSPIBitmap copy;
  copy.Assign(&g);
  EXPECT_FALSE(g.Empty());
  EXPECT_EQ(gfx::ColorsFromPalette(copy.Palette()).size(), 16u);
  EXPECT_TRUE(PixelsMatch(copy, 1, 16, 2));
}

TEST_F(SPIGraphicTest, FromStreamsAndBehindMacBinary) {
  Load({L"spi_good"});
  const std::string bytes = RvabBytes(9, 4, 0);
  // A memory stream is used in place, from its first byte whatever its position.
  {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), bytes.size());
    m.SetPosition(5);
    TSPIBitmap b;
    b.LoadFromStream(m);
    EXPECT_TRUE(PixelsMatch(b, 0, 9, 4));
  }
  // Any other stream is copied first.
  {
    const std::wstring file = dir.File(L"plain.bin");
    WriteFileBytes(file, bytes);
    TFileStream f(file, fmOpenRead);
    TSPIBitmap b;
    b.LoadFromStreamWithName(f, L"whatever.abc");
    EXPECT_TRUE(PixelsMatch(b, 0, 9, 4));
  }
  // 128 bytes of MacBinary header before the data: from a file and from a stream.
  const std::string mac = std::string(128, '\x01') + bytes;
  WriteFileBytes(dir.File(L"mac.abc"), mac);
  {
    TSPIBitmap b;
    b.LoadFromFile(dir.File(L"mac.abc"));
    EXPECT_TRUE(PixelsMatch(b, 0, 9, 4));
    TMemoryStream m;
    m.WriteBuffer(mac.data(), mac.size());
    TSPIBitmap c;
    c.LoadFromStream(m);
    EXPECT_TRUE(PixelsMatch(c, 0, 9, 4));
  }
  // Without MacBinary only offset 0 is tried.
  spis.MacBinary = false;
  TSPIGraphic g;
  try {
    g.LoadFromFile(dir.File(L"mac.abc"));
    FAIL() << "decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), L"Susie Plugins could not decode");
  }
  // A stream shorter than the MacBinary header is not handed on at offset 128.
  spis.MacBinary = true;
  TMemoryStream tiny;
  tiny.WriteBuffer("RVAB", 4);
  EXPECT_THROW(g.LoadFromStream(tiny), EInvalidGraphic);
}

TEST_F(SPIGraphicTest, LyingHeadersRefusedFreedAndTheNextPluginDecodes) {
  const wchar_t* liars[] = {L"spi_lie_clrused", L"spi_lie_size108", L"spi_lie_size124", L"spi_lie_bitfields",
                            L"spi_lie_short"};
  const std::wstring file = Rvab(L"pic.abc", 6, 3, 0);
  for (const wchar_t* liar : liars) {
    SCOPED_TRACE(std::string(liar, liar + wcslen(liar)));
    spis.Clear();
    Load({liar});
    TSPIGraphic g;
    EXPECT_THROW(g.LoadFromFile(file), EInvalidGraphic);
    HLOCAL info = nullptr, bits = nullptr;
    LastHandles(spis.SPI(0), info, bits);
    EXPECT_TRUE(Freed(info));
    EXPECT_TRUE(Freed(bits));
    // With a good plug-in loaded earlier, the liar (declaring the same
    // extension, loaded later) is asked first and the good one decodes.
    spis.Clear();
    Load({L"spi_good", liar});
    TSPIBitmap b;
    b.LoadFromFile(file);
    EXPECT_TRUE(PixelsMatch(b, 0, 6, 3));
  }
}

TEST_F(SPIGraphicTest, ProgressAndAHandlerThatFails) {
  Load({L"spi_second", L"spi_good"});
  const std::wstring file = Rvab(L"p.abc", 4, 10, 0);
  struct Report {
    TProgressStage stage;
    int percent;
    std::wstring msg;
  };
  std::vector<Report> reports;
  TSPIGraphic g;
  g.OnProgress = [&](TObject* sender, TProgressStage st, int p, bool, const RECT&, const std::wstring& m) {
    EXPECT_EQ(sender, &g);
    reports.push_back({st, p, m});
  };
  g.LoadFromFile(file);
  ASSERT_GE(reports.size(), 5u);
  EXPECT_EQ(reports[0].msg, L"Loading Graphic by Susie Plugin");
  EXPECT_EQ(reports[0].stage, TProgressStage::psStarting);
  EXPECT_EQ(reports[1].msg, L"Seeking enabled Susie Plugins");
  // spi_good was loaded later and declares .abc: asked first.
  EXPECT_EQ(reports[2].msg, L"Loading by [spi_good.spi]");
  EXPECT_EQ(reports[3].percent, 2);                    // nNum 0
  EXPECT_EQ(reports[reports.size() - 2].percent, 99);  // nNum = nDenom
  EXPECT_EQ(reports.back().stage, TProgressStage::psEnding);
  EXPECT_EQ(reports.back().percent, 100);
  EXPECT_EQ(reports.back().msg, L"Loaded Graphic by Susie Plugin");
  // An error raised by the handler while the plug-in runs comes out after the
  // plug-in returned; what the plug-in had made is freed.
  int running = 0;
  bool ended = false;
  g.OnProgress = [&](TObject*, TProgressStage st, int, bool, const RECT&, const std::wstring& m) {
    if (st == TProgressStage::psEnding) ended = true;
    if (st == TProgressStage::psRunning && m.empty() && ++running == 3) throw EInvalidOperation(L"stop here");
  };
  try {
    g.LoadFromFile(file);
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), L"stop here");
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(running, 3);  // the plug-in stopped when asked
  HLOCAL info = nullptr, bits = nullptr;
  LastHandles(spis.SPI(1), info, bits);
  EXPECT_TRUE(Freed(info));
  EXPECT_TRUE(Freed(bits));
}

TEST_F(SPIGraphicTest, BitmapReaderAndPluginsInTurn) {
  SetSPIRules(spis, prefs);
  Load({L"spi_good"});
  // A plug-in file named .bmp: the bitmap reader refuses it, the plug-ins decode it.
  const std::wstring fake = Rvab(L"fake.bmp", 5, 5, 0);
  TSPIBitmap a;
  std::vector<std::wstring> msgs;
  a.OnProgress = [&](TObject* s, TProgressStage, int, bool, const RECT&, const std::wstring& m) {
    EXPECT_EQ(s, &a);
    msgs.push_back(m);
  };
  a.LoadFromFile(fake);
  EXPECT_TRUE(PixelsMatch(a, 0, 5, 5));
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back(), L"Loaded Graphic");  // the inner ending report is not passed on
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), L"Loaded Graphic by Susie Plugin"), 0);
  // A real BMP under a plug-in extension: no plug-in reads it, the bitmap reader does.
  TBitmap real;
  real.Assign(&a);
  real.SaveToFile(dir.File(L"real.abc"));
  TSPIBitmap c;
  c.LoadFromFile(dir.File(L"real.abc"));
  EXPECT_TRUE(PixelsMatch(c, 0, 5, 5));
  // Nothing reads a text file.
  WriteFileBytes(dir.File(L"text.abc"), "hello");
  TSPIBitmap d;
  try {
    d.LoadFromFile(dir.File(L"text.abc"));
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), L"Susie Plugins could not decode");
  }
  // Through the picture registry: .abc reaches TSPIBitmap, .bmp stays with the bitmap class.
  TPicture pic;
  EXPECT_THROW(pic.LoadFromFile(dir.File(L"fake.bmp")), EInvalidGraphic);
  pic.LoadFromFile(Rvab(L"reg.abc", 5, 5, 0));
  ASSERT_TRUE(dynamic_cast<TSPIBitmap*>(pic.Graphic()));
  EXPECT_TRUE(PixelsMatch(static_cast<TBitmap&>(*pic.Graphic()), 0, 5, 5));
  pic.LoadFromFile(dir.File(L"real.abc"));
  EXPECT_TRUE(PixelsMatch(static_cast<TBitmap&>(*pic.Graphic()), 0, 5, 5));
}

TEST_F(SPIGraphicTest, FormatHubWithPluginsOn) {
  SetSPIRules(spis, prefs);
  CopyDouble(L"spi_good", dir.Path().wstring());
  CopyDouble(L"spi_archive", dir.Path().wstring());
  ConnectSPIsToFormatHub(spis, dir.Path().wstring());
  Fmt.UseSPI = true;
  SetupPictureFormats(Fmt);
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_EQ(OpenImageFilter,
            L"全ての画像ファイル|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX;*.abc;*.jpg"
            L"|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE"
            L"|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|"
            L"RVAB picture[*.abc;*.jpg]|*.abc;*.jpg|");
  const std::wstring file = Rvab(L"hub.abc", 3, 3, 0);
  std::unique_ptr<TBitmap> b = LoadBitmapFromFile(file);
  ASSERT_TRUE(b);
  EXPECT_TRUE(PixelsMatch(*b, 0, 3, 3));
  // Off again: the plug-ins are freed.
  Fmt.UseSPI = false;
  SetupPictureFormats(Fmt);
  EXPECT_EQ(spis.Count(), 0);
  EXPECT_EQ(OpenImageFilter, BuiltInOpenFilter());
  DisconnectSPIsFromFormatHub();
}
