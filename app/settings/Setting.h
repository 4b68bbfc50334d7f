// The capture-settings dialog: the twelve capture commands in a list, the
// fields of the selected one on five pages. Every control writes its field
// into the command at once; Cancel puts every command back as it was when the
// dialog first showed.
#pragma once

#include <array>

#include "app/settings/DialogTable.h"
#include "capture/CaptureSettings.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TPagesDlg1 : public TForm {
 public:
  // Edits Opts.CaptureSettings in place; Cancel restores them from the
  // dialog's own backup.
  TPagesDlg1(TForm* owner, TCaptureOptions& opts);
  ~TPagesDlg1() override;

  TListView ListView1;
  TGroupBox GroupBox1;  // "[name]の設定"
  TLabel Label1, Label2;
  TEdit Edit1;
  THotKey HotKey1;
  TPageControl PageControl1;
  // page 取り込み
  TRadioGroup RadioGroup1, RadioGroup3;
  // page タイマー
  TGroupBox GroupBoxWait, GroupBoxFreq;  // "遅延タイマー", "周期タイマー"
  TCheckBox CheckBox1, CheckBox2, CheckBox5;
  TSpinEdit SpinEdit1, SpinEdit2, SpinEdit3;
  TLabel Label3, Label4, Label5;
  // page 出力
  TRadioGroup RadioGroup4, RadioGroup5;
  TGroupBox GroupBoxOutput;  // "出力先"
  TCheckBox CheckBox7, CheckBox8, CheckBox9, CheckBox10;
  // page スクロール
  TRadioGroup RadioGroup2;
  TGroupBox GroupBoxScrollWait, GroupBoxScrollKey, GroupBoxScrollOption, GroupBoxWheel;
  TSpinEdit SpinEdit4, SpinEdit5, SpinEdit6;
  TLabel Label6, Label7, Label8, Label9, Label10;
  TEdit Edit2;
  TCheckBox CheckBox11, CheckBox12;
  // page オプション
  TGroupBox GroupBoxCaptureOption, GroupBoxWindowOption;  // "取り込みオプション", "ウィンドウ取り込み設定"
  TCheckBox CheckBox3, CheckBox4, CheckBox6;

  TButton OKBtn, CancelBtn, Button1;
  TTimer Timer1;

  void FormShow();
  void RefreshItem(int i);
  void FillList();
  void BackupCaptureSettings();
  void RestoreCaptureSettings();
  void UpdateControlStates();
  void UpdateScrollControls();
  // Selects list item i and loads the controls from its command.
  void SelectCommand(int i);
  // The selected command's index, or -1.
  int SelectedCommand() const;
  // One pass of the hot-key timer: the hot key into the command, the list refreshed.
  void Timer1Timer();

 private:
  void BuildPageCapture(TPanel* page);
  void BuildPageTimer(TPanel* page);
  void BuildPageOutput(TPanel* page);
  void BuildPageScroll(TPanel* page);
  void BuildPageOption(TPanel* page);
  void BuildFields();
  void LoadControls();
  void Edit2KeyDown(TMessage& m);
  // The selected record, or null; never while the controls are being loaded.
  TCaptureSet* Target();

  TCaptureOptions& opt_;
  // The commands as they were when the dialog first showed.
  std::array<TCaptureSet, 12> backup_{};
  // Every control against the field of the selected command it edits, in the
  // order the controls are loaded.
  TDialogTable<TCaptureSet> fields_;
  bool loading_ = false;
  TWndMethod edit2Proc_;
};

// The open capture-settings dialog, or null.
extern TPagesDlg1* PagesDlg1;

// Enables or disables a control and everything on it.
void EnableTree(TWinControl& control, bool enabled);
