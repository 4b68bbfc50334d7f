/*
 * Holds the save-format tables and builds the strings the hub shows or writes from them. The
 * extension and name tables share the order of the TSaveFormat numbers, so SaveFileName,
 * SaveSizeRefusal and SaveFormatList index them by the same number. The open filters join the
 * fixed built-in masks with plug-in entries. The path helpers check a name or folder before
 * saving, and the JPEG 2000 helpers turn a rate into option text.
 */
#include "formats/RVGraphicFmtsText.h"

#include <cstdio>
#include <iterator>

#include "lib/rtl/Paths.h"
#include "lib/rtl/SysUtils.h"

// The order must match the sfXXX numbers, since every lookup indexes by them.
const wchar_t* const GraphicExtensions[kSaveFormatCount] = {L"bmp", L"jpg", L"png", L"mag", L"rle",
                                                            L"gif", L"tif", L"jp2", L"pcx"};

const TSaveFormatNames SaveFormatNames[kSaveFormatCount] = {
    {L"BMP", L"BMP", L"BMP(&B)"},    {L"JPEG", L"JPG", L"JPEG(&J)"},
    {L"PNG", L"PNG", L"PNG(&P)"},    {L"MAG", L"MAG", L"MAG(&M)"},
    {L"RLE", L"RLE", L"RLE(&R)"},    {L"GIF", L"GIF", L"GIF(&G)"},
    {L"TIFF", L"TIFF", L"TIFF(&T)"}, {L"JPEG2000", L"JPEG2000", L"JPEG2000"},
    {L"PCX", L"PCX", L"PCX"},
};

// Column is a pointer to member: &TSaveFormatNames::Short gives "BMP", "JPG", "PNG" and so on.
std::vector<std::wstring> SaveFormatList(const wchar_t* TSaveFormatNames::*column) {
  std::vector<std::wstring> list;
  for (const TSaveFormatNames& f : SaveFormatNames) list.emplace_back(f.*column);
  return list;
}

const wchar_t* const ColorConversionNames[kColorConversionCount] = {
    L"変換なし", L"白黒", L"16色", L"256色", L"True Color", L"白黒(Harftone)", L"256色(Harftone)"};

std::vector<std::wstring> ColorConversionList() {
  return std::vector<std::wstring>(std::begin(ColorConversionNames), std::end(ColorConversionNames));
}

namespace {
// Both open filters put these masks first, as the entry for all images.
const wchar_t kBuiltInMasks[] = L"*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX";
// Starts and ends with "|", so it can follow the mask list directly and plug-in entries can be
// appended after it with no separator of their own.
const wchar_t kSingleFormats[] =
    L"|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE"
    L"|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|";
}  // namespace

const std::wstring& BuiltInOpenFilter() {
  // Built once, on the first call.
  static const std::wstring filter =
      std::wstring(L"全ての画像ファイル(") + kBuiltInMasks + L")|" + kBuiltInMasks + kSingleFormats;
  return filter;
}

std::wstring PluginOpenFilter(const std::vector<TPluginFilterEntry>& plugins) {
  std::wstring filter = std::wstring(L"全ての画像ファイル|") + kBuiltInMasks;
  // A plug-in {"*.PIC", "PIC"} adds ";*.PIC" here and later "PIC[*.PIC]|*.PIC|"; both loops skip
  // the same entries, so the two parts stay in step.
  for (const TPluginFilterEntry& p : plugins)
    if (!p.Mask.empty() && !p.Name.empty()) filter += L";" + p.Mask;
  filter += kSingleFormats;
  for (const TPluginFilterEntry& p : plugins)
    if (!p.Mask.empty() && !p.Name.empty()) filter += p.Name + L"[" + p.Mask + L"]|" + p.Mask + L"|";
  return filter;
}

namespace rvfmt {

std::wstring WithSeparator(const std::wstring& dir) {
  // An empty dir stays empty, so a name joined to it stays relative.
  if (dir.empty() || dir.back() == L'\\' || dir.back() == L'/') return dir;
  return dir + L'\\';
}

const wchar_t* const kNameForbiddenText = L"\\ / : * ? \" < > |";

namespace {
bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7F; }
bool IsForbiddenInPath(wchar_t c) {
  return c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|' || IsControl(c);
}
}  // namespace

const wchar_t* const kReservedNamesText = L"CON, PRN, AUX, NUL, COM1～COM9, LPT1～LPT9";

bool IsNameTextSafe(const std::wstring& text) {
  for (wchar_t c : text)
    if (IsForbiddenInPath(c) || c == L'\\' || c == L'/' || c == L':') return false;
  return true;
}

bool IsFileNameSafe(const std::wstring& name) { return IsNameTextSafe(name) && !rtl::IsReservedDeviceName(name); }

