// The magnification dialog: sets the display zoom of the displayed entry
// (SpinEdit1's Tag 1) or of every selected entry (any other tag).
#pragma once

#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TResizFrm : public TForm {
 public:
  explicit TResizFrm(TForm* owner);
  ~TResizFrm() override;
  TLabel GroupLabel;  // "倍率"
  TSpinEdit SpinEdit1;
  int SpinTag = -1;  // 1: the displayed entry; otherwise every selected entry
  TLabel PercentLabel;
  TButton Button1, Button2;
  void Button1Click();
};

extern TResizFrm* ResizFrm;
