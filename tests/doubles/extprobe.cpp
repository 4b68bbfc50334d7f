// extprobe: an external application for tests. It writes its own path and its
// command line (UTF-16, one per line) to %RV_EXTPROBE_OUT%\extprobe.txt and
// copies the first argument that names a file to %RV_EXTPROBE_OUT%\received.bmp.
// The text file is written last, under a temporary name, so that a test that
// sees it also sees the copy.
#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t out[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableW(L"RV_EXTPROBE_OUT", out, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return 2;
  std::wstring dir(out, n);
  if (dir.back() != L'\\') dir += L'\\';
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i)
    if (GetFileAttributesW(argv[i]) != INVALID_FILE_ATTRIBUTES) {
      CopyFileW(argv[i], (dir + L"received.bmp").c_str(), FALSE);
      break;
    }
  wchar_t self[MAX_PATH * 4];
  std::wstring text(self, GetModuleFileNameW(nullptr, self, MAX_PATH * 4));
  text += L"\n";
  text += GetCommandLineW();
  text += L"\n";
  const std::wstring tmp = dir + L"extprobe.tmp";
  HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(f);
  MoveFileExW(tmp.c_str(), (dir + L"extprobe.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  if (argv) LocalFree(argv);
  return 0;
}