bool IsFolderPathSafe(const std::wstring& dir) {
  size_t start = 0;
  // The prefix's own "?" and "." would fail the character check, so scanning starts after its four
  // characters.
  if (dir.rfind(L"\\\\?\\", 0) == 0 || dir.rfind(L"\\\\.\\", 0) == 0) start = 4;
  for (size_t i = start; i < dir.size(); ++i) {
    const wchar_t c = dir[i];
    if (IsForbiddenInPath(c)) return false;
    const wchar_t drive = dir[start];
    // A colon is allowed only right after a letter at the start, so "C:\x" passes and "ab:c"
    // fails.
    const bool driveColon = i == start + 1 && ((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'));
    if (c == L':' && !driveColon) return false;
  }
  // Each folder name in turn (after the prefix and a drive's colon).
  size_t from = start;
  // The loop runs to dir.size() so that the last name is checked even without a trailing
  // separator; "C:\CON\" checks "C", "", "CON" and "".
  for (size_t i = start; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != L'\\' && dir[i] != L'/' && dir[i] != L':') continue;
    if (rtl::IsReservedDeviceName(dir.substr(from, i - from))) return false;
    from = i + 1;
  }
  return true;
}

std::wstring UnsavableNameText(const std::wstring& name) {
  // The reserved-name message is used only when the text has no forbidden character; otherwise the
  // character message is used.
  if (IsNameTextSafe(name) && rtl::IsReservedDeviceName(name))
    return L"\"" + name + L"\"はWindowsが予約している名前(" + std::wstring(kReservedNamesText) +
           L")のため保存できません";
  return L"\"" + name + L"\"はファイル名に使えない文字(" + std::wstring(kNameForbiddenText) +
         L"または制御文字)を含むため保存できません";
}

std::wstring SaveFileName(const std::wstring& dir, const std::wstring& name, int format) {
  if (!IsFileNameSafe(name)) throw EFCreateError(UnsavableNameText(name));
  // A format outside 0..8 takes the BMP extension.
  const int f = format >= 0 && format < kSaveFormatCount ? format : 0;
  // For dir "C:\pics", name "a.b" and format 2, this gives "C:\pics\a.b.png".
  return WithSeparator(dir) + name + L"." + GraphicExtensions[f];
}

namespace {
bool IsDelimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }
}  // namespace

std::wstring FolderPart(const std::wstring& path) {
  // Scans from the end, so "C:x.png" gives "C:".
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return path.substr(0, i);
  return std::wstring();
}

std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
  for (size_t i = path.size(); i > 0; --i) {
    const wchar_t c = path[i - 1];
    // Stops at a delimiter, so a dot in a folder name is never taken: "C:\a.d\file" with ".png"
    // becomes "C:\a.d\file.png".
    if (IsDelimiter(c)) break;
    if (c == L'.') return path.substr(0, i - 1) + ext;
  }
  return path + ext;
}

TSaveSizeLimit SaveSizeLimit(int format) {
  switch (format) {
    case sfJPEG: return {65500, 65500};  // the encoder's largest side
    case sfMAG: return {65536, 65536};   // right and bottom edges in 16 bits (edge = side - 1)
    case sfGIF: return {65535, 65535};   // screen and frame sides in 16 bits
    case sfPCX: return {32767, 32767};   // signed 16-bit edges and bytes per line
    default: return {0, 0};
  }
}

std::wstring SaveSizeRefusal(int format, int64_t width, int64_t height) {
  const TSaveSizeLimit limit = SaveSizeLimit(format);
  // A limit of zero means no limit; a GIF of 70000 x 2 fails because 70000 is above 65535.
  if (limit.Width == 0 || (width <= limit.Width && height <= limit.Height)) return std::wstring();
  return std::wstring(SaveFormatNames[format].Name) + L": Picture too large (" + std::to_wstring(width) + L" x " +
         std::to_wstring(height) + L" pixels; at most " + std::to_wstring(limit.Width) + L" x " +
         std::to_wstring(limit.Height) + L")";
}

std::wstring J2KRateText(long double rate) {
  // The value is clamped and printed as a float, so 0.8 is written as 0.800000011920929.
  float r = static_cast<float>(rate);
  if (r < 0.001f) r = 0.001f;
  if (r > 1.0f) r = 1.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(r));
  std::wstring out;
  // The printed digits are ASCII, widened one char at a time.
  for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(*p);
  return out;
}

std::wstring J2KOptionString(uint8_t method, bool floatMode, long double rate) {
  if (method == 0) return std::wstring();
  // For example, method 1 without float mode at rate 0.8 gives "mode=int rate=0.800000011920929".
  return std::wstring(floatMode ? L"mode=real " : L"mode=int ") + L"rate=" + J2KRateText(rate);
}

}  // namespace rvfmt
