#include "app/SPISteps.h"

#include <memory>

#include "app/Main.h"
#include "import/spi/SPIFormatHub.h"
#include "import/spi/SPIInfoForm.h"
#include "import/spi/SPIs.h"

namespace {

std::unique_ptr<TSPIs>& Host() {
  static std::unique_ptr<TSPIs> host;
  return host;
}

void HelpSPIInfoExecute() {
  if (!SPIInfoForm) SPIInfoForm = new TSPIInfoForm(nullptr);
  SPIInfoForm->Show();
  SPIInfoForm->BringToFront();
}

}  // namespace

TSPIs* MainSPIs() { return Host().get(); }

void RefreshSPIInfoForm() {
  if (SPIInfoForm) SPIInfoForm->FormShow();
}

void InstallSPISteps() {
  if (!Host()) {
    Host() = std::make_unique<TSPIs>();
    // Plug-ins load only when the settings switch them on (the format hub's search).
    Host()->AutoSearch = false;
    ConnectSPIsToFormatHub(*Host());
  }
  // The command is wired when the formats are set up, once the main window exists.
  const auto setup = StartupSteps.SetupPictureFormats;
  StartupSteps.SetupPictureFormats = [setup] {
    // SPIs1Search refuses archive plug-ins; SPIs1PictureRegister keeps the
    // formats the program reads itself unless the main window's [SPI]
    // settings prefer the plug-in. Bound before the hub searches, to the
    // window's settings as they stand at each decision.
    if (MainForm) SetSPIRules(*Host(), MainForm->Settings.Format);
    if (MainForm && !MainForm->HelpSPIInfo->OnExecute) {
      MainForm->HelpSPIInfo->OnExecute = [](TObject*) { HelpSPIInfoExecute(); };
      MainForm->HelpSPIInfo->SetEnabled(true);
    }
    if (setup) setup();
    RefreshSPIInfoForm();
  };
}
