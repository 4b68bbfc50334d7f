// Settings that the format hub, the image files of the store and printing
// read. They are the main window's settings (loaded from and saved to the
// settings file); they live here so that the hub and the printing routines
// stand on their own. Defaults are those of a settings file without the keys.
#pragma once

#include <cstdint>
#include <string>

// [JPEG]
extern int32_t JPEGQuality;         // Quality, 80; taken as a byte
extern bool JPEGProgressive;        // Progressive, false
// [PNG]
extern int32_t PNGCompressionLevel;  // CompressionLevel, 1 (0 normal, 1 fast, 2 max, 3 none)
extern int32_t PNGFilter;            // Filter, 0 (0 adaptive, 1 none, 2 sub, 3 up, 4 average, 5 Paeth)
extern bool PNGInterlace;            // Interlace, false
// [GIF]
extern bool GIFLzw;  // Lzw, true
// [J2K]
extern uint8_t J2KRateMethod;  // RateMethod, 3
extern int32_t J2KTargetRate;  // TargetRate, 800
extern bool J2KFloatMode;      // FloatMode, false
// [General]
extern bool UseSPI;  // UseSPI, false
// [Save]
extern uint8_t SaveDefault;     // Default, 0: the save format of new image-store records
extern bool IgnoreSaveError;    // IgnoreSaveError, false: save quietly
extern std::wstring SaveDir;    // Dir: the program folder until the settings are read
