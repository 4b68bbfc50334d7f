// The special options: the snapshot command with its polled key, and the
// clipboard capture. Nothing changes until OK.
#pragma once

#include "app/settings/DialogTable.h"
#include "capture/CaptureSettings.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TDXOptionDlg : public TForm {
 public:
  TDXOptionDlg(TForm* owner, TCaptureOptions& opts);
  ~TDXOptionDlg() override;

  TPageControl PageControl1;
  // page DirectXスナップショット
  TCheckBox CheckBox1, CheckBox7;
  TLabel Label1;
  THotKey HotKey1;
  TGroupBox GroupBox1;  // 出力先
  TCheckBox CheckBox3, CheckBox4, CheckBox5, CheckBox6;
  TRadioGroup RadioGroup1, RadioGroup3, DirectXMethodRGroup;
  // page クリップボード監視
  TCheckBox CheckBox2;
  TGroupBox GroupBox2;  // 出力先
  TCheckBox CheckBox8, CheckBox9, CheckBox10, CheckBox11;
  TRadioGroup RadioGroup2, RadioGroup4;

  TButton OKBtn, CancelBtn, HelpBtn;

  void FormShow();
  // Writes the controls into the settings (the main window applies them when
  // the dialog ends with OK).
  void Apply();
  // Position of Method in the snapshot area table; 0 when it is not there.
  static int MethodToIndex(int method);

 private:
  TCaptureOptions& opt_;
  // Every control against the setting it shows.
  TDialogTable<> fields_;
};

// The open special-options dialog, or null (the snapshot does nothing meanwhile).
extern TDXOptionDlg* DXOptionDlg;
