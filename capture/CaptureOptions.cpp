/*
 * Defines the program's one capture-settings instance with its member defaults.
 */
#include "capture/CaptureOptions.h"

TCaptureOptions CaptureOptions;
