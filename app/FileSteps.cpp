/*
 * Connects the main window's image list to the print preview and fills the file start-up steps.
 * TMainPreviewHost answers the preview's questions from the list view's selection and the form's
 * entries. ShowPrintPreview runs the preview modally, and PreviewFrm points to it only while it is
 * shown.
 */
#include "app/FileSteps.h"

#include "app/Main.h"
#include "app/PagesDlg.h"
#include "app/PrintPreview.h"
#include "formats/RVGraphicFmts.h"

namespace {

// The main window's list and store as the preview sees them.
class TMainPreviewHost : public TPrintPreviewHost {
 public:
  int SelectedCount() override { return MainForm->ImageListLView.SelCount(); }
  // Returns the list index of the n-th selected row, counting from 0; with rows 2 and 5 selected,
  // n=1 gives 5, and n=2 gives -1.
  int SelectedItem(int n) override {
    TListView& list = MainForm->ImageListLView;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Item(i)->Selected() && n-- == 0) return i;
    return -1;
  }
  TGraphic& Picture(int index) override { return MainForm->EntryPicture(index); }
  int32_t Scale(int index) override { return MainForm->EntryScale(index); }
  void SetScale(int index, int32_t scale) override { MainForm->SetEntryScale(index, scale); }
  std::wstring Name(int index) override { return MainForm->EntryName(index); }
  void UpdateImage(int index) override { MainForm->UpdateImage(index); }
};

}  // namespace

void ShowPrintPreview() {
  // With nothing selected there is nothing to preview, so no form opens.
  if (!MainForm || MainForm->ImageListLView.SelCount() == 0) return;
  TMainPreviewHost host;
  // The form is declared after the host it refers to, so it is destroyed first.
  auto form = std::make_unique<TPreviewFrm>(MainForm, host, MainForm->Settings.Format);
  form->ShowPrintOptions = [] {
    if (MainForm) ShowPrintOptions(MainForm, MainForm->Settings.Format);
  };
  PreviewFrm = form.get();
  form->ShowModal();
  PreviewFrm = nullptr;
}

void InstallFileSteps() {
  StartupSteps.SetupPictureFormats = [] {
    if (!MainForm) return;
    SetupPictureFormats(MainForm->Settings.Format);
    // The print-options command is wired here too.
    if (!MainForm->OptionPrint->OnExecute) {
      MainForm->OptionPrint->OnExecute = [](TObject*) {
        if (MainForm) ShowPrintOptions(MainForm, MainForm->Settings.Format);
      };
      MainForm->OptionPrint->SetEnabled(true);
    }
  };
  StartupSteps.ShowPrintPreview = [] { ShowPrintPreview(); };
}
