/*
 * Defines the shared TFormatOptions object, which starts at its fields' defaults.
 */
#include "formats/FormatSettings.h"

TFormatOptions FormatOptions;
