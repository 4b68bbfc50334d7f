// The files-and-printing part of the real main window: the picture formats
// and open filter at start-up, the print-options command, and the preview
// command over the list's selection (needs the CUPS printer of the test
// environment).
#include <gtest/gtest.h>

#include "app/main/Main.h"
#include "app/print/PagesDlg.h"
#include "app/print/PrintFunc.h"
#include "app/print/PrintPreview.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"
#include "tests/judges/RequireJudge.h"

namespace {

// Builds a fresh main window over a test settings file for each test of the start-up picture
// filter and the print commands. SetUp clears the global open filter before the form is built, so
// the test sees only what construction writes. TearDown drops the modal hook before freeing the
// form, then handles pending messages. The preview test inspects the preview dialog through that
// hook while it is shown.
struct FileStepsTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    OpenImageFilter.clear();
    form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
  }
  void TearDown() override {
    // Cleared first so no later modal form calls a lambda that captured a finished test's locals.
    ModalFormHook = nullptr;
    form.reset();
    GetApplication()->ProcessMessages();
  }
  TTestSettingsFile settings;
  std::unique_ptr<TMainForm> form;
};

TEST_F(FileStepsTest, StartUpSetsThePictureFormatsAndThePrintOptionsCommand) {
  EXPECT_EQ(OpenImageFilter,
            L"全ての画像ファイル(*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX)|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;"
            L"*.JP2;*.PCX|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP "
            L"RLE(*.RLE)|*.RLE|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|");
  ASSERT_TRUE(form->OptionPrint->Enabled());
  form->OptionPrint->Execute();
  ASSERT_NE(PagesDlg2, nullptr);
  // Cancelling, then pumping messages, lets the dialog close and clear the global pointer checked
  // below.
  PagesDlg2->CancelBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
}

TEST_F(FileStepsTest, PreviewShowsTheSelectedEntriesPageByPage) {
  if (!HasPrinters()) RV_JUDGE_MISSING("a printer (the CUPS PDF printer)");
  for (int i = 0; i < 4; ++i) form->AppendImage(SolidPicture(40 + i, 30, RGB(0, 0, 0)), L"p" + std::to_wstring(i), 0);
  // Selects entries 0, 2 and 3, so the preview has three pages: position 1 shows "2 / 3" and
  // position 2 shows "3 / 3".
  for (int i = 0; i < 4; ++i) form->ImageListLView.Item(i)->SetSelected(i != 1);
  // Entry 3 is the third page, so at position 2 the spin edit reads 70.
  MainForm->Store[3].Scale = 70;
  std::wstring second, third;
  int spin = 0;
  bool shown = false;
  ModalFormHook = [&](TForm& f) {
    auto* p = dynamic_cast<TPreviewFrm*>(&f);
    if (!p) return;
    shown = true;
    EXPECT_EQ(PreviewFrm, p);
    p->ScrollBar1.SetPosition(1);
    second = p->Label2.Caption();
    p->ScrollBar1.SetPosition(2);
    third = p->Label2.Caption();
    spin = p->SpinEdit1.Value();
    p->SpinEdit1.SetValue(150);  // the entry's zoom in the main window too
    f.SetModalResult(mrCancel);
  };
  MainForm->Settings.Format.PrinterPosition = 1;
  form->FilePreview->Execute();
  EXPECT_TRUE(shown);
  EXPECT_EQ(second, L"     2 / 3");
  EXPECT_EQ(third, L"     3 / 3");
  EXPECT_EQ(spin, 70);
  // The 150 set in the preview was written back to the entry.
  EXPECT_EQ(MainForm->Store[3].Scale, 150);
  EXPECT_EQ(PreviewFrm, nullptr);
}

}  // namespace
