// The bitmap class's BMP reader on bytes (see BmpRaster.h).
#include "lib/gfx/BmpRaster.h"

#include <algorithm>

#include "lib/rtl/BmpHeader.h"
#include "lib/rtl/SysUtils.h"
#include "lib/rtl/PictureTooLarge.h"

namespace gfx {

namespace {

constexpr uint32_t kMask565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMask555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMask888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3;

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(L"Bitmap image is not valid"); }

// Walks a BI_RLE8 (Rle4 false) or BI_RLE4 stream [p, end) of a picture
// `width` x `height`, calling put(row, x, value) for every pixel it codes
// inside the picture, row 0 being the bottom row. Pixels that a run or an
// absolute block codes past the end of its row are dropped, as the system's
// drawing does: some writers code a row's padding as pixels. A run or block
// above the top row, an end of line past the top, or a delta out of the
// picture make the data invalid (false); data that ends without the
// end-of-bitmap code keeps what it coded.
template <bool Rle4, typename Put>
bool WalkRle(const uint8_t* p, const uint8_t* end, uint64_t width, uint64_t height, Put put) {
  // A delta may move to the padding pixel of an odd RLE4 row.
  const uint64_t limit = Rle4 ? (width + 1) & ~uint64_t(1) : width;
  uint64_t x = 0, row = 0;
  while (end - p >= 2) {
    const unsigned count = p[0], second = p[1];
    p += 2;
    if (count > 0) {
      if (row >= height) return false;
      for (uint64_t i = 0; i < count && x + i < width; ++i)
        put(row, x + i, Rle4 ? ((i & 1) ? second & 0x0F : second >> 4) : second);
      x += count;
    } else if (second == 0) {
      x = 0;
      if (++row > height) return false;
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      if (end - p < 2) break;
      x += p[0];
      row += p[1];
      p += 2;
      if (x > limit || row > height) return false;
    } else {
      const unsigned n = second;
      if (row >= height) return false;
      const uint64_t avail = uint64_t(end - p);
      const uint64_t padded = Rle4 ? (uint64_t(n) + 3) / 4 * 2 : (uint64_t(n) + 1) & ~uint64_t(1);
      // A block cut short by the end of the data gives the pixels that are there.
      const uint64_t have = std::min<uint64_t>(n, Rle4 ? avail * 2 : avail);
      for (uint64_t i = 0; i < have && x + i < width; ++i)
        put(row, x + i, Rle4 ? ((i & 1) ? p[i >> 1] & 0x0F : p[i >> 1] >> 4) : p[i]);
      x += n;
      if (padded > avail) break;
      p += padded;
    }
  }
  return true;
}

// Decodes the run-length coded rows at the stream's position into the block
// that `allocate` gives, once the whole stream is known to be valid.
void ReadRleRows(TStream& stream, uint64_t available, bool rle4, const TBmpRaster& r,
                 const std::function<uint8_t*(const TBmpRaster&)>& allocate) {
  std::vector<uint8_t> codes(static_cast<size_t>(std::min(available, kDwMaxBitsSize)));
  stream.ReadBuffer(codes.data(), static_cast<int64_t>(codes.size()));
  const uint8_t* first = codes.data();
  const uint8_t* last = first + codes.size();
  const uint64_t w = static_cast<uint64_t>(r.width), h = static_cast<uint64_t>(r.height);
  auto none = [](uint64_t, uint64_t, unsigned) {};
  if (!(rle4 ? WalkRle<true>(first, last, w, h, none) : WalkRle<false>(first, last, w, h, none))) InvalidBitmap();
  uint8_t* bits = allocate(r);
  // Pixels the stream skips or never reaches are entry 0.
  std::fill(bits, bits + static_cast<size_t>(r.stride * h), uint8_t(0));
  if (rle4) {
    // A high nibble clears the low one of its byte; a low nibble keeps the high one.
    WalkRle<true>(first, last, w, h, [&](uint64_t row, uint64_t x, unsigned v) {
      uint8_t& b = bits[row * r.stride + x / 2];
      b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t(v << 4);
    });
  } else {
    WalkRle<false>(first, last, w, h,
                   [&](uint64_t row, uint64_t x, unsigned v) { bits[row * r.stride + x] = uint8_t(v); });
  }
}

}  // namespace

void ReadBmpRaster(TStream& stream, bool fileHeader, TBmpRaster& raster,
                   const std::function<uint8_t*(const TBmpRaster&)>& allocate) {
  const int64_t start = stream.Position();
  uint8_t head[kBmpHeadBytes];
  uint64_t total = 0;
  TBmpHeader h;
  const unsigned forms = (fileHeader ? kBmpFileHeader : 0u) | kBmpLaterHeaders | kBmpZeroOffBits;
  switch (DwReadBmpHeader(stream, forms, h, head, total)) {
    case TBmpFault::None: break;
    case TBmpFault::Short: throw EReadError(L"Stream read error");
    case TBmpFault::Size:
      // Sides beyond the readers' limits: the picture is too large.
      if (h.width >= 1 && h.height != 0) throw ETooLarge<EInvalidGraphic>(L"Bitmap image is not valid");
      InvalidBitmap();
    default: InvalidBitmap();
  }

  // Uncompressed rows; 16 and 32 bits in the masks the class draws with; 8
  // and 4 bits run-length coded, bottom-up as that coding requires.
  const int bpp = h.bitCount;
  const bool bitfields = h.compression == kBiBitFields;
  const bool rle = (h.compression == kBiRle8 && bpp == 8) || (h.compression == kBiRle4 && bpp == 4);
  if (rle && h.height < 0) InvalidBitmap();
  if (h.compression != kBiRgb && !rle && !(bitfields && (bpp == 16 || bpp == 32))) InvalidBitmap();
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

  stream.SetPosition(start + static_cast<int64_t>(h.bitsOffset));
  if (rle) {
    ReadRleRows(stream, total - h.bitsOffset, h.compression == kBiRle4, r, allocate);
    raster = std::move(r);
    return;
  }
  // The rows (present: checked), into the caller's bottom-up block.
  uint8_t* bits = allocate(r);
  const bool topDown = h.height < 0;
  for (int i = 0; i < r.height; ++i) {
    const int row = topDown ? r.height - 1 - i : i;
    stream.ReadBuffer(bits + static_cast<size_t>(row) * r.stride, static_cast<size_t>(r.stride));
  }
  raster = std::move(r);
}

}  // namespace gfx
