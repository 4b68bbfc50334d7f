// Image-loader DLLs with the doubles: which DLLs are bound, the extensions
// they register, containers and colour models through a DLL, result codes,
// the free call, saving, and the format hub's JPEG 2000 saves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "CodePageNames.h"
#include "TempDir.h"
#include "formats/RVGraphicFmts.h"
#include "formats/linear/ImageDLLLoader.h"
#include "formats/linear/LinearGraphic.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/Folders.h"
#include "lib/rtl/SysUtils.h"

using namespace linear;

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

std::wstring ExeFolder() { return rtl::ProgramFolder(); }

void CopyDll(const std::wstring& name, const std::wstring& folder) {
  const std::wstring from = ExeFolder() + L"doubles\\imageloader\\" + name + L".dll";
  ASSERT_TRUE(CopyFileW(from.c_str(), (folder + L"\\" + name + L".dll").c_str(), FALSE));
}

struct Counts {
  int loads = 0, frees = 0, saves = 0;
};
Counts CountsOf(const TImageDLLLoader::TDLLRecord& r) {
  using Fn = void(WINAPI*)(int*, int*, int*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(r.Module, "IlDoubleCounts")));
  Counts c;
  if (fn) fn(&c.loads, &c.frees, &c.saves);
  return c;
}

void Put32(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A container description for the double ("*.rvl").
std::string Rvl(int result, int w, int h, int bpl, int format, const std::vector<uint8_t>& pixels, int flags = 0,
                const char* model = "", const std::vector<uint8_t>& palette = {}) {
  std::string s = "RVLC";
  Put32(s, result);
  Put32(s, w);
  Put32(s, h);
  Put32(s, bpl);
  Put32(s, format);
  Put32(s, flags);
  char m[16] = {};
  std::strncpy(m, model, 15);
  s.append(m, 16);
  Put32(s, static_cast<int32_t>(pixels.size()));
  s.append(pixels.begin(), pixels.end());
  s.append(palette.begin(), palette.end());
  return s;
}

std::wstring ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(none)";
}

// What the double wrote for a save: the options text and the container.
struct Saved {
  std::string Options;
  int32_t Width = 0, Height = 0, BytesPerLine = 0, Format = 0, HasPalette = 0;
  std::vector<uint8_t> Pixels;
};
Saved ReadSaved(const std::wstring& name) {
  const std::string b = ReadBytes(name);
  Saved s;
  if (b.size() < 8 || b.compare(0, 4, "RVJ2") != 0) return s;
  int32_t n;
  std::memcpy(&n, b.data() + 4, 4);
  s.Options = b.substr(8, static_cast<size_t>(n));
  size_t at = 8 + static_cast<size_t>(n);
  int32_t* fields[] = {&s.Width, &s.Height, &s.BytesPerLine, &s.Format, &s.HasPalette};
  for (int32_t* f : fields) {
    std::memcpy(f, b.data() + at, 4);
    at += 4;
  }
  s.Pixels.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + s.BytesPerLine * s.Height);
  return s;
}

// Every folder and file under Root with the file's bytes.
std::map<std::wstring, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::wstring, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    out[e.path().lexically_relative(root).wstring()] = e.is_directory() ? "<folder>" : ReadBytes(e.path());
  return out;
}

// A picture file as the double writes it: 24 bits, no options, W x H of pixel bytes Fill.
std::string J2(int32_t w, int32_t h, uint8_t fill) {
  std::string s = "RVJ2";
  Put32(s, 0);
  for (int32_t v : {w, h, w * 3, 3, 0}) Put32(s, v);
  s.append(static_cast<size_t>(w * 3 * h), static_cast<char>(fill));
  return s;
}

int CountFormats(const std::wstring& ext) {
  int n = 0;
  for (const auto& f : TPicture::FileFormats())
    if (f.Extension == ext) ++n;
  return n;
}

class ImageDLLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyDll(L"il_good", dir.Path().wstring());
    ASSERT_TRUE(loader.LoadDLLs(dir.Path().wstring()));
    ASSERT_EQ(loader.Entries().size(), 1u);
  }
  std::wstring File(const std::wstring& leaf, const std::string& bytes) {
    const std::wstring name = dir.File(leaf);
    std::ofstream(std::filesystem::path(name), std::ios::binary) << bytes;
    return name;
  }
  TempDir dir;
  TImageDLLLoader loader;
};

}  // namespace

