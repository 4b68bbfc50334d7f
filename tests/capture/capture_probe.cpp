// Test driver for the end-to-end capture checks: reads the running program's
// list and status bar (through memory in its process), and plays another
// program on the clipboard and the hot keys.
//   capture_probe list               -> one line per list item: caption, Type, Size, Color, Scale (tab-separated)
//   capture_probe status N           -> text of status panel N
//   capture_probe clipdib FILE.bmp   -> writes the clipboard's CF_DIB as a BMP file ("none" when absent)
//   capture_probe setclipbmp FILE    -> puts a BMP file's DIB on the clipboard as CF_DIB
//   capture_probe setcliptext TEXT   -> puts text on the clipboard
//   capture_probe holdkey VK MODS S  -> registers a global hot key and keeps it S seconds
//   capture_probe exit               -> the main window's close box
//   capture_probe activate CLASS     -> brings the top-level window of class CLASS to the foreground
//   capture_probe hotkey N           -> the hot key of capture command N as it arrives (WM_HOTKEY)
//   capture_probe freekey VK MODS    -> "free" when another program could register the hot key, else "taken"
//   capture_probe winsize CLASS      -> "W H CW CH": window and client-area size of the top-level window of class CLASS
//   capture_probe pointwin X Y       -> "W H": size of the window (or control) at screen point X,Y
//   capture_probe msgbox             -> the text of the program's open message box, or "none"
//   capture_probe popup CLASS        -> "L T R B": screen rectangle of the program's shown top-level window
//                                       of class CLASS ("#32768" a menu, "tooltips_class32" a tip), or "none"
//   capture_probe close CLASS        -> asks the top-level window of class CLASS to close (WM_CLOSE), its
//                                       edit box marked unchanged (closes without asking to save)
//   capture_probe text CLASS         -> the text of the first edit box in the top-level window of class CLASS
//   capture_probe client CLASS       -> "X Y W H": client area on the screen of the top-level window of class CLASS
//   capture_probe edit CLASS         -> the text editor (the first EDIT child) of the top-level window of class
//                                       CLASS, as the editor itself reports it, on one line: the window's client
//                                       area, the editor's window rectangle, its client area and its text
//                                       rectangle (each "l t r b" on the screen), then its line height, first
//                                       visible line, line count, and selection start and end
//   capture_probe overlay            -> "up" while the program's selection overlay is shown, else "none"
//   capture_probe owned CLASS        -> "L T R B CL CT CR CB OWNER": window rectangle and client area (on the screen)
//                                       of the shown top-level window of class CLASS, and its owner's class ("none")
//   capture_probe cursorimage NAME F -> writes the system cursor NAME ("arrow", "ibeam") as an RGBA picture
//                                       (PAM) built from its own mask and colour bitmaps, not drawn by GDI;
//                                       prints "W H HOTX HOTY"
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../doubles/ProbeBox.h"

