/*
 * The options dialog is laid out and bound in code. The constructor builds nine pages, and each
 * Build method places its controls and wires the events that work only inside the dialog.
 * BuildFields then records in fields_ which setting each control edits, in the order they are
 * shown. FormShow loads every setting into its control through fields_.Show and then recomputes
 * the states that depend on those values. ApplySettings, run by both OK and Apply, writes the save
 * folder and the name first, then calls fields_.Apply, then updates the main window's colours,
 * thumbnails and plug-in formats. PagesDlg holds the one live instance: closing frees it and the
 * destructor clears the pointer.
 */
#include "app/settings/Option.h"

#include <windows.h>

#include <cmath>
#include <cwchar>
#include <utility>

#include "app/settings/AppOptions.h"
#include "app/settings/Settings.h"
#include "app/settings/DialogLayout.h"
#include "app/main/Main.h"
#include "app/settings/SettingsTable.h"
#include "capture/CaptureSettings.h"
#include "formats/FormatSettings.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/rtl/Folders.h"
#include "lib/ui/Application.h"

// Set only by ShowOptionsDialog and cleared by the destructor, so a non-null value is always a
// live dialog.
TPagesDlg* PagesDlg = nullptr;

namespace {

// Width of a page's usable area; page-wide controls subtract their margins from it, e.g. the
// default check box width is 588 - 16 = 572.
constexpr int kPageWidth = 588;

// A check box as wide as the page.
void Check(TCheckBox& c, TWinControl* parent, const wchar_t* caption, int x, int y, int w = kPageWidth - 16) {
  PlaceCheck(c, parent, caption, x, y, w);
}

// A colour label shows its colour with its caption in black or white, whichever reads.
void ShowColor(TLabel& label, TColor color) {
  label.SetColor(color);
  const COLORREF rgb = ColorToRGB(color);
  // Weighted brightness of the colour, from 0 to 255. Pure blue (0,0,255) gives 255*114/1000 = 29,
  // so its caption is white. Yellow (255,255,0) gives (255*299 + 255*587)/1000 = 225, so its
  // caption is black.
  const int luma = (GetRValue(rgb) * 299 + GetGValue(rgb) * 587 + GetBValue(rgb) * 114) / 1000;
  label.SetFontColor(luma < 128 ? clWhite : clBlack);
}

// V in fixed notation with Decimals decimals; halves round away from zero
// (printf alone would round them to even: 2248.5 must show as 2249).
std::wstring Fixed(double v, int decimals) {
  // Rounding is done here with std::round before printing, so printf sees a value that is already
  // rounded. Example: v = 2248.5 with 0 decimals gives round(2248.5) = 2249, and -2.5 gives -3.
  const double scale = std::pow(10.0, decimals);
  wchar_t buf[64];
  swprintf(buf, 64, L"%.*f", decimals, std::round(v * scale) / scale);
  return buf;
}

}  // namespace

TPagesDlg::TPagesDlg(TForm* owner, TSettings& settings) : TForm(owner, L"TPagesDlg"), settings_(settings) {
  SetCaption(L"動作設定");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(620, 470);
  Place(PageControl1, this, 8, 8, 604, 422);
  BuildGeneral(PageControl1.AddPage(L"全般"));
  BuildSave(PageControl1.AddPage(L"保存"));
  BuildFormat(PageControl1.AddPage(L"フォーマット"));
  BuildView(PageControl1.AddPage(L"表示"));
  BuildFilter(PageControl1.AddPage(L"フィルタ"));
  BuildKey(PageControl1.AddPage(L"キー"));
  BuildSpi(PageControl1.AddPage(L"Susie Plug-in"));
  BuildSound(PageControl1.AddPage(L"サウンド"));
  BuildCapture(PageControl1.AddPage(L"取り込み"));
  BuildFields();

  // Buttons sit at x = 290, 372, 454 and 536; the last ends at 611, inside the 620-wide client
  // area. OK becomes the Enter button and Cancel the Escape button.
  PlaceDialogButtons(*this, 290, 438,
                     {{&OKBtn, L"OK"}, {&CancelBtn, L"キャンセル"}, {&Button3, L"適用"}, {&Button2, L"ヘルプ"}});
  // Applies first and then closes; closing frees the form through OnClose, so nothing on the
  // dialog may be used after Close().
  OKBtn.OnClick = [this](TObject*) {
    ApplySettings();
    Close();
  };
  CancelBtn.OnClick = [this](TObject*) { Close(); };
  // Writes the settings but keeps the dialog open, so a later OK applies everything again.
  Button3.OnClick = [this](TObject*) { ApplySettings(); };
  Button2.OnClick = [](TObject*) { GetApplication()->HelpContext(15); };
  OnShow = [this](TObject*) { FormShow(); };
  // caFree makes every close destroy the dialog. The next ShowOptionsDialog therefore builds a
  // fresh one that reads the settings again in FormShow.
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
}

