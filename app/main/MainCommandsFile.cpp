// The main window's file commands on the image store: save, save as, save to
// a chosen folder, open files, open the save folder, print, print preview and
// printer setup.
#include <windows.h>
#include <shellapi.h>

#include <cwctype>

#include "app/print/DwPrinters.h"
#include "app/main/Main.h"
#include "app/print/PagesDlg.h"
#include "app/print/PrintFunc.h"
#include "app/print/PrintPreview.h"
#include "app/settings/Settings.h"
#include "import/dialogs/OpenImageDialog.h"
#include "import/dialogs/SavePictureDialog.h"
#include "lib/ui/Application.h"
#include "lib/ui/Dialogs.h"

namespace {
using rvfmt::WithSeparator;

std::wstring ExtensionOf(uint8_t format) {
  return std::wstring(L".") + GraphicExtensions[format < kSaveFormatCount ? format : 0];
}

std::wstring FileNameFor(const std::wstring& dir, const std::wstring& name, uint8_t format) {
  return rvfmt::SaveFileName(dir, name, format);
}

// The save dialog's filter: one line per save format, in format order.
const std::wstring& SaveFilter() {
  static const std::wstring filter =
      L"BMP ファイル (*.bmp)|*.bmp|JPEG ファイル (*.jpg)|*.jpg|PNG ファイル (*.png)|*.png|"
      L"MAG ファイル (*.mag)|*.mag|RLE ファイル (*.rle)|*.rle|GIF ファイル (*.gif)|*.gif|"
      L"TIFF ファイル (*.tif)|*.tif|JPEG 2000 ファイル (*.jp2)|*.jp2|PCX ファイル (*.pcx)|*.pcx";
  return filter;
}

std::vector<int> SelectedIndices(TListView& list, const TImageStore& store) {
  std::vector<int> out;
  for (int i = 0; i < list.Count() && i < store.Count(); ++i)
    if (list.Item(i)->Selected()) out.push_back(i);
  return out;
}

// The main window's list and store as the print preview sees them.
class TMainPreviewHost : public TPrintPreviewHost {
 public:
  explicit TMainPreviewHost(TMainForm& form) : form_(form) {}
  int SelectedCount() override { return form_.ImageListLView.SelCount(); }
  int SelectedItem(int n) override {
    TListView& list = form_.ImageListLView;
    for (int i = 0; i < list.Count(); ++i)
      if (list.Item(i)->Selected() && n-- == 0) return i;
    return -1;
  }
  TGraphic& Picture(int index) override { return form_.EntryPicture(index); }
  int32_t Scale(int index) override { return form_.EntryScale(index); }
  void SetScale(int index, int32_t scale) override { form_.SetEntryScale(index, scale); }
  std::wstring Name(int index) override { return form_.EntryName(index); }
  void UpdateImage(int index) override { form_.UpdateImage(index); }

 private:
  TMainForm& form_;
};
}  // namespace

void TMainForm::FileSaveExecute() {
  for (int i : SelectedIndices(ImageListLView, Store)) {
    SaveImageFile(i, Store[i].SaveFormat, FileNameFor(Settings.Format.SaveDir, Store[i].Name, Store[i].SaveFormat),
                  Settings.Format);
  }
}

void TMainForm::FileSaveAsExecute() {
  for (int i : SelectedIndices(ImageListLView, Store)) {
    TPicData& p = Store[i];
    const uint8_t format = p.SaveFormat < kSaveFormatCount ? p.SaveFormat : 0;
    TVqSavePictureDialog dlg;
    dlg.Title = L"イメージの保存";
    dlg.DefaultExt = L"BMP";
    dlg.Filter = SaveFilter();
    dlg.FilterIndex = format + 1;
    dlg.FileName = p.Name + ExtensionOf(format);
    if (!Settings.App.SaveAsNoCareDir) dlg.FileName = WithSeparator(Settings.Format.SaveDir) + dlg.FileName;
    if (!dlg.Execute()) return;  // Cancel ends the whole command
    int chosen = dlg.FilterIndex - 1;
    if (chosen < 0 || chosen >= kSaveFormatCount) chosen = format;
    std::wstring path = dlg.FileName;
    std::wstring folder = rvfmt::FolderPart(path);
    std::wstring name = path.substr(folder.size());
    // The entry takes the chosen name without its extension (a typed "shot.jpg"
    // with the BMP type is the entry "shot" and the file "shot.bmp").
    const std::wstring ext = ExtensionOf(static_cast<uint8_t>(chosen));
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    if (name.empty()) return;
    // The entry takes the new name and format once its file is written: a
    // save that fails changes nothing of it.
    if (!SaveImageFile(i, static_cast<TSaveFormat>(chosen), folder + name + ext, Settings.Format)) continue;
    p.Name = name;
    p.SaveFormat = static_cast<uint8_t>(chosen);
    UpdateImage(i);
  }
}

