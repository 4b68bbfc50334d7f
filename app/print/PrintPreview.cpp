/*
 * The print preview shows the host's selected images one per page. The scroll bar position is the
 * selection ordinal, which GetIndex maps to a list index. Each refresh runs GetPreview, which
 * renders the page into page_ at a reduced resolution, and then SetPreview, which fits page_ into
 * Image1. The scale spin edit and the scroll bar keep each other in step, with updating_ breaking
 * the loop between them. Closing releases page_, after which both render steps return at once.
 */
#include "app/print/PrintPreview.h"

#include <algorithm>
#include <cmath>

#include "app/print/PrintFunc.h"
#include "app/main/ToolGlyphs.h"

TPreviewFrm* PreviewFrm = nullptr;

TPreviewFrm::TPreviewFrm(TForm* owner, TPrintPreviewHost& host, const TFormatOptions& fmt)
    : TForm(owner, L"TPreviewFrm"), host_(host), fmt_(fmt) {
  SetCaption(L"印刷プレビュー");
  Position = TPosition::poScreenCenter;
  SetBounds(0, 0, 640, 560);
  page_ = std::make_unique<TBitmap>();

  ToolBar1.ShowCaptions = true;
  ToolBar1.SetAlign(TAlign::alTop);
  ToolBar1.SetImages(&ImageList1);
  ToolBar1.SetParent(this);
  auto button = [&](const wchar_t* caption, const char* icon, const std::wstring& hint, std::function<void()> onClick) {
    TToolButton* b = ToolBar1.AddButton();
    b->SetCaption(caption);
    b->SetImageIndex(AddToolIcon(ImageList1, icon));
    b->SetHint(std::wstring(caption) + L"|" + hint);
    b->OnClick = [onClick](TObject*) { onClick(); };
    return b;
  };
  ToolButton1 = button(L"印刷", "FilePrint", L"このページの画像を印刷します", [this] { ToolButton1Click(); });
  ToolButton2 = button(L"全て印刷", "PrintAll", L"全てのページを印刷します", [this] { ToolButton2Click(); });
  ToolButton3 = button(L"プリンタの設定", "PrinterSetup", L"プリンタを設定します", [this] { ToolButton3Click(); });
  ToolButton4 = button(L"印刷設定", "OptionPrint", L"印刷の位置と色を設定します", [this] {
    if (ShowPrintOptions) ShowPrintOptions();
  });
  // The label as wide as its text, so that none of it is cut.
  Label1.SetCaption(L"  スケール:");
  Label1.SetBounds(0, 0, UiTextWidth(Label1.Caption()) + 6, 20);
  ToolBar1.AddControl(&Label1);
  // Scale in percent, from 1 to 10000, moved 10 at a time.
  SpinEdit1.SetRange(1, 10000);
  SpinEdit1.SetIncrement(10);
  SpinEdit1.SetBounds(0, 0, 72, 22);
  ToolBar1.AddControl(&SpinEdit1);
  Label2.SetBounds(0, 0, 110, 20);
  ToolBar1.AddControl(&Label2);

  ScrollBar1.SetAlign(TAlign::alRight);
  ScrollBar1.SetParent(this);
  // The range is fixed here from the selection count; with nothing selected it is 0..0, and the
  // handlers return early.
  ScrollBar1.SetRange(0, std::max(0, host_.SelectedCount() - 1));
  ScrollBar1.LargeChange = 1;
  Image1.SetAlign(TAlign::alClient);
  Image1.SetParent(this);

  ScrollBar1.OnChange = [this](TObject*) { ScrollBar1Change(); };
  SpinEdit1.OnChange = [this](TObject*) { SpinEdit1Change(); };
  OnShow = [this](TObject*) { FormShow(); };
  OnResize = [this](TObject*) { SetPreview(); };
  // Releasing the page bitmap makes any later GetPreview or SetPreview a no-op.
  OnClose = [this](TObject*, TCloseAction&) { page_.reset(); };
}

TPreviewFrm::~TPreviewFrm() {
  if (PreviewFrm == this) PreviewFrm = nullptr;
}

void TPreviewFrm::PrintPage(TGraphic& graphic, int32_t scale) { PrintImage(graphic, scale, fmt_); }

