/*
 * Builds the modeless print-options dialog in code and moves the [Printer] fields of one
 * TFormatOptions between its controls and those settings. LoadOptions fills the controls each time
 * the form is shown. SetOption writes them back and redraws an open preview, either from the apply
 * button (the dialog stays open) or from OK just before closing. The global PagesDlg2 tracks the
 * single open instance: ShowPrintOptions creates it only when it is null, and the destructor
 * clears it, because closing frees the form.
 */
#include "app/print/PagesDlg.h"

#include "app/settings/DialogLayout.h"
#include "app/print/PrintFunc.h"
#include "app/print/PrintPreview.h"
#include "lib/ui/Application.h"

TPagesDlg2* PagesDlg2 = nullptr;

TPagesDlg2::TPagesDlg2(TForm* owner, TFormatOptions& fmt) : TForm(owner, L"TPagesDlg2"), fmt_(fmt) {
  SetCaption(L"印刷設定");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(360, 250);

  PageControl1.SetParent(this);
  PageControl1.SetBounds(8, 8, 344, 200);
  PageControl1.AddTab(L"印刷設定");
  const RECT page = PageControl1.DisplayRect();

  RadioGroup1.SetParent(&PageControl1);
  RadioGroup1.SetCaption(L"印刷場所指定");
  RadioGroup1.SetBounds(page.left + 6, page.top + 4, page.right - page.left - 12, 76);
  RadioGroup1.SetColumns(3);
  // The item order is the PrinterPosition value that GetPrintRectFor reads: 0 fills the page, 1
  // centres, 2 to 5 anchor at the top-left, bottom-left, top-right and bottom-right corners.
  RadioGroup1.SetItems({L"紙全体", L"中央", L"左上", L"左下", L"右上", L"右下"});

  GroupBox1.SetParent(&PageControl1);
  GroupBox1.SetCaption(L"オプション");
  GroupBox1.SetBounds(page.left + 6, page.top + 86, page.right - page.left - 12, 76);
  int x = 10;
  for (auto [box, caption] : {std::pair{&CheckBox1, L"カラー印刷"}, std::pair{&CheckBox2, L"比を保持する"},
                              std::pair{&CheckBox3, L"クリッピング"}}) {
    box->SetParent(&GroupBox1);
    box->SetCaption(caption);
    box->SetBounds(x, 20, 100, 20);
    x += 104;
  }
  // The loop put the third box in the first row at x 218; it moves to a second row under the first
  // box.
  CheckBox3.SetTop(46);
  CheckBox3.SetLeft(10);

  PlaceDialogButtons(*this, 20, 216,
                     {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}, {&HelpBtn, L"ヘルプ(&H)"}, {&Button1, L"適用"}});

  OKBtn.OnClick = [this](TObject*) {
    SetOption();
    Close();
  };
  Button1.OnClick = [this](TObject*) { SetOption(); };
  CancelBtn.OnClick = [this](TObject*) { Close(); };
  HelpBtn.OnClick = [](TObject*) { GetApplication()->HelpContext(29); };
  OnShow = [this](TObject*) { LoadOptions(); };
  // caFree destroys the form once it closes, and the destructor then resets PagesDlg2, so the next
  // ShowPrintOptions builds a fresh dialog.
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
}

TPagesDlg2::~TPagesDlg2() {
  // Clears the global only when it still points at this instance.
  if (PagesDlg2 == this) PagesDlg2 = nullptr;
}

void TPagesDlg2::LoadOptions() {
  // A stored position that names no item prints on the whole paper, as item 0.
  const int32_t position = fmt_.PrinterPosition;
  RadioGroup1.SetItemIndex(position >= 0 && position < RadioGroup1.ItemCount() ? position : 0);
  CheckBox1.SetChecked(fmt_.PrinterColor);
  CheckBox2.SetChecked(fmt_.PrinterScaleFix);
  CheckBox3.SetChecked(fmt_.PrinterCliping);
}

void TPagesDlg2::SetOption() {
  fmt_.PrinterPosition = RadioGroup1.ItemIndex();
  fmt_.PrinterColor = CheckBox1.Checked();
  fmt_.PrinterScaleFix = CheckBox2.Checked();
  fmt_.PrinterCliping = CheckBox3.Checked();
  // RefreshPage re-lays the preview's current page, so the new position or colour shows without
  // reopening the preview.
  if (PreviewFrm) PreviewFrm->RefreshPage();
}

void ShowPrintOptions(TForm* owner, TFormatOptions& fmt) {
  // An existing dialog keeps the settings object it was built with; a later call with another fmt
  // only brings that dialog forward.
  if (!PagesDlg2) PagesDlg2 = new TPagesDlg2(owner, fmt);
  PagesDlg2->Show();
  PagesDlg2->BringToFront();
}
