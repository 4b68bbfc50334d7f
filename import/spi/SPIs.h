// The Susie plug-in host: loads picture-import plug-in DLLs ("*.spi"), keeps
// them in one list, registers the extensions of import plug-ins with the
// picture registry (so that an ordinary picture load reaches TSPIBitmap) and
// tells the picture classes which plug-ins to try for a file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/gfx/Graphics.h"
#include "lib/gfx/Persistent.h"

RV_DECLARE_EXCEPTION(ESPIFOpenErrorSPI, Exception)
RV_DECLARE_EXCEPTION(ESPIInvalidAPI, Exception)
RV_DECLARE_EXCEPTION(ESPIDupCreateSPIs, Exception)

// The picture-info record of the plug-in interface (packed, 26 bytes).
#pragma pack(push, 1)
struct TSPIPictureInfo {
  int32_t left, top, width, height;
  uint16_t x_density, y_density;
  int16_t colorDepth;
  HLOCAL hInfo;
};
#pragma pack(pop)
static_assert(sizeof(TSPIPictureInfo) == 26, "the plug-in interface packs the picture-info record to 26 bytes");

// The plug-in exports (stdcall, ANSI).
using TSPIProgressCallback = int(WINAPI*)(int nNum, int nDenom, int32_t lData);
using TSPIGetPluginInfo = int(WINAPI*)(int infono, char* buf, int buflen);
using TSPIIsSupported = int(WINAPI*)(const char* filename, void* dw);
using TSPIGetPictureInfo = int(WINAPI*)(const char* buf, int32_t len, uint32_t flag, TSPIPictureInfo* lpInfo);
using TSPIGetPicture = int(WINAPI*)(const char* buf, int32_t len, uint32_t flag, HLOCAL* pHBInfo, HLOCAL* pHBm,
                                    TSPIProgressCallback lpPrgressCallback, int32_t lData);
using TSPIConfigurationDlg = int(WINAPI*)(HWND parent, int fnc);

class TSPI;
class TInSPI;

// One loaded plug-in DLL. Made only through Make<T> or CreateSPI; owns one
// reference to the DLL.
class TSPI : public TObject {
 public:
  ~TSPI() override;
  std::wstring ClassName() const override { return L"TSPI"; }

  // Loads FileName as a plug-in of class T (ESPIFOpenErrorSPI when the DLL
  // does not load, ESPIInvalidAPI when an export that T needs is missing).
  template <class T>
  static std::unique_ptr<T> Make(const std::wstring& fileName) {
    std::unique_ptr<T> spi(new T());
    spi->Init(fileName);
    return spi;
  }

  HMODULE Handle = nullptr;
  std::wstring FileName;                                                         // the module's full path
  std::wstring APIVersion;                                                       // plug-in info 0
  std::wstring Description;                                                      // plug-in info 1
  const std::vector<std::wstring>& Extensions() const { return extensions_; }    // info 2, 4, 6, ...
  const std::vector<std::wstring>& FormatNames() const { return formatNames_; }  // info 3, 5, 7, ...

  // Entry points, null when the DLL lacks them.
  TSPIGetPluginInfo FGetPluginInfo = nullptr;
  TSPIIsSupported FIsSupported = nullptr;
  TSPIGetPictureInfo FGetPictureInfo = nullptr;
  TSPIGetPicture FGetPicture = nullptr;
  TSPIGetPicture FGetPreview = nullptr;
  FARPROC FGetArchiveInfo = nullptr;
  FARPROC FGetFileInfo = nullptr;
  FARPROC FGetFile = nullptr;
  TSPIConfigurationDlg FConfigurationDlg = nullptr;

  // Raises ESPIInvalidAPI unless the exports of this class are present.
  virtual void CheckAPI() const;

  int GetPluginInfo(int infoNo, char* buf, int bufLen) const;
  int ConfigurationDlg(HWND parent, int fnc) const;

 protected:
  TSPI() = default;
  // Raises ESPIInvalidAPI when Entry is null.
  void RequireAPI(const void* entry, const wchar_t* name) const;

 private:
  void Init(const std::wstring& fileName);
  // Plug-in info InfoNo as text; false when the plug-in has no such entry.
  bool ReadInfo(int infoNo, std::wstring& text) const;
  std::vector<std::wstring> extensions_;
  std::vector<std::wstring> formatNames_;
};

class TLoaderSPI : public TSPI {
 public:
  std::wstring ClassName() const override { return L"TLoaderSPI"; }
  void CheckAPI() const override;
  // Nonzero when the plug-in reads this data (Head: the first 2,048 bytes).
  // The plug-in is given the name as SPIAnsiFileName makes it (which refuses
  // a name it cannot give exactly).
  int IsSupported(const std::wstring& fileName, const void* head) const;
  // The same with the name already in the form the plug-in takes.
  int IsSupported(const std::string& ansiName, const void* head) const;

 protected:
  TLoaderSPI() = default;
};

