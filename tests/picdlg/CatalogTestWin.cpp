// The folder catalog over a temporary folder: folders first then names, the
// file symbol for files no reader takes (corrupt files of every codec, text),
// Stop ends the building with the entries so far; a screenshot is kept when
// RV_SCREENSHOT_CATALOG names a file.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "formats/RVGraphicFmts.h"
#include "import/dialogs/CatalogForm.h"
#include "import/dialogs/FileDrag.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/gfx/IconBytes.h"
#include "tests/gfx/PnmFile.h"
#include "tests/picdlg/AddressSpace.h"
#include "tests/picdlg/QuadrantPng.h"
#include "tests/ui/WindowShot.h"

namespace {
// Fills DIR (with its trailing separator) with sub-folders, one picture per
// readable format, a corrupt file per codec and a text file. Gives the names in
// the expected catalog order and which of them show their picture.
void MakeFolder(const std::wstring& dir, std::vector<std::wstring>& order, std::vector<bool>& shown) {
  CreateDirectoryW((dir + L"b").c_str(), nullptr);
  CreateDirectoryW((dir + L"A").c_str(), nullptr);
  TBitmap pic;
  pic.SetPixelFormat(TPixelFormat::pf24bit);
  pic.SetSize(120, 40);
  pic.Canvas().Brush.SetColor(RGB(0, 160, 0));
  pic.Canvas().FillRect(RECT{0, 0, 120, 40});
  pic.Canvas().Brush.SetColor(RGB(200, 0, 200));
  pic.Canvas().FillRect(RECT{0, 0, 60, 20});
  const struct {
    TSaveFormat format;
    const wchar_t* name;
  } good[] = {{0, L"p_bmp.bmp"}, {1, L"p_jpg.jpg"}, {2, L"p_png.png"},
              {3, L"p_mag.mag"}, {5, L"p_gif.gif"}, {8, L"p_pcx.pcx"}};
  for (const auto& g : good)
    EXPECT_TRUE(SaveGraphicToFile(g.format, dir + g.name, pic, TFormatOptions{}, true, nullptr)) << g.format;
  WriteBytes(dir + L"x_bad.bmp", std::string("BM\x10\0\0\0\0\0\0\0\xFF\xFF\0\0", 14) + std::string(30, '\x7F'));
  WriteBytes(dir + L"x_bad.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(40, '\x01'));
  WriteBytes(dir + L"x_bad.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(20, '\xEE'));
  WriteBytes(dir + L"x_bad.gif", std::string("GIF89a\xFF\xFF\xFF\xFF\xF7", 11) + std::string(20, '\x03'));
  WriteBytes(dir + L"x_bad.mag", std::string("MAKI02  ") + std::string(40, '\x05'));
  WriteBytes(dir + L"x_bad.pcx", std::string("\x0A\x05\x01\x08", 4) + std::string(30, '\xFF'));
  WriteBytes(dir + L"y_notes.txt", "not a picture\r\n");
  order = {L"..",        L"A",         L"b",         L"p_bmp.bmp",  L"p_gif.gif", L"p_jpg.jpg",
           L"p_mag.mag", L"p_pcx.pcx", L"p_png.png", L"x_bad.bmp",  L"x_bad.gif", L"x_bad.jpg",
           L"x_bad.mag", L"x_bad.pcx", L"x_bad.png", L"y_notes.txt"};
  shown = {false, false, false, true, true, true, true, true, true, false, false, false, false, false, false, false};
}

// Watches the building from inside its message loop (timer messages run there).
struct Watch {
  TCatalogForm* form = nullptr;
  bool sawProgress = false;
  size_t stopAfter = 0;  // 0: never press Stop
  int atStop = -1;
} watch;

void CALLBACK WatchTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!watch.form || !watch.form->Progress) return;
  watch.sawProgress = true;
  if (watch.stopAfter && watch.atStop < 0 && watch.form->Entries.size() >= watch.stopAfter) {
    watch.atStop = static_cast<int>(watch.form->Entries.size());
    SendMessageW(watch.form->Progress->StopButton.Handle(), BM_CLICK, 0, 0);
  }
}

class Catalog : public testing::Test {
 protected:
  void SetUp() override { SetupPictureFormats(TFormatOptions{}); }
  void TearDown() override { ModalFormHook = nullptr; }
};

TEST_F(Catalog, FoldersFirstThenNamesAndTheFileSymbolForUnreadableFiles) {
  std::vector<std::wstring> order;
  std::vector<bool> shown;
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  MakeFolder(dir, order, shown);
  TCatalogForm form(nullptr);
  watch = Watch{&form, false, 0, -1};
  UINT_PTR timer = SetTimer(nullptr, 0, 1, WatchTick);
  ModalFormHook = [&](TForm&) {
    // Wait for the building (it runs inside the modal loop), then pick two files.
    for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    form.ImageCatalog->Item(3)->SetSelected(true);
    form.ImageCatalog->Item(8)->SetSelected(true);
    GetApplication()->ProcessMessages();
    if (const char* shot = std::getenv("RV_SCREENSHOT_CATALOG")) {
      SaveScreenOf(form.Handle(), rtl::Utf8ToWide(shot));
    }
    form.SetModalResult(mrOk);
  };
  ASSERT_TRUE(form.Execute(dir));
  KillTimer(nullptr, timer);
  EXPECT_TRUE(watch.sawProgress);
  ASSERT_EQ(form.ImageCatalog->Count(), static_cast<int>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(form.ImageCatalog->Item(static_cast<int>(i))->Caption(), order[i]) << i;
    EXPECT_EQ(form.EntryShown[i], shown[i]) << rtl::WideToUtf8(order[i]);
  }
  EXPECT_EQ(ImageList_GetImageCount(form.LImageList.Handle()), static_cast<int>(order.size()));
  ASSERT_EQ(form.SelectedFiles.size(), 2u);
  EXPECT_EQ(form.SelectedFiles[0], dir + L"p_bmp.bmp");
  EXPECT_EQ(form.SelectedFiles[1], dir + L"p_png.png");
}

TEST_F(Catalog, StopEndsTheBuildingWithTheEntriesSoFar) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  TBitmap pic;
  pic.SetPixelFormat(TPixelFormat::pf24bit);
  pic.SetSize(400, 300);
  for (int i = 0; i < 60; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"s%02d.bmp", i);
    pic.SaveToFile(dir + name);
  }
  TCatalogForm form(nullptr);
  watch = Watch{&form, false, 3, -1};
  UINT_PTR timer = SetTimer(nullptr, 0, 1, WatchTick);
  ModalFormHook = [&](TForm&) {
    for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(5);
    }
    form.SetModalResult(mrCancel);
  };
  EXPECT_FALSE(form.Execute(dir));
  KillTimer(nullptr, timer);
  const int atStop = watch.atStop;
  ASSERT_GE(atStop, 3);
  EXPECT_LT(form.ImageCatalog->Count(), 61);
  EXPECT_LE(form.ImageCatalog->Count(), atStop + 1);
  EXPECT_EQ(ImageList_GetImageCount(form.LImageList.Handle()), form.ImageCatalog->Count());
  EXPECT_TRUE(form.SelectedFiles.empty());
}
}  // namespace

