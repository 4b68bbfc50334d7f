// The settings commands of the main window: the capture settings (also by a
// middle click on a capture tool button), the special options and the
// options dialog.
#include <memory>

#include "app/main/CaptureTriggers.h"
#include "app/settings/DXOption.h"
#include "app/main/Main.h"
#include "app/settings/Option.h"
#include "app/settings/Setting.h"

void TMainForm::ShowCaptureSettings(int command) {
  auto dlg = std::make_unique<TPagesDlg1>(this, Settings.Capture);
  PagesDlg1 = dlg.get();
  const bool iconShown = TaskTray1.Registered();
  TaskTray1.SetRegistered(false);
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
  } restore{this, iconShown};
  if (command >= 0) {
    dlg->FormShow();
    dlg->Tag = command + 1;
  }
  dlg->ShowModal();
}

void TMainForm::ToolButton22MouseDown(int command, TMouseButton button) {
  if (button == TMouseButton::mbMiddle) ShowCaptureSettings(command);
}

void TMainForm::OptionSpecialExecute() {
  auto dlg = std::make_unique<TDXOptionDlg>(this, Settings.Capture);
  DXOptionDlg = dlg.get();
  OptionSpecial->SetEnabled(false);
  struct TRestore {
    TMainForm* Form;
    ~TRestore() {
      DXOptionDlg = nullptr;
      Form->OptionSpecial->SetEnabled(true);
    }
  } restore{this};
  if (dlg->ShowModal() == mrOk) ApplySnapshotSettings();
}

void TMainForm::OptionConfigExecute() { ShowOptionsDialog(nullptr, Settings); }
