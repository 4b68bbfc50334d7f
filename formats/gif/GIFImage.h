// The GIF file as objects: the header with the logical screen and the global
// colour table, the frames with their descriptors, local tables, pixels and
// extension blocks, and the reading and writing of every block. Portable: no
// window system here; the picture class over the class library derives from
// TGIFImageCore and adds rendering.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/rtl/Classes.h"
#include "lib/rtl/SysUtils.h"

RV_DECLARE_EXCEPTION(GIFException, EInvalidGraphic)

class TGIFImageCore;
class TGIFSubImage;
class TGIFExtension;
class TGIFGraphicControlExtension;

// GIF versions an item needs.
enum : uint8_t { gvUnknown = 0, gv87a = 1, gv89a = 2 };

// Raises GIFException with Message.
[[noreturn]] void GIFError(const std::wstring& message);

// Largest side and position the screen and frame descriptors hold (16-bit fields).
constexpr int kGIFMaxSide = 65535;
// Raises "Image is too large" unless Width x Height fits the 16-bit fields.
void CheckGIFSize(int64_t width, int64_t height);

// Bytes per row of Pixels at BitsPerPixel, rows aligned to Alignment bits.
int BytesPerScanline(int pixels, int bitsPerPixel, int alignment);
// Bits needed for Count colours: 0 for 0, 1 for 1 or 2, else the smallest n with 2^n >= Count.
int ColorBits(int count);

void WriteByte(TStream& stream, uint8_t value);
// One byte, 0 when nothing could be read.
uint8_t ReadByte(TStream& stream);
// One byte into Value; false when nothing could be read.
bool TryReadByte(TStream& stream, uint8_t& value);
// Reads Size bytes; fewer raise "Premature end of data".
void ReadCheck(TStream& stream, void* buffer, size_t size);
// Each string as data sub-blocks of at most 255 bytes, then one block terminator.
void WriteStrings(TStream& stream, const std::vector<std::string>& strings);
// Each sub-block up to the terminator becomes one string (cut at its first 0 byte).
void ReadStrings(TStream& stream, std::vector<std::string>& strings);
// Skips data sub-blocks up to and including the terminator, or to the end of the stream.
void SkipBlocks(TStream& stream);

struct TGIFColor {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TGIFColor&) const = default;
};

// A colour table of at most 256 entries.
class TGIFColorMap {
 public:
  virtual ~TGIFColorMap() = default;
  void Assign(const TGIFColorMap& source);
  void Clear();
  void SetCapacity(int n);
  int Add(TGIFColor color);
  int AddUnique(TGIFColor color);
  void Delete(int index);
  int IndexOf(TGIFColor color) const;
  // The entry; an index out of range warns and gives entry 0; an empty table raises.
  TGIFColor Colors(int index);
  int BitsPerPixel() const { return ColorBits(Count); }
  // Red, green, blue, reserved quads (a DIB colour table).
  void ImportColorTable(const uint8_t* rgbQuads, int count);
  // The Count triples, padded with zeros to a power of two; nothing when empty.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int count);
  // Sorts by use (most used first), drops unused entries, remaps the pixels.
  bool Optimize();

  std::array<TGIFColor, 256> Data{};
  int Count = 0;
  int Capacity = 0;
  bool Optimized = false;

 protected:
  virtual void Warning(int severity, const std::wstring& message) = 0;
  virtual void BuildHistogram(std::vector<uint32_t>& histogram) = 0;
  virtual void MapImages(const std::vector<int>& map) = 0;
  virtual void Changed() = 0;
};

class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFImageCore* image) : Image(image) {}
  TGIFImageCore* Image;

 protected:
  void Warning(int severity, const std::wstring& message) override;
  void BuildHistogram(std::vector<uint32_t>& histogram) override;
  void MapImages(const std::vector<int>& map) override;
  void Changed() override;
};

class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage* subImage) : SubImage(subImage) {}
  TGIFSubImage* SubImage;

 protected:
  void Warning(int severity, const std::wstring& message) override;
  void BuildHistogram(std::vector<uint32_t>& histogram) override;
  void MapImages(const std::vector<int>& map) override;
  void Changed() override;
};

struct TLogicalScreenDescriptor {
  uint16_t Width = 0, Height = 0;
  uint8_t Packed = 0, BackgroundColorIndex = 0, AspectRatio = 0;
};

class TGIFHeader {
 public:
  explicit TGIFHeader(TGIFImageCore* image) : Image(image), ColorMap(image) {}
  TGIFImageCore* Image;
  TLogicalScreenDescriptor LogicalScreenDescriptor;
  TGIFGlobalColorMap ColorMap;

  uint8_t GetVersion() const;
  int BitsPerPixel() const { return ColorMap.BitsPerPixel(); }
  int ColorResolution() const { return ColorMap.BitsPerPixel() - 1; }
  TGIFColor BackgroundColor() { return ColorMap.Colors(LogicalScreenDescriptor.BackgroundColorIndex); }
  // Recomputes the packed byte from the tables of the image.
  void Prepare();
  void Clear();
  void SaveToStream(TStream& stream);
  void LoadFromStream(TStream& stream);
};

