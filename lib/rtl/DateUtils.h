// Dates and times: TDateTime (days since 1899-12-30, the fraction is the time
// of day), its parts, and formatting by name patterns.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899;  // 1..9999 from TDateTime; any value is formatted
  int Month = 12;   // 1..12
  int Day = 30;     // 1..31
  int Hour = 0;     // 0..23
  int Minute = 0;
  int Second = 0;
  int MilliSecond = 0;
};

// Raise EConvertError for parts outside the calendar or the clock.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Rounds to the millisecond; raises EConvertError outside years 1..9999.
TDateTimeParts DecodeDateTime(TDateTime dateTime);

// The current local time.
TDateTimeParts NowParts();
TDateTime Now();

// Formats by a pattern. Runs of the letters (any case)
//   y, yy: year mod 100, two digits     yyy and longer: year, at least 4 digits
//   m, mm: month (minutes right after an hour run, see below), 1 or 2 digits
//   d, dd: day, 1 or 2 digits           h, hh: hour 0-23     n, nn: minutes
//   s, ss: seconds                      z, zz: milliseconds  zzz and longer: 3 digits
// Runs of d, m, h, n and s longer than two give two digits. An m run whose
// nearest letter before it (quoted text and other characters skipped) is an h
// gives minutes. Text in '...' or "..." is copied without the quotes (an
// unclosed quote runs to the end). Every other character, letters included,
// is copied unchanged.
void DateTimeToString(std::wstring& result, const std::wstring& format, TDateTime dateTime);
void DateTimeToString(std::wstring& result, const std::wstring& format, const TDateTimeParts& time);
std::wstring FormatDateTime(const std::wstring& format, TDateTime dateTime);
std::wstring FormatDateTime(const std::wstring& format, const TDateTimeParts& time);
