// The GIF objects and their blocks: helpers, colour tables, header, frames,
// frame list, trailer and the picture core.
#include <algorithm>
#include <cstring>
#include <new>

#include "formats/gif/GIFImage.h"
#include "lib/rtl/PictureTooLarge.h"

// Every format error in this file is reported through this one exception type, so callers catch
// GIFException whatever the cause.
void GIFError(const std::wstring& message) { throw GIFException(message); }

void CheckGIFSize(int64_t width, int64_t height) {
  // Each side is checked on its own against kGIFMaxSide, and the area is not checked. A negative
  // value passes this check.
  if (width > kGIFMaxSide || height > kGIFMaxSide) throw ETooLarge<GIFException>(L"Image is too large");
}

int BytesPerScanline(int pixels, int bitsPerPixel, int alignment) {
  // The alignment is counted in bits and the row is rounded up to it. For example, 10 pixels at 8
  // bits with alignment 32 gives 80 + 31 = 111, which rounds down to 96 bits, or 12 bytes.
  const int64_t bits = int64_t(pixels) * bitsPerPixel + alignment - 1;
  return int((bits - bits % alignment) / 8);
}

int ColorBits(int count) {
  // The result is the fewest bits whose power of two holds count entries, with at least 1 bit. For
  // example, 3 gives 2 and 17 gives 5.
  if (count <= 0) return 0;
  if (count <= 2) return 1;
  int n = 1;
  while ((1 << n) < count) ++n;
  return n;
}

void WriteByte(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }

bool TryReadByte(TStream& stream, uint8_t& value) { return stream.Read(&value, 1) == 1; }

uint8_t ReadByte(TStream& stream) {
  uint8_t b = 0;
  // Unlike ReadCheck, running out of data is not an error here: a missing byte reads as 0, which
  // also ends a block sequence.
  return TryReadByte(stream, b) ? b : 0;
}

void ReadCheck(TStream& stream, void* buffer, size_t size) {
  // Any short read throws, so callers may rely on the whole buffer being filled.
  if (stream.Read(buffer, size) != size) GIFError(L"Premature end of data");
}

void WriteStrings(TStream& stream, const std::vector<std::string>& strings) {
  for (const std::string& s : strings) {
    // Each string is cut into sub-blocks of at most 255 bytes, each with its length byte in front.
    // For example, 300 bytes go out as 255 and then 45, and an empty string writes nothing.
    for (size_t pos = 0; pos < s.size(); pos += 255) {
      const size_t n = std::min<size_t>(255, s.size() - pos);
      WriteByte(stream, uint8_t(n));
      stream.WriteBuffer(s.data() + pos, n);
    }
  }
  // A single zero length byte ends the whole sequence, so the string boundaries are not kept in
  // the file.
  WriteByte(stream, 0);
}

void ReadStrings(TStream& stream, std::vector<std::string>& strings) {
  strings.clear();
  uint8_t len = 0;
  char buf[255];
  // The loop stops at the zero terminator or at the end of the stream. Each block is kept only up
  // to its first NUL byte.
  while (TryReadByte(stream, len) && len != 0) {
    ReadCheck(stream, buf, len);
    strings.emplace_back(buf, strnlen(buf, len));
  }
}

void SkipBlocks(TStream& stream) {
  uint8_t len = 0;
  const int64_t size = stream.Size();
  while (TryReadByte(stream, len) && len != 0) {
    const int64_t pos = stream.Position();
    // A block that reaches the end of the stream leaves the position at the end instead of seeking
    // past it. A block ending exactly at the end also stops here, since no terminator can follow
    // it.
    if (pos + len >= size) {
      stream.SetPosition(size);
      return;
    }
    stream.SetPosition(pos + len);
  }
}

// Colour tables --------------------------------------------------------------

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  if (&source == this) return;
  Capacity = source.Capacity;
  Count = source.Count;
  Optimized = source.Optimized;
  Data = source.Data;
  Changed();
}

