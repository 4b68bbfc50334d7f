#include "capture/CaptureSettings.h"

TCaptureOptions CaptureOptions;
