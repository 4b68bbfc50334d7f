// Test driver for the running program's main window, from another process.
// Control messages that carry pointers are sent with buffers placed in the
// program's own address space (VirtualAllocEx), as any outside tool must.
//   main_probe drop PATH...        -> a WM_DROPFILES with these names on the main window
//   main_probe origin CLASS [N]    -> "X Y W H": screen origin and client size of the
//                                     N-th (0-based) visible child window of CLASS
//   main_probe status N            -> the text of status-bar panel N
//   main_probe item I COL          -> the text of list item I, column COL
//   main_probe select I            -> selects list item I (and only it)
//   main_probe lock FILE MS        -> holds FILE open without sharing for MS milliseconds
//   main_probe msgbox              -> the text of the program's open message box, or "none"
//   main_probe answer ID           -> presses button ID (6 Yes, 7 No) of that message box
//   main_probe boxes               -> "N T": the program's message boxes shown, T of them topmost
//   main_probe close               -> the main window's close box
//   main_probe tbbutton COUNT I    -> "X Y": screen centre of button I of the visible tool
//                                     bar that has COUNT buttons
//   main_probe child TITLE CLASS TEXT -> "X Y CHECK": screen centre and check state of the
//                                     first visible window of CLASS with TEXT ("*": any) in
//                                     the top-level window titled TITLE
//   main_probe hotkeyctl TITLE      -> "MODS VK" (HOTKEYF_ flags, virtual key) shown by the first
//                                     visible hot-key control of the top-level window TITLE
//   main_probe queryend            -> the main window's answer to WM_QUERYENDSESSION (a log-off),
//                                     or "timeout" after 60 s
//   main_probe edit N              -> the text of the N-th (0-based) visible edit box of the main window
//   main_probe editxy N            -> "X Y": the screen position of the middle of that edit box
//   main_probe menu                -> "open" while a menu of the program is shown, else "none"
//   main_probe dlgitem TITLE I     -> the text of item I of the first visible list view in the
//                                     top-level window titled TITLE
//   main_probe dlgitemxy TITLE I   -> "X Y": screen centre of that item
//   main_probe tabxy TITLE I       -> "X Y": screen centre of tab I of the first visible tab
//                                     control in the top-level window TITLE
//   main_probe childrect TITLE CLASS TEXT -> "X Y W H": screen rectangle of the window that
//                                     `child` finds
//   main_probe shown               -> "visible" or "hidden": the main window itself (not the
//                                     application window of the same title), or "none"
//   main_probe keyboard            -> "ACTIVE FOCUS": the classes of the foreground window and of
//                                     the window with the keyboard focus in its thread ("none")
// lock, dlgitem, dlgitemxy, tabxy, childrect, child, hotkeyctl and keyboard work without the main window
// too (on the windows of any program).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../doubles/ProbeBox.h"

namespace {
HWND MainWindow() { return FindWindowW(L"TMainForm", L"Ravelin - Light -"); }

struct Remote {
  HANDLE process = nullptr;
  void* mem = nullptr;
  explicit Remote(HWND wnd, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process) mem = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  void Free() {
    if (mem) VirtualFreeEx(process, mem, 0, MEM_RELEASE);
    mem = nullptr;
  }
  ~Remote() {
    Free();
    if (process) CloseHandle(process);
  }
  bool Write(const void* data, size_t size, size_t offset = 0) {
    return WriteProcessMemory(process, static_cast<char*>(mem) + offset, data, size, nullptr) != FALSE;
  }
  bool Read(void* data, size_t size, size_t offset = 0) {
    return ReadProcessMemory(process, static_cast<char*>(mem) + offset, data, size, nullptr) != FALSE;
  }
  LPARAM At(size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(mem) + offset); }
};

struct FindChild {
  const wchar_t* cls;
  int index;
  HWND found;
};

BOOL CALLBACK EnumChild(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindChild*>(lp);
  wchar_t cls[64];
  GetClassNameW(wnd, cls, 64);
  if (wcscmp(cls, f->cls) == 0 && IsWindowVisible(wnd) && f->index-- == 0) {
    f->found = wnd;
    return FALSE;
  }
  return TRUE;
}