namespace {

HWND MainWindow() { return FindWindowW(L"TMainForm", L"Ravelin - Light -"); }

struct TFindCtx {
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK FindProc(HWND w, LPARAM l) {
  auto* c = reinterpret_cast<TFindCtx*>(l);
  wchar_t name[64];
  GetClassNameW(w, name, 64);
  if (_wcsicmp(name, c->cls) == 0) {
    c->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindDescendant(HWND parent, const wchar_t* cls) {
  TFindCtx ctx{cls, nullptr};
  EnumChildWindows(parent, FindProc, reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

// Memory in the target process for messages that carry pointers.
class TRemote {
 public:
  explicit TRemote(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    mem_ = proc_ ? VirtualAllocEx(proc_, nullptr, 8192, MEM_COMMIT, PAGE_READWRITE) : nullptr;
  }
  ~TRemote() {
    if (mem_) VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
    if (proc_) CloseHandle(proc_);
  }
  char* Base() const { return static_cast<char*>(mem_); }
  void Write(size_t off, const void* p, size_t n) { WriteProcessMemory(proc_, Base() + off, p, n, nullptr); }
  void Read(size_t off, void* p, size_t n) { ReadProcessMemory(proc_, Base() + off, p, n, nullptr); }

 private:
  HANDLE proc_ = nullptr;
  void* mem_ = nullptr;
};

void PrintW(const std::wstring& s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
  std::fputs(out.c_str(), stdout);
}

int List() {
  HWND lv = FindDescendant(MainWindow(), L"SysListView32");
  if (!lv) return 2;
  TRemote r(lv);
  const int count = static_cast<int>(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::wstring line;
    for (int c = 0; c < 5; ++c) {
      LVITEMW item{};
      item.iSubItem = c;
      item.cchTextMax = 1000;
      item.pszText = reinterpret_cast<LPWSTR>(r.Base() + 1024);
      r.Write(0, &item, sizeof(item));
      SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r.Base()));
      wchar_t buf[1000] = {};
      r.Read(1024, buf, sizeof(buf) - sizeof(wchar_t));
      if (c) line += L"\t";
      line += buf;
    }
    PrintW(line + L"\n");
  }
  return 0;
}

int Status(int panel) {
  HWND sb = FindDescendant(MainWindow(), L"msctls_statusbar32");
  if (!sb) return 2;
  TRemote r(sb);
  SendMessageW(sb, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(r.Base()));
  wchar_t buf[1000] = {};
  r.Read(0, buf, sizeof(buf) - sizeof(wchar_t));
  PrintW(std::wstring(buf) + L"\n");
  return 0;
}

bool OpenClip() {
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

int ClipDib(const wchar_t* file) {
  if (!OpenClip()) return 2;
  HANDLE h = GetClipboardData(CF_DIB);
  if (!h) {
    CloseClipboard();
    std::puts("none");
    return 0;
  }
  const auto* p = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
  const SIZE_T size = GlobalSize(h);
  size_t colors = p->biClrUsed ? p->biClrUsed : (p->biBitCount <= 8 ? (1u << p->biBitCount) : 0);
  size_t masks = p->biCompression == BI_BITFIELDS ? 12 : 0;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(sizeof(fh) + size);
  fh.bfOffBits = static_cast<DWORD>(sizeof(fh) + p->biSize + masks + colors * 4);
  FILE* f = _wfopen(file, L"wb");
  fwrite(&fh, sizeof(fh), 1, f);
  fwrite(p, size, 1, f);
  fclose(f);
  GlobalUnlock(h);
  CloseClipboard();
  std::puts("dib");
  return 0;
}

int SetClipBmp(const wchar_t* file) {
  FILE* f = _wfopen(file, L"rb");
  if (!f) return 2;
  std::vector<char> data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  if (data.size() <= sizeof(BITMAPFILEHEADER)) return 2;
  const size_t size = data.size() - sizeof(BITMAPFILEHEADER);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(g), data.data() + sizeof(BITMAPFILEHEADER), size);
  GlobalUnlock(g);
  if (!OpenClip()) return 2;
  EmptyClipboard();
  SetClipboardData(CF_DIB, g);
  CloseClipboard();
  return 0;
}

int SetClipText(const wchar_t* text) {
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(g), text, bytes);
  GlobalUnlock(g);
  if (!OpenClip()) return 2;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, g);
  CloseClipboard();
  return 0;
}

void PrintRect(const RECT& r) { std::printf("%ld %ld %ld %ld ", r.left, r.top, r.right, r.bottom); }

// The client rectangle of W on the screen.
RECT ClientOnScreen(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Edit(const wchar_t* cls) {
  HWND top = FindWindowW(cls, nullptr);
  HWND edit = top ? FindDescendant(top, L"Edit") : nullptr;
  if (!edit) return 2;
  RECT win{};
  GetWindowRect(edit, &win);
  // The text rectangle, in the editor's client coordinates (the system
  // carries this message's rectangle between the processes).
  RECT text{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&text), 2);
  const auto first = static_cast<int>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  const auto lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  // The line height: how far apart two neighbouring lines start.
  auto lineY = [&](int line) {
    const LRESULT c = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    return static_cast<int>(static_cast<short>(HIWORD(SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(c), 0))));
  };
  const int height = first + 1 < lines ? lineY(first + 1) - lineY(first) : lineY(first) - lineY(first - 1);
  const auto sel = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
  PrintRect(ClientOnScreen(top));
  PrintRect(win);
  PrintRect(ClientOnScreen(edit));
  PrintRect(text);
  std::printf("%d %d %d %u %u\n", height, first, lines, LOWORD(sel), HIWORD(sel));
  return 0;
}

int MsgBox() {
  HWND main = MainWindow();
  if (!main) return 2;
  std::wstring text = L"none";
  if (HWND box = probe::MessageBoxOf(main)) {
    text = probe::BoxText(box);
    if (text.empty()) text = L"(box)";
  }
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  std::printf("%s\n", out.c_str());
  return 0;
}

struct TPopupFind {
  DWORD pid;
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK PopupProc(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<TPopupFind*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t name[64];
  GetClassNameW(w, name, 64);
  if (pid == f->pid && IsWindowVisible(w) && _wcsicmp(name, f->cls) == 0) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

int Popup(const wchar_t* cls) {
  HWND main = MainWindow();
  if (!main) return 2;
  TPopupFind f{0, cls, nullptr};
  GetWindowThreadProcessId(main, &f.pid);
  EnumWindows(PopupProc, reinterpret_cast<LPARAM>(&f));
  RECT r;
  if (f.found && GetWindowRect(f.found, &r))
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  else
    std::puts("none");
  return 0;
}

}  // namespace

// The pixels of a bitmap as 32-bit rows, top row first.
std::vector<uint32_t> BitmapRows(HBITMAP bm, int width, int height) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bm, 0, static_cast<UINT>(height), px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != height) px.clear();
  return px;
}

