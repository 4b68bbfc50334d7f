// The details window of the open-image dialog: the picture's format version
// and compression (as the caller reports them), its size, the screen's pixels
// per centimetre, and the file's volume, folder, size and date.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

// What a caller knows of the picture beyond what the dialog measures.
struct TImageInfo {
  std::wstring Version;
  std::wstring Compression;
  uint32_t Reserved = 0;
};
using TImageInfoNeed = std::function<void(TImageInfo& info)>;

class TDetailDlg : public TForm {
 public:
  explicit TDetailDlg(TForm* owner = nullptr);

  // Fills the window for FileName (a picture Width x Height pixels); the
  // version and compression lines come from Info when there is one.
  void Fill(const std::wstring& fileName, int width, int height, const TImageInfo* info);

  TGroupBox FormatBox, CharacteristicsBox, FileBox;
  TLabel LB_ImgFmt, LB_Ver, LB_CmpsRange;
  TLabel LB_Dim, LB_PPI, LB_Bits, LB_Planes, LB_Colors;
  TLabel LB_DiskID, LB_Path, LB_FileSize, LB_FileDate;
  TButton OKButton;

 private:
  // Static captions beside the value labels.
  TLabel captions_[11];
};
