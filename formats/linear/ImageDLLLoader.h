// Image-loader DLLs: "*.dll" files that export the load, save and free entry
// points (and optionally their filters) under fixed decorated names. The one
// loader, DLLLoader(), binds them and serves them to the linear bitmap's codec
// registry (after the PCX codec); every extension a DLL reads is registered
// with the picture registry as a TLinearGraphic. Windows tree only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/linear/BitmapConversion.h"
#include "formats/linear/LinarBitmap.h"

namespace linear {

using TLibLoadImage = int(WINAPI*)(char* fileName, char* ext, TImageContainer* image);
using TLibFreeImage = int(WINAPI*)(TImageContainer* image);
using TLibGetFilter = char*(WINAPI*)();

// The exports, looked up by these names.
extern const char* const kLibLoadImageName;
extern const char* const kLibSaveImageName;
extern const char* const kLibFreeImageName;
extern const char* const kLibGetLoadFilterName;
extern const char* const kLibGetSaveFilterName;

class TImageDLLLoader : public TBitmapLoader {
 public:
  TImageDLLLoader() = default;
  ~TImageDLLLoader() override;

  // One bound DLL.
  struct TDLLRecord {
    HMODULE Module = nullptr;
    std::wstring FileName;    // the module's path
    std::wstring LoadFilter;  // empty without the filter export
    std::wstring SaveFilter;
    TLibLoadImage LoadProc = nullptr;
    TLibLoadImage SaveProc = nullptr;
    TLibFreeImage FreeProc = nullptr;
  };
  const std::vector<TDLLRecord>& Entries() const { return entries_; }
  // Handed to the DLL in the container with every load and save.
  std::wstring Options;

  // Binds the usable DLLs of Folder (load or save export plus the free
  // export); a DLL bound before is not bound again (its load extensions are
  // registered again). OnFound hears every file name found. True when this
  // call bound at least one DLL.
  bool LoadDLLs(const std::wstring& folder, const std::function<void(const std::wstring&)>& onFound = nullptr);

  std::wstring GetLoadFilter() override;
  std::wstring GetSaveFilter() override;
  // Through the first DLL whose filter lists "*." + Ext. The DLL is given the
  // path in the ANSI code page, itself or its short form, only when one of
  // them is exact there; else the load or save is refused (EFOpenError,
  // EFCreateError naming the file) before the DLL is called, and the save
  // leaves no file behind.
  void LoadFromFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) override;
  void SaveToFile(const std::wstring& fileName, const std::wstring& ext, TLinearBitmap& bitmap) override;

 private:
  std::vector<TDLLRecord> entries_;
};

// The program's loader, registered with the codec registry on first use.
TImageDLLLoader& DLLLoader();

// Registers every extension of a load filter with the picture registry as a
// TLinearGraphic (each once, the extension as its own description).
void RegisterFilterExtensions(const std::wstring& filter);

}  // namespace linear
