// The print-options dialog: where the picture goes on the page, colour or
// black and white, keeping the ratio, clipping. Modeless; frees itself when
// closed.
#pragma once

#include "formats/FormatSettings.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TPagesDlg2 : public TForm {
 public:
  // Shows and edits the [Printer] fields of Fmt.
  TPagesDlg2(TForm* owner, TFormatOptions& fmt);
  ~TPagesDlg2() override;

  TTabControl PageControl1;
  TRadioGroup RadioGroup1;
  TGroupBox GroupBox1;
  TCheckBox CheckBox1, CheckBox2, CheckBox3;
  TButton OKBtn, CancelBtn, HelpBtn, Button1;

  // The controls from the print options.
  void LoadOptions();
  // The print options from the controls; an open preview redraws its page.
  void SetOption();

 private:
  TFormatOptions& fmt_;
};

// The open print-options dialog, or null.
extern TPagesDlg2* PagesDlg2;

// Shows the print-options dialog on Fmt, creating it first when none is open.
void ShowPrintOptions(TForm* owner, TFormatOptions& fmt);
