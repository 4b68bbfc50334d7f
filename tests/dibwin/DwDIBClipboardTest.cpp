// CF_DIB through the real clipboard: pictures that cross processes (the
// dibclip driver puts or takes them), and malformed blocks that other programs
// could leave on the clipboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DibTestUtil.h"
#include "dib/DwDIB.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/rtl/Folders.h"

using dibtest::BmpFile;
using dibtest::Bytes;
using dibtest::EncodeRows;
using dibtest::ExpectError;
using dibtest::Put16;
using dibtest::Put32;

namespace {

std::wstring ExeFolder() { return rtl::ProgramFolder(); }

std::wstring TempFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

// Runs the clipboard driver in its own process; returns its exit code.
DWORD RunDibClip(const std::wstring& verb, const std::wstring& file) {
  std::wstring command = L"\"" + ExeFolder() + L"dibclip.exe\" " + verb + L" \"" + file + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start dibclip.exe, error " << GetLastError();
    return DWORD(-1);
  }
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// An 8-bit and a 24-bit picture with odd widths (row padding crosses the process too).
void MakePictures(TDwDIB& indexed, TDwDIB& trueColor) {
  std::mt19937 rng(42);
  BmpFile f;
  f.width = 7, f.height = 5, f.bitCount = 8, f.clrUsed = 20;
  for (int i = 0; i < 20; ++i) f.table.push_back(rng() & 0xFFFFFF);
  std::vector<uint32_t> idx(35);
  for (auto& v : idx) v = rng() % 20;
  f.bits = EncodeRows(8, 7, 5, false, [&](int x, int y) { return idx[size_t(y) * 7 + x]; });
  Bytes file = f.Build();
  TReadOnlyMemoryStream s(file.data(), file.size());
  indexed.LoadFromStream(s);

  BmpFile g;
  g.width = 9, g.height = -4, g.bitCount = 24;
  std::vector<uint32_t> px(36);
  for (auto& v : px) v = rng() & 0xFFFFFF;
  g.bits = EncodeRows(24, 9, 4, true, [&](int x, int y) { return px[size_t(y) * 9 + x]; });
  Bytes file2 = g.Build();
  TReadOnlyMemoryStream s2(file2.data(), file2.size());
  trueColor.LoadFromStream(s2);
}

void ExpectSamePicture(const TDwDIB& a, const TDwDIB& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.BitCount(), b.BitCount());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(dibtest::PixelRGB(a.DIB(), x, y), dibtest::PixelRGB(b.DIB(), x, y)) << x << "," << y;
}

TEST(DwDIBClipboard, PicturesCrossProcesses) {
  TDwDIB indexed, trueColor;
  MakePictures(indexed, trueColor);
  int n = 0;
  for (TDwDIB* pic : {&indexed, &trueColor}) {
    SCOPED_TRACE(testing::Message() << pic->BitCount() << " bits");
    const std::wstring in = TempFile((L"rv_dibclip_in" + std::to_wstring(n) + L".bmp").c_str());
    const std::wstring out = TempFile((L"rv_dibclip_out" + std::to_wstring(n) + L".bmp").c_str());
    ++n;
    // Another process puts it on the clipboard; this one reads it back.
    pic->SaveToFile(in);
    ASSERT_EQ(RunDibClip(L"put", in), 0u);
    TDwDIB fromOther;
    fromOther.Assign(&Clipboard());
    ExpectSamePicture(*pic, fromOther);

    // This process puts it; another one takes it off and writes it.
    Clipboard().Clear();
    Clipboard().Assign(pic);
    ASSERT_EQ(RunDibClip(L"get", out), 0u);
    TDwDIB written;
    written.LoadFromFile(out);
    ExpectSamePicture(*pic, written);
    DeleteFileW(in.c_str());
    DeleteFileW(out.c_str());
  }
}

// Puts a hand-made block on the clipboard as CF_DIB.
void PutBlock(const Bytes& block) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, block.empty() ? 1 : block.size());
  ASSERT_NE(g, nullptr);
  void* p = GlobalLock(g);
  if (!block.empty()) std::memcpy(p, block.data(), block.size());
  GlobalUnlock(g);
  Clipboard().Open();
  Clipboard().Clear();
  Clipboard().SetAsHandle(CF_DIB, g);
  Clipboard().Close();
}

