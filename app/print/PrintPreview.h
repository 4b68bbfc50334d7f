// The print preview: the selected entries of the image list page by page as
// they will be printed, each entry's scale, and printing of one page or all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/print/DwPrinters.h"
#include "formats/FormatSettings.h"
#include "lib/gfx/Graphics.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

// What the preview needs of the main window's list and store.
class TPrintPreviewHost {
 public:
  virtual ~TPrintPreviewHost() = default;
  // Number of selected items of the image list.
  virtual int SelectedCount() = 0;
  // The list index of the (N + 1)-th selected item, counting from index 0.
  virtual int SelectedItem(int n) = 0;
  virtual TGraphic& Picture(int index) = 0;
  virtual int32_t Scale(int index) = 0;
  virtual void SetScale(int index, int32_t scale) = 0;
  virtual std::wstring Name(int index) = 0;
  // The main window shows the entry's new zoom.
  virtual void UpdateImage(int index) = 0;
};

class TPreviewFrm : public TForm {
 public:
  // Pages laid out and printed by the [Printer] fields of Fmt, read as they
  // stand at each page.
  TPreviewFrm(TForm* owner, TPrintPreviewHost& host, const TFormatOptions& fmt);
  ~TPreviewFrm() override;

  TImageList ImageList1;  // the tool buttons' pictures
  TToolBar ToolBar1;
  TToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4;
  TLabel Label1, Label2;
  TSpinEdit SpinEdit1;
  TScrollBar ScrollBar1{TScrollBarKind::sbVertical};
  TImage Image1;
  TDwPrinterSetupDialog DwPrinterSetupDialog1;

  int GetIndex(int n) { return host_.SelectedItem(n); }
  // Draws the picture at Scale on the current page of the job in progress.
  void PrintPage(TGraphic& graphic, int32_t scale);
  // Renders the page of the picture at Scale into the page bitmap.
  void GetPreview(TGraphic& graphic, int32_t scale);
  // Fits the page bitmap into Image1.
  void SetPreview();
  // The current page again (after a change of printer or print options).
  void RefreshPage();
  TBitmap* PageBitmap() { return page_.get(); }

  // The printable size of the current printer (device pixels); replaceable
  // so that the page layout can be checked without a printer.
  std::function<SIZE()> PrintableSize = [] { return DwPrinter().GetPrintableSize(); };
  // The print-options command (ToolButton4).
  std::function<void()> ShowPrintOptions;

 private:
  void FormShow();
  void ScrollBar1Change();
  void SpinEdit1Change();
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton3Click();
  TPrintPreviewHost& host_;
  const TFormatOptions& fmt_;
  std::unique_ptr<TBitmap> page_;
  bool updating_ = false;
};

// The open preview (set and cleared by the preview command).
extern TPreviewFrm* PreviewFrm;
