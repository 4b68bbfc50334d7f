#include "formats/FormatSettings.h"

int32_t JPEGQuality = 80;
bool JPEGProgressive = false;
int32_t PNGCompressionLevel = 1;
int32_t PNGFilter = 0;
bool PNGInterlace = false;
bool GIFLzw = true;
uint8_t J2KRateMethod = 3;
int32_t J2KTargetRate = 800;
bool J2KFloatMode = false;
bool UseSPI = false;
uint8_t SaveDefault = 0;
bool IgnoreSaveError = false;
std::wstring SaveDir;
