// droptarget OUT X Y W H: a window (title "rv-droptarget") that accepts OLE
// drops of file lists and writes the dropped paths to OUT, one per line
// (UTF-8), then ends. It asks for the list with a medium mask that allows
// global memory among others, as shell windows do.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {
std::wstring outPath;

// The one instance lives on wWinMain's stack and Release never frees it, so the count, starting at
// 1 for that owner, only tracks OLE's references.
class DropTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  // Offering a copy on entry and on every move lets the source allow the drop anywhere over the
  // window.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    // Index -1 asks for all the content; a stream medium, although offered in the mask, falls to
    // the error branch below.
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM m{};
    std::string text;
    HRESULT hr = data->GetData(&f, &m);
    if (SUCCEEDED(hr) && m.tymed == TYMED_HGLOBAL) {
      auto drop = static_cast<HDROP>(m.hGlobal);
      // Index 0xFFFFFFFF returns the number of files instead of copying a name.
      const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        wchar_t name[1024] = {};
        // Names longer than 1023 characters are cut short.
        DragQueryFileW(drop, i, name, 1024);
        char utf8[4096] = {};
        WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof(utf8), nullptr, nullptr);
        text += utf8;
        text += "\n";
      }
      ReleaseStgMedium(&m);
    } else {
      char buf[64];
      // A refused format, for example DV_E_FORMATETC, gives "error 80040064"; a successful call
      // with a stream medium gives "error 00000000".
      std::snprintf(buf, sizeof buf, "error %08lx\n", static_cast<unsigned long>(hr));
      text = buf;
    }
    // OUT is written on success and on error alike, so a test always finds one result per drop.
    if (FILE* out = _wfopen(outPath.c_str(), L"wb")) {
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    // Ending the message loop leads wWinMain to revoke the target and exit after the first drop.
    PostQuitMessage(0);
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

LRESULT CALLBACK WndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // The program name plus OUT, X, Y, W and H make six arguments.
  if (argc < 6) return 2;
  outPath = argv[1];
  const int x = _wtoi(argv[2]), y = _wtoi(argv[3]), wd = _wtoi(argv[4]), ht = _wtoi(argv[5]);
  // OLE must be initialised on this thread before RegisterDragDrop can accept the window.
  OleInitialize(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.lpszClassName = L"RvDropTarget";
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"RvDropTarget", L"rv-droptarget", WS_POPUP | WS_VISIBLE, x, y, wd, ht,
                           nullptr, nullptr, inst, nullptr);
  DropTarget target;
  RegisterDragDrop(w, &target);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The target is revoked while the stack object still exists.
  RevokeDragDrop(w);
  DestroyWindow(w);
  OleUninitialize();
  return 0;
}