void TGIFColorMap::Clear() {
  Count = 0;
  Capacity = 0;
  Optimized = false;
  Data.fill(TGIFColor{});
  Changed();
}

void TGIFColorMap::SetCapacity(int n) {
  if (n < Capacity) return;
  // The capacity never shrinks. Up to 16 entries it is 16; above that it is rounded up to a
  // multiple of 32 and capped at 256. For example, 17 gives 32 and 250 gives 256.
  Capacity = n <= 16 ? 16 : std::min(256, (n + 31) / 32 * 32);
}

int TGIFColorMap::Add(TGIFColor color) {
  // A table holds at most 256 entries, so the 257th colour throws instead of growing further.
  if (Count >= 256) GIFError(L"Color table overflow");
  if (Count + 1 > Capacity) SetCapacity(Count + 1);
  Data[size_t(Count)] = color;
  Optimized = false;
  Changed();
  // The index returned is the slot just filled, and Count grows by one after it is read.
  return Count++;
}

int TGIFColorMap::AddUnique(TGIFColor color) {
  const int i = IndexOf(color);
  return i >= 0 ? i : Add(color);
}

void TGIFColorMap::Delete(int index) {
  if (index < 0 || index >= Count) GIFError(L"Invalid color index");
  // The later entries shift down by one, so the pixels that used them now point at different
  // colours unless they are remapped.
  std::copy(Data.begin() + index + 1, Data.begin() + Count, Data.begin() + index);
  --Count;
  Optimized = false;
  Changed();
}

int TGIFColorMap::IndexOf(TGIFColor color) const {
  // In a sorted table the first match is the most used one. Otherwise the search runs from the end
  // and returns the last duplicate.
  if (Optimized) {
    for (int i = 0; i < Count; ++i)
      if (Data[size_t(i)] == color) return i;
  } else {
    for (int i = Count - 1; i >= 0; --i)
      if (Data[size_t(i)] == color) return i;
  }
  return -1;
}

TGIFColor TGIFColorMap::Colors(int index) {
  // An index out of range falls back to entry 0 with a warning. Only an empty table throws.
  if (index < 0 || index >= Count) {
    if (Count == 0) GIFError(L"Color table is empty");
    Warning(1, L"Invalid color index");
    index = 0;
  }
  return Data[size_t(index)];
}

void TGIFColorMap::ImportColorTable(const uint8_t* rgbQuads, int count) {
  Count = 0;
  Capacity = 0;
  Optimized = false;
  count = std::clamp(count, 0, 256);
  SetCapacity(count);
  for (int i = 0; i < count; ++i)
    Data[size_t(i)] = TGIFColor{rgbQuads[4 * i + 2], rgbQuads[4 * i + 1], rgbQuads[4 * i]};
  Count = count;
  Changed();
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
  if (Count == 0) return;
  uint8_t buf[3 * 256] = {};
  for (int i = 0; i < Count; ++i) {
    buf[3 * i] = Data[size_t(i)].Red;
    buf[3 * i + 1] = Data[size_t(i)].Green;
    buf[3 * i + 2] = Data[size_t(i)].Blue;
  }
  // The table is written as 1 << BitsPerPixel() entries. Slots past Count go out as zero bytes
  // from the cleared buffer, so the file holds a power-of-two table.
  const int padded = 1 << BitsPerPixel();
  stream.WriteBuffer(buf, size_t(3 * padded));
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  Count = 0;
  Capacity = 0;
  Optimized = false;
  // The count is not limited here: the callers pass 2 << bits, which lies between 2 and 256.
  SetCapacity(count);
  uint8_t buf[3 * 256];
  ReadCheck(stream, buf, size_t(3 * count));
  for (int i = 0; i < count; ++i) Data[size_t(i)] = TGIFColor{buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]};
  Count = count;
  Changed();
}

