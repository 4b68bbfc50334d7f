// The open dialog for pictures: the system's Explorer open dialog with a
// panel below the standard controls showing the selected file's size, colour
// depth and a thumbnail, with buttons for help, a full-size view and the
// folder catalog.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "import/dialogs/DetailDlg.h"
#include "import/dialogs/Thumbnails.h"
#include "lib/gfx/Graphics.h"
#include "lib/ui/Dialogs.h"

// The size and depth texts of a loaded picture ("Width:640  Height:480",
// "24 Bit Per Pixel (16Milion Colors)"; the second is empty for a graphic
// without a known depth).
void ImageInfoTexts(TPicture& picture, std::wstring& sizeText, std::wstring& depthText);

class TOpenImageDialog : public TOpenDialog {
 public:
  TOpenImageDialog();
  ~TOpenImageDialog() override;
  bool Execute() override;

  // True when the file list came from the catalog (Execute then returns false).
  bool Catalog = false;
  // Hide the dialog while the catalog is open.
  bool TakeTurns = false;
  std::function<void(TOpenImageDialog&sender)> OnHelpClick, OnCatalogClick;
  // Fills the format version and compression of the details window.
  TImageInfoNeed OnDetailClick;
  // Shows the catalog of Folder; true with the picked paths in Files. Tests
  // and callers without a catalog window may replace it.
  std::function<bool(TOpenImageDialog& sender, const std::wstring& folder, std::vector<std::wstring>& files)>
      RunCatalog;

  // The previewed file.
  TPicture Picture;
  // The panel's texts as now shown (for tests and the help handler).
  std::wstring InfoText1() const;
  std::wstring InfoText2() const;

  struct TPanelControls;

 protected:
  void DoShow() override;
  void DoSelectionChange() override;
  bool HookMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;

 private:
  void UpdatePreview();
  void PaintPreview(HDC dc, int w, int h);
  void BrowseClick();
  void CatalogClick();
  void DetailClick();
  std::unique_ptr<TPanelControls> panel_;
  // Full-size views opened with Browse: they live as long as the dialog.
  TOwnedPreviews previews_;
};
