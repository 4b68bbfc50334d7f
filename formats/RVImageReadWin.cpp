// Reading picture files: one reader gives the bitmap that the writers take
// (the converter) or the DIB that the image store holds.
#include <windows.h>

#include <exception>
#include <type_traits>

#include "formats/RVGraphicFmts.h"
#include "lib/rtl/PictureTooLarge.h"

template <typename T>
std::unique_ptr<T> ReadPictureFile(const std::wstring& path, const TProgressEvent& onProgress) {
  static_assert(std::is_same_v<T, TBitmap> || std::is_same_v<T, TDwDIB>);
  // A reader that refused the picture for its size keeps that reason: the
  // BMP reader tried next would only say that the file is no BMP.
  std::exception_ptr tooLarge;
  try {
    TPicture picture;
    picture.OnProgress = onProgress;
    picture.LoadFromFile(path);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture.Graphic());
    if constexpr (std::is_same_v<T, TBitmap>) {
      return bitmap;
    } else {
      auto image = std::make_unique<T>();
      image->Assign(bitmap.get());
      return image;
    }
  } catch (const EPictureTooLarge&) {
    tooLarge = std::current_exception();
  } catch (...) {
  }
  auto dib = std::make_unique<TDwDIB>();
  try {
    dib->LoadFromFile(path);
  } catch (...) {
    if (tooLarge) std::rethrow_exception(tooLarge);
    throw;
  }
  if constexpr (std::is_same_v<T, TDwDIB>) {
    ExpandRunLength(*dib);
    return dib;
  } else {
    auto bitmap = std::make_unique<T>();
    bitmap->Assign(dib.get());
    return bitmap;
  }
}

template std::unique_ptr<TBitmap> ReadPictureFile<TBitmap>(const std::wstring&, const TProgressEvent&);
template std::unique_ptr<TDwDIB> ReadPictureFile<TDwDIB>(const std::wstring&, const TProgressEvent&);

std::unique_ptr<TBitmap> LoadBitmapFromFile(const std::wstring& fileName) {
  try {
    return ReadPictureFile<TBitmap>(fileName, TProgressEvent());
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TDwDIB> ReadImageFile(const std::wstring& path, const TProgressEvent& onProgress) {
  return ReadPictureFile<TDwDIB>(path, onProgress);
}
