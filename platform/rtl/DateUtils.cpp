// Dates and times of the run-time layer (see DateUtils.h).
//
// Arithmetic goes through a continuous time line in milliseconds (TLinear) because the TDateTime encoding is not
// continuous below zero: -1.25 is 06:00 on day -1, which lies after -1.0 although it is numerically smaller.
#include "platform/rtl/DateUtils.h"

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace korvella {

const TFormatSettings FormatSettings = {
    '/',
    ':',
    "m/d/yyyy",
    "dddd, mmmm d, yyyy",
    "h:nn",
    "hh:nn:ss",
    "AM",
    "PM",
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    '.',
    ',',
};

namespace {

constexpr const char* kInvalidDateEncode = "Invalid argument to date encode";
constexpr const char* kInvalidTimeEncode = "Invalid argument to time encode";
constexpr double kMSecsPerDay = static_cast<double>(MSecsPerDay);

// Days from 1970-01-01 to a proleptic Gregorian date (valid for any year).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& Year, int& Month, int& Day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(era * 400 + yoe + (Month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
const std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// A TDateTime as whole days and milliseconds of the day, rounded to the millisecond.
struct TDayTime {
  std::int64_t Day = 0;
  std::int64_t MSec = 0;  // 0 .. MSecsPerDay-1
};

// Beyond about 2.7 million years the day count would not fit the calendar arithmetic; such values (and NaN)
// decode as day 0 instead of overflowing.
constexpr double kMaxDays = 1e9;

TDayTime Split(TDateTime Value) {
  TDayTime r;
  if (!(std::fabs(Value) <= kMaxDays)) return r;
  const double day = std::trunc(Value);
  r.Day = static_cast<std::int64_t>(day);
  r.MSec = std::llround(std::fabs(Value - day) * kMSecsPerDay);
  if (r.MSec >= MSecsPerDay) {  // rounding reached the next midnight, which lies forward in time
    r.MSec -= MSecsPerDay;
    ++r.Day;
  }
  return r;
}

// Milliseconds since 1899-12-30 00:00 on a continuous line (fractions of a millisecond kept).
double ToLinear(TDateTime Value) {
  const double day = std::trunc(Value);
  return day * kMSecsPerDay + std::fabs(Value - day) * kMSecsPerDay;
}

TDateTime FromLinear(double MSecs) {
  const double day = std::floor(MSecs / kMSecsPerDay);
  const double time = (MSecs - day * kMSecsPerDay) / kMSecsPerDay;
  return day >= 0 ? day + time : day - time;
}

TDateTime Combine(TDateTime Date, TDateTime Time) { return Date >= 0 ? Date + Time : Date - Time; }

std::int64_t MilliSecondSpan(TDateTime A, TDateTime B) { return std::llround(std::fabs(ToLinear(A) - ToLinear(B))); }

// The injected clock; empty means the system clock.
std::mutex GClockLock;
TClockFunc GClock;
// The injected regional settings; null means FormatSettings.
std::mutex GRegionalLock;
std::shared_ptr<const TFormatSettings> GRegional;

TDateTime FromTm(const std::tm& t, int MSec) {
  TDateTime v = 0;
  if (!TryEncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59),
                         MSec, v))
    return 0;
  return v;
}

// The local time of Secs. The C library turns a time into local time under a process-wide lock, and every reply
// asks for the time: each thread keeps the last second it turned, with the zone the C library turned it in. As the
// C library's own localtime_r, it takes up a changed TZ setting once tzset has read it (a zone read anew shows in the
// stamp; the library reads the setting itself before the first time is turned).
const std::tm& LocalTm(std::time_t Secs) {
  struct TLastSecond {
    std::time_t Secs = 0;
    bool Valid = false;
    TZoneStamp Zone;
    std::tm Tm{};
  };
  thread_local TLastSecond Last;
  if (Last.Valid && Secs == Last.Secs && CurrentZoneStamp() == Last.Zone) return Last.Tm;
  Last.Valid = false;  // until every field below is set again
  localtime_r(&Secs, &Last.Tm);
  Last.Secs = Secs;
  Last.Zone = CurrentZoneStamp();
  Last.Valid = true;
  return Last.Tm;
}