TPagesDlg::~TPagesDlg() {
  // Clears the global only when it points at this instance, so another dialog's pointer is never
  // dropped.
  if (PagesDlg == this) PagesDlg = nullptr;
}

void TPagesDlg::BuildGeneral(TPanel* p) {
  int y = 10;
  // The nine boxes go down the page 26 pixels apart from y = 10, so the last one sits at y = 10 +
  // 8*26 = 218.
  for (auto [box, caption] :
       {std::pair{&CheckBox2, L"終了時、保存してない画像があれば警告する"},
        std::pair{&CheckBox9, L"キャプチャ時、他のプロセスを一時停止させる（NTでは無効）"},
        std::pair{&CheckBox10, L"キャプチャ時、他のプロセスにマウス移動を検知させない"},
        std::pair{&CheckBox25, L"イメージリストの画像を削除時に警告する"},
        std::pair{&CheckBox26, L"Ctrlキーが押下された状態で削除する場合は警告しない"},
        std::pair{&CheckBox27, L"複数起動を許可する"}, std::pair{&CheckBox1, L"最小化状態で起動する"},
        std::pair{&CheckBox3, L"最小化時、タスクバーに表示しない"},
        std::pair{&CheckBox5, L"メインウィンドウの閉じるボタンで最小化する"}}) {
    // CheckBox26 depends on CheckBox25, so it is indented to x = 28. Its width shrinks to keep the
    // same right edge: 588 - 28 - 6 = 554.
    const int x = box == &CheckBox26 ? 28 : 10;
    Check(*box, p, caption, x, y, kPageWidth - x - 6);
    y += 26;
  }
  // CheckBox26 is usable only while CheckBox25 is ticked. FormShow sets the same state again after
  // the settings are loaded.
  CheckBox25.OnClick = [this](TObject*) { CheckBox26.SetEnabled(CheckBox25.Checked()); };
}

void TPagesDlg::BuildSave(TPanel* p) {
  PlaceLabel(Label1, p, L"イメージ保存ディレクトリ", 10, 10, 300);
  Place(Edit1, p, 10, 28, 384, 21);
  Place(Button1, p, 402, 26, 76, 25);
  Button1.SetCaption(L"参照");
  Button1.OnClick = [this](TObject*) {
    std::wstring dir = Edit1.Text();
    // A chosen folder gets a trailing backslash, the same ending that ApplySettings enforces on
    // the typed text.
    if (SelectDirectory(L"", dir)) Edit1.SetText(dir + L"\\");
  };
  Check(CheckBox18, p, L"名前を付けて保存時、イメージ保存ディレクトリで初期化しない", 10, 58);
  Check(CheckBox19, p, L"保存時エラーを無視する", 10, 82);
  PlaceLabel(Label2, p, L"イメージ名固定部(%F)", 10, 112, 200);
  Place(Edit2, p, 10, 130, 200, 21);
  PlaceLabel(Label3, p, L"イメージ名", 230, 112, 200);
  Place(LabeledEdit1, p, 230, 130, 200, 21);
  PlaceLabel(Label4, p, L"初期値", 10, 166, 60);
  Place(SpinEdit6, p, 70, 163, 120, 21);
  PlaceLabel(Label5, p, L"最小桁", 230, 166, 60);
  Place(SpinEdit8, p, 290, 163, 70, 21);
  PlaceLabel(Label6, p, L"増数", 10, 196, 60);
  Place(SpinEdit7, p, 70, 193, 120, 21);
  Check(CheckBox16, p, L"インデックス値スキップ", 230, 194, 240);
  // Each spin edit takes its minimum, maximum and default from the settings table, so the values
  // offered match the limits of the settings file.
  SettingRange(SpinEdit6, L"Save", L"StartIndex");
  SettingRange(SpinEdit8, L"Save", L"IndexDigit");
  SettingRange(SpinEdit7, L"Save", L"DeltaIndex");
  Place(RadioGroup2, p, 10, 226, kPageWidth - 20, 78);
  RadioGroup2.SetCaption(L"イメージリストデフォルトファイルタイプ");
  RadioGroup2.SetColumns(5);
  // RadioGroup2's item index is the value stored in f.SaveDefault, so the items must keep the
  // order of SaveFormatList.
  RadioGroup2.SetItems(SaveFormatList(&TSaveFormatNames::Short));
}

