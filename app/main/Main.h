// The main window: the image store with its list and picture views, the
// selection, the menus, actions and tool bars, and the window shell (close
// versus minimise, single instance hand-over, tray icon, top-most, help,
// modeless windows, shutdown).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/main/ControlHook.h"
#include "app/main/DwClipDetector.h"
#include "app/main/SelShape.h"
#include "app/main/TaskTray.h"
#include "app/settings/AppOptions.h"
#include "app/main/ImageStore.h"
#include "app/main/RVImageFile.h"
#include "app/settings/Settings.h"
#include "capture/CaptureSettings.h"
#include "dib/DwDIB.h"
#include "formats/FormatSettings.h"
#include "import/dialogs/OpenImageDialog.h"
#include "lib/ui/ActnList.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"
#include "lib/ui/StdCtrls.h"

struct TFilterCommand;
class TSPIs;

// Shell state.
extern HANDLE InstanceMutex;
extern bool Exiting;

// The index counter's range (its spin edit in the tool bar).
constexpr int32_t kIndexCounterMax = 100000000;
// The zoom items of the menus, in percent, in menu order.
constexpr int kZoomSteps[] = {500, 300, 200, 150, 100, 75, 50, 25, 10};

constexpr wchar_t kMainTitle[] = L"Ravelin - Light -";
constexpr wchar_t kInstanceMutexName[] = L"Ravelin Lock";

// What a test puts in place of the program's surroundings before it creates
// the main window. The program leaves it empty.
struct TMainFormSeam {
  // The settings file read at start-up and written at the end, instead of
  // the one in the program folder.
  std::wstring SettingsFile;
};
extern TMainFormSeam MainFormSeam;

// Single-instance check: true when another instance holds the mutex.
bool CheckAlreadyRunning(const std::wstring& name);
// The folder as the Shell is given it to open: without a trailing separator,
// which the Shell's quoting would take as escaping the closing quote (a drive
// root becomes "C:\.").
std::wstring FolderForShell(const std::wstring& dir);
// A second start: bring the running instance forward (restored when minimised;
// one hidden in the notification area stays hidden).
void ActivateRunningInstance();

class TMainForm : public TForm, public TImageFileHost {
 public:
  TMainForm();
  ~TMainForm() override;

  // ---- the program's settings (loaded from and saved to the settings file)
  TSettings Settings;

  // ---- the pictures of the list
  TImageStore Store;

  // ---- controls
  TMainMenu MainMenu1;
  TActionList ActionList1;
  TImageList ImageList1{16, 16};
  int ScrollCaptureIcon = -1;  // the picture of a command that captures by scrolling
  TImageList ImageListImgList{64, 64, 16};
  TControlBar ControlBar;
  std::array<TToolBar, 7> ToolBars;
  TStatusBar StatusBar;
  TProgressBar ProgressBar1;
  TListView ImageListLView;
  TSplitter Splitter1;
  TScrollBox ImageViewScrollBox;
  TImage Image1;
  TSelShape Shape1;
  TEdit ImageNameEdit;
  TSpinEdit SpinEdit1;
  TPopupMenu ImageListPopupMenu, PopupMenu2, PopupMenu3, PopupMenu4;
  TTaskTray TaskTray1;
  TDwClipDetector DwClipDetector1;
  TDropDst DropDst1;
  TTimer Timer1;
  // The Susie plug-in host: searched by the format hub when plug-ins are on.
  std::unique_ptr<TSPIs> SPIs1;

  // ---- actions (owned by ActionList1)
  TAction *FileOpen, *FileSave, *FileSaveAs, *FileSaveDir, *FileOpenDir, *FilePrint, *FilePreview, *FileTwain,
      *FileConvert, *FileDelete, *FileRename, *FileExit1;
  TAction *EditCopy, *EditPaste, *EditImageListCopy, *EditExternalApplicationAction;
  TAction *ViewTopMost, *ViewZoom;
  TAction *OptionCapture, *OptionSpecial, *OptionConfig, *OptionPrint, *OptionSamePicture, *OptionCountReset,
      *OptionExtApplicationAction;
  TAction *HelpHelp, *HelpAbout, *HelpSPIInfo;
  TAction* DirectXCapture;
  std::vector<TAction*> ProcessActions;

