// The commands on pictures on the real main window, in-process: save, save
// as, open and drop, copy and paste (the clipboard read back by another
// process), copy to the image list, colour depth, save formats, delete, move,
// sort, rename and the zoom dialog. Dialogs are answered through the hooks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "app/main/Main.h"
#include "app/tools/RenameForm.h"
#include "app/tools/ResizeForm.h"
#include "app/print/PrintFunc.h"
#include "app/settings/Settings.h"
#include "formats/RVGraphicFmts.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"
#include "import/dialogs/OpenImageDialog.h"
#include "import/dialogs/SavePictureDialog.h"
#include "lib/ui/Dialogs.h"
#include "tests/judges/RequireJudge.h"

namespace {

std::string Head(const std::wstring& path, size_t n) {
  std::string s(n, '\0');
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return std::string();
  s.resize(std::fread(s.data(), 1, n, f));
  std::fclose(f);
  return s;
}

// Pixel (x, y) is RGB(4x, 4y, 100).
std::unique_ptr<TDwDIB> Gradient(int w, int h) { return GradientPicture(w, h, 4, 4, 100); }

DWORD RunDibClip(const std::wstring& verb, const std::wstring& file) {
  std::wstring command = L"\"" + ExeFolder() + L"dibclip.exe\" " + verb + L" \"" + file + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return DWORD(-1);
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TMenuItem* Child(TMenuItem& parent, const std::wstring& caption) {
  for (int i = 0; i < parent.Count(); ++i)
    if (parent.Items(i)->Caption() == caption) return parent.Items(i);
  return nullptr;
}

// A picture as stored values, read from the bytes of a packed DIB (a BMP file
// without its file header, or the clipboard's CF_DIB) by the test itself.
struct TStoredPicture {
  int Bits = 0, Width = 0, Height = 0;
  std::vector<RGBQUAD> Palette;
  std::vector<uint32_t> Values;  // top row first; an index, or 0xRRGGBB for 24 bits
  uint32_t At(int x, int y) const { return Values[static_cast<size_t>(y) * Width + x]; }
};

TStoredPicture ReadPackedDib(const uint8_t* p, size_t size) {
  TStoredPicture pic;
  BITMAPINFOHEADER h;
  if (size < sizeof(h)) return ADD_FAILURE() << "short DIB", pic;
  std::memcpy(&h, p, sizeof(h));
  EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
  pic.Bits = h.biBitCount;
  pic.Width = h.biWidth;
  pic.Height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const size_t colours = pic.Bits <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << pic.Bits) : h.biClrUsed;
  const size_t stride = (static_cast<size_t>(pic.Width) * pic.Bits + 31) / 32 * 4;
  const uint8_t* table = p + h.biSize;
  const uint8_t* bits = table + colours * sizeof(RGBQUAD);
  if (bits + stride * pic.Height > p + size) return ADD_FAILURE() << "DIB bits cut short", pic;
  if (pic.Bits <= 8)
    pic.Palette.assign(reinterpret_cast<const RGBQUAD*>(table), reinterpret_cast<const RGBQUAD*>(table) + colours);
  for (int y = 0; y < pic.Height; ++y) {
    const uint8_t* row = bits + stride * static_cast<size_t>(h.biHeight < 0 ? y : pic.Height - 1 - y);
    for (int x = 0; x < pic.Width; ++x) {
      switch (pic.Bits) {
        case 1: pic.Values.push_back((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: pic.Values.push_back((row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
        case 8: pic.Values.push_back(row[x]); break;
        case 24: pic.Values.push_back(row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3]); break;
        default: return ADD_FAILURE() << "bit count " << pic.Bits, pic;
      }
    }
  }
  return pic;
}

TStoredPicture ReadBmpFile(const std::wstring& file) {
  const std::string bytes = ReadBytes(file);
  if (bytes.size() < sizeof(BITMAPFILEHEADER)) return ADD_FAILURE() << "no BMP file", TStoredPicture();
  return ReadPackedDib(reinterpret_cast<const uint8_t*>(bytes.data()) + sizeof(BITMAPFILEHEADER),
                       bytes.size() - sizeof(BITMAPFILEHEADER));
}

TStoredPicture ReadClipboardDib() {
  TStoredPicture pic;
  if (!OpenClipboard(nullptr)) return ADD_FAILURE() << "clipboard busy", pic;
  if (HANDLE data = GetClipboardData(CF_DIB)) {
    if (const void* p = GlobalLock(data)) {
      pic = ReadPackedDib(static_cast<const uint8_t*>(p), GlobalSize(data));
      GlobalUnlock(data);
    }
  } else {
    ADD_FAILURE() << "no CF_DIB on the clipboard";
  }
  CloseClipboard();
  return pic;
}

// A BMP file of w x h, BITS per pixel, made by the test: the colour table
// PALETTE and the stored value VALUE(x, y) (an index, or 0xRRGGBB for 24 bits).
std::string MakeBmp(int bits, int w, int h, const std::vector<RGBQUAD>& palette,
                    const std::function<uint32_t(int, int)>& value) {
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  std::string rows(stride * h, '\0');
  for (int y = 0; y < h; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(&rows[stride * (h - 1 - y)]);  // bottom-up
    for (int x = 0; x < w; ++x) {
      const uint32_t v = value(x, y);
      switch (bits) {
        case 1: row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>(v << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        default:
          row[x * 3] = static_cast<uint8_t>(v), row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
          row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
      }
    }
  }
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof(ih);
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bits);
  ih.biCompression = BI_RGB;
  ih.biSizeImage = static_cast<DWORD>(rows.size());
  ih.biClrUsed = static_cast<DWORD>(palette.size());
  const size_t table = palette.size() * sizeof(RGBQUAD);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = static_cast<DWORD>(sizeof(fh) + sizeof(ih) + table);
  fh.bfSize = static_cast<DWORD>(fh.bfOffBits + rows.size());
  std::string out(reinterpret_cast<const char*>(&fh), sizeof(fh));
  out.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
  out.append(reinterpret_cast<const char*>(palette.data()), table);
  return out + rows;
}

bool SameColour(const RGBQUAD& a, const RGBQUAD& b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The cut must be the original's stored values over the rectangle: the same
// bit count, the same colour table and, pixel by pixel, the same value.
void ExpectCutOf(const TStoredPicture& got, int bits, const std::vector<RGBQUAD>& palette,
                 const std::function<uint32_t(int, int)>& value, const RECT& r) {
  EXPECT_EQ(got.Bits, bits);
  ASSERT_EQ(got.Width, r.right - r.left + 1);
  ASSERT_EQ(got.Height, r.bottom - r.top + 1);
  if (bits <= 8) {
    ASSERT_GE(got.Palette.size(), palette.size());
    int changed = 0;
    for (size_t i = 0; i < palette.size(); ++i) changed += !SameColour(got.Palette[i], palette[i]);
    EXPECT_EQ(changed, 0) << "colour table entries of " << palette.size();
  }
  int wrong = 0;
  for (int y = 0; y < got.Height; ++y)
    for (int x = 0; x < got.Width; ++x) wrong += got.At(x, y) != value(x + r.left, y + r.top);
  EXPECT_EQ(wrong, 0) << "of " << got.Width * got.Height;
}

struct CommandsTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    savedDir = MainForm->Settings.Format.SaveDir;
    form->Settings.Capture.ImgNameFormat = L"'Auto'%I";
    savedFormatMessageHook = FormatMessageHook;
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    FileDialogHook = nullptr;
    SelectDirectoryHook = nullptr;
    ModalFormHook = nullptr;
    FormatMessageHook = savedFormatMessageHook;
    MainForm->Settings.Format.SaveDir = savedDir;
    MainForm->Settings.App.DeleteWarning = true;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void Select(const std::vector<int>& items) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) {
      bool on = false;
      for (int i : items) on = on || i == k;
      form->ImageListLView.Item(k)->SetSelected(on);
    }
  }
  // Every message box and formatted message text goes into Messages, each
  // box answered with OK.
  void CollectMessages(std::vector<std::wstring>& messages) {
    MessageBoxHook = [&messages](const std::wstring& text, UINT) {
      messages.push_back(text);
      return IDOK;
    };
    FormatMessageHook = [&messages](const std::wstring& text) { messages.push_back(text); };
  }
  // The command id of the File menu's Save item (0 when it has none).
  UINT FileSaveCommand() {
    TMenuItem* file = form->MainMenu1.Items.Items(0);
    for (int i = 0; i < file->Count(); ++i)
      if (file->Items(i)->Action() == form->FileSave) return file->Items(i)->Command();
    return 0;
  }
  void AddNamed(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) form->AppendImage(SolidPicture(8, 8, RGB(1, 2, 3)), n, 0);
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> out;
    for (int i = 0; i < MainForm->Store.Count(); ++i) {
      out.push_back(MainForm->Store[i].Name);
      EXPECT_EQ(form->ImageListLView.Item(i)->Caption(), MainForm->Store[i].Name) << i;
    }
    return out;
  }
  TMenuItem* ListItem(const std::wstring& caption) { return Child(form->ImageListPopupMenu.Items, caption); }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  std::wstring savedDir;
  std::function<void(const std::wstring&)> savedFormatMessageHook;
};

using WList = std::vector<std::wstring>;

TEST_F(CommandsTest, SaveWritesNameWithExtensionAndMarksSaved) {
  const TempDir save;
  MainForm->Settings.Format.SaveDir = save.Dir();
  form->AppendImage(Gradient(30, 20), L"Image1", 0);
  form->AppendImage(SolidPicture(5, 5, RGB(9, 9, 9)), L"x.tmp", 0);
  MainForm->Store[0].Saved = MainForm->Store[1].Saved = 0;
  Select({0, 1});
  ASSERT_TRUE(form->FileSave->Enabled());
  ASSERT_TRUE(form->IsShortCut(static_cast<TShortCut>(scCtrl | 'S')));
  ASSERT_TRUE(Exists(MainForm->Settings.Format.SaveDir + L"Image1.bmp"));
  EXPECT_EQ(MainForm->Store[0].Saved, 1);
  TDwDIB back;
  back.LoadFromFile(MainForm->Settings.Format.SaveDir + L"Image1.bmp");
  ASSERT_EQ(back.Width(), 30);
  EXPECT_EQ(back.Pixels(7, 3), static_cast<TColor>(RGB(28, 12, 100)));
  // A dot inside the name stays: the extension is added, nothing is cut off.
  EXPECT_TRUE(Exists(MainForm->Settings.Format.SaveDir + L"x.tmp.bmp"));
  EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"x.bmp"));
  EXPECT_EQ(MainForm->Store[1].Saved, 1);

  // The PNG save format: the Type column says so and the file is a PNG.
  Select({0});
  TMenuItem* formats = ListItem(L"保存フォーマット変更(&F)");
  ASSERT_NE(formats, nullptr);
  Child(*formats, L"PNG(&P)")->Click();
  EXPECT_EQ(MainForm->Store[0].SaveFormat, 2);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(0), L"PNG");
  EXPECT_EQ(form->ImageListLView.Item(1)->SubItem(0), L"BMP");
  form->FileSave->Execute();
  EXPECT_EQ(Head(MainForm->Settings.Format.SaveDir + L"Image1.png", 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(CommandsTest, SaveAsAsksPerEntryAndCancelStopsAll) {
  const TempDir save;
  MainForm->Settings.Format.SaveDir = save.Dir();
  form->AppendImage(SolidPicture(6, 6, RGB(200, 0, 0)), L"one", 0);
  form->AppendImage(SolidPicture(6, 6, RGB(0, 200, 0)), L"two", 2);
  Select({0, 1});
  int asked = 0;
  FileDialogHook = [&](TOpenDialog& d) {
    ++asked;
    EXPECT_TRUE(d.IsSave());
    // The picture save dialog, whose typed name follows the chosen type.
    EXPECT_NE(dynamic_cast<TVqSavePictureDialog*>(&d), nullptr);
    EXPECT_EQ(d.Title, L"イメージの保存");
    EXPECT_EQ(d.FileName, L"one.bmp");
    EXPECT_EQ(d.FilterIndex, 1);
    return false;
  };
  form->FileSaveAs->Execute();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"one.bmp"));
  EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"two.png"));

  // OK: the chosen name without its extension and the chosen format are
  // taken; the file gets the format's extension, whatever extension was typed.
  std::vector<std::wstring> offered;
  FileDialogHook = [&](TOpenDialog& d) {
    offered.push_back(d.FileName);
    std::wstring stem = offered.size() == 1 ? L"first.jpg" : L"second";
    d.FilterIndex = offered.size() == 1 ? 3 : 2;  // PNG, JPEG
    d.FileName = MainForm->Settings.Format.SaveDir + stem;
    return true;
  };
  form->FileSaveAs->Execute();
  EXPECT_EQ(offered, (WList{L"one.bmp", L"two.png"}));
  EXPECT_EQ(MainForm->Store[0].Name, L"first");
  EXPECT_EQ(MainForm->Store[0].SaveFormat, 2);
  EXPECT_EQ(MainForm->Store[1].SaveFormat, 1);
  EXPECT_EQ(Head(MainForm->Settings.Format.SaveDir + L"first.png", 4), std::string("\x89PNG", 4));
  EXPECT_FALSE(Exists(MainForm->Settings.Format.SaveDir + L"first.jpg.png"));
  EXPECT_EQ(Head(MainForm->Settings.Format.SaveDir + L"second.jpg", 2), std::string("\xFF\xD8", 2));
  EXPECT_EQ(form->ImageListLView.Item(0)->Caption(), L"first");
  EXPECT_EQ(MainForm->Store[0].Saved, 1);

  // Save to a chosen folder.
  const TempDir chosenDir;
  std::wstring chosen = chosenDir.Dir();
  SelectDirectoryHook = [&](const std::wstring&, std::wstring& dir) {
    dir = chosen.substr(0, chosen.size() - 1);
    return true;
  };
  form->FileSaveDir->Execute();
  EXPECT_TRUE(Exists(chosen + L"first.png"));
  EXPECT_TRUE(Exists(chosen + L"second.jpg"));
}