// Universal time needs no calendar: the day and the millisecond of the day follow from the seconds since 1970, and
// are encoded as EncodeDate and EncodeTime encode the date and time gmtime_r gives for them (a time_t counts no leap
// second). Every reply's cookies ask for it.
TDateTime UniversalTime(std::time_t Secs, int MSec) {
  const std::int64_t days = Secs >= 0 ? Secs / SecsPerDay : (Secs - (SecsPerDay - 1)) / SecsPerDay;
  const std::int64_t secOfDay = Secs - days * SecsPerDay;
  const TDateTime date = static_cast<double>(days + static_cast<std::int64_t>(UnixDateDelta));
  const TDateTime time = static_cast<double>(secOfDay * MSecsPerSec + MSec) / kMSecsPerDay;
  return Combine(date, time);
}

TDateTime SystemClock(bool Utc) {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int msec = static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000);
  if (!Utc) return FromTm(LocalTm(secs), msec);
  return UniversalTime(secs, msec);
}

}  // namespace

TZoneStamp CurrentZoneStamp() noexcept { return {tzname[0], tzname[1], timezone, daylight}; }

// ---------------------------------------------------------------------------------------------------------------
// Encoding and decoding

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInAMonth(int Year, int Month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month - 1];
}

bool IsValidDate(int Year, int Month, int Day) {
  return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInAMonth(Year, Month);
}