void TPagesDlg::BuildFormat(TPanel* p) {
  Place(GroupBoxJPEG, p, 6, 4, kPageWidth - 12, 74);
  GroupBoxJPEG.SetCaption(L"JPEG");
  PlaceLabel(Label10, &GroupBoxJPEG, L"品質", 10, 24, 40);
  Place(TrackEx1, &GroupBoxJPEG, 50, 16, 320, 30);
  Place(SpinEdit3, &GroupBoxJPEG, 380, 20, 80, 21);
  Check(CheckBox4, &GroupBoxJPEG, L"プログレッシブエンコーディング", 10, 48, 300);
  // The track bar and the spin edit share the JPEG Quality limits and mirror each other. Only
  // SpinEdit3 writes the value back; the TrackEx1 row is ShowOnly.
  const TSettingLimits q = SettingLimits(L"JPEG", L"Quality");
  TrackEx1.SetRange(q.Lo, q.Hi);
  TrackEx1.Frequency = 10;
  SettingRange(SpinEdit3, L"JPEG", L"Quality", 5);
  TrackEx1.OnChange = [this](TObject*) { SpinEdit3.SetValue(TrackEx1.Position()); };
  SpinEdit3.OnChange = [this](TObject*) { TrackEx1.SetPosition(SpinEdit3.Value()); };

  Place(GroupBoxPNG, p, 6, 80, kPageWidth - 12, 126);
  GroupBoxPNG.SetCaption(L"PNG");
  Place(RadioGroup3, &GroupBoxPNG, 8, 18, 140, 100);
  RadioGroup3.SetCaption(L"圧縮モード");
  RadioGroup3.SetItems({L"通常圧縮", L"高速圧縮", L"圧縮率優先", L"圧縮なし"});
  Place(RadioGroup4, &GroupBoxPNG, 154, 18, 200, 100);
  RadioGroup4.SetCaption(L"フィルタ");
  RadioGroup4.SetColumns(2);
  RadioGroup4.SetItems({L"適応", L"なし", L"Sub", L"Up", L"Avg", L"Paeth"});
  Check(CheckBox7, &GroupBoxPNG, L"インタレース", 364, 22, 110);

  Place(GroupBoxGIF, p, 6, 208, 280, 48);
  GroupBoxGIF.SetCaption(L"GIF");
  Check(CheckBox15, &GroupBoxGIF, L"RLEエンコーディング", 10, 20, 150);
  Check(CheckBox20, &GroupBoxGIF, L"インタレース", 166, 20, 110);
  CheckBox20.SetEnabled(false);
  Place(GroupBoxTIFF, p, 292, 208, kPageWidth - 298, 48);
  GroupBoxTIFF.SetCaption(L"TIFF");
  Check(CheckBox17, &GroupBoxTIFF, L"無圧縮", 10, 20, 150);
  // The TIFF box is always shown ticked and disabled. It has no row in fields_, so it never writes
  // a setting.
  CheckBox17.SetChecked(true);
  CheckBox17.SetEnabled(false);

  Place(GroupBoxJ2K, p, 6, 258, kPageWidth - 12, 110);
  GroupBoxJ2K.SetCaption(L"JPEG2000");
  PlaceLabel(Label11, &GroupBoxJ2K, L"種別", 10, 24, 40);
  Place(ComboBox1, &GroupBoxJ2K, 54, 20, 240, 200);
  ComboBox1.SetItems({L"ロスレス", L"レート指定", L"サイズ指定", L"JPEG品質ベース", L"JPEG 2000ロスレス品質ベース"});
  Check(CheckBox24, &GroupBoxJ2K, L"浮動小数点モード", 310, 22, 160);
  Place(TrackEx2, &GroupBoxJ2K, 10, 50, 290, 30);
  Place(SpinEdit9, &GroupBoxJ2K, 310, 54, 80, 21);
  PlaceLabel(Label19, &GroupBoxJ2K, L"", 396, 57, 80);
  PlaceLabel(Label18, &GroupBoxJ2K, L"", 14, 84, 300);
  const TSettingLimits r = SettingLimits(L"J2K", L"TargetRate");
  TrackEx2.SetRange(r.Lo, r.Hi);
  TrackEx2.Frequency = 100;
  SettingRange(SpinEdit9, L"J2K", L"TargetRate", 50);
  // Moving the track bar goes through TrackEx2Change, which also rewrites the rate labels. Editing
  // the spin edit only moves the track bar.
  TrackEx2.OnChange = [this](TObject*) { TrackEx2Change(); };
  SpinEdit9.OnChange = [this](TObject*) { TrackEx2.SetPosition(SpinEdit9.Value()); };
  ComboBox1.OnChange = [this](TObject*) { ComboBox1Change(); };
}

