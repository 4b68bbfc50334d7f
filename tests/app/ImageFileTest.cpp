// Image files of the store through a stand-in for the main window: loading
// (registry first, then the DIB reader with RLE expanded), refusals, the
// format guessed from the extension, and saving with the record's flag.
#include <gtest/gtest.h>

#include <fstream>

#include "FormatsTestUtil.h"
#include "TempDir.h"
#include "app/main/RVImageFile.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

struct Record {
  std::unique_ptr<TDwDIB> Image;
  std::wstring Name;
  TSaveFormat Format = 0;
  bool Saved = false;
};

class FakeHost : public TImageFileHost {
 public:
  int ImageCount() override { return count >= 0 ? count : static_cast<int>(records.size()); }
  TDwDIB& Image(int index) override { return *records.at(index).Image; }
  void SetSaved(int index, bool saved) override { records.at(index).Saved = saved; }
  void AppendImage(std::unique_ptr<TDwDIB> image, const std::wstring& name, TSaveFormat format) override {
    records.push_back({std::move(image), name, format, true});
  }
  void SetStatusText(int panel, const std::wstring& text) override {
    status[panel] = text;
    statusLog.push_back(text);
  }
  void SetProgressPosition(int position) override { progress = position; }
  void SetProgressVisible(bool visible) override { progressVisible = visible; }
  TProgressEvent FileProgress() override {
    return [this](TObject*, TProgressStage, int p, bool, const RECT&, const std::wstring&) { progress = p; };
  }
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }

  int count = -1;  // >= 0 pretends a store of that many pictures
  std::vector<Record> records;
  std::wstring status[3];
  std::vector<std::wstring> statusLog;
  std::vector<std::wstring> messages;
  int progress = -1;
  bool progressVisible = false;
};

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageFileHost = &host;
    SetupPictureFormats(Fmt);
    FormatMessageHook = [this](const std::wstring& t) { host.messages.push_back(t); };
  }
  void TearDown() override {
    ImageFileHost = nullptr;
    Fmt.SaveDefault = 0;
    Fmt.IgnoreSaveError = false;
  }
  void WriteBmp(const std::wstring& name, TBitmap& bmp) {
    ASSERT_TRUE(SaveGraphicToFile(sfBMP, name, bmp, Fmt, false, nullptr));
  }
  FakeHost host;
  TempDir dir;
};

}  // namespace

TEST_F(ImageFileTest, Rle8BmpComesBackAsPlain8Bit) {
  const std::wstring path = rtl::Utf8ToWide(RV_TEST_DATA "/formats/rle8.bmp");
  LoadImageFile(path, Fmt);
  ASSERT_EQ(host.records.size(), 1u);
  TDwDIB& dib = *host.records[0].Image;
  EXPECT_EQ(dib.PixelFormat(), dpf8Bit);
  int w, h;
  const auto want = ReadPpm(RV_TEST_DATA "/formats/rle8.ppm", w, h);
  ASSERT_EQ(dib.Width(), w);
  ASSERT_EQ(dib.Height(), h);
  const auto table = dib.DIB().Infos.Colors;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RGBQUAD q = table[dib.Pixels(x, y)];
      const uint32_t got = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
      ASSERT_EQ(got, want[size_t(y) * w + x]) << x << "," << y;
    }
  EXPECT_EQ(host.records[0].Name, L"rle8");
  EXPECT_EQ(host.records[0].Format, sfBMP);
  EXPECT_FALSE(host.progressVisible);
  EXPECT_EQ(host.status[0], L"");
  EXPECT_EQ(host.statusLog.front(), L"\"rle8.bmp\"を読み込んでいます...");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ImageFileTest, FormatFromTheExtension) {
  Fmt.SaveDefault = sfPNG;
  auto bmp = GradientBitmap(6, 4);
  // Every name holds a BMP: the DIB reader takes what the registry refuses.
  struct Case {
    const wchar_t* file;
    TSaveFormat want;
  } cases[] = {{L"PHOTO.JPG", sfJPEG}, {L"scan.pcx", sfPNG}, {L"a.Rle", sfRLE}, {L"b.mag", sfMAG},
               {L"c.jp2", sfJPEG2000}, {L"d.bmp", sfBMP},    {L"e.xyz", sfPNG}};
  for (const Case& c : cases) {
    const std::wstring name = dir.File(c.file);
    WriteBmp(dir.File(L"tmp.bmp"), *bmp);
    ASSERT_TRUE(MoveFileExW(dir.File(L"tmp.bmp").c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING));
    // A JPG name with BMP content fails in the JPEG class and then loads as BMP.
    LoadImageFile(name, Fmt);
  }
  ASSERT_EQ(host.records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(host.records[i].Format, cases[i].want) << i;
    EXPECT_EQ(host.records[i].Image->Width(), 6);
  }
  EXPECT_EQ(host.records[0].Name, L"PHOTO");
  EXPECT_TRUE(host.messages.empty());
}

