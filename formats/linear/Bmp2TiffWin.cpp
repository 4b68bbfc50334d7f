// The TIFF writer over the class library's bitmaps.
#include <windows.h>

#include "formats/linear/Bmp2Tiff.h"

void WriteTiff(TStream& stream, TBitmap& bitmap) {
  if (bitmap.Empty() || bitmap.Width() < 1 || bitmap.Height() < 1) throw EInvalidGraphic(L"TIFF: Empty picture");
  TBitmap* source = &bitmap;
  TBitmap converted;
  const int bits = bitmap.BitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    // 15- and 16-bit pixels have no template: they are written as 24-bit RGB.
    converted.Assign(&bitmap);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    source = &converted;
  }
  const std::vector<RGBQUAD> colors = source->ColorTable();
  linear::TTiffPicture picture;
  picture.Width = source->Width();
  picture.Height = source->Height();
  picture.BitCount = source->BitCount();
  picture.Colors = colors.data();
  picture.ColorCount = static_cast<int>(colors.size());
  picture.Row = [source](int32_t y) { return static_cast<const uint8_t*>(source->ScanLine(y)); };
  linear::WriteTiffData(stream, picture);
}

void SaveBitmapAsTiff(const std::wstring& fileName, TBitmap& bitmap) {
  if (bitmap.Empty() || bitmap.Width() < 1 || bitmap.Height() < 1) throw EInvalidGraphic(L"TIFF: Empty picture");
  try {
    TFileStream file(fileName, fmCreate);
    WriteTiff(file, bitmap);
  } catch (...) {
    // No empty or half-written file is left behind as if it were a picture.
    DeleteFileW(fileName.c_str());
    throw;
  }
}
