// Tests of TDateTime encoding, decoding, arithmetic, the injectable clock, time zones and FormatDateTime.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {
namespace {

// Every part of a decoded value in one record, so a mismatch shows all seven parts at once.
struct Moment {
  int Year, Month, Day, Hour, Min, Sec, MSec;
  bool operator==(const Moment&) const = default;
};

// Collects DecodeDateTime's seven out-parameters into one comparable Moment.
Moment Decoded(TDateTime v) {
  Moment m{};
  DecodeDateTime(v, m.Year, m.Month, m.Day, m.Hour, m.Min, m.Sec, m.MSec);
  return m;
}

// Zero-padded fields make traces line up; snprintf cuts anything past 63 characters.
std::string Show(const Moment& m) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", m.Year, m.Month, m.Day, m.Hour, m.Min, m.Sec,
                m.MSec);
  return buf;
}

// Day 0 is 1899-12-30, so 1900-01-01 is 2. For 2000-02-29: 2000-01-01 is 36526, plus 31 days of
// January and 28 of February gives 36585. 1970-01-01 at 25569 is the day the Unix tests build on.
TEST(EncodeDate, KnownSerials) {
  struct Case {
    int Y, M, D;
    double Expected;
  };
  const std::vector<Case> cases = {
      {1899, 12, 30, 0},  {1899, 12, 29, -1},   {1900, 1, 1, 2},       {1970, 1, 1, 25569},
      {2000, 1, 1, 36526}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593}, {2000, 2, 29, 36585},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Y) + "-" + std::to_string(c.M) + "-" + std::to_string(c.D));
    EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Expected);
  }
}

// Feb 29 in 2001, 1900 and 2100 (centuries not divisible by 400), month 0 or 13, year 0 or 10000,
// April 31 and day 0 are all refused. On failure TryEncodeDate leaves its output at 123, and
// EncodeDate raises EConvertError with a fixed message.
TEST(EncodeDate, InvalidPartsRaise) {
  const std::vector<std::vector<int>> cases = {{2001, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2000, 13, 1},
                                               {2000, 0, 1},  {0, 1, 1},     {10000, 1, 1}, {2000, 4, 31},
                                               {2000, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + "-" + std::to_string(c[1]) + "-" + std::to_string(c[2]));
    TDateTime d = 123;
    EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], d));
    EXPECT_EQ(d, 123);
    try {
      EncodeDate(c[0], c[1], c[2]);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, "Invalid argument to date encode");
    }
  }
}

// Time is a fraction of a day: 12 hours is 0.5 and 6 hours is 0.25, and the last millisecond stays
// below 1.0 so it never becomes the next day. Each bad case has one part exactly one past its
// largest value, or a negative hour.
TEST(EncodeTime, ValuesAndInvalidParts) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_LT(EncodeTime(23, 59, 59, 999), 1.0);
  const std::vector<std::vector<int>> bad = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& c : bad) {
    SCOPED_TRACE(std::to_string(c[0]) + ":" + std::to_string(c[1]) + ":" + std::to_string(c[2]));
    TDateTime t = 0;
    EXPECT_FALSE(TryEncodeTime(c[0], c[1], c[2], c[3], t));
    try {
      EncodeTime(c[0], c[1], c[2], c[3]);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, "Invalid argument to time encode");
    }
  }
}

// Years divisible by 4 are leap years, except centuries not divisible by 400: 1600 and 2000 are,
// 1900 and 2100 are not.
TEST(IsLeapYear, Rules) {
  const std::vector<std::pair<int, bool>> cases = {{2000, true}, {1900, false}, {2004, true},
                                                   {2100, false}, {2023, false}, {1600, true}};
  for (const auto& [year, leap] : cases) EXPECT_EQ(IsLeapYear(year), leap) << year;
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
}

// Covers the calendar's first and last day, days just before and after day 0, and a leap day, each
// with a nonzero time where useful.
TEST(DecodeDateTime, RoundTrips) {
  const std::vector<Moment> cases = {
      {2024, 3, 5, 14, 7, 9, 45},     {1899, 12, 30, 0, 0, 0, 1},   {1899, 12, 29, 6, 0, 0, 0},
      {1800, 5, 17, 13, 45, 10, 123}, {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999},
      {2000, 2, 29, 12, 34, 56, 789}, {1970, 1, 1, 0, 0, 0, 0},       {1899, 12, 31, 23, 59, 59, 999},
  };
  for (const Moment& m : cases) {
    SCOPED_TRACE(Show(m));
    const TDateTime v = EncodeDateTime(m.Year, m.Month, m.Day, m.Hour, m.Min, m.Sec, m.MSec);
    EXPECT_EQ(Decoded(v), m);
  }
}