void TPagesDlg::ColorLabel(TLabel& label, TWinControl* parent, const wchar_t* caption, int x, int y) {
  Place(label, parent, x, y, 220, 22);
  label.SetCaption(caption);
  label.SetCursor(TCursor::crHandPoint);
  // The colour lives only in the label's background until Apply reads label.Color(). The dialog
  // opens on that colour and repaints the label only when the user confirms.
  label.OnClick = [this, &label](TObject*) {
    ColorDialog1.Color = static_cast<int32_t>(label.Color());
    if (ColorDialog1.Execute()) ShowColor(label, static_cast<TColor>(ColorDialog1.Color));
  };
}

void TPagesDlg::BuildView(TPanel* p) {
  ColorLabel(Label8, p, L"イメージビュー背景カラー", 10, 10);
  PlaceLabel(Label12, p, L"サムネイルサイズ", 10, 46, 110);
  Place(SpinEdit5, p, 124, 43, 80, 21);
  SettingRange(SpinEdit5, L"ImageList", L"ThumbnailSize", 8);
  ColorLabel(Label7, p, L"イメージリスト背景カラー", 10, 76);
  ColorLabel(Label9, p, L"イメージリスト文字カラー", 10, 104);
  Place(GroupBoxXor, p, 6, 134, 300, 76);
  GroupBoxXor.SetCaption(L"キャプチャ時XOR矩形幅");
  PlaceLabel(Label13, &GroupBoxXor, L"ウィンドウキャプチャ", 10, 24, 130);
  Place(SpinEdit1, &GroupBoxXor, 150, 21, 70, 21);
  PlaceLabel(Label14, &GroupBoxXor, L"矩形キャプチャ", 10, 50, 130);
  Place(SpinEdit2, &GroupBoxXor, 150, 47, 70, 21);
  SettingRange(SpinEdit1, L"General", L"WindowRange");
  SettingRange(SpinEdit2, L"General", L"RectRange");
  Place(RadioGroup5, p, 6, 218, 300, 90);
  RadioGroup5.SetCaption(L"256色モード時のイメージビュー表示設定");
  RadioGroup5.SetItems({L"そのまま", L"ハーフトーン", L"256色最適化カラー"});
}

