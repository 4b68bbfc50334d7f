/*
 * Runs the capture-settings dialog, which edits the twelve capture commands in the caller's
 * options in place. The constructor lays out five pages and binds each control to a TCaptureSet
 * field through fields_. Selecting a list item calls LoadControls, which shows a copy of that
 * command with loading_ set, so Target returns null and nothing is written back. After that, every
 * control change is written straight into the selected command, and Timer1 copies the hot key and
 * refreshes the list. The first FormShow takes a backup, and Cancel swaps it back in.
 */
#include "app/settings/Setting.h"

#include <utility>

#include "app/settings/DialogLayout.h"
#include "app/settings/SettingsTable.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/rtl/ShortCut.h"
#include "lib/ui/Application.h"

// The destructor clears this pointer only when it still points at the dialog being destroyed.
TPagesDlg1* PagesDlg1 = nullptr;

namespace {

// Sets the list's row count and the range SelectedCommand accepts; it must equal the size of
// backup_ and the number of commands in the settings table.
constexpr int kCommands = 12;
// Passed as SettingRange's last argument for the three timer spin edits, where the scroll spin
// edits pass 1.
constexpr int kTimerStep = 5;

}  // namespace

// Sets the control itself first, then walks its children: windowed children recurse, so nested
// group boxes and pages follow, and other controls are set directly.
void EnableTree(TWinControl& control, bool enabled) {
  control.SetEnabled(enabled);
  for (TControl* c : control.Controls()) {
    if (auto* w = dynamic_cast<TWinControl*>(c))
      EnableTree(*w, enabled);
    else
      c->SetEnabled(enabled);
  }
}

// opt_ is a reference, so the caller's TCaptureOptions must outlive the dialog; nothing is copied
// until the first show takes its backup.
TPagesDlg1::TPagesDlg1(TForm* owner, TCaptureOptions& opts) : TForm(owner, L"TPagesDlg1"), opt_(opts) {
  SetCaption(L"キャプチャ設定");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(770, 440);

  Place(ListView1, this, 8, 8, 310, 390);
  ListView1.SetViewStyle(TViewStyle::vsReport);
  ListView1.AddColumn(L"コマンド名", 180);
  ListView1.AddColumn(L"ホットキー", 116);
  ListView1.RowSelect = true;
  ListView1.ReadOnly = true;
  ListView1.MultiSelect = false;
  ListView1.HideSelection = false;
  ListView1.GridLines = false;
  // Only a selection loads the controls; the deselect event that comes with a change of item is
  // ignored.
  ListView1.OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
    if (selected && item) LoadControls();
  };

  Place(GroupBox1, this, 326, 8, 436, 390);
  // A placeholder; LoadControls replaces it with "[name]の設定" for the selected command.
  GroupBox1.SetCaption(L"の設定");
  PlaceLabel(Label1, &GroupBox1, L"コマンド名", 12, 24, 80);
  Place(Edit1, &GroupBox1, 96, 21, 326, 21);
  PlaceLabel(Label2, &GroupBox1, L"ホットキー", 12, 52, 80);
  Place(HotKey1, &GroupBox1, 96, 49, 160, 21);
  Place(PageControl1, &GroupBox1, 8, 80, 420, 302);
  BuildPageCapture(PageControl1.AddPage(L"取り込み"));
  BuildPageTimer(PageControl1.AddPage(L"タイマー"));
  BuildPageOutput(PageControl1.AddPage(L"出力"));
  BuildPageScroll(PageControl1.AddPage(L"スクロール"));
  BuildPageOption(PageControl1.AddPage(L"オプション"));
  // Runs after all pages are built because it binds and rewires the controls placed there.
  BuildFields();

  PlaceDialogButtons(*this, 516, 406, {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}, {&Button1, L"ヘルプ"}});
  OKBtn.ModalResult = mrOk;
  // The edits already sit in opt_, so OK only closes the dialog and leaves the backup unused.
  OKBtn.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  // Restoring before closing leaves opt_ as it was at the first show.
  CancelBtn.OnClick = [this](TObject*) {
    RestoreCaptureSettings();
    SetModalResult(mrCancel);
  };
  Button1.OnClick = [](TObject*) { GetApplication()->HelpContext(27); };

  // The timer stays off until the first FormShow has filled the list and taken the backup.
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1);
  Timer1.OnTimer = [this](TObject*) { Timer1Timer(); };
  OnShow = [this](TObject*) { FormShow(); };
}

