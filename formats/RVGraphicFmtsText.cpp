#include "formats/RVGraphicFmtsText.h"

#include <cstdio>

const wchar_t* const GraphicExtensions[kSaveFormatCount] = {L"bmp", L"jpg", L"png", L"mag", L"rle",
                                                            L"gif", L"tif", L"jp2", L"pcx"};

namespace {
const wchar_t kBuiltInMasks[] = L"*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX";
const wchar_t kSingleFormats[] =
    L"|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE"
    L"|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|";
}  // namespace

const std::wstring& BuiltInOpenFilter() {
  static const std::wstring filter =
      std::wstring(L"全ての画像ファイル(") + kBuiltInMasks + L")|" + kBuiltInMasks + kSingleFormats;
  return filter;
}

std::wstring PluginOpenFilter(const std::vector<TPluginFilterEntry>& plugins) {
  std::wstring filter = std::wstring(L"全ての画像ファイル|") + kBuiltInMasks;
  for (const TPluginFilterEntry& p : plugins)
    if (!p.Mask.empty() && !p.Name.empty()) filter += L";" + p.Mask;
  filter += kSingleFormats;
  for (const TPluginFilterEntry& p : plugins)
    if (!p.Mask.empty() && !p.Name.empty()) filter += p.Name + L"[" + p.Mask + L"]|" + p.Mask + L"|";
  return filter;
}

namespace rvfmt {

std::wstring WithSeparator(const std::wstring& dir) {
  if (dir.empty() || dir.back() == L'\\' || dir.back() == L'/') return dir;
  return dir + L'\\';
}

std::wstring SaveFileName(const std::wstring& dir, const std::wstring& name, int format) {
  const int f = format >= 0 && format < kSaveFormatCount ? format : 0;
  return WithSeparator(dir) + name + L"." + GraphicExtensions[f];
}

namespace {
bool IsDelimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }
}  // namespace

std::wstring FolderPart(const std::wstring& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return path.substr(0, i);
  return std::wstring();
}

std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
  for (size_t i = path.size(); i > 0; --i) {
    const wchar_t c = path[i - 1];
    if (IsDelimiter(c)) break;
    if (c == L'.') return path.substr(0, i - 1) + ext;
  }
  return path + ext;
}

std::wstring J2KRateText(long double rate) {
  float r = static_cast<float>(rate);
  if (r < 0.001f) r = 0.001f;
  if (r > 1.0f) r = 1.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(r));
  std::wstring out;
  for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(*p);
  return out;
}

std::wstring J2KOptionString(uint8_t method, bool floatMode, long double rate) {
  if (method == 0) return std::wstring();
  return std::wstring(floatMode ? L"mode=real " : L"mode=int ") + L"rate=" + J2KRateText(rate);
}

}  // namespace rvfmt
