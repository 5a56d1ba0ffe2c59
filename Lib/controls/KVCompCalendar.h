// The calendar: one month as a table of day cells under a title row with links to the previous and next month. A
// click on a day selects it and raises OnDateChange. The cells are filled when a month is loaded (a new StartDate,
// a move to another month); rendering only writes them out. Day and month names come from the server's locale,
// captured when the calendar is made; "today" is the run-time clock's (injectable for tests).
//
// Information lines (OnGetDateInformation) and the captions are written as markup: the application escapes what it
// takes from outside.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "Lib/controls/KVExtCtrlsImage.h"
#include "Lib/controls/KVGrids.h"
#include "Lib/core/KVFileReference.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVCalendar;
class TKVLocaleNames;

KV_ENUM(TKVCalendarWeekStarts, wsMonday, wsTuesday, wsWednesday, wsThursday, wsFriday, wsSaturday, wsSunday)

using TKVCalendarDateChange = TLazyFunction<void(TDateTime ADate)>;
using TKVCalendarDateInformation = TLazyFunction<void(TDateTime ADate, TStrings* VInformation)>;
using TKVCalendarDayNames = TLazyFunction<void(std::string& Sunday, std::string& Monday, std::string& Tuesday,
                                               std::string& Wednesday, std::string& Thursday, std::string& Friday,
                                               std::string& Saturday)>;
using TKVCalendarMonthName = TLazyFunction<void(int MonthNumber, std::string& MonthName)>;

// A day (or title) cell: a date, an image and the day's information lines.
class TKVCalendarCell : public TKVGridCell {
 public:
  KV_CLASS(TKVCalendarCell, TKVGridCell)
  TKVCalendarCell();
  // The picture shown in the cell (none while its file reference is empty), written by an image control of the
  // cell's own.
  TKVImageFile* Image() const noexcept { return FImage.get(); }
  // 0: no date.
  TDateTime CellDate = 0;
  TStringList* DateInformation() const noexcept { return const_cast<TStringList*>(&FDateInformation); }
  void SetDateInformation(const TStrings* AValue) { FDateInformation.Assign(AValue); }

  // The cell's image (followed by a BR when there is text) and its text, as HTML.
  std::string RenderContents(TKVCompContext* AContext);
  TOwned<TKVHTMLTag> RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* AContext,
                                const std::string& AText) override;

 private:
  TStringList FDateInformation;
  TOwned<TKVImageFile> FImage;
};

class TKVCalendarCells : public TKVGridCells {
 public:
  KV_CLASS(TKVCalendarCells, TKVGridCells)
  TKVCalendarCells() = default;
  explicit TKVCalendarCells(TPersistent* AOwner) : TKVGridCells(AOwner, &TKVCalendarCell::StaticClass()) {}
};