namespace {
// Edits the caption of item Index as a user does (edit box, new text, Enter);
// false when the list refused to start editing.
bool EditCaption(TCatalogForm& form, int index, const std::wstring& text) {
  HWND list = form.ImageCatalog->Handle();
  HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, static_cast<WPARAM>(index), 0));
  if (!edit) return false;
  SetWindowTextW(edit, text.c_str());
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  GetApplication()->ProcessMessages();
  return true;
}

// The names in Dir, sorted, each with a hash of the file's bytes (0 for a folder).
std::vector<std::pair<std::wstring, uint64_t>> FolderContents(const std::wstring& dir) {
  std::vector<std::pair<std::wstring, uint64_t>> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    uint64_t hash = 0;
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      hash = 14695981039346656037ull;  // FNV-1a
      if (FILE* f = _wfopen((dir + name).c_str(), L"rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) hash = (hash ^ uint64_t(c)) * 1099511628211ull;
        std::fclose(f);
      }
    }
    out.emplace_back(name, hash);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

// A new caption changes the list only: no file is renamed, whatever the text
// (another file's name, a path, a wildcard); "." and ".." keep theirs; the
// picked files are the real ones under their own names.
TEST_F(Catalog, EditingACaptionChangesOnlyTheList) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  CreateDirectoryW((dir + L"sub").c_str(), nullptr);
  TBitmap pic;
  pic.SetPixelFormat(TPixelFormat::pf24bit);
  pic.SetSize(30, 20);
  pic.SaveToFile(dir + L"a.bmp");
  pic.SetSize(20, 30);
  pic.SaveToFile(dir + L"b.bmp");
  const auto before = FolderContents(dir);
  ASSERT_EQ(before.size(), 3u);
  TCatalogForm form(nullptr);
  // The order of the list: "..", "sub", "a.bmp", "b.bmp".
  const struct {
    int index;
    const wchar_t* caption;
  } edits[] = {
      {2, L"renamed.bmp"}, {3, L"renamed.bmp"}, {3, L"..\\x.bmp"}, {3, L"x?.bmp"}, {1, L"sub2"}, {3, L"a.bmp"},
  };
  bool dotsRefused = false;
  std::vector<std::wstring> captions, dragged;
  ModalFormHook = [&](TForm&) {
    for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    ASSERT_EQ(form.ImageCatalog->Count(), 4);
    dotsRefused = !EditCaption(form, 0, L"up");
    for (const auto& e : edits) {
      SCOPED_TRACE(rtl::WideToUtf8(e.caption));
      EXPECT_TRUE(EditCaption(form, e.index, e.caption));
      EXPECT_EQ(form.ImageCatalog->Item(e.index)->Caption(), e.caption);
      EXPECT_EQ(FolderContents(dir), before);
    }
    for (int i = 0; i < form.ImageCatalog->Count(); ++i) captions.push_back(form.ImageCatalog->Item(i)->Caption());
    for (int i = 0; i < form.ImageCatalog->Count(); ++i) form.ImageCatalog->Item(i)->SetSelected(i == 1 || i == 2);
    dragged = form.SelectedPaths();  // what a drag of the selection hands over
    form.SetModalResult(mrOk);
  };
  ASSERT_TRUE(form.Execute(dir));
  EXPECT_TRUE(dotsRefused);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"..", L"sub2", L"renamed.bmp", L"a.bmp"}));
  EXPECT_EQ(FolderContents(dir), before);
  const std::vector<std::wstring> real{dir + L"sub", dir + L"a.bmp"};
  EXPECT_EQ(dragged, real);
  EXPECT_EQ(form.SelectedFiles, real);
}

