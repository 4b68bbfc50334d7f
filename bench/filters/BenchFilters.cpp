// bench_filters PICTURE.bmp...: times every filter command (as the menu runs
// it, status and progress going to a silent host) and the resize methods on
// each picture: best of 7 in milliseconds, one line per case:
//   <picture> <case> <ms>
// Each run starts from its own copy of the picture, made outside the timing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "dib/DwDIB.h"
#include "filters/RVFilter.h"
#include "lib/rtl/Classes.h"

namespace {

class TSilentHost : public TFilterHost {
 public:
  void SetFilterStatus(const std::wstring&) override {}
  void SetFilterProgress(int) override {}
  void ShowFilterProgress(bool) override {}
};

double Now() {
  static LARGE_INTEGER f{};
  if (!f.QuadPart) QueryPerformanceFrequency(&f);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Best of seven runs of a filter command on fresh copies of the picture.
double Time(const TDwDIB& picture, const TFilterCommand& c, int32_t scale, int method) {
  TSilentHost host;
  const std::wstring name = L"bench";
  double best = 1e30;
  for (int run = 0; run < 7; ++run) {
    TDwDIB copy;
    copy.Assign(const_cast<TDwDIB*>(&picture));
    copy.MakeUnique();
    uint8_t saved = 1;
    int32_t s = scale;
    TFilterEntry e{copy, name, saved, s};
    TFilterSettings settings;
    settings.ResizeMethod = method;
    settings.ViewColor = static_cast<TColor>(RGB(128, 128, 128));
    const RECT whole{0, 0, copy.Width() - 1, copy.Height() - 1};
    const double t0 = Now();
    c.Run(host, e, c.Arg, whole, settings);
    best = std::min(best, Now() - t0);
  }
  return best;
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    for (int i = 1; i < argc; ++i) {
      TDwDIB picture;
      picture.LoadFromFile(argv[i]);
      picture.SetPixelFormat(dpf24Bit);
      std::wstring label = argv[i];
      label = label.substr(label.find_last_of(L"\\/") + 1);
      for (const TFilterCommand& c : FilterCommands()) {
        if (std::wstring(c.Name) == L"resize") {
          const struct {
            const char* Case;
            int32_t Scale;
            int Method;
          } resizes[] = {{"resize-50-area", 50, 1},
                         {"resize-200-bilinear", 200, 1},
                         {"resize-50-areabilinear", 50, 2},
                         {"resize-200-areabilinear", 200, 2},
                         {"resize-50-stretch", 50, 0}};
          for (const auto& r : resizes)
            std::printf("%s %s %.2f\n", Narrow(label).c_str(), r.Case, Time(picture, c, r.Scale, r.Method));
        } else {
          std::printf("%s %s %.2f\n", Narrow(label).c_str(), Narrow(c.Name).c_str(), Time(picture, c, 100, 1));
        }
        std::fflush(stdout);
      }
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", Narrow(e.Message()).c_str());
    return 1;
  }
  return 0;
}