// Stops the timer before the members go away, so Timer1Timer cannot run on a half-destroyed
// dialog.
TPagesDlg1::~TPagesDlg1() {
  Timer1.SetEnabled(false);
  if (PagesDlg1 == this) PagesDlg1 = nullptr;
}

void TPagesDlg1::BuildPageCapture(TPanel* page) {
  Place(RadioGroup1, page, 6, 6, 256, 258);
  RadioGroup1.SetCaption(L"取り込み対象");
  // Item order must follow the method numbers: the Index binding stores ItemIndex as Method, and
  // UpdateControlStates switches on the same index against the cm constants.
  RadioGroup1.SetItems({L"不使用", L"プライマリスクリーン全体", L"ウィンドウ", L"ウィンドウクライアント領域",
                        L"オブジェクト", L"指定矩形", L"カレントウィンドウ ", L"カレントウィンドウクライアント領域",
                        L"単一スクリーン", L"デスクトップ全体"});
  Place(RadioGroup3, page, 268, 6, 138, 64);
  RadioGroup3.SetCaption(L"取り込み種別");
  // Bound with Choice below: item 0 stands for SelectMouse false, item 1 for true.
  RadioGroup3.SetItems({L"スナップショット", L"キャプチャ"});
}

void TPagesDlg1::BuildPageTimer(TPanel* page) {
  Place(GroupBoxWait, page, 6, 6, 366, 78);
  GroupBoxWait.SetCaption(L"遅延タイマー");
  PlaceCheck(CheckBox1, &GroupBoxWait, L"遅延タイマーを使用する", 12, 20, 300);
  Place(SpinEdit1, &GroupBoxWait, 28, 46, 120, 21);
  PlaceLabel(Label3, &GroupBoxWait, L"x 0.1秒後", 154, 49, 120);
  Place(GroupBoxFreq, page, 6, 92, 366, 134);
  GroupBoxFreq.SetCaption(L"周期タイマー");
  PlaceCheck(CheckBox2, &GroupBoxFreq, L"周期タイマーを使用する", 12, 20, 300);
  Place(SpinEdit2, &GroupBoxFreq, 28, 46, 120, 21);
  PlaceLabel(Label4, &GroupBoxFreq, L"x 0.1秒周期", 154, 49, 120);
  Place(SpinEdit3, &GroupBoxFreq, 28, 74, 120, 21);
  PlaceLabel(Label5, &GroupBoxFreq, L"枚まで", 154, 77, 120);
  PlaceCheck(CheckBox5, &GroupBoxFreq, L"１枚目の位置で取り込み続ける", 12, 102, 340);
  // Each spin edit takes its limits from the settings table's row for that key; see SettingLimits.
  SettingRange(SpinEdit1, L"CaptureSetting", L"WaitTime", kTimerStep);
  SettingRange(SpinEdit2, L"CaptureSetting", L"FreqTime", kTimerStep);
  SettingRange(SpinEdit3, L"CaptureSetting", L"MaxCapture", kTimerStep);
}

