/*
 * Builds and runs the modal folder catalog. Execute posts a refresh message, so Refresh runs
 * inside the modal loop. Refresh lists and sorts the folder and hands the entries to
 * BuildThumbnails. That method fills the image list and the list view entry by entry while a
 * progress window runs, and the catalog window is disabled until it ends. Entries and EntryShown
 * grow alongside the list items. Selection, drag, caption editing and OpenItem all look up the
 * file's real name in Entries by the item's index.
 */
#include "import/dialogs/CatalogForm.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "import/dialogs/DialogText.h"
#include "import/dialogs/FileDrag.h"
#include "import/dialogs/Thumbnails.h"
#include "lib/ui/Application.h"

// Made by cmake/MakeToolIcons.cmake: the folder and file pictures, 70 x 70 grey levels each.
extern const uint8_t kCatalogSymbolPixels[];

namespace {
constexpr int kThumb = 70;
// Posted by Execute before ShowModal, so the folder is read from within the modal loop once the
// form is running.
constexpr UINT kRefreshMessage = WM_APP + 0x105;

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool IsIconName(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  // The last dot decides, in any case. "A.ICO" matches, but "a.ico.bak" and "ico" do not.
  return dot != std::wstring::npos && Lower(name.substr(dot)) == L".ico";
}

// A file named as an icon that the icon reader refused is tried as a bitmap
// (some programs write plain bitmaps under that name).
bool LoadAsBitmap(TPicture& picture, const std::wstring& path) {
  try {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    stream.SetPosition(0);
    picture.Bitmap().LoadFromStream(stream);
    return true;
  } catch (...) {
    return false;
  }
}

// Turns a drawing failure into false, so it can sit in the chain of tests used when an icon name
// falls back to a bitmap.
bool DrawShown(TBitmap& thumbnail, TPicture& picture, RECT& r) {
  try {
    DrawThumbnail(thumbnail, picture, r);
    return true;
  } catch (...) {
    return false;
  }
}

// The 70 x 70 one-bit pictures of a folder and of a file that cannot be shown,
// made at build time from icons (kCatalogSymbolPixels: grey levels, top row first).
std::unique_ptr<TBitmap> MakeSymbol(bool folder) {
  // Built at 24 bits so each grey can be written as three equal bytes, then converted to one bit.
  // The symbol data holds the folder plane first and the file plane right after it, 70 x 70 bytes
  // each.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(kThumb, kThumb);
  const uint8_t* grey = kCatalogSymbolPixels + (folder ? 0 : kThumb * kThumb);
  for (int y = 0; y < kThumb; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < kThumb; ++x) std::memset(row + x * 3, grey[y * kThumb + x], 3);
  }
  b->SetPixelFormat(TPixelFormat::pf1bit);
  return b;
}
}  // namespace

void ListFiles(const std::wstring& folder, const std::wstring& masks, std::vector<TFileRecord>& list) {
  const std::wstring dir = picdlg::NormalizeDirPath(folder);
  // Each mask is searched separately, so a file that matches two masks is listed twice; a mask
  // that finds nothing is skipped.
  for (const auto& mask : picdlg::SplitString(masks, L";")) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + mask).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      TFileRecord r;
      r.Name = fd.cFileName;
      r.Attributes = fd.dwFileAttributes;
      r.Directory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      r.Time = fd.ftLastWriteTime;
      // The two 32-bit halves make one size; for example, high 1 and low 0 give 4294967296.
      r.Size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      list.push_back(std::move(r));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
}

void SortFileList(std::vector<TFileRecord>& list) {
  // The sort is stable, so names that are equal apart from case keep their listing order.
  std::stable_sort(list.begin(), list.end(), [](const TFileRecord& a, const TFileRecord& b) {
    // When exactly one side is a folder, that side sorts first.
    if (a.Directory != b.Directory) return a.Directory;
    return Lower(a.Name) < Lower(b.Name);
  });
}