// For a negative value the truncated whole part gives the day and the fraction counts forward from
// that day's midnight. -1.25 is day -1 (1899-12-29) plus 0.25, so 06:00. -0.5 truncates to day 0
// at 12:00. -2.75 is day -2 at 18:00.
TEST(DecodeDateTime, NegativeValuesKeepTimeForward) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(Decoded(-1.25), (Moment{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(Decoded(-0.5), (Moment{1899, 12, 30, 12, 0, 0, 0}));  // same day as +0.5
  EXPECT_EQ(Decoded(-2.75), (Moment{1899, 12, 28, 18, 0, 0, 0}));
}

TEST(DecodeDateTime, RoundsToTheMillisecondFirst) {
  const TDateTime nearMidnight = 1.0 - 0.4 / MSecsPerDay;  // 23:59:59.9996 on 1899-12-30
  EXPECT_EQ(Decoded(nearMidnight), (Moment{1899, 12, 31, 0, 0, 0, 0}));
  // Whole part -1 and fraction 0.9999…: rounding carries forward in real time, to day 0, not back
  // to day -2.
  const TDateTime negNearMidnight = -1.0 - (1.0 - 0.4 / MSecsPerDay);  // day -1 at 23:59:59.9996
  EXPECT_EQ(Decoded(negNearMidnight), (Moment{1899, 12, 30, 0, 0, 0, 0}));
  // Binary fractions do not hold milliseconds exactly; decoding must not lose one.
  for (int ms : {1, 7, 45, 100, 400, 999}) {
    // Adding 45000 days leaves fewer bits for the fraction; each millisecond must still decode
    // exactly and not spill into the seconds.
    int h, n, s, z;
    DecodeTime(EncodeTime(10, 20, 30, ms) + 45000, h, n, s, z);
    EXPECT_EQ(z, ms);
    EXPECT_EQ(s, 30);
  }
}

// Neither NaN nor 1e300 has a calendar date; both decode to day 0 at midnight instead of raising.
TEST(DecodeDateTime, ValuesOutsideTheCalendarDecodeAsDayZero) {
  EXPECT_EQ(Decoded(std::nan("")), (Moment{1899, 12, 30, 0, 0, 0, 0}));
  EXPECT_EQ(Decoded(1e300), (Moment{1899, 12, 30, 0, 0, 0, 0}));
}

// Sunday is 1 and Saturday is 7. A negative value takes the weekday of its truncated day, so -1
// and -1.25 are both Friday.
TEST(DayOfWeek, SundayIsOne) {
  const std::vector<std::pair<TDateTime, int>> cases = {
      {0, 7},                        // 1899-12-30, a Saturday
      {1, 1},                        // Sunday
      {EncodeDate(2024, 1, 1), 2},   // Monday
      {EncodeDate(2000, 1, 1), 7},
      {-1, 6},                       // 1899-12-29, a Friday
      {-1.25, 6},
      {EncodeDate(1800, 1, 1), 4},   // Wednesday
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(DayOfWeek(value), expected) << value;
}

TEST(DateArithmetic, IncrementsCrossBoundaries) {
  const TDateTime v = EncodeDateTime(2024, 12, 31, 23, 59, 0, 0);
  EXPECT_EQ(Decoded(IncMinute(v, 1)), (Moment{2025, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Decoded(IncSecond(v, -1)), (Moment{2024, 12, 31, 23, 58, 59, 0}));
  // 2024 is a leap year, so 366 days back lands on the same date a year earlier.
  EXPECT_EQ(Decoded(IncDay(v, -366)), (Moment{2023, 12, 31, 23, 59, 0, 0}));
  // 60001 ms is one minute and one millisecond.
  EXPECT_EQ(Decoded(IncMilliSecond(v, 60001)), (Moment{2025, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Decoded(IncHour(v, 24)), (Moment{2025, 1, 1, 23, 59, 0, 0}));
  // Around and below 1899-12-30 the encoding is not continuous: arithmetic must follow real time.
  EXPECT_EQ(Decoded(IncHour(EncodeDateTime(1899, 12, 30, 3, 0, 0, 0), -6)), (Moment{1899, 12, 29, 21, 0, 0, 0}));
  // One hour after 06:00 on 1899-12-29 is -1.2916…, further from zero: adding 1/24 to the serial
  // would go backwards in time.
  EXPECT_EQ(Decoded(IncMinute(-1.25, 60)), (Moment{1899, 12, 29, 7, 0, 0, 0}));
  // Exactly one real day later crosses day 0 and lands on 0.25.
  EXPECT_EQ(Decoded(IncHour(-1.25, 24)), (Moment{1899, 12, 30, 6, 0, 0, 0}));
}

// Either order gives the same positive count, and partial units are dropped: 119 seconds is 1
// minute.
TEST(DateArithmetic, BetweenCountsWholeUnitsInRealTime) {
  const TDateTime a = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  EXPECT_EQ(MinutesBetween(a, IncMinute(a, 90)), 90);
  EXPECT_EQ(MinutesBetween(IncMinute(a, 90), a), 90);
  EXPECT_EQ(MinutesBetween(a, IncSecond(a, 119)), 1);
  EXPECT_EQ(SecondsBetween(a, EncodeDateTime(2024, 3, 5, 10, 0, 3, 0)), 3);  // not 2 from rounding error
  EXPECT_EQ(MilliSecondsBetween(EncodeTime(0, 0, 1, 0), EncodeTime(0, 0, 0, 0)), 1000);
  // The serials differ by 1.5, but the real span is one day, 86400 seconds.
  EXPECT_EQ(SecondsBetween(-1.25, 0.25), 86400);  // 1899-12-29 06:00 to 1899-12-30 06:00
  // 06:00 on 1899-12-29 to midnight of day 0 is 18 hours, though the serials differ by 1.25.
  EXPECT_EQ(HoursBetween(-1.25, 0), 18);
}

// ---------------------------------------------------------------------------------------------------------------
// Clock and time zones

// Sets TZ for one test and restores the previous zone and clock afterwards.
class ZoneFixture : public ::testing::Test {
 protected:
  // tzset makes the C library read the new TZ at once.
  void SetZone(const char* Zone) {
    ::setenv("TZ", Zone, 1);
    ::tzset();
  }
  // An empty optional means TZ was not set, so TearDown removes TZ rather than setting it to empty
  // text.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) FOldZone = tz;
  }
  void TearDown() override {
    if (FOldZone)
      ::setenv("TZ", FOldZone->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    // Clears any injected clock so later tests read the system clock.
    SetClock({});
  }

 private:
  std::optional<std::string> FOldZone;
};

// Date is the whole part and Time the fraction of what the injected clock gives.
TEST_F(ZoneFixture, InjectedClockDrivesNowDateTime) {
  SetClock([] { return 45000.5; });
  EXPECT_EQ(Now(), 45000.5);
  EXPECT_EQ(Date(), 45000);
  EXPECT_EQ(Time(), 0.5);
  SetClock({});
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));  // back on the system clock
}

// Four threads read Now while the main thread swaps between a fixed clock and none; every reading
// must still be above zero, whichever clock was in place.
TEST_F(ZoneFixture, ClockIsSafeToSwapWhileOtherThreadsRead) {
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) EXPECT_GT(Now(), 0.0);
    });
  for (int i = 0; i < 2000; ++i) SetClock(i % 2 == 0 ? TClockFunc([] { return 1.0; }) : TClockFunc());
  for (std::thread& r : readers) r.join();
}

TEST_F(ZoneFixture, UtcConversionsFollowTheZone) {
  // Five hours behind universal time, four in summer, with summer time from the second Sunday of
  // March to the first Sunday of November.
  SetZone("EST5EDT,M3.2.0,M11.1.0");
  const TDateTime winterUtc = EncodeDateTime(2024, 1, 15, 12, 0, 0, 250);
  EXPECT_EQ(Decoded(UTCToLocalTime(winterUtc)), (Moment{2024, 1, 15, 7, 0, 0, 250}));
  EXPECT_EQ(Decoded(LocalTimeToUTC(UTCToLocalTime(winterUtc))), Decoded(winterUtc));
  const TDateTime summerUtc = EncodeDateTime(2024, 7, 1, 2, 30, 0, 0);
  // Summer offset is four hours, so 02:30 universal time falls on the previous day.
  EXPECT_EQ(Decoded(UTCToLocalTime(summerUtc)), (Moment{2024, 6, 30, 22, 30, 0, 0}));
  // NowUTC converts the injected local reading: 07:00 in winter is 12:00 universal time.
  SetClock([] { return EncodeDateTime(2024, 1, 15, 7, 0, 0, 0); });
  EXPECT_EQ(Decoded(NowUTC()), (Moment{2024, 1, 15, 12, 0, 0, 0}));
  SetZone("UTC0");
  EXPECT_EQ(Decoded(LocalTimeToUTC(winterUtc)), Decoded(winterUtc));
}

// The system clock's local time follows the zone even when it changes within a second: each zone, read right after
// the change, lies its offset from universal time (a second may tick between the two readings).
TEST_F(ZoneFixture, NowFollowsAZoneChangedWithinTheSecond) {
  // Two seconds expressed as a fraction of a day.
  constexpr double kSlack = 2.0 / SecsPerDay;
  const struct {
    const char* Zone;
    double HoursAhead;
  } cases[] = {{"UTC0", 0}, {"EST5", -5}, {"UTC0", 0}, {"JST-9", 9}, {"EST5", -5}};
  for (const auto& c : cases) {
    SetZone(c.Zone);
    const TDateTime local = Now();
    const TDateTime utc = NowUTC();
    EXPECT_NEAR(local - utc, c.HoursAhead / HoursPerDay, kSlack) << c.Zone;
  }
}

// The universal clock reads the C library's calendar: between two readings of the system clock, to the second.
TEST(UnixTime, TheUniversalClockReadsTheCalendarOfTheCLibrary) {
  // Whole seconds of universal time from gmtime_r, with milliseconds set to zero.
  const auto calendar = [](std::chrono::system_clock::time_point AWhen) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(AWhen);
    std::tm t{};
    gmtime_r(&secs, &t);
    return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0);
  };
  for (int i = 0; i < 100; ++i) {
    const auto before = std::chrono::system_clock::now();
    const TDateTime now = NowUTC();
    const auto after = std::chrono::system_clock::now();
    // NowUTC must lie from the second of the first reading up to, but not including, one second
    // after the second of the last.
    ASSERT_GE(now, calendar(before));
    ASSERT_LT(now, calendar(after) + 1.0 / SecsPerDay);
  }
}

