/*
 * Loads plug-in DLLs and keeps the list of them. Make<T> constructs the object and then calls
 * Init, so the virtual CheckAPI of T is the one that runs; it then resolves the exports and reads
 * the info texts. CreateSPI loads a file once as a bare TSPI to read its API version, frees it,
 * and loads it again as the matching class. The single TSPIs instance finds files in folders,
 * filters them through its events, and owns what it accepts. Inserting an import plug-in registers
 * the extensions it declares with TPicture, and GetCandidates uses Declares to order the plug-ins
 * to try for a file.
 */
#include "import/spi/SPIs.h"

#include <cstring>

#include "import/spi/SPIGraphic.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/Folders.h"
#include "lib/rtl/SysUtils.h"

const wchar_t* const SPIRegistryKey = L"Software\\Velkamo\\Susie\\Plug-in";
const TGraphicClass* DefaultSPIGraphicClass = nullptr;

void SetDefaultSPIGraphicClass(const TGraphicClass* cls) { DefaultSPIGraphicClass = cls; }

namespace {

// Set by the TSPIs constructor and cleared by its destructor; GetSPIs returns it.
TSPIs* g_instance = nullptr;

// An info text is at most this long; a plug-in that does not end its text is cut here.
constexpr int kInfoTextMax = 255;
// A plug-in that answers every info number would never end the list.
constexpr int kMaxInfoPairs = 256;

// Only the first "%s" is replaced, and a pattern without one comes back unchanged. Format2 fills
// the slots left to right: Format2(L"%s in %s", L"A", L"B") gives "A in %s" and then "A in B".
std::wstring Format1(const wchar_t* pattern, const std::wstring& a) {
  std::wstring s = pattern;
  const size_t at = s.find(L"%s");
  if (at != std::wstring::npos) s.replace(at, 2, a);
  return s;
}

std::wstring Format2(const wchar_t* pattern, const std::wstring& a, const std::wstring& b) {
  return Format1(Format1(pattern, a).c_str(), b);
}

// An export as the function type the interface gives it.
template <class F>
F ProcAs(HMODULE module, const char* name) {
  // A missing export comes back null, and the RequireAPI checks depend on that.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A colon counts as well, so the drive part of a name ends a folder as a backslash does.
bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

std::wstring AddPathDelimiter(const std::wstring& folder) {
  // An empty folder stays empty, so folder + mask is the mask alone and the search uses the
  // current directory.
  if (folder.empty() || folder.back() == L'\\') return folder;
  return folder + L'\\';
}

bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    // Only a–z are folded, so non-ASCII letters must match exactly.
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The "Path" value of the user's plug-in key; empty when the key or the value is missing.
std::wstring RegistryPluginFolder() {
  HKEY key = nullptr;
  // Only the current user's key is read.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SPIRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
  std::wstring out;
  DWORD type = 0, bytes = 0;
  // The first query asks only for the size; the value must be a string type of 1 to 65535 bytes.
  if (RegQueryValueExW(key, L"Path", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0 && bytes < 65536) {
    // Room for one character more than reported, so a value stored without a terminator still
    // ends. For "C:\spi" stored with its terminator, bytes = 14 gives a buffer of 8; got = 14
    // resizes it to 7, and the trailing NUL is popped, leaving 6.
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = bytes;
    if (RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS) {
      buf.resize(std::min<size_t>(got / sizeof(wchar_t), buf.size()));
      while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
      out = buf;
    }
  }
  RegCloseKey(key);
  return out;
}

std::wstring SystemFolder(bool windows) {
  wchar_t buf[256];
  // The API is told 255 of the 256 characters. A return of 255 or more means the buffer was too
  // small (the required size is reported), so it is treated like a failure.
  const UINT n = windows ? GetWindowsDirectoryW(buf, 255) : GetSystemDirectoryW(buf, 255);
  if (n == 0 || n >= 255) return std::wstring();
  return std::wstring(buf, n);
}

}  // namespace

std::string SPIAnsiFileName(const std::wstring& fileName) {
  std::string name;
  // Raises before any plug-in sees the name when rtl::ExactAnsiPath cannot give it exactly.
  if (!rtl::ExactAnsiPath(fileName, name))
    throw EFOpenError(L"Cannot open file \"" + fileName +
                      L"\". Susie plug-ins take only names that the system code page can hold");
  return name;
}

// ---------------------------------------------------------------------------
// TSPI

TSPI::~TSPI() {
  // Each object holds its own LoadLibrary reference. The probe and the final object in CreateSPI
  // each free their own.
  if (Handle) FreeLibrary(Handle);
}

void TSPI::Init(const std::wstring& fileName) {
  // No "missing DLL" boxes from the system while probing foreign files.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // When CheckAPI below raises, Make's unique_ptr destroys the object, and the destructor frees
  // this handle.
  Handle = LoadLibraryW(fileName.c_str());
  SetErrorMode(oldMode);
  // CreateSPI turns this exception into a null result.
  if (!Handle) throw ESPIFOpenErrorSPI(Format1(L"%s:Susie Pluginがロードできませんでした", fileName));

  wchar_t path[256];
  const DWORD n = GetModuleFileNameW(Handle, path, 255);
  // A failing or truncated query falls back to the name given. FileName is what IndexOf compares.
  FileName = (n > 0 && n < 255) ? std::wstring(path, n) : fileName;

  FGetPluginInfo = ProcAs<TSPIGetPluginInfo>(Handle, "GetPluginInfo");
  FIsSupported = ProcAs<TSPIIsSupported>(Handle, "IsSupported");
  FGetPictureInfo = ProcAs<TSPIGetPictureInfo>(Handle, "GetPictureInfo");
  FGetPicture = ProcAs<TSPIGetPicture>(Handle, "GetPicture");
  FGetPreview = ProcAs<TSPIGetPicture>(Handle, "GetPreview");
  FGetArchiveInfo = GetProcAddress(Handle, "GetArchiveInfo");
  FGetFileInfo = GetProcAddress(Handle, "GetFileInfo");
  FGetFile = GetProcAddress(Handle, "GetFile");
  FConfigurationDlg = ProcAs<TSPIConfigurationDlg>(Handle, "ConfigurationDlg");

  CheckAPI();

  std::wstring text;
  if (ReadInfo(0, text)) APIVersion = text;
  if (ReadInfo(1, text)) Description = text;
  // Info numbers 2 and 3, 4 and 5, and so on form pairs. The list stops at the first pair with a
  // missing half and takes at most 256 pairs, up to info 513.
  for (int pair = 0; pair < kMaxInfoPairs; ++pair) {
    std::wstring ext, name;
    if (!ReadInfo(2 + 2 * pair, ext) || !ReadInfo(3 + 2 * pair, name)) break;
    extensions_.push_back(ext);
    formatNames_.push_back(name);
  }
}

bool TSPI::ReadInfo(int infoNo, std::wstring& text) const {
  // One byte more than the plug-in is told, zeroed, so that an unterminated text ends.
  char buf[kInfoTextMax + 1];
  std::memset(buf, 0, sizeof buf);
  // The plug-in is told 255 bytes. Its return value is used only as success, not as a length;
  // strnlen finds the end of the text.
  if (GetPluginInfo(infoNo, buf, kInfoTextMax) <= 0) return false;
  buf[kInfoTextMax] = '\0';
  text = rtl::AnsiToWide(std::string(buf, strnlen(buf, kInfoTextMax)));
  return true;
}

void TSPI::RequireAPI(const void* entry, const wchar_t* name) const {
  if (!entry) throw ESPIInvalidAPI(Format2(L"%sは[%s]では使えないSusie Plugin APIです", name, FileName));
}

// The base class demands only GetPluginInfo. Each override calls its parent's and then adds its
// own: IsSupported for loaders, GetPictureInfo and GetPicture for import, and the three archive
// exports for TAmSPI. GetPreview and ConfigurationDlg are never demanded.
void TSPI::CheckAPI() const { RequireAPI(reinterpret_cast<const void*>(FGetPluginInfo), L"GetPluginInfo"); }

int TSPI::GetPluginInfo(int infoNo, char* buf, int bufLen) const {
  // Each wrapper checks again when called, so an optional export that is missing raises
  // ESPIInvalidAPI instead of being called through null.
  RequireAPI(reinterpret_cast<const void*>(FGetPluginInfo), L"GetPluginInfo");
  return FGetPluginInfo(infoNo, buf, bufLen);
}

int TSPI::ConfigurationDlg(HWND parent, int fnc) const {
  RequireAPI(reinterpret_cast<const void*>(FConfigurationDlg), L"ConfigurationDlg");
  return FConfigurationDlg(parent, fnc);
}

void TLoaderSPI::CheckAPI() const {
  TSPI::CheckAPI();
  RequireAPI(reinterpret_cast<const void*>(FIsSupported), L"IsSupported");
}

int TLoaderSPI::IsSupported(const std::wstring& fileName, const void* head) const {
  RequireAPI(reinterpret_cast<const void*>(FIsSupported), L"IsSupported");
  // The name conversion may raise EFOpenError before the plug-in is called.
  return IsSupported(SPIAnsiFileName(fileName), head);
}

int TLoaderSPI::IsSupported(const std::string& ansiName, const void* head) const {
  RequireAPI(reinterpret_cast<const void*>(FIsSupported), L"IsSupported");
  // The plug-in signature takes a non-const pointer; the 2,048-byte head is passed as is.
  return FIsSupported(ansiName.c_str(), const_cast<void*>(head));
}

void TInSPI::CheckAPI() const {
  TLoaderSPI::CheckAPI();
  RequireAPI(reinterpret_cast<const void*>(FGetPictureInfo), L"GetPictureInfo");
  RequireAPI(reinterpret_cast<const void*>(FGetPicture), L"GetPicture");
}

int TInSPI::GetPictureInfo(const char* buf, int32_t len, uint32_t flag, TSPIPictureInfo& info) const {
  RequireAPI(reinterpret_cast<const void*>(FGetPictureInfo), L"GetPictureInfo");
  return FGetPictureInfo(buf, len, flag, &info);
}

int TInSPI::GetPicture(const char* buf, int32_t len, uint32_t flag, HLOCAL& hbInfo, HLOCAL& hbm,
                       TSPIProgressCallback callback, int32_t data) const {
  RequireAPI(reinterpret_cast<const void*>(FGetPicture), L"GetPicture");
  return FGetPicture(buf, len, flag, &hbInfo, &hbm, callback, data);
}

int TInSPI::GetPreview(const char* buf, int32_t len, uint32_t flag, HLOCAL& hbInfo, HLOCAL& hbm,
                       TSPIProgressCallback callback, int32_t data) const {
  RequireAPI(reinterpret_cast<const void*>(FGetPreview), L"GetPreview");
  return FGetPreview(buf, len, flag, &hbInfo, &hbm, callback, data);
}

void TAmSPI::CheckAPI() const {
  TLoaderSPI::CheckAPI();
  RequireAPI(reinterpret_cast<const void*>(FGetArchiveInfo), L"GetArchiveInfo");
  RequireAPI(reinterpret_cast<const void*>(FGetFileInfo), L"GetFileInfo");
  RequireAPI(reinterpret_cast<const void*>(FGetFile), L"GetFile");
}

// Only a load failure becomes null. ESPIInvalidAPI from the second load reaches the caller; for
// example, "00IN" without GetPicture raises.
std::unique_ptr<TSPI> CreateSPI(const std::wstring& fileName) {
  try {
    std::wstring version;
    {
      // The probe needs GetPluginInfo only; it is freed before the result is made.
      std::unique_ptr<TSPI> probe = TSPI::Make<TSPI>(fileName);
      version = probe->APIVersion;
    }
    if (version == L"00IN") return TSPI::Make<TInSPI>(fileName);
    if (version == L"00AM") return TSPI::Make<TAmSPI>(fileName);
    if (version == L"00XN") return TSPI::Make<TXnSPI>(fileName);
    return TSPI::Make<TSPI>(fileName);
  } catch (const ESPIFOpenErrorSPI&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TSPIs

TSPIs::TSPIs() {
  // A second construction raises before g_instance changes. The default graphic class is set only
  // when nothing else has set it.
  if (g_instance) throw ESPIDupCreateSPIs(L"TSPIs は複数生成できません");
  g_instance = this;
  if (!DefaultSPIGraphicClass) SetDefaultSPIGraphicClass(&GraphicClassOf<TSPIBitmap>());
}

TSPIs::~TSPIs() {
  // Only the registered instance clears the pointer.
  if (g_instance == this) g_instance = nullptr;
  Clear();
}

TSPIs* GetSPIs() { return g_instance; }

void TSPIs::Loaded() {
  if (AutoSearch) SearchPlugins(L"*.spi");
}

void TSPIs::SearchPlugins(const std::wstring& mask) {
  // Scans from the end for the last delimiter; cut is the index just after it. "C:\plug\*.spi"
  // splits into "C:\plug\" and "*.spi".
  size_t cut = std::wstring::npos;
  for (size_t i = mask.size(); i > 0; --i)
    if (IsPathDelimiter(mask[i - 1])) {
      cut = i;
      break;
    }
  if (cut != std::wstring::npos) {
    SearchFolder(AddPathDelimiter(mask.substr(0, cut)), mask.substr(cut));
    return;
  }
  // Folders are searched in this fixed order whatever the bit values. A path that is already
  // loaded is skipped by SearchFolder.
  auto has = [this](TSPISearchOption o) { return (SearchOptions & SPISearchOption(o)) != 0; };
  if (has(spsSusieDir)) {
    const std::wstring folder = RegistryPluginFolder();
    if (!folder.empty()) SearchFolder(AddPathDelimiter(folder), mask);
  }
  if (has(spsAppDir)) SearchFolder(rtl::ProgramFolder(), mask);
  if (has(spsCurrentDir)) {
    // A first call with size 0 returns the size needed, including the terminator. The second
    // returns the length without it, so got < n means success. "C:\work" gives n = 8 and got = 7;
    // on failure the string is empty and the mask alone is searched.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring cur(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, cur.data());
    cur.resize(got < n ? got : 0);
    SearchFolder(AddPathDelimiter(cur), mask);
  }
  if (has(spsSystemDir)) {
    const std::wstring folder = SystemFolder(false);
    if (!folder.empty()) SearchFolder(AddPathDelimiter(folder), mask);
  }
  if (has(spsWindowsDir)) {
    const std::wstring folder = SystemFolder(true);
    if (!folder.empty()) SearchFolder(AddPathDelimiter(folder), mask);
  }
}

void TSPIs::SearchFolder(const std::wstring& folder, const std::wstring& mask) {
  std::vector<std::wstring> paths;
  WIN32_FIND_DATAW fd;
  // Names are collected first and loaded only after the find handle is closed. Folders, hidden
  // files and paths already in the list are skipped.
  HANDLE find = FindFirstFileW((folder + mask).c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      const std::wstring path = folder + fd.cFileName;
      if (IndexOf(path) < 0) paths.push_back(path);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  for (const std::wstring& path : paths) {
    // One file that is no usable plug-in (missing exports, a failing handler)
    // is skipped; the others still load.
    try {
      // OnSearching can refuse a path before it is loaded. OnSearch sees the loaded plug-in, and a
      // refused one is freed when spi goes out of scope.
      bool accept = true;
      if (OnSearching) OnSearching(this, path, accept);
      if (!accept) continue;
      std::unique_ptr<TSPI> spi = CreateSPI(path);
      if (!spi) continue;
      accept = true;
      if (OnSearch) OnSearch(this, spi.get(), accept);
      if (accept) Add(std::move(spi));
    } catch (const Exception&) {
    }
  }
}

void TSPIs::Add(std::unique_ptr<TSPI> spi) { Insert(Count(), std::move(spi)); }

void TSPIs::Insert(int index, std::unique_ptr<TSPI> spi) {
  // A null plug-in is ignored; an index equal to Count appends.
  if (!spi) return;
  if (index < 0 || index > Count())
    throw EInvalidOperation(L"List index out of bounds (" + std::to_wstring(index) + L")");
  TSPI* raw = spi.get();
  // The plug-in is inserted before registering so that the handler below can find and remove it;
  // raw stays valid while the list owns it.
  list_.insert(list_.begin() + index, std::move(spi));
  auto* in = dynamic_cast<TInSPI*>(raw);
  if (!in) return;
  try {
    const auto& exts = in->Extensions();
    const auto& names = in->FormatNames();
    for (size_t i = 0; i < exts.size(); ++i) {
      // Each entry starts from the default class. OnPictureRegister may swap it or set it to null,
      // and null skips registering that extension.
      const TGraphicClass* cls = DefaultSPIGraphicClass;
      const std::wstring description = i < names.size() ? names[i] : std::wstring();
      std::wstring s = exts[i];
      // The patterns of an entry, from the last to the first.
      while (!s.empty()) {
        std::wstring pattern;
        const size_t semi = s.rfind(L';');
        if (semi == std::wstring::npos) {
          pattern = s;
          s.clear();
        } else {
          pattern = s.substr(semi + 1);
          s.erase(semi);
        }
        const size_t dot = pattern.find(L'.');
        const std::wstring ext = dot == std::wstring::npos ? pattern : pattern.substr(dot + 1);
        if (ext.empty()) continue;
        if (OnPictureRegister) OnPictureRegister(this, in, ext, description, cls);
        if (cls) TPicture::RegisterFileFormat(ext, description, *cls);
      }
    }
  } catch (...) {
    // A plug-in whose formats could not be registered does not stay in the list.
    for (auto it = list_.begin(); it != list_.end(); ++it)
      if (it->get() == raw) {
        list_.erase(it);
        break;
      }
    throw;
  }
}

void TSPIs::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EInvalidOperation(L"List index out of bounds (" + std::to_wstring(index) + L")");
  // Erasing destroys the TSPI, which frees its DLL.
  list_.erase(list_.begin() + index);
}

int TSPIs::IndexOf(const std::wstring& fileName) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (EqualsIgnoringAsciiCase(list_[i]->FileName, fileName)) return static_cast<int>(i);
  return -1;
}

void TSPIs::Clear() {
  while (!list_.empty()) Delete(0);
}

// Returns the plug-in without giving up ownership; the pointer stays valid until the plug-in is
// deleted or the list is cleared.
TSPI* TSPIs::SPI(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidOperation(L"List index out of bounds (" + std::to_wstring(index) + L")");
  return list_[static_cast<size_t>(index)].get();
}

std::wstring TSPIs::ExtensionWithDot(const std::wstring& fileName) {
  // Scans backward and stops at a path delimiter, so a dot in a folder name does not count.
  // "C:\a.b\file" gives "" and "x.tar.gz" gives ".gz".
  for (size_t i = fileName.size(); i > 0; --i) {
    const wchar_t c = fileName[i - 1];
    if (IsPathDelimiter(c)) break;
    if (c == L'.') return fileName.substr(i - 1);
  }
  return std::wstring();
}

bool TSPIs::Declares(const TSPI& spi, const std::wstring& ext) {
  if (ext.empty()) return false;
  for (const std::wstring& entry : spi.Extensions()) {
    size_t start = 0;
    // Splits each entry at ';' and compares each pattern from its last dot, ignoring ASCII case.
    // For "*.jpg;*.jpeg" and ".JPEG", "*.jpg" fails, start moves to 6, and "*.jpeg" matches. A
    // pattern without a dot never matches.
    while (start <= entry.size()) {
      size_t end = entry.find(L';', start);
      if (end == std::wstring::npos) end = entry.size();
      const std::wstring pattern = entry.substr(start, end - start);
      const size_t dot = pattern.rfind(L'.');
      if (dot != std::wstring::npos && EqualsIgnoringAsciiCase(pattern.substr(dot), ext)) return true;
      start = end + 1;
    }
  }
  return false;
}
