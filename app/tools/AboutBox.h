// The about box: product, version, and two links. Modeless, created on first
// use; it frees itself when closed and clears the global that refers to it.
#pragma once

#include "app/settings/VqWidgets.h"
#include "lib/ui/Forms.h"

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TForm* owner);
  ~TAboutBox() override;
  TLabel Version;
  TVqURLShortcut MailLink, WebLink;
  TButton BitBtn1;

 private:
  void FormShow(TObject*);
  void FormClose(TObject*, TCloseAction& action);
};

extern TAboutBox* AboutBox;