void TPagesDlg1::BuildPageOutput(TPanel* page) {
  Place(RadioGroup4, page, 6, 6, 180, 168);
  RadioGroup4.SetCaption(L"ファイル出力フォーマット");
  RadioGroup4.SetColumns(2);
  // The item index is stored as SaveFormat, so the list's order must match the format numbers.
  RadioGroup4.SetItems(SaveFormatList());
  Place(RadioGroup5, page, 192, 6, 180, 168);
  RadioGroup5.SetCaption(L"色数変換");
  RadioGroup5.SetItems(ColorConversionList());
  Place(GroupBoxOutput, page, 6, 180, 366, 76);
  GroupBoxOutput.SetCaption(L"出力先");
  PlaceCheck(CheckBox7, &GroupBoxOutput, L"イメージリスト", 12, 20, 160);
  PlaceCheck(CheckBox8, &GroupBoxOutput, L"ファイル", 186, 20, 160);
  PlaceCheck(CheckBox9, &GroupBoxOutput, L"クリップボード", 12, 46, 160);
  PlaceCheck(CheckBox10, &GroupBoxOutput, L"プリンター", 186, 46, 160);
}

void TPagesDlg1::BuildPageScroll(TPanel* page) {
  Place(RadioGroup2, page, 6, 6, 170, 126);
  RadioGroup2.SetCaption(L"スクロール方法");
  RadioGroup2.SetItems({L"不使用", L"スクロールメッセージ", L"キー", L"マウスホイール"});
  Place(GroupBoxScrollWait, page, 182, 6, 190, 76);
  GroupBoxScrollWait.SetCaption(L"ウェイト");
  PlaceLabel(Label6, &GroupBoxScrollWait, L"最大", 10, 23, 36);
  Place(SpinEdit4, &GroupBoxScrollWait, 48, 20, 86, 21);
  PlaceLabel(Label7, &GroupBoxScrollWait, L"ミリ秒", 138, 23, 46);
  PlaceLabel(Label8, &GroupBoxScrollWait, L"最小", 10, 49, 36);
  Place(SpinEdit5, &GroupBoxScrollWait, 48, 46, 86, 21);
  PlaceLabel(Label9, &GroupBoxScrollWait, L"ミリ秒", 138, 49, 46);
  SettingRange(SpinEdit4, L"CaptureSetting", L"ScrollWait", 1);
  SettingRange(SpinEdit5, L"CaptureSetting", L"ScrollMinWait", 1);
  Place(GroupBoxScrollKey, page, 182, 84, 190, 48);
  GroupBoxScrollKey.SetCaption(L"スクロールキー");
  Place(Edit2, &GroupBoxScrollKey, 10, 18, 170, 21);
  // Read-only, and typing is handled by Edit2KeyDown, so the shown text only ever comes from a
  // pressed key.
  Edit2.SetReadOnly(true);
  // The original window procedure is saved before it is replaced, because Edit2KeyDown forwards
  // every message it does not swallow to edit2Proc_.
  edit2Proc_ = Edit2.WindowProc;
  Edit2.WindowProc = [this](TMessage& m) { Edit2KeyDown(m); };
  Place(GroupBoxScrollOption, page, 6, 138, 366, 68);
  GroupBoxScrollOption.SetCaption(L"オプション");
  PlaceCheck(CheckBox12, &GroupBoxScrollOption, L"カーソル位置でスクロールを検出する", 12, 20, 340);
  PlaceCheck(CheckBox11, &GroupBoxScrollOption, L"スクロールメッセージにPAGEDOWNを使う", 12, 42, 340);
  Place(GroupBoxWheel, page, 6, 212, 366, 54);
  GroupBoxWheel.SetCaption(L"ホイールスクロール量");
  Place(SpinEdit6, &GroupBoxWheel, 12, 22, 80, 21);
  PlaceLabel(Label10, &GroupBoxWheel, L"(下方向の場合、マイナス値を指定)", 100, 25, 256);
  SettingRange(SpinEdit6, L"CaptureSetting", L"ScrollDelta", 1);
}