bool TGIFColorMap::Optimize() {
  if (Count <= 1) return false;
  Optimized = true;
  std::vector<uint32_t> histogram(256, 0);
  // The counts cover only the pixels of frames that use this table, as gathered by the subclass.
  BuildHistogram(histogram);
  std::vector<int> order(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) order[size_t(i)] = i;
  // Most used first; equal counts keep their order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return histogram[size_t(a)] > histogram[size_t(b)]; });
  // When the frequency order already matches the table, nothing is remapped and Count is left as
  // it is.
  bool same = true;
  for (int i = 0; i < Count; ++i) same = same && order[size_t(i)] == i;
  if (same) return true;
  std::vector<int> map(256);
  for (int i = 0; i < 256; ++i) map[size_t(i)] = i;
  // The map sends each old index to its new position. Indices at or past Count map to themselves.
  for (int pos = 0; pos < Count; ++pos) map[size_t(order[size_t(pos)])] = pos;
  MapImages(map);
  std::array<TGIFColor, 256> sorted{};
  int used = Count;
  for (int pos = 0; pos < Count; ++pos) {
    sorted[size_t(pos)] = Data[size_t(order[size_t(pos)])];
    // Colours that no pixel uses end up at the tail. Count is cut at the first of them. For
    // example, counts 5, 0, 9 give the order 2, 0, 1, and Count becomes 2.
    if (histogram[size_t(order[size_t(pos)])] == 0 && used == Count) used = pos;
  }
  Data = sorted;
  Count = used;
  Changed();
  return true;
}

namespace {

void CountPixels(const TGIFSubImage& frame, std::vector<uint32_t>& histogram) {
  if (!frame.Data) return;
  const uint8_t* p = frame.Data.get();
  // Each pixel byte is counted as a colour index, so the histogram needs 256 slots.
  for (int64_t i = 0; i < frame.DataSize; ++i) ++histogram[p[i]];
}

void MapPixels(TGIFSubImage& frame, const std::vector<int>& map) {
  if (frame.Data) {
    uint8_t* p = frame.Data.get();
    for (int64_t i = 0; i < frame.DataSize; ++i) p[i] = uint8_t(map[p[i]]);
  }
  // The transparent index is moved with the pixels; otherwise it would point at a different colour
  // after sorting.
  if (frame.GraphicControlExtension)
    frame.GraphicControlExtension->TransparentColorIndexValue =
        uint8_t(map[frame.GraphicControlExtension->TransparentColorIndexValue]);
  // Any rendered copy of the frame is stale after the remap, so it is dropped.
  frame.FreeCache();
}

}  // namespace

void TGIFGlobalColorMap::Warning(int severity, const std::wstring& message) { Image->Warning(this, severity, message); }

void TGIFGlobalColorMap::BuildHistogram(std::vector<uint32_t>& histogram) {
  // The global table owns only the frames that have no local colours, since ActiveColorMap falls
  // back to it for those.
  for (auto& f : Image->Images.Items)
    if (&f->ActiveColorMap() == this) CountPixels(*f, histogram);
}

void TGIFGlobalColorMap::MapImages(const std::vector<int>& map) {
  for (auto& f : Image->Images.Items)
    if (&f->ActiveColorMap() == this) MapPixels(*f, map);
}

// A change to the global table affects every frame that uses it, so the whole image is told.
void TGIFGlobalColorMap::Changed() { Image->GlobalPaletteChanged(); }

void TGIFLocalColorMap::Warning(int severity, const std::wstring& message) { SubImage->Warning(severity, message); }

void TGIFLocalColorMap::BuildHistogram(std::vector<uint32_t>& histogram) { CountPixels(*SubImage, histogram); }

void TGIFLocalColorMap::MapImages(const std::vector<int>& map) { MapPixels(*SubImage, map); }