// A picture-import plug-in ("00IN").
class TInSPI : public TLoaderSPI {
 public:
  std::wstring ClassName() const override { return L"TInSPI"; }
  void CheckAPI() const override;
  int GetPictureInfo(const char* buf, int32_t len, uint32_t flag, TSPIPictureInfo& info) const;
  int GetPicture(const char* buf, int32_t len, uint32_t flag, HLOCAL& hbInfo, HLOCAL& hbm,
                 TSPIProgressCallback callback, int32_t data) const;
  int GetPreview(const char* buf, int32_t len, uint32_t flag, HLOCAL& hbInfo, HLOCAL& hbm,
                 TSPIProgressCallback callback, int32_t data) const;

 protected:
  friend class TSPI;
  TInSPI() = default;
};

// An archive plug-in ("00AM"); never asked for pictures.
class TAmSPI : public TLoaderSPI {
 public:
  std::wstring ClassName() const override { return L"TAmSPI"; }
  void CheckAPI() const override;

 protected:
  friend class TSPI;
  TAmSPI() = default;
};

// A "00XN" plug-in; never asked for pictures.
class TXnSPI : public TSPI {
 public:
  std::wstring ClassName() const override { return L"TXnSPI"; }

 protected:
  friend class TSPI;
  TXnSPI() = default;
};

// Loads FileName as the class its API version names ("00IN" TInSPI, "00AM"
// TAmSPI, "00XN" TXnSPI, else TSPI). Null when the DLL does not load;
// ESPIInvalidAPI when the class's exports are missing.
std::unique_ptr<TSPI> CreateSPI(const std::wstring& fileName);

enum TSPISearchOption { spsSusieDir, spsAppDir, spsCurrentDir, spsSystemDir, spsWindowsDir };
using TSPISearchOptions = unsigned;  // bit (1 << option)
constexpr TSPISearchOptions SPISearchOption(TSPISearchOption o) { return 1u << o; }

using TSPISearchingEvent = std::function<void(TObject* sender, const std::wstring& fileName, bool& accept)>;
using TSPISearchEvent = std::function<void(TObject* sender, TSPI* spi, bool& accept)>;
using TSPIPictureRegisterEvent =
    std::function<void(TObject* sender, TInSPI* spi, const std::wstring& extension, const std::wstring& description,
                       const TGraphicClass*& graphicClass)>;

// The registry key whose value "Path" names the plug-in folder of the user.
extern const wchar_t* const SPIRegistryKey;

// The list of loaded plug-ins. One instance at a time.
class TSPIs : public TObject {
 public:
  TSPIs();
  ~TSPIs() override;
  std::wstring ClassName() const override { return L"TSPIs"; }

  TSPISearchOptions SearchOptions = SPISearchOption(spsSusieDir) | SPISearchOption(spsAppDir);
  TSPISearchEvent OnSearch;
  TSPISearchingEvent OnSearching;
  TSPIPictureRegisterEvent OnPictureRegister;
  bool AutoSearch = true;
  bool MacBinary = true;        // also try every plug-in 128 bytes into the data
  bool GraphicPreview = false;  // ask GetPreview before GetPicture

  // What a loaded component does: with AutoSearch, search "*.spi".
  void Loaded();
  // Searches the folder of Mask when it has one, else the folders of
  // SearchOptions in their order; a file that fails to load as a plug-in is
  // skipped and the search goes on.
  void SearchPlugins(const std::wstring& mask);
  void Add(std::unique_ptr<TSPI> spi);
  // Puts the plug-in at Index and registers an import plug-in's extensions;
  // when registering raises, the plug-in is taken out (and freed) again.
  void Insert(int index, std::unique_ptr<TSPI> spi);
  void Delete(int index);
  int IndexOf(const std::wstring& fileName) const;
  void Clear();
  int Count() const { return static_cast<int>(list_.size()); }
  // Raises EListError-like EInvalidOperation "List index out of bounds (%d)".
  TSPI* SPI(int index) const;

  // The plug-ins of class T to try for FileName: those that declare its
  // extension first (the later loaded first), then the others in load order.
  template <class T>
  std::vector<T*> GetCandidates(const std::wstring& fileName) const {
    std::vector<T*> out;
    const std::wstring ext = ExtensionWithDot(fileName);
    for (const auto& p : list_) {
      T* t = dynamic_cast<T*>(p.get());
      if (!t) continue;
      if (Declares(*t, ext))
        out.insert(out.begin(), t);
      else
        out.push_back(t);
    }
    return out;
  }

  // The extension of a file name with its dot ("" when none).
  static std::wstring ExtensionWithDot(const std::wstring& fileName);
  // True when a pattern of one of the plug-in's entries has extension Ext.
  static bool Declares(const TSPI& spi, const std::wstring& ext);

 private:
  void SearchFolder(const std::wstring& folder, const std::wstring& mask);
  std::vector<std::unique_ptr<TSPI>> list_;
};

// A file name as plug-ins take it (ANSI code page), only in a form that names
// that very file: itself, or its short form, exact in the code page. A name
// that has neither raises EFOpenError naming the file, so that no plug-in is
// handed a look-alike ("cafe.pic" for "caf\u00E9.pic") that names another file.
std::string SPIAnsiFileName(const std::wstring& fileName);

// The one instance, or null.
TSPIs* GetSPIs();

// The graphic class offered to OnPictureRegister for every extension.
extern const TGraphicClass* DefaultSPIGraphicClass;
void SetDefaultSPIGraphicClass(const TGraphicClass* cls);
