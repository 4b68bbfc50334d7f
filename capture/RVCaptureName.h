// Automatic picture names: a date/time pattern with %I (the index counter)
// and %F (the base name). Portable.
#pragma once

#include <cstdint>
#include <string>

#include "lib/rtl/DateUtils.h"

// Pattern is date-formatted with Now (quoted text copied; "%", "I" and "F"
// pass through); then every "%I" becomes Counter in decimal, zero-filled to
// Digits characters (a longer number is not cut), then every "%F" becomes
// BaseName, which is itself never date-formatted.
std::wstring MakeImageNameFrom(const std::wstring& pattern, const std::wstring& baseName, int32_t counter,
                               int32_t digits, const TDateTimeParts& now);