TEST(ImageDLLBinding, UsableDllsOnlyAndNoneTwice) {
  TempDir dir;
  for (const wchar_t* n : {L"il_good", L"il_loadonly", L"il_nofree", L"il_none"}) CopyDll(n, dir.Path().wstring());
  std::ofstream(dir.Path() / "text.dll") << "not a DLL";
  std::filesystem::create_directory(dir.Path() / "folder.dll");
  const int j2kBefore = CountFormats(L"j2k");
  TImageDLLLoader loader;
  std::vector<std::wstring> found;
  EXPECT_TRUE(loader.LoadDLLs(dir.Path().wstring(), [&](const std::wstring& f) { found.push_back(f); }));
  EXPECT_EQ(found.size(), 5u);  // every file, the folder excepted
  ASSERT_EQ(loader.Entries().size(), 2u);
  const TImageDLLLoader::TDLLRecord* good = nullptr;
  const TImageDLLLoader::TDLLRecord* loadOnly = nullptr;
  for (const auto& r : loader.Entries()) (r.SaveProc ? good : loadOnly) = &r;
  ASSERT_TRUE(good && loadOnly);
  // Without filter exports a DLL stays bound but reads nothing.
  EXPECT_TRUE(loadOnly->LoadFilter.empty());
  EXPECT_TRUE(loadOnly->LoadProc && loadOnly->FreeProc && !loadOnly->SaveProc);
  EXPECT_EQ(loader.GetLoadFilter(), L"RVL container (*.rvl)|*.rvl|JPEG 2000 (*.jp2;*.j2k)|*.jp2;*.j2k");
  EXPECT_EQ(loader.GetSaveFilter(), L"JPEG 2000 (*.jp2)|*.jp2");
  EXPECT_TRUE(loader.CanLoad(L"j2k"));
  EXPECT_FALSE(loader.CanLoad(L"jp2x"));
  EXPECT_FALSE(loader.CanSave(L"rvl"));
  // The load extensions are registered, each once, as linear graphics.
  for (const wchar_t* ext : {L"rvl", L"jp2", L"j2k"})
    EXPECT_EQ(TPicture::FindFileFormat(ext), &GraphicClassOf<TLinearGraphic>());
  EXPECT_EQ(CountFormats(L"j2k"), j2kBefore + 1);
  // A second call binds nothing again; a format another class took meanwhile is taken back.
  TPicture::RegisterFileFormat(L"jp2", L"other", GraphicClassOf<TBitmap>());
  EXPECT_FALSE(loader.LoadDLLs(dir.Path().wstring()));
  EXPECT_EQ(loader.Entries().size(), 2u);
  EXPECT_EQ(TPicture::FindFileFormat(L"jp2"), &GraphicClassOf<TLinearGraphic>());
  EXPECT_EQ(CountFormats(L"j2k"), j2kBefore + 1);
  EXPECT_FALSE(TImageDLLLoader().LoadDLLs(dir.File(L"nothing-here")));
}

