// bench_conv IN_DIR OUT_DIR [FORMAT]: the converter window, opened from the
// main window as a user opens it, converts every file below IN_DIR into FORMAT
// (a save-format number, default 2 = PNG) in OUT_DIR. Prints the files listed,
// the lines left in the list (the files that failed) and the milliseconds of
// the run (the "実行" button to the final status text). Then, for where the
// time goes, the same files through the format hub alone: read, and write into
// OUT_DIR\hub (milliseconds of each).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/tools/ConvForm.h"
#include "app/main/Main.h"
#include "formats/RVGraphicFmts.h"
#include "lib/ui/Application.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_conv IN_DIR OUT_DIR [FORMAT]\n");
    return 2;
  }
  const int format = argc > 3 ? _wtoi(argv[3]) : sfPNG;
  if (format < 0 || format >= kSaveFormatCount) {
    std::fprintf(stderr, "bench_conv: no save format %d\n", format);
    return 2;
  }
  try {
    GetApplication()->Initialize();
    SetupPictureFormats(TFormatOptions{});
    auto form = std::make_unique<TMainForm>();
    GetApplication()->SetMainForm(form.get());
    form->FileConvert->Execute();
    TConvForm& conv = *ConvForm;
    conv.CheckBox3.SetChecked(false);
    conv.ComboBox1.SetItemIndex(format);
    conv.Edit1.SetText(argv[2]);
    conv.DropFiles({argv[1]});
    const int listed = conv.ListBox1.Count();
    GetApplication()->ProcessMessages();
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    conv.Button1.Click();
    QueryPerformanceCounter(&t1);
    const double ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart);
    std::printf("%d %d %.1f\n", listed, conv.ListBox1.Count(), ms);

    // The hub alone on the same files: no list, no status, no repaint.
    std::vector<std::wstring> names;
    {
      WIN32_FIND_DATAW fd;
      HANDLE h = FindFirstFileW((std::wstring(argv[1]) + L"\\*.*").c_str(), &fd);
      if (h != INVALID_HANDLE_VALUE) {
        do
          if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
      }
    }
    const std::wstring hub = std::wstring(argv[2]) + L"\\hub\\";
    CreateDirectoryW(hub.c_str(), nullptr);
    LARGE_INTEGER a, b;
    double readMs = 0, writeMs = 0;
    for (const std::wstring& n : names) {
      QueryPerformanceCounter(&a);
      std::unique_ptr<TBitmap> picture = LoadBitmapFromFile(std::wstring(argv[1]) + L"\\" + n);
      QueryPerformanceCounter(&b);
      readMs += 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
      if (!picture) continue;
      const size_t dot = n.find_last_of(L'.');
      const std::wstring target = hub + n.substr(0, dot) + L"." + GraphicExtensions[format];
      QueryPerformanceCounter(&a);
      SaveGraphicToFile(static_cast<TSaveFormat>(format), target, *picture, TFormatOptions{}, true, TProgressEvent());
      QueryPerformanceCounter(&b);
      writeMs += 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart);
    }
    std::printf("%zu %.1f %.1f\n", names.size(), readMs, writeMs);
    form.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_conv: %s\n", e.what());
    return 1;
  }
  return 0;
}
