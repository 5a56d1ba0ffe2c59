// The duration edit (see KVCompTimeEdit.h).
#include "Lib/controls/KVCompTimeEdit.h"

#include <cmath>
#include <limits>

#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr int kMinutesPerHour = 60;
constexpr std::string_view kNoDuration = "0";
constexpr std::string_view kHoursSeparator = ":";

// Unit of the number in a posted text.
enum class TUnit { Minutes, Hours, Days, Weeks };

// The unit a posted text names by its last character; a ":" makes it hours whatever follows.
TUnit UnitOf(std::string_view AText) {
  // A colon forces hours, so "1:30" and "1:30h" are both read as hours and minutes.
  if (AText.find(':') != std::string_view::npos) return TUnit::Hours;
  // The caller guarantees AText is non-empty, so back() is valid.
  switch (AText.back()) {
    case 'w':
    case 'W':
      return TUnit::Weeks;
    case 'd':
    case 'D':
      return TUnit::Days;
    case 'h':
    case 'H':
      return TUnit::Hours;
    default:
      return TUnit::Minutes;
  }
}

bool IsUnitLetter(char AChar) {
  switch (AChar) {
    case 'd': case 'D': case 'h': case 'H': case 'm': case 'M': case 'w': case 'W':
      return true;
    default:
      return false;
  }
}

// An optional sign and decimal digits, nothing else.
std::optional<double> WholeNumber(std::string_view AText) {
  // Skips one leading sign. A text that is only a sign, or empty, has no digits and gives none.
  std::size_t at = AText.empty() || (AText[0] != '-' && AText[0] != '+') ? 0 : 1;
  if (at == AText.size()) return std::nullopt;
  double value = 0;
  for (; at < AText.size(); ++at) {
    if (AText[at] < '0' || AText[at] > '9') return std::nullopt;
    // Digits accumulate as a double. For example, "-12" gives 12, which is negated below.
    value = value * 10 + (AText[at] - '0');
  }
  return AText[0] == '-' ? -value : value;
}

