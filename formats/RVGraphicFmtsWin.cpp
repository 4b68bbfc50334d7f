// The format hub (Windows side): saving by format number and the
// registration of the built-in formats (reading is in RVImageReadWin.cpp).
#include "formats/RVGraphicFmts.h"

#include <windows.h>

#include <cmath>

#include "dib/DwDIB.h"
#include "formats/gif/GIFImageWin.h"
#include "formats/linear/Bmp2Tiff.h"
#include "formats/linear/ImageDLLLoader.h"
#include "formats/linear/PCXLoader.h"
#include "formats/mag/Mag.h"
#include "formats/png/HvlPNG.h"
#include "lib/gfx/Jpeg.h"
#include "lib/rtl/FileReplace.h"
#include "lib/rtl/Folders.h"
#include "lib/rtl/Paths.h"

std::wstring OpenImageFilter;
std::function<std::vector<TPluginFilterEntry>(const std::wstring& mask)> SearchPicturePlugins;
std::function<void()> ClearPicturePlugins;
std::function<void(const std::wstring& text)> FormatMessageHook = [](const std::wstring& text) {
  MessageBoxW(GetActiveWindow(), text.c_str(), L"Ravelin", MB_OK);
};

namespace {

void ShowHubMessage(const std::wstring& text) {
  if (FormatMessageHook) FormatMessageHook(text);
}

std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// The picture as a TBitmap: Graphic itself when it is one, else a copy in Holder.
TBitmap& AsBitmap(TGraphic& graphic, std::unique_ptr<TBitmap>& holder) {
  if (auto* bmp = dynamic_cast<TBitmap*>(&graphic)) return *bmp;
  holder = std::make_unique<TBitmap>();
  holder->Assign(&graphic);
  return *holder;
}

// A TDwDIB copy of the picture with the low conversion quality.
std::unique_ptr<TDwDIB> DibCopy(TGraphic& graphic) {
  auto dib = std::make_unique<TDwDIB>();
  if (dynamic_cast<TDwDIB*>(&graphic) || dynamic_cast<TBitmap*>(&graphic)) {
    dib->Assign(&graphic);
  } else {
    std::unique_ptr<TBitmap> holder;
    dib->Assign(&AsBitmap(graphic, holder));
  }
  dib->ConvertQuality = cqLow;
  return dib;
}

void ConvertIf(TDwDIB& dib, TDwPixelFormat from, TDwPixelFormat to) {
  if (dib.PixelFormat() == from) dib.SetPixelFormat(to);
}

void SaveJPEG(const std::wstring& target, TGraphic& graphic, const TFormatOptions& fmt,
              const TProgressEvent& onProgress) {
  std::unique_ptr<TBitmap> holder;
  TJPEGImage jpeg;
  jpeg.OnProgress = onProgress;
  jpeg.CompressionQuality = static_cast<uint8_t>(fmt.JPEGQuality);
  jpeg.ProgressiveEncoding = fmt.JPEGProgressive;
  // The encoder reads the picture's rows where they are (no copy of a screen).
  jpeg.CompressFrom(AsBitmap(graphic, holder));
  jpeg.SaveToFile(target);
}

void SavePNG(const std::wstring& target, TGraphic& graphic, const TFormatOptions& fmt,
             const TProgressEvent& onProgress) {
  // The settings number the compressions differently from the PNG class.
  static const uint8_t compressions[] = {hvl::pcNormal, hvl::pcFast, hvl::pcMax, hvl::pcNone};
  static const uint8_t filters[] = {hvl::rfAdaptive, hvl::rfNone, hvl::rfSub, hvl::rfUp, hvl::rfAverage, hvl::rfPaeth};
  std::unique_ptr<TBitmap> holder;
  hvl::THvlPNG png;
  // The encoder reads the picture's rows where they are: a copy in the PNG
  // object would write the same file.
  png.LinkBitmap(&AsBitmap(graphic, holder));
  png.OnProgress = onProgress;
  if (fmt.PNGCompressionLevel >= 0 && fmt.PNGCompressionLevel <= 3)
    png.Compression = compressions[fmt.PNGCompressionLevel];
  png.Interlaced = fmt.PNGInterlace;
  if (fmt.PNGFilter >= 0 && fmt.PNGFilter <= 5) png.FilterMode = filters[fmt.PNGFilter];
  png.SaveToFile(target);
}

void SaveRLE(const std::wstring& target, TGraphic& graphic, bool quiet) {
  std::unique_ptr<TDwDIB> dib = DibCopy(graphic);
  ConvertIf(*dib, dpf1Bit, dpf4Bit);
  ConvertIf(*dib, dpf24Bit, dpf8Bit);
  try {
    ConvertIf(*dib, dpf4Bit, dpf4BitRLE);
    ConvertIf(*dib, dpf8Bit, dpf8BitRLE);
  } catch (const EDwDIBCompressionFailed&) {
    // Run-length data larger than the plain bits: the plain bits are written.
    if (!quiet) ShowHubMessage(L"無圧縮よりファイルサイズが大きくなりました。BMPで保存します");
  }
  dib->SaveToFile(target);
}

void SaveGIF(const std::wstring& target, TGraphic& graphic, const TFormatOptions& fmt,
             const TProgressEvent& onProgress) {
  std::unique_ptr<TDwDIB> dib = DibCopy(graphic);
  ConvertIf(*dib, dpf24Bit, dpf8Bit);
  TGIFImage gif;
  gif.Assign(dib.get());
  gif.OnProgress = onProgress;
  gif.EncoderKind = fmt.GIFLzw ? EncoderLZW : EncoderRLE;
  gif.SaveToFile(target);
}

void SaveMAG(const std::wstring& target, TGraphic& graphic, const TProgressEvent& onProgress) {
  std::unique_ptr<TDwDIB> dib = DibCopy(graphic);
  ConvertIf(*dib, dpf1Bit, dpf4Bit);
  ConvertIf(*dib, dpf24Bit, dpf8Bit);
  TMAGImage mag;
  mag.Assign(dib.get());
  mag.OnProgress = onProgress;
  mag.SaveToFile(target);
}

void SaveTIFF(const std::wstring& target, TGraphic& graphic) {
  std::unique_ptr<TBitmap> holder;
  SaveBitmapAsTiff(target, AsBitmap(graphic, holder));
}

void SavePCX(const std::wstring& target, TGraphic& graphic) {
  std::unique_ptr<TDwDIB> dib = DibCopy(graphic);
  if (dib->PixelFormat() != dpf8Bit && dib->PixelFormat() != dpf24Bit) dib->SetPixelFormat(dpf8Bit);
  linear::TLinearBitmap bitmap;
  bitmap.Assign(dib.get());
  bitmap.SaveToFile(target);
}

// The JPEG 2000 rate method a save uses: the stored one when there is such a
// method (0 to 4), else the default method. The setting itself stays as stored.
uint8_t J2KRateMethodInUse(const TFormatOptions& fmt) {
  return fmt.J2KRateMethod <= 4 ? fmt.J2KRateMethod : TFormatOptions{}.J2KRateMethod;
}

// The rate of a JPEG 2000 save by rate method Method 1 to 4 (extended
// precision). Method 4 first writes the lossless file to Target to measure it.
long double J2KRate(TBitmap& bmp, const std::wstring& target, const TFormatOptions& fmt, uint8_t method) {
  const long double t = fmt.J2KTargetRate;
  const long double p = static_cast<long double>(static_cast<int64_t>(bmp.Width()) * bmp.Height());
  switch (method) {
    case 1: return t * 0.001L;
    case 2: return (1000000.0L / p) * (t * 0.001L);
    case 3: {
      // The size of the picture as a JPEG of a quality that follows the target.
      TJPEGImage jpeg;
      jpeg.Assign(&bmp);
      jpeg.CompressionQuality = static_cast<uint8_t>(static_cast<int>(std::ceil(fmt.J2KTargetRate / 10.0)));
      TMemoryStream m;
      jpeg.SaveToStream(m);
      const long double s = static_cast<long double>(m.Size());
      return ((s / 2998.0L) * 0.001L) * (1000000.0L / p);
    }
    case 4: {
      // The size of the lossless file; the final save overwrites it.
      linear::TLinearBitmap lossless;
      lossless.Assign(&bmp);
      linear::DLLLoader().Options.clear();
      lossless.SaveToFile(target);
      long double s;
      {
        TFileStream f(target, fmOpenRead);
        s = static_cast<long double>(f.Size());
      }
      return (1000000.0L / p) * ((t * 0.001L * 0.001L) * (s / 2998.0L));
    }
    default: return 0;
  }
}

void SaveJPEG2000(const std::wstring& target, TGraphic& graphic, const TFormatOptions& fmt) {
  TBitmap bmp;
  bmp.Assign(&graphic);
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  const uint8_t method = J2KRateMethodInUse(fmt);
  const std::wstring options =
      method == 0 ? std::wstring()
                  : rvfmt::J2KOptionString(method, fmt.J2KFloatMode, J2KRate(bmp, target, fmt, method));
  linear::TLinearBitmap lin;
  lin.Assign(&bmp);
  linear::DLLLoader().Options = options;
  lin.SaveToFile(target);
}

// Binds the image-loader DLLs of the program's folder once, when the formats
// are first set up (before any picture is opened).
void LoadStartupDLLs() {
  static const bool loaded = (linear::DLLLoader().LoadDLLs(rtl::ProgramFolder()), true);
  (void)loaded;
}

[[noreturn]] void Unsupported(TSaveFormat format) {
  throw EInvalidGraphic(L"Unsupported file format: " + UpperAscii(GraphicExtensions[format]));
}

void WriteFormat(TSaveFormat format, const std::wstring& target, TGraphic& graphic, const TFormatOptions& fmt,
                 bool quiet, const TProgressEvent& onProgress) {
  switch (format) {
    case sfBMP: graphic.SaveToFile(target); break;
    case sfJPEG: SaveJPEG(target, graphic, fmt, onProgress); break;
    case sfPNG: SavePNG(target, graphic, fmt, onProgress); break;
    case sfMAG: SaveMAG(target, graphic, onProgress); break;
    case sfRLE: SaveRLE(target, graphic, quiet); break;
    case sfGIF: SaveGIF(target, graphic, fmt, onProgress); break;
    case sfTIFF: SaveTIFF(target, graphic); break;
    case sfPCX: SavePCX(target, graphic); break;
    case sfJPEG2000: SaveJPEG2000(target, graphic, fmt); break;
    default: Unsupported(format);
  }
}

void RegisterOnce(const wchar_t* ext, const wchar_t* description, const TGraphicClass& cls) {
  // Registered again only when another class took the extension over meanwhile.
  if (TPicture::FindFileFormat(ext) != &cls) TPicture::RegisterFileFormat(ext, description, cls);
}

}  // namespace

