/*
 * Loads image codecs from DLLs in a folder and presents them as one codec of the linear-bitmap
 * registry. LoadDLLs keeps each DLL that exports a free function and a load or save function,
 * reads its filter texts and registers its load extensions with the picture class. Loading and
 * saving then pick the first record whose filter lists the extension. The file name goes to the
 * DLL as code-page text and the picture as a TImageContainer. On load, the DLL fills the container
 * and its free function releases it afterwards. DLLLoader makes the single instance and registers
 * it after the PCX codec.
 */
#include "formats/linear/ImageDLLLoader.h"

#include <algorithm>
#include <cstring>

#include "formats/linear/ColorMapper.h"
#include "formats/linear/LinearGraphic.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/SysUtils.h"

namespace linear {

// Export names passed to GetProcAddress; a DLL without one of them leaves that record entry null.
const char* const kLibLoadImageName = "?LibLoadImage@@YGHPAD0PAUTImageContainer@@@Z";
const char* const kLibSaveImageName = "?LibSaveImage@@YGHPAD0PAUTImageContainer@@@Z";
const char* const kLibFreeImageName = "?LibFreeImage@@YGHPAUTImageContainer@@@Z";
const char* const kLibGetLoadFilterName = "?LibGetLoadFilter@@YGPADXZ";
const char* const kLibGetSaveFilterName = "?LibGetSaveFilter@@YGPADXZ";

namespace {

// The extension buffer handed to the DLLs.
constexpr size_t kExtBufferSize = 260;
// A DLL's filter text is read up to this length.
constexpr size_t kMaxFilterLength = 65536;

// Casts through void* so the generic procedure address can become the function pointer type F; the
// result is null when the export is missing.
template <class F>
F ProcAs(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Only ASCII a to z are raised, so comparisons with filter text do not depend on the locale.
std::wstring UpperAscii(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return s;
}

// Empty when the DLL lacks the export or returns null; otherwise the ANSI text is read to its
// terminator, never past 65536 bytes, and widened.
std::wstring FilterText(TLibGetFilter get) {
  if (!get) return std::wstring();
  const char* p = get();
  if (!p) return std::wstring();
  return rtl::AnsiToWide(std::string(p, strnlen(p, kMaxFilterLength)));
}

std::wstring ModulePath(HMODULE m) {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
  // A return of MAX_PATH means the path was cut, so that case gives an empty name, as a failure
  // does.
  return (n > 0 && n < MAX_PATH) ? std::wstring(buf, n) : std::wstring();
}

std::wstring NoAnsiNameReason() { return L"The image-loader DLL takes only names that the system code page can hold"; }

// The upper-case extension in its 260-byte buffer, cut to fit.
struct ExtBuffer {
  char text[kExtBufferSize];
  explicit ExtBuffer(const std::wstring& ext) {
    const std::string a = rtl::WideToAnsi(UpperAscii(ext));
    // At most 259 bytes are copied so the terminator always fits; a longer extension is cut, not
    // rejected.
    const size_t n = std::min(a.size(), kExtBufferSize - 1);
    std::memcpy(text, a.data(), n);
    text[n] = '\0';
  }
};

bool IsExtensionChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
}

const TImageDLLLoader::TDLLRecord* FindRecord(const std::vector<TImageDLLLoader::TDLLRecord>& entries, bool save,
                                              const std::wstring& ext) {
  // A plain substring test on the upper-cased filter, so "TIF" also matches a filter that lists
  // "*.TIFF"; records without the needed function are skipped.
  const std::wstring mask = L"*." + UpperAscii(ext);
  for (const auto& r : entries) {
    if (!(save ? r.SaveProc : r.LoadProc)) continue;
    if (UpperAscii(save ? r.SaveFilter : r.LoadFilter).find(mask) != std::wstring::npos) return &r;
  }
  return nullptr;
}

// Joins the filters of records that have the function with one "|" between them: "A|*.a" and
// "B|*.b" give "A|*.a|B|*.b"; a filter already ending in "|" gets no second one.
std::wstring JoinFilters(const std::vector<TImageDLLLoader::TDLLRecord>& entries, bool save) {
  std::wstring out;
  for (const auto& r : entries) {
    const std::wstring& f = save ? r.SaveFilter : r.LoadFilter;
    if (!(save ? r.SaveProc : r.LoadProc) || f.empty()) continue;
    if (!out.empty() && out.back() != L'|') out += L'|';
    out += f;
  }
  return out;
}

}  // namespace

// Each "*." starts an extension made of letters, digits and underscores. "Targa (*.tga)|*.tga"
// registers TGA once, because repeats within one filter are skipped, and an empty run after "*."
// is ignored.
void RegisterFilterExtensions(const std::wstring& filter) {
  const std::wstring text = UpperAscii(filter) + L"|";
  std::vector<std::wstring> done;
  for (size_t at = text.find(L"*."); at != std::wstring::npos; at = text.find(L"*.", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && IsExtensionChar(text[end])) ++end;
    const std::wstring ext = text.substr(at + 2, end - at - 2);
    if (ext.empty() || std::find(done.begin(), done.end(), ext) != done.end()) continue;
    done.push_back(ext);
    // Registered again only when another class took the extension over meanwhile.
    if (TPicture::FindFileFormat(ext) != &GraphicClassOf<TLinearGraphic>())
      TPicture::RegisterFileFormat(ext, ext, GraphicClassOf<TLinearGraphic>());
  }
}

// Each kept record holds one reference to its module, released here.
TImageDLLLoader::~TImageDLLLoader() {
  for (auto& r : entries_)
    if (r.Module) FreeLibrary(r.Module);
}

// All names are collected and the search handle is closed before any DLL is loaded. onFound runs
// for every name, including DLLs that then fail to load or are dropped. Returns true only when at
// least one new DLL was kept.
bool TImageDLLLoader::LoadDLLs(const std::wstring& folder, const std::function<void(const std::wstring&)>& onFound) {
  std::wstring dir = folder;
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"*.dll").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  bool kept = false;
  for (const std::wstring& name : names) {
    if (onFound) onFound(name);
    const std::wstring path = dir + name;
    // The error mode is changed only around LoadLibraryW, so a bad or missing dependency fails
    // quietly instead of showing a system message box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(path.c_str());
    SetErrorMode(oldMode);
    if (!module) continue;
    // A DLL bound before keeps its record; its formats are registered again.
    bool bound = false;
    // LoadLibraryW returns the same handle for a module that is already loaded and adds a
    // reference; the FreeLibrary below drops that extra reference, so the record's own reference
    // remains the only one.
    for (const auto& r : entries_)
      if (r.Module == module) {
        bound = true;
        if (r.LoadProc) RegisterFilterExtensions(r.LoadFilter);
      }
    if (bound) {
      FreeLibrary(module);
      continue;
    }
    TDLLRecord r;
    r.Module = module;
    r.FileName = ModulePath(module);
    r.LoadProc = ProcAs<TLibLoadImage>(module, kLibLoadImageName);
    r.SaveProc = ProcAs<TLibLoadImage>(module, kLibSaveImageName);
    r.FreeProc = ProcAs<TLibFreeImage>(module, kLibFreeImageName);
    // A DLL is kept only if it has a free function and at least one of load and save.
    if (!((r.LoadProc || r.SaveProc) && r.FreeProc)) {
      FreeLibrary(module);
      continue;
    }
    // If reading the filters or storing the record throws, the module is released so its reference
    // does not leak.
    try {
      r.LoadFilter = FilterText(ProcAs<TLibGetFilter>(module, kLibGetLoadFilterName));
      r.SaveFilter = FilterText(ProcAs<TLibGetFilter>(module, kLibGetSaveFilterName));
      entries_.push_back(r);
    } catch (...) {
      FreeLibrary(module);
      throw;
    }
    if (!r.LoadFilter.empty()) RegisterFilterExtensions(r.LoadFilter);
    kept = true;
  }
  return kept;
}

