// The plug-in information window: every loaded Susie plug-in with its file
// name, description, API version and whether it has a settings dialog, which
// a double click or Enter opens. Modeless; it frees itself when closed.
#pragma once

#include "lib/ui/ComCtrls.h"
#include "lib/ui/Forms.h"

class TSPIInfoForm : public TForm {
 public:
  explicit TSPIInfoForm(TForm* owner);
  ~TSPIInfoForm() override;
  TListView SPILView;

  // Lists the plug-ins of the host anew (what showing the window does).
  void FormShow();
  // Opens the settings dialog of the selected row's plug-in.
  void OpenConfiguration();
};

// The open window, or null.
extern TSPIInfoForm* SPIInfoForm;