void TMainForm::FileSaveDirExecute() {
  std::vector<int> sel = SelectedIndices(ImageListLView, Store);
  if (sel.empty()) return;
  std::wstring dir = Settings.Format.SaveDir;
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  if (!SelectDirectory(L"保存するディレクトリを選択してください", dir)) return;
  for (int i : sel)
    SaveImageFile(i, Store[i].SaveFormat, FileNameFor(dir, Store[i].Name, Store[i].SaveFormat), Settings.Format);
}

TOpenImageDialog& TMainForm::OpenImageDialog1() {
  if (!openImageDialog_) openImageDialog_ = std::make_unique<TOpenImageDialog>();
  return *openImageDialog_;
}

bool TMainForm::RunOpenImageDialog() {
  TOpenImageDialog& dlg = OpenImageDialog1();
  dlg.Title = L"画像の読み込み";
  dlg.Filter = OpenImageFilter.empty() ? BuiltInOpenFilter() : OpenImageFilter;
  dlg.FileName.clear();
  dlg.MultiSelect = true;
  dlg.TakeTurns = true;
  dlg.OnHelpClick = [](TOpenImageDialog&) { GetApplication()->HelpContext(28); };
  // Files picked in the catalog close the dialog as cancelled; they count as chosen.
  return dlg.Execute() || dlg.Catalog;
}

void TMainForm::FileOpenExecute() {
  if (!RunOpenImageDialog()) return;
  for (const auto& f : OpenImageDialog1().Files) {
    if (Store.Count() >= kMaxImages) continue;
    LoadImageFile(f, Settings.Format);
  }
}

std::wstring FolderForShell(const std::wstring& dir) {
  std::wstring d = dir;
  while (d.size() > 1 && (d.back() == L'\\' || d.back() == L'/')) d.pop_back();
  if (d.size() == 2 && d[1] == L':') d += L"\\.";  // "C:" alone is the drive's current folder
  return d;
}

void TMainForm::FileOpenDirExecute() {
  const std::wstring folder = FolderForShell(Settings.Format.SaveDir);
  ShellExecuteW(Handle(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TMainForm::FilePrintExecute() {
  std::vector<int> sel = SelectedIndices(ImageListLView, Store);
  if (sel.empty()) return;
  if (!HasPrinters()) {
    ShowMessage(kNoPrinterMessage);
    return;
  }
  PrintPages(L" - Ravelin", static_cast<int>(sel.size()), [&](int page) {
    TPicData& p = Store[sel[static_cast<size_t>(page)]];
    PrintImage(*p.Image, p.Scale, Settings.Format);
  });
}

void TMainForm::FilePreviewExecute() {
  if (!HasPrinters()) {
    ShowMessage(kNoPrinterMessage);
    return;
  }
  if (ImageListLView.SelCount() == 0) return;
  TMainPreviewHost host(*this);
  auto form = std::make_unique<TPreviewFrm>(this, host, Settings.Format);
  form->ShowPrintOptions = [this] { ShowPrintOptions(this, Settings.Format); };
  PreviewFrm = form.get();
  form->ShowModal();
  PreviewFrm = nullptr;
}

void TMainForm::R2Click() {
  if (!HasPrinters()) {
    ShowMessage(kNoPrinterMessage);
    return;
  }
  TDwPrinterSetupDialog dlg;
  dlg.Execute();
}
