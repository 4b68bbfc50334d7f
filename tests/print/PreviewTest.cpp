// The print preview and the print-options dialog over a double of the main
// window's list: pages follow the selected entries, the page counter, the
// entry's scale, the page as it will be printed, and the options the dialog
// reads and writes. The printable size is fixed (A4 at 300 dpi as the CUPS PDF
// printer reports it), so no printer is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "app/print/PagesDlg.h"
#include "app/print/PrintFunc.h"
#include "app/print/PrintPreview.h"
#include "dib/DwDIB.h"
#include "lib/ui/Application.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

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
    Fmt.PrinterPosition = 1;
    Fmt.PrinterColor = true;
    Fmt.PrinterScaleFix = true;
    Fmt.PrinterCliping = true;
  }
  void TearDown() override { GetApplication()->ProcessMessages(); }
  // The screen-fitting divisor of the preview page.
  static int Divisor() {
    return static_cast<int>(std::ceil(
        std::max(double(kPage.cy) / GetSystemMetrics(SM_CYSCREEN), double(kPage.cx) / GetSystemMetrics(SM_CXSCREEN))));
  }
  static COLORREF PagePixel(TPreviewFrm& f, int x, int y) { return GetPixel(f.PageBitmap()->Canvas().Handle(), x, y); }
};

TEST_F(PreviewTest, PagesFollowTheSelectionWithCounterAndScale) {
  ListDouble list;
  TPreviewFrm form(nullptr, list, Fmt);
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
  Fmt.PrinterColor = false;
  TPreviewFrm form(nullptr, list, Fmt);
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
  Fmt.PrinterPosition = 4;
  Fmt.PrinterColor = false;
  Fmt.PrinterScaleFix = true;
  Fmt.PrinterCliping = false;
  ShowPrintOptions(nullptr, Fmt);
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
  ShowPrintOptions(nullptr, Fmt);  // one dialog at a time
  EXPECT_EQ(PagesDlg2, &dlg);

  // Apply with a preview open: the options change and the page is redrawn.
  ListDouble list;
  TPreviewFrm preview(nullptr, list, Fmt);
  preview.PrintableSize = [] { return kPage; };
  preview.Show();
  preview.ScrollBar1.SetPosition(1);
  PreviewFrm = &preview;
  dlg.RadioGroup1.SetItemIndex(2);  // top left
  dlg.CheckBox1.SetChecked(true);
  dlg.CheckBox2.SetChecked(false);
  dlg.CheckBox3.SetChecked(true);
  EXPECT_EQ(Fmt.PrinterPosition, 4);  // not before Apply
  dlg.Button1.Click();
  EXPECT_EQ(Fmt.PrinterPosition, 2);
  EXPECT_TRUE(Fmt.PrinterColor);
  EXPECT_FALSE(Fmt.PrinterScaleFix);
  EXPECT_TRUE(Fmt.PrinterCliping);
  EXPECT_EQ(PagesDlg2, &dlg);  // still open
  EXPECT_EQ(GetPixel(preview.PageBitmap()->Canvas().Handle(), 1, 1), RGB(0, 0, 255));
  PreviewFrm = nullptr;
  preview.Close();

  // Cancel leaves the options; the dialog frees itself.
  dlg.RadioGroup1.SetItemIndex(5);
  dlg.CancelBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
  EXPECT_EQ(Fmt.PrinterPosition, 2);

  // A new dialog; OK writes and closes.
  ShowPrintOptions(nullptr, Fmt);
  ASSERT_NE(PagesDlg2, nullptr);
  EXPECT_EQ(PagesDlg2->RadioGroup1.ItemIndex(), 2);
  PagesDlg2->RadioGroup1.SetItemIndex(5);
  PagesDlg2->CheckBox1.SetChecked(false);
  PagesDlg2->OKBtn.Click();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
  EXPECT_EQ(Fmt.PrinterPosition, 5);
  EXPECT_FALSE(Fmt.PrinterColor);
}

// Pumps the thread's messages until none came for a while (at most Ms).
void PumpUntilQuiet(int ms) {
  const DWORD end = GetTickCount() + DWORD(ms);
  DWORD lastMessage = GetTickCount();
  MSG m;
  while (GetTickCount() < end && GetTickCount() - lastMessage < 300) {
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
      lastMessage = GetTickCount();
    } else {
      Sleep(10);
    }
  }
}

