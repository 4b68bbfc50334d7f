// The portable part of the format hub: the save-format numbers, their
// extensions and names, the colour conversions' names, the open filters, the file-name rules of saving and the rate
// text of the JPEG 2000 options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Numbers of the file formats in every list of the program.
using TSaveFormat = uint8_t;
enum : TSaveFormat {
  sfBMP = 0,
  sfJPEG = 1,
  sfPNG = 2,
  sfMAG = 3,
  sfRLE = 4,
  sfGIF = 5,
  sfTIFF = 6,
  sfJPEG2000 = 7,
  sfPCX = 8,
};
constexpr int kSaveFormatCount = 9;

// Lower-case extensions without the dot, indexed by TSaveFormat.
extern const wchar_t* const GraphicExtensions[kSaveFormatCount];

// The formats as the program's lists name them, indexed by TSaveFormat: the
// name ("JPEG"), the short name of the options' default-type choice ("JPG"),
// and the caption of the list menu's item with its accelerator ("JPEG(&J)").
struct TSaveFormatNames {
  const wchar_t* Name;
  const wchar_t* Short;
  const wchar_t* Caption;
};
extern const TSaveFormatNames SaveFormatNames[kSaveFormatCount];
// One column of SaveFormatNames in format order, for a list control.
std::vector<std::wstring> SaveFormatList(const wchar_t* TSaveFormatNames::*column = &TSaveFormatNames::Name);

// The colour conversions of a capture command (0 none, 1 black and white, 2
// 16 colours, 3 256 colours, 4 true colour, 5 black and white and 6 256
// colours by halftone) as the lists name them.
constexpr int kColorConversionCount = 7;
extern const wchar_t* const ColorConversionNames[kColorConversionCount];
std::vector<std::wstring> ColorConversionList();

// One plug-in format for the open filter: the first extension mask
// ("*.PIC") and the first format name of a plug-in.
struct TPluginFilterEntry {
  std::wstring Mask;
  std::wstring Name;
};

// The open-image filter with plug-ins off (the fixed string).
const std::wstring& BuiltInOpenFilter();
// The open-image filter with plug-ins on; plug-ins without a mask or a name
// are left out.
std::wstring PluginOpenFilter(const std::vector<TPluginFilterEntry>& plugins);

namespace rvfmt {
// The folder part of a path: everything up to and including the last "\",
// "/" or ":" ("" when there is none).
std::wstring FolderPart(const std::wstring& path);
// Path with its extension (from the last dot of the file name part) replaced
// by Ext (given with its dot); appended when the name has none.
std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext);
// Dir with a separator at its end (unchanged when empty or already ending in one).
std::wstring WithSeparator(const std::wstring& dir);
// The characters that no file or folder name can hold, besides the control
// characters, as a user is told them.
extern const wchar_t* const kNameForbiddenText;
// The names Windows keeps for devices, as a user is told them.
extern const wchar_t* const kReservedNamesText;
// True when Text holds none of \ / : * ? " < > | and no control character:
// it can be part of a file name (a base name, say).
bool IsNameTextSafe(const std::wstring& text);
// True when Name can be the name of a file inside a folder: it holds none of
// \ / : * ? " < > | and no control character (so it names nothing in another
// folder and no folder of its own), and it is no name Windows keeps for a
// device, with or without an extension (rtl::IsReservedDeviceName: "CON",
// "nul", "com1.png"): such a file cannot be made.
bool IsFileNameSafe(const std::wstring& name);
// True when Dir can be made as a folder: apart from a "\\?\" or "\\.\" prefix
// and the colon of a drive letter, it holds none of : * ? " < > | and no
// control character, and none of its folder names is one Windows keeps for a
// device.
bool IsFolderPathSafe(const std::wstring& dir);
// The message that a picture named Name cannot be saved under its name.
std::wstring UnsavableNameText(const std::wstring& name);
// The file written for a picture named Name in save format Format (0..8) in
// folder Dir: the format's extension is added to the whole name, so a dot
// inside the name stays part of it. A name that IsFileNameSafe refuses
// raises EFCreateError with UnsavableNameText: it must not reach into another
// folder or make one.
std::wstring SaveFileName(const std::wstring& dir, const std::wstring& name, int format);
// The largest picture that save format Format (0..8) can describe: the
// fields of its header (16-bit sides of GIF, MAG and PCX) or its encoder's
// limit (JPEG). {0, 0} for the formats whose fields hold any picture the
// program can keep in memory.
struct TSaveSizeLimit {
  int32_t Width;
  int32_t Height;
};
TSaveSizeLimit SaveSizeLimit(int format);
// Why a picture of Width x Height pixels cannot be saved in format Format
// ("GIF: Picture too large (70000 x 2 pixels; at most 65535 x 65535)"), or
// "" when it fits.
std::wstring SaveSizeRefusal(int format, int64_t width, int64_t height);
// The rate text of the JPEG 2000 options: R stored as a 32-bit float, kept in
// 0.001..1, written with up to 15 significant digits.
std::wstring J2KRateText(long double rate);
// The option string for a rate (empty for method 0).
std::wstring J2KOptionString(uint8_t method, bool floatMode, long double rate);
}  // namespace rvfmt
