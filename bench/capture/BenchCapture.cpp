// The capture's main road timed on the test display: the program (Ravelin.exe,
// built beside this one) started with a settings file whose command 0 grabs the
// screen into a BMP, command 1 into a JPEG (of quality QUALITY, default 80 as
// the program's) and command 2 into a PNG file (the default settings of the
// other formats); the hot key (WM_HOTKEY to the main window) until the written
// file is complete; and the grab of the whole screen alone in this process. An
// existing settings file beside the program is put back afterwards.
// With --serve it answers one hot key per line of its input instead, so that
// bench/capture/run.sh can run it in turns with ImageMagick's import, scrot
// and maim on the same screen.
// Usage: bench_capture [ROUNDS|--serve [QUALITY]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "capture/RVCapture.h"
#include "lib/rtl/Folders.h"

namespace {

// The settings of a program without a settings file: the grabs fill nothing.
const TCaptureOptions kOpt;

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// The first file of the folder with the extension (pattern like "*.bmp"), or
// "". The program's file being written ("B1.~123.bmp") is not one of them.
std::wstring FirstFile(const std::wstring& dir, const wchar_t* pattern) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((dir + pattern).c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return L"";
  std::wstring found;
  do {
    if (!std::wcsstr(d.cFileName, L".~")) found = dir + d.cFileName;
  } while (found.empty() && FindNextFileW(h, &d));
  FindClose(h);
  return found;
}

// Deletes every file of the folder, again and again while a writer that has
// just renamed one still holds it, so that a round finds only its own file.
void EmptyFolder(const std::wstring& dir) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return;
    bool any = false;
    do {
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      any = true;
      DeleteFileW((dir + d.cFileName).c_str());
    } while (FindNextFileW(h, &d));
    FindClose(h);
    if (!any) return;
    Sleep(1);
  }
}

