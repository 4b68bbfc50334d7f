// The save dialog for pictures: picking another file type changes the
// extension of the typed name to that type's, and the default extension follows.
#pragma once

#include "lib/ui/Dialogs.h"

class TVqSavePictureDialog : public TSaveDialog {
 public:
  TVqSavePictureDialog() { AutoExtChange = true; }
  bool AutoExtChange = true;
  bool Execute() override;

 protected:
  void DoTypeChange() override;
};