bool IsValidTime(int Hour, int Min, int Sec, int MSec) {
  return Hour >= 0 && Hour < HoursPerDay && Min >= 0 && Min < MinsPerHour && Sec >= 0 && Sec < SecsPerMin &&
         MSec >= 0 && MSec < MSecsPerSec;
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  if (!IsValidDate(Year, Month, Day)) return false;
  Date = static_cast<double>(DaysFromCivil(Year, Month, Day) - kEpochDays);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (!IsValidTime(Hour, Min, Sec, MSec)) return false;
  const std::int64_t ms = ((std::int64_t{Hour} * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec;
  Time = static_cast<double>(ms) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime d = 0;
  if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError(kInvalidDateEncode);
  return d;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime t = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError(kInvalidTimeEncode);
  return t;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec, TDateTime& Value) {
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Min, Sec, MSec, t)) return false;
  Value = Combine(d, t);
  return true;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  return Combine(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day) {
  CivilFromDays(Split(Date).Day + kEpochDays, Year, Month, Day);
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec) {
  std::int64_t ms = Split(Time).MSec;
  MSec = static_cast<int>(ms % MSecsPerSec);
  ms /= MSecsPerSec;
  Sec = static_cast<int>(ms % SecsPerMin);
  ms /= SecsPerMin;
  Min = static_cast<int>(ms % MinsPerHour);
  Hour = static_cast<int>(ms / MinsPerHour);
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec) {
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime Date) {
  // Day 0 (1899-12-30) was a Saturday.
  const std::int64_t day = Split(Date).Day;
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime Value) { return static_cast<double>(Split(Value).Day); }

TDateTime TimeOf(TDateTime Value) { return static_cast<double>(Split(Value).MSec) / kMSecsPerDay; }

// ---------------------------------------------------------------------------------------------------------------
// Arithmetic

TDateTime IncMilliSecond(TDateTime Value, std::int64_t Number) {
  return FromLinear(ToLinear(Value) + static_cast<double>(Number));
}
TDateTime IncSecond(TDateTime Value, std::int64_t Number) { return IncMilliSecond(Value, Number * MSecsPerSec); }
TDateTime IncMinute(TDateTime Value, std::int64_t Number) { return IncSecond(Value, Number * SecsPerMin); }
TDateTime IncHour(TDateTime Value, std::int64_t Number) { return IncMinute(Value, Number * MinsPerHour); }
TDateTime IncDay(TDateTime Value, int Number) { return IncHour(Value, std::int64_t{Number} * HoursPerDay); }

std::int64_t MilliSecondsBetween(TDateTime Now, TDateTime Then) { return MilliSecondSpan(Now, Then); }
std::int64_t SecondsBetween(TDateTime Now, TDateTime Then) { return MilliSecondSpan(Now, Then) / MSecsPerSec; }
std::int64_t MinutesBetween(TDateTime Now, TDateTime Then) { return SecondsBetween(Now, Then) / SecsPerMin; }
std::int64_t HoursBetween(TDateTime Now, TDateTime Then) { return MinutesBetween(Now, Then) / MinsPerHour; }
int DaysBetween(TDateTime Now, TDateTime Then) { return static_cast<int>(HoursBetween(Now, Then) / HoursPerDay); }

// ---------------------------------------------------------------------------------------------------------------
// Clock

void SetClock(TClockFunc Clock) {
  std::lock_guard<std::mutex> guard(GClockLock);
  GClock = std::move(Clock);
}

namespace {
TClockFunc CurrentClock() {
  std::lock_guard<std::mutex> guard(GClockLock);
  return GClock;
}
}  // namespace

TDateTime Now() {
  const TClockFunc clock = CurrentClock();  // called outside the lock: the clock may itself take locks
  return clock ? clock() : SystemClock(false);
}

TDateTime Date() { return DateOf(Now()); }

namespace {
// The injected steady clock; the flag spares every reading the lock while none is.
std::mutex GSteadyClockLock;
TSteadyClockFunc GSteadyClock;
std::atomic<bool> GSteadyClockInjected{false};
}  // namespace

void SetSteadyClock(TSteadyClockFunc Clock) {
  std::lock_guard<std::mutex> guard(GSteadyClockLock);
  GSteadyClockInjected.store(static_cast<bool>(Clock), std::memory_order_release);
  GSteadyClock = std::move(Clock);
}

TSteadyTime SteadyNow() {
  if (!GSteadyClockInjected.load(std::memory_order_acquire)) return TSteadyClock::now();
  TSteadyClockFunc clock;
  {
    std::lock_guard<std::mutex> guard(GSteadyClockLock);
    clock = GSteadyClock;
  }
  return clock ? clock() : TSteadyClock::now();  // called outside the lock: the clock may itself take locks
}

// ---------------------------------------------------------------------------------------------------------------
// Regional settings

std::shared_ptr<const TFormatSettings> RegionalSettings() {
  std::lock_guard<std::mutex> guard(GRegionalLock);
  if (GRegional) return GRegional;
  // The fixed record lives as long as the program: a holder that owns nothing.
  return std::shared_ptr<const TFormatSettings>(std::shared_ptr<const TFormatSettings>(), &FormatSettings);
}

void SetRegionalSettings(std::shared_ptr<const TFormatSettings> Settings) {
  std::lock_guard<std::mutex> guard(GRegionalLock);
  GRegional = std::move(Settings);
}
TDateTime Time() { return TimeOf(Now()); }

TDateTime NowUTC() {
  const TClockFunc clock = CurrentClock();
  return clock ? LocalTimeToUTC(clock()) : SystemClock(true);
}

std::int64_t DateTimeToUnix(TDateTime Value) {
  return std::llround(ToLinear(Value) / MSecsPerSec) - static_cast<std::int64_t>(UnixDateDelta) * SecsPerDay;
}

TDateTime UnixToDateTime(std::int64_t Value) {
  return FromLinear((static_cast<double>(Value) + UnixDateDelta * SecsPerDay) * MSecsPerSec);
}

bool TryLocalTimeToUTC(TDateTime Value, TDateTime& Result) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;  // let the C library decide from the zone's rules
  errno = 0;
  const std::time_t secs = std::mktime(&t);
  if (secs == static_cast<std::time_t>(-1) && errno != 0) return false;
  Result = IncMilliSecond(UnixToDateTime(static_cast<std::int64_t>(secs)), ms);
  return true;
}

TDateTime LocalTimeToUTC(TDateTime Value) {
  TDateTime result = Value;
  TryLocalTimeToUTC(Value, result);
  return result;
}

TDateTime UTCToLocalTime(TDateTime Value) {
  const TDayTime split = Split(Value);
  const std::time_t secs = static_cast<std::time_t>(DateTimeToUnix(Value));
  std::tm t{};
  localtime_r(&secs, &t);
  return FromTm(t, static_cast<int>(split.MSec % MSecsPerSec));
}