TPictureProgressForm::TPictureProgressForm() : TForm(nullptr, L"TPictureProgressForm") {
  SetCaption(L"Progress...");
  BorderIcons = 0;
  BorderStyle = TFormBorderStyle::bsDialog;
  FormStyle = TFormStyle::fsStayOnTop;
  Position = TPosition::poScreenCenter;
  Image1.SetParent(this);
  PrevFileName.SetParent(this);
  PrevFileName.Alignment = TAlignment::taCenter;
  NowFileName.SetParent(this);
  NowFileName.Alignment = TAlignment::taCenter;
  TotalProgressBar.SetParent(this);
  NowProgressBar.SetParent(this);
  StopButton.SetParent(this);
  StopButton.SetCaption(L"Stop");
  StopButton.OnClick = [this](TObject*) { Stopped = true; };
  // caFree makes Close destroy the window; the catalog therefore never deletes it and clears
  // Progress before calling Close.
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
}

void TPictureProgressForm::SetImageSize(int w, int h) {
  // For the 70 x 70 thumbnail, the form is 150 wide with controls 110 wide at x 20. The tops run
  // 24, 102, 134, 158, 180 and 202, and the client height is 259.
  const int formW = w + 80, inner = w + 40, x = (formW - inner) / 2;
  Image1.SetBounds((formW - w) / 2, 24, w, h);
  PrevFileName.SetBounds(x, 24 + h + 8, inner, 16);
  NowFileName.SetBounds(x, PrevFileName.Top() + 16 + 16, inner, 16);
  // The file's own progress right under its name; the progress over the
  // whole folder below it.
  NowProgressBar.SetBounds(x, NowFileName.Top() + 16 + 8, inner, 14);
  TotalProgressBar.SetBounds(x, NowProgressBar.Top() + 14 + 8, inner, 14);
  StopButton.SetBounds((formW - 75) / 2, TotalProgressBar.Top() + 14 + 8, 75, 25);
  SetClientSize(formW, StopButton.Top() + 25 + 32);
}

bool TCatalogList::CNNotify(NMHDR* hdr, LRESULT& result) {
  if (hdr->code == NM_DBLCLK && OnOpen) {
    OnOpen();
    return true;
  }
  if (hdr->code == LVN_BEGINDRAG && OnBeginDrag) {
    OnBeginDrag();
    return true;
  }
  if (hdr->code == LVN_BEGINLABELEDITW) {
    const auto* d = reinterpret_cast<NMLVDISPINFOW*>(hdr);
    // For this notification, TRUE forbids editing and FALSE allows it.
    result = OnCanEdit && OnCanEdit(d->item.iItem) ? FALSE : TRUE;
    return true;
  }
  if (hdr->code == LVN_ENDLABELEDITW) {
    const auto* d = reinterpret_cast<NMLVDISPINFOW*>(hdr);
    result = FALSE;
    // A null text means the edit was cancelled; FALSE keeps the old caption.
    if (!d->item.pszText || d->item.iItem < 0 || d->item.iItem >= Count()) return true;  // cancelled
    const std::wstring name = d->item.pszText;
    if (OnEdited && OnEdited(d->item.iItem, name)) {
      Item(d->item.iItem)->SetCaption(name);
      // TRUE tells the list to take the new text; the caption is also set here.
      result = TRUE;
    }
    return true;
  }
  return TListView::CNNotify(hdr, result);
}