// The save folder reaches the program that opens it quoted on a command line;
// the argument read back must name the same folder, with or without the
// separator the user typed.
TEST(OpenSaveFolder, TheQuotedFolderReadsBackWhole) {
  auto readBack = [](const std::wstring& arg) {
    const std::wstring line = L"open.exe \"" + arg + L"\"";
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    std::wstring got = argc == 2 ? argv[1] : L"<" + std::to_wstring(argc) + L" arguments>";
    LocalFree(argv);
    return got;
  };
  auto full = [](const std::wstring& p) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH, buf, nullptr);
    std::wstring f(buf, n);
    while (f.size() > 3 && (f.back() == L'\\' || f.back() == L'/')) f.pop_back();
    return f;
  };
  // The fault: a trailing separator escapes the closing quote.
  EXPECT_NE(readBack(L"C:\\shots\\"), L"C:\\shots\\");
  const struct {
    const wchar_t* dir;
    const wchar_t* folder;
  } cases[] = {
      {L"C:\\shots\\", L"C:\\shots"}, {L"C:\\shots", L"C:\\shots"}, {L"C:\\shots\\\\", L"C:\\shots"},
      {L"D:/pics/", L"D:\\pics"},     {L"C:\\", L"C:\\"},           {L"C:\\画像 フォルダ\\", L"C:\\画像 フォルダ"},
  };
  for (const auto& c : cases) {
    const std::wstring arg = FolderForShell(c.dir);
    EXPECT_EQ(readBack(arg), arg) << c.dir;
    EXPECT_EQ(full(readBack(arg)), c.folder) << c.dir;
  }
}

