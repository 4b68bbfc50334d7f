/*
 * Builds the details window in code and fills it for one file. The constructor lays out three
 * group boxes from a table of caption and value rows, and each value label starts with a
 * placeholder. Fill then replaces what it can learn: the caller's format texts, the pixel size,
 * the screen's pixels per centimetre, the volume label, and the file's size and last-write date.
 * Any value it cannot get keeps its placeholder.
 */
#include "import/dialogs/DetailDlg.h"

#include <windows.h>

#include <cmath>
#include <iterator>

#include "import/dialogs/DialogText.h"
#include "lib/rtl/Paths.h"

namespace {
// Column widths, the value column's left edge and the height of one row, in pixels; the box widths
// and the window size are derived from these.
constexpr int kCaptionWidth = 150, kValueLeft = 160, kValueWidth = 250, kRow = 18;

// "C:\" of a drive path, "\\server\share\" of a network path, else empty.
std::wstring VolumeRoot(const std::wstring& path) {
  // "C:\pics\a.jpg" gives "C:\".
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  // For "\\srv\share\a.jpg" the server ends at 5 and the share at 11, giving "\\srv\share\".
  // "\\srv\share" with no further backslash takes the whole path. An empty server or share name
  // ("\\\x", "\\srv\\x") gives empty, so no volume is asked for.
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    const size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return {};
    const size_t share = path.find(L'\\', server + 1);
    if (share == server + 1) return {};
    return (share == std::wstring::npos ? path : path.substr(0, share)) + L"\\";
  }
  return {};
}
}  // namespace

TDetailDlg::TDetailDlg(TForm* owner) : TForm(owner, L"TDetailDlg") {
  SetCaption(L"Details...");
  BorderStyle = TFormBorderStyle::bsSingle;
  BorderIcons = biSystemMenu;
  Position = TPosition::poDesktopCenter;
  struct Row {
    TGroupBox* box;
    const wchar_t* caption;
    TLabel* value;
    const wchar_t* initial;
    int top;
  };
  // The loop pairs entry i with captions_[i], so the table may hold no more rows than that array
  // has (11).
  const Row rows[] = {
      {&FormatBox, L"Version:", &LB_Ver, L"-", 38},
      {&FormatBox, L"Compression:", &LB_CmpsRange, L"none", 38 + kRow},
      {&CharacteristicsBox, L"Dimensions:", &LB_Dim, L"0 pixels", 20},
      {&CharacteristicsBox, L"Pixels Per Centimeter:", &LB_PPI, L"0", 20 + kRow},
      {&CharacteristicsBox, L"Bits per plane:", &LB_Bits, L"0", 20 + 2 * kRow},
      {&CharacteristicsBox, L"# of planes:", &LB_Planes, L"0", 20 + 3 * kRow},
      {&CharacteristicsBox, L"Max # of colors:", &LB_Colors, L"0", 20 + 4 * kRow},
      {&FileBox, L"Disk ID:", &LB_DiskID, L"-", 20},
      {&FileBox, L"Directory:", &LB_Path, L"-", 20 + kRow},
      {&FileBox, L"File size:", &LB_FileSize, L"0", 20 + 2 * kRow},
      {&FileBox, L"File date:", &LB_FileDate,
       L"????"
       L"/?"
       L"?/?"
       L"?",
       20 + 3 * kRow},
  };
  // 160 + 250 + 10 = 420 pixels. Each box's height follows its rows: Format is 82 high,
  // Characteristics starts at 96 and is 116 high, and File starts at 218 and is 98 high.
  const int boxW = kValueLeft + kValueWidth + 10;
  FormatBox.SetParent(this);
  FormatBox.SetCaption(L"Image format");
  FormatBox.SetBounds(8, 8, boxW, 20 + 3 * kRow + 8);
  CharacteristicsBox.SetParent(this);
  CharacteristicsBox.SetCaption(L"Image chracteristics");
  // Each box starts 6 pixels below the one above it, so growing a box moves every box under it.
  CharacteristicsBox.SetBounds(8, FormatBox.Top() + FormatBox.Height() + 6, boxW, 20 + 5 * kRow + 6);
  FileBox.SetParent(this);
  FileBox.SetCaption(L"File information");
  FileBox.SetBounds(8, CharacteristicsBox.Top() + CharacteristicsBox.Height() + 6, boxW, 20 + 4 * kRow + 6);
  // The format's own name: nothing reports it, so the line stays empty.
  LB_ImgFmt.SetParent(&FormatBox);
  // Fills the row above Version and spans both columns.
  LB_ImgFmt.SetBounds(10, 20, kValueLeft + kValueWidth - 10, 16);
  LB_ImgFmt.SetCaption(L"");
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    captions_[i].SetParent(r.box);
    captions_[i].SetBounds(10, r.top, kCaptionWidth, 16);
    captions_[i].SetCaption(r.caption);
    r.value->SetParent(r.box);
    r.value->SetBounds(kValueLeft, r.top, kValueWidth, 16);
    r.value->SetCaption(r.initial);
  }
  OKButton.SetParent(this);
  OKButton.SetCaption(L"OK");
  OKButton.ModalResult = mrOk;
  const int bottom = FileBox.Top() + FileBox.Height();
  // The boxes end at 316, so the button sits at (180, 326), centred under them, and the client
  // area is 436 by 361.
  OKButton.SetBounds(8 + (boxW - 75) / 2, bottom + 10, 75, 25);
  SetDefaultButton(&OKButton);
  // Enter and Esc both close the window through OK, with mrOk.
  SetCancelButton(&OKButton);
  SetClientSize(boxW + 16, bottom + 10 + 25 + 10);
}

