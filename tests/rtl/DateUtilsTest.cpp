/*
 * Checks date-time text and day numbers. FormatDateTime turns a run of format letters into a date
 * part and copies other characters, dropping quotes. EncodeDate, EncodeTime and EncodeDateTime
 * turn parts into a day count with day 0 at 1899-12-30 and the time of day as a fraction.
 * DecodeDateTime splits such a count back into parts. Invalid dates and out-of-range counts throw
 * EConvertError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/rtl/DateUtils.h"
#include "lib/rtl/SysUtils.h"

namespace {
// A format string and the text it should give for kMorning.
struct Case {
  const wchar_t* format;
  const wchar_t* expected;
};

// 2024-03-07 09:05:04.007: one-digit parts show the padding rules.
const TDateTimeParts kMorning{2024, 3, 7, 9, 5, 4, 7};
}  // namespace

TEST(DateTimeToString, FormatsLetterRuns) {
  // A run longer than the longest form gives that form: "yyyyy" gives 2024, "dddd" gives 07,
  // "zzzz" gives 007. A single "y" gives two digits, and "z" or "zz" gives the milliseconds
  // unpadded.
  const Case cases[] = {
      {L"yyyy", L"2024"},
      {L"yy", L"24"},
      {L"y", L"24"},
      {L"yyy", L"2024"},
      {L"yyyyy", L"2024"},
      {L"m", L"3"},
      {L"mm", L"03"},
      {L"mmm", L"03"},
      {L"d", L"7"},
      {L"dd", L"07"},
      {L"dddd", L"07"},
      {L"h", L"9"},
      {L"hh", L"09"},
      {L"n", L"5"},
      {L"nn", L"05"},
      {L"s", L"4"},
      {L"ss", L"04"},
      {L"z", L"7"},
      {L"zz", L"7"},
      {L"zzz", L"007"},
      {L"zzzz", L"007"},
      {L"YYYY-MM-DD", L"2024-03-07"},
      {L"HH:NN:SS.ZZZ", L"09:05:04.007"},
      {L"yyyymmdd_hhnnss", L"20240307_090504"},
      {L"yyyy\u5E74m\u6708d\u65E5", L"2024\u5E743\u67087\u65E5"},  // 年 月 日 pass through
      // m right after an hour run is minutes; any other letter in between ends that.
      {L"hh:mm", L"09:05"},
      {L"hhmm", L"0905"},
      {L"h'x'mm", L"9x05"},
      {L"hh%Imm", L"09%I03"},
      {L"mm:hh", L"03:09"},
      {L"hh:nn:mm", L"09:05:03"},
      {L"hhmmmm", L"0905"},
      // The name pattern's own characters and letters without meaning pass through.
      {L"%F%I", L"%F%I"},
      {L"%F_yyyymmdd_%I", L"%F_20240307_%I"},
      {L"c t tt / : e g", L"c t tt / : e g"},
      {L"am", L"a3"},
      {L"", L""},
      // Quoted text is copied without its quotes.
      {L"'yyyy'", L"yyyy"},
      {L"\"hh:nn\"", L"hh:nn"},
      {L"'it''s'", L"its"},
      {L"\"it's\"", L"it's"},
      {L"yy'open", L"24open"},
      {L"'", L""},
  };
  // The format is turned to UTF-8 so a failure prints it as readable text.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, kMorning), c.expected) << rtl::WideToUtf8(c.format);
}

TEST(DateTimeToString, CenturyAndLargeParts) {
  TDateTimeParts late{1999, 12, 31, 23, 59, 59, 999};
  EXPECT_EQ(FormatDateTime(L"yy/m/d h:n:s.z", late), L"99/12/31 23:59:59.999");
  TDateTimeParts early{5, 1, 1, 0, 0, 0, 0};
  // Year 5 is padded to four digits for "yyyy" and to two for "yy".
  EXPECT_EQ(FormatDateTime(L"yyyy yy h", early), L"0005 05 0");
  TDateTimeParts turn{2000, 1, 1, 0, 0, 0, 40};
  EXPECT_EQ(FormatDateTime(L"yy-zzz", turn), L"00-040");

  // Starts as "old", so the check shows that DateTimeToString replaces the text rather than
  // appending to it.
  std::wstring out = L"old";
  DateTimeToString(out, L"yyyy", kMorning);
  EXPECT_EQ(out, L"2024");
}

TEST(DateTime, EncodesAndDecodesDays) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(EncodeDate(2024, 2, 29), EncodeDate(2024, 3, 1) - 1);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  // 1900 is a multiple of 100 but not of 400, so it has no 29 February.
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // Six hours is a quarter of a day.
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);

  struct DecodeCase {
    double value;
    TDateTimeParts parts;
  };
  // Each value is decoded and compared part by part. The fraction in -1.25 goes forward from
  // midnight of day -1 (1899-12-29), giving 06:00, not backward. 0.4 ms before day 1 rounds to the
  // nearest millisecond, which lands on 1899-12-31.
  const DecodeCase cases[] = {
      {36526.5, {2000, 1, 1, 12, 0, 0, 0}},
      {2.0 / 86400000.0, {1899, 12, 30, 0, 0, 0, 2}},
      {2000.0 / 86400000.0, {1899, 12, 30, 0, 0, 2, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0}},                   // the fraction counts from midnight
      {1.0 - 0.4 / 86400000.0, {1899, 12, 31, 0, 0, 0, 0}},  // rounds up into the next day
      {2958465.0, {9999, 12, 31, 0, 0, 0, 0}},
      {-693593.0, {1, 1, 1, 0, 0, 0, 0}},
  };
  for (const DecodeCase& c : cases) {
    TDateTimeParts p = DecodeDateTime(c.value);
    EXPECT_EQ(p.Year, c.parts.Year) << c.value;
    EXPECT_EQ(p.Month, c.parts.Month) << c.value;
    EXPECT_EQ(p.Day, c.parts.Day) << c.value;
    EXPECT_EQ(p.Hour, c.parts.Hour) << c.value;
    EXPECT_EQ(p.Minute, c.parts.Minute) << c.value;
    EXPECT_EQ(p.Second, c.parts.Second) << c.value;
    EXPECT_EQ(p.MilliSecond, c.parts.MilliSecond) << c.value;
  }
  EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DecodeDateTime(1e300), EConvertError);
  // -693595 is two days before -693593 (0001-01-01), so it falls outside the range.
  EXPECT_THROW(DecodeDateTime(-693595.0), EConvertError);

  // Encoding kMorning and then formatting it must give back every part, milliseconds included.
  TDateTime t = EncodeDateTime(kMorning);
  EXPECT_EQ(FormatDateTime(L"yyyy/mm/dd hh:nn:ss.zzz", t), L"2024/03/07 09:05:04.007");
  EXPECT_EQ(FormatDateTime(L"yyyy/mm/dd hh:nn", EncodeDateTime({1899, 12, 29, 6, 30, 0, 0})), L"1899/12/29 06:30");
}

// Reads the machine's clock, so only a lower bound on the year can be checked.
TEST(DateTime, NowIsAValidLocalTime) {
  TDateTimeParts p = NowParts();
  EXPECT_GE(p.Year, 2020);
  EXPECT_NO_THROW(EncodeDateTime(p));
  EXPECT_GE(Now(), EncodeDate(2020, 1, 1));
}
