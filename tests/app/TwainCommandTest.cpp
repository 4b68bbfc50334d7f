// TWAIN pictures on the real main window, in-process: the per-image callback
// adds each picture by the new-entry rule with exactly its pixels, a full
// store drops pictures without a message, a picture that is no DIB is
// reported and not stored, and start-up installs the callback and the command.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "app/main/CaptureTriggers.h"
#include "app/main/Main.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

// Pixel (x, y) of the test pictures, counted from the top left.
COLORREF Colour(int x, int y, int salt) { return RGB(x * 20 + salt, y * 30 + 1, 77); }

// A bottom-up 24-bit packed DIB in a global block, as a source hands it over.
HGLOBAL Dib24(int w, int h, int salt) {
  const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + row * h);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(p);
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = w;
  bih->biHeight = h;
  bih->biPlanes = 1;
  bih->biBitCount = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p + sizeof(BITMAPINFOHEADER) + row * size_t(h - 1 - y) + 3 * size_t(x);
      const COLORREF c = Colour(x, y, salt);
      px[0] = GetBValue(c), px[1] = GetGValue(c), px[2] = GetRValue(c);
    }
  GlobalUnlock(g);
  return g;
}

struct TwainCommandTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    form->Settings.Capture.ImgNameFormat = L"'Auto'%I";
    MessageBoxHook = [this](const std::wstring& text, UINT) {
      messages.push_back(text);
      return IDOK;
    };
  }
  void TearDown() override {
    MessageBoxHook = nullptr;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  std::vector<std::wstring> messages;
};

TEST_F(TwainCommandTest, APictureBecomesANewUnsavedEntryWithItsPixels) {
  form->AppendImage(SolidPicture(4, 4, RGB(1, 2, 3)), L"first", 0);
  const uint8_t savedDefault = MainForm->Settings.Format.SaveDefault;
  MainForm->Settings.Format.SaveDefault = 2;
  form->IndexCounter = 5;
  TwainImageAcquired(Dib24(6, 4, 3), 0);
  MainForm->Settings.Format.SaveDefault = savedDefault;
  ASSERT_EQ(form->Store.Count(), 2);
  const TPicData& p = form->Store[1];
  EXPECT_EQ(p.Name, L"Auto5");
  EXPECT_EQ(p.Saved, 0);
  EXPECT_EQ(p.Scale, 100);
  EXPECT_EQ(p.SaveFormat, 2);
  EXPECT_EQ(form->IndexCounter, 6);
  ASSERT_EQ(form->ImageListLView.Count(), 2);
  EXPECT_EQ(form->ImageListLView.Item(1)->Caption(), L"Auto5");
  ASSERT_EQ(p.Image->Width(), 6);
  ASSERT_EQ(p.Image->Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(static_cast<COLORREF>(p.Image->Pixels(x, y)), Colour(x, y, 3));
  EXPECT_TRUE(messages.empty());
}

TEST_F(TwainCommandTest, AFullStoreKeepsTheFirstOfThreeAndDropsTheOthersSilently) {
  for (int i = 0; i < kMaxImages - 1; ++i) form->AppendImage(SolidPicture(1, 1, RGB(9, 9, 9)), L"x", 0);
  ASSERT_EQ(form->Store.Count(), kMaxImages - 1);
  for (int i = 0; i < 3; ++i) TwainImageAcquired(Dib24(5 + i, 3, i), i);
  ASSERT_EQ(form->Store.Count(), kMaxImages);
  EXPECT_EQ(form->ImageListLView.Count(), kMaxImages);
  EXPECT_EQ(form->Store[kMaxImages - 1].Image->Width(), 5);
  EXPECT_EQ(static_cast<COLORREF>(form->Store[kMaxImages - 1].Image->Pixels(4, 2)), Colour(4, 2, 0));
  EXPECT_TRUE(messages.empty());
}

TEST_F(TwainCommandTest, APictureThatIsNoBitmapIsReportedAndNotStored) {
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  std::memset(GlobalLock(junk), 0x5A, 64);
  GlobalUnlock(junk);
  TwainImageAcquired(junk, 0);
  EXPECT_EQ(form->Store.Count(), 0);
  EXPECT_EQ(messages.size(), 1u);
}

TEST(TwainStartup, TheMainWindowInstallsTheCommand) {
  const TTestSettingsFile settings;
  GetApplication()->Initialize();
  auto form = std::make_unique<TMainForm>();
  EXPECT_TRUE(form->FileTwain->Enabled());
  EXPECT_TRUE(static_cast<bool>(form->FileTwain->OnExecute));
  // The command is the last item of the capture menu, and only there.
  auto holds = [&](TMenuItem* menu) {
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Action() == form->FileTwain) return true;
    return false;
  };
  ASSERT_NE(form->C1, nullptr);
  EXPECT_EQ(form->C1->Items(form->C1->Count() - 1)->Action(), form->FileTwain);
  EXPECT_FALSE(holds(form->MainMenu1.Items.Items(0)));
  form.reset();
  GetApplication()->ProcessMessages();
}

}  // namespace
