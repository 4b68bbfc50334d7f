// The settings of the output layer: what the format hub, the image files of
// the store and printing read. The main window's settings object holds the
// program's instance and hands it to them by reference; the settings file
// loads and saves it. The values given here are the defaults
// of a settings file without the keys.
#pragma once

#include <cstdint>
#include <string>

struct TFormatOptions {
  // [JPEG]
  int32_t JPEGQuality = 80;  // taken as a byte
  bool JPEGProgressive = false;
  // [PNG]
  int32_t PNGCompressionLevel = 1;  // 0 normal, 1 fast, 2 max, 3 none
  int32_t PNGFilter = 0;            // 0 adaptive, 1 none, 2 sub, 3 up, 4 average, 5 Paeth
  bool PNGInterlace = false;
  // [GIF]
  bool GIFLzw = true;
  bool GIFInterlace = false;  // shown (disabled) in the options dialog; not kept in the settings file
  // [J2K]
  uint8_t J2KRateMethod = 3;
  int32_t J2KTargetRate = 800;
  bool J2KFloatMode = false;
  // [General]: picture formats read through Susie plug-ins
  bool UseSPI = false;
  // [SPI]: which built-in formats the plug-ins may take over
  bool UseJPEGSPI = false, UseBMPSPI = false, UsePNGSPI = false, UseMAGSPI = false, UseGIFSPI = false,
       UseJ2KSPI = false, UsePCXSPI = false;
  // [Save]
  uint8_t SaveDefault = 0;       // the save format of new image-store records
  bool IgnoreSaveError = false;  // save quietly
  std::wstring SaveDir;          // the program folder until the settings are read
  // [Printer]
  int32_t PrinterPosition = 0;  // 0 whole paper, 1 centre, 2 top left, 3 bottom left, 4 top right, 5 bottom right
  bool PrinterColor = true;     // false prints black and white by halftone
  bool PrinterScaleFix = true;  // position 0 keeps the aspect ratio
  bool PrinterCliping = true;   // the rectangle is clamped to the printable area
};