void TGIFLocalColorMap::Changed() {
  // The frame's cached rendering is dropped first, then the image is notified, if the frame
  // belongs to one.
  SubImage->FreeCache();
  if (SubImage->Image) SubImage->Image->FramePaletteChanged(SubImage);
}

// Header -----------------------------------------------------------------------

uint8_t TGIFHeader::GetVersion() const {
  // The sort flag and a pixel aspect ratio are treated as 89a features here; anything else is
  // written as 87a.
  return (ColorMap.Optimized || LogicalScreenDescriptor.AspectRatio != 0) ? gv89a : gv87a;
}

void TGIFHeader::Prepare() {
  uint8_t packed = 0;
  if (ColorMap.Count > 0) {
    // 0x80 announces a global table. 0x08 is its sort flag, which is set only when the table was
    // optimised.
    packed |= 0x80;
    if (ColorMap.Optimized) packed |= 0x08;
  }
  packed |= uint8_t((Image->ColorResolution() & 7) << 4);
  // With a global table the size bits are that table's own, so that the table
  // written and the size announced agree.
  const int bits = ColorMap.Count > 0 ? ColorMap.BitsPerPixel() : Image->BitsPerPixel();
  // The stored value is the table size in bits minus one. For example, 256 colours (8 bits) store
  // 7.
  packed |= uint8_t((bits - 1) & 7);
  LogicalScreenDescriptor.Packed = packed;
}

void TGIFHeader::Clear() {
  ColorMap.Clear();
  LogicalScreenDescriptor.Width = 0;
  LogicalScreenDescriptor.Height = 0;
  Prepare();
}