void TPagesDlg1::BuildPageOption(TPanel* page) {
  Place(GroupBoxCaptureOption, page, 6, 6, 366, 72);
  GroupBoxCaptureOption.SetCaption(L"取り込みオプション");
  PlaceCheck(CheckBox3, &GroupBoxCaptureOption, L"マウスカーソルを含める", 12, 20, 340);
  PlaceCheck(CheckBox4, &GroupBoxCaptureOption, L"取り込み時、フォームを隠す", 12, 44, 340);
  Place(GroupBoxWindowOption, page, 6, 86, 366, 48);
  GroupBoxWindowOption.SetCaption(L"ウィンドウ取り込み設定");
  PlaceCheck(CheckBox6, &GroupBoxWindowOption, L"MDI子ウィンドウをウィンドウと見なす", 12, 20, 340);
}

void TPagesDlg1::BuildFields() {
  using R = TCaptureSet;
  TDialogTable<R>& t = fields_;
  t.Text(Edit1, &R::Name);
  t.Key(HotKey1, &R::Key).ShowOnly();  // the timer writes it
  t.Index(RadioGroup1, &R::Method);
  // The four output boxes each set or clear their bit; other bits stay.
  t.Bits(&R::OutPut,
         {{&CheckBox7, coImageList}, {&CheckBox8, coFile}, {&CheckBox9, coClipBoard}, {&CheckBox10, coPrinter}},
         TBitsWrite::EachBit);
  t.Index(RadioGroup4, &R::SaveFormat);
  t.Index(RadioGroup5, &R::Color);
  t.Spin(SpinEdit1, &R::WaitTime);
  t.Spin(SpinEdit2, &R::FreqTime);
  t.Spin(SpinEdit3, &R::MaxCapture);
  t.Check(CheckBox1, &R::WaitTimer);
  t.Check(CheckBox2, &R::FreqTimer);
  t.Check(CheckBox5, &R::FixPosition);
  t.Check(CheckBox6, &R::MDIChild);
  t.Index(RadioGroup2, &R::ScrollMethod);
  t.Spin(SpinEdit4, &R::ScrollWait);
  t.Spin(SpinEdit5, &R::ScrollMinWait);
  // The scroll key shows as its bare key's text.
  t.Custom([this](R& r) { Edit2.SetText(ShortCutToText(static_cast<TShortCut>(r.ScrollKey & 0xFF))); },
           [this](R& r) { r.ScrollKey = TextToShortCut(Edit2.Text()); }, {&Edit2.OnChange});
  t.Check(CheckBox11, &R::ScrollPageDown);
  t.Spin(SpinEdit6, &R::ScrollDelta);
  // Inverted: a checked box stores ScrollMarkerDefaultPos as false.
  t.CheckNot(CheckBox12, &R::ScrollMarkerDefaultPos);
  t.Choice(RadioGroup3, &R::SelectMouse, {false, true}, 0);
  t.Check(CheckBox3, &R::Cursor);
  t.Check(CheckBox4, &R::HideForm);

  // Each control writes its field into the selected command as it changes.
  t.WriteAtOnce([this] { return Target(); });
  // The target's choice sets the enable rules before it is written; the
  // scroll method's follows its writing; the scroll key's caret stays at its end.
  RadioGroup1.OnClick = [this, write = RadioGroup1.OnClick](TObject* sender) {
    UpdateControlStates();
    write(sender);
  };
  RadioGroup2.OnClick = [this, write = RadioGroup2.OnClick](TObject* sender) {
    write(sender);
    UpdateScrollControls();
  };
  Edit2.OnChange = [this, write = Edit2.OnChange](TObject* sender) {
    Edit2.SetCaretToEnd();
    write(sender);
  };
}

// Returns -1 for no selection and for any index outside 0 to kCommands - 1, so callers can index
// CaptureSettings without further checks.
int TPagesDlg1::SelectedCommand() const {
  const TListItem* item = ListView1.Selected();
  if (!item) return -1;
  const int i = item->Index();
  return i >= 0 && i < kCommands ? i : -1;
}