TCatalogForm::TCatalogForm(TForm* owner)
    : TForm(owner, L"TCatalogForm"), ImageCatalog(std::make_unique<TCatalogList>()), LImageList(kThumb, kThumb, 64) {
  // The result is remembered so that the destructor undoes OleInitialize only when it succeeded;
  // dragging files out runs through OLE.
  oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
  SetCaption(L"Catalog");
  Position = TPosition::poScreenCenter;
  SetBounds(0, 0, 640, 480);
  BottomPanel.SetParent(this);
  BottomPanel.SetAlign(TAlign::alBottom);
  BottomPanel.SetHeight(41);
  OKButton.SetParent(&BottomPanel);
  OKButton.SetCaption(L"OK");
  OKButton.ModalResult = mrOk;
  CancelButton.SetParent(&BottomPanel);
  CancelButton.SetCaption(L"キャンセル");
  CancelButton.ModalResult = mrCancel;
  BottomPanel.OnResize = [this](TObject*) {
    const int w = BottomPanel.Width();
    CancelButton.SetBounds(w - 85, 8, 75, 25);
    OKButton.SetBounds(w - 170, 8, 75, 25);
  };
  SetDefaultButton(&OKButton);
  SetCancelButton(&CancelButton);
  TCatalogList& list = *ImageCatalog;
  list.SetParent(this);
  list.SetAlign(TAlign::alClient);
  list.SetViewStyle(TViewStyle::vsIcon);
  list.GridLines = false;
  list.SetLargeImages(&LImageList);
  list.ReadOnly = false;
  list.OnCanEdit = [this](int index) {
    // No renaming while thumbnails are built or for the "." and ".." entries.
    if (Progress || index < 0 || static_cast<size_t>(index) >= Entries.size()) return false;
    const std::wstring& name = Entries[static_cast<size_t>(index)].Name;
    return name != L"." && name != L"..";
  };
  // A new caption only changes the list: the file keeps its name, and
  // selections and drags go on using that name (Entries).
  list.OnEdited = [this](int index, const std::wstring&) {
    return index >= 0 && static_cast<size_t>(index) < Entries.size();
  };
  list.OnOpen = [this] { OpenItem(); };
  list.OnBeginDrag = [this] {
    std::vector<std::wstring> paths = SelectedPaths();
    if (!paths.empty()) DragFilesOut(paths);
  };
}

TCatalogForm::~TCatalogForm() {
  // A progress window still open when the catalog goes away is released with it.
  if (Progress) Progress->Release();
  if (oleStarted_) OleUninitialize();
}

bool TCatalogForm::Execute(const std::wstring& folder) {
  SetDirectory(folder);
  // Cleared here because CollectSelected only appends.
  SelectedFiles.clear();
  PostMessageW(Handle(), kRefreshMessage, 0, 0);
  if (ShowModal() != mrOk) return false;
  CollectSelected();
  return true;
}

void TCatalogForm::SetDirectory(const std::wstring& folder) { Directory = picdlg::NormalizeDirPath(folder); }

void TCatalogForm::Refresh() {
  std::vector<TFileRecord> list;
  ListFiles(Directory, L"*.*", list);
  SortFileList(list);
  // Folders sort first and "." sorts before "..", so "." can only be at the front. ".." stays so
  // that the user can go up a level.
  if (!list.empty() && list.front().Name == L".") list.erase(list.begin());
  BuildThumbnails(list);
}

std::vector<std::wstring> TCatalogForm::SelectedPaths() const {
  std::vector<std::wstring> out;
  for (int i = 0; i < ImageCatalog->Count(); ++i)
    if (ImageCatalog->Item(i)->Selected() && static_cast<size_t>(i) < Entries.size())
      out.push_back(Directory + Entries[static_cast<size_t>(i)].Name);
  return out;
}

void TCatalogForm::CollectSelected() {
  for (auto& p : SelectedPaths()) SelectedFiles.push_back(p);
}