// The share of pixels of a window's screen area that are black.
double BlackShare(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  if (cw <= 0 || ch <= 0) return 1;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP b = CreateCompatibleBitmap(screen, cw, ch);
  HGDIOBJ old = SelectObject(dc, b);
  BitBlt(dc, 0, 0, cw, ch, screen, r.left, r.top, SRCCOPY);
  int black = 0;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) black += GetPixel(dc, x, y) == RGB(0, 0, 0);
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return double(black) / (cw * ch);
}

// The dialog as the user sees it: its one page with the position group and
// the options, and four drawn buttons; painting comes to an end.
TEST_F(PreviewTest, OptionsDialogShowsItsPageAndButtons) {
  ShowPrintOptions(nullptr, Fmt);
  ASSERT_NE(PagesDlg2, nullptr);
  TPagesDlg2& dlg = *PagesDlg2;
  PumpUntilQuiet(3000);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT, 0u) << "the dialog keeps repainting";
  int tabs = 0;
  EnumChildWindows(
      dlg.Handle(),
      [](HWND w, LPARAM lp) WINAPI -> BOOL {
        wchar_t cls[64];
        if (GetClassNameW(w, cls, 64) && std::wstring(cls) == WC_TABCONTROLW) ++*reinterpret_cast<int*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tabs));
  EXPECT_EQ(tabs, 1);
  EXPECT_EQ(GetParent(dlg.RadioGroup1.Handle()), dlg.PageControl1.Handle());
  for (TWinControl* c :
       std::initializer_list<TWinControl*>{&dlg.PageControl1, &dlg.RadioGroup1, &dlg.GroupBox1, &dlg.CheckBox1,
                                           &dlg.OKBtn, &dlg.CancelBtn, &dlg.HelpBtn, &dlg.Button1}) {
    EXPECT_TRUE(IsWindowVisible(c->Handle())) << c->Text();
    EXPECT_LT(BlackShare(c->Handle()), 0.3) << c->Text();
  }
  dlg.Close();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(PagesDlg2, nullptr);
}

// The preview's tool buttons carry a picture and a hint each, and the scale
// label shows its whole text.
TEST_F(PreviewTest, ToolButtonsHavePicturesHintsAndWholeLabels) {
  ListDouble list;
  TPreviewFrm form(nullptr, list, Fmt);
  form.PrintableSize = [] { return kPage; };
  form.Show();
  PumpUntilQuiet(2000);
  HWND bar = form.ToolBar1.Handle();
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0));
  ASSERT_NE(images, nullptr);
  const int count = ImageList_GetImageCount(images);
  for (TToolButton* b : {form.ToolButton1, form.ToolButton2, form.ToolButton3, form.ToolButton4}) {
    EXPECT_GE(b->ImageIndex(), 0) << b->Caption();
    EXPECT_LT(b->ImageIndex(), count) << b->Caption();
    EXPECT_EQ(GetShortHint(b->Hint()), b->Caption());
    EXPECT_FALSE(GetLongHint(b->Hint()).empty()) << b->Caption();
    // The caption is shown under the picture.
    wchar_t text[64] = L"";
    SendMessageW(bar, TB_GETBUTTONTEXTW, b->Command(), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), b->Caption());
  }
  // The four pictures differ from each other.
  std::vector<std::vector<COLORREF>> pictures;
  for (int i = 0; i < count; ++i) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    ImageList_Draw(images, i, dc, 0, 0, ILD_NORMAL);
    std::vector<COLORREF> px;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) px.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    pictures.push_back(px);
  }
  for (size_t a = 0; a < pictures.size(); ++a)
    for (size_t b = a + 1; b < pictures.size(); ++b) EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
  // The label's text fits in its window.
  HWND label = form.Label1.Handle();
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  const std::wstring text = form.Label1.Caption();
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT client;
  GetClientRect(label, &client);
  EXPECT_EQ(text, L"  スケール:");
  EXPECT_LE(size.cx, client.right);
  form.Close();
}

}  // namespace
