// Dates and times of the run-time layer: TDateTime (days since 1899-12-30, the fraction being the time of day),
// encoding and decoding, arithmetic, the injectable clocks (the wall clock that names moments, the steady clock that
// measures durations), and locale-free formatting with English names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvella {

// Whole days since 1899-12-30; the fraction is the time of day. For negative values the integer part is the day
// and the fraction still runs forward from midnight: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerHour = 60;
inline constexpr int SecsPerMin = 60;
inline constexpr int MSecsPerSec = 1000;
inline constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
inline constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
inline constexpr std::int64_t MSecsPerDay = std::int64_t{SecsPerDay} * MSecsPerSec;
// 1970-01-01 as a TDateTime.
inline constexpr double UnixDateDelta = 25569.0;

// Regional text settings: names, separators and the default date and time forms. There is no locale: the
// routines without a settings argument use FormatSettings, the fixed English record below.
struct TFormatSettings {
  char DateSeparator;
  char TimeSeparator;
  const char* ShortDateFormat;
  const char* LongDateFormat;
  const char* ShortTimeFormat;
  const char* LongTimeFormat;
  const char* TimeAMString;
  const char* TimePMString;
  const char* ShortMonthNames[12];
  const char* LongMonthNames[12];
  const char* ShortDayNames[7];  // Sunday first
  const char* LongDayNames[7];
  char DecimalSeparator;
  char ThousandSeparator;
};
extern const TFormatSettings FormatSettings;

// The server's regional settings, injectable like the clock: one record for the whole process, FormatSettings
// until a program or a test sets another. RegionalSettings() hands out the record current at the call, which stays
// valid for as long as the caller holds it, whatever is set later. Safe to use from any thread.
std::shared_ptr<const TFormatSettings> RegionalSettings();
// Null restores FormatSettings.
void SetRegionalSettings(std::shared_ptr<const TFormatSettings> Settings);

// --- Encoding and decoding -------------------------------------------------------------------------------------
bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
bool IsValidDate(int Year, int Month, int Day);
bool IsValidTime(int Hour, int Min, int Sec, int MSec);

// Invalid parts raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec, TDateTime& Value);

// Decoding rounds to the millisecond first, so 23:59:59.9996 decodes as the next day's midnight.
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec);

int DayOfWeek(TDateTime Date);  // 1 = Sunday .. 7 = Saturday
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);

// --- Arithmetic ------------------------------------------------------------------------------------------------
TDateTime IncDay(TDateTime Value, int Number = 1);
TDateTime IncHour(TDateTime Value, std::int64_t Number = 1);
TDateTime IncMinute(TDateTime Value, std::int64_t Number = 1);
TDateTime IncSecond(TDateTime Value, std::int64_t Number = 1);
TDateTime IncMilliSecond(TDateTime Value, std::int64_t Number = 1);
// Whole units between two moments, always >= 0.
std::int64_t HoursBetween(TDateTime Now, TDateTime Then);
std::int64_t MinutesBetween(TDateTime Now, TDateTime Then);
std::int64_t SecondsBetween(TDateTime Now, TDateTime Then);
std::int64_t MilliSecondsBetween(TDateTime Now, TDateTime Then);
int DaysBetween(TDateTime Now, TDateTime Then);

// --- Clock -----------------------------------------------------------------------------------------------------
// Now() reads this clock; an empty function restores the system clock (local time). Safe to use from any thread.
using TClockFunc = std::function<TDateTime()>;
void SetClock(TClockFunc Clock);
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();  // the clock converted to universal time

// --- Steady clock -----------------------------------------------------------------------------------------------
// Durations (time-outs, idle times, rate windows, lock-outs) are measured on this clock: it only runs forward, and
// neither a change of the wall clock (an NTP step, an operator's correction) nor of its zone (summer time) moves it.
// The wall clock above only names moments for people. SteadyNow reads std::chrono::steady_clock unless a test
// injected another; an empty function restores it. Safe to use from any thread.
using TSteadyClock = std::chrono::steady_clock;
using TSteadyTime = TSteadyClock::time_point;
using TSteadyClockFunc = std::function<TSteadyTime()>;
void SetSteadyClock(TSteadyClockFunc Clock);
TSteadyTime SteadyNow();
// Conversions through the C library's time zone (TZ).
TDateTime LocalTimeToUTC(TDateTime Value);
// What the C library took from the TZ setting when it last read it (tzset reads it, and so do the calls that run
// tzset): the zone's names, its standard offset and whether it keeps summer time. Comparing them is cheap, where
// reading TZ walks the whole environment: what keeps a local time's result must compare these to see a new zone.
struct TZoneStamp {
  const char* StandardName = nullptr;
  const char* SummerName = nullptr;
  long Offset = 0;
  int Summer = 0;
  friend bool operator==(const TZoneStamp&, const TZoneStamp&) = default;
};
TZoneStamp CurrentZoneStamp() noexcept;
// LocalTimeToUTC that reports whether the C library could place the time in the zone (Result unchanged if not).
bool TryLocalTimeToUTC(TDateTime Value, TDateTime& Result);
TDateTime UTCToLocalTime(TDateTime Value);

// Seconds since 1970-01-01 (both sides universal time).
std::int64_t DateTimeToUnix(TDateTime Value);
TDateTime UnixToDateTime(std::int64_t Value);

// --- Text ------------------------------------------------------------------------------------------------------
// Specifiers: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm,
// "/" and ":" separators, '...' and "..." literals; "m" right after "h" or "hh" means minutes.
std::string FormatDateTime(std::string_view Fmt, TDateTime Value);
// The same with the names, separators and default forms of Settings.
std::string FormatDateTime(std::string_view Fmt, TDateTime Value, const TFormatSettings& Settings);
std::string DateTimeToStr(TDateTime Value);
std::string DateToStr(TDateTime Value);
std::string TimeToStr(TDateTime Value);
// Reads "m/d/yyyy[ h:nn[:ss[.zzz]] [AM|PM]]". Failure raises EConvertError "'S' is not a valid date and time".
TDateTime StrToDateTime(std::string_view S);
bool TryStrToDateTime(std::string_view S, TDateTime& Value);

}  // namespace korvella