void TPagesDlg::BuildFilter(TPanel* p) {
  Place(GroupBoxClip, p, 6, 6, kPageWidth - 12, 72);
  GroupBoxClip.SetCaption(L"余白除去");
  PlaceLabel(Label15, &GroupBoxClip, L"除去余裕幅（指定した幅だけ大きめに余白を残します）", 10, 22, kPageWidth - 36);
  Place(SpinEdit4, &GroupBoxClip, 10, 42, 80, 21);
  SettingRange(SpinEdit4, L"Filter", L"AutoClipRange");
  Place(RadioGroup7, p, 6, 84, kPageWidth - 12, 92);
  RadioGroup7.SetCaption(L"リサイズ方法");
  RadioGroup7.SetItems(
      {L"WinAPI(ビデオカード依存) 高速低品質", L"自動（拡大時bilinear/縮小時積分法） [推奨]", L"bilinear＆積分法"});
  Place(RadioGroup1, p, 6, 182, kPageWidth - 12, 70);
  RadioGroup1.SetCaption(L"減色方法");
  RadioGroup1.SetItems({L"16bit精度(高速、中品質)", L"24bit精度(低速、高品質)"});
}

void TPagesDlg::BuildKey(TPanel* p) {
  Place(RadioGroup6, p, 6, 6, 180, 116);
  RadioGroup6.SetCaption(L"マウス");
  // The item order is fixed: BuildFields maps items 0 to 3 to the values 2, 4, 1 and 0.
  RadioGroup6.SetItems({L"右クリック", L"中央クリック", L"左クリック", L"なし"});
  Place(GroupBoxKey, p, 194, 6, kPageWidth - 200, 60);
  GroupBoxKey.SetCaption(L"キー");
  Place(HotKey1, &GroupBoxKey, 10, 24, 160, 21);
  HotKey1.SetNoModifiers(true);
  Place(Button4, &GroupBoxKey, 180, 22, 60, 25);
  Button4.SetCaption(L"ESC");
  // Sets Escape directly; with no modifiers allowed, the key is a single key code.
  Button4.OnClick = [this](TObject*) { HotKey1.SetHotKey(VK_ESCAPE); };
}

void TPagesDlg::BuildSpi(TPanel* p) {
  Check(CheckBox6, p, L"Susie Plug-inを使用する", 10, 10, 300);
  Place(GroupBoxDecoders, p, 6, 40, kPageWidth - 12, 76);
  GroupBoxDecoders.SetCaption(L"内蔵デコーダ優先設定（要再起動）");
  int i = 0;
  for (auto [box, format] :
       {std::pair{&CheckBox11, sfBMP}, std::pair{&CheckBox12, sfJPEG}, std::pair{&CheckBox13, sfPNG},
        std::pair{&CheckBox14, sfMAG}, std::pair{&CheckBox21, sfGIF}, std::pair{&CheckBox22, sfJPEG2000},
        std::pair{&CheckBox28, sfPCX}}) {
    // The boxes form a grid four wide. For example, i = 6 lands at x = 12 + 2*116 = 244 and y = 22
    // + 1*24 = 46, and its width of 108 stays inside the 116 spacing.
    Check(*box, &GroupBoxDecoders, SaveFormatNames[format].Name, 12 + (i % 4) * 116, 22 + (i / 4) * 24, 108);
    ++i;
  }
}

void TPagesDlg::BuildSound(TPanel* p) {
  Check(CheckBox8, p, L"周期タイマで取り込み時に、１枚ごとにサウンドを鳴らす", 10, 10);
  Check(CheckBox23, p, L"通常の取り込み時に、サウンドを鳴らす", 10, 36);
  Place(RadioButton1, p, 10, 68, 240, 20);
  RadioButton1.SetCaption(L"Beep音を使用する");
  Place(RadioButton2, p, 10, 92, 240, 20);
  RadioButton2.SetCaption(L"Wavファイルを使用する");
  PlaceLabel(Label16, p, L"Wavファイル名", 10, 124, 200);
  Place(LabeledEdit2, p, 10, 142, 384, 21);
  Place(Button5, p, 402, 140, 76, 25);
  Button5.SetCaption(L"参照");
  OpenDialog1.Filter = L"waveファイル(*.wav)|*.wav|すべてのファイル(*.*)|*.*";
  Button5.OnClick = [this](TObject*) {
    OpenDialog1.FileName = LabeledEdit2.Text();
    if (OpenDialog1.Execute()) LabeledEdit2.SetText(OpenDialog1.FileName);
  };
}

