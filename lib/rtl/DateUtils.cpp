/*
 * Converts between TDateTime day counts and calendar parts, reads the local clock, and formats
 * parts by letter patterns. Encoding checks each part, turns the Gregorian date into a day count
 * since 1970-01-01 and shifts it by kUnixDelta to TDateTime's day 0; the time of day becomes a
 * fraction of kMSecsPerDay. Decoding reverses this after rounding to whole milliseconds.
 * Formatting always works on TDateTimeParts, so the TDateTime overloads decode first and raise
 * EConvertError outside years 1 to 9999.
 */
#include "lib/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "lib/rtl/SysUtils.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// Days from 1970-01-01 back to 1899-12-30, day 0 of TDateTime.
constexpr int64_t kUnixDelta = 25569;
// Day numbers (relative to day 0) of 0001-01-01 and 10000-01-01.
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958466;

// Gregorian calendar <-> days since 1970-01-01 (proleptic, any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so February comes last and a leap day ends its year; 719468
  // moves day 0 to 1970-01-01. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with the era division rounding down for negative counts. Example: z =
// -1 gives 1969-12-31.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// M must be 1..12; EncodeDate tests the month before this call in the same condition, so the table
// is never indexed outside it there.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Pads the magnitude with leading zeros and puts the sign in front of the padding: -5 with 4
// digits gives -0005. Longer numbers are never cut.
void AppendNumber(std::wstring& out, int64_t value, size_t digits) {
  std::wstring s = std::to_wstring(value < 0 ? -value : value);
  if (s.size() < digits) s.insert(0, digits - s.size(), L'0');
  if (value < 0) out += L'-';
  out += s;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError(L"Invalid argument to date encode");
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) + kUnixDelta);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milliSecond < 0 ||
      milliSecond > 999)
    throw EConvertError(L"Invalid argument to time encode");
  // Example: 12:30:00.000 is 45000000 ms, and 45000000 / 86400000 gives 0.5208333.
  int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + milliSecond;
  return static_cast<TDateTime>(ms) / kMSecsPerDay;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  TDateTime date = EncodeDate(p.Year, p.Month, p.Day);
  TDateTime time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  // Before day 0 the fraction still counts forward from midnight.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime dateTime) {
  // Only values from kMinDay - 1 outward are refused; because the day part truncates toward zero,
  // -693593.5 still decodes, as day kMinDay at 12:00.
  if (!std::isfinite(dateTime) || dateTime <= static_cast<double>(kMinDay - 1) ||
      dateTime >= static_cast<double>(kMaxDay))
    throw EConvertError(L"Invalid argument to date decode");
  // The whole value is rounded to the millisecond first, so that a time that
  // rounds up to midnight moves to the next day.
  int64_t total = std::llround(dateTime * static_cast<double>(kMSecsPerDay));
  int64_t days = total / kMSecsPerDay;  // towards zero: the date part of a negative value
  // The time counts forward from midnight on both sides of day 0: -1.25 gives total -108000000,
  // days -1 (1899-12-29) and ms 21600000, which is 06:00, as EncodeDateTime builds it.
  int64_t ms = (total < 0 ? -total : total) % kMSecsPerDay;
  TDateTimeParts p;
  CivilFromDays(days - kUnixDelta, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

// Whole seconds go through the C library's local time conversion for the time zone; the
// milliseconds come from the same clock reading, so both parts agree.
TDateTimeParts NowParts() {
  using namespace std::chrono;
  auto now = system_clock::now();
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  TDateTimeParts p;
  p.Year = tm.tm_year + 1900;
  p.Month = tm.tm_mon + 1;
  p.Day = tm.tm_mday;
  p.Hour = tm.tm_hour;
  p.Minute = tm.tm_min;
  p.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime Now() { return EncodeDateTime(NowParts()); }

// Scans the format left to right: a quote copies up to its match, a letter takes the whole run of
// that letter in either case, and any other character goes out alone. lastLetter holds the token
// after the minute rewrite, so in hh:mm:mm the second mm is a month again.
void DateTimeToString(std::wstring& result, const std::wstring& format, const TDateTimeParts& t) {
  std::wstring out;
  wchar_t lastLetter = 0;
  size_t i = 0;
  while (i < format.size()) {
    wchar_t c = format[i];
    if (c == L'\'' || c == L'"') {
      size_t close = format.find(c, i + 1);
      // With no closing quote, close equals the size, so i lands one past the end and the loop
      // stops.
      if (close == std::wstring::npos) close = format.size();
      out.append(format, i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    wchar_t token = Upper(c);
    size_t count = 1;
    if (token >= L'A' && token <= L'Z') {
      while (i + count < format.size() && Upper(format[i + count]) == token) ++count;
      if (token == L'M' && lastLetter == L'H') token = L'N';
      lastLetter = token;
    }
    switch (token) {
      case L'Y':
        // Adding 100 before the second modulo keeps negative years in 0..99: -5 gives 95.
        if (count <= 2)
          AppendNumber(out, ((t.Year % 100) + 100) % 100, 2);
        else
          AppendNumber(out, t.Year, 4);
        break;
      // One digit at least, two when the letter is doubled.
      case L'M':
      case L'D':
      case L'H':
      case L'N':
      case L'S': {
        const int field = token == L'M'   ? t.Month
                          : token == L'D' ? t.Day
                          : token == L'H' ? t.Hour
                          : token == L'N' ? t.Minute
                                          : t.Second;
        AppendNumber(out, field, count >= 2 ? 2 : 1);
        break;
      }
      // z and zz give at least one digit and only longer runs pad to three, so 7 ms prints as 7 or
      // 007.
      case L'Z': AppendNumber(out, t.MilliSecond, count >= 3 ? 3 : 1); break;
      default: out.append(format, i, count); break;
    }
    i += count;
  }
  result = std::move(out);
}

void DateTimeToString(std::wstring& result, const std::wstring& format, TDateTime dateTime) {
  DateTimeToString(result, format, DecodeDateTime(dateTime));
}

std::wstring FormatDateTime(const std::wstring& format, TDateTime dateTime) {
  std::wstring s;
  DateTimeToString(s, format, dateTime);
  return s;
}

std::wstring FormatDateTime(const std::wstring& format, const TDateTimeParts& time) {
  std::wstring s;
  DateTimeToString(s, format, time);
  return s;
}