HWND Child(const wchar_t* cls, int index = 0) {
  FindChild f{cls, index, nullptr};
  if (HWND main = MainWindow()) EnumChildWindows(main, EnumChild, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

void PrintUtf8(const std::wstring& s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
}

struct FindByText {
  const wchar_t* cls;
  const wchar_t* text;
  HWND found;
};

BOOL CALLBACK EnumByText(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindByText*>(lp);
  wchar_t cls[64], text[256];
  GetClassNameW(wnd, cls, 64);
  GetWindowTextW(wnd, text, 256);
  if (_wcsicmp(cls, f->cls) == 0 && IsWindowVisible(wnd) &&
      (wcscmp(f->text, L"*") == 0 || wcscmp(text, f->text) == 0)) {
    f->found = wnd;
    return FALSE;
  }
  return TRUE;
}

// The first visible window of class CLS with TEXT ("*": any) in the top-level
// window titled TITLE, or nullptr.
HWND ChildOfTop(const wchar_t* title, const wchar_t* cls, const wchar_t* text) {
  HWND top = FindWindowW(nullptr, title);
  if (!top) return nullptr;
  FindByText f{cls, text, nullptr};
  EnumChildWindows(top, EnumByText, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

void PrintCentre(HWND wnd, const RECT& r) {
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(wnd, &p);
  std::printf("%ld %ld", p.x, p.y);
}

// A shown popup menu (window class #32768) of the program of WND.
struct FindMenu {
  DWORD pid;
  bool found;
};

BOOL CALLBACK EnumMenu(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindMenu*>(lp);
  wchar_t cls[64];
  GetClassNameW(wnd, cls, 64);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (wcscmp(cls, L"#32768") == 0 && pid == f->pid && IsWindowVisible(wnd)) {
    f->found = true;
    return FALSE;
  }
  return TRUE;
}

HWND MessageBoxWindow() {
  HWND main = MainWindow();
  if (!main) return nullptr;
  return probe::MessageBoxOf(main);
}

struct TBoxCount {
  DWORD thread;
  int shown, topmost;
};

BOOL CALLBACK CountBoxes(HWND w, LPARAM l) {
  auto* c = reinterpret_cast<TBoxCount*>(l);
  wchar_t cls[16];
  GetClassNameW(w, cls, 16);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == c->thread) {
    ++c->shown;
    if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) ++c->topmost;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring cmd = argv[1];
  if (cmd == L"lock" && argc >= 4) {
    // Holds FILE open without sharing for MS milliseconds (FILE.locked is
    // written once it is held), so that no other program can read it.
    const std::wstring file = argv[2];
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 4;
    HANDLE mark = CreateFileW((file + L".locked").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    CloseHandle(h);
    DeleteFileW((file + L".locked").c_str());
    return 0;
  }
  if (cmd == L"dlgitem" && argc >= 4) {
    HWND found = ChildOfTop(argv[2], WC_LISTVIEWW, L"*");
    if (!found) return 1;
    Remote r(found, 4096);
    if (!r.mem) return 3;
    LVITEMW item{};
    item.pszText = reinterpret_cast<wchar_t*>(r.At(1024));
    item.cchTextMax = 1000;
    r.Write(&item, sizeof(item));
    SendMessageW(found, LVM_GETITEMTEXTW, static_cast<WPARAM>(_wtoi(argv[3])), r.At());
    wchar_t text[1001] = {};
    r.Read(text, 1000 * sizeof(wchar_t), 1024);
    PrintUtf8(text);
    return 0;
  }
  if (cmd == L"dlgitemxy" && argc >= 4) {
    HWND found = ChildOfTop(argv[2], WC_LISTVIEWW, L"*");
    if (!found) return 1;
    Remote r(found, sizeof(RECT));
    if (!r.mem) return 3;
    RECT rect{};
    rect.left = LVIR_LABEL;
    r.Write(&rect, sizeof(rect));
    if (!SendMessageW(found, LVM_GETITEMRECT, static_cast<WPARAM>(_wtoi(argv[3])), r.At())) return 1;
    r.Read(&rect, sizeof(rect));
    PrintCentre(found, rect);
    std::printf("\n");
    return 0;
  }
  if (cmd == L"tabxy" && argc >= 4) {
    HWND found = ChildOfTop(argv[2], WC_TABCONTROLW, L"*");
    if (!found) return 1;
    Remote r(found, sizeof(RECT));
    RECT rect{};
    if (!r.mem || !SendMessageW(found, TCM_GETITEMRECT, static_cast<WPARAM>(_wtoi(argv[3])), r.At()) ||
        !r.Read(&rect, sizeof(rect)))
      return 1;
    PrintCentre(found, rect);
    std::printf("\n");
    return 0;
  }
  if (cmd == L"childrect" && argc >= 5) {
    HWND found = ChildOfTop(argv[2], argv[3], argv[4]);
    if (!found) return 1;
    RECT r;
    GetWindowRect(found, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (cmd == L"child" && argc >= 5) {
    HWND found = ChildOfTop(argv[2], argv[3], argv[4]);
    if (!found) return 1;
    RECT r;
    GetClientRect(found, &r);
    PrintCentre(found, r);
    std::printf(" %d\n", static_cast<int>(SendMessageW(found, BM_GETCHECK, 0, 0)));
    return 0;
  }
  if (cmd == L"hotkeyctl" && argc >= 3) {
    HWND found = ChildOfTop(argv[2], HOTKEY_CLASSW, L"*");
    if (!found) return 1;
    const LRESULT key = SendMessageW(found, HKM_GETHOTKEY, 0, 0);
    std::printf("%d %d\n", static_cast<int>(HIBYTE(LOWORD(key))), static_cast<int>(LOBYTE(LOWORD(key))));
    return 0;
  }
  HWND main = MainWindow();
  if (!main) {
    std::printf("none\n");
    return 2;
  }
  if (cmd == L"shown") {
    HWND main = MainWindow();
    std::printf("%s\n", !main ? "none" : IsWindowVisible(main) ? "visible" : "hidden");
    return 0;
  }
  if (cmd == L"keyboard") {
    // Where the keys typed now go: the foreground thread's active and focused windows.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const bool known = GetGUIThreadInfo(0, &info);
    auto name = [](HWND w) {
      wchar_t cls[64] = L"none";
      if (w) GetClassNameW(w, cls, 64);
      return std::wstring(cls);
    };
    PrintUtf8(name(known ? info.hwndActive : nullptr) + L" " + name(known ? info.hwndFocus : nullptr));
    return 0;
  }
  if (cmd == L"edit" && argc >= 3) {
    HWND edit = Child(L"Edit", _wtoi(argv[2]));
    if (!edit) return 3;
    // (the system carries WM_GETTEXT's text across the processes itself)
    wchar_t text[1001] = {};
    SendMessageW(edit, WM_GETTEXT, 1000, reinterpret_cast<LPARAM>(text));
    PrintUtf8(text);
    return 0;
  }
  if (cmd == L"editxy" && argc >= 3) {
    // The screen position of the middle of the main window's edit N.
    HWND edit = Child(L"Edit", _wtoi(argv[2]));
    if (!edit) return 3;
    RECT r;
    GetClientRect(edit, &r);
    PrintCentre(edit, r);
    std::printf("\n");
    return 0;
  }
  if (cmd == L"queryend") {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer)) {
      std::printf("timeout\n");
      return 1;
    }
    std::printf("%lu\n", static_cast<unsigned long>(answer));
    return 0;
  }
  if (cmd == L"menu") {
    FindMenu f{0, false};
    GetWindowThreadProcessId(main, &f.pid);
    EnumWindows(EnumMenu, reinterpret_cast<LPARAM>(&f));
    std::printf(f.found ? "open\n" : "none\n");
    return 0;
  }
  if (cmd == L"drop") {
    std::vector<std::wstring> names(argv + 2, argv + argc);
    size_t chars = 1;
    for (auto& n : names) chars += n.size() + 1;
    std::vector<char> block(sizeof(DROPFILES) + chars * sizeof(wchar_t), 0);
    auto* df = reinterpret_cast<DROPFILES*>(block.data());
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto* p = reinterpret_cast<wchar_t*>(block.data() + sizeof(DROPFILES));
    for (auto& n : names) {
      n.copy(p, n.size());
      p += n.size() + 1;
    }
    Remote r(main, block.size());
    if (!r.mem || !r.Write(block.data(), block.size())) return 3;
    // The block is the program's own now (a fixed block is its own handle);
    // the drop target releases it.
    WPARAM drop = static_cast<WPARAM>(r.At());
    r.mem = nullptr;
    PostMessageW(main, WM_DROPFILES, drop, 0);
    return 0;
  }
  if (cmd == L"origin" && argc >= 3) {
    HWND w = Child(argv[2], argc >= 4 ? _wtoi(argv[3]) : 0);
    if (!w) return 3;
    POINT o{0, 0};
    ClientToScreen(w, &o);
    RECT c;
    GetClientRect(w, &c);
    std::printf("%ld %ld %ld %ld\n", o.x, o.y, c.right, c.bottom);
    return 0;
  }
  if (cmd == L"status" && argc >= 3) {
    HWND sb = Child(STATUSCLASSNAMEW);
    if (!sb) return 3;
    Remote r(sb, 4096);
    if (!r.mem) return 3;
    SendMessageW(sb, SB_GETTEXTW, static_cast<WPARAM>(_wtoi(argv[2])), r.At());
    wchar_t text[2048] = {};
    r.Read(text, sizeof(text) - sizeof(wchar_t));
    PrintUtf8(text);
    return 0;
  }
  if ((cmd == L"item" && argc >= 4) || (cmd == L"select" && argc >= 3)) {
    HWND lv = Child(WC_LISTVIEWW);
    if (!lv) return 3;
    Remote r(lv, 4096);
    if (!r.mem) return 3;
    int index = _wtoi(argv[2]);
    LVITEMW item{};
    if (cmd == L"item") {
      item.iSubItem = _wtoi(argv[3]);
      item.pszText = reinterpret_cast<wchar_t*>(r.At(1024));
      item.cchTextMax = 1000;
      r.Write(&item, sizeof(item));
      SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), r.At());
      wchar_t text[1001] = {};
      r.Read(text, 1000 * sizeof(wchar_t), 1024);
      PrintUtf8(text);
      return 0;
    }
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    r.Write(&item, sizeof(item));
    SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), r.At());
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    r.Write(&item, sizeof(item));
    SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(index), r.At());
    return 0;
  }
  if (cmd == L"msgbox") {
    HWND box = MessageBoxWindow();
    std::wstring text = L"none";
    if (box) {
      std::wstring t = probe::BoxText(box);
      if (!t.empty()) text = t;
    }
    PrintUtf8(text);
    return 0;
  }
  if (cmd == L"boxes") {
    // How many message boxes the program shows, and how many of them stay on top.
    TBoxCount count{main ? GetWindowThreadProcessId(main, nullptr) : 0, 0, 0};
    if (main) EnumWindows(CountBoxes, reinterpret_cast<LPARAM>(&count));
    std::printf("%d %d\n", count.shown, count.topmost);
    return 0;
  }
  if (cmd == L"answer" && argc >= 3) {
    HWND box = MessageBoxWindow();
    if (!box) return 3;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(_wtoi(argv[2]), BN_CLICKED), 0);
    return 0;
  }
  if (cmd == L"tbbutton" && argc >= 4) {
    const int count = _wtoi(argv[2]), index = _wtoi(argv[3]);
    for (int n = 0;; ++n) {
      HWND bar = Child(TOOLBARCLASSNAMEW, n);
      if (!bar) return 1;
      if (static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0)) != count) continue;
      Remote remote(bar, sizeof(RECT));
      RECT r{};
      if (!remote.mem || !SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), remote.At()) ||
          !remote.Read(&r, sizeof(r)))
        return 1;
      PrintCentre(bar, r);
      std::printf("\n");
      return 0;
    }
  }
  if (cmd == L"close") {
    PostMessageW(main, WM_CLOSE, 0, 0);
    return 0;
  }
  return 2;
}