TCaptureSet* TPagesDlg1::Target() {
  if (loading_) return nullptr;
  const int i = SelectedCommand();
  return i < 0 ? nullptr : &opt_.CaptureSettings[i];
}

// Each text is compared before it is assigned, so an unchanged item is not touched; the hot-key
// column is added only once.
void TPagesDlg1::RefreshItem(int i) {
  TListItem* item = ListView1.Item(i);
  const TCaptureSet& r = opt_.CaptureSettings[i];
  if (item->Caption() != r.Name) item->SetCaption(r.Name);
  if (item->SubItemCount() == 0) item->AddSubItem(L"");
  const std::wstring key = ShortCutToText(r.Key);
  if (item->SubItem(0) != key) item->SetSubItem(0, key);
}

// Trims or pads the list to exactly kCommands items, then brings each one up to date from opt_.
void TPagesDlg1::FillList() {
  while (ListView1.Count() > kCommands) ListView1.Delete(0);
  while (ListView1.Count() < kCommands) ListView1.Add();
  for (int i = 0; i < kCommands; ++i) RefreshItem(i);
}

void TPagesDlg1::BackupCaptureSettings() {
  for (int i = 0; i < kCommands; ++i) backup_[static_cast<size_t>(i)] = opt_.CaptureSettings[i];
}

void TPagesDlg1::RestoreCaptureSettings() {
  // An exchange: the commands get their values from before the dialog, the
  // backup the discarded edits.
  for (int i = 0; i < kCommands; ++i) std::swap(opt_.CaptureSettings[i], backup_[static_cast<size_t>(i)]);
}

// Tag 0 means the dialog has never been shown: the backup is taken only then, so Cancel returns to
// the state at the first show even after reshowing. Later shows select item Tag - 1, which is 0
// here because Tag is only ever set to 1.
void TPagesDlg1::FormShow() {
  if (Tag == 0) {
    BackupCaptureSettings();
    FillList();
    SelectCommand(0);
    Timer1.SetEnabled(true);
    Tag = 1;
  } else {
    SelectCommand(Tag - 1);
  }
}

// Out-of-range indexes are ignored. Every other item is deselected first, so the list never holds
// two selections while the controls load.
void TPagesDlg1::SelectCommand(int i) {
  if (i < 0 || i >= ListView1.Count()) return;
  for (int k = 0; k < ListView1.Count(); ++k)
    if (k != i && ListView1.Item(k)->Selected()) ListView1.Item(k)->SetSelected(false);
  ListView1.Item(i)->SetSelected(true);
  LoadControls();
}

