// The image store's views: list items and thumbnails, the displayed picture
// with its zoom, the selection and target rectangles, the mouse modes, the
// index counter and the progress handlers.
#include <algorithm>
#include <cwctype>

#include "app/main/Main.h"
#include "capture/RVCaptureRun.h"
#include "filters/RVFilter.h"
#include "formats/RVGraphicFmtsText.h"
#include "lib/ui/Application.h"

namespace {
std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

std::wstring TypeText(uint8_t format) { return format < kSaveFormatCount ? Upper(GraphicExtensions[format]) : L""; }

// Draws the picture into the thumbnail's rectangle. A reduced picture is
// averaged, so that fine detail such as text or a dither turns into its mean
// colour rather than a random pick of pixels.
void DrawThumbnail(TCanvas& canvas, const RECT& r, TDwDIB& picture) {
  const TDwDIBInfos& d = picture.DIB().Infos;
  const BITMAPINFOHEADER& h = d.Header;
  const int w = picture.Width(), ht = picture.Height();
  const uint64_t stride = (uint64_t(w) * h.biBitCount + 31) / 32 * 4;
  if (h.biCompression == BI_RGB && d.Bits && w > 0 && ht > 0 && stride * uint64_t(ht) <= d.BitsSize) {
    gfx::TAverageSource src;
    src.Width = w;
    src.Height = ht;
    src.BitCount = h.biBitCount;
    const bool topDown = h.biHeight < 0;
    src.Top = topDown ? d.Bits : d.Bits + stride * uint64_t(ht - 1);
    src.Step = topDown ? ptrdiff_t(stride) : -ptrdiff_t(stride);
    src.Colors = reinterpret_cast<const uint8_t*>(d.Colors);
    src.ColorCount =
        h.biBitCount <= 8 ? (h.biClrUsed ? std::min<int>(h.biClrUsed, 1 << h.biBitCount) : 1 << h.biBitCount) : 0;
    if (gfx::DrawAveraged(canvas.Handle(), r, src, SRCCOPY)) return;
  }
  // Enlarged, or compressed: the picture's own stretch.
  canvas.StretchDraw(r, picture);
}

// Set while RebuildImageList runs: the thumbnail list then already has one
// (blank) image per entry, and each thumbnail replaces its own in place.
bool ReplaceThumbnails = false;

// Gives the list COUNT blank images in one bitmap; false when it could not be
// made (out of memory), also when the list was left without a bitmap.
bool SetImageCount(HIMAGELIST list, int count) {
  if (!ImageList_SetImageCount(list, static_cast<UINT>(count))) return false;
  IMAGEINFO info{};
  return ImageList_GetImageCount(list) == count && ImageList_GetImageInfo(list, count - 1, &info) && info.hbmImage;
}

std::wstring ColorText(TDwPixelFormat pf) {
  switch (pf) {
    case dpf1Bit: return L"Mono";
    case dpf4Bit:
    case dpf4BitRLE: return L"16 Color";
    case dpf8Bit:
    case dpf8BitRLE: return L"256 Color";
    case dpf24Bit: return L"TrueColor";
    default: return L"";
  }
}

std::wstring ColorHint(TDwPixelFormat pf) {
  switch (pf) {
    case dpf1Bit: return L"モノクロ";
    case dpf4Bit:
    case dpf4BitRLE: return L"16色";
    case dpf8Bit:
    case dpf8BitRLE: return L"256色";
    case dpf24Bit: return L"True Color";
    default: return L"";
  }
}
}  // namespace

int TMainForm::SelectedIndex() {
  TListItem* it = ImageListLView.Selected();
  return it ? it->Index() : -1;
}

std::wstring TMainForm::ItemHint(int i) {
  if (i < 0 || i >= Store.Count() || !Store[i].Image) return L"";
  const TPicData& p = Store[i];
  return p.Name + L"." + TypeText(p.SaveFormat) + L"\r\n" + std::to_wstring(p.Image->Width()) + L"x" +
         std::to_wstring(p.Image->Height()) + L"\r\n" + ColorHint(p.Image->PixelFormat());
}

