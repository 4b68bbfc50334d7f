// bench_catalog DIR [ROUNDS]: builds the catalog of DIR (thumbnails of every
// file, as the user sees it) and prints the entry count and the best time in
// milliseconds; then, on stderr, where the time goes: loading and drawing
// the thumbnails of each kind of file alone, outside the catalog window.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "formats/RVGraphicFmts.h"
#include "import/dialogs/CatalogForm.h"
#include "import/dialogs/Thumbnails.h"

namespace {
double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Loading and thumbnail drawing alone, summed by extension.
void Breakdown(const std::wstring& dir) {
  std::vector<TFileRecord> list;
  ListFiles(dir, L"*.*", list);
  std::map<std::wstring, std::pair<int, double>> load, draw;
  TBitmap thumb;
  thumb.SetPixelFormat(TPixelFormat::pf24bit);
  thumb.SetSize(70, 70);
  for (const auto& e : list) {
    if (e.Directory) continue;
    std::wstring ext = e.Name.substr(e.Name.find_last_of(L'.') + 1);
    for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    TPicture picture;
    const double t0 = Now();
    try {
      picture.LoadFromFile(dir + L"\\" + e.Name);
    } catch (...) {
      continue;
    }
    const double t1 = Now();
    RECT r;
    DrawThumbnail(thumb, picture, r);
    const double t2 = Now();
    load[ext].first++;
    load[ext].second += t1 - t0;
    draw[ext].first++;
    draw[ext].second += t2 - t1;
  }
  for (const auto& [ext, v] : load)
    std::fprintf(stderr, "  %-4ls %4d files: load %8.1f ms (%.2f each), thumbnail %8.1f ms (%.2f each)\n", ext.c_str(),
                 v.first, v.second, v.second / v.first, draw[ext].second, draw[ext].second / v.first);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_catalog DIR [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
  try {
    SetupPictureFormats(TFormatOptions{});
    TCatalogForm form(nullptr);
    form.SetDirectory(argv[1]);
    form.Show();
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
      const double t0 = Now();
      form.Refresh();
      best = std::min(best, Now() - t0);
    }
    std::printf("%d %.1f\n", form.ImageCatalog->Count(), best);
    std::fflush(stdout);
    std::fprintf(stderr, "where the time goes (one pass, outside the catalog window):\n");
    const double t0 = Now();
    Breakdown(argv[1]);
    std::fprintf(stderr, "  loading and drawing alone: %.1f ms (the catalog's best round: %.1f ms)\n", Now() - t0,
                 best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_catalog: %s\n", e.what());
    return 1;
  }
  return 0;
}