// Does nothing without a selection. If showing a field throws, loading_ is cleared before
// rethrowing; otherwise Target would stay null and no later edit would be stored.
void TPagesDlg1::LoadControls() {
  const int i = SelectedCommand();
  if (i < 0) return;
  TCaptureSet r = opt_.CaptureSettings[i];  // a copy: loading writes nothing back
  loading_ = true;
  try {
    fields_.Show(r);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  GroupBox1.SetCaption(L"[" + r.Name + L"]の設定");
  // Runs after the fields are shown, because it reads the just-loaded RadioGroup1.ItemIndex.
  UpdateControlStates();
  // A group box that takes a new caption erases its whole face, the shown
  // page included, but leaves its children unpainted: paint them all now.
  if (GroupBox1.HandleAllocated())
    RedrawWindow(GroupBox1.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Starts from a base state in which the general controls are enabled and the scroll controls
// disabled, then the method narrows it. Unused disables everything but the name and the method
// choice. The screen, rectangle, current-window and desktop methods disable only the capture-type
// choice. Window, client and object methods open the scroll method and let UpdateScrollControls
// decide the rest.
void TPagesDlg1::UpdateControlStates() {
  for (TWinControl* c :
       {static_cast<TWinControl*>(&Edit1), static_cast<TWinControl*>(&HotKey1), static_cast<TWinControl*>(&RadioGroup1),
        static_cast<TWinControl*>(&GroupBoxCaptureOption), static_cast<TWinControl*>(&GroupBoxWait),
        static_cast<TWinControl*>(&GroupBoxFreq), static_cast<TWinControl*>(&GroupBoxOutput),
        static_cast<TWinControl*>(&RadioGroup3), static_cast<TWinControl*>(&RadioGroup4)})
    EnableTree(*c, true);
  for (TWinControl* c :
       {static_cast<TWinControl*>(&RadioGroup2), static_cast<TWinControl*>(&GroupBoxScrollWait),
        static_cast<TWinControl*>(&GroupBoxScrollKey), static_cast<TWinControl*>(&GroupBoxScrollOption)})
    EnableTree(*c, false);
  // No item stands for a stored number: its low seven bits name the method,
  // and a number that names none leaves the command unused.
  int method = RadioGroup1.ItemIndex();
  // The fallback applies only when no item is selected; for example, a stored value whose low
  // seven bits are cmUnused turns the command's controls off.
  if (const int i = SelectedCommand(); method < 0 && i >= 0)
    method = CaptureMethodInUse(opt_.CaptureSettings[i]) & 0x7F;
  switch (method) {
    case cmUnused:
      for (TWinControl* c : {static_cast<TWinControl*>(&HotKey1), static_cast<TWinControl*>(&GroupBoxCaptureOption),
                             static_cast<TWinControl*>(&GroupBoxWait), static_cast<TWinControl*>(&GroupBoxFreq),
                             static_cast<TWinControl*>(&GroupBoxOutput), static_cast<TWinControl*>(&RadioGroup3),
                             static_cast<TWinControl*>(&RadioGroup4)})
        EnableTree(*c, false);
      break;
    case cmPrimaryScreen:
    case cmRect:
    case cmCurrentWindow:
    case cmCurrentWindowClient:
    case cmDesktop: EnableTree(RadioGroup3, false); break;
    case cmWindow:
    case cmWindowClient:
    case cmObject:
      EnableTree(RadioGroup2, true);
      UpdateScrollControls();
      break;
    default: break;
  }
}

// Touches only the three scroll boxes. ItemIndex -1 and smNone both turn them off.
void TPagesDlg1::UpdateScrollControls() {
  // No item stands for a stored number that names no method: no scrolling.
  const bool on = RadioGroup2.ItemIndex() > smNone;
  for (TWinControl* c : {&GroupBoxScrollWait, &GroupBoxScrollKey, &GroupBoxScrollOption}) EnableTree(*c, on);
}

// The hot key is bound show-only, so this tick is the only path by which it reaches the selected
// command. The same FillList also carries name edits into the list.
void TPagesDlg1::Timer1Timer() {
  const int i = SelectedCommand();
  if (i < 0) return;
  opt_.CaptureSettings[i].Key = HotKey1.HotKey();
  FillList();  // assigns only what changed: an idle tick repaints nothing
}

// The low byte of a key message's wParam is taken as the virtual key. Shift, Ctrl and Alt pressed
// alone change nothing, and any other key replaces the text with its bare name. Key and char
// messages get Result 0 and are not forwarded, so the edit never inserts typed characters. A
// left-button release is forwarded and then the caret goes back to the end, and every other
// message goes to the saved procedure.
void TPagesDlg1::Edit2KeyDown(TMessage& m) {
  if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
    const auto vk = static_cast<uint16_t>(m.WParam & 0xFF);
    if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) Edit2.SetText(ShortCutToText(vk));
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_CHAR || m.Msg == WM_SYSCHAR) {
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_LBUTTONUP) {
    edit2Proc_(m);
    Edit2.SetCaretToEnd();
    return;
  }
  edit2Proc_(m);
}