TEST_F(ImageDLLTest, ContainersThroughTheDll) {
  struct Case {
    const char* what;
    std::string file;
    uint8_t format;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"16-bit grey", Rvl(0, 2, 1, 4, 0x21, {1, 2, 3, 4}), lpf16BitGray, {1, 2, 3, 4}},
      {"8-bit", Rvl(0, 2, 1, 2, 1, {7, 9}), lpf8Bit, {7, 9}},
      {"24-bit, padded rows", Rvl(0, 1, 2, 4, 3, {1, 2, 3, 0, 4, 5, 6, 0}), lpf24Bit, {1, 2, 3, 4, 5, 6}},
      {"3 planes", Rvl(0, 2, 1, 2, 0x13, {1, 2, 3, 4, 5, 6}), lpf24Bit, {1, 3, 5, 2, 4, 6}},
      {"2 planes", Rvl(0, 2, 1, 2, 0x12, {1, 2, 3, 4}), lpf24Bit, {1, 3, 0, 2, 4, 0}},
      {"null colour model", Rvl(0, 1, 1, 3, 3, {1, 2, 3}, 0, "-"), lpf24Bit, {1, 2, 3}},
      {"unknown colour model", Rvl(0, 1, 1, 3, 3, {1, 2, 3}, 0, "CMYK"), lpf24Bit, {1, 2, 3}},
      // (Y, Cb, Cr) = (100, 128, 200) stored as bytes Cr, Cb, Y: RGB (202, 48, 101).
      {"YCbCr", Rvl(0, 1, 1, 3, 3, {200, 128, 100}, 0, "YCbCr"), lpf24Bit, {101, 48, 202}},
      // Lab (255, 128, 128) -> RGB (255, 254, 253).
      {"Lab", Rvl(0, 1, 1, 3, 3, {128, 128, 255}, 0, "Lab"), lpf24Bit, {253, 254, 255}},
      {"YCbCr on 8 bits", Rvl(0, 1, 1, 1, 1, {5}, 0, "YCbCr"), lpf8Bit, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Counts before = CountsOf(loader.Entries()[0]);
    TLinearBitmap b;
    loader.LoadFromFile(File(L"c.rvl", c.file), L"RVL", b);
    EXPECT_EQ(b.PixelFormat, c.format);
    EXPECT_EQ(std::vector<uint8_t>(b.Map, b.Map + b.Size), c.pixels);
    const Counts after = CountsOf(loader.Entries()[0]);
    EXPECT_EQ(after.frees, before.frees + 1);
  }
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
  TLinearBitmap b;
  loader.LoadFromFile(File(L"p.rvl", Rvl(0, 1, 1, 1, 1, {5}, 2, "", palette)), L"RVL", b);
  EXPECT_EQ(std::vector<uint8_t>(b.Palette, b.Palette + 768), palette);
}

TEST_F(ImageDLLTest, FailuresAndTheFreeCall) {
  struct Case {
    const char* what;
    std::string file;
    const wchar_t* error;
    bool freed;  // LibFreeImage called: whenever the DLL returned 0
  } cases[] = {
      {"code 2", Rvl(2, 1, 1, 3, 3, {1, 2, 3}), L"Unable to open file", false},
      {"code 3", Rvl(3, 1, 1, 3, 3, {1, 2, 3}), L"Error in bitmap data", false},
      {"code 4", Rvl(4, 1, 1, 3, 3, {1, 2, 3}), L"Unsupported pixel format", false},
      {"code 5", Rvl(5, 1, 1, 3, 3, {1, 2, 3}), L"Unable to close file", false},
      {"code 7", Rvl(7, 1, 1, 3, 3, {1, 2, 3}), L"Error in bitmap data: 7", false},
      {"rows shorter than the width", Rvl(0, 2, 2, 5, 3, std::vector<uint8_t>(12)), L"Error in bitmap data", true},
      {"null pixels", Rvl(0, 2, 2, 6, 3, {}, 1), L"Error in bitmap data", true},
      {"no samples", Rvl(0, 1, 1, 3, 0, {1, 2, 3}), L"Unsupported bitmap format", true},
      {"2 samples interleaved", Rvl(0, 1, 1, 2, 2, {1, 2}), L"Unsupported pixel format", true},
      // A fourth sample (interleaved or as a plane) is not loaded silently.
      {"4 samples", Rvl(0, 2, 1, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8}),
       L"The image contains 4 color planes, only 3 were loaded", true},
      {"4 planes", Rvl(0, 1, 1, 1, 0x14, {1, 2, 3, 4}), L"The image contains 4 color planes, only 3 were loaded", true},
      {"4 samples, YCbCr", Rvl(0, 1, 1, 4, 4, {1, 2, 3, 4}, 0, "YCbCr"),
       L"The image contains 4 color planes, only 3 were loaded", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Counts before = CountsOf(loader.Entries()[0]);
    TLinearBitmap b;
    EXPECT_EQ(ErrorOf([&] { loader.LoadFromFile(File(L"f.rvl", c.file), L"RVL", b); }), c.error);
    EXPECT_EQ(CountsOf(loader.Entries()[0]).frees, before.frees + (c.freed ? 1 : 0));
  }
  TLinearBitmap b;
  EXPECT_EQ(ErrorOf([&] { loader.LoadFromFile(dir.File(L"x.xyz"), L"XYZ", b); }), L"Unsupported file format");
  EXPECT_EQ(ErrorOf([&] { loader.SaveToFile(dir.File(L"x.rvl"), L"RVL", b); }), L"Unsupported file format");
  // A saving DLL's failure code.
  const std::wstring other = dir.File(L"fail");
  CreateDirectoryW(other.c_str(), nullptr);
  CopyDll(L"il_savefail", other);
  TImageDLLLoader failing;
  failing.LoadDLLs(other);
  b.New(2, 2, lpf24Bit);
  EXPECT_EQ(ErrorOf([&] { failing.SaveToFile(other + L"\\x.jp2", L"JP2", b); }), L"Error writing image file: 7");
  // A file made only so that the DLL can be given its short name goes again
  // when the DLL fails; an earlier file of that name stays as it was.
  const std::wstring cafe = other + L"\\caf\u00E9.jp2";
  EXPECT_EQ(ErrorOf([&] { failing.SaveToFile(cafe, L"JP2", b); }), L"Error writing image file: 7");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(cafe)));
  WriteBytes(cafe, "earlier picture");
  EXPECT_EQ(ErrorOf([&] { failing.SaveToFile(cafe, L"JP2", b); }), L"Error writing image file: 7");
  EXPECT_EQ(ReadBytes(cafe), "earlier picture");
}

