// RFC 1123 dates for HTTP headers and cookies.
#include "platform/web/HTTPDate.h"

#include <array>

namespace korvella {

namespace {

// HTTP dates are English whatever the locale.
constexpr std::array<const char*, 7> DayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// AValue (0 or more) as exactly ADigits decimal digits, with leading zeros.
void AppendDigits(std::string& AText, int AValue, int ADigits) {
  char Digits[4];
  for (int At = ADigits - 1; At >= 0; --At, AValue /= 10) Digits[At] = static_cast<char>('0' + AValue % 10);
  AText.append(Digits, static_cast<std::size_t>(ADigits));
}

}  // namespace

std::string FormatHTTPDate(TDateTime Value) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  DecodeDateTime(Value, Year, Month, Day, Hour, Min, Sec, MSec);
  // Written digit by digit: every reply's cookies and dates come through here, and a formatted print costs more
  // than the rest of the header together.
  std::string Text;
  Text.reserve(29);
  Text += DayNames[DayOfWeek(EncodeDate(Year, Month, Day)) - 1];
  Text += ", ";
  AppendDigits(Text, Day, 2);
  Text += ' ';
  Text += MonthNames[Month - 1];
  Text += ' ';
  AppendDigits(Text, Year, 4);
  Text += ' ';
  AppendDigits(Text, Hour, 2);
  Text += ':';
  AppendDigits(Text, Min, 2);
  Text += ':';
  AppendDigits(Text, Sec, 2);
  Text += " GMT";
  return Text;
}

}  // namespace korvella
