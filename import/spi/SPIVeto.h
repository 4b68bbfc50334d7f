// Which plug-in kinds and formats take part: archive plug-ins are refused, and
// a plug-in's extension is refused when the program reads that format itself
// unless the settings prefer the plug-in for it.
#pragma once

#include <string>

#include "formats/FormatSettings.h"

// TFormatOptions' [SPI] flags (UseJPEGSPI ... UsePCXSPI) say which formats
// the program reads itself that plug-ins may take over.
using TSPIPreferences = TFormatOptions;

// True when a plug-in may register Extension (given without the dot; compared
// without regard to ASCII case).
bool SPIExtensionAccepted(const std::wstring& extension, const TSPIPreferences& prefs);

// True when a plug-in of this API version may be loaded ("00AM", archive
// plug-ins, may not).
bool SPIKindAccepted(const std::wstring& apiVersion);
