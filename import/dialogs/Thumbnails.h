// Thumbnails of pictures, the full-size preview window and the desktop's
// work area, shared by the open-image dialog and the folder catalog.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lib/gfx/Graphics.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"

// Draws Picture fitted and centred into Bitmap (filled white first); R gets
// the rectangle drawn into. Every picture is reduced by averaging; large ones
// are shrunk cheaply first (by box filters, JPEG pictures by a reduced
// decoding scale).
void DrawThumbnail(TBitmap& bitmap, TPicture& picture, RECT& r);

// Loads the picture file Path into Picture through the picture-format
// registry; the program's run-length coded BMP files (".rle"), for which no
// class is registered, are read by the picture's bitmap.
void LoadPictureFile(TPicture& picture, const std::wstring& path);

// Shrink a bitmap in place by 2, 4 or 8 in each direction (box filter, 24 bits).
void ReduceHalf(TBitmap& bitmap);
void ReduceQuarter(TBitmap& bitmap);
void ReduceEighth(TBitmap& bitmap);

// Draws Source at its own size onto white piece by piece and shrinks it by K
// (box filter) into Dst, 24 bits: what drawing the whole picture into one
// bitmap and shrinking that gives, without a copy of the picture at its own size.
void ReduceDrawn(TGraphic& source, int k, TBitmap& dst);

// The screen less the task bar; the system's work area when the shell cannot
// tell where the task bar is.
void GetWorkAreaRect(RECT& r);

// One picture at full size in a window of its own, scrolled by dragging. New
// windows cascade from the previous ones; a window frees itself when closed.
class TPreviewForm : public TForm {
 public:
  explicit TPreviewForm(TForm* owner = nullptr);
  void ShowPicture(TPicture& picture, const std::wstring& fileName);

  TScrollBox ScrollBox;
  TImage Image;
  bool Dragging = false;
  int DragX = 0, DragY = 0;

  // The number of preview windows shown since start.
  static int CascadeCount;

 private:
  void PlaceImage();
};

// The preview windows a dialog or the catalog opened: they close when it is
// freed (each still frees itself when the user closes it first).
class TOwnedPreviews {
 public:
  TOwnedPreviews() = default;
  TOwnedPreviews(const TOwnedPreviews&) = delete;
  TOwnedPreviews& operator=(const TOwnedPreviews&) = delete;
  ~TOwnedPreviews() { CloseAll(); }
  // A new preview window whose window owner is Owner (may be null).
  TPreviewForm* Create(TForm* owner);
  void CloseAll();
  size_t Count() const { return forms_.size(); }

 private:
  std::vector<TPreviewForm*> forms_;
};