bool SaveReportsProgress(TSaveFormat format) {
  // The MAG writer reports nothing, and the GIF writer only its start and end.
  return format == sfJPEG || format == sfPNG;
}

bool SaveGraphicToFile(TSaveFormat format, const std::wstring& fileName, TGraphic& graphic, const TFormatOptions& fmt,
                       bool quiet, const TProgressEvent& onProgress) {
  if (format >= kSaveFormatCount) {
    if (quiet) return false;
    throw EInvalidGraphic(L"SaveGraphicToFile: Invalid Format " + std::to_wstring(format));
  }
  // A picture that the format's header fields cannot describe is refused
  // before anything (folder or file) is made.
  const std::wstring tooLarge = rvfmt::SaveSizeRefusal(format, graphic.Width(), graphic.Height());
  if (!tooLarge.empty()) {
    if (quiet) return false;
    throw EInvalidGraphic(tooLarge);
  }
  // A folder part that no folder can be named (a colon past the drive's, a
  // wildcard) is never made: it would come from a name, not from a folder.
  const std::wstring dir = rvfmt::FolderPart(fileName);
  if (!dir.empty() && (!rvfmt::IsFolderPathSafe(dir) || !rtl::ForceDirectories(dir))) {
    if (!quiet) ShowHubMessage(L"ディレクトリ[" + dir + L"]の作成に失敗しました");
    return false;
  }
  // A name Windows keeps for a device ("CON", "nul.png") opens the device, not a file.
  const std::wstring leaf = fileName.substr(dir.size());
  if (rtl::IsReservedDeviceName(leaf)) {
    if (!quiet) ShowHubMessage(rvfmt::UnsavableNameText(leaf));
    return false;
  }
  const std::wstring target = rvfmt::ChangeFileExt(fileName, std::wstring(L".") + GraphicExtensions[format]);
  try {
    // The writer makes a whole new file beside the target, which replaces
    // the target only when complete: a failed save (a full disk) leaves the
    // earlier file as it was and no part of the new one.
    rtl::WriteFileReplacing(
        target, [&](const std::wstring& temp) { WriteFormat(format, temp, graphic, fmt, quiet, onProgress); });
  } catch (...) {
    if (quiet) return false;
    throw;
  }
  return true;
}

void SetupPictureFormats(const TFormatOptions& fmt) {
  LoadStartupDLLs();
  if (fmt.UseSPI) {
    std::vector<TPluginFilterEntry> plugins;
    if (SearchPicturePlugins) plugins = SearchPicturePlugins(L"*.spi");
    OpenImageFilter = PluginOpenFilter(plugins);
    return;
  }
  if (ClearPicturePlugins) ClearPicturePlugins();
  RegisterOnce(L"MAG", L"MAki chan Graphic format", GraphicClassOf<TMAGImage>());
  RegisterOnce(L"JPG", L"JPEG format", GraphicClassOf<TJPEGImage>());
  RegisterOnce(L"BMP", L"BMP format", GraphicClassOf<TBitmap>());
  RegisterOnce(L"PNG", L"PNG format", GraphicClassOf<hvl::THvlPNG>());
  RegisterOnce(L"GIF", L"GIF format", GraphicClassOf<TGIFImage>());
  RegisterOnce(L"PCX", L"PCX format", GraphicClassOf<linear::TPCXGraphic>());
  // The DLLs' formats are registered again over what plug-ins may have taken.
  linear::DLLLoader().LoadDLLs(rtl::ProgramFolder());
  OpenImageFilter = BuiltInOpenFilter();
}
