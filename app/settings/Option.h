// The options dialog: general behaviour, saving and automatic names, the
// file formats' options, the view, the filters, the stop keys, plug-ins, the
// capture sound and the colour outside the desktop. Modeless; nothing is
// written until OK or Apply.
#pragma once

#include "app/settings/DialogTable.h"
#include "app/settings/Settings.h"
#include "app/settings/VqWidgets.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/Dialogs.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TPagesDlg : public TForm {
 public:
  // Shows and edits Settings.
  TPagesDlg(TForm* owner, TSettings& settings);
  ~TPagesDlg() override;

  TPageControl PageControl1;
  // 全般
  TCheckBox CheckBox2, CheckBox9, CheckBox10, CheckBox25, CheckBox26, CheckBox27, CheckBox1, CheckBox3, CheckBox5;
  // 保存
  TLabel Label1, Label2, Label3, Label4, Label5, Label6;
  TEdit Edit1, Edit2, LabeledEdit1;
  TButton Button1;
  TCheckBox CheckBox18, CheckBox19, CheckBox16;
  TSpinEdit SpinEdit6, SpinEdit8, SpinEdit7;
  TRadioGroup RadioGroup2;
  // フォーマット
  TGroupBox GroupBoxJPEG, GroupBoxPNG, GroupBoxGIF, GroupBoxTIFF, GroupBoxJ2K;
  TLabel Label10, Label11, Label18, Label19;
  TTrackEx TrackEx1, TrackEx2;
  TSpinEdit SpinEdit3, SpinEdit9;
  TCheckBox CheckBox4, CheckBox7, CheckBox15, CheckBox20, CheckBox17, CheckBox24;
  TRadioGroup RadioGroup3, RadioGroup4;
  TComboBox ComboBox1;
  // 表示
  TLabel Label8, Label7, Label9, Label12, Label13, Label14;
  TSpinEdit SpinEdit5, SpinEdit1, SpinEdit2;
  TGroupBox GroupBoxXor;
  TRadioGroup RadioGroup5;
  // フィルタ
  TGroupBox GroupBoxClip;
  TLabel Label15;
  TSpinEdit SpinEdit4;
  TRadioGroup RadioGroup7, RadioGroup1;
  // キー
  TRadioGroup RadioGroup6;
  TGroupBox GroupBoxKey;
  THotKey HotKey1;
  TButton Button4;
  // Susie Plug-in
  TCheckBox CheckBox6;
  TGroupBox GroupBoxDecoders;
  TCheckBox CheckBox11, CheckBox12, CheckBox13, CheckBox14, CheckBox21, CheckBox22, CheckBox28;
  // サウンド
  TCheckBox CheckBox8, CheckBox23;
  TRadioButton RadioButton1, RadioButton2;
  TLabel Label16;
  TEdit LabeledEdit2;
  TButton Button5;
  // 取り込み
  TGroupBox GroupBoxDisplay;
  TLabel Label20;

  TButton OKBtn, CancelBtn, Button3, Button2;
  TColorDialog ColorDialog1;
  TOpenDialog OpenDialog1;

  void FormShow();
  void ApplySettings();
  // The JPEG 2000 enable rule and rate labels.
  void ComboBox1Change();
  void TrackEx2Change();

 private:
  void BuildGeneral(TPanel* p);
  void BuildSave(TPanel* p);
  void BuildFormat(TPanel* p);
  void BuildView(TPanel* p);
  void BuildFilter(TPanel* p);
  void BuildKey(TPanel* p);
  void BuildSpi(TPanel* p);
  void BuildSound(TPanel* p);
  void BuildCapture(TPanel* p);
  void BuildFields();
  void ColorLabel(TLabel& label, TWinControl* parent, const wchar_t* caption, int x, int y);
  // Every control against the setting it shows, in the order they are shown.
  TDialogTable<> fields_;
  TSettings& settings_;
};

// The open options dialog, or null.
extern TPagesDlg* PagesDlg;

// Shows the options dialog on Settings, creating it first when none is open.
void ShowOptionsDialog(TForm* owner, TSettings& settings);
