#include "app/tools/ConvForm.h"

#include <windows.h>

#include <algorithm>

#include "app/settings/DialogLayout.h"
#include "app/main/Main.h"
#include "lib/rtl/Folders.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"

TConvForm* ConvForm = nullptr;

namespace {
// A path delimiter. A colon is none: "C:" names the current folder of drive C,
// and "C:" + a name a file there, so an output folder "C:" needs its backslash.
bool IsDelimiter(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring FileNamePart(const std::wstring& path) { return path.substr(rvfmt::FolderPart(path).size()); }
}  // namespace

void TMainForm::FileConvertExecute() {
  if (!ConvForm) ConvForm = new TConvForm(nullptr, Settings.Format);
  ConvForm->Show();
  ConvForm->BringToFront();
}

TConvForm::TConvForm(TForm* owner, const TFormatOptions& fmt) : TForm(owner, L"TConvForm"), DropDst1(this), fmt_(fmt) {
  SetCaption(L"画像コンバータ");
  AppWindow = true;
  BorderStyle = TFormBorderStyle::bsSingle;
  BorderIcons = biSystemMenu | biMinimize;
  Position = TPosition::poScreenCenter;
  SetClientSize(560, 400);

  GroupBox1.SetCaption(L"入力ファイル");
  Place(GroupBox1, this, 8, 4, 340, 250);
  ListBox1.MultiSelect = true;
  Place(ListBox1, &GroupBox1, 10, 18, 320, 222);
  ListBox1.OnClick = [this](TObject*) { ListBox1Click(); };

  A1 = PopupMenu1.Items.Add(L"追加(&A)");
  A1->SetShortCut(VK_INSERT);
  A1->OnClick = [this](TObject*) { A1Click(); };
  Delete1 = PopupMenu1.Items.Add(L"除外(&D)");
  Delete1->SetShortCut(VK_DELETE);
  Delete1->OnClick = [this](TObject*) { Delete1Click(); };
  PopupMenu1.Items.AddSeparator();
  N2 = PopupMenu1.Items.Add(L"全選択");
  N2->SetShortCut(VK_HOME);
  N2->OnClick = [this](TObject*) { SelectAll(true); };
  N3 = PopupMenu1.Items.Add(L"全解除");
  N3->SetShortCut(VK_END);
  N3->OnClick = [this](TObject*) { SelectAll(false); };
  ListBox1.PopupMenu = &PopupMenu1;

  GroupBox4.SetCaption(L"プレビュー");
  Place(GroupBox4, this, 356, 4, 196, 170);
  Place(Image1, &GroupBox4, 10, 18, 176, 142);
  Image1.SetVisible(false);

  GroupBox2.SetCaption(L"出力フォーマット");
  Place(GroupBox2, this, 356, 180, 196, 52);
  Place(ComboBox1, &GroupBox2, 10, 20, 176, 200);
  ComboBox1.SetItems(SaveFormatList());

  GroupBox3.SetCaption(L"出力ディレクトリ");
  Place(GroupBox3, this, 8, 258, 544, 74);
  Place(Edit1, &GroupBox3, 10, 18, 446, 22);
  Button4.SetCaption(L"参照");
  Place(Button4, &GroupBox3, 462, 17, 72, 24);
  Button4.OnClick = [this](TObject*) { Button4Click(); };
  PlaceCheck(CheckBox1, &GroupBox3, L"入力ファイルと同一ディレクトリに出力する", 10, 46, 320);
  CheckBox1.OnClick = [this](TObject*) { CheckBox1Click(); };

  PlaceCheck(CheckBox3, this, L"上書きの確認を行う", 360, 240, 190);

  Button1.SetCaption(L"実行");
  Button2.SetCaption(L"キャンセル");
  Button3.SetCaption(L"ヘルプ");
  TButton* buttons[] = {&Button1, &Button2, &Button3};
  for (int i = 0; i < 3; ++i) Place(*buttons[i], this, 316 + i * 80, 340, 75, 25);
  Button1.OnClick = [this](TObject*) { Button1Click(); };
  Button2.OnClick = [this](TObject*) { Close(); };
  Button3.OnClick = [](TObject*) { GetApplication()->HelpContext(33); };

  StatusBar1.AddPanel(50);
  StatusBar1.SetParent(this);
  StatusBar1.SetAlign(TAlign::alBottom);

  DropDst1.SetControl(&GroupBox1);
  DropDst1.OnFileDrop = [this](TObject*, const std::vector<std::wstring>& files, int, int) { DropFiles(files); };
  DropDst1.Loaded();

  // Create: the save folder and the default save format.
  Edit1.SetText(fmt_.SaveDir);
  ComboBox1.SetItemIndex(fmt_.SaveDefault < kSaveFormatCount ? fmt_.SaveDefault : 0);

  OnClose = [this](TObject*, TCloseAction& action) {
    action = TCloseAction::caFree;
    if (ConvForm == this) ConvForm = nullptr;
  };
}

TConvForm::~TConvForm() {
  if (ConvForm == this) ConvForm = nullptr;
}

void TConvForm::DropFiles(const std::vector<std::wstring>& files) {
  ListBox1.BeginUpdate();
  for (const std::wstring& f : files) AddPath(f);
  ListBox1.EndUpdate();
}

void TConvForm::AddPath(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (a & FILE_ATTRIBUTE_DIRECTORY)
    AddFolder(path);
  else
    ListBox1.Add(path);
}

void TConvForm::AddFolder(const std::wstring& folder) {
  std::wstring dir = folder;
  if (!dir.empty() && !IsDelimiter(dir.back())) dir += L'\\';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((dir + L"*.*").c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    // A junction or symbolic link to a folder can lead back up the tree: not followed.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      AddFolder(dir + name);
    else
      ListBox1.Add(dir + name);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

bool TConvForm::SaveConverted(TGraphic& graphic, TSaveFormat format, const std::wstring& path) {
  StatusBar1.SetPanelText(0, L"\"" + FileNamePart(path) + L"\"を保存しています...");
  StatusBar1.Update();
  bool ok = false;
  try {
    // Not quiet: a save the hub refuses (a folder it cannot make) is reported
    // by the hub itself; a writer's error goes on to the caller.
    ok = SaveGraphicToFile(format, path, graphic, fmt_, false, TProgressEvent());
  } catch (...) {
    StatusBar1.SetPanelText(0, L"");
    throw;
  }
  StatusBar1.SetPanelText(0, L"");
  return ok;
}

void TConvForm::Button1Click() {
  if (ListBox1.Count() == 0) return;
  std::wstring out = Edit1.Text();
  if (out.empty() || !IsDelimiter(out.back())) out += L'\\';
  Edit1.SetText(out);
  if (!CheckBox1.Checked() && !rtl::ForceDirectories(out)) {
    ShowMessage(L"ディレクトリの作成に失敗しました");
    return;
  }
  const int index = ComboBox1.ItemIndex();
  const TSaveFormat format = static_cast<TSaveFormat>(index >= 0 && index < kSaveFormatCount ? index : 0);
  int failures = 0;
  int i = 0;
  while (i < ListBox1.Count()) {
    const std::wstring source = ListBox1.Item(i);
    // Loaded as the bitmap every writer takes, with no copy into a DIB and back.
    std::unique_ptr<TBitmap> picture = LoadBitmapFromFile(source);
    if (picture) {
      const std::wstring name =
          rvfmt::ChangeFileExt(FileNamePart(source), std::wstring(L".") + GraphicExtensions[format]);
      const std::wstring target = (CheckBox1.Checked() ? rvfmt::FolderPart(source) : out) + name;
      bool save = true;
      if (CheckBox3.Checked() && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        save = MessageDlg(target + L"はすでに存在します。上書きしますか？", TMsgDlgType::mtConfirmation,
                          mbOK | mbCancel) == IDOK;
      // Saved, skipped, or refused by the hub with its own message: the line
      // leaves the list. A writer's error ends the run here and reaches the
      // application's error display; that line and the later ones stay.
      if (save) SaveConverted(*picture, format, target);
      picture.reset();
      ListBox1.Delete(i);
    } else {
      // Only files that no picture class reads are counted.
      ++failures;
      ++i;
    }
    Update();
  }
  MessageBeep(MB_OK);
  StatusBar1.SetPanelText(0, L"[コンバート終了] 読み込み不可ファイル：" + std::to_wstring(failures) + L"\r\n");
}

void TConvForm::A1Click() {
  // The main window's open-image dialog; its names are listed as they are
  // (folders are not searched).
  if (!MainForm || !MainForm->RunOpenImageDialog()) return;
  ListBox1.BeginUpdate();
  for (const std::wstring& f : MainForm->OpenImageDialog1().Files) ListBox1.Add(f);
  ListBox1.EndUpdate();
}

void TConvForm::Delete1Click() {
  Image1.SetVisible(false);
  ListBox1.BeginUpdate();
  for (int i = ListBox1.Count() - 1; i >= 0; --i)
    if (ListBox1.Selected(i)) ListBox1.Delete(i);
  ListBox1.EndUpdate();
}

void TConvForm::SelectAll(bool select) {
  for (int i = 0; i < ListBox1.Count(); ++i) ListBox1.SetSelected(i, select);
}

void TConvForm::ListBox1Click() {
  int first = -1;
  for (int i = 0; i < ListBox1.Count() && first < 0; ++i)
    if (ListBox1.Selected(i)) first = i;
  if (first < 0) {
    Image1.SetVisible(false);
    return;
  }
  std::unique_ptr<TDwDIB> picture;
  try {
    picture = ReadPictureFile<TDwDIB>(ListBox1.Item(first), TProgressEvent());
  } catch (...) {
    return;
  }
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return;
  const int w = Image1.Width(), h = Image1.Height();
  TBitmap& bmp = Image1.Picture().Bitmap();
  bmp.SetSize(w, h);
  bmp.Canvas().Brush.SetColor(clBtnFace);
  bmp.Canvas().FillRect(RECT{0, 0, w, h});
  // As large as fits, aspect ratio kept, centred along the other axis.
  const int64_t pw = picture->Width(), ph = picture->Height();
  RECT r;
  if (pw * h > ph * w) {
    const int dh = static_cast<int>(ph * w / pw);
    r = RECT{0, (h - dh) / 2, w, (h - dh) / 2 + dh};
  } else {
    const int dw = static_cast<int>(pw * h / ph);
    r = RECT{(w - dw) / 2, 0, (w - dw) / 2 + dw, h};
  }
  bmp.Canvas().StretchDraw(r, *picture);
  Image1.SetVisible(true);
  Image1.Invalidate();
}

void TConvForm::CheckBox1Click() {
  Edit1.SetEnabled(!CheckBox1.Checked());
  Button4.SetEnabled(!CheckBox1.Checked());
}

void TConvForm::Button4Click() {
  std::wstring dir = Edit1.Text();
  if (SelectDirectory(L"出力ディレクトリの選択", dir)) Edit1.SetText(dir);
}
