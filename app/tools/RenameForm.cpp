/*
 * Builds the rename dialog and checks the typed name before the dialog closes. Change closes with
 * result 1 only after Button1Click accepts the name. Skip closes with 5 and Cancel with mrCancel,
 * both through their ModalResult. Restore copies the current name back and leaves the dialog open.
 * The refusal texts come from the two UnusableImageNameText overloads.
 */
#include "app/tools/RenameForm.h"

#include "formats/RVGraphicFmtsText.h"
#include "lib/ui/Application.h"

std::wstring UnusableImageNameText() {
  return std::wstring(L"ファイル名に使えない文字(") + rvfmt::kNameForbiddenText +
         L"と制御文字)はイメージ名に使えません";
}

// When IsNameTextSafe accepts the characters of a name the caller has already refused, the refusal
// is put down to a reserved name. Otherwise the general text about forbidden characters is
// returned.
std::wstring UnusableImageNameText(const std::wstring& name) {
  if (rvfmt::IsNameTextSafe(name))
    return L"\"" + name + L"\"はWindowsが予約している名前(" + std::wstring(rvfmt::kReservedNamesText) +
           L")のためイメージ名に使えません";
  return UnusableImageNameText();
}

TRenameForm::TRenameForm(TForm* owner) : TForm(owner) {
  SetCaption(L"名前の変更");
  BorderStyle = TFormBorderStyle::bsDialog;
  BorderIcons = biSystemMenu;
  Position = TPosition::poScreenCenter;
  SetClientSize(360, 150);
  Label1.SetCaption(L"100 / 100");
  Label1.SetBounds(12, 8, 120, 16);
  Label1.SetParent(this);
  LabeledEdit1Label.SetCaption(L"現在のイメージ名");
  LabeledEdit1Label.SetBounds(12, 28, 240, 16);
  LabeledEdit1Label.SetParent(this);
  LabeledEdit1.SetReadOnly(true);
  LabeledEdit1.SetBounds(12, 44, 250, 22);
  LabeledEdit1.SetParent(this);
  LabeledEdit2Label.SetCaption(L"新しいイメージ名");
  LabeledEdit2Label.SetBounds(12, 74, 240, 16);
  LabeledEdit2Label.SetParent(this);
  LabeledEdit2.SetBounds(12, 90, 250, 22);
  LabeledEdit2.SetParent(this);
  Button1.SetCaption(L"変更(&O)");
  Button1.SetDefault(true);
  Button2.SetCaption(L"スキップ(&S)");
  // 5 is the skip result the caller reads; no click handler is needed.
  Button2.ModalResult = 5;
  Button3.SetCaption(L"キャンセル(&C)");
  Button3.ModalResult = mrCancel;
  Button3.SetCancel(true);
  Button4.SetCaption(L"元に戻す(&R)");
  // The buttons stack in a right-hand column at y = 12, 44, 76 and 108 (12 + i * 32).
  TButton* buttons[] = {&Button1, &Button2, &Button3, &Button4};
  for (int i = 0; i < 4; ++i) {
    buttons[i]->SetBounds(268, 12 + i * 32, 84, 25);
    buttons[i]->SetParent(this);
  }
  SetDefaultButton(&Button1);
  SetCancelButton(&Button3);
  Button1.OnClick = [this](TObject*) { Button1Click(); };
  // Button4 has no ModalResult, so restoring the name keeps the dialog open.
  Button4.OnClick = [this](TObject*) { LabeledEdit2.SetText(LabeledEdit1.Text()); };
}

void TRenameForm::Button1Click() {
  const std::wstring name = LabeledEdit2.Text();
  if (name.empty()) {
    ShowMessage(L"イメージ名を入力してください");
    return;
  }
  // The name becomes the file's name in the save folder: it must not name a
  // folder, reach into another one or name a device. The dialog stays for a
  // correction.
  if (!rvfmt::IsFileNameSafe(name)) {
    ShowMessage(UnusableImageNameText(name));
    return;
  }
  // Button1 has no ModalResult of its own, so this is the only way it closes the dialog, and only
  // once both checks have passed.
  SetModalResult(1);
}