std::wstring TImageDLLLoader::GetLoadFilter() { return JoinFilters(entries_, false); }
std::wstring TImageDLLLoader::GetSaveFilter() { return JoinFilters(entries_, true); }

void TImageDLLLoader::LoadFromFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) {
  const TDLLRecord* r = FindRecord(entries_, false, ext);
  if (!r) throw ELinearBitmap(L"Unsupported file format");
  std::string options = rtl::WideToAnsi(Options);
  std::string name;
  if (!rtl::ExactAnsiPath(fileName, name))
    throw EFOpenError(L"Cannot open file \"" + fileName + L"\". " + NoAnsiNameReason());
  ExtBuffer extBuffer(ext);
  TImageContainer c;
  // Fields the DLL does not set stay zero.
  std::memset(&c, 0, sizeof c);
  c.Options = options.data();
  // The DLL receives the exact code-page name, the upper-cased extension and the container it
  // fills.
  const int result = r->LoadProc(name.data(), extBuffer.text, &c);
  RaiseLoaderError(result, L"Error in bitmap data: %d");
  // The DLL's data is released whatever happens below.
  struct Free {
    const TDLLRecord* r;
    TImageContainer* c;
    ~Free() { r->FreeProc(c); }
  } release{r, &c};
  ContainerToLinearBitmap(bitmap, c);
  // A null or unchanged colour-model text means plain RGB.
  const char* model = c.Options;
  if (model && model != options.data()) {
    // strncmp over the length plus the terminator makes these exact matches: "YCbCr" matches but
    // "YCbCrK" does not.
    if (std::strncmp(model, "YCbCr", 6) == 0)
      ConvertColorsByMatrix(bitmap, YCbCrToRGBMatrix(), nullptr);
    else if (std::strncmp(model, "Lab", 4) == 0)
      ConvertColorsByFunction(bitmap, LabToRGB, nullptr);
  }
  // Only three samples a pixel reach the picture: more are not dropped silently.
  const int32_t samples = c.Format & 15;
  if (samples > 3)
    throw ELinearBitmap(L"The image contains " + std::to_wstring(samples) + L" color planes, only 3 were loaded");
}

