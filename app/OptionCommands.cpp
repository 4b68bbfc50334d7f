#include "app/OptionCommands.h"

#include <memory>

#include "app/CaptureTriggers.h"
#include "app/DXOption.h"
#include "app/Main.h"
#include "app/Option.h"
#include "app/Setting.h"

void OptionCaptureExecute(int command) {
  TMainForm* f = MainForm;
  if (!f) return;
  auto dlg = std::make_unique<TPagesDlg1>(f, f->Settings.Capture);
  PagesDlg1 = dlg.get();
  const bool iconShown = f->TaskTray1.Registered();
  f->TaskTray1.SetRegistered(false);
  UnregisterCaptureHotKeys();
  // Whatever the dialog ends with, the hot keys and the icon come back.
  struct TRestore {
    TMainForm* Form;
    bool Icon;
    ~TRestore() {
      PagesDlg1 = nullptr;
      try {
        RegisterCaptureHotKeys();
        Form->TaskTray1.SetRegistered(Icon);
      } catch (...) {
      }
    }
  } restore{f, iconShown};
  if (command >= 0) {
    dlg->FormShow();
    dlg->Tag = command + 1;
  }
  dlg->ShowModal();
}

void OptionSpecialExecute() {
  TMainForm* f = MainForm;
  if (!f) return;
  auto dlg = std::make_unique<TDXOptionDlg>(f, f->Settings.Capture);
  DXOptionDlg = dlg.get();
  f->OptionSpecial->SetEnabled(false);
  struct TRestore {
    TMainForm* Form;
    ~TRestore() {
      DXOptionDlg = nullptr;
      Form->OptionSpecial->SetEnabled(true);
    }
  } restore{f};
  dlg->ShowModal();
}

void OptionConfigExecute() {
  if (MainForm) ShowOptionsDialog(nullptr, MainForm->Settings);
}

void InstallOptionCommands(TMainForm& form) {
  form.OptionCapture->SetEnabled(true);
  form.OptionCapture->OnExecute = [](TObject*) { OptionCaptureExecute(-1); };
  form.OptionSpecial->SetEnabled(true);
  form.OptionSpecial->OnExecute = [](TObject*) { OptionSpecialExecute(); };
  form.OptionConfig->SetEnabled(true);
  form.OptionConfig->OnExecute = [](TObject*) { OptionConfigExecute(); };
  // A name typed into the tool bar's name box shows in an open options dialog
  // too, so that its OK or Apply does not write an older name back over it.
  auto nameChange = form.ImageNameEdit.OnChange;
  form.ImageNameEdit.OnChange = [nameChange, &form](TObject* sender) {
    if (nameChange) nameChange(sender);
    if (PagesDlg) PagesDlg->Edit2.SetText(form.Settings.Capture.SaveName);
  };
  for (size_t i = 0; i < form.CaptureButtons.size(); ++i)
    form.CaptureButtons[i]->OnMouseDown = [i](TObject*, TMouseButton button, TShiftState, int, int) {
      if (button == TMouseButton::mbMiddle) OptionCaptureExecute(static_cast<int>(i));
    };
}
