// The print preview and the print-options dialog over a double of the main
// window's list: pages follow the selected entries, the page counter, the
// entry's scale, the page as it will be printed, and the options the dialog
// reads and writes. The printable size is fixed (A4 at 300 dpi as the CUPS PDF
// printer reports it), so no printer is needed.
#include <gtest/gtest.h>

#include <cmath>

#include "app/PagesDlg.h"
#include "app/PrintFunc.h"
#include "app/PrintPreview.h"
#include "dib/DwDIB.h"
#include "lib/ui/Application.h"

namespace {

constexpr SIZE kPage{2479, 3508};

// Four entries of flat colours; entries 0, 2 and 3 are selected.
struct ListDouble : TPrintPreviewHost {
  ListDouble() {
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    const SIZE sizes[4] = {{600, 400}, {50, 50}, {400, 300}, {800, 200}};
    for (int i = 0; i < 4; ++i) Fill(pictures[i], sizes[i], colours[i]);
  }
  static void Fill(TDwDIB& dib, SIZE size, COLORREF colour) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(size.cx, size.cy);
    b.Canvas().Brush.SetColor(static_cast<TColor>(colour));
    b.Canvas().FillRect(RECT{0, 0, size.cx, size.cy});
    dib.Assign(&b);
  }
  int SelectedCount() override { return 3; }
  int SelectedItem(int n) override { return n == 0 ? 0 : n + 1; }
  TGraphic& Picture(int index) override { return pictures[index]; }
  int32_t Scale(int index) override { return scales[index]; }
  void SetScale(int index, int32_t scale) override { scales[index] = scale; }
  std::wstring Name(int index) override { return L"entry" + std::to_wstring(index); }
  void UpdateImage(int index) override { updated.push_back(index); }
  TDwDIB pictures[4];
  int32_t scales[4] = {100, 100, 100, 80};
  std::vector<int> updated;
};

struct PreviewTest : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    PrinterPosition = 1;
    PrinterColor = true;
    PrinterScaleFix = true;
    PrinterCliping = true;
  }
  void TearDown() override { GetApplication()->ProcessMessages(); }
  // The screen-fitting divisor of the preview page.
  static int Divisor() {
    return static_cast<int>(std::ceil(std::max(double(kPage.cy) / GetSystemMetrics(SM_CYSCREEN),
                                               double(kPage.cx) / GetSystemMetrics(SM_CXSCREEN))));
  }
  static COLORREF PagePixel(TPreviewFrm& f, int x, int y) {
    return GetPixel(f.PageBitmap()->Canvas().Handle(), x, y);
  }
};

TEST_F(PreviewTest, PagesFollowTheSelectionWithCounterAndScale) {
  ListDouble list;
  TPreviewFrm form(nullptr, list);
  form.PrintableSize = [] { return kPage; };
  EXPECT_EQ(form.Caption(), L"印刷プレビュー");
  EXPECT_EQ(form.ScrollBar1.Max(), 2);
  EXPECT_EQ(form.GetIndex(1), 2);
  form.Show();
  EXPECT_EQ(form.Label2.Caption(), L"     1 / 3");

  form.ScrollBar1.SetPosition(1);
  EXPECT_EQ(form.Label2.Caption(), L"     2 / 3");
  const int k = Divisor();
  ASSERT_EQ(form.PageBitmap()->Width(), kPage.cx / k);
  ASSERT_EQ(form.PageBitmap()->Height(), kPage.cy / k);
  // Entry 2 (400 x 300 blue) centred at 100 %: (1039, 1604)-(1439, 1904) on
  // the printer, divided by k on the page; white around it.
  const int cx = (1039 + 1439) / 2 / k, cy = (1604 + 1904) / 2 / k;
  EXPECT_EQ(PagePixel(form, cx, cy), RGB(0, 0, 255));
  EXPECT_EQ(PagePixel(form, 1039 / k - 2, cy), RGB(255, 255, 255));
  EXPECT_EQ(PagePixel(form, 1439 / k + 1, cy), RGB(255, 255, 255));
  EXPECT_EQ(PagePixel(form, cx, 1604 / k - 2), RGB(255, 255, 255));

  // The spin edit shows the entry's scale; changing it changes the entry and
  // the main window's view of it, and the page.
  form.ScrollBar1.SetPosition(2);
  EXPECT_EQ(form.Label2.Caption(), L"     3 / 3");
  EXPECT_EQ(form.SpinEdit1.Value(), 80);
  EXPECT_TRUE(list.updated.empty());
  form.ScrollBar1.SetPosition(1);
  form.SpinEdit1.SetValue(50);
  EXPECT_EQ(list.scales[2], 50);
  EXPECT_EQ(list.updated, std::vector<int>{2});
  // 200 x 150 now: (1139, 1679)-(1339, 1829).
  EXPECT_EQ(PagePixel(form, 1139 / k - 2, cy), RGB(255, 255, 255));
  EXPECT_EQ(PagePixel(form, 1139 / k + 2, cy), RGB(0, 0, 255));

  // The page fills the view with its ratio kept.
  form.SetPreview();
  const TBitmap& view = form.Image1.Picture().Bitmap();
  EXPECT_EQ(view.Width(), form.Image1.Width());
  EXPECT_EQ(view.Height(), form.Image1.Height());
  form.Close();
}