// ---------------------------------------------------------------------------------------------------------------
// Text

namespace {

constexpr int kMaxFormatDepth = 3;  // "c", "ddddd" and "t" expand to other formats, never deeper than this

std::string Number(int Value, int Digits) {
  std::string s = std::to_string(Value);
  if (static_cast<int>(s.size()) < Digits) s.insert(0, Digits - s.size(), '0');
  return s;
}

bool StartsTextAt(std::string_view S, size_t i, std::string_view Word) {
  if (S.size() - i < Word.size()) return false;
  for (size_t k = 0; k < Word.size(); ++k)
    if ((S[i + k] | 0x20) != (Word[k] | 0x20)) return false;
  return true;
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

class TDateFormatter {
 public:
  TDateFormatter(TDateTime Value, const TFormatSettings& Settings) : FSettings(Settings) {
    DecodeDateTime(Value, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
    FDayOfWeek = DayOfWeek(Value);
  }

  std::string Run(std::string_view Fmt) {
    Append(Fmt, 0);
    return std::move(FOut);
  }

 private:
  // Whether an "h" at i should count hours 1-12: an am/pm marker follows before the next "h" (outside quotes).
  static bool TwelveHourAhead(std::string_view Fmt, size_t i) {
    char quote = 0;
    for (; i < Fmt.size(); ++i) {
      const char c = Fmt[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == 'a' || c == 'A') {
        return StartsTextAt(Fmt, i, "am/pm") || StartsTextAt(Fmt, i, "a/p") || StartsTextAt(Fmt, i, "ampm");
      } else if (c == 'h' || c == 'H') {
        return false;
      }
    }
    return false;
  }

  void Append(std::string_view Fmt, int Depth) {
    if (Depth > kMaxFormatDepth) return;
    char lastToken = 0;
    size_t i = 0;
    while (i < Fmt.size()) {
      const char c = Fmt[i];
      const char token = UpperLetter(c);
      size_t count = 1;
      while (i + count < Fmt.size() && UpperLetter(Fmt[i + count]) == token) ++count;
      switch (token) {
        case 'Y':
          FOut += count <= 2 ? Number(FYear % 100, 2) : Number(FYear, 4);
          break;
        case 'M':
          if (lastToken == 'H' && count <= 2)
            FOut += Number(FMin, static_cast<int>(count));
          else if (count <= 2)
            FOut += Number(FMonth, static_cast<int>(count));
          else
            FOut += (count == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames)[FMonth - 1];
          break;
        case 'D':
          if (count <= 2)
            FOut += Number(FDay, static_cast<int>(count));
          else if (count <= 4)
            FOut += (count == 3 ? FSettings.ShortDayNames : FSettings.LongDayNames)[FDayOfWeek - 1];
          else
            Append(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, Depth + 1);
          break;
        case 'H': {
          int h = FHour;
          if (TwelveHourAhead(Fmt, i + count)) h = h == 0 ? 12 : h > 12 ? h - 12 : h;
          FOut += Number(h, count >= 2 ? 2 : 1);
          break;
        }
        case 'N':
          FOut += Number(FMin, count >= 2 ? 2 : 1);
          break;
        case 'S':
          FOut += Number(FSec, count >= 2 ? 2 : 1);
          break;
        case 'Z':
          FOut += Number(FMSec, count >= 3 ? 3 : static_cast<int>(count));
          break;
        case 'T':
          Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Depth + 1);
          break;
        case 'C':
          count = 1;
          Append(FSettings.ShortDateFormat, Depth + 1);
          if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
            FOut += ' ';
            Append(FSettings.LongTimeFormat, Depth + 1);
          }
          break;
        case 'A':
          count = AmPm(Fmt, i);
          break;
        case '/':
          count = 1;
          FOut += FSettings.DateSeparator;
          break;
        case ':':
          count = 1;
          FOut += FSettings.TimeSeparator;
          break;
        case '\'':
        case '"': {
          const size_t close = Fmt.find(c, i + 1);
          const size_t end = close == std::string_view::npos ? Fmt.size() : close;
          FOut.append(Fmt.substr(i + 1, end - i - 1));
          count = end - i + (close == std::string_view::npos ? 0 : 1);
          break;
        }
        default:
          count = 1;
          FOut += c;
          break;
      }
      if (token >= 'A' && token <= 'Z') lastToken = token;
      i += count;
    }
  }

  // Writes the am/pm marker at i and returns its length; a lone "a" is copied as text.
  size_t AmPm(std::string_view Fmt, size_t i) {
    const bool pm = FHour >= 12;
    if (StartsTextAt(Fmt, i, "am/pm")) {
      FOut.append(Fmt.substr(pm ? i + 3 : i, 2));  // keeps the case the format was written in
      return 5;
    }
    if (StartsTextAt(Fmt, i, "a/p")) {
      FOut += Fmt[pm ? i + 2 : i];
      return 3;
    }
    if (StartsTextAt(Fmt, i, "ampm")) {
      FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
      return 4;
    }
    FOut += Fmt[i];
    return 1;
  }

  const TFormatSettings& FSettings;
  int FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0, FDayOfWeek = 1;
  std::string FOut;
};

// Reads an unsigned number of at most MaxDigits digits at S[i].
bool ReadNumber(std::string_view S, size_t& i, int MaxDigits, int& Value) {
  const size_t start = i;
  Value = 0;
  while (i < S.size() && S[i] >= '0' && S[i] <= '9' && static_cast<int>(i - start) < MaxDigits)
    Value = Value * 10 + (S[i++] - '0');
  return i > start;
}

bool Expect(std::string_view S, size_t& i, char C) {
  if (i >= S.size() || S[i] != C) return false;
  ++i;
  return true;
}

void SkipBlanks(std::string_view S, size_t& i) {
  while (i < S.size() && S[i] == ' ') ++i;
}

}  // namespace