void TPagesDlg::BuildCapture(TPanel* p) {
  Place(GroupBoxDisplay, p, 6, 6, kPageWidth - 12, 56);
  GroupBoxDisplay.SetCaption(L"マルチディスプレイ設定");
  ColorLabel(Label20, &GroupBoxDisplay, L"デスクトップ領域外カラー", 10, 22);
}

void TPagesDlg::BuildFields() {
  // The rows capture these setting fields and controls by reference, so settings_ must outlive the
  // dialog.
  TAppOptions& a = settings_.App;
  TCaptureOptions& c = settings_.Capture;
  TFormatOptions& f = settings_.Format;
  TDialogTable<>& t = fields_;
  // A colour label shows its setting's colour and gives its own back.
  auto colour = [&t](TLabel& label, int32_t& field) {
    // The label's background carries the colour: Show paints it and Apply reads it back into the
    // field.
    t.Custom([&label, &field](auto&) { ShowColor(label, static_cast<TColor>(field)); },
             [&label, &field](auto&) { field = static_cast<int32_t>(label.Color()); });
  };

  t.Check(CheckBox2, a.SaveWarning);
  t.Check(CheckBox9, c.PauseProcess);
  t.Check(CheckBox10, c.MouseHook);
  t.Check(CheckBox25, a.DeleteWarning);
  t.Check(CheckBox26, a.DeleteNotWarningWithCtrl);
  t.Check(CheckBox27, a.AllowMultipleInstance);
  t.Check(CheckBox1, a.Minimized);
  t.Check(CheckBox3, a.MinimizeHide);
  t.CheckNot(CheckBox5, a.CloseButton);

  // SaveDir is written by ApplySettings after it adds the trailing separator and offers to create
  // the folder.
  t.Text(Edit1, f.SaveDir).ShowOnly();  // offered for creation on Apply
  t.Check(CheckBox18, a.SaveAsNoCareDir);
  t.Check(CheckBox19, f.IgnoreSaveError);
  t.Text(Edit2, c.SaveName).ShowOnly();  // shown in the main window on Apply
  t.Text(LabeledEdit1, c.ImgNameFormat);
  t.Spin(SpinEdit6, c.StartIndex);
  t.Spin(SpinEdit8, c.IndexDigit);
  t.Spin(SpinEdit7, c.DeltaIndex);
  t.Check(CheckBox16, c.SkipExistIndex);
  t.Index(RadioGroup2, f.SaveDefault);

  t.Spin(SpinEdit3, f.JPEGQuality);
  // This row comes after the spin row, so both controls show JPEGQuality. Only the spin edit's
  // value is written.
  t.Position(TrackEx1, f.JPEGQuality).ShowOnly();
  t.Check(CheckBox4, f.JPEGProgressive);
  t.Index(RadioGroup3, f.PNGCompressionLevel);
  t.Check(CheckBox7, f.PNGInterlace);
  t.Index(RadioGroup4, f.PNGFilter);
  // The RLE box is ticked when GIFLzw is false, and writes back the opposite of the tick.
  t.CheckNot(CheckBox15, f.GIFLzw);
  t.Check(CheckBox20, f.GIFInterlace);
  t.Index(ComboBox1, f.J2KRateMethod);
  // TrackEx2 is shown before SpinEdit9, and both read J2KTargetRate. The spin edit is the one that
  // writes the value back.
  t.Position(TrackEx2, f.J2KTargetRate).ShowOnly();
  t.Spin(SpinEdit9, f.J2KTargetRate);
  t.Check(CheckBox24, f.J2KFloatMode);

  // The list's and the view's colours as the main window shows them; the
  // list's colour goes back with the thumbnails on Apply.
  t.Custom(
      [this, &a](auto&) {
        // The list colour has no apply step here. ApplySettings writes it only when it changed,
        // together with the thumbnail size.
        ShowColor(Label7, MainForm ? MainForm->ImageListLView.Color() : static_cast<TColor>(a.ImageListColor));
      },
      nullptr);
  t.Custom(
      [this, &a](auto&) {
        // The label shows the main window's current view colour when there is one, and otherwise
        // the stored colour.
        ShowColor(Label8, MainForm ? MainForm->ImageViewScrollBox.Color() : static_cast<TColor>(a.ImageViewColor));
      },
      [this, &a](auto&) { a.ImageViewColor = static_cast<int32_t>(Label8.Color()); });
  // The list keeps its text colour where the settings file has it.
  colour(Label9, a.ImageListTextColor);
  t.Spin(SpinEdit5, a.ThumbnailSize).ShowOnly();  // goes back with the list's colour
  t.Spin(SpinEdit1, c.WindowRange);
  t.Spin(SpinEdit2, c.RectRange);
  t.Index(RadioGroup5, a.ViewMode256);

  t.Spin(SpinEdit4, a.AutoClipRange);
  t.Index(RadioGroup7, a.ResizeMethod);
  // Item 0 writes false and item 1 writes true; with no item chosen the fallback 0 writes false.
  t.Choice(RadioGroup1, a.FineConv, {false, true}, 0);

  // The stop mouse choices: items 0..3 are buttons 2, 4, 1 and none.
  t.Choice(RadioGroup6, c.StopMouseKey, {2, 4, 1, 0}, 3);
  // An empty stop key is Escape.
  t.Custom([this, &c](auto&) { HotKey1.SetHotKey(c.StopKey); },
           [this, &c](auto&) {
             const TShortCut stop = HotKey1.HotKey();
             // Only the low 8 bits of the hot key are kept. A cleared hot key (0) is stored as
             // VK_ESCAPE, so a stop key is never empty.
             c.StopKey = stop ? static_cast<uint16_t>(stop & 0xFF) : static_cast<uint16_t>(VK_ESCAPE);
           });

  // ApplySettings compares the box with the stored flag before writing it, because a change means
  // setting up the picture formats again.
  t.Check(CheckBox6, f.UseSPI).ShowOnly();  // the formats are set up again when it changes
  // A ticked box means the built-in decoder is preferred, so the UseXSPI flag is stored as false.
  t.CheckNot(CheckBox11, f.UseBMPSPI);
  t.CheckNot(CheckBox12, f.UseJPEGSPI);
  t.CheckNot(CheckBox13, f.UsePNGSPI);
  t.CheckNot(CheckBox14, f.UseMAGSPI);
  t.CheckNot(CheckBox21, f.UseGIFSPI);
  t.CheckNot(CheckBox22, f.UseJ2KSPI);
  t.CheckNot(CheckBox28, f.UsePCXSPI);

  t.Check(CheckBox8, c.FreqBeep);
  t.Check(CheckBox23, c.NormalBeep);
  // BeepType 0 is the beep, 1 the wave file; any other value ticks neither
  // and, while neither is ticked, stays as stored (it sounds as the default).
  t.Custom(
      [this, &c](auto&) {
        RadioButton1.SetChecked(c.BeepType == 0);
        RadioButton2.SetChecked(c.BeepType == 1);
        if (c.BeepType > 1) {
          RadioButton1.SetChecked(false);
          RadioButton2.SetChecked(false);
        }
      },
      [this, &c](auto&) {
        // BeepType is written only when one of the two buttons is ticked: RadioButton1 gives 0 and
        // RadioButton2 gives 1.
        if (RadioButton1.Checked() || RadioButton2.Checked()) c.BeepType = RadioButton1.Checked() ? 0 : 1;
      });
  t.Text(LabeledEdit2, c.WavFileName);
  colour(Label20, c.DesktopBackgroundColor);
}

