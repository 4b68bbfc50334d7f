/*
 * Connects the plug-in host to the program's format hub. SetSPIRules installs the accept callbacks
 * the host calls while it searches. ConnectSPIsToFormatHub sets the hub's search and clear hooks,
 * and DisconnectSPIsFromFormatHub empties them again.
 */
#include "import/spi/SPIFormatHub.h"

#include "formats/RVGraphicFmts.h"

void SetSPIRules(TSPIs& spis, const TSPIPreferences& prefs) {
  spis.OnSearch = [](TObject*, TSPI* spi, bool& accept) { accept = SPIKindAccepted(spi->APIVersion); };
  spis.OnPictureRegister = [&prefs](TObject*, TInSPI*, const std::wstring& extension, const std::wstring&,
                                    const TGraphicClass*& cls) {
    // Decided for every extension: a refused one must not leave the entry's
    // next extension unregistered.
    cls = SPIExtensionAccepted(extension, prefs) ? DefaultSPIGraphicClass : nullptr;
  };
}

void ConnectSPIsToFormatHub(TSPIs& spis, const std::wstring& folder) {
  SearchPicturePlugins = [&spis, folder](const std::wstring& mask) {
    std::wstring where = mask;
    // A separator is added only when Folder does not already end in one: Folder "plugins" with
    // mask "*.spi" gives "plugins\*.spi".
    if (!folder.empty()) where = (folder.back() == L'\\' || folder.back() == L'/' ? folder : folder + L'\\') + mask;
    spis.SearchPlugins(where);
    // One entry for each plug-in the host holds after the search, with an empty mask or name when
    // the plug-in lists none.
    std::vector<TPluginFilterEntry> entries;
    for (int i = 0; i < spis.Count(); ++i) {
      const TSPI* spi = spis.SPI(i);
      TPluginFilterEntry e;
      if (!spi->Extensions().empty()) e.Mask = spi->Extensions()[0];
      if (!spi->FormatNames().empty()) e.Name = spi->FormatNames()[0];
      entries.push_back(e);
    }
    return entries;
  };
  ClearPicturePlugins = [&spis] { spis.Clear(); };
}

void DisconnectSPIsFromFormatHub() {
  SearchPicturePlugins = nullptr;
  ClearPicturePlugins = nullptr;
}
