/*
 * Edits two capture sets in the caller's options, the snapshot set and the clipboard-watching set,
 * on two pages of one modal dialog. The constructor builds and places every control at fixed pixel
 * positions and wires the buttons. FormShow copies the options into the controls each time the
 * dialog shows, and Apply, run only by OK, writes them back and then brings the main window's
 * snapshot action and timer in line. Cancel leaves the options as they were.
 */
#include "app/DXOption.h"

#include <algorithm>
#include <utility>

#include "app/DialogLayout.h"
#include "app/Main.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/ui/Application.h"

// Non-null while a special-options dialog is open; the snapshot command does nothing while it is
// set.
TDXOptionDlg* DXOptionDlg = nullptr;

namespace {

// Snapshot area choices and the capture methods they stand for.
constexpr uint8_t kAreaMethods[3] = {cmPrimaryScreen, cmCurrentWindow, cmCurrentWindowClient};

// The four output boxes in the order image list, file, printer, clipboard.
void BuildOutputs(TGroupBox& group, TWinControl* page, int x, int y, TCheckBox* boxes[4]) {
  // Boxes stack 20 px apart from y=20, so the last one (clipboard) spans 80..100 inside the
  // 106-high group. The order must match the bits arrays in LoadOutputs and OutputsOf.
  Place(group, page, x, y, 200, 106);
  group.SetCaption(L"出力先");
  const wchar_t* captions[4] = {L"イメージリスト", L"ファイル", L"プリンタ", L"クリップボード"};
  for (int i = 0; i < 4; ++i) {
    Place(*boxes[i], &group, 12, 20 + i * 20, 180, 20);
    boxes[i]->SetCaption(captions[i]);
  }
}

// Box i is checked exactly when bits[i] is set; for example, coImageList|coClipBoard checks the
// first and last boxes.
void LoadOutputs(TCheckBox* boxes[4], uint8_t out) {
  const uint8_t bits[4] = {coImageList, coFile, coPrinter, coClipBoard};
  for (int i = 0; i < 4; ++i) boxes[i]->SetChecked((out & bits[i]) != 0);
}

// The inverse of LoadOutputs: no box checked gives 0, meaning no output.
uint8_t OutputsOf(TCheckBox* boxes[4]) {
  const uint8_t bits[4] = {coImageList, coFile, coPrinter, coClipBoard};
  uint8_t out = 0;
  for (int i = 0; i < 4; ++i)
    if (boxes[i]->Checked()) out |= bits[i];
  return out;
}

// The item index of these groups is what FormShow and Apply store as SaveFormat and Color, so the
// lists' order is the stored value's meaning.
void BuildChoices(TRadioGroup& format, TRadioGroup& color, TWinControl* page, int y) {
  Place(format, page, 8, y, 200, 166);
  format.SetCaption(L"ファイル出力フォーマット");
  format.SetColumns(2);
  format.SetItems(SaveFormatList());
  Place(color, page, 216, y, 272, 166);
  color.SetCaption(L"色数変換");
  color.SetItems(ColorConversionList());
}

}  // namespace

// A method outside the three choices, such as a rectangle capture, shows as item 0, and OK then
// stores cmPrimaryScreen.
int TDXOptionDlg::MethodToIndex(int method) {
  for (int i = 0; i < 3; ++i)
    if (kAreaMethods[i] == method) return i;
  return 0;
}

