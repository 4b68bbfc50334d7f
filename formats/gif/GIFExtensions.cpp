// The extension blocks before a frame: graphic control, plain text, comment,
// application blocks (the looping block and a keeper for unknown ones).
#include <algorithm>
#include <cstring>

#include "formats/gif/GIFImage.h"

namespace {

// The address of each instantiation serves as a TGIFExtensionFactory; the caller owns the
// extension it creates.
template <class T>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage* subImage) {
  return std::make_unique<T>(subImage);
}

struct TAppEntry {
  // The 8 identifier bytes and the 3 authentication bytes are compared as one 11-byte block; the
  // literal's closing 0 is not compared.
  const char* Identifier;  // 11 bytes
  TGIFExtensionFactory Factory;
};

// Application identifiers with a reader of their own; the newest entry wins.
const TAppEntry kAppExtensions[] = {
    {"NETSCAPE2.0", &Make<TGIFAppExtNSLoop>},
    {"ANIMEXTS1.0", &Make<TGIFAppExtNSLoop>},
};

// The class for an application block at the position just after its label.
TGIFExtensionFactory FindApplicationExtension(TStream& stream) {
  // Called with the stream just after the label; it reads the block size byte and up to 11
  // identifier bytes. The caller restores the position afterwards.
  uint8_t size = 0;
  if (!TryReadByte(stream, size)) return nullptr;
  if (size < 10) return &Make<TGIFUnknownAppExtension>;  // refused by its reader
  uint8_t id[11] = {};
  // A short read gives null, meaning the block's kind cannot be told.
  if (stream.Read(id, std::min<size_t>(size, 11)) != std::min<size_t>(size, 11)) return nullptr;
  if (size == 11) {
    // Searched from the last entry to the first, so a later entry with the same identifier takes
    // precedence.
    for (int i = int(std::size(kAppExtensions)) - 1; i >= 0; --i)
      if (memcmp(kAppExtensions[i].Identifier, id, 11) == 0) return kAppExtensions[i].Factory;
  }
  // Size 10, size 11 with an identifier of no known reader, and longer blocks
  // are kept as unknown application blocks and written back.
  return &Make<TGIFUnknownAppExtension>;
}

}  // namespace

// The introducer byte is not checked here; the chosen class checks it in ReadIntroducer. The
// position is restored so that this reader starts at the introducer.
TGIFExtensionFactory FindExtension(TStream& stream) {
  const int64_t pos = stream.Position();
  TGIFExtensionFactory result = nullptr;
  uint8_t intro = 0, label = 0;
  if (TryReadByte(stream, intro) && TryReadByte(stream, label)) {
    switch (label) {
      case bsPlainTextExtension: result = &Make<TGIFTextExtension>; break;
      case bsGraphicControlExtension: result = &Make<TGIFGraphicControlExtension>; break;
      case bsCommentExtension: result = &Make<TGIFCommentExtension>; break;
      case bsApplicationExtension: result = FindApplicationExtension(stream); break;
      default: break;
    }
  }
  stream.SetPosition(pos);
  return result;
}

// Extension list -----------------------------------------------------------

TGIFExtensionList::~TGIFExtensionList() { Clear(); }

// Returns the index of the new item, which is the last one.
int TGIFExtensionList::Add(std::unique_ptr<TGIFExtension> item) {
  Items.push_back(std::move(item));
  return Count() - 1;
}

void TGIFExtensionList::Delete(int index) {
  // The extension leaves the list before it is destroyed, as it does on its own.
  std::unique_ptr<TGIFExtension> item = std::move(Items[size_t(index)]);
  Items.erase(Items.begin() + index);
}

// Deletes from the front, so each extension's destructor runs after it has left the list; a
// graphic control extension, for instance, then unregisters from its frame.
void TGIFExtensionList::Clear() {
  while (!Items.empty()) Delete(0);
}

void TGIFExtensionList::SaveToStream(TStream& stream) {
  for (auto& e : Items) e->SaveToStream(stream);
}

