// The dispatcher's date helpers: the local time-zone bias and the internet date text of replies.
#include <cerrno>
#include <ctime>
#include <system_error>

#include "Lib/server/KVServer.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kInternetDateFormat = "%s, %d %s %d %s %s";
constexpr std::string_view kInternetTimeFormat = "hh:nn:ss";
constexpr std::string_view kZoneGMT = "GMT";
constexpr std::string_view kZoneLocal = "+0000";  // " %0.2d%0.2d" of a zero offset, its blank made a "+"
constexpr std::string_view kInvalidTimeZone = "Invalid time zone";
constexpr std::string_view kUnexpectedTimeZone = "Invalid Time zone";

constexpr std::string_view kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string SystemErrorText(int ACode) { return std::system_category().message(ACode); }

// The universal time of a local time, with the zone's offset at that moment (daylight saving included).
TDateTime LocalToUniversal(TDateTime AValue) {
  const std::time_t probe = std::time(nullptr);
  std::tm zone{};
  if (localtime_r(&probe, &zone) == nullptr) throw EKVException(std::string(kInvalidTimeZone));
  TDateTime result = AValue;
  if (!TryLocalTimeToUTC(AValue, result)) throw EKVException(std::string(kUnexpectedTimeZone));
  return result;
}

}  // namespace

double TKVServer::TimeZoneBias() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) throw EKVException(SystemErrorText(errno));
  const double biasMinutes = -static_cast<double>(local.tm_gmtoff) / SecsPerMin;
  return biasMinutes / MinsPerDay;
}

std::string TKVServer::DateTimeToInternetStr(TDateTime AValue, bool AGMT) {
  const TDateTime value = AGMT ? LocalToUniversal(AValue) : AValue;
  int year, month, day;
  DecodeDate(value, year, month, day);
  return Format(kInternetDateFormat, std::string(kShortDayNames[DayOfWeek(value) - 1]), day,
                std::string(kShortMonthNames[month - 1]), year, FormatDateTime(kInternetTimeFormat, value),
                std::string(AGMT ? kZoneGMT : kZoneLocal));
}

}  // namespace korvella
