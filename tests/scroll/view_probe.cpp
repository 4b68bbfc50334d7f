// Test driver for the scroll-capture checks on other programs' views: reads
// a tree view as the control itself reports it (by messages that carry no
// pointers, so that they work from another process).
//   view_probe tree CLASS   -> the first tree view in the top-level window of class CLASS, on one line:
//                              its window rectangle and client area (each "l t r b" on the screen), its
//                              item height, the index of its first visible item (counted over the items
//                              that expansion shows), the visible count, the number of shown items, the
//                              index of the selected item, and 1 when the tree has the keyboard focus, else 0
//   view_probe focus CLASS  -> gives that tree view the keyboard focus (its window to the foreground)
//   view_probe expand CLASS N -> expands child N (from 0) of the first root item, with everything under it;
//                              a program that fills its items as they open fills them all
//   view_probe home CLASS   -> selects the first item and scrolls the view to the top
//   view_probe page CLASS   -> one page down by the scroll message
//   view_probe key CLASS    -> one page down by the Page Down key, as the tree takes it (WM_KEYDOWN, WM_KEYUP)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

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
  if (parent) EnumChildWindows(parent, FindProc, reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

LRESULT Next(HWND tree, UINT how, LRESULT item) { return SendMessageW(tree, TVM_GETNEXTITEM, how, item); }

int Tree(HWND tree) {
  RECT win, client;
  if (!GetWindowRect(tree, &win) || !GetClientRect(tree, &client)) return 2;
  MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const auto height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  const auto visible = static_cast<int>(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
  const LRESULT firstVisible = Next(tree, TVGN_FIRSTVISIBLE, 0), selected = Next(tree, TVGN_CARET, 0);
  int first = -1, sel = -1, shown = 0;
  for (LRESULT i = Next(tree, TVGN_ROOT, 0); i; i = Next(tree, TVGN_NEXTVISIBLE, i), ++shown) {
    if (i == firstVisible) first = shown;
    if (i == selected) sel = shown;
  }
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  const bool focused = GetGUIThreadInfo(GetWindowThreadProcessId(tree, nullptr), &gi) && gi.hwndFocus == tree &&
                       GetForegroundWindow() == GetAncestor(tree, GA_ROOT);
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %d %d %d %d %d %d\n", win.left, win.top, win.right, win.bottom,
              client.left, client.top, client.right, client.bottom, height, first, visible, shown, sel,
              focused ? 1 : 0);
  return 0;
}

void ExpandAll(HWND tree, LRESULT item) {
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, item);
  for (LRESULT c = Next(tree, TVGN_CHILD, item); c; c = Next(tree, TVGN_NEXT, c)) ExpandAll(tree, c);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring cmd = argc > 1 ? argv[1] : L"";
  HWND top = argc > 2 ? FindWindowW(argv[2], nullptr) : nullptr;
  HWND tree = FindDescendant(top, WC_TREEVIEWW);
  if (!tree) return 2;
  if (cmd == L"tree") return Tree(tree);
  if (cmd == L"focus") {
    SetForegroundWindow(top);
    const DWORD self = GetCurrentThreadId(), thread = GetWindowThreadProcessId(tree, nullptr);
    const bool attached = AttachThreadInput(self, thread, TRUE) != 0;
    SetFocus(tree);
    if (attached) AttachThreadInput(self, thread, FALSE);
    return 0;
  }
  if (cmd == L"expand" && argc > 3) {
    LRESULT item = Next(tree, TVGN_CHILD, Next(tree, TVGN_ROOT, 0));
    for (int n = _wtoi(argv[3]); item && n > 0; --n) item = Next(tree, TVGN_NEXT, item);
    if (!item) return 3;
    ExpandAll(tree, item);
    return 0;
  }
  if (cmd == L"home") {
    const LRESULT root = Next(tree, TVGN_ROOT, 0);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, root);
    SendMessageW(tree, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    return 0;
  }
  if (cmd == L"key") {
    SendMessageW(tree, WM_KEYDOWN, VK_NEXT, 1);
    SendMessageW(tree, WM_KEYUP, VK_NEXT, 0xC0000001);
    return 0;
  }
  if (cmd == L"page") {
    SendMessageW(tree, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    return 0;
  }
  return 1;
}
