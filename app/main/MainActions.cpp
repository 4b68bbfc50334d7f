// The main window's action table: every command of the menus, the tool bars
// and the pop-up menus, with the member function that carries it out. To find
// where a command is handled, find its action, item or button here; nothing
// else binds them. Two families are made from tables of their own: the image
// filters (the rows of FilterCommands(), bound by BuildFilterCommands) and
// the external applications (one item per configured program, made by
// BuildExtAppMenu).
#include <span>

#include "app/main/Main.h"

namespace {
// The numbers that the items of one family pass to their handler, in menu order.
const int kDepthCodes[] = {0, 1, 3, 5, 7, 6};  // 白黒, 16色, 256色, True Color, 白黒(Harftone), 256色(Harftone)
const int kSaveFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};  // BMP, JPEG, PNG, MAG, RLE, GIF, TIFF, JPEG 2000, PCX
const int kToolBarIndices[] = {0, 1, 2, 3, 4, 5, 6};
const int kCommandIndices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}  // namespace

void TMainForm::BindCommands() {
  // Actions, with their state until the selection, the clipboard or the
  // settings decide it.
  struct TActionRow {
    TAction* TMainForm::*Action;
    void (TMainForm::*Execute)();
    bool Enabled;
  };
  static const TActionRow kActions[] = {
      {&TMainForm::FileOpen, &TMainForm::FileOpenExecute, true},
      {&TMainForm::FileSave, &TMainForm::FileSaveExecute, false},
      {&TMainForm::FileSaveAs, &TMainForm::FileSaveAsExecute, false},
      {&TMainForm::FileSaveDir, &TMainForm::FileSaveDirExecute, false},
      {&TMainForm::FileOpenDir, &TMainForm::FileOpenDirExecute, true},
      {&TMainForm::FilePrint, &TMainForm::FilePrintExecute, false},
      {&TMainForm::FilePreview, &TMainForm::FilePreviewExecute, false},
      {&TMainForm::FileTwain, &TMainForm::FileTwainExecute, true},
      {&TMainForm::FileConvert, &TMainForm::FileConvertExecute, true},
      {&TMainForm::FileDelete, &TMainForm::FileDeleteExecute, false},
      {&TMainForm::FileRename, &TMainForm::FileRenameExecute, false},
      {&TMainForm::FileExit1, &TMainForm::FileExit1Execute, true},
      {&TMainForm::EditCopy, &TMainForm::EditCopyExecute, false},
      {&TMainForm::EditPaste, &TMainForm::EditPasteExecute, false},  // follows the clipboard
      {&TMainForm::EditImageListCopy, &TMainForm::EditImageListCopyExecute, false},
      {&TMainForm::EditExternalApplicationAction, &TMainForm::EditExternalApplicationActionExecute, false},
      {&TMainForm::ViewTopMost, &TMainForm::ViewTopMostExecute, true},
      // ViewZoom runs nothing: it carries the zoom submenus and follows the selection.
      {&TMainForm::OptionCapture, &TMainForm::OptionCaptureExecute, true},
      {&TMainForm::OptionSpecial, &TMainForm::OptionSpecialExecute, true},
      {&TMainForm::OptionConfig, &TMainForm::OptionConfigExecute, true},
      {&TMainForm::OptionPrint, &TMainForm::OptionPrintExecute, true},
      {&TMainForm::OptionSamePicture, &TMainForm::OptionSamePictureExecute, true},
      {&TMainForm::OptionCountReset, &TMainForm::OptionCountResetExecute, true},
      {&TMainForm::OptionExtApplicationAction, &TMainForm::ShowExtAplDialog, true},
      {&TMainForm::HelpHelp, &TMainForm::HelpHelpExecute, true},
      {&TMainForm::HelpAbout, &TMainForm::HelpAboutExecute, true},
      {&TMainForm::HelpSPIInfo, &TMainForm::HelpSPIInfoExecute, true},
      {&TMainForm::DirectXCapture, &TMainForm::DirectXCaptureExecute, false},  // as DirectXSnap says
  };
  for (const TActionRow& r : kActions) {
    TAction* a = this->*r.Action;
    a->OnExecute = [this, run = r.Execute](TObject*) { (this->*run)(); };
    a->SetEnabled(r.Enabled);
  }

  // Menu items without an action: commands, and submenus whose opening ticks their items.
  struct TItemRow {
    TMenuItem* TMainForm::*Item;
    void (TMainForm::*Click)();
  };
  static const TItemRow kItems[] = {
      {&TMainForm::R2, &TMainForm::R2Click},            // file menu: printer setup
      {&TMainForm::Detail1, &TMainForm::Detail1Click},  // view menu: report view
      {&TMainForm::S5, &TMainForm::S5Click},            // view menu: thumbnails
      {&TMainForm::ZoomAnyView, &TMainForm::S10Click},  // view menu: zoom "任意(&S)"
      {&TMainForm::T1, &TMainForm::T1Click},            // view menu: tool bars (opening)
      {&TMainForm::C1, &TMainForm::C1Click},            // capture menu (opening)
      {&TMainForm::ZoomAnyList, &TMainForm::S10Click},  // list pop-up: zoom "任意(&S)"
      {&TMainForm::N46, &TMainForm::N46Click},          // list pop-up: move up
      {&TMainForm::N47, &TMainForm::N47Click},          // list pop-up: move down
      {&TMainForm::N23, &TMainForm::N23Click},          // list pop-up: select all
      {&TMainForm::N24, &TMainForm::N24Click},          // list pop-up: deselect all
      {&TMainForm::N61, &TMainForm::N61Click},          // list pop-up: sort ascending
      {&TMainForm::N62, &TMainForm::N62Click},          // list pop-up: sort descending
      {&TMainForm::ZoomPicture, &TMainForm::O3Click},   // picture pop-up: zoom (opening)
      {&TMainForm::ZoomAnyPicture, &TMainForm::S12Click},
      {&TMainForm::ColorDepthPicture, &TMainForm::C3Click},  // picture pop-up: colour depth (opening)
      {&TMainForm::Copy1, &TMainForm::Copy1Click},
      {&TMainForm::I3, &TMainForm::I3Click},
      {&TMainForm::Delete2, &TMainForm::Delete2Click},
      {&TMainForm::R1, &TMainForm::R1Click},  // tray menu: restore
  };
  for (const TItemRow& r : kItems) {
    TMenuItem* it = this->*r.Item;
    it->OnClick = [this, run = r.Click](TObject*) { (this->*run)(); };
    it->SetEnabled(true);
  }

  // Families of items that differ by one number: item k runs Click(Args[k]).
  struct TFamilyRow {
    std::span<TMenuItem* const> (*Items)(TMainForm&);
    void (TMainForm::*Click)(int);
    std::span<const int> Args;
  };
  static const TFamilyRow kFamilies[] = {
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.CaptureItems); }, &TMainForm::S1Click, kCommandIndices},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ZoomItemsView); }, &TMainForm::SetZoomOfSelected,
       kZoomSteps},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ZoomItemsList); }, &TMainForm::SetZoomOfSelected,
       kZoomSteps},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ZoomItemsPicture); }, &TMainForm::SetZoomOfDisplayed,
       kZoomSteps},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ColorDepthListItems); },
       &TMainForm::ChangeColorDepthOfSelected, kDepthCodes},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ColorDepthPictureItems); },
       &TMainForm::ChangeColorDepthOfDisplayed, kDepthCodes},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.SaveFormatItems); }, &TMainForm::SetSaveFormatOfSelected,
       kSaveFormats},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ToolBarItems); }, &TMainForm::ToggleToolBar,
       kToolBarIndices},
      {[](TMainForm& f) { return std::span<TMenuItem* const>(f.ToolBarPopupItems); }, &TMainForm::ToggleToolBar,
       kToolBarIndices},
  };
  for (const TFamilyRow& r : kFamilies) {
    const std::span<TMenuItem* const> items = r.Items(*this);
    for (size_t k = 0; k < items.size() && k < r.Args.size(); ++k)
      items[k]->OnClick = [this, run = r.Click, arg = r.Args[k]](TObject*) { (this->*run)(arg); };
  }

  // Pop-up menus whose opening sets their items' state.
  struct TPopupRow {
    TPopupMenu TMainForm::*Menu;
    void (TMainForm::*Popup)();
  };
  static const TPopupRow kPopups[] = {
      {&TMainForm::ImageListPopupMenu, &TMainForm::ListPopupOpening},
      {&TMainForm::PopupMenu3, &TMainForm::PopupMenu3Popup},  // tray menu
      {&TMainForm::PopupMenu4, &TMainForm::PopupMenu4Popup},  // control bar menu
  };
  for (const TPopupRow& r : kPopups) (this->*r.Menu).OnPopup = [this, run = r.Popup](TObject*) { (this->*run)(); };

  // Tool buttons without an action.
  struct TButtonRow {
    TToolButton* TMainForm::*Button;
    void (TMainForm::*Click)();
  };
  static const TButtonRow kButtons[] = {
      {&TMainForm::ToolButton35, &TMainForm::Detail1Click},       // report view
      {&TMainForm::ToolButton36, &TMainForm::S5Click},            // thumbnails
      {&TMainForm::ToolButton40, &TMainForm::ToolButton40Click},  // mouse selects
      {&TMainForm::ToolButton45, &TMainForm::ToolButton45Click},  // mouse scrolls
  };
  for (const TButtonRow& r : kButtons) (this->*r.Button)->OnClick = [this, run = r.Click](TObject*) { (this->*run)(); };
  // The capture buttons run their menu item; the middle button opens the command's settings.
  for (size_t i = 0; i < CaptureButtons.size(); ++i) {
    const int command = static_cast<int>(i);
    CaptureButtons[i]->OnClick = [this, command](TObject*) { CaptureButtonClick(command); };
    CaptureButtons[i]->OnMouseDown = [this, command](TObject*, TMouseButton button, TShiftState, int, int) {
      ToolButton22MouseDown(command, button);
    };
  }

  // The tool bar's name box and index counter, and the snapshot key's timer.
  ImageNameEdit.OnChange = [this](TObject*) { ImageNameEditChange(); };
  SpinEdit1.OnChange = [this](TObject*) { SpinEdit1Change(); };
  Timer1.OnTimer = [this](TObject*) { Timer1Timer(); };

  BuildFilterCommands();
}