std::string FormatDateTime(std::string_view Fmt, TDateTime Value) {
  return TDateFormatter(Value, FormatSettings).Run(Fmt);
}

std::string FormatDateTime(std::string_view Fmt, TDateTime Value, const TFormatSettings& Settings) {
  return TDateFormatter(Value, Settings).Run(Fmt);
}
std::string DateTimeToStr(TDateTime Value) { return FormatDateTime("c", Value); }
std::string DateToStr(TDateTime Value) { return FormatDateTime(FormatSettings.ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatDateTime(FormatSettings.LongTimeFormat, Value); }

bool TryStrToDateTime(std::string_view S, TDateTime& Value) {
  size_t i = 0;
  SkipBlanks(S, i);
  int month = 0, day = 0, year = 0;
  if (!ReadNumber(S, i, 2, month) || !Expect(S, i, FormatSettings.DateSeparator) || !ReadNumber(S, i, 2, day) ||
      !Expect(S, i, FormatSettings.DateSeparator) || !ReadNumber(S, i, 4, year))
    return false;
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return false;
  SkipBlanks(S, i);
  int hour = 0, min = 0, sec = 0, msec = 0;
  if (i < S.size()) {
    if (!ReadNumber(S, i, 2, hour) || !Expect(S, i, FormatSettings.TimeSeparator) || !ReadNumber(S, i, 2, min))
      return false;
    if (Expect(S, i, FormatSettings.TimeSeparator) && !ReadNumber(S, i, 2, sec)) return false;
    if (Expect(S, i, '.') && !ReadNumber(S, i, 3, msec)) return false;
    SkipBlanks(S, i);
    const bool am = StartsTextAt(S, i, FormatSettings.TimeAMString);
    const bool pm = StartsTextAt(S, i, FormatSettings.TimePMString);
    if (am || pm) {
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + (pm ? 12 : 0);
      i += std::strlen(pm ? FormatSettings.TimePMString : FormatSettings.TimeAMString);
      SkipBlanks(S, i);
    }
    if (i != S.size()) return false;
  }
  TDateTime time = 0;
  if (!TryEncodeTime(hour, min, sec, msec, time)) return false;
  Value = Combine(date, time);
  return true;
}

TDateTime StrToDateTime(std::string_view S) {
  TDateTime v = 0;
  if (!TryStrToDateTime(S, v)) throw EConvertError("'" + std::string(S) + "' is not a valid date and time");
  return v;
}

}  // namespace korvella