  // ---- menu items the code refers to
  TMenuItem *Detail1, *S5, *T1, *C1, *R1, *R2, *ExtAppMainMI;
  std::array<TMenuItem*, 12> CaptureItems{};  // the capture menu's commands
  std::array<TMenuItem*, 7> ToolBarItems{}, ToolBarPopupItems{};
  // Zoom items, 500 % .. 10 %, and "任意(&S)": the view menu's, the list
  // pop-up's and the displayed picture's.
  std::vector<TMenuItem*> ZoomItemsView, ZoomItemsList, ZoomItemsPicture;
  TMenuItem *ZoomAnyView = nullptr, *ZoomAnyList = nullptr, *ZoomAnyPicture = nullptr;
  TMenuItem* ZoomPicture = nullptr;  // the displayed picture's zoom submenu
  // The list pop-up: colour depth (白黒 .. 256色(Harftone)), save format (BMP .. PCX), moving, selecting, sorting.
  std::vector<TMenuItem*> ColorDepthListItems, SaveFormatItems;
  TMenuItem *N46 = nullptr, *N47 = nullptr, *N23 = nullptr, *N24 = nullptr, *N61 = nullptr, *N62 = nullptr;
  TToolButton *ToolButton35, *ToolButton36, *ToolButton40, *ToolButton45, *ToolButton50;
  std::array<TToolButton*, 12> CaptureButtons{};

  // ---- the store's views
  int DisplayedIndex = -1;
  RECT SelRect{0, 0, 0, 0};
  bool SelValid = false;
  uint64_t SelSerial = 0;  // the entry the selection belongs to
  int MouseMode = 1;       // 0 select, 1 scroll
  bool ImageMouseDown = false;
  POINT DragStart{0, 0};
  int32_t IndexCounter = 0;

  void RefreshListItem(int i);
  void UpdateImage(int i);
  void ShowCurrentImage();
  void RebuildImageList();
  RECT GetTargetRect(int i);
  void UpdateSelShape();
  static RECT NormalizeRect(RECT r);
  // The counter moves on past names whose file exists; Ext is the extension of
  // the file the name is used for (without one, the default format's).
  void AdvanceIndexCounter(const std::wstring& ext);
  void AdvanceIndexCounter();
  void SkipExistingIndex(const std::wstring& ext);
  void SkipExistingIndex();
  // Moves the counter on past names whose file (Ext) exists in the save
  // folder, whatever SkipExistIndex says: a new entry never takes the name
  // of a file it did not write. False when the counter is at the end of its
  // range and the name there is still taken.
  bool SkipExistingNames(const std::wstring& ext);
  // IndexCounter + DeltaIndex, kept within the counter's range.
  void StepIndexCounter();
  void SetViewStyle(TViewStyle v);
  void SetZoomOfSelected(int scale);
  void SetZoomOfDisplayed(int scale);
  void CropDisplayedToSelection();
  int SelectedIndex();
  // The list view's hint for the item under the point.
  std::wstring ItemHint(int index);
  TProgressEvent ConvertProgress();

