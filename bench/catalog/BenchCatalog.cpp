// bench_catalog DIR [ROUNDS]: builds the catalog of DIR (thumbnails of every
// file, as the user sees it) and prints the best time in milliseconds.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "formats/RVGraphicFmts.h"
#include "import/dialogs/CatalogForm.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_catalog DIR [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
  try {
    SetupPictureFormats();
    TCatalogForm form(nullptr);
    form.SetDirectory(argv[1]);
    form.Show();
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
      QueryPerformanceCounter(&t0);
      form.Refresh();
      QueryPerformanceCounter(&t1);
      best = std::min(best, 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
    }
    std::printf("%d %.1f\n", form.ImageCatalog->Count(), best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_catalog: %s\n", e.what());
    return 1;
  }
  return 0;
}