TEST_F(CommandsTest, OpenAndDropAddSavedEntriesNamedAfterTheFiles) {
  const TempDir temp;
  std::wstring dir = temp.Dir();
  {
    auto a = SolidPicture(12, 7, RGB(10, 20, 30));
    a->SaveToFile(dir + L"alpha.bmp");
    TBitmap b;
    b.Assign(SolidPicture(9, 11, RGB(250, 250, 250)).get());
    ASSERT_TRUE(SaveGraphicToFile(sfJPEG, dir + L"beta.jpg", b, TFormatOptions{}, false, nullptr));
    FILE* f = _wfopen((dir + L"bad.bmp").c_str(), L"wb");
    std::fputs("not a picture", f);
    std::fclose(f);
  }
  FileDialogHook = [&](TOpenDialog& d) {
    EXPECT_FALSE(d.IsSave());
    EXPECT_TRUE(d.MultiSelect);
    // The picture open dialog with its panel and catalog.
    auto* pictures = dynamic_cast<TOpenImageDialog*>(&d);
    EXPECT_NE(pictures, nullptr);
    if (pictures) {
      EXPECT_TRUE(pictures->TakeTurns);
      EXPECT_EQ(d.Title, L"画像の読み込み");
    }
    d.Files = {dir + L"alpha.bmp", dir + L"beta.jpg"};
    d.FileName = d.Files[0];
    return true;
  };
  ASSERT_TRUE(form->FileOpen->Enabled());
  form->FileOpen->Execute();
  ASSERT_EQ(MainForm->Store.Count(), 2);
  EXPECT_EQ(Names(), (WList{L"alpha", L"beta"}));
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(0), L"BMP");
  EXPECT_EQ(form->ImageListLView.Item(1)->SubItem(0), L"JPG");
  EXPECT_EQ(form->ImageListLView.Item(1)->SubItem(1), L"9x11");
  EXPECT_EQ(MainForm->Store[0].Saved, 1);
  EXPECT_EQ(MainForm->Store[1].Saved, 1);

  std::vector<std::wstring> messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  form->DropDst1.OnFileDrop(nullptr, {dir + L"beta.jpg", dir + L"bad.bmp", dir + L"alpha.bmp"}, 0, 0);
  EXPECT_EQ(Names(), (WList{L"alpha", L"beta", L"beta", L"alpha"}));
  EXPECT_EQ(messages, (WList{L"\"" + dir + L"bad.bmp\"には対応していません"}));
}

TEST_F(CommandsTest, CopyOfTheSelectionReachesAnotherProcessAndPasteAppends) {
  struct Case {
    TDwPixelFormat format;
    int bits;
  };
  for (Case c : {Case{dpf24Bit, 24}, Case{dpf8Bit, 8}, Case{dpf1Bit, 1}}) {
    SCOPED_TRACE(c.bits);
    while (MainForm->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    auto pic = Gradient(40, 40);
    pic->SetPixelFormat(c.format);
    form->AppendImage(std::move(pic), L"grad", 0);
    Select({0});
    form->SelValid = true;
    form->SelRect = RECT{10, 10, 19, 29};
    form->SelSerial = MainForm->Store[0].Serial;
    ASSERT_TRUE(form->EditCopy->Enabled());
    form->EditCopy->Execute();
    const TempDir temp;
    std::wstring out = temp.File(L"got.bmp");
    ASSERT_EQ(RunDibClip(L"get", out), 0u);
    TDwDIB got;
    got.LoadFromFile(out);
    EXPECT_EQ(got.Width(), 10);
    EXPECT_EQ(got.Height(), 20);
    EXPECT_EQ(got.BitCount(), c.bits);
    if (c.bits == 24) {
      EXPECT_EQ(got.Pixels(0, 0), static_cast<TColor>(RGB(40, 40, 100)));
      EXPECT_EQ(got.Pixels(9, 19), static_cast<TColor>(RGB(76, 116, 100)));
    }
    // Paste appends a new, unsaved entry with the next automatic name.
    form->IndexCounter = 7;
    form->EditPaste->Execute();
    ASSERT_EQ(MainForm->Store.Count(), 2);
    EXPECT_EQ(MainForm->Store[1].Name, L"Auto7");
    EXPECT_EQ(MainForm->Store[1].Saved, 0);
    EXPECT_EQ(MainForm->Store[1].Scale, 100);
    EXPECT_EQ(MainForm->Store[1].Image->Width(), 10);
    EXPECT_EQ(MainForm->Store[1].Image->Height(), 20);
    EXPECT_EQ(form->IndexCounter, 8);
  }
}

TEST_F(CommandsTest, PasteExpandsARunLengthClipboardPicture) {
  // An 8-bit run-length picture put on the clipboard by another process.
  auto pic = SolidPicture(64, 8, RGB(0, 128, 255));
  pic->SetPixelFormat(dpf8Bit);
  pic->SetPixelFormat(dpf8BitRLE);
  ASSERT_EQ(pic->PixelFormat(), dpf8BitRLE);
  const TempDir temp;
  std::wstring in = temp.File(L"rle.bmp");
  pic->SaveToFile(in);
  ASSERT_EQ(RunDibClip(L"put", in), 0u);
  for (int i = 0; i < 50 && !form->EditPaste->Enabled(); ++i) {  // the clipboard watcher hears of it
    GetApplication()->ProcessMessages();
    Sleep(20);
  }
  ASSERT_TRUE(form->EditPaste->Enabled());
  form->EditPaste->Execute();
  ASSERT_EQ(MainForm->Store.Count(), 1);
  EXPECT_EQ(MainForm->Store[0].Image->PixelFormat(), dpf8Bit);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(2), L"256 Color");
}

