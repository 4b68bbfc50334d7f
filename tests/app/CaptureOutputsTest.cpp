// The capture outputs with the real main window: automatic file names that
// never replace an earlier file, failed files told in one error box at a
// time, and the clipboard capture of copies made by the program's commands.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "capture/RVCaptureRun.h"
#include "formats/RVGraphicFmts.h"
#include "lib/gfx/Clipbrd.h"
#include "lib/rtl/SysUtils.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::unique_ptr<TBitmap> Grab(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(x * 3 + y * 17);
  }
  return b;
}

// Lets the clipboard notifications of the last changes arrive.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    GetApplication()->ProcessMessages();
    Sleep(30);
  }
  GetApplication()->ProcessMessages();
}

struct CaptureOutputs : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    saved = form->Settings;
    form->Settings.Format.SaveDir = temp.Dir();
    form->Settings.Capture.SaveName = L"Image";
    form->Settings.Capture.ImgNameFormat = L"%F%I";
    form->Settings.Capture.IndexDigit = 1;
    form->Settings.Capture.SkipExistIndex = false;
    form->Settings.Capture.DeltaIndex = 1;
    form->IndexCounter = form->Settings.Capture.StartIndex;
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    form->Settings = saved;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  void SelectOnly(int i) {
    for (int k = 0; k < form->ImageListLView.Count(); ++k) form->ImageListLView.Item(k)->SetSelected(k == i);
  }
  TTestSettingsFile settings;
  TempDir temp;
  std::unique_ptr<TMainForm> form;
  TSettings saved;
};

}  // namespace

// After a restart the counter begins again at StartIndex: the capture files
// go on past the files already there (one put there by hand included) and
// leave them as they were, try after try. A name without the counter is the
// one file its user chose and is written over.
TEST_F(CaptureOutputs, AutomaticFileNamesNeverReplaceAFile) {
  const std::string byHand = "not written by the capture";
  const std::wstring first = temp.File(L"Image1.png");
  WriteAll(first, byHand);
  TCaptureSet set;
  set.OutPut = coFile | coImageList;
  set.SaveFormat = sfPNG;
  auto grab = Grab(12, 7);
  for (int run = 0; run < 3; ++run) {
    form->IndexCounter = form->Settings.Capture.StartIndex;  // as after a start
    OutputCapture(*grab, set, form->Settings.Capture, form->Settings.Format, L"HardCopy");
    EXPECT_EQ(ReadAll(first), byHand) << run;
  }
  for (const wchar_t* name : {L"Image2.png", L"Image3.png", L"Image4.png"})
    EXPECT_EQ(ReadAll(temp.File(name)).substr(0, 8), kPngSignature) << rtl::WideToUtf8(name);
  // The list entries took names of their own too.
  ASSERT_EQ(form->Store.Count(), 3);
  EXPECT_EQ(form->Store[0].Name, L"Image3");

  form->Settings.Capture.ImgNameFormat = L"'chosen'";
  const std::wstring chosen = temp.File(L"chosen.png");
  WriteAll(chosen, byHand);
  set.OutPut = coFile;
  const int32_t counter = form->IndexCounter;
  OutputCapture(*grab, set, form->Settings.Capture, form->Settings.Format, L"HardCopy");
  EXPECT_EQ(ReadAll(chosen).substr(0, 8), kPngSignature);
  EXPECT_EQ(form->IndexCounter, counter + 1);
}

// The counter moves past existing files in its own direction, down as well
// as up (a stored DeltaIndex is kept as stored, negative too). At the end of
// its range (0 counting down, the top counting up) on an existing file's name
// no name is left: the file output fails with an error box naming that file,
// the file stays as it was, no other file is written, and the picture still
// reaches the list. Whatever SkipExistIndex says; quietly with IgnoreSaveError.
TEST_F(CaptureOutputs, CounterAtTheEndOfItsRangeNeverReplacesAFile) {
  TCaptureOptions& c = form->Settings.Capture;
  c.SaveName = L"Shot";
  c.ImgNameFormat = L"%F_%I";
  c.IndexDigit = 3;
  struct Case {
    const char* what;
    int32_t delta, from;
    std::vector<std::wstring> present;
    const wchar_t* written;  // the file the capture writes, or null when it fails
    bool skip, ignore;
  };
  const Case cases[] = {
      {"down from 1, 001 and 000 there", -1, 1, {L"Shot_001", L"Shot_000"}, nullptr, false, false},
      {"down from 1, skipping on", -1, 1, {L"Shot_001", L"Shot_000"}, nullptr, true, false},
      {"down from 1, errors ignored", -1, 1, {L"Shot_001", L"Shot_000"}, nullptr, false, true},
      {"down by 2 from 4, 004 002 000 there", -2, 4, {L"Shot_004", L"Shot_002", L"Shot_000"}, nullptr, false, false},
      {"up at the top, the top there", 1, 100000000, {L"Shot_100000000"}, nullptr, false, false},
      {"up to the top, both there", 1, 99999999, {L"Shot_99999999", L"Shot_100000000"}, nullptr, true, false},
      {"up by 7 beyond the top", 7, 99999998, {L"Shot_99999998", L"Shot_100000000"}, nullptr, false, false},
      {"down from 3, a free name below", -1, 3, {L"Shot_003", L"Shot_002"}, L"Shot_001", false, false},
      {"up from 1, a free name above", 1, 1, {L"Shot_001", L"Shot_002"}, L"Shot_003", false, false},
  };
  std::vector<std::wstring> boxes;
  MessageBoxHook = [&](const std::wstring& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  };
  auto grab = Grab(9, 4);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const TempDir dir;
    form->Settings.Format.SaveDir = dir.Dir();
    form->Settings.Format.IgnoreSaveError = k.ignore;
    c.DeltaIndex = k.delta;
    c.SkipExistIndex = k.skip;
    for (const std::wstring& name : k.present) WriteAll(dir.File(name + L".bmp"), "by hand");
    form->IndexCounter = k.from;
    boxes.clear();
    const int entries = form->Store.Count();
    TCaptureSet set;
    set.OutPut = coFile | coImageList;
    set.SaveFormat = sfBMP;
    OutputCapture(*grab, set, c, form->Settings.Format, L"HardCopy");
    Settle();
    for (const std::wstring& name : k.present) EXPECT_EQ(ReadAll(dir.File(name + L".bmp")), "by hand");
    std::vector<std::wstring> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files.push_back(e.path().stem().wstring());
    EXPECT_EQ(files.size(), k.present.size() + (k.written ? 1 : 0));
    EXPECT_EQ(form->Store.Count(), entries + 1);  // the list keeps the picture
    if (k.written) {
      EXPECT_EQ(ReadAll(dir.File(std::wstring(k.written) + L".bmp")).substr(0, 2), "BM");
      EXPECT_TRUE(boxes.empty());
    } else if (k.ignore) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // The box names the file that was not written over.
      EXPECT_EQ(boxes.size(), 1u);
      const std::wstring last = dir.File(k.present.back() + L".bmp");
      if (!boxes.empty()) {
        EXPECT_NE(boxes[0].find(last), std::wstring::npos) << rtl::WideToUtf8(boxes[0]);
      }
    }
  }
}

