// The bitmap class's BMP reader on bytes (see BmpRaster.h).
#include "lib/gfx/BmpRaster.h"

#include <algorithm>

#include "lib/rtl/BmpHeader.h"
#include "lib/rtl/SysUtils.h"

namespace gfx {

namespace {

constexpr uint32_t kMask565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMask555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMask888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint32_t kBiRgb = 0, kBiBitFields = 3;

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(L"Bitmap image is not valid"); }

}  // namespace

void ReadBmpRaster(TStream& stream, bool fileHeader, TBmpRaster& raster,
                   const std::function<uint8_t*(const TBmpRaster&)>& allocate) {
  const int64_t start = stream.Position();
  uint8_t head[kBmpHeadBytes];
  uint64_t total = 0;
  TBmpHeader h;
  const unsigned forms = (fileHeader ? kBmpFileHeader : 0u) | kBmpLaterHeaders | kBmpZeroOffBits;
  switch (DwReadBmpHeader(stream, forms, h, head, total)) {
    case TBmpFault::None:
      break;
    case TBmpFault::Short:
      throw EReadError(L"Stream read error");
    default:
      InvalidBitmap();
  }

  // Uncompressed rows only; 16 and 32 bits in the masks the class draws with.
  const int bpp = h.bitCount;
  const bool bitfields = h.compression == kBiBitFields;
  if (h.compression != kBiRgb && !(bitfields && (bpp == 16 || bpp == 32))) InvalidBitmap();
  bool rgb565 = false;
  if (bpp == 16 && bitfields) {
    if (std::equal(h.masks, h.masks + 3, kMask565))
      rgb565 = true;
    else if (!std::equal(h.masks, h.masks + 3, kMask555))
      InvalidBitmap();
  } else if (bpp == 32 && bitfields && !std::equal(h.masks, h.masks + 3, kMask888)) {
    InvalidBitmap();
  }

  TBmpRaster r;
  r.width = h.width;
  r.height = static_cast<int>(h.rows);
  r.bitCount = bpp;
  r.rgb565 = rgb565;
  r.stride = h.rowBytes;
  // The colour table (present: checked): the entries the bit count can use.
  const uint64_t keep = bpp <= 8 ? std::min<uint64_t>(h.colorEntries, uint64_t{1} << bpp) : 0;
  stream.SetPosition(start + static_cast<int64_t>(h.tableOffset));
  for (uint64_t i = 0; i < keep; ++i) {
    uint8_t e[4] = {0, 0, 0, 0};
    stream.ReadBuffer(e, h.entrySize);
    r.colors.push_back(RGBQUAD{e[0], e[1], e[2], 0});
  }

  // The rows (present: checked), into the caller's bottom-up block.
  stream.SetPosition(start + static_cast<int64_t>(h.bitsOffset));
  uint8_t* bits = allocate(r);
  const bool topDown = h.height < 0;
  for (int i = 0; i < r.height; ++i) {
    const int row = topDown ? r.height - 1 - i : i;
    stream.ReadBuffer(bits + static_cast<size_t>(row) * r.stride, static_cast<size_t>(r.stride));
  }
  raster = std::move(r);
}

}  // namespace gfx