TEST_F(CommandsTest, CopyToTheImageListSharesStorageUntilAChange) {
  form->AppendImage(Gradient(20, 10), L"src", 1);
  form->AppendImage(SolidPicture(4, 4, RGB(0, 0, 0)), L"other", 0);
  Select({0});
  form->EditImageListCopy->Execute();
  ASSERT_EQ(MainForm->Store.Count(), 3);
  EXPECT_EQ(&MainForm->Store[2].Image->DIB(), &MainForm->Store[0].Image->DIB());
  EXPECT_NE(MainForm->Store[2].Image.get(), MainForm->Store[0].Image.get());
  EXPECT_EQ(MainForm->Store[2].Saved, 0);
  MainForm->Store[2].Image->MakeUnique();
  MainForm->Store[2].Image->SetPixels(0, 0, static_cast<TColor>(RGB(255, 255, 255)));
  EXPECT_NE(&MainForm->Store[2].Image->DIB(), &MainForm->Store[0].Image->DIB());
  EXPECT_EQ(MainForm->Store[0].Image->Pixels(0, 0), static_cast<TColor>(RGB(0, 0, 100)));
  // The picture pop-up's copy takes the target rectangle into a new entry.
  form->SelValid = true;
  form->SelRect = RECT{2, 3, 6, 8};
  form->SelSerial = MainForm->Store[0].Serial;
  form->I3->Click();
  ASSERT_EQ(MainForm->Store.Count(), 4);
  EXPECT_EQ(MainForm->Store[3].Image->Width(), 5);
  EXPECT_EQ(MainForm->Store[3].Image->Height(), 6);
  EXPECT_EQ(MainForm->Store[3].Image->Pixels(0, 0), static_cast<TColor>(RGB(8, 12, 100)));
}

// A stored picture's own bytes, as the packed DIB that the clipboard would hold.
TStoredPicture StoredValuesOf(const TDwDIB& dib) {
  const TDwDIBInfos& in = dib.DIB().Infos;
  const int bits = in.Header.biBitCount;
  const size_t colours = bits <= 8 ? (in.Header.biClrUsed ? in.Header.biClrUsed : 1u << bits) : 0;
  std::string bytes(reinterpret_cast<const char*>(&in.Header), sizeof(in.Header));
  bytes.append(reinterpret_cast<const char*>(in.Colors), colours * sizeof(RGBQUAD));
  bytes.append(reinterpret_cast<const char*>(in.Bits), in.BitsSize);
  return ReadPackedDib(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The three commands that cut the target rectangle out of the displayed
// picture (copy to the clipboard, copy into a new entry, send to an external
// program) keep the picture's own format: bit count, colour table and every
// stored value, also for a 1-bit picture of two colours other than white, a
// colour table holding one colour twice, and rectangles whose left edge is
// not on a byte boundary.
TEST_F(CommandsTest, CutsOfTheTargetRectangleKeepThePicturesStoredValues) {
  struct Picture {
    const char* Name;
    int Bits;
    std::vector<RGBQUAD> Palette;
    std::function<uint32_t(int, int)> Value;
  };
  std::vector<RGBQUAD> sixteen, many;
  for (int i = 0; i < 16; ++i)
    sixteen.push_back(RGBQUAD{uint8_t(i * 16), uint8_t(200 - i * 9), uint8_t(i * 13 + 7), 0});
  sixteen[9] = sixteen[2];
  for (int i = 0; i < 256; ++i) many.push_back(RGBQUAD{uint8_t(255 - i), uint8_t(i * 53 + 11), uint8_t(i * 7), 0});
  for (int i = 250; i < 256; ++i) many[i] = many[i - 250];
  const Picture pictures[] = {
      {"1-bit red and blue",
       1,
       {RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}},
       [](int x, int y) { return uint32_t((x * x + 3 * y + x / 3) >> 1) & 1; }},
      {"4-bit", 4, sixteen, [](int x, int y) { return uint32_t(x * 5 + y * 3 + x * y) % 16; }},
      {"8-bit", 8, many, [](int x, int y) { return uint32_t(x * 17 + y * 31 + x * y * 3) % 256; }},
      {"24-bit",
       24,
       {},
       [](int x, int y) {
         return uint32_t((x * 9) & 255) << 16 | uint32_t((y * 13) & 255) << 8 | uint32_t((x * y * 7) & 255);
       }},
  };
  const int w = 37, h = 23;
  const RECT rects[] = {{3, 2, 15, 20}, {5, 1, 30, 9}, {0, 0, w - 1, h - 1}, {33, 20, w - 1, h - 1}, {9, 9, 9, 9}};
  const TempDir temp;
  const std::wstring missing = temp.Dir() + L"none\\missing.exe";
  form->Settings.App.ExtApps = {{L"Viewer", missing, L"%F"}};
  form->Settings.Format.SaveDir = temp.Dir() + L"save";
  const std::wstring sent = temp.Dir() + L"save\\cut.bmp";
  std::vector<std::wstring> messages;
  CollectMessages(messages);
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.Name);
    while (form->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    const std::wstring file = temp.File(L"original.bmp");
    WriteBytes(file, MakeBmp(p.Bits, w, h, p.Palette, p.Value));
    auto original = std::make_unique<TDwDIB>();
    original->LoadFromFile(file);
    form->AppendImage(std::move(original), L"cut", 0);
    for (const RECT& r : rects) {
      SCOPED_TRACE(testing::Message() << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")");
      auto target = [&] {
        Select({0});
        form->SelValid = true;
        form->SelRect = r;
        form->SelSerial = form->Store[0].Serial;
      };
      {
        SCOPED_TRACE("copy to the clipboard");
        target();
        form->Copy1->Click();
        ExpectCutOf(ReadClipboardDib(), p.Bits, p.Palette, p.Value, r);
      }
      {
        SCOPED_TRACE("copy into a new entry");
        target();
        form->I3->Click();
        ASSERT_EQ(form->Store.Count(), 2);
        ExpectCutOf(StoredValuesOf(*form->Store[1].Image), p.Bits, p.Palette, p.Value, r);
        Select({1});
        form->Delete2Click();
      }
      {
        SCOPED_TRACE("send to an external program");
        target();
        form->EditExternalApplicationAction->Execute();
        EXPECT_EQ(messages, WList(1, L"外部アプリケーション[Viewer]の実行に失敗しました"));
        messages.clear();
        ExpectCutOf(ReadBmpFile(sent), p.Bits, p.Palette, p.Value, r);
        DeleteFileW(sent.c_str());
      }
    }
    // The original stays as it was.
    ExpectCutOf(StoredValuesOf(*form->Store[0].Image), p.Bits, p.Palette, p.Value, RECT{0, 0, w - 1, h - 1});
  }
}