void TGIFHeader::SaveToStream(TStream& stream) {
  const uint8_t version = Image->Version();
  if (version == gvUnknown) GIFError(L"Unsupported GIF version");
  Prepare();
  uint8_t buf[13];
  // Only the first six signature bytes of the string literal are copied. The width and height then
  // follow low byte first.
  memcpy(buf, version == gv87a ? "GIF87a" : "GIF89a", 6);
  const TLogicalScreenDescriptor& d = LogicalScreenDescriptor;
  buf[6] = uint8_t(d.Width);
  buf[7] = uint8_t(d.Width >> 8);
  buf[8] = uint8_t(d.Height);
  buf[9] = uint8_t(d.Height >> 8);
  buf[10] = d.Packed;
  buf[11] = d.BackgroundColorIndex;
  buf[12] = d.AspectRatio;
  stream.WriteBuffer(buf, sizeof buf);
  // The packed byte set by Prepare decides whether the table follows, so the table is written
  // exactly when it was announced.
  if (d.Packed & 0x80) ColorMap.SaveToStream(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  auto signature = [&] {
    uint8_t sig[6];
    ReadCheck(stream, sig, 6);
    // Masking with 0xDF clears the lowercase bit, so "gif" is accepted as well as "GIF". The
    // version letters are not checked.
    return (sig[0] & 0xDF) == 'G' && (sig[1] & 0xDF) == 'I' && (sig[2] & 0xDF) == 'F';
  };
  if (!signature()) {
    // When the start does not hold the signature, one more try is made four bytes further on
    // before the signature is rejected.
    stream.SetPosition(start + 4);
    if (!signature()) GIFError(L"Invalid GIF signature");
  }
  uint8_t d[7];
  ReadCheck(stream, d, 7);
  LogicalScreenDescriptor =
      TLogicalScreenDescriptor{uint16_t(d[0] | d[1] << 8), uint16_t(d[2] | d[3] << 8), d[4], d[5], d[6]};
  if (d[4] & 0x80) {
    // The global table holds 2 << size bits entries. For example, bits 7 give 256 and bits 0 give
    // 2.
    const int count = 2 << (d[4] & 7);
    if (count < 2 || count > 256) GIFError(L"Invalid number of colors specified in Screen Descriptor");
    ColorMap.LoadFromStream(stream, count);
  } else {
    ColorMap.Clear();
  }
}

// Frames -----------------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImageCore* image) : Image(image), ColorMap(this), Extensions(this) {}

TGIFSubImage::~TGIFSubImage() {
  Extensions.Clear();
  FreeImage();
}

// A frame counts as empty when it has no pixel buffer, or when either side is zero.
bool TGIFSubImage::Empty() const { return !Data || DataSize == 0 || Height() == 0 || Width() == 0; }

void TGIFSubImage::Warning(int severity, const std::wstring& message) {
  if (Image) Image->Warning(this, severity, message);
}

void TGIFSubImage::SetBounds(int left, int top, int width, int height) {
  // The descriptor keeps each value in 16 bits: a frame beyond them would be
  // cut short in the file while its pixels were kept at the full size.
  CheckGIFSize(left, top);
  CheckGIFSize(width, height);
  const bool resized = width != Width() || height != Height();
  ImageDescriptor.Left = uint16_t(left);
  ImageDescriptor.Top = uint16_t(top);
  ImageDescriptor.Width = uint16_t(width);
  ImageDescriptor.Height = uint16_t(height);
  // A new size throws away the old pixels and allocates a zero-filled buffer, so the contents are
  // lost on any resize.
  if (resized) {
    FreeCache();
    NewImage();
  }
  if (!Image) return;
  TLogicalScreenDescriptor& screen = Image->Header.LogicalScreenDescriptor;
  bool warned = false;
  // The logical screen only ever grows to fit the frame, clamped to 16 bits. A screen that was 0
  // grows silently; a set one also warns. For example, width 100 with a frame at 50 that is 80
  // wide becomes 130.
  if (screen.Width < left + width) {
    if (screen.Width > 0) {
      Warning(1, L"Image width too small for contained frames");
      warned = true;
    }
    screen.Width = uint16_t(std::min(65535, left + width));
  }
  if (screen.Height < top + height) {
    if (screen.Height > 0) {
      Warning(1, L"Image height too small for contained frames");
      warned = true;
    }
    screen.Height = uint16_t(std::min(65535, top + height));
  }
  if (warned) Warning(1, L"Image exceeds Logical Screen size");
}

void TGIFSubImage::FreeImage() {
  // AllocatedPixels is shared by all frames of the image. It must drop here so that NewImage's
  // total limit stays accurate.
  if (Data && Image) Image->AllocatedPixels -= DataSize;
  Data.reset();
  DataSize = 0;
}

void TGIFSubImage::NewImage() {
  FreeImage();
  const int64_t size = int64_t(Width()) * Height();
  if (size == 0) return;
  if (Image) {
    // Both the per-frame limit and the image's running total are checked before any memory is
    // taken.
    if (size > Image->MaxFramePixels || Image->AllocatedPixels + size > Image->MaxTotalPixels)
      throw ETooLarge<GIFException>(L"Image is too large");
  }
  // The parentheses zero the buffer, so a new frame shows index 0 everywhere. A failed allocation
  // returns null instead of throwing.
  uint8_t* p = new (std::nothrow) uint8_t[size_t(size)]();
  if (!p) GIFError(L"Out of memory for GIF image");
  Data.reset(p);
  DataSize = size;
  if (Image) Image->AllocatedPixels += size;
}

void TGIFSubImage::NeedImage() {
  if (!Data) NewImage();
  // Callers can rely on a non-empty buffer after this: a frame with zero area throws.
  if (DataSize == 0) GIFError(L"Image is empty");
}

uint8_t* TGIFSubImage::Scanlines(int y) {
  if (y < 0 || y >= Height()) GIFError(L"Invalid pixel coordinates");
  NeedImage();
  // Rows are stored top to bottom with exactly Width() bytes each and no padding.
  return Data.get() + int64_t(Width()) * y;
}

uint8_t TGIFSubImage::Pixels(int x, int y) {
  if (x < 0 || x >= Width()) GIFError(L"Invalid pixel coordinates");
  return Scanlines(y)[x];
}

TGIFColorMap& TGIFSubImage::ActiveColorMap() {
  // A frame without local colours uses the global table if that table has colours. With neither,
  // the empty local table is returned.
  if (ColorMap.Count > 0 || !Image) return ColorMap;
  if (Image->Header.ColorMap.Count > 0) return Image->Header.ColorMap;
  return ColorMap;
}

uint8_t TGIFSubImage::GetVersion() const { return (ColorMap.Optimized || Extensions.Count() > 0) ? gv89a : gv87a; }

void TGIFSubImage::Clear() {
  Extensions.Clear();
  ColorMap.Clear();
  FreeImage();
  // The height is set to zero first and then the width, each through SetBounds, so the frame ends
  // with no pixels.
  SetBounds(Left(), Top(), Width(), 0);
  SetBounds(Left(), Top(), 0, 0);
  Transparent = false;
  GraphicControlExtension = nullptr;
  FreeCache();
}

void TGIFSubImage::Assign(const TGIFSubImage& source) {
  if (&source == this) return;
  Clear();
  if (source.Empty()) return;
  // The descriptor as it stands: like reading, a copy does not enlarge the
  // logical screen for a frame that reaches past it.
  ImageDescriptor = source.ImageDescriptor;
  FreeCache();
  Transparent = source.Transparent;
  NewImage();
  // NewImage has already allocated the copied size. NeedImage then makes sure the buffer exists
  // before the copy, throwing if it is empty.
  NeedImage();
  memcpy(Data.get(), source.Data.get(), size_t(DataSize));
  ColorMap.Assign(source.ColorMap);
  // Each extension is cloned with this frame as its owner rather than shared with the source.
  for (const auto& e : source.Extensions.Items) Extensions.Add(e->Clone(this));
}

void TGIFSubImage::ImportTransparency(const uint8_t* mask) {
  if (Empty()) return;
  ColorMap.Optimize();
  // Optimize can drop unused tail entries. A full table leaves no room for the extra transparent
  // entry, so nothing is done.
  if (ColorMap.Count == 0 || ColorMap.Count >= 256) return;
  // The mask is read as one byte per pixel. Any nonzero byte moves that pixel to the newly added
  // entry.
  const int t = ColorMap.Add(TGIFColor{});
  int64_t set = 0;
  uint8_t* p = Data.get();
  for (int64_t i = 0; i < DataSize; ++i)
    if (mask[i]) p[i] = uint8_t(t), ++set;
  // When no pixel was masked, the added entry is taken off again, so the table keeps its size.
  if (set == 0) {
    ColorMap.Delete(t);
    return;
  }
  auto gce = std::make_unique<TGIFGraphicControlExtension>(this);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(uint8_t(t));
  if (GraphicControlExtension == gce.get()) Transparent = true;
  Extensions.Add(std::move(gce));
  FreeCache();
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Clear();
  Extensions.LoadFromStream(stream);
  uint8_t b = 0;
  // The extensions come first. The next byte is only peeked: the trailer or a zero means this
  // frame has extensions but no image.
  if (!TryReadByte(stream, b)) return;
  stream.Seek(-1, TSeekOrigin::soCurrent);
  if (b == bsTrailer || b == 0) return;
  uint8_t d[10];
  ReadCheck(stream, d, 10);
  TImageDescriptor desc;
  desc.Separator = d[0];
  desc.Left = uint16_t(d[1] | d[2] << 8);
  desc.Top = uint16_t(d[3] | d[4] << 8);
  desc.Width = uint16_t(d[5] | d[6] << 8);
  desc.Height = uint16_t(d[7] | d[8] << 8);
  desc.Packed = d[9];
  // A zero side is replaced by the whole logical screen, with a warning.
  if (desc.Width == 0 || desc.Height == 0) {
    desc.Width = Image->Header.LogicalScreenDescriptor.Width;
    desc.Height = Image->Header.LogicalScreenDescriptor.Height;
    Warning(1, L"Image exceeds Logical Screen size");
  }
  // The bounds are kept as read. The logical screen is not enlarged for a
  // frame that lies outside it: the part outside is not shown.
  ImageDescriptor = desc;
  FreeCache();
  NewImage();
  // The local table follows the descriptor only when its 0x80 flag is set. Its size uses the same
  // 2 << bits rule as the global one.
  if (desc.Packed & 0x80) {
    const int count = 2 << (desc.Packed & 7);
    if (count < 2 || count > 256) GIFError(L"Invalid number of colors specified in Image Descriptor");
    ColorMap.LoadFromStream(stream, count);
  }
  Decompress(stream);
}

void TGIFSubImage::SaveToStream(TStream& stream) {
  Extensions.SaveToStream(stream);
  if (Empty()) return;
  uint8_t& packed = ImageDescriptor.Packed;
  if (ColorMap.Count == 0) {
    // Without a local table, the table flag, the sort flag and the size bits are cleared, while
    // the interlace bit and the 0x18 bits stay.
    packed &= 0x58;
  } else {
    // The interlace bit is kept, and the encoder follows it.
    packed = uint8_t(0x80 | (packed & 0x40) | (ColorMap.Optimized ? 0x20 : 0) | ((ColorMap.BitsPerPixel() - 1) & 7));
  }
  uint8_t d[10] = {',',
                   uint8_t(Left()),
                   uint8_t(Left() >> 8),
                   uint8_t(Top()),
                   uint8_t(Top() >> 8),
                   uint8_t(Width()),
                   uint8_t(Width() >> 8),
                   uint8_t(Height()),
                   uint8_t(Height() >> 8),
                   packed};
  stream.WriteBuffer(d, 10);
  // This writes nothing when Count is 0, which matches the packed byte set above.
  ColorMap.SaveToStream(stream);
  Compress(stream);
}

// Trailer ----------------------------------------------------------------------

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, bsTrailer); }