TEST_F(PreviewTest, BlackAndWhitePagesAreHalftoned) {
  ListDouble list;
  ListDouble::Fill(list.pictures[2], SIZE{400, 300}, RGB(128, 128, 128));
  PrinterColor = false;
  TPreviewFrm form(nullptr, list);
  // A page small enough to be shown at full size, dot for dot.
  form.PrintableSize = [] { return SIZE{1000, 800}; };
  form.Show();
  form.ScrollBar1.SetPosition(1);
  ASSERT_EQ(form.PageBitmap()->Width(), 1000);
  // Mid grey becomes black and white dots, about half of each, at (300, 250)-(700, 550).
  int black = 0, white = 0, other = 0;
  for (int y = 250; y < 550; ++y)
    for (int x = 300; x < 700; ++x) {
      const COLORREF c = PagePixel(form, x, y);
      (c == RGB(0, 0, 0) ? black : c == RGB(255, 255, 255) ? white : other)++;
    }
  EXPECT_EQ(other, 0);
  EXPECT_NEAR(black, 60000, 6000);
  EXPECT_NEAR(white, 60000, 6000);
  form.Close();
}

TEST_F(PreviewTest, OptionsDialogReadsAndWritesThePrintOptions) {
  PrinterPosition = 4;
  PrinterColor = false;
  PrinterScaleFix = true;
  PrinterCliping = false;
  ShowPrintOptions(nullptr);
  ASSERT_NE(PagesDlg2, nullptr);
  TPagesDlg2& dlg = *PagesDlg2;
  EXPECT_EQ(dlg.Caption(), L"印刷設定");
  EXPECT_EQ(dlg.PageControl1.TabCaption(0), L"印刷設定");
  EXPECT_EQ(dlg.RadioGroup1.Caption(), L"印刷場所指定");
  EXPECT_EQ(dlg.RadioGroup1.Button(5).Caption(), L"右下");
  EXPECT_EQ(dlg.RadioGroup1.ItemIndex(), 4);
  EXPECT_FALSE(dlg.CheckBox1.Checked());
  EXPECT_TRUE(dlg.CheckBox2.Checked());
  EXPECT_FALSE(dlg.CheckBox3.Checked());
  ShowPrintOptions(nullptr);  // one dialog at a time
  EXPECT_EQ(PagesDlg2, &dlg);

  // Apply with a preview open: the options change and the page is redrawn.
  ListDouble list;
  TPreviewFrm preview(nullptr, list);
  preview.PrintableSize = [] { return kPage; };
  preview.Show();
  preview.ScrollBar1.SetPosition(1);
  PreviewFrm = &preview;
  dlg.RadioGroup1.SetItemIndex(2);  // top left
  dlg.CheckBox1.SetChecked(true);
  dlg.CheckBox2.SetChecked(false);
  dlg.CheckBox3.SetChecked(true);
  EXPECT_EQ(PrinterPosition, 4);  // not before Apply
  dlg.Button1.Click();
  EXPECT_EQ(PrinterPosition, 2);
  EXPECT_TRUE(PrinterColor);
  EXPECT_FALSE(PrinterScaleFix);
  EXPECT_TRUE(PrinterCliping);
  EXPECT_EQ(PagesDlg2, &dlg);  // still open
  EXPECT_EQ(GetPixel(preview.PageBitmap()->Canvas().Handle(), 1, 1), RGB(0, 0, 255));
  PreviewFrm = nullptr;
  preview.Close();

  // Cancel leaves the options; the dialog frees itself.
  dlg.RadioGroup1.SetItemIndex(5);
  dlg.CancelBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
  EXPECT_EQ(PrinterPosition, 2);

  // A new dialog; OK writes and closes.
  ShowPrintOptions(nullptr);
  ASSERT_NE(PagesDlg2, nullptr);
  EXPECT_EQ(PagesDlg2->RadioGroup1.ItemIndex(), 2);
  PagesDlg2->RadioGroup1.SetItemIndex(5);
  PagesDlg2->CheckBox1.SetChecked(false);
  PagesDlg2->OKBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
  EXPECT_EQ(PrinterPosition, 5);
  EXPECT_FALSE(PrinterColor);
}

}  // namespace