TEST_F(CommandsTest, ColourDepthCommandsAndTheSavedRule) {
  struct Case {
    const wchar_t* item;
    TDwPixelFormat want;
    uint8_t saved;  // from a saved 24-bit picture
  };
  const Case cases[] = {
      {L"白黒", dpf1Bit, 0},        {L"16色", dpf4Bit, 0},           {L"256色", dpf8Bit, 0},
      {L"True Color", dpf24Bit, 1}, {L"白黒(Harftone)", dpf1Bit, 0}, {L"256色(Harftone)", dpf8Bit, 0},
  };
  TMenuItem* depth = ListItem(L"色数変更(&H)");
  ASSERT_NE(depth, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.item)));
    while (MainForm->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    form->AppendImage(Gradient(16, 16), L"g", 0);
    Select({0});
    Child(*depth, c.item)->Click();
    EXPECT_EQ(MainForm->Store[0].Image->PixelFormat(), c.want);
    EXPECT_EQ(MainForm->Store[0].Saved, c.saved);
    EXPECT_FALSE(form->ProgressBar1.Visible());
    EXPECT_EQ(form->StatusBar.PanelText(0), L"");
  }
  // The picture pop-up ticks the displayed picture's format.
  form->ColorDepthPicture->OnClick(nullptr);
  EXPECT_TRUE(form->ColorDepthPictureItems[2]->Checked());
  EXPECT_FALSE(form->ColorDepthPictureItems[3]->Checked());
  form->ColorDepthPictureItems[0]->Click();
  EXPECT_EQ(MainForm->Store[0].Image->PixelFormat(), dpf1Bit);
}

COLORREF ThumbnailColour(TImageList& list, int index) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, list.Width(), list.Height());
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  list.Draw(dc, 0, 0, index);
  COLORREF c = GetPixel(dc, list.Width() / 2, list.Height() / 2);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return c;
}

TEST_F(CommandsTest, DeleteKeepsNamesAndThumbnailsTogether) {
  const COLORREF colours[5] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
  const wchar_t* names[5] = {L"e0", L"e1", L"e2", L"e3", L"e4"};
  form->SetViewStyle(TViewStyle::vsIcon);
  for (int i = 0; i < 5; ++i) form->AppendImage(SolidPicture(20, 20, colours[i]), names[i], 0);
  Select({1, 3});
  ASSERT_EQ(form->DisplayedIndex, 1);
  std::vector<std::wstring> asked;
  int answer = IDNO;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    asked.push_back(text);
    return answer;
  };
  form->FileDelete->Execute();
  EXPECT_EQ(MainForm->Store.Count(), 5);
  EXPECT_EQ(asked, (WList{L"選択された2個の画像を削除してよろしいですか？"}));
  answer = IDYES;
  form->FileDelete->Execute();
  ASSERT_EQ(MainForm->Store.Count(), 3);
  EXPECT_EQ(Names(), (WList{L"e0", L"e2", L"e4"}));
  ASSERT_EQ(form->ImageListImgList.Count(), 3);
  const int kept[3] = {0, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form->ImageListLView.Item(i)->ImageIndex(), i);
    EXPECT_EQ(ThumbnailColour(form->ImageListImgList, i), colours[kept[i]]) << i;
  }
  EXPECT_EQ(form->StatusBar.PanelText(0), L"2個のイメージが削除されました");
  EXPECT_EQ(form->StatusBar.PanelText(2), L"image: 3");
  EXPECT_EQ(form->DisplayedIndex, -1);  // the displayed entry is gone: nothing is shown
  EXPECT_FALSE(form->FileSave->Enabled());
  EXPECT_FALSE(MainForm->Store.Valid(3));

  // The picture pop-up's delete: the next selected entry is shown.
  Select({0, 2});
  form->Delete2->Click();
  EXPECT_EQ(Names(), (WList{L"e2", L"e4"}));
  EXPECT_EQ(form->StatusBar.PanelText(0), L"1個のイメージが削除されました");
  EXPECT_EQ(form->DisplayedIndex, 1);
  EXPECT_EQ(form->Image1.Width(), 20);
  EXPECT_EQ(ThumbnailColour(form->ImageListImgList, 1), colours[4]);
  // Without the warning nothing is asked.
  MainForm->Settings.App.DeleteWarning = false;
  asked.clear();
  Select({0});
  form->FileDelete->Execute();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Names(), (WList{L"e4"}));
}

TEST_F(CommandsTest, MoveUpAndDownSwapsEachSelectedItemWithItsNeighbour) {
  struct Case {
    std::vector<int> selected;
    bool up;
    WList want;
  };
  // Each selected item changes places with its neighbour, walking in the
  // direction of the move: up from item 1, down from the last but one.
  const Case cases[] = {
      {{2, 3}, true, {L"a", L"c", L"d", L"b", L"e"}},
      {{2, 3}, false, {L"a", L"b", L"e", L"c", L"d"}},
      // A single item at the edge stays.
      {{0}, true, {L"a", L"b", L"c", L"d", L"e"}},
      {{4}, false, {L"a", L"b", L"c", L"d", L"e"}},
      // Items 0 and 1 moved up are exchanged; so are the last two moved down.
      {{0, 1}, true, {L"b", L"a", L"c", L"d", L"e"}},
      {{3, 4}, false, {L"a", L"b", L"c", L"e", L"d"}},
      // A block of three at the top: 0 with 1, then 1 with 2.
      {{0, 1, 2}, true, {L"b", L"c", L"a", L"d", L"e"}},
      {{2, 3, 4}, false, {L"a", L"b", L"e", L"c", L"d"}},
      // Items 0 and 1 moved down leave the top.
      {{0, 1}, false, {L"c", L"a", L"b", L"d", L"e"}},
      {{0, 2}, true, {L"a", L"c", L"b", L"d", L"e"}},
      {{1, 3}, false, {L"a", L"c", L"b", L"e", L"d"}},
  };
  for (const Case& c : cases) {
    while (MainForm->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    AddNamed({L"a", L"b", L"c", L"d", L"e"});
    Select(c.selected);
    ListItem(c.up ? L"上へ移動" : L"下へ移動")->Click();
    std::string label = c.up ? "up" : "down";
    for (int s : c.selected) label += " " + std::to_string(s);
    EXPECT_EQ(Names(), c.want) << label;
    // The selection moves with the entries.
    for (int i = 0; i < MainForm->Store.Count(); ++i) {
      bool wasSelected = false;
      for (int s : c.selected) wasSelected = wasSelected || MainForm->Store[i].Name == std::wstring(1, L"abcde"[s]);
      EXPECT_EQ(form->ImageListLView.Item(i)->Selected(), wasSelected) << i;
    }
    EXPECT_EQ(form->DisplayedIndex, form->SelectedIndex());
  }
}

TEST_F(CommandsTest, SortAscendingAndItsExactReverse) {
  AddNamed({L"b", L"A", L"a"});
  Child(*ListItem(L"ソート"), L"昇順(&A)")->Click();
  WList up = Names();
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[2], L"b");
  EXPECT_TRUE((up == WList{L"A", L"a", L"b"}) || (up == WList{L"a", L"A", L"b"}));
  Child(*ListItem(L"ソート"), L"降順(&R)")->Click();
  EXPECT_EQ(Names(), (WList{up[2], up[1], up[0]}));
}

