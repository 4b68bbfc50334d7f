// The picture of a file as the image store takes it.
#include <windows.h>

#include "formats/RVGraphicFmts.h"

std::unique_ptr<TDwDIB> ReadImageFile(const std::wstring& path, const TProgressEvent& onProgress) {
  auto image = std::make_unique<TDwDIB>();
  try {
    TPicture picture;
    picture.OnProgress = onProgress;
    picture.LoadFromFile(path);
    TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    image->Assign(&bitmap);
    return image;
  } catch (...) {
  }
  image->LoadFromFile(path);
  // The store never holds run-length compressed pixels.
  if (image->PixelFormat() == dpf4BitRLE) image->SetPixelFormat(dpf4Bit);
  if (image->PixelFormat() == dpf8BitRLE) image->SetPixelFormat(dpf8Bit);
  return image;
}