// A file whose header states 30000 x 30000 pixels (beyond what the readers
// take): the user is told that the picture is too large, and nothing is added.
TEST_F(ImageFileTest, PictureTooLargeIsSaidSo) {
  for (const wchar_t* name : {L"big.bmp", L"big.png"}) {
    const std::wstring path = dir.File(name);
    std::vector<uint8_t> b(54 + 16, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size())), put32(10, 54), put32(14, 40), put32(18, 30000), put32(22, 30000);
    b[26] = 1, b[28] = 24;
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    host.messages.clear();
    LoadImageFile(path, Fmt);
    EXPECT_TRUE(host.records.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], L"\"" + path + L"\"は画像が大きすぎるため読み込めません");
    EXPECT_EQ(host.status[0], L"");
  }
}

TEST_F(ImageFileTest, UnreadableFileAndFullStore) {
  const std::wstring path = dir.File(L"note.bmp");
  WriteText(path, "not a picture");
  LoadImageFile(path, Fmt);
  EXPECT_TRUE(host.records.empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], L"\"" + path + L"\"には対応していません");
  EXPECT_FALSE(host.progressVisible);
  EXPECT_EQ(host.status[0], L"");

  host.messages.clear();
  host.count = kMaxImages;
  LoadImageFile(rtl::Utf8ToWide(RV_TEST_DATA "/formats/rle8.bmp"), Fmt);
  EXPECT_TRUE(host.records.empty());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.statusLog.size(), 2u);  // only the texts of the first attempt
}

TEST_F(ImageFileTest, SaveMarksSavedOnlyOnSuccess) {
  auto bmp = GradientBitmap(10, 7);
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(bmp.get());
  host.AppendImage(std::move(dib), L"pic", sfBMP);
  host.records[0].Saved = false;

  SaveImageFile(0, sfPNG, dir.File(L"out\\pic"), Fmt);
  EXPECT_TRUE(FileExists(dir.File(L"out\\pic.png")));
  EXPECT_TRUE(host.records[0].Saved);
  EXPECT_EQ(host.statusLog.front(), L"\"pic\"を保存しています...");
  EXPECT_EQ(host.status[0], L"");
  EXPECT_EQ(host.progress, 100);
  EXPECT_FALSE(host.progressVisible);

  // An unwritable target: quiet mode leaves the record unsaved.
  host.records[0].Saved = false;
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"busy.bmp").c_str(), nullptr));
  Fmt.IgnoreSaveError = true;
  SaveImageFile(0, sfBMP, dir.File(L"busy.bmp"), Fmt);
  EXPECT_FALSE(host.records[0].Saved);
  EXPECT_FALSE(host.progressVisible);

  // Not quiet: the error goes on, and the window does not stay "saving".
  Fmt.IgnoreSaveError = false;
  EXPECT_THROW(SaveImageFile(0, sfBMP, dir.File(L"busy.bmp"), Fmt), EStreamError);
  EXPECT_FALSE(host.records[0].Saved);
  EXPECT_FALSE(host.progressVisible);
  EXPECT_EQ(host.status[0], L"");
}