class TKVCalendar : public TKVCustomGrid, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCalendar, TKVCustomGrid)
  static constexpr int RowCount = 8;
  static constexpr int ColumnCount = 7;

  TKVColor CalendarColor = TKVColor{0xDCDCDC};
  TKVColor AlternateCalendarColor = TKVColor{0xFAE6E6};
  TKVColor CalendarHeaderColor = TKVColor{0xDEC4B0};
  bool CheckerBoard = false;
  bool UseLongDayNames = false;
  TKVCalendarWeekStarts WeekStarts = wsMonday;
  bool DisplayYear = true;
  std::string CaptionToday;
  std::string CaptionPrevious;
  std::string CaptionNext;
  TKVCalendarDateChange OnDateChange;
  TKVCalendarDateInformation OnGetDateInformation;
  TKVCalendarDayNames OnGetDayNames;
  TKVCalendarMonthName OnGetMonthName;

  TKVFileReference* CurrentDayImage() const noexcept { return const_cast<TKVFileReference*>(&FCurrentDayImage); }
  TKVFileReference* PreviousMonthImage() const noexcept { return const_cast<TKVFileReference*>(&FPreviousMonthImage); }
  TKVFileReference* NextMonthImage() const noexcept { return const_cast<TKVFileReference*>(&FNextMonthImage); }
  // The class of every day and title cell (the calendar's own, in place of the control's).
  const std::string& GetCss() const noexcept { return FCss; }
  void SetCss(const std::string& AValue) { FCss = AValue; }
  TKVFont* CalendarFont() const noexcept { return FCalendarFont.get(); }
  TKVFont* CalendarHeaderFont() const noexcept { return FCalendarHeaderFont.get(); }

  TDateTime StartDate() const noexcept { return FStartDate; }
  // Shows the month of AValue; the selected date becomes today in the current month, else the month's first day.
  void SetStartDate(TDateTime AValue);
  TDateTime SelectedDate() const noexcept { return FSelectedDate; }
  // Stores a changed date and raises OnDateChange.
  void SetSelectedDate(TDateTime AValue);
  int ShownYear() const noexcept { return FYear; }
  int ShownMonth() const noexcept { return FMonth; }

  // EKVException RSIndexOutOfBounds outside the 8 x 7 matrix.
  bool CellExists(int ARow, int AColumn) const;
  TKVCalendarCell* GetCell(int ARow, int AColumn);
  bool IsValidCell(const TKVGridCell* /*ACell*/) const override { return false; }

  virtual void DoCellClick(int ARow, int AColumn);
  virtual void DoGetDateInformation(TStrings* AInformation, TDateTime ADate);
  virtual void LoadMonth();
  virtual void GoPreviousMonth();
  virtual void GoNextMonth();
  // The name of AWeekday, 0 = Monday ... 6 = Sunday.
  virtual std::string GetDayName(int AWeekday) const;
  virtual void DoGetDayNames();

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The calendar's TABLE (the same in a page and in an update), added to ATag.
  void RenderInnerHTML(TKVHTMLTag* ATag, TKVCompContext* AContext) override;
  // "row_column" of a cell the page offered as a link: moves the month or selects the day; anything else is
  // ignored.
  void Submit(const std::string& AParam) override;

  KV_PUBLISHED_READONLY(CurrentDayImage, CurrentDayImage)
  KV_PUBLISHED_READONLY(PreviousMonthImage, PreviousMonthImage)
  KV_PUBLISHED_READONLY(NextMonthImage, NextMonthImage)
  KV_PUBLISHED_PROP(Css, GetCss, SetCss)
  KV_PUBLISHED_VAR(CalendarColor)
  KV_PUBLISHED_VAR(AlternateCalendarColor)
  KV_PUBLISHED_VAR(CalendarHeaderColor)
  KV_PUBLISHED_READONLY(CalendarFont, CalendarFont)
  KV_PUBLISHED_READONLY(CalendarHeaderFont, CalendarHeaderFont)
  KV_PUBLISHED_VAR(CheckerBoard)
  KV_PUBLISHED_DATETIME(SelectedDate, SelectedDate, SetSelectedDate)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_DATETIME(StartDate, StartDate, SetStartDate)
  KV_PUBLISHED_VAR(UseLongDayNames)
  KV_PUBLISHED_VAR(WeekStarts)
  KV_PUBLISHED_VAR(OnDateChange)
  KV_PUBLISHED_VAR(OnGetDateInformation)
  KV_PUBLISHED_VAR(OnGetDayNames)
  KV_PUBLISHED_VAR(OnGetMonthName)
  KV_PUBLISHED_VAR(DisplayYear)
  KV_PUBLISHED_VAR(CaptionToday)
  KV_PUBLISHED_VAR(CaptionPrevious)
  KV_PUBLISHED_VAR(CaptionNext)

 protected:
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void InitDesignTime() override;
  void Dispose(bool Freeing) override;
  void RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) override;

 private:
  void ResetDayCell(TKVCalendarCell* ACell, bool AAlternate);
  std::string MonthTitle() const;
  // A submit link around the cell's contents, as the cell's text.
  TOwned<TKVHTMLTag> LinkedCell(int ARow, int AColumn, TKVCompContext* AContext);

  std::unique_ptr<TKVCalendarCells> FCells;
  std::array<std::array<TKVCalendarCell*, ColumnCount>, RowCount> FMatrix{};
  TKVFileReference FCurrentDayImage;
  TKVFileReference FPreviousMonthImage;
  TKVFileReference FNextMonthImage;
  std::unique_ptr<TKVFont> FCalendarFont;
  std::unique_ptr<TKVFont> FCalendarHeaderFont;
  std::string FCss;
  TDateTime FStartDate = 0;
  TDateTime FSelectedDate = 0;
  int FYear = 0;
  int FMonth = 0;
  bool FLoaded = false;
  std::array<std::string, 7> FDayNames;  // Sunday first
  std::shared_ptr<const TKVLocaleNames> FLocale;
};

// The day and month names of a locale, read once through the C library's thread-safe per-locale calls.
class TKVLocaleNames {
 public:
  // The server's default locale (its environment), or the C locale when that cannot be opened.
  static std::shared_ptr<const TKVLocaleNames> Default();
  // A named locale ("de_DE.UTF-8"); the C locale when it is not installed.
  static std::shared_ptr<const TKVLocaleNames> Named(const std::string& ALocale);

  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
  std::array<std::string, 12> LongMonthNames;
};

}  // namespace korvella