void TImageDLLLoader::SaveToFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) {
  const TDLLRecord* r = FindRecord(entries_, true, ext);
  if (!r) throw ELinearBitmap(L"Unsupported file format");
  TImageContainer c;
  LinearBitmapToContainer(bitmap, c);
  std::string options = rtl::WideToAnsi(Options);
  c.Options = options.data();
  // A new file whose name the code page cannot hold is made (empty) first,
  // so that the file system can give its short form. Without one that the
  // code page holds, the save is refused before the DLL is called and the
  // file made here goes again.
  std::string name;
  bool made = false;
  if (!rtl::WideToAnsiExact(fileName, name)) {
    const HANDLE h =
        CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      made = true;
    }
    if (!rtl::ExactAnsiPath(fileName, name)) {
      if (made) DeleteFileW(fileName.c_str());
      throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + NoAnsiNameReason());
    }
  }
  ExtBuffer extBuffer(ext);
  // SaveProc is called with the same name, extension buffer and container layout as a load.
  const int result = r->SaveProc(name.data(), extBuffer.text, &c);
  // A file made here that the DLL failed to fill is not left behind.
  if (result != 0 && made) DeleteFileW(fileName.c_str());
  RaiseLoaderError(result, L"Error writing image file: %d");
}

TImageDLLLoader& DLLLoader() {
  static TImageDLLLoader loader;
  // Runs once, on the first call. Calling BitmapLoaders first puts the PCX codec ahead in the
  // registry, and because lookups take the first match, PCX wins any extension that both codecs
  // claim.
  static const bool registered = [] {
    BitmapLoaders();  // the PCX codec comes first
    RegisterBitmapLoader(&loader);
    return true;
  }();
  (void)registered;
  return loader;
}

}  // namespace linear
