// The bitmap class's reader of BMP files and packed DIBs, on bytes: checks the
// headers with the shared validator, reads the colour table, and copies the
// rows into the block that the caller allocates once the rows are known to be
// present. Portable (no <windows.h>), so that it runs under the sanitizers and
// the fuzzer; TBitmap puts the rows into a DIB section.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lib/rtl/BitmapTypes.h"
#include "lib/rtl/Classes.h"

namespace gfx {

// The picture a BMP holds, as the bitmap class keeps it.
struct TBmpRaster {
  int width = 0;
  int height = 0;               // rows (always positive)
  int bitCount = 0;             // 1, 4, 8, 16, 24 or 32
  bool rgb565 = false;          // 16 bits with 5-6-5 masks (else 5-5-5)
  std::vector<RGBQUAD> colors;  // the table's entries, at most 2^bitCount (none above 8 bits)
  uint64_t stride = 0;          // bytes per row, padded to 4
};

// Reads a BMP file (`fileHeader`) or a packed DIB at the stream's position.
// `allocate` is called once, after every check, with the picture's layout; it
// returns room for height x stride bytes, rows bottom-up, into which the rows
// are read (run-length coded 8- and 4-bit pictures decoded, their data
// checked whole first). Faults: EInvalidGraphic "Bitmap image is not valid" for a header
// the class does not take, EReadError when the data ends early (found before
// `allocate` is called).
void ReadBmpRaster(TStream& stream, bool fileHeader, TBmpRaster& raster,
                   const std::function<uint8_t*(const TBmpRaster&)>& allocate);

}  // namespace gfx
