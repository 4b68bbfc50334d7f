// Settings that the screen grab reads. They belong to the main window's
// settings; they live here so that the capture engine stands on its own.
#pragma once

#include <cstdint>

#include "capture/CaptureSet.h"

// Colour ($00BBGGRR) that fills a grab before the screen is copied into it, so
// that parts of the virtual desktop outside every monitor show it. $FFFFFF
// means no fill.
extern int32_t DesktopBackgroundColor;

// The DirectX-snapshot command; the grab in DirectX mode draws the cursor
// exactly when its Cursor field is on.
extern TCaptureSet DXCaptureSet;
