// The main window: construction, menus, actions and tool bars, and the
// window shell (start-up steps, close rules, shutdown, tray, top-most, help).
#include "app/main/Main.h"

#include <shellapi.h>

#include <algorithm>

#include "app/tools/AboutBox.h"
#include "app/main/CaptureTriggers.h"
#include "app/print/PagesDlg.h"
#include "app/settings/Settings.h"
#include "app/main/ToolGlyphs.h"
#include "capture/RVCaptureRun.h"
#include "formats/RVGraphicFmts.h"
#include "formats/RVGraphicFmtsText.h"
#include "import/spi/SPIFormatHub.h"
#include "import/spi/SPIInfoForm.h"
#include "import/spi/SPIs.h"
#include "import/twain/Twain.h"
#include "lib/rtl/Folders.h"
#include "lib/ui/Application.h"

// The named mutex from CheckAlreadyRunning, held for the whole run. LoadSettingsFile closes it
// when the settings allow several instances, so later starts no longer find it.
HANDLE InstanceMutex = nullptr;
// Decides whether a close request really ends the program. The exit command, a session end and the
// CloseButton setting set it. FormCloseQuery clears it once used; while it is false, a close
// becomes a minimise.
bool Exiting = false;
// A non-empty SettingsFile replaces the program folder's ini file, for loading and for saving.
TMainFormSeam MainFormSeam;
TMainForm* MainForm = nullptr;