TEST_F(ImageDLLTest, SavingHandsOverOptionsAndContainer) {
  TLinearBitmap b;
  b.New(3, 2, lpf24Bit);
  for (int64_t i = 0; i < b.Size; ++i) b.Map[i] = static_cast<uint8_t>(i * 7);
  loader.Options = L"mode=real rate=0.5";
  loader.SaveToFile(dir.File(L"s.jp2"), L"JP2", b);
  Saved s = ReadSaved(dir.File(L"s.jp2"));
  EXPECT_EQ(s.Options, "mode=real rate=0.5");
  EXPECT_EQ(s.Width, 3);
  EXPECT_EQ(s.Height, 2);
  EXPECT_EQ(s.BytesPerLine, 9);
  EXPECT_EQ(s.Format, 3);
  EXPECT_EQ(s.HasPalette, 0);
  EXPECT_EQ(s.Pixels, std::vector<uint8_t>(b.Map, b.Map + b.Size));
  // 8 bits go with their palette, and read back.
  b.New(3, 2, lpf8Bit);
  for (int64_t i = 0; i < b.Size; ++i) b.Map[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 768; ++i) b.Palette[i] = static_cast<uint8_t>(i);
  loader.SaveToFile(dir.File(L"e.jp2"), L"JP2", b);
  s = ReadSaved(dir.File(L"e.jp2"));
  EXPECT_EQ(s.Format, 1);
  EXPECT_EQ(s.HasPalette, 1);
  TLinearBitmap back;
  loader.LoadFromFile(dir.File(L"e.jp2"), L"JP2", back);
  EXPECT_EQ(back.PixelFormat, lpf8Bit);
  EXPECT_EQ(std::vector<uint8_t>(back.Map, back.Map + back.Size), std::vector<uint8_t>(b.Map, b.Map + b.Size));
  EXPECT_EQ(std::memcmp(back.Palette, b.Palette, 768), 0);
}

