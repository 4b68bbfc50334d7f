// picconv IN OUT [--filter NAME[:ARG]]... [--resize-method M] [--color C] [--format N] [--quality Q] [--lzw 0|1]
//         [--plugins FOLDER]
// picconv --help
//
// Test driver: loads a picture file the way the program opens files (every
// registered format, else the DIB's BMP reader), reduces its colours as a
// capture command does (C is a colour conversion: 0 none, 1 black and white,
// 2 16 colours, 3 256 colours, 4 true colour, 5 black and white by halftone,
// 6 256 colours by halftone) and writes OUT as BMP, or with --format through
// the format hub in save format N (0 BMP, 1 JPEG, 2 PNG, 4 RLE, ...; the hub
// replaces OUT's extension, not quiet). Q (1 to 100) is the JPEG quality of
// the settings (80 unless given); --lzw 0 makes GIF files with the run-length
// encoder instead of LZW ([GIF] Lzw of the settings).
// Each --filter runs one command of the "加工" menu on the whole picture, in
// the order given, before the colour reduction: the same filter code the
// menu runs (see --help for the names and their arguments). "count" prints
// the number of colours on stdout.
// With --plugins, the Susie plug-ins of FOLDER are loaded as with plug-ins
// switched on in the settings (archive plug-ins refused, formats the program
// reads itself kept), so that their formats open, and the image-loader DLLs
// of FOLDER are bound.
// On failure the reader's (or writer's) message goes to stderr in UTF-8 and
// the exit code is 1; a bad command line exits with 2.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "formats/RVGraphicFmts.h"
#include "dib/DwDIB.h"
#include "filters/RVFilter.h"
#include "formats/RVGraphicFmts.h"
#include "formats/linear/ImageDLLLoader.h"
#include "import/spi/SPIFormatHub.h"
#include "lib/rtl/FileReplace.h"
#include "tests/drivers/DriverMain.h"