bool CheckAlreadyRunning(const std::wstring& name) {
  // The mutex is created owned. GetLastError is read straight after the call because
  // ERROR_ALREADY_EXISTS reports that the name already existed. The handle is kept in both cases.
  InstanceMutex = CreateMutexW(nullptr, TRUE, name.c_str());
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

void ActivateRunningInstance() {
  // The other instance's application window is found by its class and the main title.
  HWND app = FindWindowW(L"TApplication", kMainTitle);
  if (!app) return;
  // Hidden in the notification area: it stays there, the user brings it back
  // from its icon. (Its application window is minimised and hidden then, so
  // visibility decides before the minimised state.)
  if (!IsWindowVisible(app)) return;
  if (IsIconic(app)) ShowWindow(app, SW_SHOWNORMAL);
  HWND fg = GetForegroundWindow();
  // Attaching to the foreground window's input lets SetForegroundWindow bring the other instance
  // forward. There is nothing to attach when no window is in front or when it belongs to this
  // thread, and only an attachment that was made is undone.
  DWORD fgThread = fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
  DWORD me = GetCurrentThreadId();
  bool attached = fgThread && fgThread != me && AttachThreadInput(me, fgThread, TRUE);
  // GetLastActivePopup brings forward a dialog that the other instance has open, rather than only
  // its application window.
  SetForegroundWindow(GetLastActivePopup(app));
  if (attached) AttachThreadInput(me, fgThread, FALSE);
}

namespace {
// The picture of an action, made at build time under the action's name.
int IconOf(TImageList& list, const TAction* a) {
  // Each wide character is narrowed to one byte. The action names given in BuildActions are all
  // ASCII, so the icon name equals the action name.
  const std::wstring& n = a->Name;
  return AddToolIcon(list, std::string(n.begin(), n.end()));
}

// Index i names ToolBars[i]. The view menu's tool bar items and the control bar's pop-up both take
// their captions from here.
const wchar_t* const kToolBarCaptions[7] = {
    L"ファイル(&F)",       L"画像加工(&E)",   L"取り込み(&C)",        L"設定(&O)",
    L"イメージリスト(&I)", L"描画ツール(&P)", L"インデックスカウンタ"};
}  // namespace

TMainForm::TMainForm() : TForm(nullptr, L"TMainForm"), TaskTray1(this), DropDst1(this) {
  // MainForm and ImageFileHost point here before anything else is built; the destructor clears
  // them only while they still point here.
  MainForm = this;
  ImageFileHost = this;
  ConnectCaptureRun();
  // Plug-ins load only when the settings switch them on (the format hub's
  // search). SPIs1Search refuses archive plug-ins; SPIs1PictureRegister keeps
  // the formats the program reads itself unless [SPI] prefers the plug-in.
  SPIs1 = std::make_unique<TSPIs>();
  // With AutoSearch off, no search runs here. FormCreate's SetupPictureFormats call does the
  // search after the settings are read.
  SPIs1->AutoSearch = false;
  SetSPIRules(*SPIs1, Settings.Format);
  ConnectSPIsToFormatHub(*SPIs1);
  SetCaption(kMainTitle);
  // Default size, centred; SettingsToControls may replace both from the settings file.
  SetBounds(0, 0, 767, 555);
  Position = TPosition::poScreenCenter;
  // Actions come first because the menus and tool bars attach to them. Menu pictures take
  // ImageList1 slots before the tool bar pictures, and the tool bar pictures end with the ten
  // method icons.
  BuildActions();
  BuildMenus();
  BuildViews();
  BuildToolBars();
  // Menu items show their command's tool picture.
  MainMenu1.SetImages(&ImageList1);
  for (TPopupMenu* m : {&ImageListPopupMenu, &PopupMenu2, &PopupMenu3}) m->SetImages(&ImageList1);
  BindCommands();
  UpdateExtAppMenus();
  SetMenu(&MainMenu1);
  AddActionList(&ActionList1);
  // The window handle exists before MainMenu1 is attached to the window.
  HandleNeeded();
  MainMenu1.SetWindow(this);
  OnCloseQuery = [this](TObject*, bool& can) { FormCloseQuery(can); };
  OnClose = [this](TObject*, TCloseAction&) { Shutdown(); };
  OnResize = [this](TObject*) { FormResize(); };
  // Sizes the status panels once for the start size, before any resize event arrives.
  FormResize();
  // FormCreate runs last, once every action, menu item, view and tool bar it configures exists.
  FormCreate();
}

TMainForm::~TMainForm() {
  // The application events hold lambdas that capture this, so they are cleared before anything
  // else is torn down.
  GetApplication()->OnIdle = nullptr;
  GetApplication()->OnMinimize = nullptr;
  GetApplication()->OnRestore = nullptr;
  FreeExtAppWindows();
  // The hub is disconnected before the plug-in set it points to is freed.
  DisconnectSPIsFromFormatHub();
  SPIs1.reset();
  DisconnectCaptureRun();
  if (ImageFileHost == this) ImageFileHost = nullptr;
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::SettingsFromControls() {
  TAppOptions& a = Settings.App;
  a.Thumbnail = S5->Checked();
  a.ImageListColor = static_cast<int32_t>(ImageListLView.Color());
  a.ImageViewColor = static_cast<int32_t>(ImageViewScrollBox.Color());
  a.Splitter = ImageListLView.Width();
  // Position and size are stored only for a normal window, so exiting while maximised keeps the
  // last normal bounds for the next start.
  a.Maximized = WindowState() == TWindowState::wsMaximized;
  if (!a.Maximized) {
    a.Xpos = Left();
    a.Ypos = Top();
    a.Width = Width();
    a.Height = Height();
  }
  // A stored column with no matching list column is written with width 100.
  for (int c = 0; c < static_cast<int>(a.Columns.size()); ++c)
    a.Columns[static_cast<size_t>(c)] = c < ImageListLView.ColumnCount() ? ImageListLView.ColumnWidth(c) : 100;
  for (size_t i = 0; i < a.ToolBars.size(); ++i) {
    a.ToolBars[i].Top = ToolBars[i].Top();
    a.ToolBars[i].Left = ToolBars[i].Left();
    a.ToolBars[i].Visible = ToolBars[i].Visible();
  }
}

void TMainForm::SettingsToControls() {
  const TAppOptions& a = Settings.App;
  ImageListLView.SetColor(static_cast<TColor>(a.ImageListColor));
  ImageListLView.SetListFontColor(static_cast<TColor>(a.ImageListTextColor));
  // Thumbnail view is switched on through the menu item's own click, the same path the user takes;
  // a false setting leaves the view as it was built.
  if (a.Thumbnail) S5->Click();
  ImageListLView.SetWidth(a.Splitter);
  // The stored bounds are set before maximising, so leaving the maximised state returns to them.
  SetBounds(a.Xpos, a.Ypos, a.Width, a.Height);
  // A stored position wins over the form's centring at its first show.
  if (a.PositionStored) Position = TPosition::poDesigned;
  if (a.Maximized) SetWindowState(TWindowState::wsMaximized);
  // Bounded by both the stored count and the list's column count.
  for (int c = 0; c < static_cast<int>(a.Columns.size()) && c < ImageListLView.ColumnCount(); ++c)
    ImageListLView.SetColumnWidth(c, a.Columns[static_cast<size_t>(c)]);
  for (size_t i = 0; i < a.ToolBars.size(); ++i) {
    TToolBar& bar = ToolBars[i];
    // Only the place is restored; each bar keeps its own width and height.
    bar.SetBounds(a.ToolBars[i].Left, a.ToolBars[i].Top, bar.Width(), bar.Height());
    bar.SetVisible(a.ToolBars[i].Visible);
  }
  // The control bar is hidden when no bar is visible.
  UpdateControlBar();
  ImageViewScrollBox.SetColor(static_cast<TColor>(a.ImageViewColor));
}

void TMainForm::BuildActions() {
  auto add = [&](const wchar_t* name, const wchar_t* caption, const wchar_t* category, const wchar_t* hint,
                 TShortCut sc = 0) {
    // The name also picks the action's picture in IconOf; a shortcut of 0 gives none.
    TAction* a = ActionList1.Add(name, caption, category, hint, sc);
    a->SetEnabled(false);  // until the action table binds it
    return a;
  };
  FileOpen = add(L"FileOpen", L"ファイルを開く(&O)", L"ファイル", L"開く|画像ファイルを開きます");
  FileSave = add(L"FileSave", L"上書き保存(&S)", L"ファイル", L"上書き保存|選択した画像を保存します",
                 static_cast<TShortCut>(scCtrl | 'S'));
  FileSaveAs = add(L"FileSaveAs", L"名前を付けて保存(&A)", L"ファイル", L"名前を付けて保存|名前を付けて保存します");
  FileSaveDir = add(L"FileSaveDir", L"ディレクトリを指定して保存", L"ファイル", L"ディレクトリを指定して保存");
  FileOpenDir = add(L"FileOpenDir", L"保存ディレクトリを開く", L"ファイル", L"保存ディレクトリを開く");
  FilePrint = add(L"FilePrint", L"印刷(&P)", L"ファイル", L"印刷|選択した画像を印刷します");
  FilePreview = add(L"FilePreview", L"印刷プレビュー(&V)", L"ファイル", L"印刷プレビュー");
  FileTwain = add(L"FileTwain", L"TWAIN機器からの入力", L"ファイル", L"TWAIN|TWAIN機器から画像を入力します");
  FileConvert = add(L"FileConvert", L"一括変換(&B)", L"ファイル", L"一括変換|画像ファイルを一括変換します");
  FileDelete = add(L"FileDelete", L"削除(&D)", L"ファイル", L"削除|選択した画像を削除します", VK_DELETE);
  FileRename = add(L"FileRename", L"名前の変更(&M)", L"ファイル", L"名前の変更|選択した画像の名前を変更します");
  FileExit1 = add(L"FileExit1", L"終了(&X)", L"ファイル", L"終了|Ravelinを終了します");
  EditCopy = add(L"EditCopy", L"クリップボードへコピー(&C)", L"編集", L"コピー|クリップボードへコピーします",
                 static_cast<TShortCut>(scCtrl | 'C'));
  EditPaste = add(L"EditPaste", L"クリップボードから貼り付け(&P)", L"編集", L"貼り付け|クリップボードから貼り付けます",
                  static_cast<TShortCut>(scCtrl | 'V'));
  EditImageListCopy = add(L"EditImageListCopy", L"イメージリストへコピー(&I)", L"編集", L"イメージリストへコピー");
  EditExternalApplicationAction =
      add(L"EditExternalApplicationAction", L"外部アプリケーションに送る", L"編集", L"外部アプリケーションに送る");
  ViewTopMost = add(L"ViewTopMost", L"最前面に表示(&M)", L"表示", L"最前面に表示|常に最前面に表示します");
  ViewZoom = add(L"ViewZoom", L"表示倍率(&Z)", L"表示", L"表示倍率");
  OptionCapture = add(L"OptionCapture", L"キャプチャ設定(&C)", L"設定", L"キャプチャ設定");
  OptionSpecial = add(L"OptionSpecial", L"特殊設定(&S)", L"設定", L"特殊設定");
  OptionConfig = add(L"OptionConfig", L"オプション(&O)", L"設定", L"オプション");
  OptionPrint = add(L"OptionPrint", L"印刷設定(&P)", L"設定", L"印刷設定");
  OptionSamePicture = add(L"OptionSamePicture", L"同一画像を保存しない", L"設定", L"同一画像を保存しない");
  OptionCountReset = add(L"OptionCountReset", L"インデックスカウンタのリセット(&R)", L"設定",
                         L"リセット|インデックスカウンタを開始値に戻します");
  OptionExtApplicationAction =
      add(L"OptionExtApplicationAction", L"外部アプリケーション設定", L"設定", L"外部アプリケーション設定");
  HelpHelp = add(L"HelpHelp", L"目次(&C)", L"ヘルプ", L"ヘルプ|ヘルプの目次を表示します", VK_F1);
  HelpAbout = add(L"HelpAbout", L"バージョン情報(&A)", L"ヘルプ", L"バージョン情報");
  HelpSPIInfo = add(L"HelpSPIInfo", L"プラグイン情報(&P)", L"ヘルプ", L"プラグイン情報");
  DirectXCapture = add(L"DirectXCapture", L"DirectXスナップショット(&D)", L"取り込み", L"DirectXスナップショット");
  // Rows of name, caption and hint, turned into ProcessActions in this order. BuildMenus takes the
  // last row as ProcessAutoClip, so that row must stay last.
  static const wchar_t* const kProcess[][3] = {
      {L"ProcessXor", L"XOR(&X)", L"XOR|選択した画像をネガ／ポジ反転します"},
      {L"ProcessSoft1", L"ソフトネス(&B)", L"ソフトネス|選択した画像をソフトにします"},
      {L"ProcessSoft2", L"ソフトネス強(&S)", L"ソフトネス強|選択した画像を強くソフトにします"},
      {L"ProcessSharp1", L"シャープネス(&H)", L"シャープネス|選択した画像をシャープにします"},
      {L"ProcessSharp2", L"シャープネス強(&K)", L"シャープネス強|選択した画像を強くシャープにします"},
      {L"ProcessOutline", L"輪郭抽出(&O)", L"輪郭抽出|選択した画像の輪郭を抽出します"},
      {L"ProcessGray", L"グレースケール(&G)", L"グレースケール|選択した画像をグレースケール化します"},
      {L"ProcessSepia", L"セピア調(&P)", L"セピア調|選択した画像をセピア調にします"},
      {L"ProcessEmboss", L"エンボス(&N)", L"エンボス|選択した画像にエンボスを施します"},
      {L"ProcessMedian", L"メディアンフィルタ(&F)", L"メディアンフィルタ|選択した画像にメディアンフィルタをかけます"},
      {L"ProcessDigitaize", L"インターレス解除(&D)", L"インターレス解除|選択した画像にインターレス解除をかけます"},
      {L"ProcessMosaic", L"モザイク(&I)", L"モザイク|選択した画像をモザイク処理します"},
      {L"ProcessShift", L"色変換(&C)", L"色変換|選択した画像のRGB要素をGBRに並べ替えます"},
      {L"ProcessMirrorV", L"上下反転(&V)", L"上下反転|選択した画像を上下反転します"},
      {L"ProcessMirrorH", L"左右反転(&M)", L"左右反転|選択した画像を左右反転します"},
      {L"ProcessRotateRight", L"右90°回転(&R)", L"右90°回転|選択した画像を右に90度回転します"},
      {L"ProcessRotateLeft", L"左90°回転(&L)", L"左90°回転|選択した画像を左に90度回転します"},
      {L"ProcessResize", L"リサイズ", L"リサイズ|選択した画像を現在の表示倍率が原寸になるように拡大縮小します"},
      {L"ProcessAutoClip", L"余白除去(&U)", L"余白除去|選択した画像の余白を除去します"},
  };
  for (const auto& p : kProcess) ProcessActions.push_back(add(p[0], p[1], L"加工", p[2]));
}

// Commands shown only in menus get their pictures here. The rest get theirs when BuildToolBars
// puts them on a bar, since actionButton fills only an empty picture.
void TMainForm::BuildMenus() {
  // Commands shown only in menus have pictures there too.
  for (TAction* a : {ViewZoom, HelpHelp, HelpSPIInfo, HelpAbout, FileSaveDir, FileOpenDir, FileRename, FileConvert,
                     FileExit1, FileTwain, OptionExtApplicationAction})
    a->SetImageIndex(IconOf(ImageList1, a));
  // A list pop-up item of its own: its picture and hint.
  auto listItem = [this](TMenuItem* it, const char* icon, const wchar_t* hint) {
    // Adds the named picture to ImageList1 and gives the item that slot and the hint.
    it->SetImageIndex(AddToolIcon(ImageList1, icon));
    it->SetHint(hint);
  };

  TMenuItem* file = MainMenu1.Items.Add(L"ファイル(&F)");
  file->Add(L"")->SetAction(FileOpen);
  file->AddSeparator();
  for (TAction* a : {FileSave, FileSaveAs, FileSaveDir, FileOpenDir}) file->Add(L"")->SetAction(a);
  file->AddSeparator();
  for (TAction* a : {FileRename, FileDelete}) file->Add(L"")->SetAction(a);
  file->AddSeparator();
  file->Add(L"")->SetAction(FileConvert);
  file->AddSeparator();
  for (TAction* a : {FilePrint, FilePreview}) file->Add(L"")->SetAction(a);
  R2 = file->Add(L"プリンタの設定(&R)");
  R2->SetImageIndex(AddToolIcon(ImageList1, "PrinterSetup"));
  R2->SetHint(L"プリンタの設定|プリンタの設定を変更します");
  file->AddSeparator();
  file->Add(L"")->SetAction(FileExit1);

  TMenuItem* edit = MainMenu1.Items.Add(L"編集(&E)");
  for (TAction* a : {EditCopy, EditPaste, EditImageListCopy}) edit->Add(L"")->SetAction(a);
  edit->AddSeparator();
  ExtAppMainMI = edit->Add(L"外部アプリケーション");
  ExtAppMainMI->SetEnabled(false);

  TMenuItem* view = MainMenu1.Items.Add(L"表示(&V)");
  Detail1 = view->Add(L"詳細(&P)");
  Detail1->SetRadioItem(true);
  // Detail and thumbnail are radio items. Detail starts checked, matching ToolButton35, which
  // starts down.
  Detail1->SetChecked(true);
  S5 = view->Add(L"サムネイル(&T)");
  S5->SetRadioItem(true);
  view->AddSeparator();
  // The zoom submenu of the view menu and of the list pop-up: its items and "任意(&S)".
  auto addZoom = [this](TMenuItem* parent, std::vector<TMenuItem*>& items) {
    // The submenu shows ViewZoom's caption. Item k is the step kZoomSteps[k], and the caller keeps
    // the returned "任意(&S)" item.
    TMenuItem* zoom = parent->Add(L"");
    zoom->SetAction(ViewZoom);
    for (int z : kZoomSteps) items.push_back(zoom->Add(std::to_wstring(z) + L"%"));
    return zoom->Add(L"任意(&S)");
  };
  ZoomAnyView = addZoom(view, ZoomItemsView);
  view->AddSeparator();
  T1 = view->Add(L"ツールバー(&T)");
  // ToolBarItems[i] names ToolBars[i]; T1Click ticks each item by its bar's visibility.
  for (int i = 0; i < 7; ++i) ToolBarItems[static_cast<size_t>(i)] = T1->Add(kToolBarCaptions[i]);
  view->Add(L"")->SetAction(ViewTopMost);

  C1 = MainMenu1.Items.Add(L"取り込み(&C)");
  // One placeholder per capture command, disabled, with the 未設定 hint. WndProc clicks
  // CaptureItems[i] for hot-key id i.
  for (size_t i = 0; i < CaptureItems.size(); ++i) {
    TMenuItem* it = CaptureItems[i] = C1->Add(L"未設定");
    it->SetEnabled(false);
    it->SetHint(L"未設定です");
  }
  C1->AddSeparator();
  C1->Add(L"")->SetAction(DirectXCapture);
  // Scanners and cameras are one more way of taking a picture in.
  C1->AddSeparator();
  C1->Add(L"")->SetAction(FileTwain);

  AddFilterItems(*MainMenu1.Items.Add(L"加工(&P)"), false);

  TMenuItem* option = MainMenu1.Items.Add(L"設定(&O)");
  for (TAction* a : {OptionCapture, OptionSpecial, OptionConfig, OptionPrint, OptionExtApplicationAction})
    option->Add(L"")->SetAction(a);
  option->AddSeparator();
  for (TAction* a : {OptionSamePicture, OptionCountReset}) option->Add(L"")->SetAction(a);

  TMenuItem* help = MainMenu1.Items.Add(L"ヘルプ(&H)");
  for (TAction* a : {HelpHelp, HelpSPIInfo}) help->Add(L"")->SetAction(a);
  help->AddSeparator();
  help->Add(L"")->SetAction(HelpAbout);

  // The list's pop-up menu.
  TMenuItem& lp = ImageListPopupMenu.Items;
  TMenuItem* depth = lp.Add(L"色数変更(&H)");
  // The colour-depth items are the colour conversions after "変換なし".
  for (int k = 1; k < kColorConversionCount; ++k) ColorDepthListItems.push_back(depth->Add(ColorConversionNames[k]));
  for (TAction* a : {FileSaveAs, FileSave, FileDelete}) lp.Add(L"")->SetAction(a);
  ZoomAnyList = addZoom(&lp, ZoomItemsList);
  TMenuItem* filters = lp.Add(L"画像加工(&E)");
  filters->SetHint(L"選択した画像に加工を施します");
  AddFilterItems(*filters, false);
  TMenuItem* formats = lp.Add(L"保存フォーマット変更(&F)");
  // SaveFormatItems[j] belongs to SaveFormatNames[j].
  for (const TSaveFormatNames& f : SaveFormatNames) SaveFormatItems.push_back(formats->Add(f.Caption));
  lp.AddSeparator();
  N46 = lp.Add(L"上へ移動");
  N46->SetShortCut(static_cast<TShortCut>(scCtrl | VK_UP));
  listItem(N46, "ListMoveUp", L"上へ移動|選択した画像をひとつ上へ移動します");
  N47 = lp.Add(L"下へ移動");
  N47->SetShortCut(static_cast<TShortCut>(scCtrl | VK_DOWN));
  listItem(N47, "ListMoveDown", L"下へ移動|選択した画像をひとつ下へ移動します");
  N23 = lp.Add(L"全選択");
  N23->SetShortCut(VK_HOME);
  N24 = lp.Add(L"全解除");
  N24->SetShortCut(VK_END);
  TMenuItem* sort = lp.Add(L"ソート");
  listItem(sort, "ListSort", L"ソート|イメージリストを名前順に並べ替えます");
  N61 = sort->Add(L"昇順(&A)");
  listItem(N61, "ListSortAscending", L"昇順|イメージリストを名前の昇順に並べ替えます");
  N62 = sort->Add(L"降順(&R)");
  listItem(N62, "ListSortDescending", L"降順|イメージリストを名前の降順に並べ替えます");
  // ProcessActions.back() is the last kProcess row, ProcessAutoClip.
  TAction* autoClip = ProcessActions.back();  // not on the filter bar: its picture is given here
  autoClip->SetImageIndex(IconOf(ImageList1, autoClip));
  lp.Add(L"")->SetAction(autoClip);
  ImageListLView.PopupMenu = &ImageListPopupMenu;

  // The displayed picture's pop-up menu.
  TMenuItem& pp = PopupMenu2.Items;
  ZoomPicture = pp.Add(L"表示倍率(&V)");
  // ZoomItemsPicture[k] is kZoomSteps[k]; O3Click relies on this order when it ticks an item.
  for (int z : kZoomSteps) {
    TMenuItem* it = ZoomPicture->Add(std::to_wstring(z) + L"%");
    it->SetRadioItem(true);
    ZoomItemsPicture.push_back(it);
  }
  ZoomAnyPicture = ZoomPicture->Add(L"任意(&S)");
  ZoomAnyPicture->SetRadioItem(true);
  ColorDepthPicture = pp.Add(L"色数変更(&H)");
  for (int k = 1; k < kColorConversionCount; ++k)
    ColorDepthPictureItems.push_back(ColorDepthPicture->Add(ColorConversionNames[k]));
  Copy1 = pp.Add(L"クリップボードへコピー(&C)");
  I3 = pp.Add(L"イメージリストへコピー(&I)");
  TMenuItem* filtersP = pp.Add(L"画像加工(&E)");
  filtersP->SetHint(L"表示されている画像を加工します");
  AddFilterItems(*filtersP, true);
  Delete2 = pp.Add(L"削除(&D)");
  pp.Add(L"余白除去(&U)")->SetEnabled(false);
  pp.Add(L"使用色数カウント(&S)")->SetEnabled(false);
  ExtApplicationMI = pp.Add(L"外部アプリケーション");
  ExtApplicationMI->SetEnabled(false);

  // The notification-area icon's menu.
  R1 = PopupMenu3.Items.Add(L"元のサイズに戻す(&R)");
  PopupMenu3.Items.AddSeparator();
  PopupMenu3.Items.Add(L"")->SetAction(FileExit1);

  // The control bar's menu.
  for (int i = 0; i < 7; ++i) ToolBarPopupItems[static_cast<size_t>(i)] = PopupMenu4.Items.Add(kToolBarCaptions[i]);
  ControlBar.PopupMenu = &PopupMenu4;
}

void TMainForm::BuildToolBars() {
  ControlBar.SetParent(this);
  for (auto& bar : ToolBars) bar.SetImages(&ImageList1);
  // A picture is made only when the action has none, so an action placed in both a menu and a bar
  // keeps a single ImageList1 slot.
  auto actionButton = [&](TToolBar& bar, TAction* a) {
    if (a->ImageIndex() < 0) a->SetImageIndex(IconOf(ImageList1, a));
    bar.AddButton()->SetAction(a);
  };
  // 1: file commands.
  for (TAction* a : {FileOpen, FileSave, FileSaveAs}) actionButton(ToolBars[0], a);
  ToolBars[0].AddSeparator();
  for (TAction* a : {FilePrint, FilePreview}) actionButton(ToolBars[0], a);
  ToolBars[0].AddSeparator();
  for (TAction* a : {EditCopy, EditPaste, EditImageListCopy, FileDelete}) actionButton(ToolBars[0], a);
  EditExternalApplicationAction->SetImageIndex(IconOf(ImageList1, EditExternalApplicationAction));
  ToolButton57 = ToolBars[0].AddButton(TToolButtonStyle::tbsDropDown);
  ToolButton57->SetAction(EditExternalApplicationAction);
  // A drop-down button: it runs the action and has ExtAppPopupMenu as its drop-down.
  ToolButton57->DropdownMenu = &ExtAppPopupMenu;
  // 2: image processing.
  ToolBars[1].SetText(L"画像加工ツールバー");
  AddFilterButtons(ToolBars[1], [&](TAction* a) { actionButton(ToolBars[1], a); });
  // 3: capture commands (hidden until their command has a method), the snapshot.
  for (size_t i = 0; i < CaptureButtons.size(); ++i) {
    CaptureButtons[i] = ToolBars[2].AddButton();
    CaptureButtons[i]->SetVisible(false);
    CaptureButtons[i]->SetHint(L"未設定|未設定です");
  }
  DirectXCapture->SetImageIndex(IconOf(ImageList1, DirectXCapture));
  ToolButton50 = ToolBars[2].AddButton();
  ToolButton50->SetAction(DirectXCapture);
  // 4: settings.
  for (TAction* a : {OptionCapture, OptionSpecial, OptionConfig, OptionPrint}) actionButton(ToolBars[3], a);
  // 5: list view style.
  ToolButton35 = ToolBars[4].AddButton(TToolButtonStyle::tbsCheck, true);
  ToolButton35->SetImageIndex(AddToolIcon(ImageList1, "ViewDetail"));
  ToolButton35->SetHint(L"詳細|イメージリストを詳細表示にします");
  ToolButton35->SetDown(true);
  ToolButton36 = ToolBars[4].AddButton(TToolButtonStyle::tbsCheck, true);
  ToolButton36->SetImageIndex(AddToolIcon(ImageList1, "ViewThumbnail"));
  ToolButton36->SetHint(L"サムネイル|イメージリストをサムネイル表示にします");
  // 6: mouse mode.
  ToolButton40 = ToolBars[5].AddButton(TToolButtonStyle::tbsCheck, true);
  ToolButton40->SetImageIndex(AddToolIcon(ImageList1, "MouseSelect"));
  ToolButton40->SetHint(L"領域選択|ドラッグで領域を選択します");
  ToolButton45 = ToolBars[5].AddButton(TToolButtonStyle::tbsCheck, true);
  ToolButton45->SetImageIndex(AddToolIcon(ImageList1, "MouseScroll"));
  ToolButton45->SetHint(L"スクロール|ドラッグで表示をスクロールします");
  ToolButton45->SetDown(true);
  // 7: image name and index counter.
  ImageNameEdit.SetWidth(100);
  ImageNameEdit.SetHint(L"イメージ名|自動で付けるファイル名の固定部です");
  ToolBars[6].AddControl(&ImageNameEdit);
  SpinEdit1.SetWidth(80);
  SpinEdit1.SetRange(0, kIndexCounterMax);
  SpinEdit1.SetHint(L"インデックスカウンタ|自動で付けるファイル名の番号です");
  ToolBars[6].AddControl(&SpinEdit1);
  // The last ten icons are those of capture methods 0 to 9.
  // Before them, the picture of a command that captures by scrolling.
  ScrollCaptureIcon = AddToolIcon(ImageList1, "CaptureScroll");
  for (int m = 0; m < 10; ++m) AddToolIcon(ImageList1, "Method" + std::to_string(m));

  // Default places: rows of bars.
  const POINT places[7] = {{0, 0}, {0, 26}, {0, 52}, {260, 0}, {400, 0}, {470, 0}, {260, 52}};
  for (size_t i = 0; i < ToolBars.size(); ++i) {
    ToolBars[i].SetParent(&ControlBar);
    ToolBars[i].SetBounds(places[i].x, places[i].y, ToolBars[i].Width(), ToolBars[i].Height());
    ToolBars[i].AdjustSize();
  }
  // Sized once, after every bar is placed.
  ControlBar.AutoSize();
}

void TMainForm::BuildViews() {
  StatusBar.SetParent(this);
  // FormResize gives panel 0 the rest of the width; panel 2 shows the image count.
  StatusBar.AddPanel(100, TAlignment::taLeftJustify, false);
  StatusBar.AddPanel(130, TAlignment::taCenter);
  StatusBar.AddPanel(50, TAlignment::taCenter);
  StatusBar.SetPanelText(2, L"image: 0");
  // The progress bar lives hidden inside the status bar. FormResize moves it to just right of
  // panel 0, where it lies over the 130-wide panel 1.
  ProgressBar1.SetBounds(0, 3, 126, 15);
  ProgressBar1.SetVisible(false);
  ProgressBar1.SetParent(&StatusBar);

  ImageListLView.SetAlign(TAlign::alLeft);
  ImageListLView.SetWidth(297);
  static const std::pair<const wchar_t*, int> kColumns[] = {
      {L"FileName", 100}, {L"Type", 37}, {L"Size", 65}, {L"Color", 65}, {L"Scale", 40}};
  for (auto& c : kColumns) ImageListLView.AddColumn(c.first, c.second);
  ImageListLView.SetLargeImages(&ImageListImgList);
  ImageListLView.SetColor(clWhite);
  ImageListLView.SetParent(this);
  Splitter1.SetParent(this);
  // Placed at the list's starting width of 297.
  Splitter1.SetLeft(297);
  ImageViewScrollBox.SetAlign(TAlign::alClient);
  ImageViewScrollBox.SetColor(clGray);
  ImageViewScrollBox.SetParent(this);
  Image1.Stretch = true;
  Image1.SetVisible(false);
  Image1.SetParent(&ImageViewScrollBox);
  Shape1.SizeSense = 1;
  Shape1.MinWidth = 1;
  Shape1.MinHeight = 1;
  // A dotted pen in pmNot mode inverts whatever lies under it, so the outline shows on any
  // picture. The shape starts 0 by 0.
  Shape1.Pen.SetStyle(TPenStyle::psDot);
  Shape1.Pen.SetMode(TPenMode::pmNot);
  Shape1.SetBounds(0, 0, 0, 0);
  Shape1.SetParent(&ImageViewScrollBox);

  ImageListLView.OnSelectItem = [this](TObject*, TListItem*, bool) { SelectionChanged(); };
  // Every list change refreshes panel 2 from the store's count, not from the list's count.
  ImageListLView.OnChange = [this](TObject*, TListItem*, TItemChange) {
    StatusBar.SetPanelText(2, L"image: " + std::to_wstring(Store.Count()));
  };
  ImageListLView.OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    TListItem* it = ImageListLView.GetItemAt(x, y);
    ImageListLView.SetHint(it ? ItemHint(it->Index()) : L"");
  };
  Image1.OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { Image1MouseDown(b, s, x, y); };
  Image1.OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { Image1MouseMove(s, x, y); };
  Image1.OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { Image1MouseUp(b, s, x, y); };
  Shape1.OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { Shape1MouseDown(b, s, x, y); };
  // Moves over the shape go to Image1MouseMove, so they are handled as moves over the picture.
  Shape1.OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { Image1MouseMove(s, x, y); };
  Shape1.OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { Shape1MouseUp(b, s, x, y); };
}

void TMainForm::ApplySnapshotSettings() {
  // The snapshot timer and action follow DirectXSnap; the action has the snapshot command's key.
  Timer1.SetEnabled(Settings.Capture.DirectXSnap);
  DirectXCapture->SetEnabled(Settings.Capture.DirectXSnap);
  DirectXCapture->SetShortCut(Settings.Capture.DXCaptureSet.Key);
}

// The order of these steps matters. The program folder feeds the settings path and the default
// save folder. Defaults go in before the file so that the file can override them. Everything that
// reads the settings comes after LoadSettingsFile: the name field, the snapshot, the counter, the
// hot keys, the minimised start and the formats.
void TMainForm::FormCreate() {
  // The TWAIN per-image callback.
  TWAIN_SetImageCallback(TwainImageAcquired);
  // Program folder, help file, save folder.
  ProgDir = rtl::ProgramFolder();
  GetApplication()->HelpFile = ProgDir + L"Ravl_AP.HLP";
  Settings.Format.SaveDir = ProgDir;
  // The built-in capture commands.
  InitCaptureSettings(Settings.Capture);
  // Settings file.
  LoadSettingsFile();
  // The name field shows the image base name.
  ImageNameEdit.SetText(Settings.Capture.SaveName);
  // A 10 ms timer for the polled snapshot key; ApplySnapshotSettings enables it only when
  // DirectXSnap is set.
  Timer1.SetInterval(10);
  ApplySnapshotSettings();
  // Index counter.
  OptionCountReset->Execute();
  // Hot keys of the capture commands.
  RegisterCaptureHotKeys();
  // Start minimised when configured.
  if (Settings.App.Minimized) SetWindowState(TWindowState::wsMinimized);
  // Picture formats or plug-ins. A failure here is
  // reported and start-up goes on, so that the rest of start-up still runs.
  try {
    SetupPictureFormats();
  } catch (...) {
    GetApplication()->HandleCurrentException();
  }
  // Paste follows the clipboard.
  EditPaste->SetEnabled(PasteEnabledFromClipboard());
  // Application events.
  GetApplication()->OnIdle = [this](TObject*, bool& done) { AppIdle(done); };
  GetApplication()->OnMinimize = [this](TObject*) { AppMinimize(); };
  GetApplication()->OnRestore = [this](TObject*) { AppRestore(); };

  // Components that live for the whole run: the tray icon, the clipboard
  // watcher and the drop target.
  TaskTray1.SetTipString(L"Ravelin");
  // The notification area shows the program's small drawing, not the large one shrunk.
  HICON small = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  TaskTray1.SetIcon(small);
  if (small) DestroyIcon(small);
  TaskTray1.PopupMenuR = &PopupMenu3;
  TaskTray1.OnDblClick = [this](TObject*, TMouseButton b) { TaskTray1DblClick(b); };
  // The tray icon is registered only when the small icon was loaded.
  if (TaskTray1.Icon()) TaskTray1.SetRegistered(true);
  DwClipDetector1.SetOnClipChange([this](TObject*) { DwClipDetector1ClipChange(); });
  // With htForm and no Control, the hook goes on the owner given at construction, this form.
  // Loaded then performs the hook and the drop registration.
  DropDst1.SetTarget(THookTarget::htForm);
  DropDst1.OnFileDrop = [this](TObject*, const std::vector<std::wstring>& files, int, int) { DropDst1FileDrop(files); };
  DropDst1.Loaded();
}

void TMainForm::LoadSettingsFile() {
  const std::wstring ini = MainFormSeam.SettingsFile.empty() ? ProgDir + L"ravl_ap.ini" : MainFormSeam.SettingsFile;
  // A missing file is not an error: the program starts with its defaults, and settingsUnreadable_
  // stays false.
  if (GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  try {
    SettingsFromControls();  // the keys whose default is the window's current value
    LoadSettings(ini, Settings);
    // Further instances may start at once.
    if (Settings.App.AllowMultipleInstance && InstanceMutex) {
      CloseHandle(InstanceMutex);
      InstanceMutex = nullptr;  // no second close later
    }
    SettingsToControls();
    UpdateExtAppMenus();
    SetSkipSamePicture(Settings.Capture, Settings.Capture.SkipSamePicture);
  } catch (...) {
    // The program starts with the defaults; the file is left as it is, and
    // the exit does not replace it unless a setting was changed.
    settingsUnreadable_ = true;
    MessageDlg(
        L"設定ファイル\"" + ini + L"\"を読み込めませんでした。既定の設定で起動します。\r\n" + CurrentExceptionMessage(),
        TMsgDlgType::mtWarning, mbOK);
  }
}

void TMainForm::SetupPictureFormats() {
  ::SetupPictureFormats(Settings.Format);
  // A new search: the plug-in window lists the plug-ins anew.
  if (SPIInfoForm) SPIInfoForm->FormShow();
}

void TMainForm::TaskTray1DblClick(TMouseButton button) {
  // Only a left double click restores the window.
  if (button != TMouseButton::mbLeft) return;
  GetApplication()->Restore();
  SetForegroundWindow(Handle());
}

void TMainForm::DropDst1FileDrop(const std::vector<std::wstring>& files) {
  SetForegroundWindow(Handle());
  // The window is brought forward first; files load in drop order, each with the current format
  // settings.
  for (const auto& f : files) LoadImageFile(f, Settings.Format);
}

// Paste is offered only when the clipboard holds a CF_BITMAP.
bool TMainForm::PasteEnabledFromClipboard() { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }

// Example: with CloseButton off, the title-bar close leaves Exiting false and the window
// minimises. The exit command sets Exiting, so the same query goes on to the unsaved check.
void TMainForm::FormCloseQuery(bool& canClose) {
  if (Settings.App.CloseButton) Exiting = true;
  if (!Exiting) {
    canClose = false;
    GetApplication()->Minimize();
    return;
  }
  // Cleared before the question, so after a refused exit, later close clicks minimise again.
  Exiting = false;
  if (Settings.App.SaveWarning) {
    bool unsaved = false;
    // Any record with Saved 0 counts, whether it is new or changed.
    for (int i = 0; i < Store.Count(); ++i) unsaved = unsaved || Store[i].Saved == 0;
    if (unsaved && MessageDlg(L"保存していない画像がありますが、終了してもよろしいですか？",
                              TMsgDlgType::mtConfirmation, mbYes | mbNo) != IDYES) {
      canClose = false;
      return;
    }
  }
  canClose = true;
}

void TMainForm::SaveSettingsOnExit() {
  SettingsFromControls();
  // An unreadable file that the user did not replace by changing a setting stays as it was.
  if (settingsUnreadable_ && SettingsText(Settings) == settingsAtStart_) return;
  try {
    if (MainFormSeam.SettingsFile.empty())
      SaveSettings(Settings);
    else
      SaveSettingsTo(MainFormSeam.SettingsFile, Settings);
  } catch (...) {
    // The program ends anyway: a settings file that cannot be written must not keep it running.
    if (saveErrorShown_) return;
    saveErrorShown_ = true;
    MessageDlg(L"設定ファイル\"" + ProgDir + L"Ravl_ap.INI\"を保存できませんでした。\r\n" + CurrentExceptionMessage(),
               TMsgDlgType::mtError, mbOK);
  }
}

void TMainForm::Shutdown() {
  // Settings are saved first, then the hot keys are given up.
  SaveSettingsOnExit();
  UnregisterCaptureHotKeys();
}

void TMainForm::FormResize() {
  // Panel 0 gets all but 230 pixels and never less than 0. At the default width of 767 it is 537
  // wide, and the progress bar starts at 540.
  int w = std::max(0, Width() - 230);
  StatusBar.SetPanelWidth(0, w);
  ProgressBar1.SetLeft(w + 3);
}

void TMainForm::AppIdle(bool&) {
  // What an unreadable settings file gave way to, as the window first stands.
  if (settingsUnreadable_ && settingsAtStart_.empty()) {
    SettingsFromControls();
    settingsAtStart_ = SettingsText(Settings);
  }
  // ShowDisplayDepth is skipped while ImageMouseDown is set.
  if (!ImageMouseDown) ShowDisplayDepth();
}

void TMainForm::AppMinimize() {
  // With MinimizeHide off, minimising keeps the task-bar button; AppRestore shows the application
  // window again in either case. A hidden application window is also what makes
  // ActivateRunningInstance leave this instance alone.
  if (!Settings.App.MinimizeHide) return;
  HWND app = GetApplication()->Handle();
  ShowWindow(app, SW_HIDE);  // no task-bar button while in the notification area
}

void TMainForm::AppRestore() { ShowWindow(GetApplication()->Handle(), SW_SHOW); }

void TMainForm::UpdateControlBar() {
  bool any = false;
  for (auto& b : ToolBars) any = any || b.Visible();
  ControlBar.SetVisible(any);
}

void TMainForm::ToggleToolBar(int i) {
  TToolBar& bar = ToolBars[static_cast<size_t>(i)];
  bar.SetVisible(!bar.Visible());
  UpdateControlBar();
  // The control bar is resized to the bars now shown.
  ControlBar.AutoSize();
}

void TMainForm::ShowMessage(const std::wstring& text) { ::ShowMessage(text); }

// ---------------------------------------------------------------- shell commands

void TMainForm::FileExit1Execute() {
  // Lets FormCloseQuery treat this close as a real exit.
  Exiting = true;
  Close();
}

void TMainForm::ViewTopMostExecute() {
  ViewTopMost->SetChecked(!ViewTopMost->Checked());
  // Applied to the application window; SWP_NOMOVE and SWP_NOSIZE keep its place and size.
  SetWindowPos(GetApplication()->Handle(), ViewTopMost->Checked() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void TMainForm::OptionCountResetExecute() {
  // The counter starts at StartIndex, and SkipExistingIndex runs before the spin edit shows it.
  IndexCounter = Settings.Capture.StartIndex;
  SkipExistingIndex();
  SpinEdit1.SetValue(IndexCounter);
}

// Editing the spin edit sets the counter directly.
void TMainForm::SpinEdit1Change() { IndexCounter = SpinEdit1.Value(); }

void TMainForm::OptionSamePictureExecute() { SetSkipSamePicture(Settings.Capture, !Settings.Capture.SkipSamePicture); }

void TMainForm::HelpHelpExecute() { GetApplication()->HelpCommand(HELP_FINDER, 0); }

void TMainForm::HelpAboutExecute() {
  // Made on first use and kept for later calls, as is SPIInfoForm below.
  if (!AboutBox) AboutBox = new TAboutBox(nullptr);
  AboutBox->Show();
}

void TMainForm::HelpSPIInfoExecute() {
  if (!SPIInfoForm) SPIInfoForm = new TSPIInfoForm(nullptr);
  SPIInfoForm->Show();
  SPIInfoForm->BringToFront();
}

void TMainForm::OptionPrintExecute() { ShowPrintOptions(this, Settings.Format); }

void TMainForm::T1Click() {
  for (size_t i = 0; i < ToolBarItems.size(); ++i) ToolBarItems[i]->SetChecked(ToolBars[i].Visible());
}

void TMainForm::PopupMenu4Popup() {
  for (size_t i = 0; i < ToolBarPopupItems.size(); ++i) ToolBarPopupItems[i]->SetChecked(ToolBars[i].Visible());
}

void TMainForm::R1Click() { GetApplication()->Restore(); }

void TMainForm::PopupMenu3Popup() { R1->SetEnabled(IsIconic(GetApplication()->Handle()) != FALSE); }

void TMainForm::O3Click() {
  // Tick the item of the displayed entry's zoom, or "any".
  int s = DisplayedIndex >= 0 ? Store[DisplayedIndex].Scale : 0;
  bool found = false;
  for (size_t k = 0; k < ZoomItemsPicture.size(); ++k) {
    bool on = kZoomSteps[k] == s;
    ZoomItemsPicture[k]->SetChecked(on);
    found = found || on;
  }
  ZoomAnyPicture->SetChecked(!found);
}

void TMainForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_HOTKEY:
      // The hot-key id is the index of the capture item to click; an id past the end of the list
      // is ignored.
      if (m.WParam < CaptureItems.size()) CaptureItems[m.WParam]->Click();
      m.Result = 0;
      return;
    case WM_QUERYENDSESSION:
      // Save now, but keep the hot keys: another program may still cancel the log-off.
      Exiting = true;
      SaveSettingsOnExit();
      m.Result = 1;
      return;
    case WM_ENDSESSION:
      // A non-zero wParam means the session is really ending.
      if (m.WParam) {
        UnregisterCaptureHotKeys();
      } else {
        Exiting = false;  // the log-off was cancelled: run on as before
      }
      m.Result = 0;
      return;
    default: break;
  }
  TForm::WndProc(m);
}