TEST_F(Catalog, PreviewsOpenedByDoubleClickCloseWithTheCatalog) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  TBitmap pic;
  pic.SetPixelFormat(TPixelFormat::pf24bit);
  pic.SetSize(120, 40);
  pic.SaveToFile(dir + L"look.bmp");
  HWND preview = nullptr;
  {
    TCatalogForm form(nullptr);
    ModalFormHook = [&](TForm&) {
      for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
        GetApplication()->ProcessMessages();
        Sleep(10);
      }
      int index = -1;
      for (int i = 0; i < form.ImageCatalog->Count(); ++i)
        if (form.ImageCatalog->Item(i)->Caption() == L"look.bmp") index = i;
      ASSERT_GE(index, 0);
      HWND list = form.ImageCatalog->Handle();
      RECT r{};
      r.left = LVIR_ICON;
      SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
      const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(list, WM_LBUTTONUP, 0, at);
      SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      SendMessageW(list, WM_LBUTTONUP, 0, at);
      GetApplication()->ProcessMessages();
      preview = FindWindowW(L"TPreviewForm", L"LOOK.BMP (120x40)");
      form.SetModalResult(mrCancel);
    };
    EXPECT_FALSE(form.Execute(dir));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(form.Previews.Count(), 1u);
    EXPECT_EQ(GetWindow(preview, GW_OWNER), form.Handle());
    EXPECT_TRUE(IsWindow(preview));
  }
  EXPECT_FALSE(IsWindow(preview));
}
}  // namespace

namespace {
// Icon files: a real icon shows its picture; a bitmap named as an icon is
// read as the bitmap it is; a damaged one shows the file symbol.
TEST_F(Catalog, IconFilesAndBitmapsNamedAsIcons) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  const auto icon = testicon::File({{32, 32, 0xFFFF0000, true}});
  WriteBytes(dir + L"i_icon.ico", std::string(icon.begin(), icon.end()));
  TBitmap pic;
  pic.SetPixelFormat(TPixelFormat::pf24bit);
  pic.SetSize(40, 30);
  pic.SaveToFile(dir + L"j_bitmap.ico");
  std::string damaged(icon.begin(), icon.begin() + 60);
  WriteBytes(dir + L"k_damaged.ico", damaged);
  TCatalogForm form(nullptr);
  ModalFormHook = [&](TForm&) {
    for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    if (const char* shot = std::getenv("RV_SCREENSHOT_CATALOG_ICONS")) {
      UpdateWindow(form.Handle());
      SaveScreenOf(form.Handle(), rtl::Utf8ToWide(shot));
    }
    form.SetModalResult(mrCancel);
  };
  EXPECT_FALSE(form.Execute(dir));
  ASSERT_EQ(form.ImageCatalog->Count(), 4);
  EXPECT_EQ(form.ImageCatalog->Item(1)->Caption(), L"i_icon.ico");
  EXPECT_EQ(form.EntryShown, (std::vector<bool>{false, true, true, false}));
}
}  // namespace

