/*
 * Defines the settings the grab reads, starting with no desktop fill.
 */
#include "capture/CaptureGlobals.h"

int32_t DesktopBackgroundColor = 0xFFFFFF;
TCaptureSet DXCaptureSet;
