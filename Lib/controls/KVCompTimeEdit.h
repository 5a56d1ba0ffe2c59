// The duration edit: keeps a number of minutes and reads and shows it as minutes ("45m", "45"), hours ("2h",
// "1:30", "1.5h"), working days ("1.5d") or working weeks ("2w"), with HoursPerDay hours in a day and DaysPerWeek
// days in a week. Numbers are written and read with "." whatever the process's locale.
//
// A value posted back as the edit showed it keeps the minutes exactly (a day or week form with two decimals would
// otherwise drift); fractions of a minute round to the nearest minute. A value that is no duration leaves the
// minutes as they were and raises, so that submit processing reports it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Lib/controls/KVCompEdit.h"

namespace korvella {

// How Minutes is shown when it is set from code.
KV_ENUM(TKVTimeDisplayFormat, dfAuto, dfMinutes, dfHours, dfDays, dfWeeks)

// The text of ADuration minutes in AFormat ("0" for none); dfAuto takes weeks, days, hours or minutes by size.
std::string FormatDuration(int AMinutes, TKVTimeDisplayFormat AFormat, int AHoursPerDay, int ADaysPerWeek);
// The minutes AText stands for (blanks around it ignored); none when it is no duration or out of range.
std::optional<int> ParseDuration(std::string_view AText, int AHoursPerDay, int ADaysPerWeek);

class TKVTimeEdit : public TKVCustomEdit {
 public:
  KV_CLASS(TKVTimeEdit, TKVCustomEdit)
  int GetMinutes() const noexcept { return FMinutes; }
  // Stores the minutes and shows them formatted.
  void SetMinutes(int AValue);
  int GetHoursPerDay() const noexcept { return FHoursPerDay; }
  int GetDaysPerWeek() const noexcept { return FDaysPerWeek; }
  TKVTimeDisplayFormat GetDisplayFormat() const noexcept { return FDisplayFormat; }
  // Each shows the minutes anew with the new setting. A day or week of less than one hour or day raises
  // EKVException.
  void SetHoursPerDay(int AValue);
  void SetDaysPerWeek(int AValue);
  void SetDisplayFormat(TKVTimeDisplayFormat AValue);

  // The minutes formatted as DisplayFormat says.
  std::string GetFormattedText() const;
  // The edit takes the posted text as typed; the minutes follow it. Raises EKVException (the message of an
  // incorrect format with the friendly name) for a text that is no duration; the minutes stay.
  void SetValue(const std::string& AValue) override;
  // The browser checks the format before a submit (while the edit is visible); then the edit's rendering.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Minutes, GetMinutes, SetMinutes)
  KV_PUBLISHED_PROP(HoursPerDay, GetHoursPerDay, SetHoursPerDay)
  KV_PUBLISHED_PROP(DaysPerWeek, GetDaysPerWeek, SetDaysPerWeek)
  KV_PUBLISHED_PROP(DisplayFormat, GetDisplayFormat, SetDisplayFormat)

 protected:
  // No minutes ("0"), 8 hours a day, 5 days a week, automatic format.
  void InitControl() override;

 private:
  void ShowMinutes() { SetText(GetFormattedText()); }

  int FMinutes = 0;
  int FHoursPerDay = 8;
  int FDaysPerWeek = 5;
  TKVTimeDisplayFormat FDisplayFormat = dfAuto;
};

}  // namespace korvella