void TGIFTrailer::LoadFromStream(TStream& stream, TGIFImageCore& image) {
  uint8_t b = 0;
  // The end of the stream is accepted silently. Only a byte other than the trailer warns.
  if (TryReadByte(stream, b) && b != bsTrailer) image.Warning(nullptr, 1, L"Invalid Image trailer");
}

// Frame list -------------------------------------------------------------------

int TGIFImageList::Add(std::unique_ptr<TGIFSubImage> item) {
  Items.push_back(std::move(item));
  // The index returned is the new frame's place, at the end of the list.
  return Count() - 1;
}

void TGIFImageList::Delete(int index) { Items.erase(Items.begin() + index); }

std::unique_ptr<TGIFSubImage> TGIFImageList::Remove(TGIFSubImage* item) {
  for (auto it = Items.begin(); it != Items.end(); ++it) {
    if (it->get() == item) {
      std::unique_ptr<TGIFSubImage> out = std::move(*it);
      Items.erase(it);
      return out;
    }
  }
  // An item not in the list gives null and leaves the list unchanged.
  return nullptr;
}

void TGIFImageList::Clear() {
  while (!Items.empty()) Delete(0);
}

void TGIFImageList::SaveToStream(TStream& stream) {
  for (int i = 0; i < Count(); ++i) {
    Items[size_t(i)]->SaveToStream(stream);
    // The percentage counts frames written. For example, with 3 frames it reports 33, 66 and 100.
    Image->GIFProgress(1, int(int64_t(i + 1) * 100 / Count()), false, L"Saving...");
  }
}