  // ---- commands on pictures (MainCommandsFile.cpp, MainCommandsEdit.cpp)
  void FileSaveExecute();
  void FileSaveAsExecute();
  void FileSaveDirExecute();
  void FileOpenExecute();
  // The open-image dialog of Open and of the converter's Add, made on first use.
  // RunOpenImageDialog shows it; true when files were chosen there or in its
  // catalog (in its Files).
  TOpenImageDialog& OpenImageDialog1();
  bool RunOpenImageDialog();
  void FileOpenDirExecute();
  void FilePrintExecute();
  void FilePreviewExecute();
  void R2Click();  // printer setup
  void EditCopyExecute();
  void EditPasteExecute();
  void EditImageListCopyExecute();
  void Copy1Click();  // the target rectangle of the displayed entry to the clipboard
  void I3Click();     // ... to a new entry
  void ChangeColorDepth(int i, int code);
  void ChangeColorDepthOfSelected(int code);
  void ChangeColorDepthOfDisplayed(int code);
  void SetSaveFormatOfSelected(int format);
  // The list item of the record just appended at I.
  void AddListItem(int i);
  // A new entry by the store's rule with the next automatic name (the counter
  // moves on) and its list item; false (the picture freed) when the store is full.
  bool AddNewEntry(std::unique_ptr<TDwDIB> image);
  // The same with the name a capture run made (the run moves the counter).
  bool AddNewEntry(std::unique_ptr<TDwDIB> image, const std::wstring& name);
  // An entry as other windows see it (the print preview).
  TDwDIB& EntryPicture(int i) { return *Store[i].Image; }
  int32_t EntryScale(int i) const { return Store[i].Scale; }
  void SetEntryScale(int i, int32_t scale) { Store[i].Scale = scale; }
  const std::wstring& EntryName(int i) const { return Store[i].Name; }
  void FileDeleteExecute();
  void Delete2Click();  // the displayed entry, without asking
  void N46Click() { MoveSelected(true); }
  void N47Click() { MoveSelected(false); }
  void N23Click() { SelectAll(true); }
  void N24Click() { SelectAll(false); }
  void N61Click() { SortImages(true); }
  void N62Click() { SortImages(false); }
  void MoveSelected(bool up);
  void SwapImages(int a, int b);
  void SortImages(bool ascending);
  void SelectAll(bool select);
  void FileRenameExecute();
  void ShowZoomDialog(int tag);  // -1 selected entries, 1 the displayed one
  void S10Click() { ShowZoomDialog(-1); }
  void S12Click() { ShowZoomDialog(1); }
  // The name box: its text becomes the base name unless no file name can hold it.
  void ImageNameEditChange();

  // ---- external applications (ExtApp.cpp)
  TPopupMenu ExtAppPopupMenu;             // the drop-down menu of the send button
  TMenuItem* ExtApplicationMI = nullptr;  // in the displayed picture's pop-up menu
  TToolButton* ToolButton57 = nullptr;
  void FreeExtAppWindows();
  void UpdateExtAppMenus();
  void BuildExtAppMenu(TMenuItem* item, bool enabled);
  void EditExternalApplicationActionExecute();
  void SendToExtApp(int k);
  void ShowExtAplDialog();
  void FileConvertExecute();  // the batch converter (ConvForm.cpp)

  // ---- image filters (MainCommandsFilter.cpp)
  void BuildFilterCommands();
  // Menu items of the filter actions (or, with Twins, of the displayed entry's
  // twins) in the menu order with its separators; tool buttons in the tool bar's.
  void AddFilterItems(TMenuItem& parent, bool twins);
  void AddFilterButtons(TToolBar& bar, const std::function<void(TAction*)>& addButton);
  TAction* FilterAction(const TFilterCommand& c);
  // Runs C on entry I with its target rectangle; the colour count returns its count.
  uint32_t RunFilter(const TFilterCommand& c, int i);
  void RunFilterOnSelected(const TFilterCommand& c);
  void RunFilterOnDisplayed(const TFilterCommand& c);
  TMenuItem *ColorDepthPicture = nullptr, *Copy1 = nullptr, *I3 = nullptr, *Delete2 = nullptr;
  std::vector<TMenuItem*> ColorDepthPictureItems;  // 白黒, 16色, 256色, True Color, 白黒(Harftone), 256色(Harftone)

  // ---- capture triggers (CaptureTriggers.cpp)
  void S1Click(int command);  // capture menu item Command
  void C1Click();             // the capture menu opening
  void CaptureButtonClick(int command) { CaptureItems[static_cast<size_t>(command)]->Click(); }
  void Timer1Timer();  // the polled snapshot key
  void DirectXCaptureExecute();
  void DwClipDetector1ClipChange();
  void FileTwainExecute();
  // The capture run's host and printer are this window while it exists.
  void ConnectCaptureRun();
  void DisconnectCaptureRun();

  // ---- settings commands (OptionCommands.cpp)
  void OptionCaptureExecute() { ShowCaptureSettings(-1); }
  // The capture settings, modal, on command Command (0..11) or, with -1, on
  // the first command. The global hot keys and the notification-area icon
  // are absent while it is open; the hot keys of the commands as they are
  // afterwards are registered again.
  void ShowCaptureSettings(int command);
  // Middle button on capture tool button Command: the capture settings on it.
  void ToolButton22MouseDown(int command, TMouseButton button);
  void OptionSpecialExecute();
  void OptionConfigExecute();