// 25569 days times 86400 is 2209161600 seconds from day 0 to 1970-01-01. -1.25 lies 18 real hours
// before day 0, so it is 18*3600 seconds earlier still.
TEST(UnixTime, SecondsSince1970) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2001, 9, 9, 1, 46, 40, 0)), 1000000000);
  EXPECT_EQ(Decoded(UnixToDateTime(1000000000)), (Moment{2001, 9, 9, 1, 46, 40, 0}));
  EXPECT_EQ(UnixToDateTime(-2209161600), 0.0);
  EXPECT_EQ(UnixToDateTime(-2209161600 - 18 * 3600), -1.25);
  EXPECT_EQ(DateTimeToUnix(-1.25), -2209161600 - 18 * 3600);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
}

// ---------------------------------------------------------------------------------------------------------------
// Text

TEST(FormatDateTime, Specifiers) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
  // One letter is unpadded and two are padded; ddd and dddd give names, ddddd and dddddd whole
  // dates. m right after an hour means minutes, but mmm stays a month name. Letters match in any
  // case, quoted text is copied as it is, and an am/pm marker switches to a 12-hour clock in the
  // marker's own case.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"d", "5"},
      {"dd", "05"},
      {"ddd", "Tue"},
      {"dddd", "Tuesday"},
      {"ddddd", "3/5/2024"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"m", "3"},
      {"mm", "03"},
      {"mmm", "Mar"},
      {"mmmm", "March"},
      {"y", "24"},
      {"yy", "24"},
      {"yyyy", "2024"},
      {"h", "14"},
      {"hh", "14"},
      {"n", "7"},
      {"nn", "07"},
      {"s", "9"},
      {"ss", "09"},
      {"z", "45"},
      {"zzz", "045"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"c", "3/5/2024 14:07:09"},
      {"h:m", "14:7"},
      {"hh:mm:ss", "14:07:09"},
      {"hh mmm", "14 Mar"},
      {"mm/dd", "03/05"},
      {"YYYY-MM-DD", "2024-03-05"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h:nn a/p", "2:07 p"},
      {"h:nn ampm", "2:07 PM"},
      {"'Day' d", "Day 5"},
      {"\"at\" hh", "at 14"},
      {"yyyy'/'mm", "2024/03"},
      {"'dd mm'", "dd mm"},
      {"ddd, dd mmm yyyy hh:nn:ss 'GMT'", "Tue, 05 Mar 2024 14:07:09 GMT"},
  };
  for (const auto& [fmt, expected] : cases) {
    SCOPED_TRACE(fmt);
    EXPECT_EQ(FormatDateTime(fmt, v), expected);
  }
}

