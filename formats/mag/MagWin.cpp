/*
 * Ties the MAG byte codec to the bitmap picture class. Loading reads the bytes, decodes them into
 * a 4- or 8-bit bitmap and keeps the bytes in a new shared data object. Saving returns those bytes
 * while the picture is unmodified; otherwise it packs the bitmap's rows to whole words, encodes
 * them and caches the result as the new data. Assigning from another MAG picture shares its data
 * object and copies its bitmap. Assigning from any other graphic converts it to 4 or 8 bits,
 * widens it to whole words and starts with no file bytes.
 */
#include "formats/mag/Mag.h"

#include <algorithm>
#include <cstring>

#include "lib/rtl/AnsiText.h"

namespace {

int BitsOf(uint8_t mode) { return mode ? 8 : 4; }
int AlignOf(uint8_t mode) { return mode ? 4 : 8; }

// Reads from the current position to the end. A position at or past the end gives no bytes, which
// ReadMagInfo rejects as "is not MAG.".
std::vector<uint8_t> ReadRest(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

TMAGImage::TMAGImage() : data_(std::make_shared<TMagData>()) { InitDefaults(); }

TMAGImage::~TMAGImage() = default;

void TMAGImage::InitDefaults() {
  Mode = 0;
  Comment = L"rix's TMAGImage Ver 1.01";
  UserName = L">?\?<";
  Flag = Top = Left = 0;
}

bool TMAGImage::Empty() const {
  // A picture that holds file bytes is never empty, whatever its bitmap.
  if (!data_->FileData.empty()) return false;
  return !bitmap_ || bitmap_->Empty();
}

// Without a bitmap the size comes from the data object, which is 0 × 0 when nothing was loaded.
int TMAGImage::Width() const { return bitmap_ ? bitmap_->Width() : data_->Width; }

int TMAGImage::Height() const { return bitmap_ ? bitmap_->Height() : data_->Height; }

void TMAGImage::LoadBytes(std::vector<uint8_t> bytes) {
  // The headers are checked and the pixels decoded before any member is touched, so an EMagError
  // leaves the picture as it was.
  const mag::TMagInfo info = mag::ReadMagInfo(bytes.data(), bytes.size());
  std::vector<uint8_t> packed(info.RowBytes() * static_cast<size_t>(info.Height));
  std::vector<RGBQUAD> colors(static_cast<size_t>(info.Colors()));
  mag::DecodeMag(bytes.data(), bytes.size(), info, packed.data(), colors.data());

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(info.Mode ? TPixelFormat::pf8bit : TPixelFormat::pf4bit);
  bitmap->SetPalette(gfx::PaletteFromColors(colors));
  // Whole words, the padding of both edges included, as the file stores them.
  bitmap->SetSize(info.Width, info.Height);
  for (int32_t y = 0; y < info.Height; ++y)
    std::memcpy(bitmap->ScanLine(y), packed.data() + static_cast<size_t>(y) * info.RowBytes(), info.RowBytes());

  // A new data object, so pictures that shared the old one keep their bytes.
  auto data = std::make_shared<TMagData>();
  std::memcpy(data->FileHeader, info.FileHeader, sizeof data->FileHeader);
  std::memcpy(data->MagHeader, info.MagHeader, sizeof data->MagHeader);
  data->Width = info.Width;
  data->Height = info.Height;
  data->FileData = std::move(bytes);

  data_ = std::move(data);
  bitmap_ = std::move(bitmap);
  UserName = rtl::AnsiToWide(info.UserName);
  Comment = rtl::AnsiToWide(info.Comment);
  Mode = info.Mode;
  Flag = info.Flag;
  Top = info.Top;
  Left = info.Left;
  PaletteModified = true;
  Changed(this);
  SetModified(false);  // as loaded: saved byte for byte
}

void TMAGImage::LoadFromStream(TStream& stream) { LoadBytes(ReadRest(stream)); }

void TMAGImage::ReadData(TStream& stream) {
  uint8_t n[4];
  stream.ReadBuffer(n, 4);
  // Little-endian length, checked against the stream's remaining bytes before the buffer is
  // allocated.
  const uint32_t size = n[0] | n[1] << 8 | n[2] << 16 | static_cast<uint32_t>(n[3]) << 24;
  if (size > stream.Size() - stream.Position()) throw EReadError(L"Stream read error");
  std::vector<uint8_t> bytes(size);
  if (size) stream.ReadBuffer(bytes.data(), size);
  LoadBytes(std::move(bytes));
}

const std::vector<uint8_t>& TMAGImage::FileBytes() {
  // Unmodified loaded bytes are returned as they are. A picture with no bytes, or with changes, is
  // encoded.
  if (!data_->FileData.empty() && !Modified()) return data_->FileData;
  if (!bitmap_ || bitmap_->Empty()) throw EInvalidMagOperation(L"not have DIB");
  const int bits = BitsOf(Mode), align = AlignOf(Mode);
  // A bitmap changed from outside may have lost its whole words: the last
  // word is filled up with index 0 and the file holds the aligned width.
  const int32_t width = bitmap_->Width(), height = bitmap_->Height();
  // Example: 13 pixels at 16 colours give aligned = 16, rowBytes = 8 and usedBits = 52. 7 bytes
  // are copied, and 52 % 8 = 4 masks the last byte with 0xF0, keeping pixel 12 and zeroing the
  // padding nibble.
  const int32_t aligned = (width + align - 1) / align * align;
  const size_t rowBytes = static_cast<size_t>(aligned) * bits / 8;
  const size_t usedBits = static_cast<size_t>(width) * bits;
  std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = packed.data() + static_cast<size_t>(y) * rowBytes;
    std::memcpy(row, bitmap_->ScanLine(y), (usedBits + 7) / 8);
    if (usedBits % 8) row[usedBits / 8] &= static_cast<uint8_t>(0xFF00 >> (usedBits % 8));
  }
  // colors and packed are locals that outlive EncodeMag, so source.Palette and the Row lambda stay
  // valid while it runs.
  const std::vector<RGBQUAD> colors = bitmap_->ColorTable();
  mag::TMagSource source;
  source.Width = aligned;
  source.Height = height;
  source.Mode = Mode;
  source.Palette = colors.data();
  source.PaletteCount = static_cast<int>(colors.size());
  source.Row = [&](int32_t y) { return packed.data() + static_cast<size_t>(y) * rowBytes; };
  source.UserName = rtl::WideToAnsi(UserName);
  source.Comment = rtl::WideToAnsi(Comment);
  source.Flag = Flag;
  source.Top = Top;
  source.Left = Left;
  std::vector<uint8_t> bytes = mag::EncodeMag(source);

  auto data = std::make_shared<TMagData>();
  // The encoded bytes are read back only to fill the header copies; Width and Height keep the
  // aligned size.
  const mag::TMagInfo info = mag::ReadMagInfo(bytes.data(), bytes.size());
  std::memcpy(data->FileHeader, info.FileHeader, sizeof data->FileHeader);
  std::memcpy(data->MagHeader, info.MagHeader, sizeof data->MagHeader);
  data->Width = aligned;
  data->Height = height;
  data->FileData = std::move(bytes);
  data_ = std::move(data);
  // Cleared so that a second save returns the cached bytes without encoding again.
  SetModified(false);
  return data_->FileData;
}

void TMAGImage::SaveToStream(TStream& stream) {
  const std::vector<uint8_t>& bytes = FileBytes();
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void TMAGImage::WriteData(TStream& stream) {
  const std::vector<uint8_t>& bytes = FileBytes();
  // The same 32-bit little-endian length prefix that ReadData expects.
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  const uint8_t size[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  stream.WriteBuffer(size, 4);
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void TMAGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* other = dynamic_cast<TMAGImage*>(source)) {
    // Copies share one data object, so Equals holds between them.
    data_ = other->data_;
    Comment = other->Comment;
    UserName = other->UserName;
    Mode = other->Mode;
    Flag = other->Flag;
    Top = other->Top;
    Left = other->Left;
    bitmap_.reset();
    if (other->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(other->bitmap_.get());
    }
    // The source's modified state carries over and is set after Changed. An unchanged copy of a
    // loaded picture therefore still saves the loaded bytes.
    const bool modified = other->Modified();
    PaletteModified = true;
    Changed(this);
    SetModified(modified);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(graphic);
    // 1-bit pictures become 4-bit, 4- and 8-bit ones stay, and every other depth becomes 8-bit.
    switch (bitmap->PixelFormat()) {
      case TPixelFormat::pf1bit: bitmap->SetPixelFormat(TPixelFormat::pf4bit); break;
      case TPixelFormat::pf4bit:
      case TPixelFormat::pf8bit: break;
      default: bitmap->SetPixelFormat(TPixelFormat::pf8bit); break;
    }
    if (bitmap->Empty()) {
      bitmap.reset();
    } else {
      // MAG rows are whole pixel words: the width grows to the next word (new
      // columns index 0), as other readers of the file will see it.
      const int align = bitmap->PixelFormat() == TPixelFormat::pf8bit ? 4 : 8;
      // Example: a 10-pixel-wide 8-bit picture becomes 12 wide.
      bitmap->SetWidth((bitmap->Width() + align - 1) / align * align);
    }
    // With no file bytes, the first save encodes from the bitmap. InitDefaults resets the user
    // name, comment and position before Mode is set from the depth.
    data_ = std::make_shared<TMagData>();
    bitmap_ = std::move(bitmap);
    InitDefaults();
    Mode = bitmap_ && bitmap_->PixelFormat() == TPixelFormat::pf8bit ? 1 : 0;
    PaletteModified = true;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TMAGImage::AssignTo(TPersistent& dest) {
  // A bitmap destination gets a copy of the decoded picture, or is emptied when there is none.
  if (auto* bmp = dynamic_cast<TBitmap*>(&dest)) {
    if (bitmap_)
      bmp->Assign(bitmap_.get());
    else
      bmp->Assign(nullptr);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TMAGImage::Draw(TCanvas& canvas, const RECT& rect) {
  if (bitmap_) canvas.StretchDraw(rect, *bitmap_);
}

void TMAGImage::SetWidth(int value) {
  const int align = AlignOf(Mode);
  // Example at 16 colours: 13 becomes 16; with Left at 65,530 that reaches 65,546 and raises
  // "range over".
  const int64_t aligned = (int64_t{value} + align - 1) / align * align;
  if (Left + aligned > 65535) throw EInvalidMagOperation(L"range over");
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  // A fresh or empty bitmap takes the depth that Mode calls for before it is sized.
  if (bitmap_->Empty()) bitmap_->SetPixelFormat(Mode ? TPixelFormat::pf8bit : TPixelFormat::pf4bit);
  bitmap_->SetWidth(static_cast<int>(aligned));
  Changed(this);
}

void TMAGImage::SetHeight(int value) {
  // Checked in 64 bits, against Top, as the width is checked against Left.
  if (Top + int64_t{value} > 65535) throw EInvalidMagOperation(L"range over");
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  if (bitmap_->Empty()) bitmap_->SetPixelFormat(Mode ? TPixelFormat::pf8bit : TPixelFormat::pf4bit);
  bitmap_->SetHeight(value);
  Changed(this);
}

HPALETTE TMAGImage::Palette() const { return bitmap_ ? bitmap_->Palette() : nullptr; }

void TMAGImage::SetPalette(HPALETTE value) {
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  bitmap_->SetPalette(value);
  PaletteModified = true;
  Changed(this);
}

void TMAGImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  // Going through a TBitmap lets Assign apply its depth conversion and word rounding.
  TBitmap temp;
  temp.LoadFromClipboardFormat(format, data, palette);
  Assign(&temp);
}

void TMAGImage::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  if (!bitmap_) throw EInvalidMagOperation(L"not have DIB");
  bitmap_->SaveToClipboardFormat(format, data, palette);
}

void RegisterMAGImage() {
  // The static local runs the registration once, however often this is called.
  static const bool registered = [] {
    TPicture::RegisterFileFormat(L"MAG", L"MAki chan Graphic format", GraphicClassOf<TMAGImage>());
    return true;
  }();
  (void)registered;
}

namespace {
// Registered when the program starts, if this unit is linked in.
struct TMagUnit {
  // Registers during static initialisation; the destructor unregisters the class at program exit.
  TMagUnit() { RegisterMAGImage(); }
  ~TMagUnit() { TPicture::UnregisterGraphicClass(GraphicClassOf<TMAGImage>()); }
} magUnit;
}  // namespace