bool Exists(const std::wstring& f) { return GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The file exists, is not empty and its writer has closed it.
bool Complete(const std::wstring& f) {
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  CloseHandle(h);
  return size.QuadPart > 0;
}

std::string Narrow(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return out;
}

void Stats(const char* what, std::vector<double> ms, unsigned long bytes) {
  if (ms.empty()) {
    std::printf("%-34s no result\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("%-34s min %8.1f  median %8.1f  mean %8.1f ms  (%zu rounds)", what, ms.front(), ms[ms.size() / 2],
              sum / double(ms.size()), ms.size());
  if (bytes) std::printf("  %lu bytes", bytes);
  std::printf("\n");
}

const wchar_t* const kPatterns[3] = {L"*.bmp", L"*.jpg", L"*.png"};

// One hot key of command C (0 BMP, 1 JPEG, 2 PNG): milliseconds until its file
// is complete (negative when none came within 20 s) and the file's size.
double HotKeyRound(HWND main, const std::wstring& shots, int c, unsigned long& bytes) {
  EmptyFolder(shots);
  const double t = Now();
  PostMessageW(main, WM_HOTKEY, static_cast<WPARAM>(c), 0);
  bool done = false;
  std::wstring file;
  while (Now() - t < 20000) {
    file = FirstFile(shots, kPatterns[c]);
    if ((done = !file.empty() && Complete(file))) break;
    Sleep(1);
  }
  const double ms = Now() - t;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (done && GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) bytes = data.nFileSizeLow;
  Sleep(200);
  return done ? ms : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool serve = argc > 1 && std::wcscmp(argv[1], L"--serve") == 0;
  const int rounds = argc > 1 && !serve ? std::max(1, _wtoi(argv[1])) : 5;
  const int quality = argc > 2 ? std::clamp(_wtoi(argv[2]), 1, 100) : 80;
  const std::wstring dir = rtl::ProgramFolder();
  const std::wstring ini = dir + L"ravl_ap.ini", keep = dir + L"ravl_ap.ini.bench";
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring shots = std::wstring(tmp) + L"rv_bench_capture\\";
  CreateDirectoryW(shots.c_str(), nullptr);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  std::printf("test display %dx%d\n", sw, sh);

  // The grab alone.
  std::vector<double> grab;
  const TCaptureRect all{0, 0, sw, sh, nullptr};
  for (int i = 0; i < rounds * 4; ++i) {
    const double t = Now();
    auto b = CaptureScreenRect(all, false, false, kOpt);
    grab.push_back(Now() - t);
    if (!b) {
      std::printf("the grab failed\n");
      return 1;
    }
  }
  Stats("grab of the whole screen", grab, 0);

  // The program with commands 0, 1, 2 to BMP, JPEG and PNG, file output only.
  const bool hadIni = Exists(ini);
  if (hadIni) MoveFileExW(ini.c_str(), keep.c_str(), MOVEFILE_REPLACE_EXISTING);
  {
    std::ofstream f(Narrow(ini), std::ios::binary);
    for (int i = 0; i < 3; ++i) {
      f << "[CaptureSetting]\r\n";
      f << "Name" << i << "=Bench" << i << "\r\nMethod" << i << "=1\r\nCursor" << i << "=false\r\nHideForm" << i
        << "=false\r\nWaitTimer" << i << "=false\r\nFreqTimer" << i << "=false\r\nSelectMouse" << i << "=false\r\n";
      f << "OutPutImageList" << i << "=false\r\nOutPutFile" << i << "=true\r\nOutPutClipBoard" << i
        << "=false\r\nOutPutPrinter" << i << "=false\r\nSaveFormat" << i << "=" << i << "\r\nColor" << i << "=0\r\n";
    }
    f << "[Save]\r\nDir=" << Narrow(shots) << "\r\nName=B\r\nImgNameFormat=%F%I\r\nIndexDigit=1\r\nStartIndex=1\r\n";
    f << "[DXCaptureSetting]\r\nDirectXSnap=false\r\n";
    f << "[JPEG]\r\nQuality=" << quality << "\r\n";
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + dir + L"Ravelin.exe\"";
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
    std::printf("cannot start Ravelin.exe\n");
    return 1;
  }
  HWND main = nullptr;
  for (int i = 0; i < 300 && !main; ++i) {
    Sleep(100);
    main = FindWindowW(L"TMainForm", L"Ravelin - Light -");
  }
  int status = 0;
  if (!main) {
    std::printf("the main window did not appear\n");
    status = 1;
  } else {
    Sleep(1500);
    const char* what[3] = {"hot key to BMP file", "hot key to JPEG file", "hot key to PNG file"};
    if (serve) {
      // One round per line read ("bmp", "jpg" or "png"), answered by a line
      // "FORMAT MS BYTES", until "quit" or the end of the input.
      std::printf("ready\n");
      std::fflush(stdout);
      char line[64];
      while (std::fgets(line, sizeof(line), stdin)) {
        const std::string word = std::string(line).substr(0, 3);
        const int c = word == "bmp" ? 0 : word == "jpg" ? 1 : word == "png" ? 2 : -1;
        if (c < 0) break;
        unsigned long bytes = 0;
        const double ms = HotKeyRound(main, shots, c, bytes);
        std::printf("%s %.2f %lu\n", word.c_str(), ms, bytes);
        std::fflush(stdout);
      }
    } else {
      std::vector<double> ms[3];
      unsigned long bytes[3] = {0, 0, 0};
      // The formats take turns, so that a change in the machine's load falls on all three alike.
      for (int i = 0; i < rounds; ++i) {
        for (int c = 0; c < 3; ++c) {
          const double t = HotKeyRound(main, shots, c, bytes[c]);
          if (t >= 0) ms[c].push_back(t);
        }
      }
      for (int c = 0; c < 3; ++c) Stats(what[c], ms[c], bytes[c]);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EmptyFolder(shots);
  DeleteFileW(ini.c_str());
  if (hadIni) MoveFileExW(keep.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING);
  RemoveDirectoryW(shots.c_str());
  return status;
}