TEST_F(CommandsTest, RenameWalkWithSkipCancelRestoreAndEmptyName) {
  AddNamed({L"n0", L"n1", L"n2", L"n3"});
  MainForm->Store[1].Saved = 1;
  Select({1, 2, 3});
  std::vector<std::wstring> counters, messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  int step = 0;
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TRenameForm&>(f);
    counters.push_back(d.Label1.Caption());
    ++step;
    if (step == 1) {
      EXPECT_EQ(d.LabeledEdit1.Text(), L"n1");
      d.LabeledEdit2.SetText(L"");
      d.Button1.Click();  // refused: the dialog stays
      EXPECT_EQ(d.ModalResult(), mrNone);
      d.LabeledEdit2.SetText(L"typed");
      d.Button4.Click();  // restore
      EXPECT_EQ(d.LabeledEdit2.Text(), L"n1");
      d.LabeledEdit2.SetText(L"new 1");
      d.Button1.Click();
    } else if (step == 2) {
      d.LabeledEdit2.SetText(L"skipped");
      d.Button2.Click();
    } else {
      d.LabeledEdit2.SetText(L"cancelled");
      d.Button3.Click();
    }
  };
  form->FileRename->Execute();
  EXPECT_EQ(counters, (WList{L"1 / 3", L"2 / 3", L"3 / 3"}));
  EXPECT_EQ(messages, (WList{L"イメージ名を入力してください"}));
  EXPECT_EQ(Names(), (WList{L"n0", L"new 1", L"n2", L"n3"}));
  EXPECT_EQ(MainForm->Store[1].Saved, 1);  // renaming does not touch Saved

  // Cancel on the first stops the walk.
  step = 2;
  counters.clear();
  form->FileRename->Execute();
  EXPECT_EQ(counters, (WList{L"1 / 3"}));
  EXPECT_EQ(Names(), (WList{L"n0", L"new 1", L"n2", L"n3"}));
}

// Names that no file name can hold: a folder separator, a colon, a wildcard,
// a quote, angle brackets, a bar, control characters.
const wchar_t* const kBadNames[] = {L"bad:name*?",  L"sub\\pic",  L"a/b",    L"..\\up", L"x*",
                                    L"q?",          L"say\"hi\"", L"<a>",    L"a|b",    L"tab\there",
                                    L"line\nbreak", L"bell\x07",  L"del\x7f"};
const wchar_t kBadNameText[] = L"ファイル名に使えない文字(\\ / : * ? \" < > |と制御文字)はイメージ名に使えません";

TEST_F(CommandsTest, RenameDialogRefusesNamesNoFileCanHave) {
  AddNamed({L"r0"});
  Select({0});
  std::vector<std::wstring> messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  std::vector<std::wstring> refused;
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TRenameForm&>(f);
    for (const wchar_t* bad : kBadNames) {
      messages.clear();
      d.LabeledEdit2.SetText(bad);
      d.Button1.Click();
      EXPECT_EQ(d.ModalResult(), mrNone) << rtl::WideToUtf8(bad);
      EXPECT_EQ(messages, (WList{kBadNameText})) << rtl::WideToUtf8(bad);
      EXPECT_EQ(d.LabeledEdit2.Text(), bad);  // left for a correction
      if (d.ModalResult() == mrNone) refused.push_back(bad);
    }
    // Dots, blanks, brackets and Japanese are file-name characters.
    d.LabeledEdit2.SetText(L"画像 (1).v2");
    d.Button1.Click();
  };
  form->FileRename->Execute();
  EXPECT_EQ(refused.size(), std::size(kBadNames));
  EXPECT_EQ(Names(), (WList{L"画像 (1).v2"}));
}

TEST_F(CommandsTest, NameBoxRefusesNamesNoFileCanHave) {
  std::vector<std::wstring> messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  // A character typed at the end of a good name, as the keyboard sends it: the
  // box and the base name keep the good name.
  HWND box = form->ImageNameEdit.Handle();
  for (wchar_t c : std::wstring(L"\\/:*?\"<>|")) {
    messages.clear();
    form->ImageNameEdit.SetText(L"Shot");
    ASSERT_EQ(MainForm->Settings.Capture.SaveName, L"Shot");
    SendMessageW(box, EM_SETSEL, 4, 4);
    SendMessageW(box, WM_CHAR, c, 1);
    EXPECT_EQ(form->ImageNameEdit.Text(), L"Shot") << static_cast<char>(c);
    EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"Shot") << static_cast<char>(c);
    EXPECT_EQ(messages, (WList{kBadNameText})) << static_cast<char>(c);
  }
  // A good character typed the same way is taken.
  messages.clear();
  SendMessageW(box, EM_SETSEL, 4, 4);
  SendMessageW(box, WM_CHAR, L'2', 1);
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"Shot2");
  EXPECT_TRUE(messages.empty());
  // Set as a whole (as the options dialog sets it): refused, the last good name stays.
  for (const wchar_t* bad : kBadNames) {
    messages.clear();
    form->ImageNameEdit.SetText(L"Good");
    form->ImageNameEdit.SetText(bad);
    EXPECT_EQ(form->ImageNameEdit.Text(), L"Good") << rtl::WideToUtf8(bad);
    EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"Good") << rtl::WideToUtf8(bad);
    EXPECT_EQ(messages, (WList{kBadNameText})) << rtl::WideToUtf8(bad);
  }
  messages.clear();
  form->ImageNameEdit.SetText(L"画像 (1).v2");
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"画像 (1).v2");
  EXPECT_TRUE(messages.empty());
  form->ImageNameEdit.SetText(L"Image");
}

namespace {
// Every file and folder below Dir (relative names, folders with a trailing "\").
void ListTree(const std::wstring& dir, const std::wstring& prefix, WList& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(prefix + n + L"\\");
      ListTree(dir + L"\\" + n, prefix + n + L"\\", out);
    } else {
      out.push_back(prefix + n);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}
void ClearTree(const std::wstring& dir) {
  WList all;
  ListTree(dir, L"", all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const std::wstring p = dir + L"\\" + *it;
    if (p.back() == L'\\')
      RemoveDirectoryW(p.c_str());
    else
      DeleteFileW(p.c_str());
  }
}
}  // namespace

