// A ten-page scroll capture of the scrolling test program (scrolldoc.exe,
// built beside this program): the stage's time per step and in all, and the
// time spent in the stage's own work (grabs, comparing, joining) apart from
// its polling waits. Usage: bench_scroll [ROUNDS] [--min-wait MS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "capture/RVScroll.h"
#include "lib/rtl/Folders.h"

namespace {

// The settings of a program without a settings file: the grabs fill nothing.
const TCaptureOptions kOpt;

constexpr int kViewRows = 320, kPageRows = 272, kPages = 10;

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

HWND FindFrame(DWORD pid) {
  struct Find {
    DWORD pid;
    HWND found;
  } f{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) WINAPI -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        DWORD p = 0;
        GetWindowThreadProcessId(w, &p);
        wchar_t cls[64];
        if (p == f->pid && GetClassNameW(w, cls, 64) && std::wstring(cls) == L"RvScrollDoc" && IsWindowVisible(w)) {
          f->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, minWait = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--min-wait" && i + 1 < argc)
      minWait = std::atoi(argv[++i]);
    else
      rounds = std::max(1, std::atoi(argv[i]));
  }
  const std::wstring dir = rtl::ProgramFolder();
  const int rows = kViewRows + kPages * kPageRows;
  std::wstring cmd = L"\"" + dir + L"scrolldoc.exe\" " + std::to_wstring(rows);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("cannot start scrolldoc\n");
    return 1;
  }
  HWND frame = nullptr;
  for (int t = 0; t < 500 && !(frame = FindFrame(pi.dwProcessId)); ++t) Sleep(20);
  if (!frame) return 1;
  Sleep(300);
  RECT view;
  GetWindowRect(GetDlgItem(frame, 2), &view);
  SetCursorPos((view.left + view.right) / 2, (view.top + view.bottom) / 2);
  Sleep(100);

  std::printf("scroll capture of %d pages (%d rows), ScrollMinWait %d ms\n", kPages, rows, minWait);
  for (int r = 0; r < rounds; ++r) {
    SendMessageW(frame, WM_APP + 1, 0, 0);
    Sleep(100);
    TCaptureSet set;
    set.Method = cmWindow;
    set.ScrollMethod = smScrollMessage;
    set.ScrollMinWait = minWait;
    TCaptureRect area;
    GetCaptureRect(cmWindow, false, area);
    double waited = 0;
    int polls = 0;
    const double start = Now();
    auto first = CaptureScreenRect(area, false, false, kOpt);
    auto pic = ScrollCaptureStage(
        set, area, std::move(first),
        [&](int ms) {
          const double t = Now();
          if (ms > 0) Sleep(DWORD(ms));
          waited += Now() - t;
          ++polls;
          return false;
        },
        kOpt);
    const double total = Now() - start;
    const int steps = kPages + 1;  // ten joins and the request that finds the end
    std::printf("round %d: %dx%d, %.1f ms in all, %.1f ms per step, %.1f ms of own work (%.2f ms per poll, %d polls)\n",
                r + 1, pic ? pic->Width() : 0, pic ? pic->Height() : 0, total, total / steps, total - waited,
                (total - waited) / polls, polls);
  }
  PostMessageW(frame, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 500) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return 0;
}
