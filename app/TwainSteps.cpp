#include "app/TwainSteps.h"

#include "app/Main.h"
#include "import/twain/Twain.h"
#include "import/twain/TwainDIB.h"
#include "lib/ui/Application.h"

void WINAPI TwainImageAcquired(HGLOBAL dib, int32_t /*index*/) {
  // Called from the acquisition's own loop: nothing may escape into it.
  try {
    if (MainForm && !MainForm->Store.Full()) MainForm->AddNewEntry(MakeDIBFromTwain(dib));
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  TWAIN_ReleaseDib(dib);
}

void FileTwainExecute() {
  TMainForm* f = MainForm;
  if (!f) return;
  // The command stays disabled while a source is chosen and read, and is
  // enabled again however the acquisition ends.
  struct TReenable {
    TAction* action;
    ~TReenable() { action->SetEnabled(true); }
  } reenable{f->FileTwain};
  f->FileTwain->SetEnabled(false);
  if (TWAIN_SelectImageSource(f->Handle())) TWAIN_AcquireImages(f->Handle(), 0);
}

void InstallTwainSteps() {
  StartupSteps.InstallTwainCallback = [] {
    TWAIN_SetImageCallback(TwainImageAcquired);
    MainForm->FileTwain->OnExecute = [](TObject*) { FileTwainExecute(); };
    MainForm->FileTwain->SetEnabled(true);
  };
}