void TMainForm::RefreshListItem(int i) {
  if (i < 0 || i >= ImageListLView.Count() || !Store[i].Image) return;
  const TPicData& p = Store[i];
  TListItem* item = ImageListLView.Item(i);
  item->SetCaption(p.Name);
  while (item->SubItemCount() < 4) item->AddSubItem(L"");
  item->SetSubItem(0, TypeText(p.SaveFormat));
  item->SetSubItem(1, std::to_wstring(p.Image->Width()) + L"x" + std::to_wstring(p.Image->Height()));
  item->SetSubItem(2, ColorText(p.Image->PixelFormat()));
  item->SetSubItem(3, std::to_wstring(p.Scale) + L"%");
  if (ImageListLView.ViewStyle() != TViewStyle::vsIcon) {
    item->SetImageIndex(-1);
    return;
  }
  const int S = Settings.App.ThumbnailSize;
  const int w = p.Image->Width(), h = p.Image->Height();
  RECT r;
  if (w > h) {
    int h2 = h * S / w;
    r = RECT{0, (S - h2) / 2, S - 1, h2 / 2 + S / 2};
  } else if (w < h) {
    int w2 = w * S / h;
    r = RECT{(S - w2) / 2, 0, w2 / 2 + S / 2, S - 1};
  } else {
    r = RECT{0, 0, S - 1, S - 1};
  }
  TBitmap thumb;
  thumb.SetPixelFormat(TPixelFormat::pf24bit);
  thumb.SetSize(S, S);
  thumb.Canvas().Brush.SetColor(ImageListLView.Color());
  RECT all{0, 0, S, S};
  thumb.Canvas().FillRect(all);
  DrawThumbnail(thumb.Canvas(), r, *p.Image);
  // The bitmap leaves the canvas's DC so that the image list can copy it.
  HBITMAP bmp = thumb.ReleaseHandle();
  try {
    if (ReplaceThumbnails)
      ImageListImgList.Replace(i, bmp);
    else
      ImageListImgList.Insert(i, bmp);
  } catch (...) {
    DeleteObject(bmp);
    throw;
  }
  DeleteObject(bmp);
  item->SetImageIndex(i);
}

void TMainForm::UpdateImage(int i) {
  if (ImageListLView.ViewStyle() == TViewStyle::vsIcon && i < ImageListImgList.Count()) ImageListImgList.Delete(i);
  RefreshListItem(i);
}

void TMainForm::RebuildImageList() {
  ImageListImgList.Clear();
  ImageListImgList.SetSize(Settings.App.ThumbnailSize, Settings.App.ThumbnailSize);
  const bool icons = ImageListLView.ViewStyle() == TViewStyle::vsIcon;
  // The list's bitmap is made once at its final size: growing it a few
  // images at a time copies the whole bitmap at every step.
  // Thumbnails may take at most 1 GiB: in a 32-bit process more would leave too
  // little address space for the pictures themselves.
  const uint64_t thumbBytes =
      uint64_t(Store.Count()) * uint64_t(Settings.App.ThumbnailSize) * uint64_t(Settings.App.ThumbnailSize) * 3;
  const uint64_t kThumbnailBudget = uint64_t(1) << 30;
  if (icons && Store.Count() > 0 &&
      (thumbBytes > kThumbnailBudget || !SetImageCount(ImageListImgList.Handle(), Store.Count()))) {
    ImageListImgList.Clear();
    throw EOutOfResources(L"Cannot add an image to the image list");
  }
  ImageListLView.BeginUpdate();
  ReplaceThumbnails = icons;
  try {
    while (ImageListLView.Count() > Store.Count()) ImageListLView.Delete(0);
    while (ImageListLView.Count() < Store.Count()) ImageListLView.Add();
    for (int i = 0; i < Store.Count(); ++i) RefreshListItem(i);
  } catch (...) {
    ReplaceThumbnails = false;
    ImageListLView.EndUpdate();
    throw;
  }
  ReplaceThumbnails = false;
  ImageListLView.EndUpdate();
  ShowCurrentImage();
}

void TMainForm::SetViewStyle(TViewStyle v) {
  bool report = v == TViewStyle::vsReport;
  Detail1->SetChecked(report);
  S5->SetChecked(!report);
  ToolButton35->SetDown(report);
  ToolButton36->SetDown(!report);
  ImageListLView.SetViewStyle(v);
  RebuildImageList();
}

