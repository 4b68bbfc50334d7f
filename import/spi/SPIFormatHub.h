// Puts a plug-in host to work for the program: the rules that decide which
// plug-ins and formats take part, and the format hub's plug-in search, clear
// and open-filter entries.
#pragma once

#include <string>

#include "import/spi/SPIVeto.h"
#include "import/spi/SPIs.h"

// Archive plug-ins are refused when found; a plug-in's extension is registered
// with DefaultSPIGraphicClass when Prefs accepts it and not at all otherwise
// (each extension decided on its own). Prefs is read at every decision and
// must outlive the host's searches.
void SetSPIRules(TSPIs& spis, const TSPIPreferences& prefs);

// The format hub searches SPIs with its mask (in Folder only, when one is
// given) and clears it; each plug-in gives the open filter its first
// extension entry and format name.
void ConnectSPIsToFormatHub(TSPIs& spis, const std::wstring& folder = std::wstring());
// Undoes ConnectSPIsToFormatHub (before the host goes away).
void DisconnectSPIsFromFormatHub();