// opt_ refers to the caller's options, which must outlive the dialog.
TDXOptionDlg::TDXOptionDlg(TForm* owner, TCaptureOptions& opts) : TForm(owner, L"TDXOptionDlg"), opt_(opts) {
  SetCaption(L"特殊設定");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(520, 460);
  Place(PageControl1, this, 8, 8, 504, 410);

  TPanel* dx = PageControl1.AddPage(L"DirectXスナップショット");
  Place(CheckBox1, dx, 8, 8, 320, 20);
  CheckBox1.SetCaption(L"DirectXスナップショットを使用する");
  Place(Label1, dx, 10, 38, 40, 16);
  Label1.SetCaption(L"キー");
  Place(HotKey1, dx, 52, 35, 160, 21);
  Place(CheckBox7, dx, 8, 64, 320, 20);
  CheckBox7.SetCaption(L"マウスカーソルを含める");
  TCheckBox* dxOut[4] = {&CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6};
  BuildOutputs(GroupBox1, dx, 8, 92, dxOut);
  Place(DirectXMethodRGroup, dx, 216, 92, 272, 106);
  DirectXMethodRGroup.SetCaption(L"取り込み対象");
  DirectXMethodRGroup.SetItems({L"スクリーン全体", L"カレントウィンドウ", L"カレントウィンドウクライアント領域"});
  // The format and color row starts at 206, below the outputs and area groups, which end at
  // 92+106=198.
  BuildChoices(RadioGroup1, RadioGroup3, dx, 206);

  TPanel* clip = PageControl1.AddPage(L"クリップボード監視");
  Place(CheckBox2, clip, 8, 8, 320, 20);
  CheckBox2.SetCaption(L"クリップボード監視を有効にする");
  TCheckBox* clipOut[4] = {&CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11};
  BuildOutputs(GroupBox2, clip, 8, 36, clipOut);
  // On this page the outputs end at 36+106=142, so the choices start at 150.
  BuildChoices(RadioGroup2, RadioGroup4, clip, 150);

  // The buttons sit at 426, below the page control, which ends at 8+410=418.
  PlaceDialogButtons(*this, 274, 426, {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}, {&HelpBtn, L"ヘルプ(&H)"}});
  OKBtn.OnClick = [this](TObject*) {
    // Apply comes before the modal result, so the options change only on OK.
    Apply();
    SetModalResult(mrOk);
  };
  CancelBtn.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  HelpBtn.OnClick = [](TObject*) { GetApplication()->HelpContext(32); };
  // Reloading on every show drops any unapplied edits from an earlier showing.
  OnShow = [this](TObject*) { FormShow(); };
}

TDXOptionDlg::~TDXOptionDlg() {
  // Cleared only if it still points here, so a newer dialog's pointer survives.
  if (DXOptionDlg == this) DXOptionDlg = nullptr;
}

void TDXOptionDlg::FormShow() {
  const TCaptureSet& dx = opt_.DXCaptureSet;
  const TCaptureSet& clip = opt_.ClipCaptureSet;
  CheckBox1.SetChecked(opt_.DirectXSnap);
  HotKey1.SetHotKey(dx.Key);
  CheckBox7.SetChecked(dx.Cursor);
  TCheckBox* dxOut[4] = {&CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6};
  LoadOutputs(dxOut, dx.OutPut);
  RadioGroup1.SetItemIndex(dx.SaveFormat);
  RadioGroup3.SetItemIndex(dx.Color);
  DirectXMethodRGroup.SetItemIndex(MethodToIndex(dx.Method));
  CheckBox2.SetChecked(opt_.ClipCopy);
  TCheckBox* clipOut[4] = {&CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11};
  LoadOutputs(clipOut, clip.OutPut);
  RadioGroup2.SetItemIndex(clip.SaveFormat);
  RadioGroup4.SetItemIndex(clip.Color);
}

void TDXOptionDlg::Apply() {
  opt_.DirectXSnap = CheckBox1.Checked();
  opt_.ClipCopy = CheckBox2.Checked();
  TCaptureSet& dx = opt_.DXCaptureSet;
  dx.Cursor = CheckBox7.Checked();
  dx.Key = HotKey1.HotKey();
  // A group with no selection (ItemIndex -1) keeps the stored value.
  if (RadioGroup1.ItemIndex() >= 0) dx.SaveFormat = static_cast<uint8_t>(RadioGroup1.ItemIndex());
  TCheckBox* dxOut[4] = {&CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6};
  dx.OutPut = OutputsOf(dxOut);
  if (RadioGroup3.ItemIndex() >= 0) dx.Color = RadioGroup3.ItemIndex();
  // Clamping makes no selection store kAreaMethods[0].
  dx.Method = kAreaMethods[std::max(0, DirectXMethodRGroup.ItemIndex())];
  TCaptureSet& clip = opt_.ClipCaptureSet;
  if (RadioGroup2.ItemIndex() >= 0) clip.SaveFormat = static_cast<uint8_t>(RadioGroup2.ItemIndex());
  TCheckBox* clipOut[4] = {&CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11};
  clip.OutPut = OutputsOf(clipOut);
  if (RadioGroup4.ItemIndex() >= 0) clip.Color = RadioGroup4.ItemIndex();
  if (TMainForm* f = MainForm) {
    f->DirectXCapture->SetShortCut(dx.Key);
    // The timer drives the polled snapshot key, so it runs only while snapshots are on.
    f->Timer1.SetEnabled(opt_.DirectXSnap);
    f->DirectXCapture->SetEnabled(opt_.DirectXSnap);
  }
}