void TPreviewFrm::GetPreview(TGraphic& graphic, int32_t scale) {
  if (!page_) return;
  std::unique_ptr<TBitmap> bitmap = MakePrintBitmap(graphic, fmt_);
  const SIZE size = PrintableSize();
  RECT r = GetPrintRectFor(bitmap->Width(), bitmap->Height(), scale, size.cx, size.cy, fmt_);
  // The page shrunk by a whole factor until it fits on the screen.
  const double sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Example: a 4960 x 7016 page on a 1920 x 1080 screen gives max(6.5, 2.58) rounded up, k = 7, so
  // the bitmap is 708 x 1002 and the rectangle is divided by 7 and truncated.
  const int k = std::max(1, static_cast<int>(std::ceil(std::max(size.cy / sh, size.cx / sw))));
  page_->SetPixelFormat(TPixelFormat::pf24bit);
  page_->SetSize(size.cx / k, size.cy / k);
  r = RECT{static_cast<LONG>(r.left / static_cast<double>(k)), static_cast<LONG>(r.top / static_cast<double>(k)),
           static_cast<LONG>(r.right / static_cast<double>(k)), static_cast<LONG>(r.bottom / static_cast<double>(k))};
  TCanvas& c = page_->Canvas();
  c.Brush.SetColor(static_cast<TColor>(0xFFFFFF));
  c.FillRect(RECT{0, 0, page_->Width(), page_->Height()});
  if (r.right > r.left && r.bottom > r.top) c.StretchDraw(r, *bitmap);
  // Shows the 1-based page ordinal against the page count.
  Label2.SetCaption(L"     " + std::to_wstring(ScrollBar1.Position() + 1) + L" / " +
                    std::to_wstring(ScrollBar1.Max() + 1));
}

void TPreviewFrm::SetPreview() {
  // Nothing to fit before layout gives Image1 a size, before any page is rendered, or after close.
  if (!page_ || Image1.Width() <= 0 || Image1.Height() <= 0 || page_->Width() <= 0 || page_->Height() <= 0) return;
  const int iw = Image1.Width(), ih = Image1.Height();
  TBitmap& view = Image1.Picture().Bitmap();
  view.SetPixelFormat(TPixelFormat::pf24bit);
  view.SetSize(iw, ih);
  TCanvas& c = view.Canvas();
  c.Brush.SetColor(Color());
  c.FillRect(RECT{0, 0, iw, ih});
  // As large as fits with the page's aspect ratio, centred along the free axis.
  const double pageRatio = static_cast<double>(page_->Width()) / page_->Height();
  const double viewRatio = static_cast<double>(iw) / ih;
  RECT r{0, 0, iw, ih};
  // Example: view 600 x 500 (1.2), page 708 x 1002 (0.707): w = 353, left = 123, so the page is
  // drawn into (123, 0, 476, 500).
  if (viewRatio > pageRatio) {
    const int w = static_cast<int>(ih * pageRatio);
    r.left = (iw - w) / 2;
    r.right = r.left + w;
  } else if (viewRatio < pageRatio) {
    const int h = static_cast<int>(iw / pageRatio);
    r.top = (ih - h) / 2;
    r.bottom = r.top + h;
  }
  c.StretchDraw(r, *page_);
  Image1.Invalidate();
}

void TPreviewFrm::RefreshPage() {
  if (host_.SelectedCount() <= 0) return;
  const int i = GetIndex(ScrollBar1.Position());
  GetPreview(host_.Picture(i), host_.Scale(i));
  SetPreview();
}

void TPreviewFrm::FormShow() { ScrollBar1Change(); }

void TPreviewFrm::ScrollBar1Change() {
  if (host_.SelectedCount() <= 0) return;
  const int i = GetIndex(ScrollBar1.Position());
  // Setting the value fires SpinEdit1Change; updating_ stops it from writing the scale back and
  // re-entering here.
  if (SpinEdit1.Value() != host_.Scale(i)) {
    updating_ = true;
    SpinEdit1.SetValue(host_.Scale(i));
    updating_ = false;
  }
  RefreshPage();
}

void TPreviewFrm::SpinEdit1Change() {
  if (updating_ || host_.SelectedCount() <= 0) return;
  const int i = GetIndex(ScrollBar1.Position());
  // The host stores the new scale and the main window shows it; the re-render then finds the spin
  // value equal to the scale and skips setting it.
  host_.SetScale(i, SpinEdit1.Value());
  host_.UpdateImage(i);
  ScrollBar1Change();
}

void TPreviewFrm::ToolButton1Click() {
  if (host_.SelectedCount() <= 0) return;
  const int i = GetIndex(ScrollBar1.Position());
  // Opens its own one-page job titled after the entry's name.
  PrintDIB(host_.Picture(i), host_.Name(i), host_.Scale(i), fmt_);
}

void TPreviewFrm::ToolButton2Click() {
  const int first = ScrollBar1.Min();
  // Every ordinal from Min to Max goes into one job, one page each; an error part way aborts the
  // whole job.
  PrintPages(L" - Ravelin", ScrollBar1.Max() - first + 1, [&](int page) {
    const int i = GetIndex(first + page);
    PrintPage(host_.Picture(i), host_.Scale(i));
  });
}

void TPreviewFrm::ToolButton3Click() {
  // After a confirmed setup the wrapper has regathered the printer's details, so the page is laid
  // out again for the new printable size.
  DwPrinterSetupDialog1.Owner = Handle();
  if (DwPrinterSetupDialog1.Execute()) RefreshPage();
}