// A system cursor as straight RGBA: from its colour bitmap's alpha when it has
// one, else from the AND mask (transparent where set) over the colour (or the
// XOR half of a monochrome mask). A pixel that inverts the screen is refused.
int CursorImage(const std::wstring& name, const wchar_t* file) {
  LPCWSTR id = name == L"arrow" ? IDC_ARROW : name == L"ibeam" ? IDC_IBEAM : nullptr;
  if (!id) return 1;
  ICONINFO ii{};
  if (!GetIconInfo(LoadCursorW(nullptr, id), &ii)) return 2;
  BITMAP mask{};
  GetObjectW(ii.hbmMask, sizeof(mask), &mask);
  const int width = mask.bmWidth, height = ii.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  std::vector<uint32_t> andBits = BitmapRows(ii.hbmMask, width, mask.bmHeight);
  std::vector<uint32_t> colour = ii.hbmColor ? BitmapRows(ii.hbmColor, width, height)
                                             : std::vector<uint32_t>(andBits.begin() + width * height, andBits.end());
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (andBits.empty() || colour.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return 3;
  bool hasAlpha = false;
  if (ii.hbmColor)
    for (uint32_t c : colour) hasAlpha |= (c >> 24) != 0;
  FILE* f = _wfopen(file, L"wb");
  if (!f) return 4;
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
  int result = 0;
  for (size_t i = 0; i < colour.size(); ++i) {
    const uint32_t c = colour[i];
    const bool andSet = (andBits[i] & 0xFFFFFF) != 0;
    uint8_t alpha = hasAlpha ? static_cast<uint8_t>(c >> 24) : andSet ? 0 : 255;
    if (!hasAlpha && andSet && (c & 0xFFFFFF) != 0) result = 5;  // inverts the screen
    const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                             alpha};
    std::fwrite(rgba, 1, 4, f);
  }
  std::fclose(f);
  std::printf("%d %d %lu %lu\n", width, height, ii.xHotspot, ii.yHotspot);
  return result;
}