struct TImageDescriptor {
  uint8_t Separator = ',';
  uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint8_t Packed = 0;
};

// What the picture class keeps for a frame on its own side (rendered bitmap,
// mask, palette); dropped whenever the frame's pixels, size or palette change.
struct TGIFFrameCache {
  virtual ~TGIFFrameCache() = default;
};

// The extensions of one frame, in file order.
class TGIFExtensionList {
 public:
  explicit TGIFExtensionList(TGIFSubImage* subImage) : SubImage(subImage) {}
  ~TGIFExtensionList();
  TGIFSubImage* SubImage;
  std::vector<std::unique_ptr<TGIFExtension>> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  TGIFExtension* operator[](int i) const { return Items[size_t(i)].get(); }
  int Add(std::unique_ptr<TGIFExtension> item);
  void Delete(int index);
  void Clear();
  void SaveToStream(TStream& stream);
  void LoadFromStream(TStream& stream);
};

// One frame.
class TGIFSubImage {
 public:
  explicit TGIFSubImage(TGIFImageCore* image);
  ~TGIFSubImage();
  TGIFSubImage(const TGIFSubImage&) = delete;
  TGIFSubImage& operator=(const TGIFSubImage&) = delete;

  TGIFImageCore* Image;
  std::unique_ptr<TGIFFrameCache> Cache;
  bool NeedMask = true;
  std::unique_ptr<uint8_t[]> Data;
  int64_t DataSize = 0;
  TGIFLocalColorMap ColorMap;
  TImageDescriptor ImageDescriptor;
  TGIFExtensionList Extensions;
  bool Transparent = false;
  TGIFGraphicControlExtension* GraphicControlExtension = nullptr;

  bool Empty() const;
  int Left() const { return ImageDescriptor.Left; }
  int Top() const { return ImageDescriptor.Top; }
  int Width() const { return ImageDescriptor.Width; }
  int Height() const { return ImageDescriptor.Height; }
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  void SetBounds(int left, int top, int width, int height);
  void NewImage();
  void FreeImage();
  void NeedImage();
  void FreeCache() {
    Cache.reset();
    NeedMask = true;
  }
  uint8_t* Scanlines(int y);
  uint8_t Pixels(int x, int y);
  TGIFColorMap& ActiveColorMap();
  bool Interlaced() const { return (ImageDescriptor.Packed & 0x40) != 0; }
  void SetInterlaced(bool v) {
    ImageDescriptor.Packed = uint8_t(v ? ImageDescriptor.Packed | 0x40 : ImageDescriptor.Packed & ~0x40);
  }
  int BitsPerPixel() const { return ColorMap.BitsPerPixel(); }
  int ColorResolution() const { return ColorMap.BitsPerPixel() - 1; }
  uint8_t GetVersion() const;
  void Clear();
  // The frame's own warnings, through the image.
  void Warning(int severity, const std::wstring& message);
  // Makes the pixels under non-zero mask bytes (Width x Height, rows from the
  // top) transparent: the table is optimised, black is added as the
  // transparent entry and a graphic control extension names it. Nothing is
  // done when the table is empty or full.
  void ImportTransparency(const uint8_t* mask);
  // Copies another frame (descriptor, pixels, table, extensions).
  void Assign(const TGIFSubImage& source);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  // The image data: LZW decoding into Data, and encoding of Data.
  void Decompress(TStream& stream);
  void Compress(TStream& stream);
};

// The trailer byte ';'.
struct TGIFTrailer {
  static void SaveToStream(TStream& stream);
  static void LoadFromStream(TStream& stream, TGIFImageCore& image);
};

class TGIFImageList {
 public:
  explicit TGIFImageList(TGIFImageCore* image) : Image(image) {}
  TGIFImageCore* Image;
  std::vector<std::unique_ptr<TGIFSubImage>> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  TGIFSubImage* operator[](int i) const { return Items[size_t(i)].get(); }
  int Add(std::unique_ptr<TGIFSubImage> item);
  void Delete(int index);
  // Takes the frame out without freeing it.
  std::unique_ptr<TGIFSubImage> Remove(TGIFSubImage* item);
  void Clear();
  void SaveToStream(TStream& stream);
  void LoadFromStream(TStream& stream);
};

enum : uint8_t { EncoderLZW = 0, EncoderRLE = 1 };

// Saving optimises the frames first (OptimizeFrames); off by default.
extern bool GIFOptimizeOnWrite;
// Loading renders every frame for drawing right away; off by default.
extern bool GIFRenderOnLoad;

// The picture as a GIF file: header, frames and their reading and writing.
class TGIFImageCore {
 public:
  TGIFImageCore();
  virtual ~TGIFImageCore();
  TGIFImageCore(const TGIFImageCore&) = delete;
  TGIFImageCore& operator=(const TGIFImageCore&) = delete;

  TGIFHeader Header;
  TGIFImageList Images;
  uint8_t EncoderKind = EncoderLZW;
  // Warnings of every item; severity, message. Dropped when empty.
  std::function<void(const void* sender, int severity, const std::wstring& message)> OnWarning;