TEST(DwDIBClipboard, MalformedBlocksAreRefused) {
  BmpFile good;
  good.width = 4, good.height = 2, good.bitCount = 24;
  good.bits = EncodeRows(24, 4, 2, false, [](int x, int y) { return uint32_t(x * 40 + y); });
  const Bytes packed = good.Packed();

  struct Case {
    const char* what;
    Bytes block;
    std::wstring message;
  };
  std::vector<Case> cases;
  {
    Bytes b = packed;
    b[0] = 108;  // a later header version
    cases.push_back({"header size 108", b, L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data"});
  }
  {
    BmpFile f = good;
    f.height = 0;
    cases.push_back({"zero height", f.Packed(), L"TDwInternalDIB.LoadFromStream: Invalid Width or Height"});
  }
  {
    BmpFile f = good;
    f.bitCount = 2;
    cases.push_back({"bit count 2", f.Packed(), L"TDwInternalDIB.LoadFromClipboardFormat: Invalid biBitCount"});
  }
  {
    BmpFile f = good;
    f.bitCount = 16, f.compression = BI_BITFIELDS, f.masks = {0xF800, 0, 0x1F};
    f.bits.assign(16, 0);
    cases.push_back({"zero mask", f.Packed(), L"TDwInternalDIB.LoadFromStream: Invalid Masks"});
  }
  {
    Bytes b(packed.begin(), packed.end() - 5);  // rows cut short
    cases.push_back({"truncated rows", b, L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data"});
  }
  {
    BmpFile f = good;
    f.bitCount = 8, f.clrUsed = 200;  // the table alone overruns the block
    f.bits.assign(16, 0);
    Bytes b = f.InfoHeader();
    b.resize(b.size() + 64);
    cases.push_back({"short colour table", b, L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data"});
  }
  {
    BmpFile f = good;
    f.bitCount = 32, f.height = -2;
    f.bits.assign(16, 0);
    f.bits.resize(30);  // two rows need 32 bytes
    cases.push_back({"short 32-bit rows", f.Packed(), L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data"});
  }
  cases.push_back({"two bytes", Bytes{40, 0}, L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Data"});

  TDwDIB pic;
  pic.SetWidth(3);
  TDwInternalDIB* storage = &pic.DIB();
  for (const Case& c : cases) {
    PutBlock(c.block);
    ExpectError<EDwDIBInvalidDIB>([&] { pic.Assign(&Clipboard()); }, c.message, c.what);
    EXPECT_EQ(&pic.DIB(), storage) << c.what;
    EXPECT_EQ(Clipboard().OpenCount(), 0) << c.what;  // closed in every case
  }

  // The well-formed block is read, with its pixels.
  PutBlock(packed);
  pic.Assign(&Clipboard());
  EXPECT_EQ(pic.Width(), 4);
  // Stored $RRGGBB = x * 40 + y is all blue; Pixels gives it as a TColor ($BBGGRR).
  EXPECT_EQ(pic.Pixels(3, 0), TColor(120 << 16));
  EXPECT_EQ(pic.Pixels(3, 1), TColor(121 << 16));
}

TEST(DwDIBClipboard, NoDataOrAnotherFormat) {
  Clipboard().Clear();
  TDwDIB pic;
  ExpectError<EInvalidGraphic>([&] { pic.Assign(&Clipboard()); },
                               L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  EXPECT_EQ(Clipboard().OpenCount(), 0);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 64);
  ExpectError<EInvalidGraphic>([&] { pic.LoadFromClipboardFormat(CF_BITMAP, g, nullptr); },
                               L"TDwDIB.LoadFromClipboardFormat: Invalid Clipboard Format or No Data");
  GlobalFree(g);
  // What the picture gives the clipboard: CF_DIB, no palette, a block of the packed DIB.
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = reinterpret_cast<HPALETTE>(1);
  pic.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, UINT(CF_DIB));
  EXPECT_EQ(palette, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GlobalSize(data), 40u + 256u * 4u + 4u);
  GlobalFree(data);
}

}  // namespace