int wmain(int argc, wchar_t** argv) {
  const std::wstring cmd = argc > 1 ? argv[1] : L"";
  if (cmd == L"list") return List();
  if (cmd == L"status") return Status(argc > 2 ? _wtoi(argv[2]) : 0);
  if (cmd == L"clipdib" && argc > 2) return ClipDib(argv[2]);
  if (cmd == L"setclipbmp" && argc > 2) return SetClipBmp(argv[2]);
  if (cmd == L"setcliptext" && argc > 2) return SetClipText(argv[2]);
  if (cmd == L"holdkey" && argc > 4) {
    if (!RegisterHotKey(nullptr, 1, static_cast<UINT>(_wtoi(argv[3])), static_cast<UINT>(_wtoi(argv[2])))) return 3;
    std::puts("held");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(_wtoi(argv[4]) * 1000));
    return 0;
  }
  if (cmd == L"freekey" && argc > 3) {
    const bool free = RegisterHotKey(nullptr, 2, static_cast<UINT>(_wtoi(argv[3])), static_cast<UINT>(_wtoi(argv[2])));
    if (free) UnregisterHotKey(nullptr, 2);
    std::puts(free ? "free" : "taken");
    return 0;
  }
  if (cmd == L"winsize" && argc > 2) {
    HWND w = FindWindowW(argv[2], nullptr);
    RECT r, c;
    if (!w || !GetWindowRect(w, &r) || !GetClientRect(w, &c)) return 2;
    std::printf("%ld %ld %ld %ld\n", r.right - r.left, r.bottom - r.top, c.right, c.bottom);
    return 0;
  }
  if (cmd == L"popup" && argc > 2) return Popup(argv[2]);
  if (cmd == L"close" && argc > 2) {
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w) return 2;
    // Typed text is left unsaved: no question whether to save it.
    if (HWND edit = FindDescendant(w, L"Edit")) SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    PostMessageW(w, WM_CLOSE, 0, 0);
    return 0;
  }
  if (cmd == L"text" && argc > 2) {
    HWND edit = FindDescendant(FindWindowW(argv[2], nullptr), L"Edit");
    if (!edit) return 2;
    std::vector<wchar_t> buf(static_cast<size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)) + 1);
    SendMessageW(edit, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    PrintW(std::wstring(buf.data()) + L"\n");
    return 0;
  }
  if (cmd == L"client" && argc > 2) {
    HWND w = FindWindowW(argv[2], nullptr);
    RECT c;
    POINT origin{0, 0};
    if (!w || !GetClientRect(w, &c) || !ClientToScreen(w, &origin)) return 2;
    std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, c.right, c.bottom);
    return 0;
  }
  if (cmd == L"pointwin" && argc > 3) {
    HWND w = WindowFromPoint(POINT{_wtoi(argv[2]), _wtoi(argv[3])});
    RECT r;
    if (!w || !GetWindowRect(w, &r)) return 2;
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (cmd == L"msgbox") return MsgBox();
  if (cmd == L"edit" && argc > 2) return Edit(argv[2]);
  if (cmd == L"owned" && argc > 2) {
    HWND w = FindWindowW(argv[2], nullptr);
    RECT r, c;
    POINT tl{0, 0}, br{0, 0};
    if (!w || !IsWindowVisible(w) || !GetWindowRect(w, &r) || !GetClientRect(w, &c)) return 2;
    br = POINT{c.right, c.bottom};
    ClientToScreen(w, &tl);
    ClientToScreen(w, &br);
    wchar_t owner[64] = L"none";
    if (HWND o = GetWindow(w, GW_OWNER)) GetClassNameW(o, owner, 64);
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %ls\n", r.left, r.top, r.right, r.bottom, tl.x, tl.y, br.x, br.y,
                owner);
    return 0;
  }
  if (cmd == L"cursorimage" && argc > 3) return CursorImage(argv[2], argv[3]);
  if (cmd == L"overlay") {
    HWND o = FindWindowW(L"RvSelectOverlay", nullptr);
    std::puts(o && IsWindowVisible(o) ? "up" : "none");
    return 0;
  }
  if (cmd == L"activate" && argc > 2) {
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w) return 2;
    SetForegroundWindow(w);
    SetActiveWindow(w);
    return GetForegroundWindow() == w ? 0 : 3;
  }
  if (cmd == L"hotkey" && argc > 2) {
    HWND w = MainWindow();
    if (!w) return 2;
    PostMessageW(w, WM_HOTKEY, static_cast<WPARAM>(_wtoi(argv[2])), 0);
    return 0;
  }
  if (cmd == L"exit") {
    HWND w = MainWindow();
    if (!w) return 2;
    PostMessageW(w, WM_CLOSE, 0, 0);
    return 0;
  }
  return 1;
}