void TCatalogForm::BuildThumbnails(const std::vector<TFileRecord>& list) {
  ImageCatalog->Clear();
  LImageList.Clear();
  Entries.clear();
  EntryShown.clear();
  if (list.empty()) return;
  // The window frees itself on Close (caFree). Progress marks the build in progress, which blocks
  // caption editing.
  auto* progress = new TPictureProgressForm();
  Progress = progress;
  progress->SetImageSize(kThumb, kThumb);
  progress->Show();
  progress->TotalProgressBar.SetRange(0, static_cast<int>(list.size()));
  // The catalog is disabled because ProcessMessages runs inside the loop; otherwise clicks could
  // re-enter it or start a new build.
  EnableWindow(Handle(), FALSE);
  ImageCatalog->BeginUpdate();
  // Room for every entry at once (the list does not grow entry by entry);
  // after a Stop it is cut back to the entries built.
  if (!ImageList_SetImageCount(LImageList.Handle(), static_cast<UINT>(list.size())) ||
      ImageList_GetImageCount(LImageList.Handle()) != static_cast<int>(list.size())) {
    // The same undo steps as the catch below; without them the catalog would stay disabled.
    ImageCatalog->EndUpdate();
    EnableWindow(Handle(), TRUE);
    Progress = nullptr;
    progress->Close();
    throw EOutOfResources(L"Cannot make room in the image list");
  }
  // Static, so the two symbols are built once on the first call and kept.
  static const std::unique_ptr<TBitmap> dirBmp = MakeSymbol(true), fileBmp = MakeSymbol(false);
  try {
    TPicture picture;
    // A reader reports progress row by row; the bar follows at most every
    // 40 ms, as repainting it costs more than reading a small picture.
    DWORD lastFileProgress = GetTickCount() - 1000;
    picture.OnProgress = [progress, &lastFileProgress](TObject*, TProgressStage stage, int percent, bool, const RECT&,
                                                       const std::wstring&) {
      const DWORD tick = GetTickCount();
      if (tick - lastFileProgress < 40) return;
      lastFileProgress = tick;
      progress->NowProgressBar.SetPosition(stage == TProgressStage::psStarting ? 0 : percent);
    };
    TBitmap thumbnail;
    thumbnail.SetPixelFormat(TPixelFormat::pf24bit);
    thumbnail.SetSize(kThumb, kThumb);
    HDC screen = GetDC(nullptr);
    HDC maskDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(kThumb, kThumb, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDC, mask);
    // The image list reads bitmaps that no DC holds: the thumbnail is copied
    // into a bitmap of its own, released before each add.
    HDC copyDC = CreateCompatibleDC(maskDC);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = kThumb;
    bi.bmiHeader.biHeight = kThumb;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* copyBits = nullptr;
    HBITMAP copy = CreateDIBSection(copyDC, &bi, DIB_RGB_COLORS, &copyBits, nullptr, 0);
    HGDIOBJ oldCopy = SelectObject(copyDC, copy);
    // Declared before the null check below, so whatever was created is released on every path,
    // including a throw.
    struct Cleanup {
      HDC dc, copyDC;
      HBITMAP bmp, copy;
      HGDIOBJ old, oldCopy;
      ~Cleanup() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        SelectObject(copyDC, oldCopy);
        DeleteObject(copy);
        DeleteDC(copyDC);
      }
    } cleanup{maskDC, copyDC, mask, copy, oldMask, oldCopy};
    if (!mask || !copy) throw EOutOfResources(L"Cannot make thumbnail bitmaps");
    DWORD lastShown = GetTickCount() - 1000;
    for (size_t i = 0; i < list.size(); ++i) {
      // Lets the progress window paint and a Stop click arrive before each entry.
      GetApplication()->ProcessMessages();
      const TFileRecord& entry = list[i];
      bool shown = false;
      RECT r{};
      if (entry.Directory) {
        picture.SetGraphic(dirBmp.get());
      } else {
        // Any failure to read or draw one file shows the file symbol; the
        // building goes on with the next entry.
        const std::wstring path = Directory + entry.Name;
        try {
          LoadPictureFile(picture, path);
          DrawThumbnail(thumbnail, picture, r);
          shown = true;
        } catch (...) {
          shown = IsIconName(entry.Name) && LoadAsBitmap(picture, path) && DrawShown(thumbnail, picture, r);
          if (!shown) picture.SetGraphic(fileBmp.get());
        }
      }
      // Folders and files that failed draw their symbol here; shown stays false for them.
      if (!shown) DrawThumbnail(thumbnail, picture, r);
      RECT all{0, 0, kThumb, kThumb};
      // In the mask, white is transparent. The drawn rectangle r, widened by 3 pixels on each
      // side, is painted black and so stays opaque.
      FillRect(maskDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      RECT opaque{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
      FillRect(maskDC, &opaque, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      BitBlt(copyDC, 0, 0, kThumb, kThumb, thumbnail.Canvas().Handle(), 0, 0, SRCCOPY);
      // Both bitmaps leave their DCs for the replace and go back right after it.
      SelectObject(maskDC, oldMask);
      SelectObject(copyDC, oldCopy);
      const int index = static_cast<int>(i);
      const BOOL added = ImageList_Replace(LImageList.Handle(), index, copy, mask);
      SelectObject(maskDC, mask);
      SelectObject(copyDC, copy);
      if (!added) throw EOutOfResources(L"Cannot add to image list");
      ImageCatalog->Add(entry.Name, index);
      Entries.push_back(entry);
      EntryShown.push_back(shown);
      GetApplication()->ProcessMessages();
      // Checked after the entry is added, so the entry being built when Stop is pressed is kept.
      if (progress->Stopped) break;
      // The progress window follows at most every 40 ms: repainting it for
      // every small file would cost more than the thumbnails themselves.
      const DWORD tick = GetTickCount();
      // The last entry always updates, so the bar ends full.
      if (tick - lastShown >= 40 || i + 1 == list.size()) {
        lastShown = tick;
        progress->TotalProgressBar.SetPosition(static_cast<int>(i) + 1);
        if (shown) {
          progress->Image1.Picture().Bitmap().Assign(&thumbnail);
          progress->Image1.Invalidate();
        }
        progress->PrevFileName.SetCaption(entry.Name);
        // The name of the next entry, or empty after the last one.
        progress->NowFileName.SetCaption(i + 1 < list.size() ? list[i + 1].Name : L"");
      }
    }
  } catch (...) {
    // Entries and items built so far stay; the window is re-enabled, the progress window closed
    // and the error passed on.
    ImageCatalog->EndUpdate();
    EnableWindow(Handle(), TRUE);
    Progress = nullptr;
    progress->Close();
    throw;
  }
  // Cuts the pre-sized image list back to the entries built, which matters after a Stop.
  ImageList_SetImageCount(LImageList.Handle(), static_cast<UINT>(Entries.size()));
  ImageCatalog->EndUpdate();
  EnableWindow(Handle(), TRUE);
  Progress = nullptr;
  progress->Close();
}

void TCatalogForm::OpenItem() {
  TListItem* sel = ImageCatalog->Selected();
  if (!sel) return;
  const int index = ImageCatalog->IndexOf(sel);
  if (index < 0 || static_cast<size_t>(index) >= Entries.size()) return;
  const std::wstring path = Directory + Entries[static_cast<size_t>(index)].Name;
  const DWORD attr = GetFileAttributesW(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return;
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    wchar_t full[MAX_PATH * 2];
    // Resolves ".." and similar, so "C:\a\b\.." becomes "C:\a". A zero result or one that does not
    // fit the buffer leaves the folder unchanged.
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return;
    SetDirectory(full);
    Refresh();
    return;
  }
  try {
    TPicture picture;
    LoadPictureFile(picture, path);
    // Previews created with this form as owner close with the catalog.
    Previews.Create(this)->ShowPicture(picture, path);
  } catch (...) {
    // A file that does not load is ignored.
  }
}

void TCatalogForm::WndProc(TMessage& m) {
  // Handled here and not passed on to the form's default handling.
  if (m.Msg == kRefreshMessage) {
    Refresh();
    return;
  }
  TForm::WndProc(m);
}