namespace {

// The output settings the code under test is given.
TFormatOptions Fmt;

// One --filter: the command and its argument (the command's own without one).
struct TFilterStep {
  const TFilterCommand* Command = nullptr;
  int32_t Arg = 0;
  bool HasArg = false;
  TColor Color = 0;  // emboss base colour
};

struct TOptions {
  std::wstring In;
  std::wstring Out;
  int Color = 0;
  int Format = -1;       // -1: the DIB's own BMP writer
  std::wstring Plugins;  // folder of plug-ins, empty: none
  std::vector<TFilterStep> Filters;
  TFilterSettings Settings;
  bool Help = false;
};

// What each filter's argument means, for --help and the parser.
enum class TArgKind { None, Positive, NonNegative, Color };
struct TFilterArg {
  const wchar_t* Name;
  TArgKind Kind;
  const wchar_t* Help;
};
const TFilterArg kFilterArgs[] = {
    {L"negative", TArgKind::None, L"XOR with $FFFFFF"},
    {L"soften", TArgKind::Positive, L"[:AMOUNT] 3x3 softness (64 unless given)"},
    {L"soften-strong", TArgKind::Positive, L"[:AMOUNT] strong softness (128)"},
    {L"sharpen", TArgKind::Positive, L"[:STRENGTH] 3x3 sharpness, amount -STRENGTH (128)"},
    {L"sharpen-strong", TArgKind::Positive, L"[:STRENGTH] strong sharpness (256)"},
    {L"outline", TArgKind::None, L"outline extraction"},
    {L"grey", TArgKind::None, L"greyscale"},
    {L"sepia", TArgKind::None, L"sepia tone"},
    {L"emboss", TArgKind::Color, L"[:RRGGBB] emboss around the base colour (the view's default colour)"},
    {L"median", TArgKind::None, L"3x3 median"},
    {L"smoother", TArgKind::None, L"digitize smoother (de-interlace)"},
    {L"mosaic", TArgKind::Positive, L"[:SIZE] mosaic in SIZE x SIZE blocks (9)"},
    {L"shift", TArgKind::None, L"channel shift RGB -> BRG"},
    {L"mirror-v", TArgKind::None, L"top-bottom mirror"},
    {L"mirror-h", TArgKind::None, L"left-right mirror"},
    {L"rotate-right", TArgKind::None, L"90 degrees clockwise"},
    {L"rotate-left", TArgKind::None, L"90 degrees anticlockwise"},
    {L"resize", TArgKind::Positive, L":PERCENT resample to PERCENT % with the resize method (--resize-method, 1)"},
    {L"autoclip", TArgKind::NonNegative, L"[:RANGE] margin removal keeping RANGE pixels of margin (0)"},
    {L"count", TArgKind::None, L"print the number of colours"},
};

const TFilterArg* FindFilterArg(const std::wstring& name) {
  for (const TFilterArg& a : kFilterArgs)
    if (name == a.Name) return &a;
  return nullptr;
}

std::wstring HelpText() {
  std::wstring t =
      L"usage: picconv IN OUT [--filter NAME[:ARG]]... [--resize-method M] [--color C] [--format N] [--quality Q]\n"
      L"      [--lzw 0|1] [--plugins FOLDER]\n"
      L"Loads IN, runs the filters in order on the whole picture, reduces the colours (C: 0 none, 1 black and\n"
      L"white, 2 16 colours, 3 256 colours, 4 true colour, 5/6 halftone) and writes OUT (BMP, or save format N\n"
      L"through the format hub). Filters (the commands of the menu):\n";
  for (const TFilterArg& a : kFilterArgs) t += L"  " + std::wstring(a.Name) + L" " + a.Help + L"\n";
  t += L"--resize-method M: 0 stretch-draw, 1 area average / bilinear, 2 area bilinear\n";
  t += L"--lzw 0: GIF (save format 5) with the run-length encoder instead of LZW\n";
  t += L"--plugins FOLDER: the Susie plug-ins and image-loader DLLs of FOLDER read (and write) their formats";
  return t;
}

bool ParseFilter(const std::wstring& text, TFilterStep& step) {
  const size_t colon = text.find(L':');
  const std::wstring name = text.substr(0, colon);
  const TFilterArg* arg = FindFilterArg(name);
  step.Command = FindFilterCommand(name);
  if (!arg || !step.Command) return false;
  if (colon == std::wstring::npos) return true;
  const std::wstring value = text.substr(colon + 1);
  wchar_t* end = nullptr;
  switch (arg->Kind) {
    case TArgKind::None: return false;
    case TArgKind::Color: {
      if (value.size() != 6) return false;
      const unsigned long rgb = std::wcstoul(value.c_str(), &end, 16);
      if (*end != L'\0') return false;
      step.Color = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
      step.HasArg = true;
      return true;
    }
    default: {
      const long v = std::wcstol(value.c_str(), &end, 10);
      if (value.empty() || *end != L'\0' || v > 1000000 || v < (arg->Kind == TArgKind::Positive ? 1 : 0)) return false;
      step.Arg = static_cast<int32_t>(v);
      step.HasArg = true;
      return true;
    }
  }
}

using testdriver::PrintUtf8;

bool ParseInt(const std::wstring& text, int& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const long v = std::wcstol(text.c_str(), &end, 10);
  if (*end != L'\0') return false;
  value = static_cast<int>(v);
  return true;
}

// Options with a value; new ones (a save format, ...) go into this table.
struct TValueOption {
  const wchar_t* Name;
  std::function<bool(TOptions&, const std::wstring&)> Apply;
};

const std::vector<TValueOption>& ValueOptions() {
  static const std::vector<TValueOption> options = {
      {L"--filter",
       [](TOptions& o, const std::wstring& v) {
         TFilterStep step;
         if (!ParseFilter(v, step)) return false;
         o.Filters.push_back(step);
         return true;
       }},
      {L"--resize-method",
       [](TOptions& o, const std::wstring& v) {
         return ParseInt(v, o.Settings.ResizeMethod) && o.Settings.ResizeMethod >= 0 && o.Settings.ResizeMethod <= 255;
       }},
      {L"--color",
       [](TOptions& o, const std::wstring& v) { return ParseInt(v, o.Color) && o.Color >= 0 && o.Color <= 6; }},
      {L"--format",
       [](TOptions& o, const std::wstring& v) { return ParseInt(v, o.Format) && o.Format >= 0 && o.Format <= 255; }},
      {L"--lzw",
       [](TOptions&, const std::wstring& v) {
         int on = 0;
         if (!ParseInt(v, on) || on < 0 || on > 1) return false;
         Fmt.GIFLzw = on != 0;
         return true;
       }},
      {L"--plugins",
       [](TOptions& o, const std::wstring& v) {
         o.Plugins = v;
         return !v.empty();
       }},
      {L"--quality",
       [](TOptions&, const std::wstring& v) {
         int q = 0;
         if (!ParseInt(v, q) || q < 1 || q > 100) return false;
         Fmt.JPEGQuality = q;
         return true;
       }},
  };
  return options;
}

bool ParseArguments(int argc, wchar_t** argv, TOptions& options, std::wstring& error) {
  std::vector<std::wstring> positional;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--help") {
      options.Help = true;
      return true;
    }
    if (arg.size() > 2 && arg.compare(0, 2, L"--") == 0) {
      const TValueOption* found = nullptr;
      for (const TValueOption& o : ValueOptions())
        if (arg == o.Name) found = &o;
      if (!found) {
        error = L"unknown option " + arg;
        return false;
      }
      if (i + 1 >= argc || !found->Apply(options, argv[i + 1])) {
        error = L"bad value for " + arg;
        return false;
      }
      ++i;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    error =
        L"usage: picconv IN OUT [--filter NAME[:ARG]]... [--resize-method M] [--color C] [--format N] [--quality Q] "
        L"[--lzw 0|1]"
        L" [--plugins FOLDER] (--help lists the filters)";
    return false;
  }
  options.In = positional[0];
  options.Out = positional[1];
  return true;
}

