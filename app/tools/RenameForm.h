// The rename dialog: the current and the new name of one entry, with the
// entry's place among those being renamed. Results: 1 rename, 5 skip, 2 stop.
#pragma once

#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

class TRenameForm : public TForm {
 public:
  explicit TRenameForm(TForm* owner);
  TLabel Label1;  // "k / n"
  TLabel LabeledEdit1Label, LabeledEdit2Label;
  TEdit LabeledEdit1;  // the current name (read-only)
  TEdit LabeledEdit2;  // the new name
  TButton Button1, Button2, Button3, Button4;
  void Button1Click();
};

// What the user is told when a picture name holds a character that no file
// name can have (the rename dialog and the main window's name box refuse it).
std::wstring UnusableImageNameText();
// What the rename dialog tells of a name that rvfmt::IsFileNameSafe refuses:
// a name Windows keeps for a device, or one with such a character.
std::wstring UnusableImageNameText(const std::wstring& name);