// The DLLs take ANSI names. A path the code page cannot hold, on a volume
// without short names (or when the lookup fails), has no ANSI form that names
// it: its best-fit look-alike ("cafe" for "caf\u00E9") names another file. Such
// a path is refused before the DLL is called, by a message naming it, and
// nothing in the folder changes: no file written under the look-alike, no
// empty file left, an earlier file and the look-alike's file keep their bytes;
// a load returns no picture.
TEST_F(ImageDLLTest, NamesOutsideTheCodePageWithoutShortNamesAreRefused) {
  struct Case {
    const char* what;
    std::wstring folder;  // under the case's folder, may be empty
    std::wstring leaf;
  } const cases[] = {
      {"\u00E9 in the name", L"", L"caf\u00E9.jp2"},
      {"\u0151 in the name", L"", L"\u0151r.jp2"},
      {"\u20AC in the name", L"", L"\u20AC.jp2"},
      {"\u00E9 in the folder", L"\u00E9t\u00E9", L"pic.jp2"},
      {"\u20AC in the folder, a kana name", L"\u20AC", L"\u30AB\u30D5\u30A7.jp2"},
  };
  TLinearBitmap pic;
  pic.New(3, 2, lpf24Bit);
  pic.FillBytes(0x55);
  for (const Lookup& lookup : kNoShortNames) {
    const ShortNames swap(lookup.fn);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(lookup.what) + ", " + c.what);
      TempDir work;
      const std::filesystem::path folder = c.folder.empty() ? work.Path() : work.Path() / c.folder;
      std::filesystem::create_directories(folder);
      const std::wstring path = (folder / c.leaf).wstring();
      ASSERT_FALSE(InCodePage(path));
      // Another picture under the look-alike name, where one can be made.
      const std::wstring other = LookAlike(path);
      if (other.find(L'?') == std::wstring::npos) {
        std::filesystem::create_directories(std::filesystem::path(other).parent_path());
        WriteBytes(other, J2(7, 1, 0x11));
      }
      // A new file, then one replacing an earlier file.
      for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier file" : "new file");
        if (earlier) WriteBytes(path, "earlier picture");
        const auto before = Snapshot(work.Path());
        const std::wstring error = ErrorOf([&] { loader.SaveToFile(path, L"JP2", pic); });
        EXPECT_NE(error.find(path), std::wstring::npos) << rtl::WideToUtf8(error);
        EXPECT_EQ(Snapshot(work.Path()), before);
      }
      // A picture there is not read either, nor the look-alike's in its place.
      WriteBytes(path, J2(2, 2, 0x22));
      const auto before = Snapshot(work.Path());
      TLinearBitmap back;
      const std::wstring error = ErrorOf([&] { loader.LoadFromFile(path, L"JP2", back); });
      EXPECT_NE(error.find(path), std::wstring::npos) << rtl::WideToUtf8(error);
      EXPECT_EQ(back.Map, nullptr);
      EXPECT_EQ(back.Width, 0);
      EXPECT_EQ(Snapshot(work.Path()), before);
    }
  }
}

// Paths the code page holds (kana and kanji on the Japanese code page) go to
// the DLL as they are, with no short name needed; and where the system has
// short names, a path it cannot hold reaches its own file through them.
TEST_F(ImageDLLTest, PathsTheDllCanNameAreSavedAndLoaded) {
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring leaf;
    bool shortNames;  // the system's own lookup, else one that fails
  } const cases[] = {
      {"ASCII", L"", L"plain.jp2", false},
      {"kanji name", L"", L"\u5199\u771F.jp2", false},
      {"kana name", L"", L"\u30AB\u30D5\u30A7.jp2", false},
      {"kanji folder", L"\u753B\u50CF", L"\u5199\u771F.jp2", false},
      {"\u00E9 name, short names", L"", L"caf\u00E9.jp2", true},
      {"\u00E9 folder and \u20AC name, short names", L"\u00E9t\u00E9", L"\u20AC.jp2", true},
  };
  TLinearBitmap pic;
  pic.New(3, 2, lpf24Bit);
  for (int64_t i = 0; i < pic.Size; ++i) pic.Map[i] = static_cast<uint8_t>(i * 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShortNames swap(c.shortNames ? rtl::ShortPathLookup
                                       : std::function<std::wstring(const std::wstring&)>(kNoShortNames[1].fn));
    TempDir work;
    const std::filesystem::path folder = c.folder.empty() ? work.Path() : work.Path() / c.folder;
    std::filesystem::create_directories(folder);
    const std::wstring path = (folder / c.leaf).wstring();
    ASSERT_EQ(InCodePage(path), !c.shortNames);
    const std::wstring other = LookAlike(path);
    const bool decoy = other != path && other.find(L'?') == std::wstring::npos;
    if (decoy) {
      std::filesystem::create_directories(std::filesystem::path(other).parent_path());
      WriteBytes(other, J2(7, 1, 0x11));
    }
    WriteBytes(path, "earlier picture");
    loader.SaveToFile(path, L"JP2", pic);
    const Saved s = ReadSaved(path);
    EXPECT_EQ(s.Width, 3);
    EXPECT_EQ(s.Height, 2);
    EXPECT_EQ(s.Pixels, std::vector<uint8_t>(pic.Map, pic.Map + pic.Size));
    if (decoy) {
      EXPECT_EQ(ReadBytes(other), J2(7, 1, 0x11));
    }
    TLinearBitmap back;
    loader.LoadFromFile(path, L"JP2", back);
    EXPECT_EQ(back.Width, 3);
    EXPECT_EQ(back.Height, 2);
    EXPECT_EQ(std::vector<uint8_t>(back.Map, back.Map + back.Size), s.Pixels);
  }
}