  // ---- shell
  // Settings.App from the controls (list, view, window, tool bars) and back.
  void SettingsFromControls();
  void SettingsToControls();
  void UpdateControlBar();
  void Shutdown();
  void ToggleToolBar(int i);
  bool PasteEnabledFromClipboard();
  // Picture formats or plug-ins and the open filter; the plug-in window lists anew.
  void SetupPictureFormats();
  void FileExit1Execute();
  void ViewTopMostExecute();
  void OptionCountResetExecute();
  void OptionSamePictureExecute();
  void OptionPrintExecute();
  void HelpHelpExecute();
  void HelpAboutExecute();
  void HelpSPIInfoExecute();
  void Detail1Click() { SetViewStyle(TViewStyle::vsReport); }
  void S5Click() { SetViewStyle(TViewStyle::vsIcon); }
  void T1Click();          // the view menu's tool-bar submenu opening
  void PopupMenu4Popup();  // the control bar's menu opening
  void R1Click();          // the tray menu's restore
  void PopupMenu3Popup();  // the tray menu opening
  void O3Click();          // the displayed picture's zoom submenu opening
  void C3Click();          // the displayed picture's colour-depth submenu opening
  void ToolButton40Click() { MouseMode = 0; }
  void ToolButton45Click() { MouseMode = 1; }
  void SpinEdit1Change();
  void TaskTray1DblClick(TMouseButton button);
  void DropDst1FileDrop(const std::vector<std::wstring>& files);

  // ---- TImageFileHost
  int ImageCount() override { return Store.Count(); }
  TDwDIB& Image(int index) override { return *Store[index].Image; }
  void SetSaved(int index, bool saved) override { Store[index].Saved = saved ? 1 : 0; }
  void AppendImage(std::unique_ptr<TDwDIB> image, const std::wstring& name, TSaveFormat saveFormat) override;
  // The text of a file being read or written is painted with the next paint
  // or its first progress report, and its bar appears with that report: a
  // short save or load does not wait for showing, hiding and repainting
  // status-bar parts that nobody would see.
  void SetStatusText(int panel, const std::wstring& text) override { StatusBar.SetPanelText(panel, text, false); }
  void SetProgressPosition(int position) override { ProgressBar1.SetPosition(position, false); }
  void SetProgressVisible(bool visible) override {
    fileProgressWanted_ = visible;
    if (!visible && ProgressBar1.Visible()) ProgressBar1.SetVisibleLater(false);
  }
  TProgressEvent FileProgress() override;
  void ShowMessage(const std::wstring& text) override;

 protected:
  void WndProc(TMessage& m) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildViews();
  // Binds every command of the menus, tool bars and pop-up menus to its handler (MainActions.cpp).
  void BindCommands();
  void FormCreate();
  // Reads the settings file when there is one and applies it to the window.
  void LoadSettingsFile();
  // The snapshot timer, action and key as the capture settings have them.
  void ApplySnapshotSettings();
  void FormCloseQuery(bool& canClose);
  void FormResize();
  void AppIdle(bool& done);
  void AppMinimize();
  void AppRestore();
  void SelectionChanged();
  void ListPopupOpening();
  void Image1MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void Image1MouseMove(TShiftState shift, int x, int y);
  void Image1MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void Shape1MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void Shape1MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void ClampSel();
  POINT CursorInImage();
  // Saves the settings at the end; a failure is reported once and never stops the end.
  void SaveSettingsOnExit();
  bool settingsUnreadable_ = false;
  std::wstring settingsAtStart_;
  bool saveErrorShown_ = false;
  std::unique_ptr<TOpenImageDialog> openImageDialog_;
  bool fileProgressWanted_ = false;                              // a file's bar appears with its first progress report
  std::wstring acceptedImageName_ = TCaptureOptions().SaveName;  // the name box's last good text
};

extern TMainForm* MainForm;

// The target rectangle (inclusive, clipped to the picture) of a picture as a
// new picture in the same pixel format, colour table and stored pixel values;
// nullptr when the rectangle lies outside the picture.
std::unique_ptr<TDwDIB> CutOut(TDwDIB& source, RECT r);