// Midnight and noon show as 12 on a 12-hour clock. c leaves the time off only at exactly midnight;
// one millisecond later shows it. Negative values format in real time.
TEST(FormatDateTime, TwelveHourClockAndMidnight) {
  const TDateTime midnight = EncodeDate(2024, 3, 5);
  EXPECT_EQ(FormatDateTime("h am/pm", midnight), "12 am");
  EXPECT_EQ(FormatDateTime("h AM/PM", midnight + 0.5), "12 PM");
  EXPECT_EQ(FormatDateTime("hh:nn AMPM", midnight + EncodeTime(9, 5, 0, 0)), "09:05 AM");
  EXPECT_EQ(FormatDateTime("h 'am/pm'", midnight + 0.75), "18 am/pm");  // quoted marker does not switch
  EXPECT_EQ(FormatDateTime("c", midnight), "3/5/2024");                 // no time at exactly midnight
  EXPECT_EQ(FormatDateTime("c", midnight + EncodeTime(0, 0, 0, 1)), "3/5/2024 00:00:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
}

// StrToDateTime reads the default month/day/year form and accepts 12-hour times; 12:00 am is
// midnight. Month 13, plain text, hour 25, Feb 30 in a leap year, an unknown marker and empty text
// each raise EConvertError quoting the input.
TEST(DateTimeText, ToStrAndBack) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  EXPECT_EQ(DateTimeToStr(v), "3/5/2024 14:07:09");
  EXPECT_EQ(DateToStr(v), "3/5/2024");
  EXPECT_EQ(TimeToStr(v), "14:07:09");
  EXPECT_EQ(StrToDateTime("3/5/2024 2:07:09 PM"), v);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
  EXPECT_EQ(StrToDateTime("3/5/2024"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDateTime("3/5/2024 12:00 am"), EncodeDate(2024, 3, 5));
  for (const char* bad : {"13/1/2024", "abc", "3/5/2024 25:00", "2/30/2024", "3/5/2024 1:00 XM", ""}) {
    SCOPED_TRACE(bad);
    try {
      StrToDateTime(bad);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("'") + bad + "' is not a valid date and time");
    }
  }
}