// A decimal number with "." as its decimal separator (the platform's conversion is locale-free).
std::optional<double> DecimalNumber(std::string_view AText) {
  double value = 0;
  // Rejects text the conversion refuses, as well as infinities and NaN.
  if (!TryStrToFloat(AText, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The nearest whole minute, when it is an Integer.
std::optional<int> WholeMinutes(double AMinutes) {
  if (!std::isfinite(AMinutes)) return std::nullopt;
  const double rounded = std::round(AMinutes);
  // The rounded value must fit an int. For example, 89.6 becomes 90; a value beyond the int range
  // gives none.
  if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(rounded);
}

std::string Hours(int AMinutes) {
  const int rest = AMinutes % kMinutesPerHour;
  // Pads minutes below 10 with a zero. For example, 65 gives "1:05" and 90 gives "1:30".
  return Format(rest < 10 ? "%d:0%d" : "%d:%d", AMinutes / kMinutesPerHour, rest);
}

}  // namespace

std::string FormatDuration(int AMinutes, TKVTimeDisplayFormat AFormat, int AHoursPerDay, int ADaysPerWeek) {
  if (AMinutes == 0) return std::string(kNoDuration);
  // Minutes in a working day and week. With 8 hours and 5 days, a day is 480 and a week is 2400.
  const double day = static_cast<double>(AHoursPerDay) * kMinutesPerHour;
  const double week = day * ADaysPerWeek;
  if (AFormat == dfAuto)
    AFormat = AMinutes >= week ? dfWeeks : AMinutes >= day ? dfDays : AMinutes > 59 ? dfHours : dfMinutes;
  switch (AFormat) {
    case dfWeeks:
      return Format("%2fw", AMinutes / week);
    case dfDays:
      return Format("%2fd", AMinutes / day);
    case dfHours:
      return Hours(AMinutes);
    default:
      return Format("%dm", AMinutes);
  }
}

std::optional<int> ParseDuration(std::string_view AText, int AHoursPerDay, int ADaysPerWeek) {
  const std::string trimmed = Trim(AText);
  std::string_view text = trimmed;
  if (text.empty()) return std::nullopt;
  const TUnit unit = UnitOf(text);
  // The unit letter is dropped after the unit is found. For example, "1.5d" leaves "1.5" with the
  // unit Days.
  if (IsUnitLetter(text.back())) text.remove_suffix(1);
  const std::size_t colon = text.find(kHoursSeparator);
  if (colon != std::string_view::npos) {
    // Hours before the colon must be a whole number, while minutes after it may be a decimal. For
    // example, "1:30" gives 60 + 30 = 90.
    const std::optional<double> hours = WholeNumber(text.substr(0, colon));
    const std::optional<double> minutes = DecimalNumber(text.substr(colon + 1));
    if (!hours || !minutes) return std::nullopt;
    return WholeMinutes(*hours * kMinutesPerHour + *minutes);
  }
  // Hours without a decimal point must be whole. For example, "2h" gives 120, while "1.5h" is read
  // as a decimal and gives 90.
  const bool wholeHours = unit == TUnit::Hours && text.find('.') == std::string_view::npos;
  const std::optional<double> number = wholeHours ? WholeNumber(text) : DecimalNumber(text);
  if (!number) return std::nullopt;
  switch (unit) {
    case TUnit::Weeks:
      return WholeMinutes(static_cast<double>(ADaysPerWeek) * *number * AHoursPerDay * kMinutesPerHour);
    case TUnit::Days:
      // For example, "1.5d" with 8 hours a day gives 8 × 1.5 × 60 = 720 minutes.
      return WholeMinutes(static_cast<double>(AHoursPerDay) * *number * kMinutesPerHour);
    case TUnit::Hours:
      return WholeMinutes(*number * kMinutesPerHour);
    default:
      return WholeMinutes(*number);
  }
}

// ---- TKVTimeEdit ------------------------------------------------------------------------------------------------------

void TKVTimeEdit::InitControl() {
  inherited::InitControl();
  FHoursPerDay = 8;
  FDaysPerWeek = 5;
  FDisplayFormat = dfAuto;
  // Goes through SetMinutes so that the text shows "0" from the start.
  SetMinutes(0);
}

void TKVTimeEdit::SetMinutes(int AValue) {
  FMinutes = AValue;
  ShowMinutes();
}

void TKVTimeEdit::SetHoursPerDay(int AValue) {
  // A value below 1 is refused before anything is stored, so the old setting stays.
  if (AValue < 1) throw EKVException("HoursPerDay must be at least 1");
  FHoursPerDay = AValue;
  ShowMinutes();
}

void TKVTimeEdit::SetDaysPerWeek(int AValue) {
  if (AValue < 1) throw EKVException("DaysPerWeek must be at least 1");
  FDaysPerWeek = AValue;
  ShowMinutes();
}

void TKVTimeEdit::SetDisplayFormat(TKVTimeDisplayFormat AValue) {
  FDisplayFormat = AValue;
  ShowMinutes();
}

std::string TKVTimeEdit::GetFormattedText() const {
  return FormatDuration(FMinutes, FDisplayFormat, FHoursPerDay, FDaysPerWeek);
}

void TKVTimeEdit::SetValue(const std::string& AValue) {
  // Ignored entirely when the edit takes no posted values.
  if (!TakesPostedValues()) return;
  inherited::SetValue(AValue);
  // Shown as the edit showed it: the minutes it stands for are exactly those held.
  if (AValue == GetFormattedText()) return;
  const std::optional<int> minutes = ParseDuration(AValue, FHoursPerDay, FDaysPerWeek);
  // A negative duration is refused here as the page's own check refuses it.
  if (!minutes || *minutes < 0) throw EKVException(Format(RSInvalidTimeEditFormat, GetFriendlyName()));
  // Minutes change only after a successful parse, so a refused text leaves the minutes as they
  // were.
  FMinutes = *minutes;
}

TOwned<TKVHTMLTag> TKVTimeEdit::RenderHTML(TKVCompContext* AContext) {
  // The browser check is registered only for a visible edit and a known context; its message is
  // the same one SetValue raises.
  if (AContext != nullptr && get_Visible())
    AContext->AddValidation("!ValidateTimeEdit(\"" + get_HTMLName() + "\")",
                            TextToJSStringLiteral(Format(RSInvalidTimeEditFormat, GetFriendlyName())));
  return inherited::RenderHTML(AContext);
}

}  // namespace korvella
