// RFC 1123 dates for HTTP headers and cookies.
#include "platform/web/HTTPDate.h"

#include <array>
#include <cstdio>

namespace korvella {

namespace {

// HTTP dates are English whatever the locale.
constexpr std::array<const char*, 7> DayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string FormatHTTPDate(TDateTime Value) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  DecodeDateTime(Value, Year, Month, Day, Hour, Min, Sec, MSec);
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", DayNames[DayOfWeek(EncodeDate(Year, Month, Day)) - 1], Day,
                MonthNames[Month - 1], Year, Hour, Min, Sec);
  return Buffer;
}

}  // namespace korvella
