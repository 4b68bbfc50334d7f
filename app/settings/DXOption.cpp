/*
 * Builds the two-page special-options dialog in code and binds each control to a field of
 * TCaptureOptions through fields_. The snapshot page covers use, key, cursor, outputs, file
 * format, colour conversion and capture area; the clipboard page covers enabling, outputs, format
 * and colour. FormShow loads every binding into its control and OK's Apply writes them all back
 * before the dialog ends with mrOk. Cancel writes nothing. Both pages use the same helpers for the
 * output group and the format and colour groups, so their layouts match.
 */
#include "app/settings/DXOption.h"

#include <utility>
#include <vector>

#include "app/settings/DialogLayout.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/ui/Application.h"

TDXOptionDlg* DXOptionDlg = nullptr;

namespace {

// Snapshot area choices and the capture methods they stand for.
const std::vector<int32_t> kAreaMethods{cmPrimaryScreen, cmCurrentWindow, cmCurrentWindowClient};

// The four output boxes in the order image list, file, printer, clipboard.
constexpr uint8_t kOutputBits[4] = {coImageList, coFile, coPrinter, coClipBoard};

// Four boxes 20 pixels apart; the order of the array decides which output bit each box gets.
void BuildOutputs(TGroupBox& group, TWinControl* page, int x, int y, TCheckBox* boxes[4]) {
  Place(group, page, x, y, 200, 106);
  group.SetCaption(L"出力先");
  const wchar_t* captions[4] = {L"イメージリスト", L"ファイル", L"プリンタ", L"クリップボード"};
  for (int i = 0; i < 4; ++i) {
    Place(*boxes[i], &group, 12, 20 + i * 20, 180, 20);
    boxes[i]->SetCaption(captions[i]);
  }
}

// The boxes with their bits of an output mask.
std::vector<std::pair<TCheckBox*, uint8_t>> OutputBits(TCheckBox* boxes[4]) {
  // Pairs box i with kOutputBits[i], so the first box maps to coImageList and the last to
  // coClipBoard.
  std::vector<std::pair<TCheckBox*, uint8_t>> bits;
  for (int i = 0; i < 4; ++i) bits.emplace_back(boxes[i], kOutputBits[i]);
  return bits;
}

// The format list sits on the left in two columns and the colour conversions on the right, both
// 166 pixels high at the given top.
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

// Example: cmCurrentWindow gives 1, and a method missing from kAreaMethods gives 0.
int TDXOptionDlg::MethodToIndex(int method) { return TDialogTable<>::IndexOf(kAreaMethods, method, 0); }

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
  BuildChoices(RadioGroup1, RadioGroup3, dx, 206);

  TPanel* clip = PageControl1.AddPage(L"クリップボード監視");
  Place(CheckBox2, clip, 8, 8, 320, 20);
  CheckBox2.SetCaption(L"クリップボード監視を有効にする");
  TCheckBox* clipOut[4] = {&CheckBox8, &CheckBox9, &CheckBox10, &CheckBox11};
  BuildOutputs(GroupBox2, clip, 8, 36, clipOut);
  BuildChoices(RadioGroup2, RadioGroup4, clip, 150);

  // References, so the bindings below work on the live option sets rather than copies.
  TCaptureSet& dxSet = opt_.DXCaptureSet;
  TCaptureSet& clipSet = opt_.ClipCaptureSet;
  fields_.Check(CheckBox1, opt_.DirectXSnap);
  fields_.Key(HotKey1, dxSet.Key);
  fields_.Check(CheckBox7, dxSet.Cursor);
  fields_.Bits(dxSet.OutPut, OutputBits(dxOut), TBitsWrite::Whole);
  fields_.Index(RadioGroup1, dxSet.SaveFormat);
  fields_.Index(RadioGroup3, dxSet.Color);
  // A method that is no snapshot area shows as the first.
  fields_.Choice(DirectXMethodRGroup, dxSet.Method, kAreaMethods, 0);
  fields_.Check(CheckBox2, opt_.ClipCopy);
  fields_.Bits(clipSet.OutPut, OutputBits(clipOut), TBitsWrite::Whole);
  fields_.Index(RadioGroup2, clipSet.SaveFormat);
  fields_.Index(RadioGroup4, clipSet.Color);

  PlaceDialogButtons(*this, 274, 426, {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}, {&HelpBtn, L"ヘルプ(&H)"}});
  OKBtn.OnClick = [this](TObject*) {
    Apply();
    // Apply runs before the modal result, so a caller that sees mrOk finds the settings already
    // updated.
    SetModalResult(mrOk);
  };
  CancelBtn.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  HelpBtn.OnClick = [](TObject*) { GetApplication()->HelpContext(32); };
  OnShow = [this](TObject*) { FormShow(); };
}

TDXOptionDlg::~TDXOptionDlg() {
  // Clears the global only when it still points at this instance.
  if (DXOptionDlg == this) DXOptionDlg = nullptr;
}

void TDXOptionDlg::FormShow() { fields_.Show(); }

void TDXOptionDlg::Apply() { fields_.Apply(); }