void TMainForm::ShowCurrentImage() {
  int s = SelectedIndex();
  if (s < 0 || s >= Store.Count() || !Store[s].Image) {
    Image1.SetVisible(false);
    Shape1.SetBounds(0, 0, 0, 0);
    DisplayedIndex = -1;
    return;
  }
  TPicData& p = Store[s];
  TDwDIB copy;
  copy.Assign(p.Image.get());
  DisplayedIndex = s;
  int scale = std::max(0, p.Scale);
  Image1.SetBounds(Image1.Left(), Image1.Top(), static_cast<int>(int64_t(copy.Width()) * scale / 100),
                   static_cast<int>(int64_t(copy.Height()) * scale / 100));
  if (DisplayBits == 8) {
    // A stored mode that names none shows the picture as the default mode does.
    const int32_t stored = Settings.App.ViewMode256;
    const int32_t mode = stored >= 0 && stored <= 2 ? stored : TAppOptions{}.ViewMode256;
    if (mode == 1)
      copy.SetPixelFormat(static_cast<TDwPixelFormat>(6));
    else if (mode == 2)
      copy.SetPixelFormat(dpf8Bit);
  }
  // The view shows a bitmap of the picture, which averages what it covers when
  // the zoom reduces it. On a 256-colour display the converted picture draws
  // itself with its palette (averaging would bring back colours the palette lacks).
  if (DisplayBits == 8)
    Image1.Picture().SetGraphic(&copy);
  else
    Image1.Picture().Bitmap().Assign(&copy);
  // On a 256-colour display the view's palette goes into the system palette
  // (realised in the foreground), the pixels already shown are remapped to
  // it, and it is selected and realised once more. The palette is the shown
  // picture's own, which lives as long as the view shows it.
  TGraphic* shown = Image1.Picture().Graphic();
  HPALETTE pal = DisplayBits == 8 && shown ? shown->Palette() : nullptr;
  if (pal) {
    HDC dc = GetDC(Handle());
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    HWND view = ImageViewScrollBox.Handle();  // Image1 draws on its parent
    HDC viewDC = GetDC(view);
    UpdateColors(viewDC);
    ReleaseDC(view, viewDC);
    SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(Handle(), dc);
  }
  p.Image->SetDrawMode(dmNormal);
  if (Image1.Visible())
    Image1.Invalidate();
  else
    Image1.SetVisible(true);
  UpdateSelShape();
}

RECT TMainForm::NormalizeRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

RECT TMainForm::GetTargetRect(int i) {
  // The selection belongs to one entry: compare by identity, not by index.
  if (SelValid && i == SelectedIndex() && Store[i].Serial == SelSerial) return SelRect;
  return RECT{0, 0, Store[i].Image->Width() - 1, Store[i].Image->Height() - 1};
}

void TMainForm::UpdateSelShape() {
  int s = SelectedIndex();
  if (!SelValid || s < 0) {
    Shape1.SetBounds(0, 0, 0, 0);
    return;
  }
  RECT r = NormalizeRect(SelRect);
  int z = Store[s].Scale;
  int top = r.top * z / 100, left = r.left * z / 100;
  int right = (r.right + 1) * z / 100, bottom = (r.bottom + 1) * z / 100;
  Shape1.SetBounds(left - ImageViewScrollBox.HorzPosition(), top - ImageViewScrollBox.VertPosition(), right - left,
                   bottom - top);
}

namespace {
std::wstring DefaultSaveExt(const TFormatOptions& fmt) {
  return fmt.SaveDefault < kSaveFormatCount ? std::wstring(L".") + GraphicExtensions[fmt.SaveDefault] : L"";
}
}  // namespace

void TMainForm::SkipExistingIndex() { SkipExistingIndex(DefaultSaveExt(Settings.Format)); }

void TMainForm::SkipExistingIndex(const std::wstring& ext) {
  if (!Settings.Capture.SkipExistIndex) {
    SpinEdit1.SetValue(IndexCounter);
    return;
  }
  SkipExistingNames(ext);
}