namespace {
// The progress window for 70 x 70 thumbnails: the picture centred at the top,
// the last file's name 8 below it, the next file's name 16 below that, the
// next file's own gauge 8 under its name, then the gauge of the whole folder,
// then Stop; the names and gauges 110 wide, centred in the 150-wide window.
TEST(PictureProgressForm, ImageNamesThenTheFilesGaugeThenTheFolders) {
  TPictureProgressForm form;
  form.SetImageSize(70, 70);
  auto box = [](const TControl& c) {
    const RECT r = c.BoundsRect();
    return std::vector<long>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(box(form.Image1), (std::vector<long>{40, 24, 110, 94}));
  const RECT prev = form.PrevFileName.BoundsRect(), now = form.NowFileName.BoundsRect();
  const RECT nowBar = form.NowProgressBar.BoundsRect(), totalBar = form.TotalProgressBar.BoundsRect();
  const RECT stop = form.StopButton.BoundsRect();
  EXPECT_EQ(prev.top, 94 + 8);
  EXPECT_EQ(now.top, prev.bottom + 16);
  EXPECT_EQ(nowBar.top, now.bottom + 8);
  EXPECT_EQ(totalBar.top, nowBar.bottom + 8);
  EXPECT_EQ(stop.top, totalBar.bottom + 8);
  for (const RECT& r : {prev, now, nowBar, totalBar}) {
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 130);
  }
  EXPECT_LE(std::abs(stop.left - (150 - stop.right)), 1);  // centred
  EXPECT_GE(form.ClientWidth(), 150);
  EXPECT_GE(form.ClientHeight(), stop.bottom);
}
}  // namespace

namespace {
// The thumbnail of item Index as the catalog's image list holds it, drawn
// onto white, as 0xRRGGBB, top row first (70 x 70).
std::vector<uint32_t> Thumbnail(TCatalogForm& form, int index) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(70, 70);
  b.Canvas().Brush.SetColor(clWhite);
  b.Canvas().FillRect(RECT{0, 0, 70, 70});
  ImageList_Draw(form.LImageList.Handle(), index, b.Canvas().Handle(), 0, 0, ILD_NORMAL);
  GdiFlush();
  std::vector<uint32_t> px;
  for (int y = 0; y < 70; ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < 70; ++x)
      px.push_back(uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]);
  }
  return px;
}

// Run-length coded BMP files (the program's own ".rle" files among them) show
// their pictures, each pixel as ImageMagick reads it (70 x 40 fills the
// thumbnail's width unscaled, centred at top 15); a checkerboard of single
// black and white pixels in a GIF file twice the thumbnail's width shows as
// its mean grey (see tests/data/picdlg/README.md).
TEST_F(Catalog, RunLengthCodedAndPalettePicturesShowTheirThumbnails) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  const char* files[] = {"checker140.gif", "rle4_70.rle", "rle8_70.bmp"};
  for (const char* f : files)
    ASSERT_TRUE(CopyFileW(rtl::Utf8ToWide(std::string(RV_TEST_DATA) + "/picdlg/" + f).c_str(),
                          (dir + rtl::Utf8ToWide(f)).c_str(), FALSE));
  TCatalogForm form(nullptr);
  ModalFormHook = [&](TForm&) {
    for (int i = 0; i < 400 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    if (const char* shot = std::getenv("RV_SCREENSHOT_CATALOG_RLE")) {
      UpdateWindow(form.Handle());
      SaveScreenOf(form.Handle(), rtl::Utf8ToWide(shot));
    }
    form.SetModalResult(mrCancel);
  };
  EXPECT_FALSE(form.Execute(dir));
  ASSERT_EQ(form.ImageCatalog->Count(), 4);  // "..", then the files by name
  EXPECT_EQ(form.EntryShown, (std::vector<bool>{false, true, true, true}));
  for (int i = 1; i < 4; ++i) {
    const char* file = files[i - 1];
    SCOPED_TRACE(file);
    ASSERT_EQ(rtl::WideToUtf8(form.ImageCatalog->Item(i)->Caption()), file);
    const std::vector<uint32_t> thumb = Thumbnail(form, i);
    int wrong = 0;
    std::string first;
    auto check = [&](int x, int y, bool right) {
      if (!right && wrong++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(thumb[size_t(y * 70 + x)]);
    };
    if (i == 1) {
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x) {
          const uint32_t got = thumb[size_t(y * 70 + x)];
          bool grey = true;
          for (int shift : {0, 8, 16}) grey = grey && std::abs(double(got >> shift & 0xFF) - 127.5) < 1.0;
          check(x, y, grey);
        }
    } else {
      const TPnmPicture ref =
          ReadPnmFile(std::string(RV_TEST_DATA) + "/picdlg/" + std::string(file).substr(0, 7) + ".ppm");
      ASSERT_EQ(ref.Width, 70);
      ASSERT_EQ(ref.Height, 40);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x) check(x, 15 + y, thumb[size_t((15 + y) * 70 + x)] == ref.At(x, y));
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the picture, the first at " << first;
  }
}
}  // namespace

