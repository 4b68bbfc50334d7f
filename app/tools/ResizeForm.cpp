/*
 * Builds the zoom dialog. OK clamps the spin value, applies it through MainForm to the displayed
 * entry or the selected entries according to SpinTag, and closes with mrOk. Cancel closes through
 * its ModalResult. The global ResizFrm is cleared when the form it points to is destroyed.
 */
#include "app/tools/ResizeForm.h"

#include <algorithm>

#include "app/main/Main.h"

TResizFrm* ResizFrm = nullptr;

TResizFrm::TResizFrm(TForm* owner) : TForm(owner) {
  SetCaption(L"表示倍率変更");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = 0;
  Position = TPosition::poScreenCenter;
  SetClientSize(220, 100);
  GroupLabel.SetCaption(L"倍率");
  GroupLabel.SetBounds(12, 10, 80, 16);
  GroupLabel.SetParent(this);
  // 0 % is taken: the entry then shows at zero size (the view and the mouse
  // handlers do not divide by a zero zoom).
  SpinEdit1.SetRange(0, 5000);
  SpinEdit1.SetIncrement(10);
  SpinEdit1.SetValue(100);
  SpinEdit1.SetBounds(24, 32, 90, 22);
  SpinEdit1.SetParent(this);
  PercentLabel.SetCaption(L"％");
  PercentLabel.SetBounds(120, 35, 20, 16);
  PercentLabel.SetParent(this);
  Button1.SetCaption(L"OK");
  Button1.SetBounds(40, 66, 75, 25);
  Button1.SetDefault(true);
  Button1.SetParent(this);
  Button2.SetCaption(L"キャンセル");
  Button2.SetBounds(125, 66, 75, 25);
  Button2.SetCancel(true);
  Button2.ModalResult = mrCancel;
  Button2.SetParent(this);
  SetDefaultButton(&Button1);
  SetCancelButton(&Button2);
  Button1.OnClick = [this](TObject*) { Button1Click(); };
}

TResizFrm::~TResizFrm() {
  // Only clears the global while it still points at this form, so destroying another instance
  // leaves it untouched.
  if (ResizFrm == this) ResizFrm = nullptr;
}

void TResizFrm::Button1Click() {
  // Clamped to the same range as the spin edit, so a value of 6000 becomes 5000 and -5 becomes 0.
  const int value = std::clamp(SpinEdit1.Value(), 0, 5000);
  // Any tag other than 1, including the default -1, applies the zoom to the selection.
  if (SpinTag == 1)
    MainForm->SetZoomOfDisplayed(value);
  else
    MainForm->SetZoomOfSelected(value);
  SetModalResult(mrOk);
}