void TPagesDlg::FormShow() {
  // The settings are loaded first, because the enable states and the J2K labels below are computed
  // from the loaded values.
  fields_.Show();
  CheckBox26.SetEnabled(CheckBox25.Checked());
  ComboBox1Change();
}

void TPagesDlg::ComboBox1Change() {
  // Item 0 turns the float mode and the rate controls off. Any other index, including -1 for no
  // item chosen, turns them on.
  const bool on = ComboBox1.ItemIndex() != 0;
  CheckBox24.SetEnabled(on);
  SpinEdit9.SetEnabled(on);
  TrackEx2.SetEnabled(on);
  TrackEx2Change();
}

void TPagesDlg::TrackEx2Change() {
  // The spin edit's value is read back after setting it, so the labels use that value as it stands
  // after the spin edit's range.
  SpinEdit9.SetValue(TrackEx2.Position());
  const int v = SpinEdit9.Value();
  switch (ComboBox1.ItemIndex()) {
    case 1:
    case 4:
      // Example: v = 750 gives "品質(0.750)".
      Label18.SetCaption(L"品質(" + Fixed(v * 0.001, 3) + L")");
      Label19.SetCaption(L"x 0.001");
      break;
    case 2:
      // Example: v = 768 gives 768*2998/1024 = 2248.5, which Fixed rounds to 2249.
      Label18.SetCaption(L"サイズ(" + Fixed(v * 2998.0 / 1024.0, 0) + L"kbyte)");
      Label19.SetCaption(L"");
      break;
    case 3:
      // Example: v = 755 gives ceil(75.5) = 76.
      Label18.SetCaption(L"品質(" + std::to_wstring(static_cast<int>(std::ceil(v / 10.0))) + L")");
      Label19.SetCaption(L"x 0.1");
      break;
    default:
      Label18.SetCaption(L"");
      Label19.SetCaption(L"");
      break;
  }
}