// The progress of a file reaches the window only once the work has lasted
// 40 ms: a quick file shows no bar. A capture's file (the name shown at the
// first report) shows its name then too; a saved picture's file at once.
TEST_F(ImageFileTest, ProgressOfAFileShowsOnceItHasLastedAMoment) {
  const RECT none{0, 0, 0, 0};
  for (bool atFirstReport : {false, true}) {
    host.statusLog.clear();
    host.progress = -1;
    const TProgressEvent progress = BeginFileSave(host, dir.File(L"out\\shot.jpg"), atFirstReport);
    const std::vector<std::wstring> named{L"\"shot.jpg\"を保存しています..."};
    EXPECT_EQ(host.statusLog, atFirstReport ? std::vector<std::wstring>{} : named) << atFirstReport;
    EXPECT_EQ(host.progressVisible, !atFirstReport);
    progress(nullptr, TProgressStage::psStarting, 0, false, none, L"");
    progress(nullptr, TProgressStage::psRunning, 30, false, none, L"");
    EXPECT_EQ(host.progress, atFirstReport ? -1 : 0);  // nothing passed on yet
    Sleep(60);
    progress(nullptr, TProgressStage::psRunning, 60, false, none, L"");
    EXPECT_EQ(host.progress, 60);
    EXPECT_EQ(host.statusLog, named) << atFirstReport;
    EXPECT_TRUE(host.progressVisible);
    progress(nullptr, TProgressStage::psEnding, 100, false, none, L"");
    EndFileSave(host, true);
    EXPECT_EQ(host.status[0], L"");
    EXPECT_FALSE(host.progressVisible);
  }
  // A quick one: nothing of its progress reaches the window, and the capture's
  // name never shows.
  host.statusLog.clear();
  host.progress = -1;
  const TProgressEvent quick = BeginFileSave(host, dir.File(L"quick.png"), true);
  quick(nullptr, TProgressStage::psStarting, 0, false, none, L"");
  quick(nullptr, TProgressStage::psRunning, 50, false, none, L"");
  quick(nullptr, TProgressStage::psEnding, 100, false, none, L"");
  EXPECT_EQ(host.progress, -1);
  EXPECT_FALSE(host.progressVisible);
  EndFileSave(host, true);
  EXPECT_EQ(host.statusLog, std::vector<std::wstring>{L""});
}

// A capture's file shows its name in the status bar, at once or with its
// writer's progress reports: a writer that reports nothing while it writes
// (MAG, GIF, BMP, ...) does not leave the file unnamed.
TEST_F(ImageFileTest, EveryCaptureFileShowsItsNameAtOnceOrWithItsProgress) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(TPixelFormat::pf24bit);
  bmp->SetSize(64, 48);
  for (int y = 0; y < 48; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < 64 * 3; ++x) row[x] = static_cast<uint8_t>(x * 5 + y * 11);
  }
  const TSaveFormat formats[] = {sfBMP, sfJPEG, sfPNG, sfMAG, sfRLE, sfGIF, sfTIFF, sfPCX};
  for (TSaveFormat f : formats) {
    host.statusLog.clear();
    const std::wstring path = dir.File(L"cap") + L"." + GraphicExtensions[f];
    const std::wstring named = L"\"cap." + std::wstring(GraphicExtensions[f]) + L"\"を保存しています...";
    const TProgressEvent progress = BeginCaptureFileSave(host, path, f);
    const bool atOnce = host.statusLog == std::vector<std::wstring>{named};
    int running = 0;
    const TProgressEvent counted = [&](TObject* s, TProgressStage stage, int p, bool r, const RECT& rc,
                                       const std::wstring& m) {
      if (stage == TProgressStage::psRunning) ++running;
      progress(s, stage, p, r, rc, m);
    };
    ASSERT_TRUE(SaveGraphicToFile(f, path, *bmp, Fmt, false, counted)) << f;
    EndFileSave(host, true);
    EXPECT_TRUE(atOnce || running > 0) << "format " << int(f);
  }
}

TEST_F(ImageFileTest, DisplayDepthInPanelOne) {
  ShowDisplayDepth();
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(DisplayBits, bits);
  EXPECT_EQ(host.status[1], L"display: " + std::to_wstring(bits) + L" bits");
}