// The format hub's JPEG 2000 saves through the program's loader, bound from a fixture folder.
class HubJ2KTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The DLL stays bound (and its folder in use) until the program ends.
    const auto folder = std::filesystem::temp_directory_path() / "rv_HubJ2KTest_dlls";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    CopyDll(L"il_good", folder.wstring());
    DLLLoader().LoadDLLs(folder.wstring());
  }
  static void TearDownTestSuite() {}  // the DLL stays bound until the program ends
  void TearDown() override {
    Fmt.J2KRateMethod = 3;
    Fmt.J2KTargetRate = 800;
    Fmt.J2KFloatMode = false;
  }
  // A 24-bit picture of W x H with a pattern.
  static std::unique_ptr<TBitmap> Picture(int w, int h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf24bit);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(b->ScanLine(y));
      for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(x * 3 + y * 5);
    }
    return b;
  }
  std::string SaveWith(uint8_t method, int target, bool real, TBitmap& pic) {
    Fmt.J2KRateMethod = method;
    Fmt.J2KTargetRate = target;
    Fmt.J2KFloatMode = real;
    EXPECT_TRUE(SaveGraphicToFile(sfJPEG2000, dir.File(L"out.bmp"), pic, Fmt, false, nullptr));
    return ReadSaved(dir.File(L"out.jp2")).Options;
  }
  // The rate text for R as the DLL must receive it: a 32-bit float in 0.001..1, 15 digits.
  static std::string RateText(long double r) {
    float f = static_cast<float>(r);
    f = std::min(1.0f, std::max(0.001f, f));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(f));
    return buf;
  }
  TempDir dir;
};

TEST_F(HubJ2KTest, RateOneHandsTheDllItsOptionsAndA24BitContainer) {
  auto pic = Picture(5, 3);
  pic->SetPixelFormat(TPixelFormat::pf8bit);  // any picture goes to the DLL as 24 bits
  EXPECT_EQ(SaveWith(1, 800, false, *pic), "mode=int rate=0.800000011920929");
  const Saved s = ReadSaved(dir.File(L"out.jp2"));
  EXPECT_EQ(s.Format, 3);
  EXPECT_EQ(s.BytesPerLine, 15);
  EXPECT_EQ(s.Height, 3);
  EXPECT_EQ(s.HasPalette, 0);
  // Blue, green, red of the picture's rows from the top.
  TBitmap want;
  want.Assign(pic.get());
  want.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(s.Pixels.data() + y * 15, want.ScanLine(y), 15), 0) << y;
  // The file opens again through the picture registry.
  TPicture p;
  p.LoadFromFile(dir.File(L"out.jp2"));
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(p.Height(), 3);
}

TEST_F(HubJ2KTest, EveryRateMethod) {
  auto pic = Picture(500, 400);
  const long double p = 500.0L * 400.0L;
  EXPECT_EQ(SaveWith(0, 800, false, *pic), "");
  EXPECT_EQ(SaveWith(1, 5000, false, *pic), "mode=int rate=1");
  EXPECT_EQ(SaveWith(1, 0, false, *pic), "mode=int rate=0.00100000004749745");
  EXPECT_EQ(SaveWith(1, 800, true, *pic), "mode=real rate=0.800000011920929");
  EXPECT_EQ(SaveWith(2, 100, false, *pic), "mode=int rate=" + RateText((1000000.0L / p) * 0.1L));
  EXPECT_EQ(SaveWith(2, 100, false, *pic), "mode=int rate=0.5");
  // Method 3: the size of the picture as a JPEG of quality Ceil(T / 10).
  {
    TJPEGImage jpeg;
    jpeg.Assign(pic.get());
    jpeg.CompressionQuality = 80;
    TMemoryStream m;
    jpeg.SaveToStream(m);
    const long double s = static_cast<long double>(m.Size());
    EXPECT_EQ(SaveWith(3, 800, false, *pic), "mode=int rate=" + RateText(s / 2998.0L * 0.001L * 1000000.0L / p));
  }
  // Method 4: the size of the lossless file the DLL writes first (its header and the rows).
  {
    const long double s = 28.0L + 500 * 3 * 400;
    EXPECT_EQ(SaveWith(4, 800, false, *pic),
              "mode=int rate=" + RateText(1000000.0L / p * (0.8L * 0.001L * s / 2998.0L)));
  }
}