void TPagesDlg::ApplySettings() {
  TAppOptions& a = settings_.App;
  TCaptureOptions& c = settings_.Capture;
  TFormatOptions& f = settings_.Format;
  TMainForm* m = MainForm;

  // The save folder, offered for creation when it does not exist.
  std::wstring dir = Edit1.Text();
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') {
    dir += L'\\';
    Edit1.SetText(dir);
  }
  // The user is asked only when the folder is missing, and the failure message appears only after
  // a Yes followed by a failed creation. The path is stored whatever the answer.
  if (!dir.empty() && !rtl::DirectoryExists(dir) &&
      MessageDlg(dir + L"は存在しません。作成しますか？", TMsgDlgType::mtInformation, mbYes | mbNo) == IDYES &&
      !rtl::ForceDirectories(dir))
    ShowMessage(L"ディレクトリ作成に失敗しました");
  f.SaveDir = dir;

  // The fixed part of the names, shown in the main window.
  c.SaveName = Edit2.Text();
  // Without a main window the settings are still written; only the live display is skipped.
  if (m) m->ImageNameEdit.SetText(c.SaveName);

  // Every control that goes back as it stands, then the main window's colours.
  fields_.Apply();
  if (m) {
    m->ImageListLView.SetListFontColor(Label9.Color());
    m->ImageViewScrollBox.SetColor(Label8.Color());
  }

  // Thumbnails are built again only when their size or the list colour changed.
  const TColor listColor = m ? m->ImageListLView.Color() : static_cast<TColor>(a.ImageListColor);
  if (SpinEdit5.Value() != a.ThumbnailSize || Label7.Color() != listColor) {
    a.ImageListColor = static_cast<int32_t>(Label7.Color());
    a.ThumbnailSize = SpinEdit5.Value();
    if (m) {
      m->ImageListLView.SetColor(Label7.Color());
      // Thumbnails are rebuilt only in icon view; in other views only the colour changes.
      if (m->ImageListLView.ViewStyle() == TViewStyle::vsIcon) m->RebuildImageList();
    }
  }

  // The picture formats are set up again only when plug-in use changed.
  if (CheckBox6.Checked() != f.UseSPI) {
    f.UseSPI = CheckBox6.Checked();
    if (MainForm) MainForm->SetupPictureFormats();
  }
}

void ShowOptionsDialog(TForm* owner, TSettings& settings) {
  // An already open dialog is reused and keeps the settings it was built with; Settings is used
  // only when a new dialog is created.
  if (!PagesDlg) PagesDlg = new TPagesDlg(owner, settings);
  PagesDlg->Show();
  PagesDlg->BringToFront();
}