// Reads extensions until an image descriptor or trailer byte, which is left unread for the caller.
// If the stream ends, the method returns with no byte put back.
void TGIFExtensionList::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (!TryReadByte(stream, b)) return;
  while (b != bsImageDescriptor && b != bsTrailer) {
    if (b != bsExtensionIntroducer) {
      SubImage->Warning(1, L"Invalid extension introducer");
      break;
    }
    // Steps back over the '!' so that FindExtension and the extension's own reader both start at
    // the introducer.
    stream.Seek(-1, TSeekOrigin::soCurrent);
    TGIFExtensionFactory factory = FindExtension(stream);
    if (!factory) {
      // A label of no known kind: its sub-blocks still delimit it, so it is skipped.
      uint8_t head[2];
      // The introducer and label must be consumed before SkipBlocks can read the sub-blocks that
      // follow them.
      if (stream.Read(head, 2) != 2) GIFError(L"Premature end of data");
      SubImage->Warning(1, L"Unknown extension type");
      SkipBlocks(stream);
    } else {
      std::unique_ptr<TGIFExtension> e = factory(SubImage);
      e->LoadFromStream(stream);
      Add(std::move(e));
    }
    if (!TryReadByte(stream, b)) return;
  }
  // Leaves the ',' or ';', or the invalid byte after a warning, to be read next.
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

// Base -------------------------------------------------------------------------

void TGIFExtension::Warning(int severity, const std::wstring& message) {
  // Without a sub-image the warning is dropped.
  if (SubImage) SubImage->Warning(severity, message);
}

void TGIFExtension::ReadIntroducer(TStream& stream) {
  uint8_t head[2];
  ReadCheck(stream, head, 2);
  if (head[0] != bsExtensionIntroducer) GIFError(L"Invalid extension introducer");
  if (head[1] != ExtensionType()) GIFError(L"Internal error: Extension Instance does not match Extension Label");
}

void TGIFExtension::WriteIntroducer(TStream& stream) {
  const uint8_t head[2] = {bsExtensionIntroducer, ExtensionType()};
  stream.WriteBuffer(head, 2);
}

// Graphic control --------------------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
  // Only the first graphic control extension of a frame is registered; later ones stay in the list
  // without being registered.
  if (SubImage && !SubImage->GraphicControlExtension) SubImage->GraphicControlExtension = this;
}