// An entry whose name no file can have (set before names were checked, or
// by hand in a file) is saved nowhere: no folder is made from its name, no
// file is written in or beside the save folder; the save ends in a message
// and the entry stays unsaved. The save folder itself is still made for a
// good name.
TEST_F(CommandsTest, SaveOfANameNoFileCanHaveMakesNoFolder) {
  const TempDir temp;
  const std::wstring base = temp.Dir();
  MainForm->Settings.Format.SaveDir = base + L"save\\";
  std::vector<std::wstring> messages;
  CollectMessages(messages);
  const UINT save = FileSaveCommand();
  ASSERT_NE(save, 0u);
  for (const wchar_t* bad : kBadNames) {
    while (MainForm->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    AddNamed({bad});
    MainForm->Store[0].Saved = 0;
    Select({0});
    messages.clear();
    // The menu's command through the window, as Ctrl+S arrives.
    SendMessageW(form->Handle(), WM_COMMAND, save, 0);
    WList tree;
    ListTree(base.substr(0, base.size() - 1), L"", tree);
    EXPECT_EQ(tree, WList{}) << rtl::WideToUtf8(bad);
    EXPECT_EQ(messages,
              (WList{L"\"" + std::wstring(bad) +
                     L"\"はファイル名に使えない文字(\\ / : * ? \" < > |または制御文字)を含むため保存できません"}))
        << rtl::WideToUtf8(bad);
    EXPECT_EQ(MainForm->Store[0].Saved, 0);
    EXPECT_EQ(MainForm->Store[0].Name, bad);
    EXPECT_EQ(MainForm->Store[0].SaveFormat, 0);
    ClearTree(base.substr(0, base.size() - 1));
  }
  // The hub itself never makes a folder whose name holds such a character,
  // quiet or not; the missing save folder of a good name it makes.
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(4, 4);
  for (bool quiet : {false, true}) {
    messages.clear();
    EXPECT_FALSE(SaveGraphicToFile(sfBMP, MainForm->Settings.Format.SaveDir + L"bad:name*?", bmp, TFormatOptions{},
                                   quiet, TProgressEvent()));
    EXPECT_FALSE(SaveGraphicToFile(sfBMP, MainForm->Settings.Format.SaveDir + L"w*\\pic", bmp, TFormatOptions{}, quiet,
                                   TProgressEvent()));
    WList tree;
    ListTree(base.substr(0, base.size() - 1), L"", tree);
    EXPECT_EQ(tree, WList{}) << quiet;
    const WList shown = {L"ディレクトリ[" + MainForm->Settings.Format.SaveDir + L"bad:]の作成に失敗しました",
                         L"ディレクトリ[" + MainForm->Settings.Format.SaveDir + L"w*\\]の作成に失敗しました"};
    EXPECT_EQ(messages, quiet ? WList{} : shown);
  }
  while (MainForm->Store.Count() > 0) {
    Select({0});
    form->Delete2Click();
  }
  AddNamed({L"good"});
  Select({0});
  SendMessageW(form->Handle(), WM_COMMAND, save, 0);
  EXPECT_TRUE(Exists(MainForm->Settings.Format.SaveDir + L"good.bmp"));
  EXPECT_EQ(MainForm->Store[0].Saved, 1);
}

// Names Windows keeps for devices, in any case, with an extension or with
// trailing dots or spaces: a file of that name cannot be made.
const wchar_t* const kReservedNames[] = {L"CON",  L"nul",  L"Aux.",    L"PRN ",   L"COM1",
                                         L"com9", L"LPT1", L"con.png", L"Lpt9.x", L"NUL. ."};
std::wstring ReservedNameText(const std::wstring& name, const wchar_t* ending) {
  return L"\"" + name + L"\"はWindowsが予約している名前(CON, PRN, AUX, NUL, COM1～COM9, LPT1～LPT9)のため" + ending;
}

// The rename dialog refuses a name Windows keeps for a device as it refuses
// a name with a character no file name can hold; names that only begin like
// one are taken.
TEST_F(CommandsTest, RenameDialogRefusesReservedNames) {
  AddNamed({L"r0"});
  Select({0});
  std::vector<std::wstring> messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TRenameForm&>(f);
    for (const wchar_t* bad : kReservedNames) {
      messages.clear();
      d.LabeledEdit2.SetText(bad);
      d.Button1.Click();
      EXPECT_EQ(d.ModalResult(), mrNone) << rtl::WideToUtf8(bad);
      EXPECT_EQ(messages, (WList{ReservedNameText(bad, L"イメージ名に使えません")})) << rtl::WideToUtf8(bad);
    }
    for (const wchar_t* good : {L"CONSOLE", L"COM10", L"nul_1", L"LPT"}) {
      messages.clear();
      d.LabeledEdit2.SetText(good);
      d.Button1.Click();
      EXPECT_EQ(d.ModalResult(), 1) << rtl::WideToUtf8(good);
      EXPECT_TRUE(messages.empty()) << rtl::WideToUtf8(good);
      d.SetModalResult(mrNone);
    }
    d.LabeledEdit2.SetText(L"CONSOLE");
    d.Button1.Click();
  };
  form->FileRename->Execute();
  EXPECT_EQ(Names(), (WList{L"CONSOLE"}));
  // The base name of automatic names is a part of each name: "COM" is taken
  // (the names are "COM1" and so on, refused when they are saved).
  messages.clear();
  form->ImageNameEdit.SetText(L"COM");
  EXPECT_EQ(MainForm->Settings.Capture.SaveName, L"COM");
  EXPECT_TRUE(messages.empty());
  form->ImageNameEdit.SetText(L"Image");
}

// An entry whose name Windows keeps for a device (an automatic name such as
// "COM1", an older file) is saved nowhere: Save and Save As end in the message
// and the entry stays as it was; no device is written.
TEST_F(CommandsTest, SaveOfAReservedNameWritesNothing) {
  const TempDir temp;
  MainForm->Settings.Format.SaveDir = temp.Dir();
  std::vector<std::wstring> messages;
  CollectMessages(messages);
  const UINT save = FileSaveCommand();
  ASSERT_NE(save, 0u);
  for (const wchar_t* bad : kReservedNames) {
    SCOPED_TRACE(rtl::WideToUtf8(bad));
    while (MainForm->Store.Count() > 0) {
      Select({0});
      form->Delete2Click();
    }
    AddNamed({bad});
    MainForm->Store[0].Saved = 0;
    Select({0});
    messages.clear();
    // The menu's command through the window, as Ctrl+S arrives.
    SendMessageW(form->Handle(), WM_COMMAND, save, 0);
    EXPECT_EQ(temp.EntryCount(), 0u);
    EXPECT_EQ(messages, (WList{ReservedNameText(bad, L"保存できません")}));
    EXPECT_EQ(MainForm->Store[0].Saved, 0);
  }
  // Save As with a typed name of a device, with or without an extension.
  AddNamed({L"pic"});
  MainForm->Store[MainForm->Store.Count() - 1].Saved = 0;
  Select({MainForm->Store.Count() - 1});
  for (const wchar_t* typed : {L"con.png", L"LPT1", L"Nul.bmp"}) {
    SCOPED_TRACE(rtl::WideToUtf8(typed));
    FileDialogHook = [&](TOpenDialog& d) {
      d.FilterIndex = 1;  // BMP
      d.FileName = MainForm->Settings.Format.SaveDir + typed;
      return true;
    };
    messages.clear();
    form->FileSaveAs->Execute();
    EXPECT_EQ(temp.EntryCount(), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"Windowsが予約している名前"), std::wstring::npos) << rtl::WideToUtf8(messages[0]);
    EXPECT_EQ(MainForm->Store[MainForm->Store.Count() - 1].Name, L"pic");
    EXPECT_EQ(MainForm->Store[MainForm->Store.Count() - 1].Saved, 0);
  }
  FileDialogHook = nullptr;
}