  // Refusal limits for pictures read from outside: pixels of one frame and of
  // all frames together (each pixel is one byte in memory).
  int64_t MaxFramePixels = int64_t(1) << 28;
  int64_t MaxTotalPixels = int64_t(1) << 30;
  // Pixels allocated by the frames of this picture.
  int64_t AllocatedPixels = 0;

  int ScreenWidth() const { return Header.LogicalScreenDescriptor.Width; }
  int ScreenHeight() const { return Header.LogicalScreenDescriptor.Height; }
  bool IsEmpty() const { return Images.Count() == 0; }
  uint8_t Version() const;
  int BitsPerPixel() const;
  int ColorResolution() const;
  TGIFGlobalColorMap& GlobalColorMap() { return Header.ColorMap; }

  // Reads header, frames and trailer; on an exception the stream position is
  // set back and the exception passes on.
  void ReadGIF(TStream& stream);
  void WriteGIF(TStream& stream);
  // Removes every frame and the global table; the logical screen becomes 0 x 0.
  virtual void ClearGIF();
  // Shrinks the frames without changing what any of them shows: pixels equal
  // to what is already on the screen become transparent, frames are cropped
  // to the pixels they change (unless their disposal restores the
  // background), and frames that change nothing are dropped, their delay
  // added to the frame before.
  void OptimizeFrames();

  virtual void Warning(const void* sender, int severity, const std::wstring& message);
  // Progress of loading, saving and conversion (stage 0 start, 1 running, 2 end).
  virtual void GIFProgress(int stage, int percent, bool redraw, const std::wstring& message);
  // The global table changed (the picture drops its palette).
  virtual void GlobalPaletteChanged() {}
  // A frame's local table changed.
  virtual void FramePaletteChanged(TGIFSubImage*) {}
};

// Extension blocks ---------------------------------------------------------

class TGIFExtension {
 public:
  explicit TGIFExtension(TGIFSubImage* subImage) : SubImage(subImage) {}
  virtual ~TGIFExtension() = default;
  TGIFSubImage* SubImage;
  virtual uint8_t ExtensionType() const = 0;
  uint8_t GetVersion() const { return gv89a; }
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  void Warning(int severity, const std::wstring& message);
  // Reads '!' and the label; raises when they do not belong to this class.
  void ReadIntroducer(TStream& stream);
  void WriteIntroducer(TStream& stream);
  // A copy for another frame.
  virtual std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const = 0;
};

enum : uint8_t {
  bsExtensionIntroducer = '!',
  bsImageDescriptor = ',',
  bsTrailer = ';',
  bsPlainTextExtension = 0x01,
  bsGraphicControlExtension = 0xF9,
  bsCommentExtension = 0xFE,
  bsApplicationExtension = 0xFF,
};

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
  ~TGIFGraphicControlExtension() override;
  uint8_t ExtensionType() const override { return bsGraphicControlExtension; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

  uint8_t BlockSize = 4;
  uint8_t Packed = 0;
  uint16_t Delay = 0;
  uint8_t TransparentColorIndexValue = 0;
  uint8_t Terminator = 0;

  uint8_t Disposal() const { return (Packed >> 2) & 7; }
  void SetDisposal(uint8_t v) { Packed = uint8_t((Packed & ~0x1C) | ((v & 7) << 2)); }
  bool UserInput() const { return (Packed & 2) != 0; }
  void SetUserInput(bool v) { Packed = uint8_t(v ? Packed | 2 : Packed & ~2); }
  bool Transparent() const { return (Packed & 1) != 0; }
  void SetTransparent(bool v);
  uint8_t TransparentColorIndex() const { return TransparentColorIndexValue; }
  void SetTransparentColorIndex(uint8_t v);
};

class TGIFTextExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionType() const override { return bsPlainTextExtension; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

  std::vector<std::string> Text;
  uint8_t BlockSize = 12;
  uint16_t GridLeft = 0, GridTop = 0, GridWidth = 0, GridHeight = 0;
  uint8_t CellWidth = 0, CellHeight = 0, TextForegroundIndex = 0, TextBackgroundIndex = 0;
};

class TGIFCommentExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionType() const override { return bsCommentExtension; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

  std::vector<std::string> Text;
};

class TGIFApplicationExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t ExtensionType() const override { return bsApplicationExtension; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  virtual void SaveData(TStream& stream) = 0;
  virtual void LoadData(TStream& stream) = 0;

  std::array<uint8_t, 8> Identifier{};
  std::array<uint8_t, 3> Authentication{};
  // Bytes of an identifier block longer than 11 bytes, kept to be written back.
  std::vector<uint8_t> Extra;
};

// The looping block ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
  std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

  uint16_t Loops = 0;
  uint32_t BufferSize = 0;
};

// Any other application block, kept as its sub-blocks and written back.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
  std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

  std::vector<std::vector<uint8_t>> Blocks;
};

// The kind of extension at the stream position (the position is unchanged);
// null when it cannot be told. Returned as a factory.
using TGIFExtensionFactory = std::unique_ptr<TGIFExtension> (*)(TGIFSubImage*);
TGIFExtensionFactory FindExtension(TStream& stream);