TEST(FormatDateTime, RegionalSettingsGiveNamesSeparatorsAndForms) {
  // A copy, so changing it leaves the process-wide settings alone, as the last check shows.
  TFormatSettings settings = FormatSettings;
  settings.DateSeparator = '.';
  settings.ShortDateFormat = "dd/mm/yyyy";
  settings.LongTimeFormat = "hh:nn:ss";
  // Name arrays start at 0 with Sunday: Tuesday, which DayOfWeek gives as 3, is index 2; March is
  // index 2 of the months.
  settings.ShortDayNames[2] = "Di";
  settings.LongMonthNames[2] = "März";
  const TDateTime value = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  // c writes the short date with '/' turned into the date separator, then the long time.
  EXPECT_EQ(FormatDateTime("c", value, settings), "05.03.2024 14:07:09");
  EXPECT_EQ(FormatDateTime("ddd d. mmmm", value, settings), "Di 5. März");
  EXPECT_EQ(FormatDateTime("c", value), "3/5/2024 14:07:09");
}

// By default the process uses FormatSettings itself; null restores it, and a record already handed
// out stays alive through its shared pointer.
TEST(RegionalSettings, InjectedForTheProcessAndRestoredWithNull) {
  EXPECT_EQ(RegionalSettings().get(), &FormatSettings);
  auto german = std::make_shared<TFormatSettings>(FormatSettings);
  german->DecimalSeparator = ',';
  SetRegionalSettings(german);
  const std::shared_ptr<const TFormatSettings> held = RegionalSettings();
  SetRegionalSettings(nullptr);
  EXPECT_EQ(held->DecimalSeparator, ',');  // a record handed out stays valid
  EXPECT_EQ(RegionalSettings().get(), &FormatSettings);
}

}  // namespace
}  // namespace korvella
