/*
 * Turns the bytes of an icon file into a system icon handle, keeping those bytes in data_ so that
 * SaveToStream writes them back unchanged. LoadFromStream reads what is left of the stream,
 * bounded in size, and hands it to LoadBytes. LoadBytes has ReadIconDirectory check the file,
 * takes the picture that BestIconImage chooses, pads it to the length it needs, and creates the
 * handle. Assign copies another icon by loading that icon's kept bytes again.
 */
#include "lib/gfx/Icon.h"

#include <algorithm>

#include "lib/gfx/IconFile.h"

namespace {
// Icon files are small; anything this large is not one.
constexpr int64_t kMaxIconFile = 64ll << 20;
}  // namespace

TIcon::~TIcon() {
  if (icon_) DestroyIcon(icon_);
}

void TIcon::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TIcon*>(source)) {
    if (other == this) return;
    if (other->Empty()) {
      if (icon_) DestroyIcon(icon_);
      icon_ = nullptr;
      data_.clear();
      width_ = height_ = 0;
      Changed(this);
      return;
    }
    // The by-value parameter copies the other icon's bytes, and a handle of its own is built from
    // them, so the two icons never share one handle.
    LoadBytes(other->data_);
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::Draw(TCanvas& canvas, const RECT& rect) {
  if (!icon_) return;
  DrawIconEx(canvas.Handle(), rect.left, rect.top, icon_, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
             DI_NORMAL);
}

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation(L"Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation(L"Cannot change the size of an icon"); }

void TIcon::LoadFromStream(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  // Empty or oversized input is refused before any buffer is allocated.
  if (left <= 0 || left > kMaxIconFile) throw EInvalidGraphic(L"Icon image is not valid");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  stream.ReadBuffer(bytes.data(), bytes.size());
  LoadBytes(std::move(bytes));
}

void TIcon::LoadBytes(std::vector<uint8_t> bytes) {
  const std::vector<gfx::TIconImage> images = gfx::ReadIconDirectory(bytes.data(), bytes.size());
  const gfx::TIconImage& im = images[gfx::BestIconImage(images)];
  // The system reads the whole picture, mask rows included: give it them all.
  std::vector<uint8_t> picture(im.Needed, 0);
  // ReadIconDirectory has checked that Offset plus Size lies within the bytes, and Needed is never
  // below Size, so the copy fits; any tail past Size stays zero.
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(im.Offset), im.Size, picture.begin());
  HICON icon = CreateIconFromResourceEx(picture.data(), static_cast<DWORD>(picture.size()), TRUE, 0x00030000, im.Width,
                                        im.Height, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic(L"Icon image is not valid");
  // The old handle goes only after the new one exists, so a failed load leaves the icon as it was.
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
  width_ = im.Width;
  height_ = im.Height;
  data_ = std::move(bytes);
  Changed(this);
}

void TIcon::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), data_.size());
}

void TIcon::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) { throw EInvalidGraphic(L"Unsupported clipboard format"); }

void TIcon::SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) { throw EInvalidGraphic(L"Unsupported clipboard format"); }