bool TMainForm::SkipExistingNames(const std::wstring& ext) {
  // A negative step searches downwards (a stored DeltaIndex is kept as it is,
  // negative too); a step of 0 stays on the name.
  bool free = true;
  if (Settings.Capture.DeltaIndex != 0) {
    std::wstring last;
    for (;;) {
      // The name of the file as it would be written: the folder with its
      // separator, the extension added to the whole name.
      const std::wstring name = rvfmt::WithSeparator(Settings.Format.SaveDir) + MakeImageName(Settings.Capture) + ext;
      // A pattern without the counter gives the same name for every index: stop there.
      if (name == last || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      last = name;
      const int32_t before = IndexCounter;
      StepIndexCounter();
      if (IndexCounter == before) {
        // At the end of the counter's range (0 counting down, the top
        // counting up), on the name of an existing file: no name is left.
        free = false;
        break;
      }
    }
  }
  SpinEdit1.SetValue(IndexCounter);
  return free;
}

void TMainForm::StepIndexCounter() {
  // In 64 bits: the sum of two large values must not wrap around.
  const int64_t next = int64_t{IndexCounter} + Settings.Capture.DeltaIndex;
  IndexCounter = static_cast<int32_t>(std::clamp<int64_t>(next, 0, kIndexCounterMax));
}

void TMainForm::AdvanceIndexCounter() { AdvanceIndexCounter(DefaultSaveExt(Settings.Format)); }

void TMainForm::AdvanceIndexCounter(const std::wstring& ext) {
  StepIndexCounter();
  if (Settings.Capture.SkipExistIndex) SkipExistingIndex(ext);
  SpinEdit1.SetValue(IndexCounter);
}

void TMainForm::AppendImage(std::unique_ptr<TDwDIB> image, const std::wstring& name, TSaveFormat saveFormat) {
  const int i = Store.AppendLoaded(std::move(image), name, saveFormat);
  if (i >= 0) AddListItem(i);
}

void TMainForm::AddListItem(int i) {
  ImageListLView.Add();
  RefreshListItem(i);
}

TProgressEvent TMainForm::FileProgress() {
  return [this](TObject*, TProgressStage, int percent, bool, const RECT&, const std::wstring&) {
    // The status text is painted now at the latest, and the bar appears.
    StatusBar.Update();
    if (fileProgressWanted_ && !ProgressBar1.Visible()) ProgressBar1.SetVisible(true);
    ProgressBar1.SetPosition(percent);
  };
}

TProgressEvent TMainForm::ConvertProgress() { return FileProgress(); }

void TMainForm::SetZoomOfSelected(int scale) {
  for (int i = 0; i < ImageListLView.Count(); ++i) {
    if (!ImageListLView.Item(i)->Selected()) continue;
    Store[i].Scale = scale;
    UpdateImage(i);
  }
  ShowCurrentImage();
}

void TMainForm::SetZoomOfDisplayed(int scale) {
  const int s = SelectedIndex();
  if (s >= 0) {
    Store[s].Scale = scale;
    UpdateImage(s);
  }
  ShowCurrentImage();
}

void TMainForm::SelectionChanged() {
  bool any = ImageListLView.SelCount() > 0;
  for (TAction* a : ProcessActions) a->SetEnabled(any);
  for (TAction* a :
       {FileSave, FileSaveAs, FileSaveDir, FileDelete, FilePrint, FilePreview, FileRename, EditCopy, EditImageListCopy})
    a->SetEnabled(any);
  ViewZoom->SetEnabled(any);
  UpdateExtAppMenus();
  int s = SelectedIndex();
  if (s != DisplayedIndex) {
    SelValid = false;
    ShowCurrentImage();
  }
}

void TMainForm::ListPopupOpening() {
  const bool any = ImageListLView.SelCount() > 0;
  const bool filled = ImageListLView.Count() > 0;
  // Items that act on the selected entries, and items that act on the whole list.
  static const wchar_t* const kOnSelection[] = {L"色数変更(&H)", L"画像加工(&E)", L"保存フォーマット変更(&F)",
                                                L"上へ移動", L"下へ移動"};
  static const wchar_t* const kOnList[] = {L"全選択", L"全解除", L"ソート"};
  TMenuItem& lp = ImageListPopupMenu.Items;
  for (int i = 0; i < lp.Count(); ++i) {
    TMenuItem* it = lp.Items(i);
    if (it->Action()) continue;  // save, save as, delete and zoom follow their actions
    const std::wstring caption = it->Caption();
    for (const wchar_t* c : kOnSelection)
      if (caption == c) it->SetEnabled(any);
    for (const wchar_t* c : kOnList)
      if (caption == c) it->SetEnabled(filled);
  }
}

POINT TMainForm::CursorInImage() {
  POINT p;
  GetCursorPos(&p);
  return Image1.ScreenToClient(p);
}

void TMainForm::ClampSel() {
  int s = SelectedIndex();
  if (s < 0) return;
  int w = Store[s].Image->Width(), h = Store[s].Image->Height();
  SelRect.top = std::clamp<LONG>(SelRect.top, 0, h - 1);
  SelRect.bottom = std::clamp<LONG>(SelRect.bottom, 0, h - 1);
  SelRect.left = std::clamp<LONG>(SelRect.left, 0, w - 1);
  SelRect.right = std::clamp<LONG>(SelRect.right, 0, w - 1);
}

void TMainForm::Image1MouseDown(TMouseButton button, TShiftState, int x, int y) {
  if (button == TMouseButton::mbRight) {
    POINT p;
    GetCursorPos(&p);
    PopupMenu2.Popup(p.x, p.y);
    return;
  }
  int s = SelectedIndex();
  if (button != TMouseButton::mbLeft || s < 0 || Store[s].Scale <= 0) return;
  ImageMouseDown = true;
  DragStart = POINT{x, y};
  if (MouseMode == 0) {
    if (SelValid) Shape1.SetWidth(0);
    SelValid = false;
    POINT c = CursorInImage();
    SelRect.top = c.y * 100 / Store[s].Scale;
    SelRect.left = c.x * 100 / Store[s].Scale;
    SelRect.right = SelRect.left;
    SelRect.bottom = SelRect.top;
    SelSerial = Store[s].Serial;
  }
}

void TMainForm::Image1MouseMove(TShiftState, int x, int y) {
  int s = SelectedIndex();
  if (!ImageMouseDown || s < 0 || Store[s].Scale <= 0) return;
  if (MouseMode == 0) {
    POINT c = CursorInImage();
    SelRect.right = c.x * 100 / Store[s].Scale;
    SelRect.bottom = c.y * 100 / Store[s].Scale;
    ClampSel();
    SelValid = !(SelRect.bottom == SelRect.top || SelRect.right == SelRect.left);
    SelSerial = Store[s].Serial;
    UpdateSelShape();
    RECT n = NormalizeRect(SelRect);
    StatusBar.SetPanelText(1, L"(" + std::to_wstring(n.left) + L"," + std::to_wstring(n.top) + L") > (" +
                                  std::to_wstring(n.right) + L"," + std::to_wstring(n.bottom) + L")");
  } else {
    ImageViewScrollBox.SetHorzPosition(ImageViewScrollBox.HorzPosition() + DragStart.x - x);
    ImageViewScrollBox.SetVertPosition(ImageViewScrollBox.VertPosition() + DragStart.y - y);
  }
}

void TMainForm::Image1MouseUp(TMouseButton, TShiftState, int, int) {
  if (!ImageMouseDown) return;
  ImageMouseDown = false;
  if (MouseMode == 0) {
    SelRect = NormalizeRect(SelRect);
    StatusBar.SetPanelText(1, L"");
  }
}

void TMainForm::Shape1MouseDown(TMouseButton button, TShiftState shift, int, int) {
  Shape1.MaxRight = Image1.Width() - ImageViewScrollBox.HorzPosition();
  Shape1.MaxBottom = Image1.Height() - ImageViewScrollBox.VertPosition();
  Shape1.MinLeft = -ImageViewScrollBox.HorzPosition();
  Shape1.MinTop = -ImageViewScrollBox.VertPosition();
  if (button == TMouseButton::mbRight) {
    POINT p;
    GetCursorPos(&p);
    PopupMenu2.Popup(p.x, p.y);
  } else if (button == TMouseButton::mbLeft && (shift & ssDouble)) {
    CropDisplayedToSelection();
  }
}

void TMainForm::CropDisplayedToSelection() {
  int s = SelectedIndex();
  if (s < 0 || !SelValid || Store[s].Serial != SelSerial) return;
  TPicData& p = Store[s];
  // Cut in the picture's own format and colours, as the margin removal cuts:
  // a crop changes no colour of a palette picture.
  if (!CropPicture(*p.Image, NormalizeRect(SelRect))) return;
  // The crop changes the picture: it must not escape the exit warning.
  p.Saved = 0;
  SelValid = false;
  ShowCurrentImage();
  UpdateImage(s);
}

void TMainForm::Shape1MouseUp(TMouseButton, TShiftState, int, int) {
  int s = SelectedIndex();
  if (s < 0 || Store[s].Scale <= 0) return;
  int z = Store[s].Scale;
  POINT tl = Image1.ScreenToClient(Shape1.ClientToScreen(POINT{0, 0}));
  SelRect.top = tl.y * 100 / z;
  SelRect.left = tl.x * 100 / z;
  SelRect.bottom = (Shape1.Height() - 1) * 100 / z + SelRect.top;
  SelRect.right = (Shape1.Width() - 1) * 100 / z + SelRect.left;
  ClampSel();
  SelValid = !(SelRect.bottom == SelRect.top || SelRect.right == SelRect.left);
  SelSerial = Store[s].Serial;
  UpdateSelShape();
}