// A stored rate method that names no method (5 to 255, kept as stored in the
// settings) saves as the default method 3 does: the rate follows the size of
// the picture as a JPEG of quality Ceil(T / 10), never the lower bound.
TEST_F(HubJ2KTest, AStoredRateMethodWithoutAMethodSavesAsTheDefaultMethod) {
  auto pic = Picture(300, 200);
  const long double p = 300.0L * 200.0L;
  for (int target : {800, 300}) {
    TJPEGImage jpeg;
    jpeg.Assign(pic.get());
    jpeg.CompressionQuality = static_cast<uint8_t>((target + 9) / 10);
    TMemoryStream m;
    jpeg.SaveToStream(m);
    const long double s = static_cast<long double>(m.Size());
    const std::string rate = "rate=" + RateText(s / 2998.0L * 0.001L * 1000000.0L / p);
    for (int method : {5, 7, 128, 255})
      for (bool real : {false, true})
        EXPECT_EQ(SaveWith(static_cast<uint8_t>(method), target, real, *pic),
                  std::string(real ? "mode=real " : "mode=int ") + rate)
            << "method " << method << ", target " << target;
  }
}

// A name the ANSI code page cannot hold ("café", whose best-fit look-alike
// "cafe" names another file here) is handed to the DLL in a form that names
// the same file: the picture goes to café.jp2 and comes back from it, and the
// other file stays as it was.
TEST_F(HubJ2KTest, NamesOutsideTheCodePageReachTheirOwnFile) {
  const std::string decoy = "not a picture";
  WriteBytes(dir.File(L"cafe.jp2"), decoy);
  auto pic = Picture(5, 3);
  Fmt.J2KRateMethod = 1;
  ASSERT_TRUE(SaveGraphicToFile(sfJPEG2000, dir.File(L"caf\u00E9.bmp"), *pic, Fmt, false, nullptr));
  EXPECT_EQ(ReadBytes(dir.File(L"cafe.jp2")), decoy);
  const Saved s = ReadSaved(dir.File(L"caf\u00E9.jp2"));
  EXPECT_EQ(s.Width, 5);
  EXPECT_EQ(s.Height, 3);
  EXPECT_EQ(dir.EntryCount(), 2u);  // no temporary file left
  TPicture p;
  p.LoadFromFile(dir.File(L"caf\u00E9.jp2"));
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(p.Height(), 3);
}

// Through the format hub (the save path of the main window, the capture and
// the converter): a name the DLL cannot be given is refused with an error that
// names the file asked for (not the temporary one beside it); in quiet mode the
// save fails silently. The earlier file, the look-alike's file and the folder
// stay as they were, with no temporary or empty file left; the rate method
// that writes a lossless file first is refused the same way.
TEST_F(HubJ2KTest, NamesTheDllCannotBeGivenAreRefused) {
  const ShortNames swap(kNoShortNames[0].fn);
  const std::wstring target = dir.File(L"caf\u00E9.jp2");
  WriteBytes(target, "earlier picture");
  WriteBytes(dir.File(L"cafe.jp2"), J2(7, 1, 0x11));
  auto pic = Picture(5, 3);
  for (const uint8_t method : {0, 1, 4}) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (quiet ? " quiet" : ""));
      Fmt.J2KRateMethod = method;
      const auto before = Snapshot(dir.Path());
      if (quiet) {
        EXPECT_FALSE(SaveGraphicToFile(sfJPEG2000, dir.File(L"caf\u00E9.bmp"), *pic, Fmt, true, nullptr));
      } else {
        const std::wstring error =
            ErrorOf([&] { SaveGraphicToFile(sfJPEG2000, dir.File(L"caf\u00E9.bmp"), *pic, Fmt, false, nullptr); });
        EXPECT_NE(error.find(target), std::wstring::npos) << rtl::WideToUtf8(error);
        EXPECT_EQ(error.find(L"~"), std::wstring::npos) << rtl::WideToUtf8(error);
      }
      EXPECT_EQ(Snapshot(dir.Path()), before);
    }
  }
}
