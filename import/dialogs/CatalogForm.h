// The folder catalog: one folder as a grid of 70 x 70 thumbnails, folders
// first; double click previews a file or enters a folder; the selected files
// can be picked (OK) or dragged out to other programs. While thumbnails are
// built a small progress window offers Stop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/dialogs/Thumbnails.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

// One entry of a folder listing.
struct TFileRecord {
  std::wstring Name;
  bool Directory = false;
  FILETIME Time{};
  unsigned long long Size = 0;
  DWORD Attributes = 0;
};

// Names by every mask of Masks (";"-separated) in Folder, all attributes.
void ListFiles(const std::wstring& folder, const std::wstring& masks, std::vector<TFileRecord>& list);
// Folders first, then the other entries, each group by name without regard to case.
void SortFileList(std::vector<TFileRecord>& list);

class TPictureProgressForm : public TForm {
 public:
  TPictureProgressForm();
  void SetImageSize(int w, int h);
  TImage Image1;
  TLabel PrevFileName, NowFileName;
  TProgressBar TotalProgressBar, NowProgressBar;
  TButton StopButton;
  bool Stopped = false;
};

// The catalog's list: double click, the start of a drag and caption editing
// come as notifications.
class TCatalogList : public TListView {
 public:
  std::function<void()> OnOpen, OnBeginDrag;
  // Whether item Index may get a new caption; whether Name is taken as its
  // new caption (false keeps the old one).
  std::function<bool(int index)> OnCanEdit;
  std::function<bool(int index, const std::wstring& name)> OnEdited;

 protected:
  bool CNNotify(NMHDR* hdr, LRESULT& result) override;
};

class TCatalogForm : public TForm {
 public:
  explicit TCatalogForm(TForm* owner = nullptr);
  ~TCatalogForm() override;
  // Shows Folder modally; true after OK with the selection in SelectedFiles.
  bool Execute(const std::wstring& folder);
  void SetDirectory(const std::wstring& folder);
  void Refresh();
  void CollectSelected();

  std::unique_ptr<TCatalogList> ImageCatalog;
  TImageList LImageList;
  TPanel BottomPanel;
  TButton OKButton, CancelButton;
  std::vector<std::wstring> SelectedFiles;
  std::wstring Directory;
  // The progress window while thumbnails are built (else null).
  TPictureProgressForm* Progress = nullptr;

  // The full paths of the selected items in index order.
  std::vector<std::wstring> SelectedPaths() const;
  // The real name of each item (its caption may be edited; the file keeps its name).
  std::vector<TFileRecord> Entries;
  // Whether each item shows the file's picture (false: the folder or file symbol).
  std::vector<bool> EntryShown;
  // Full-size views opened by double click: they close with the catalog.
  TOwnedPreviews Previews;

 protected:
  void WndProc(TMessage& m) override;

 private:
  void BuildThumbnails(const std::vector<TFileRecord>& list);
  void OpenItem();
  bool oleStarted_ = false;
};