void TDetailDlg::Fill(const std::wstring& fileName, int width, int height, const TImageInfo* info) {
  // Appends to the current caption: a first call gives "Details...[a.jpg]".
  SetCaption(Caption() + L"[" + rtl::ExtractFileName(fileName) + L"]");
  // Without Info, Version and Compression keep "-" and "none".
  if (info) {
    LB_Ver.SetCaption(info->Version);
    LB_CmpsRange.SetCaption(info->Compression);
  }
  LB_Path.SetCaption(rtl::ExtractFilePath(fileName));
  LB_Dim.SetCaption(std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels");
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // Dots per inch divided by 2.54 and rounded: 96 gives 37.8, shown as 38.
  LB_PPI.SetCaption(std::to_wstring(std::lround(dpi / 2.54)));

  // The volume is asked for by its root: the process's current folder stays
  // where it is.
  const std::wstring root = VolumeRoot(fileName);
  wchar_t volume[MAX_PATH + 1] = {};
  // When the path has no root or the call fails, Disk ID stays "-". A volume without a label shows
  // an empty line.
  if (!root.empty() && GetVolumeInformationW(root.c_str(), volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
    LB_DiskID.SetCaption(volume);

  WIN32_FILE_ATTRIBUTE_DATA fd{};
  if (GetFileAttributesExW(fileName.c_str(), GetFileExInfoStandard, &fd)) {
    // High 1 and low 0 give 4294967296, shown as "4,294,967,296 byte".
    const long long size =
        static_cast<long long>((static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
    LB_FileSize.SetCaption(picdlg::FormatThousands(size) + L" byte");
    FILETIME local;
    SYSTEMTIME st;
    // The stored UTC time is made local before it is split into parts. If either step fails, the
    // date keeps its placeholder.
    if (FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st))
      LB_FileDate.SetCaption(picdlg::FormatDate(st.wYear, st.wMonth, st.wDay));
  } else {
    LB_FileSize.SetCaption(L"0");
    LB_FileDate.SetCaption(
        L"??"
        L"/?"
        L"?/?"
        L"?");
  }
}