void TGIFImageList::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size();
  auto nextNonZero = [&](uint8_t& b) {
    // Zero bytes between blocks are skipped. Running out of data ends the list without an error.
    while (TryReadByte(stream, b))
      if (b != 0) return true;
    return false;
  };
  uint8_t b = 0;
  if (!nextNonZero(b)) return;
  while (b != bsTrailer) {
    stream.Seek(-1, TSeekOrigin::soCurrent);
    // An unknown block ends loading with a warning. The frames read so far are kept.
    if (b != bsExtensionIntroducer && b != bsImageDescriptor) {
      Image->Warning(this, 1, L"Unknown GIF block type");
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(Image);
    frame->LoadFromStream(stream);
    Add(std::move(frame));
    if (size > 0) Image->GIFProgress(1, int(stream.Position() * 100 / size), false, L"Loading...");
    // Progress is reported as the share of the stream consumed, not as a count of frames.
    if (!nextNonZero(b)) return;
  }
  // The trailer byte is put back so that TGIFTrailer::LoadFromStream can read and check it.
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

// The picture core -------------------------------------------------------------

TGIFImageCore::TGIFImageCore() : Header(this), Images(this) {}

TGIFImageCore::~TGIFImageCore() { Images.Clear(); }

uint8_t TGIFImageCore::Version() const {
  uint8_t v = gvUnknown;
  for (const auto& f : Images.Items) {
    v = std::max(v, f->GetVersion());
    // An image with no frames stays gvUnknown, which Header::SaveToStream refuses to write.
    if (v == gv89a) break;
  }
  return v;
}

int TGIFImageCore::BitsPerPixel() const {
  int bits = Header.ColorMap.BitsPerPixel();
  for (const auto& f : Images.Items) bits = std::max(bits, f->BitsPerPixel());
  return bits;
}

int TGIFImageCore::ColorResolution() const {
  // The colour resolution starts at the global table's bits minus one and rises to the highest
  // value any frame reports.
  int r = Header.ColorMap.BitsPerPixel() - 1;
  for (const auto& f : Images.Items) r = std::max(r, f->ColorResolution());
  return r;
}

void TGIFImageCore::ClearGIF() {
  // The frames are cleared before the header, so by the time the header clears its table there are
  // no frames left that use it.
  Images.Clear();
  Header.Clear();
}

void TGIFImageCore::ReadGIF(TStream& stream) {
  const int64_t start = stream.Position();
  try {
    Header.LoadFromStream(stream);
    Images.LoadFromStream(stream);
    TGIFTrailer::LoadFromStream(stream, *this);
    // A screen without width or height would show none of the frames: it
    // takes their extent instead.
    TLogicalScreenDescriptor& screen = Header.LogicalScreenDescriptor;
    // Only a side that was zero in the file is filled in, as the furthest extent of the non-empty
    // frames, clamped to 16 bits. For example, frames (0,0,40,30) and (10,20,50,10) give 60 by 30.
    const bool noWidth = screen.Width == 0, noHeight = screen.Height == 0;
    for (const auto& f : Images.Items) {
      if (f->Empty()) continue;
      if (noWidth) screen.Width = uint16_t(std::max<int>(screen.Width, std::min(65535, f->Left() + f->Width())));
      if (noHeight) screen.Height = uint16_t(std::max<int>(screen.Height, std::min(65535, f->Top() + f->Height())));
    }
  } catch (...) {
    // On any failure the stream is put back where reading began before the error is passed on.
    // Objects already loaded are not cleared.
    stream.SetPosition(start);
    throw;
  }
}

void TGIFImageCore::WriteGIF(TStream& stream) {
  Header.SaveToStream(stream);
  Images.SaveToStream(stream);
  TGIFTrailer::SaveToStream(stream);
}

void TGIFImageCore::Warning(const void* sender, int severity, const std::wstring& message) {
  // Without a handler, warnings are dropped.
  if (OnWarning) OnWarning(sender, severity, message);
}

// The core reports no progress; the override in TGIFImage does.
void TGIFImageCore::GIFProgress(int, int, bool, const std::wstring&) {}
