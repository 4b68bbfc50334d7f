/*
 * Drags files out of the program through OLE. The data object offers only CF_HDROP, and the drop
 * source ends the drag when the left button is let go. DragFilesOut creates both objects with one
 * reference each and hands them to DoDragDrop, which runs until drop or cancel; it then drops its
 * own references. A drop target that keeps the data object holds its own reference.
 */
#include "import/dialogs/FileDrag.h"

#include <shlobj.h>

#include <cstring>

#include "import/dialogs/DialogText.h"

namespace {
// Content aspect, any index (-1), global memory.
FORMATETC HDropFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }
}  // namespace

TFileDataObject::TFileDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}

HRESULT TFileDataObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
    *out = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG TFileDataObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
ULONG TFileDataObject::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  // The destructor is private, so objects made with new end only here, at the last reference.
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT TFileDataObject::QueryGetData(FORMATETC* f) {
  // The medium is a set of flags: a request that allows global memory among
  // others is served with global memory.
  if (f && f->cfFormat == CF_HDROP && f->dwAspect == DVASPECT_CONTENT && (f->tymed & TYMED_HGLOBAL)) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TFileDataObject::GetData(FORMATETC* f, STGMEDIUM* medium) {
  try {
    if (!medium) return E_POINTER;
    // The medium is zeroed first, so a failed call returns it empty. pUnkForRelease stays null, so
    // the receiver frees the memory itself.
    std::memset(medium, 0, sizeof(*medium));
    // An empty list is refused rather than handing out a block with no files.
    if (QueryGetData(f) != S_OK || paths_.empty()) return DV_E_FORMATETC;
    const std::vector<uint8_t> block = picdlg::FileDropBlock(paths_);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, block.size());
    if (!g) return STG_E_MEDIUMFULL;
    void* p = GlobalLock(g);
    if (!p) {
      GlobalFree(g);
      return STG_E_MEDIUMFULL;
    }
    std::memcpy(p, block.data(), block.size());
    GlobalUnlock(g);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = g;
    return S_OK;
  } catch (...) {
    // No exception may leave a COM method; a failed allocation while building the block comes back
    // as this.
    return E_UNEXPECTED;
  }
}

HRESULT TFileDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (!in || !out) return E_POINTER;
  *out = *in;
  out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TFileDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  FORMATETC f = HDropFormat();
  // Builds an enumerator over the single FORMATETC.
  return SHCreateStdEnumFmtEtc(1, &f, out);
}

HRESULT TFileDataObject::EnumDAdvise(IEnumSTATDATA** out) {
  if (out) *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TFileDropSource::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
    *out = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG TFileDropSource::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
ULONG TFileDropSource::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT TFileDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // The button is checked before Escape, so letting go drops even when Escape was pressed in the
  // same step.
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  if (escapePressed) return DRAGDROP_S_CANCEL;
  return S_OK;
}

HRESULT DragFilesOut(const std::vector<std::wstring>& paths) {
  auto* data = new TFileDataObject(paths);
  auto* source = new TFileDropSource();
  DWORD effect = 0;
  // The effect the target chose is not passed on; only the HRESULT is returned.
  const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  source->Release();
  data->Release();
  return hr;
}
