#include "import/spi/SPIInfoForm.h"

#include "import/spi/SPIs.h"
#include "lib/rtl/Paths.h"

TSPIInfoForm* SPIInfoForm = nullptr;

TSPIInfoForm::TSPIInfoForm(TForm* owner) : TForm(owner, L"TSPIInfoForm") {
  SetCaption(L"Susie Plug-in 情報");
  Position = TPosition::poScreenCenter;
  AppWindow = true;  // a task-bar button of its own
  SetClientSize(600, 220);
  SPILView.SetParent(this);
  SPILView.SetAlign(TAlign::alClient);
  SPILView.SetViewStyle(TViewStyle::vsReport);
  SPILView.GridLines = true;
  SPILView.ReadOnly = true;
  SPILView.RowSelect = true;
  SPILView.MultiSelect = false;
  SPILView.AddColumn(L"Plug-in", 100);
  SPILView.AddColumn(L"Infomation", 360);
  SPILView.AddColumn(L"Type", 42);
  SPILView.AddColumn(L"Option", 50);
  SPILView.OnDblClick = [this](TObject*) { OpenConfiguration(); };
  SPILView.OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_RETURN) OpenConfiguration();
  };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction& action) {
    action = TCloseAction::caFree;
    if (SPIInfoForm == this) SPIInfoForm = nullptr;
  };
}

TSPIInfoForm::~TSPIInfoForm() {
  if (SPIInfoForm == this) SPIInfoForm = nullptr;
}

void TSPIInfoForm::FormShow() {
  SPILView.BeginUpdate();
  SPILView.Clear();
  if (TSPIs* spis = GetSPIs()) {
    for (int i = 0; i < spis->Count(); ++i) {
      const TSPI* spi = spis->SPI(i);
      TListItem* item = SPILView.Add();
      item->SetCaption(rtl::ExtractFileName(spi->FileName));
      item->AddSubItem(spi->Description);
      item->AddSubItem(spi->APIVersion);
      // Whether the plug-in has a settings dialog is read from its exports;
      // it is not asked with a code the interface does not define.
      item->AddSubItem(spi->FConfigurationDlg ? L"Dialog" : L"None");
    }
  }
  SPILView.EndUpdate();
}

void TSPIInfoForm::OpenConfiguration() {
  TListItem* item = SPILView.Selected();
  TSPIs* spis = GetSPIs();
  if (!item || !spis) return;
  try {
    spis->SPI(item->Index())->ConfigurationDlg(Handle(), 1);
  } catch (...) {
    // A plug-in without the dialog, or one that fails, changes nothing.
  }
}