// The pixel format that a colour conversion of a capture command converts to.
bool ColorTarget(int color, TDwPixelFormat& target) {
  static const TDwPixelFormat targets[] = {dpf1Bit, dpf4Bit, dpf8Bit, dpf24Bit, dpf1BitHalftone, dpf8BitHalftone};
  if (color < 1 || color > 6) return false;
  target = targets[color - 1];
  return true;
}

// The driver shows no status bar.
class TQuietHost : public TFilterHost {
 public:
  void SetFilterStatus(const std::wstring&) override {}
  void SetFilterProgress(int) override {}
  void ShowFilterProgress(bool) override {}
};

void RunFilters(const TOptions& options, TDwDIB& picture) {
  TQuietHost host;
  const std::wstring name = L"picconv";
  uint8_t saved = 1;
  for (const TFilterStep& step : options.Filters) {
    const TFilterCommand& c = *step.Command;
    int32_t scale = 100;
    TFilterSettings settings = options.Settings;
    int32_t arg = c.Arg;
    if (step.HasArg) {
      if (std::wstring(c.Name) == L"resize")
        scale = step.Arg;
      else if (std::wstring(c.Name) == L"autoclip")
        settings.AutoClipRange = step.Arg;
      else if (std::wstring(c.Name) == L"emboss")
        settings.ViewColor = step.Color;
      else
        arg = c.Arg < 0 ? -step.Arg : step.Arg;  // sharpness: amount -STRENGTH
    }
    TFilterEntry entry{picture, name, saved, scale};
    const RECT whole{0, 0, picture.Width() - 1, picture.Height() - 1};
    const uint32_t count = c.Run(host, entry, arg, whole, settings);
    if (std::wstring(c.Name) == L"count") std::printf("%u\n", count), std::fflush(stdout);
  }
}

int Run(const TOptions& options) {
  // The plug-in host lives as long as the conversion; the settings decide
  // which formats the plug-ins may take.
  const TSPIPreferences& prefs = Fmt;
  std::unique_ptr<TSPIs> spis;
  if (!options.Plugins.empty()) {
    spis = std::make_unique<TSPIs>();
    SetSPIRules(*spis, prefs);
    ConnectSPIsToFormatHub(*spis, options.Plugins);
    Fmt.UseSPI = true;
    linear::DLLLoader().LoadDLLs(options.Plugins);
  }
  struct Disconnect {
    bool on;
    ~Disconnect() {
      if (on) DisconnectSPIsFromFormatHub();
    }
  } disconnect{spis != nullptr};
  SetupPictureFormats(Fmt);
  std::unique_ptr<TDwDIB> loaded = ReadImageFile(options.In, nullptr);
  TDwDIB& picture = *loaded;
  picture.ConvertQuality = cqLow;
  RunFilters(options, picture);
  TDwPixelFormat target;
  if (ColorTarget(options.Color, target)) picture.SetPixelFormat(target);
  if (options.Format >= 0) {
    // As the image store saves: a bitmap copy of the picture through the hub.
    TBitmap bitmap;
    bitmap.Assign(&picture);
    return SaveGraphicToFile(static_cast<TSaveFormat>(options.Format), options.Out, bitmap, Fmt, false, nullptr) ? 0
                                                                                                                 : 1;
  }
  // Written beside OUT and put in its place when complete: a failed write
  // leaves an earlier OUT as it was and nothing half-written.
  rtl::WriteFileReplacing(options.Out, [&](const std::wstring& temp) { picture.SaveToFile(temp); });
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TOptions options;
  std::wstring error;
  if (!ParseArguments(argc, argv, options, error)) {
    PrintUtf8(stderr, error);
    return 2;
  }
  if (options.Help) {
    PrintUtf8(stdout, HelpText());
    return 0;
  }
  return testdriver::RunReportingErrors([&] { return Run(options); });
}
