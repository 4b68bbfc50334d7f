// The main window's image list in-process: RebuildImageList in the thumbnail
// view for 2048 small entries and for as many full-HD entries as the address
// space holds (each keeps its bits in a file mapping), and appending one entry
// (list item and thumbnail) to a list of 2047. Times in ms.
//   Usage: bench_imagelist [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/main/Main.h"
#include "lib/ui/Application.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A small picture with a colour of its own, made the way a capture is (from a bitmap).
std::unique_ptr<TDwDIB> Small(int n) {
  TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf24bit);
  bmp.SetSize(64, 48);
  bmp.Canvas().Brush.SetColor(static_cast<TColor>(RGB(n * 37 & 255, n * 11 & 255, n & 255)));
  RECT r{0, 0, 64, 48};
  bmp.Canvas().FillRect(r);
  auto dib = std::make_unique<TDwDIB>();
  dib->Assign(&bmp);
  return dib;
}

// A blank 1920 x 1080 24-bit picture in a storage of its own.
std::unique_ptr<TDwDIB> FullHD() {
  auto dib = std::make_unique<TDwDIB>();
  dib->SetBitCount(24);
  dib->SetWidth(1920);
  dib->SetHeight(1080);
  // A horizontal band so that the thumbnail has something to sample.
  for (int y = 500; y < 580; ++y)
    for (int x = 0; x < 1920; x += 8) dib->SetPixels(x, y, static_cast<TColor>(RGB(200, 40, 40)));
  return dib;
}

void ClearStore(TMainForm& form) {
  form.Store.Clear();
  form.RebuildImageList();
}

// Rebuilds ROUNDS times and prints the times; false when a rebuild raised.
bool TimeRebuild(TMainForm& form, const char* what, int rounds) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    double t0 = Now();
    try {
      form.RebuildImageList();
    } catch (const Exception& e) {
      std::printf("%s: rebuild raised after %.1f ms: \"%s\" (thumbnails made: %d)\n", what, Now() - t0, e.what(),
                  form.ImageListImgList.Count());
      return false;
    }
    t.push_back(Now() - t0);
  }
  std::printf(
      "%s: RebuildImageList of %d entries: median %.1f ms, min %.1f ms, max %.1f ms (%d rounds), thumbnails %d\n", what,
      MainForm->Store.Count(), Median(t), *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()),
      rounds, form.ImageListImgList.Count());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  GetApplication()->Initialize();
  auto form = std::make_unique<TMainForm>();
  GetApplication()->SetMainForm(form.get());
  // Adding entries in the report view makes no thumbnails; the thumbnail view is set afterwards.
  form->ImageListLView.SetViewStyle(TViewStyle::vsReport);

  // 1. 2048 small entries.
  double t0 = Now();
  for (int i = 0; i < kMaxImages; ++i) form->AppendImage(Small(i), L"small" + std::to_wstring(i), 0);
  std::printf("small: appending %d 64x48 entries in the report view: %.1f ms\n", MainForm->Store.Count(), Now() - t0);
  form->ImageListLView.SetViewStyle(TViewStyle::vsIcon);
  TimeRebuild(*form, "small", rounds);

  // 2. Appending one entry (item and thumbnail) to a list of 2047.
  {
    std::vector<double> t;
    for (int r = 0; r < std::max(rounds, 10); ++r) {
      // Take the last entry away again.
      const int last = MainForm->Store.Count() - 1;
      form->ImageListLView.Delete(last);
      form->ImageListImgList.Delete(last);
      MainForm->Store.Remove(last);
      auto pic = Small(r);
      double a = Now();
      form->AppendImage(std::move(pic), L"added", 0);
      t.push_back(Now() - a);
    }
    std::printf("append: one entry to a list of 2047 (item + thumbnail): median %.2f ms, max %.2f ms, thumbnails %d\n",
                Median(t), *std::max_element(t.begin(), t.end()), form->ImageListImgList.Count());
  }

  // 3. Full-HD entries until the address space is used up.
  form->ImageListLView.SetViewStyle(TViewStyle::vsReport);
  ClearStore(*form);
  t0 = Now();
  std::string failure;
  while (MainForm->Store.Count() < kMaxImages) {
    try {
      form->AppendImage(FullHD(), L"hd" + std::to_wstring(MainForm->Store.Count()), 0);
    } catch (const Exception& e) {
      failure = e.what();
      break;
    }
  }
  std::printf("full-HD: %d of %d 1920x1080 entries fit (%.1f ms to make them)\n", MainForm->Store.Count(), kMaxImages,
              Now() - t0);
  if (!failure.empty())
    std::printf("full-HD: first failure, the message the user would see: \"%s\"\n", failure.c_str());
  form->ImageListLView.SetViewStyle(TViewStyle::vsIcon);
  if (!TimeRebuild(*form, "full-HD (all that fit)", rounds)) {
    // Give back a little room (as the user would by deleting pictures) and time again.
    const int keep = MainForm->Store.Count() - 8;
    while (MainForm->Store.Count() > keep) MainForm->Store.Remove(MainForm->Store.Count() - 1);
    TimeRebuild(*form, "full-HD (8 fewer)", rounds);
  }
  ClearStore(*form);
  form.reset();
  return 0;
}
