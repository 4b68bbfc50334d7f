// Image files of the image store (Windows side).
#include "app/main/RVImageFile.h"

#include <windows.h>

#include <functional>
#include <memory>

#include "lib/rtl/PictureTooLarge.h"

TImageFileHost* ImageFileHost = nullptr;
int32_t DisplayBits = 0;

namespace {

std::wstring FileNamePart(const std::wstring& path) {
  const std::wstring dir = rvfmt::FolderPart(path);
  return path.substr(dir.size());
}

// The extension with its dot, lower-cased (ASCII); "" when there is none.
std::wstring LowerExtension(const std::wstring& path) {
  const std::wstring name = FileNamePart(path);
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return std::wstring();
  std::wstring ext = name.substr(dot);
  for (wchar_t& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return ext;
}

std::wstring NameWithoutExtension(const std::wstring& path) {
  const std::wstring name = FileNamePart(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Hides the progress bar when the scope ends (also by an exception).
class TProgressScope {
 public:
  explicit TProgressScope(TImageFileHost& host) : host_(host) {
    host_.SetProgressPosition(0);
    host_.SetProgressVisible(true);
  }
  ~TProgressScope() { host_.SetProgressVisible(false); }

 private:
  TImageFileHost& host_;
};

// Passes on the codec's progress once the work has lasted kProgressInterval
// ms, and then at most every kProgressInterval ms: the codecs report every per
// cent, and each report repaints the status bar and the progress bar at once,
// which costs more than encoding a screen's worth of rows. A file read or
// written sooner shows no bar (its status text is painted with the next paint).
// OnFirst runs before the first report that is passed on.
constexpr ULONGLONG kProgressInterval = 40;

TProgressEvent ThrottledProgress(TProgressEvent target, std::function<void()> onFirst = nullptr) {
  if (!target) return target;
  struct TState {
    ULONGLONG last;
    bool shown;
  };
  auto state = std::make_shared<TState>(TState{GetTickCount64(), false});
  return [target = std::move(target), onFirst = std::move(onFirst), state](TObject* sender, TProgressStage stage,
                                                                           int percent, bool redraw, const RECT& rect,
                                                                           const std::wstring& message) {
    if (stage != TProgressStage::psEnding) {
      const ULONGLONG now = GetTickCount64();
      if (now - state->last < kProgressInterval) return;
      state->last = now;
    } else if (!state->shown) {
      return;  // nothing was shown: nothing to bring to its end
    }
    if (!state->shown && onFirst) onFirst();
    state->shown = true;
    target(sender, stage, percent, redraw, rect, message);
  };
}

}  // namespace

TProgressEvent BeginFileSave(TImageFileHost& host, const std::wstring& path, bool atFirstReport) {
  auto show = [&host, text = L"\"" + FileNamePart(path) + L"\"を保存しています..."] {
    host.SetStatusText(0, text);
    host.SetProgressPosition(0);
    host.SetProgressVisible(true);
  };
  if (atFirstReport) return ThrottledProgress(host.FileProgress(), show);
  show();
  return ThrottledProgress(host.FileProgress());
}

TProgressEvent BeginCaptureFileSave(TImageFileHost& host, const std::wstring& path, TSaveFormat format) {
  return BeginFileSave(host, path, SaveReportsProgress(format));
}

void EndFileSave(TImageFileHost& host, bool written) {
  if (written) host.SetProgressPosition(100);
  host.SetProgressVisible(false);
  host.SetStatusText(0, L"");
}

bool SavePictureFile(TImageFileHost& host, TGraphic& picture, TSaveFormat format, const std::wstring& path,
                     const TFormatOptions& fmt) {
  const TProgressEvent progress = BeginFileSave(host, path);
  bool saved;
  try {
    TBitmap copy;
    TBitmap* bitmap = dynamic_cast<TBitmap*>(&picture);
    if (!bitmap) {
      copy.Assign(&picture);
      bitmap = &copy;
    }
    saved = SaveGraphicToFile(format, path, *bitmap, fmt, fmt.IgnoreSaveError, progress);
  } catch (...) {
    // The error goes on to the command; the window does not stay "saving".
    EndFileSave(host, false);
    throw;
  }
  EndFileSave(host, true);
  return saved;
}

bool SaveImageFile(int index, TSaveFormat format, const std::wstring& path, const TFormatOptions& fmt) {
  TImageFileHost& host = *ImageFileHost;
  if (!SavePictureFile(host, host.Image(index), format, path, fmt)) return false;
  host.SetSaved(index, true);
  return true;
}

void LoadImageFile(const std::wstring& path, const TFormatOptions& fmt) {
  TImageFileHost& host = *ImageFileHost;
  if (host.ImageCount() >= kMaxImages) return;
  TSaveFormat format = fmt.SaveDefault;
  const std::wstring ext = LowerExtension(path);
  for (int i = 0; i < 8; ++i)
    if (ext == std::wstring(L".") + GraphicExtensions[i]) format = static_cast<TSaveFormat>(i);

  std::unique_ptr<TDwDIB> image;
  {
    TProgressScope progress(host);
    host.SetStatusText(0, L"\"" + FileNamePart(path) + L"\"を読み込んでいます...");
    try {
      image = ReadImageFile(path, ThrottledProgress(host.FileProgress()));
    } catch (const EPictureTooLarge&) {
      host.SetStatusText(0, L"");
      host.ShowMessage(L"\"" + path + L"\"は画像が大きすぎるため読み込めません");
    } catch (...) {
      host.SetStatusText(0, L"");
      host.ShowMessage(L"\"" + path + L"\"には対応していません");
    }
  }
  if (!image) return;
  host.AppendImage(std::move(image), NameWithoutExtension(path), format);
  host.SetStatusText(0, L"");
}

void ShowDisplayDepth() {
  HDC dc = GetDC(nullptr);
  DisplayBits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  if (ImageFileHost) ImageFileHost->SetStatusText(1, L"display: " + std::to_wstring(DisplayBits) + L" bits");
}