TEST_F(CommandsTest, ZoomDialogTakesZeroAndEscapeCancels) {
  AddNamed({L"z0", L"z1", L"z2"});
  for (int i = 0; i < 3; ++i) MainForm->Store[i].Image = SolidPicture(50, 40, RGB(5, 5, 5));
  Select({0, 1, 2});
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TResizFrm&>(f);
    EXPECT_EQ(d.SpinEdit1.Value(), 100);
    d.SpinEdit1.SetValue(250);
    d.Button1.Click();
  };
  TMenuItem* any = Child(*Child(form->MainMenu1.Items, L"表示(&V)")->Items(3), L"任意(&S)");
  ASSERT_NE(any, nullptr);
  any->Click();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MainForm->Store[i].Scale, 250) << i;
  EXPECT_EQ(form->Image1.Width(), 125);
  // The picture pop-up's item: the displayed entry only. 0 % is taken and the
  // entry shows at zero size.
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TResizFrm&>(f);
    d.SpinEdit1.SetValue(0);
    EXPECT_EQ(d.SpinEdit1.Value(), 0);
    d.Button1.Click();
  };
  form->ZoomAnyPicture->Click();
  EXPECT_EQ(MainForm->Store[0].Scale, 0);
  EXPECT_EQ(MainForm->Store[1].Scale, 250);
  EXPECT_EQ(form->DisplayedIndex, 0);
  EXPECT_EQ(form->Image1.Width(), 0);
  EXPECT_EQ(form->Image1.Height(), 0);
  EXPECT_EQ(form->ImageListLView.Item(0)->SubItem(3), L"0%");
  // The dialog offers the entry's zoom, 0, the next time; its top is 5000.
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TResizFrm&>(f);
    EXPECT_EQ(d.SpinEdit1.Value(), 0);
    d.SpinEdit1.SetValue(5001);
    EXPECT_EQ(d.SpinEdit1.Value(), 5000);
    d.Button2.Click();
  };
  form->ZoomAnyPicture->Click();
  EXPECT_EQ(MainForm->Store[0].Scale, 0);
  // Escape is Cancel.
  ModalFormHook = [&](TForm& f) {
    auto& d = dynamic_cast<TResizFrm&>(f);
    d.SpinEdit1.SetValue(40);
    SetFocus(d.SpinEdit1.Handle());
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  };
  const int before = MainForm->Store[1].Scale;
  form->ZoomAnyPicture->Click();
  EXPECT_EQ(MainForm->Store[0].Scale, 0);
  EXPECT_EQ(MainForm->Store[1].Scale, before);
}

}  // namespace

namespace {
std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
  if (p.back() != L'\\') p.push_back(L'\\');
  return p;
}

// The newest PDF of the folder written after Since, or "".
std::wstring NewestPdf(const std::wstring& dir, const FILETIME& since) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*.pdf").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::wstring best;
  FILETIME bestTime = since;
  do {
    if (CompareFileTime(&fd.ftLastWriteTime, &bestTime) > 0) {
      bestTime = fd.ftLastWriteTime;
      best = dir + fd.cFileName;
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return best;
}
}  // namespace

TEST_F(CommandsTest, PrintOfThreeSelectedEntriesGivesThreePages) {
  const char* pdfDir = getenv("RV_PDF_DIR");
  if (!pdfDir || !HasPrinters()) RV_JUDGE_MISSING("the CUPS PDF printer");
  form->AppendImage(SolidPicture(60, 40, RGB(255, 0, 0)), L"p1", 0);
  form->AppendImage(SolidPicture(30, 50, RGB(0, 200, 0)), L"p2", 0);
  form->AppendImage(SolidPicture(10, 10, RGB(0, 0, 0)), L"skip", 0);
  form->AppendImage(SolidPicture(80, 20, RGB(0, 0, 255)), L"p3", 0);
  Select({0, 1, 3});
  const std::wstring dir = WinePath(pdfDir);
  FILETIME start;
  ASSERT_TRUE(form->FilePrint->Enabled());
  // A Wine process of another test that starts meanwhile lists the CUPS
  // printers into the shared prefix again, and a job running then can end
  // with an invalid handle (system error 6): the command is given again.
  for (int attempt = 1;; ++attempt) {
    GetSystemTimeAsFileTime(&start);
    Sleep(1100);  // file times of the folder have a coarse resolution
    GetSystemTimeAsFileTime(&start);
    try {
      form->FilePrint->Execute();
      break;
    } catch (const Exception& e) {
      if (attempt == 3 || e.Message().find(L"Code: 6.") == std::wstring::npos) throw;
    }
  }
  std::string pdf;
  for (int i = 0; i < 150; ++i) {
    std::wstring f = NewestPdf(dir, start);
    if (!f.empty()) {
      pdf = Head(f, 1 << 22);
      if (pdf.find("%%EOF") != std::string::npos) break;
    }
    Sleep(200);
  }
  ASSERT_FALSE(pdf.empty()) << "no PDF appeared";
  // Page objects: "/Type /Page" (or "/Type/Page") not followed by "s".
  int pages = 0;
  for (const char* key : {"/Type /Page", "/Type/Page"}) {
    for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
      char next = at + strlen(key) < pdf.size() ? pdf[at + strlen(key)] : ' ';
      if (next != 's') ++pages;
    }
  }
  EXPECT_EQ(pages, 3);
}

TEST_F(CommandsTest, PrintAndPrinterSetupWithoutPrinterShowTheMessage) {
  // print_pdf runs this case in a prefix of its own that lists no printer.
  if (HasPrinters()) GTEST_SKIP() << "a printer is installed (print_pdf runs this case without one)";
  form->AppendImage(SolidPicture(6, 6, RGB(1, 1, 1)), L"p", 0);
  Select({0});
  std::vector<std::wstring> messages;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    messages.push_back(text);
    return IDOK;
  };
  form->FilePrint->Execute();
  form->FilePreview->Execute();
  form->R2->Click();
  EXPECT_EQ(messages, (WList(3, L"プリンタが登録されていません")));
}