// Clears the frame's Transparent flag when this block was transparent, and unregisters itself only
// if it is the registered one.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!SubImage) return;
  if (Transparent()) SubImage->Transparent = false;
  if (SubImage->GraphicControlExtension == this) SubImage->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SetTransparent(bool v) {
  // Bit 0 of Packed is the transparency flag; the frame's Transparent flag follows it.
  Packed = uint8_t(v ? Packed | 1 : Packed & ~1);
  if (SubImage) SubImage->Transparent = v;
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(uint8_t v) {
  if (SubImage) {
    TGIFColorMap& map = SubImage->ActiveColorMap();
    // An index beyond a non-empty table warns and becomes 0; an empty table accepts any index.
    if (map.Count > 0 && v >= map.Count) {
      Warning(1, L"Invalid color index");
      v = 0;
    }
  }
  TransparentColorIndexValue = v;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  // Delay is stored little-endian: 300 is written as 44, then 1.
  const uint8_t b[6] = {BlockSize, Packed, uint8_t(Delay), uint8_t(Delay >> 8), TransparentColorIndexValue, Terminator};
  stream.WriteBuffer(b, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  // The block is read as long as its size byte says; the fields it lacks
  // stay 0 and bytes beyond them are skipped up to the terminator. What is
  // stored is the standard 4-byte block, so that it is written back sound.
  uint8_t size = 0;
  if (!TryReadByte(stream, size)) {
    Warning(1, L"Premature end of data");
    return;
  }
  // Zeroed, so a size byte of 0 or a short block leaves the missing fields 0.
  uint8_t data[255] = {};
  const size_t got = stream.Read(data, size);
  if (got < size) {
    Warning(1, L"Premature end of data");
  }
  BlockSize = 4;
  Packed = data[0];
  Delay = uint16_t(data[1] | data[2] << 8);
  TransparentColorIndexValue = data[3];
  Terminator = 0;
  // A short read means the stream has ended, so no sub-blocks are skipped.
  if (got == size) SkipBlocks(stream);
  if (Transparent() && SubImage) SubImage->Transparent = true;
}

// The new extension's constructor registers it with subImage only if that frame has no graphic
// control extension yet.
std::unique_ptr<TGIFExtension> TGIFGraphicControlExtension::Clone(TGIFSubImage* subImage) const {
  auto e = std::make_unique<TGIFGraphicControlExtension>(subImage);
  e->BlockSize = BlockSize;
  e->Packed = Packed;
  e->Delay = Delay;
  e->TransparentColorIndexValue = TransparentColorIndexValue;
  e->Terminator = Terminator;
  if (Transparent() && subImage) subImage->Transparent = true;
  return e;
}

// Plain text -------------------------------------------------------------------

void TGIFTextExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  const uint8_t b[13] = {BlockSize,
                         uint8_t(GridLeft),
                         uint8_t(GridLeft >> 8),
                         uint8_t(GridTop),
                         uint8_t(GridTop >> 8),
                         uint8_t(GridWidth),
                         uint8_t(GridWidth >> 8),
                         uint8_t(GridHeight),
                         uint8_t(GridHeight >> 8),
                         CellWidth,
                         CellHeight,
                         TextForegroundIndex,
                         TextBackgroundIndex};
  stream.WriteBuffer(b, 13);
  WriteStrings(stream, Text);
}

// Exactly 13 bytes are read whatever the BlockSize byte says, and that byte is kept and written
// back unchanged.
void TGIFTextExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t b[13];
  ReadCheck(stream, b, 13);
  BlockSize = b[0];
  // Each grid value is a little-endian 16-bit field: bytes 10, 1 give 266.
  GridLeft = uint16_t(b[1] | b[2] << 8);
  GridTop = uint16_t(b[3] | b[4] << 8);
  GridWidth = uint16_t(b[5] | b[6] << 8);
  GridHeight = uint16_t(b[7] | b[8] << 8);
  CellWidth = b[9];
  CellHeight = b[10];
  TextForegroundIndex = b[11];
  TextBackgroundIndex = b[12];
  ReadStrings(stream, Text);
}

std::unique_ptr<TGIFExtension> TGIFTextExtension::Clone(TGIFSubImage* subImage) const {
  auto e = std::make_unique<TGIFTextExtension>(subImage);
  e->Text = Text;
  e->BlockSize = BlockSize;
  e->GridLeft = GridLeft;
  e->GridTop = GridTop;
  e->GridWidth = GridWidth;
  e->GridHeight = GridHeight;
  e->CellWidth = CellWidth;
  e->CellHeight = CellHeight;
  e->TextForegroundIndex = TextForegroundIndex;
  e->TextBackgroundIndex = TextBackgroundIndex;
  return e;
}

// Comment ----------------------------------------------------------------------

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  WriteStrings(stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  ReadStrings(stream, Text);
}

std::unique_ptr<TGIFExtension> TGIFCommentExtension::Clone(TGIFSubImage* subImage) const {
  auto e = std::make_unique<TGIFCommentExtension>(subImage);
  e->Text = Text;
  return e;
}