// The dragged file list as a drop target reads it: every name whole, also
// names the ANSI code page cannot hold (a best fit would turn "café.png" into
// "cafe.png", another file).
TEST(FileDataObject, DropTargetsReadTheNamesWhole) {
  const std::vector<std::wstring> paths = {L"C:\\pics\\caf\u00E9.png", L"C:\\\u4EEC\\\U0001F600 \u753B\u50CF.bmp",
                                           L"C:\\pics\\a.bmp"};
  auto* data = new TFileDataObject(paths);
  FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(data->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  auto drop = static_cast<HDROP>(m.hGlobal);
  ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), paths.size());
  for (UINT i = 0; i < paths.size(); ++i) {
    wchar_t name[MAX_PATH] = {};
    EXPECT_EQ(DragQueryFileW(drop, i, name, MAX_PATH), paths[i].size());
    EXPECT_EQ(std::wstring(name), paths[i]) << i;
  }
  ReleaseStgMedium(&m);
  data->Release();
}

namespace {
// A giant picture (675 MB at 24 bits) where the address space holds it once
// but not twice: the catalog shows its thumbnail, the picture's four
// quadrants in their colours, not the file symbol.
TEST_F(Catalog, AGiantPictureShowsItsThumbnailWhereMemoryHoldsItOnce) {
  const TempDir temp;
  const std::wstring dir = temp.Dir();
  ASSERT_TRUE(CopyFileW(picdlgtest::GiantQuadrantPng().c_str(), (dir + L"giant.png").c_str(), FALSE));
  TCatalogForm form(nullptr);
  bool squeezed = false;
  ModalFormHook = [&](TForm&) {
    squeezed = !picdlgtest::TAddressSpaceSqueeze::CanReserve(size_t{1024} << 20);
    for (int i = 0; i < 1000 && (form.Entries.empty() || form.Progress); ++i) {
      GetApplication()->ProcessMessages();
      Sleep(10);
    }
    form.SetModalResult(mrCancel);
  };
  {
    const picdlgtest::TAddressSpaceSqueeze squeeze(size_t{64} << 20, size_t{720} << 20);
    EXPECT_FALSE(form.Execute(dir));
  }
  EXPECT_TRUE(squeezed);
  ASSERT_EQ(form.ImageCatalog->Count(), 2);  // "..", giant.png
  EXPECT_EQ(form.EntryShown, (std::vector<bool>{false, true}));
  const std::vector<uint32_t> thumb = Thumbnail(form, 1);
  const struct {
    int x0, y0;
    uint32_t rgb;
  } quadrants[] = {{0, 0, 0xFF0000}, {36, 0, 0x00FF00}, {0, 36, 0x0000FF}, {36, 36, 0xFFFF00}};
  for (const auto& q : quadrants) {
    int wrong = 0;
    for (int y = q.y0; y < q.y0 + 34; ++y)
      for (int x = q.x0; x < q.x0 + 34; ++x) wrong += thumb[size_t(y * 70 + x)] != q.rgb;
    EXPECT_EQ(wrong, 0) << "quadrant at " << q.x0 << "," << q.y0;
  }
}
}  // namespace
