// picconv IN OUT [--color C] [--format N] [--quality Q]
//
// Test driver: loads a picture file the way the program opens files (every
// registered format, else the DIB's BMP reader), reduces its colours as a
// capture command does (C is a colour conversion: 0 none, 1 black and white,
// 2 16 colours, 3 256 colours, 4 true colour, 5 black and white by halftone,
// 6 256 colours by halftone) and writes OUT as BMP, or with --format through
// the format hub in save format N (0 BMP, 1 JPEG, 2 PNG, 4 RLE, ...; the hub
// replaces OUT's extension, not quiet). Q (1 to 100) is the JPEG quality of
// the settings (80 unless given).
// On failure the reader's (or writer's) message goes to stderr in UTF-8 and
// the exit code is 1; a bad command line exits with 2.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "capture/RVImageFile.h"
#include "dib/DwDIB.h"
#include "formats/RVGraphicFmts.h"

namespace {

struct TOptions {
  std::wstring In;
  std::wstring Out;
  int Color = 0;
  int Format = -1;  // -1: the DIB's own BMP writer
};

void PrintUtf8(FILE* f, const std::wstring& text) {
  const std::string s = rtl::WideToUtf8(text);
  std::fwrite(s.data(), 1, s.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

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
      {L"--color", [](TOptions& o, const std::wstring& v) { return ParseInt(v, o.Color) && o.Color >= 0 && o.Color <= 6; }},
      {L"--format", [](TOptions& o, const std::wstring& v) { return ParseInt(v, o.Format) && o.Format >= 0 && o.Format <= 255; }},
      {L"--quality", [](TOptions&, const std::wstring& v) {
         int q = 0;
         if (!ParseInt(v, q) || q < 1 || q > 100) return false;
         JPEGQuality = q;
         return true;
       }},
  };
  return options;
}

bool ParseArguments(int argc, wchar_t** argv, TOptions& options, std::wstring& error) {
  std::vector<std::wstring> positional;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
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
    error = L"usage: picconv IN OUT [--color C] [--format N] [--quality Q]";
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

int Run(const TOptions& options) {
  SetupPictureFormats();
  std::unique_ptr<TDwDIB> loaded = ReadImageFile(options.In, nullptr);
  TDwDIB& picture = *loaded;
  picture.ConvertQuality = cqLow;
  TDwPixelFormat target;
  if (ColorTarget(options.Color, target)) picture.SetPixelFormat(target);
  if (options.Format >= 0) {
    // As the image store saves: a bitmap copy of the picture through the hub.
    TBitmap bitmap;
    bitmap.Assign(&picture);
    return SaveGraphicToFile(static_cast<TSaveFormat>(options.Format), options.Out, bitmap, false, nullptr) ? 0 : 1;
  }
  try {
    picture.SaveToFile(options.Out);
  } catch (...) {
    // No half-written file is left behind as if it were a result.
    DeleteFileW(options.Out.c_str());
    throw;
  }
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
  try {
    return Run(options);
  } catch (const Exception& e) {
    PrintUtf8(stderr, e.Message());
  } catch (const std::exception& e) {
    PrintUtf8(stderr, rtl::Utf8ToWide(e.what()));
  } catch (...) {
    PrintUtf8(stderr, L"unknown error");
  }
  return 1;
}