// A capture file that cannot be written is told in an error box that stays on
// top (the main window may be hidden), once per run however many grabs
// failed; the pictures still reach the list. While the box is open, a capture
// started from a hot key adds its error to a next box instead of opening one
// on top. With IgnoreSaveError on, no box.
TEST_F(CaptureOutputs, FailedFileIsShownInOneBoxAtATime) {
  form->Settings.Capture.ImgNameFormat = L"'locked'";
  const std::wstring locked = temp.File(L"locked.bmp");
  WriteAll(locked, "old");
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Box {
    std::wstring text;
    UINT flags;
  };
  std::vector<Box> boxes;
  int open = 0, deepest = 0;
  TCaptureSet set;
  set.Method = cmPrimaryScreen;
  set.OutPut = coFile | coImageList;
  set.FreqTimer = true;
  set.MaxCapture = 3;
  set.FreqTime = 0;
  MessageBoxHook = [&](const std::wstring& text, UINT flags) {
    boxes.push_back({text, flags});
    deepest = std::max(deepest, ++open);
    if (boxes.size() == 1) {
      // A hot key pressed while the box is open.
      TCaptureSet again = set;
      again.FreqTimer = false;
      ExecuteCapture(again, form->Settings.Capture, form->Settings.Format);
      GetApplication()->ProcessMessages();
    }
    --open;
    return IDOK;
  };
  form->Settings.Format.IgnoreSaveError = false;
  ExecuteCapture(set, form->Settings.Capture, form->Settings.Format);
  Settle();
  EXPECT_EQ(form->Store.Count(), 4);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(deepest, 1);
  for (const Box& b : boxes) {
    EXPECT_NE(b.flags & MB_TOPMOST, 0u);
    EXPECT_NE(b.flags & MB_ICONSTOP, 0u);
    EXPECT_FALSE(b.text.empty());
  }
  EXPECT_EQ(ReadAll(locked), "old");

  boxes.clear();
  form->Settings.Format.IgnoreSaveError = true;
  ExecuteCapture(set, form->Settings.Capture, form->Settings.Format);
  Settle();
  EXPECT_EQ(form->Store.Count(), 7);
  EXPECT_TRUE(boxes.empty());
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// With clipboard watching on, a list entry copied with the copy command
// becomes a new entry like any other copy; the clipboard output of a capture
// (the clipboard capture's own included) does not come back as one more.
TEST_F(CaptureOutputs, ClipboardWatchTakesCopiesOfEntriesButNotItsOwnOutput) {
  TCaptureOptions& c = form->Settings.Capture;
  c.ClipCopy = true;
  ASSERT_TRUE(form->AddNewEntry(SolidPicture(10, 6, RGB(200, 30, 40))));
  Settle();
  ASSERT_EQ(form->Store.Count(), 1);
  SelectOnly(0);
  ASSERT_TRUE(form->EditCopy->Enabled());
  form->EditCopy->Execute();
  Settle();
  ASSERT_EQ(form->Store.Count(), 2);
  EXPECT_EQ(form->Store[1].Image->Width(), 10);
  EXPECT_EQ(form->Store[1].Image->Pixels(3, 3), static_cast<TColor>(RGB(200, 30, 40)));

  TCaptureSet set;
  set.OutPut = coClipBoard | coImageList;
  auto grab = Grab(7, 5);
  OutputCapture(*grab, set, c, form->Settings.Format, L"HardCopy");
  Settle();
  EXPECT_EQ(form->Store.Count(), 3);
  EXPECT_TRUE(c.ClipCopy);
  // Its notification may also come once the output stage has ended.
  form->DwClipDetector1ClipChange();
  EXPECT_EQ(form->Store.Count(), 3);

  // The clipboard capture puts its picture on the clipboard as well.
  c.ClipCaptureSet.OutPut = coClipBoard | coImageList;
  SelectOnly(0);
  form->EditCopy->Execute();
  Settle();
  EXPECT_EQ(form->Store.Count(), 4);
}