// Application blocks -----------------------------------------------------------

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  // The size byte is 11 plus Extra. A block read with size 10 is therefore written with size 11,
  // its third authentication byte 0.
  WriteIntroducer(stream);
  WriteByte(stream, uint8_t(11 + Extra.size()));
  stream.WriteBuffer(Identifier.data(), 8);
  stream.WriteBuffer(Authentication.data(), 3);
  if (!Extra.empty()) stream.WriteBuffer(Extra.data(), Extra.size());
  SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t size = 0;
  ReadCheck(stream, &size, 1);
  // Blocks with a size below 10 raise a GIFException here.
  if (size < 10) GIFError(L"Unsupported Application Extension block size");
  uint8_t id[255] = {};
  ReadCheck(stream, id, size);
  memcpy(Identifier.data(), id, 8);
  memcpy(Authentication.data(), id + 8, 3);
  // Extra holds the bytes beyond the first 11; it is empty for sizes 10 and 11.
  Extra.assign(id + std::min<int>(size, 11), id + size);
  LoadData(stream);
}

// The identifier preset applies to new blocks. LoadFromStream overwrites it with the bytes read,
// so an "ANIMEXTS1.0" block keeps its identifier when written back.
TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
  memcpy(Identifier.data(), "NETSCAPE", 8);
  memcpy(Authentication.data(), "2.0", 3);
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
  // Sub-block of 3 bytes: id 1, then Loops little-endian. The 5-byte buffer sub-block with id 2 is
  // written only when BufferSize is not 0.
  const uint8_t loop[4] = {3, 1, uint8_t(Loops), uint8_t(Loops >> 8)};
  stream.WriteBuffer(loop, 4);
  if (BufferSize != 0) {
    const uint8_t buf[6] = {
        5, 2, uint8_t(BufferSize), uint8_t(BufferSize >> 8), uint8_t(BufferSize >> 16), uint8_t(BufferSize >> 24)};
    stream.WriteBuffer(buf, 6);
  }
  WriteByte(stream, 0);
}

// The low 3 bits of each sub-block's first byte select its meaning; ids other than 1 and 2 are
// skipped. Reading ends at the terminator or at the end of the stream.
void TGIFAppExtNSLoop::LoadData(TStream& stream) {
  uint8_t len = 0;
  while (TryReadByte(stream, len) && len != 0) {
    uint8_t block[255];
    ReadCheck(stream, block, len);
    const int id = block[0] & 7;
    if (id == 1) {
      if (len < 3) GIFError(L"Invalid GIF data");
      Loops = uint16_t(block[1] | block[2] << 8);
    } else if (id == 2) {
      if (len < 5) GIFError(L"Invalid GIF data");
      BufferSize = uint32_t(block[1]) | uint32_t(block[2]) << 8 | uint32_t(block[3]) << 16 | uint32_t(block[4]) << 24;
    }
  }
}

std::unique_ptr<TGIFExtension> TGIFAppExtNSLoop::Clone(TGIFSubImage* subImage) const {
  auto e = std::make_unique<TGIFAppExtNSLoop>(subImage);
  e->Identifier = Identifier;
  e->Authentication = Authentication;
  e->Extra = Extra;
  e->Loops = Loops;
  e->BufferSize = BufferSize;
  return e;
}

// Writes each kept sub-block with its length, then one terminator, reproducing the block as read.
void TGIFUnknownAppExtension::SaveData(TStream& stream) {
  for (const auto& b : Blocks) {
    WriteByte(stream, uint8_t(b.size()));
    stream.WriteBuffer(b.data(), b.size());
  }
  WriteByte(stream, 0);
}

// Each sub-block up to the terminator is kept whole; the end of the stream ends reading without an
// error.
void TGIFUnknownAppExtension::LoadData(TStream& stream) {
  Blocks.clear();
  uint8_t len = 0;
  while (TryReadByte(stream, len) && len != 0) {
    std::vector<uint8_t> b(len);
    ReadCheck(stream, b.data(), len);
    Blocks.push_back(std::move(b));
  }
}

// The copy holds its own copies of the identifier, authentication, Extra and every kept sub-block.
std::unique_ptr<TGIFExtension> TGIFUnknownAppExtension::Clone(TGIFSubImage* subImage) const {
  auto e = std::make_unique<TGIFUnknownAppExtension>(subImage);
  e->Identifier = Identifier;
  e->Authentication = Authentication;
  e->Extra = Extra;
  e->Blocks = Blocks;
  return e;
}
