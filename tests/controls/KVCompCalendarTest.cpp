// The calendar: where the days of a month fall, "today" from the clock, moving between months, its markup, the
// locale's names and what a forged post can do.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Lib/controls/KVCompCalendar.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// Sets the clock for the lifetime of the guard.
class TClockGuard {
 public:
  // Every read of the clock while the guard lives gets ANow, captured by value, so "today" stays
  // fixed whatever the real time is.
  explicit TClockGuard(TDateTime ANow) {
    SetClock([ANow] { return ANow; });
  }
  // When the guard ends, SetClock gets an empty function, so the fixed instant does not reach code
  // that runs after the test.
  ~TClockGuard() { SetClock({}); }
  // Copying is barred because each copy's destructor would pass SetClock an empty function again,
  // ending the fixed time while the first guard still lives.
  TClockGuard(const TClockGuard&) = delete;
  TClockGuard& operator=(const TClockGuard&) = delete;
};

// The six week rows as text: a day number per column, "." where no day falls.
std::vector<std::string> Weeks(TKVCalendar* ACalendar) {
  std::vector<std::string> weeks;
  // Rows 2 to 7 are the six week rows. As the other tests read the grid, row 0 holds the month
  // links and the title, and row 1 holds the day names.
  for (int row = 2; row < 8; ++row) {
    std::string week;
    for (int column = 0; column < 7; ++column) {
      const TKVCalendarCell* cell = ACalendar->GetCell(row, column);
      int year = 0, month = 0, day = 0;
      // A CellDate of 0 marks a cell where no day of the shown month falls. Such a cell is not
      // decoded and prints as ".".
      if (cell->CellDate != 0) DecodeDate(cell->CellDate, year, month, day);
      // Columns are joined by single spaces. With weeks from Monday, June 2025 yields ". . . . . .
      // 1" for its first row.
      week += (column > 0 ? " " : "") + (cell->CellDate == 0 ? std::string(".") : std::to_string(day));
    }
    weeks.push_back(week);
  }
  return weeks;
}

// One month to lay out. What labels the case in failure messages, and Weeks holds the six expected
// rows in the form Weeks() returns.
struct TMonthCase {
  const char* What;
  int Year;
  int Month;
  TKVCalendarWeekStarts WeekStarts;
  std::vector<std::string> Weeks;
};

TEST(KVCompCalendarTest, PlacesTheDaysOfAMonthUnderTheirWeekdays) {
  // The clock sits in December 2026, so today falls outside every month below except the last.
  // There it changes a cell's caption but not its date, which is all Weeks reads.
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  // In the first two cases, 1 June 2025 is a Sunday. With weeks from Monday it takes the last
  // column and the 30th spills into a sixth row. With weeks from Sunday it takes the first column
  // and the sixth row stays empty.
  const TMonthCase cases[] = {
      {"a month starting on a Sunday, weeks from Monday", 2025, 6, wsMonday,
       {". . . . . . 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22", "23 24 25 26 27 28 29",
        "30 . . . . . ."}},
      {"the same month, weeks from Sunday", 2025, 6, wsSunday,
       {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28", "29 30 . . . . .",
        ". . . . . . ."}},
      {"31 days from a Saturday: day 31 alone in the last row", 2025, 3, wsMonday,
       {". . . . . 1 2", "3 4 5 6 7 8 9", "10 11 12 13 14 15 16", "17 18 19 20 21 22 23", "24 25 26 27 28 29 30",
        "31 . . . . . ."}},
      {"a leap February", 2024, 2, wsMonday,
       {". . . 1 2 3 4", "5 6 7 8 9 10 11", "12 13 14 15 16 17 18", "19 20 21 22 23 24 25", "26 27 28 29 . . .",
        ". . . . . . ."}},
      {"a February of a common year starting on Monday", 2021, 2, wsMonday,
       {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28", ". . . . . . .",
        ". . . . . . ."}},
      {"weeks from Wednesday: a month starting on Tuesday", 2026, 12, wsWednesday,
       {". . . . . . 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22", "23 24 25 26 27 28 29",
        "30 31 . . . . ."}},
  };
  // Each case gets a fresh page, so no week start or month carries over to the next case.
  for (const TMonthCase& c : cases) {
    TControlsPage p;
    auto* calendar = p.Add<TKVCalendar>("Calendar1");
    // The week start is set before the date, so the month is laid out from this first weekday.
    calendar->WeekStarts = c.WeekStarts;
    // Any day of the month shows the whole month. The 10th is passed so the layout does not depend
    // on the date being the 1st.
    calendar->SetStartDate(EncodeDate(c.Year, c.Month, 10));
    EXPECT_EQ(Weeks(calendar), c.Weeks) << c.What;
  }
}

TEST(KVCompCalendarTest, TodayComesFromTheClockAndIsSelectedInTheCurrentMonth) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  TControlsPage p;
  auto* calendar = p.Add<TKVCalendar>("Calendar1");
  // The 3rd lies in the clock's month, December 2026, so the selection moves to the clock's day
  // instead of the date passed.
  calendar->SetStartDate(EncodeDate(2026, 12, 3));
  EXPECT_EQ(calendar->SelectedDate(), EncodeDate(2026, 12, 14)) << "the current month selects today";
  // With weeks from Monday, 1 December 2026 is a Tuesday in column 1 of row 2, so the 14th opens
  // row 4.
  const TKVCalendarCell* today = calendar->GetCell(4, 0);  // Monday the 14th
  EXPECT_EQ(today->Text, "Today<BR>14");
  EXPECT_EQ(calendar->GetCell(4, 1)->Text, "15");
  // In a month other than the clock's, the day passed is not kept either: the 20th gives way to
  // the 1st.
  calendar->SetStartDate(EncodeDate(2027, 1, 20));
  EXPECT_EQ(calendar->SelectedDate(), EncodeDate(2027, 1, 1)) << "another month selects its first day";
  // The picture is set while January shows. Going back to December brings today's cell back so it
  // renders with the picture.
  calendar->CurrentDayImage()->SetURL("/img/today.gif");
  calendar->SetStartDate(EncodeDate(2026, 12, 1));
  // Rendered without a context, only the cell's contents come back.
  const std::string html = calendar->GetCell(4, 0)->RenderContents(nullptr);
  EXPECT_EQ(html, R"(<img src="/img/today.gif" border="0"><br>14)") << "a picture takes the caption's place";
}

TEST(KVCompCalendarTest, TheMonthLinksShowTheirPicturesThroughTheCellsImageControl) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  struct TPictureCase {
    const char* What;
    const char* Previous;
    const char* Next;
    int Column;
    std::string Contents;
  };
  // In the second case the quote becomes &quot; and each & becomes &amp; inside src. In the third
  // case only the previous month has a picture, so column 6 still shows its caption.
  const TPictureCase cases[] = {
      {"the previous month's picture alone", "/img/prev.gif", "", 0, R"(<img src="/img/prev.gif" border="0">)"},
      {"the next month's, its address escaped", "", "/img/next\".gif?a=1&b=2", 6,
       R"(<img src="/img/next&quot;.gif?a=1&amp;b=2" border="0">)"},
      {"without a picture the caption", "/img/prev.gif", "", 6, "Next"},
  };
  for (const TPictureCase& c : cases) {
    TControlsPage p;
    auto* calendar = p.Add<TKVCalendar>("Calendar1");
    calendar->PreviousMonthImage()->SetURL(c.Previous);
    calendar->NextMonthImage()->SetURL(c.Next);
    // November 2026 is shown. The clock's month is December, so only the month links matter here.
    calendar->SetStartDate(EncodeDate(2026, 11, 1));
    // Row 0, column 0 holds the previous-month link and column 6 holds the next-month link.
    TKVCalendarCell* cell = calendar->GetCell(0, c.Column);
    EXPECT_EQ(cell->RenderContents(nullptr), c.Contents) << c.What;
    // UseSize stays off, so the rendered img carries no width or height.
    EXPECT_FALSE(cell->Image()->GetUseSize()) << c.What << ": the picture keeps its own size";
    const std::string page = p.Html(calendar);
    // The contents must end right where the month link closes, so the picture or the caption sits
    // inside the link.
    EXPECT_NE(page.find(c.Contents + "</a>"), std::string::npos) << c.What << ": inside the month link\n" << page;
  }
}

TEST(KVCompCalendarTest, MovesBetweenMonthsAcrossYearsAndSelectsClickedDays) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  TControlsPage p;
  auto* calendar = p.Add<TKVCalendar>("Calendar1");
  std::vector<TDateTime> changes;
  // Records each date the calendar reports, in order.
  calendar->OnDateChange = [&](TDateTime ADate) { changes.push_back(ADate); };
  calendar->SetStartDate(EncodeDate(2026, 1, 5));
  // "0_0" names row 0, column 0, the previous-month link. From January 2026 it crosses the year
  // into December 2025.
  SubmitInterface(calendar)->Submit("0_0");
  EXPECT_EQ(calendar->ShownYear(), 2025);
  EXPECT_EQ(calendar->ShownMonth(), 12);
  EXPECT_EQ(calendar->GetCell(0, 1)->Text, "December 2025");
  // Two next-month clicks move December 2025 to January 2026, then to February 2026.
  SubmitInterface(calendar)->Submit("0_6");
  SubmitInterface(calendar)->Submit("0_6");
  EXPECT_EQ(calendar->ShownMonth(), 2);
  EXPECT_EQ(calendar->GetCell(0, 1)->Text, "February 2026");
  // Any dates reported by the moves are dropped, so only the day click is counted.
  changes.clear();
  // With weeks from Monday, Sunday the 1st is the last column of the first week row.
  SubmitInterface(calendar)->Submit("2_6");  // Sunday 1 February 2026
  EXPECT_EQ(changes, std::vector<TDateTime>{EncodeDate(2026, 2, 1)});
  SubmitInterface(calendar)->Submit("2_6");
  EXPECT_EQ(changes.size(), 1U) << "a click on the selected day changes nothing";
}

TEST(KVCompCalendarTest, OnlyTheLinksThePageOffersTakeAClick) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  // Each post names a place where the page offers no link: the empty cells of row 2, the day names
  // in row 1, the title at 0_1, a row or column past the grid, a negative or non-numeric row, a
  // post with no separator, an empty post, and row 7 column 6, which is empty because the 30th
  // stands alone in column 0.
  const std::string posts[] = {"2_0", "1_3", "0_1", "8_0", "0_7", "-1_0", "x_1", "2", "", "7_6"};
  for (const std::string& post : posts) {
    // A fresh calendar per post, so one refused post cannot shift the month for the next.
    TControlsPage p;
    auto* calendar = p.Add<TKVCalendar>("Calendar1");
    calendar->SetStartDate(EncodeDate(2025, 6, 10));  // the 1st is a Sunday: row 2 holds only it
    int changes = 0;
    calendar->OnDateChange = [&](TDateTime) { ++changes; };
    SubmitInterface(calendar)->Submit(post);
    // Neither a date change nor a month move happens: the shown month stays June.
    EXPECT_EQ(changes, 0) << post;
    EXPECT_EQ(calendar->ShownMonth(), 6) << post;
  }
}

TEST(KVCompCalendarTest, NamesComeFromTheLocaleAndTheEvents) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  TControlsPage p;
  auto* calendar = p.Add<TKVCalendar>("Calendar1");
  // The event overrides the month's name. With DisplayYear off, the title is "M11" alone.
  calendar->OnGetMonthName = [](int AMonth, std::string& AName) { AName = "M" + std::to_string(AMonth); };
  // Only Sunday's name is replaced. The other six references are left as the event received them.
  calendar->OnGetDayNames = [](std::string& ASunday, std::string&, std::string&, std::string&, std::string&,
                               std::string&, std::string&) { ASunday = "Sun!"; };
  // Lines added for a date follow the day number after "<BR>" and go in as markup.
  calendar->OnGetDateInformation = [](TDateTime ADate, TStrings* AInformation) {
    if (ADate == EncodeDate(2026, 11, 3)) AInformation->Add("<b>Review</b>");
  };
  calendar->DisplayYear = false;
  calendar->SetStartDate(EncodeDate(2026, 11, 2));
  EXPECT_EQ(calendar->GetCell(0, 1)->Text, "M11");
  // Row 1 holds the day names. With weeks from Monday, Sunday is column 6.
  EXPECT_EQ(calendar->GetCell(1, 6)->Text, "Sun!");
  // 1 November 2026 is a Sunday in the last column of row 2, so the 3rd is column 1 of row 3.
  EXPECT_EQ(calendar->GetCell(3, 1)->Text, "3<BR><b>Review</b>");

  // The name tables are 0-based: Sunday comes first among the days and January first among the
  // months.
  const auto names = TKVLocaleNames::Named("C");
  EXPECT_EQ(names->ShortDayNames[0], "Sun");
  EXPECT_EQ(names->LongDayNames[1], "Monday");
  EXPECT_EQ(names->LongMonthNames[11], "December");
  // An unknown locale still yields names, here the English January.
  EXPECT_EQ(TKVLocaleNames::Named("no_such_locale.UTF-8")->LongMonthNames[0], "January");
  std::vector<std::thread> readers;
  // Each thread writes only its own slot, so the threads share nothing but the locale lookup.
  std::vector<std::string> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i)
    readers.emplace_back([&seen, i] { seen[i] = TKVLocaleNames::Named("C")->LongDayNames[3]; });
  for (std::thread& reader : readers) reader.join();
  // Index 3 is Wednesday because the days start with Sunday.
  EXPECT_EQ(seen, std::vector<std::string>(8, "Wednesday"));
}

TEST(KVCompCalendarTest, RendersTheTitleRowTheDayNamesAndTheDayLinks) {
  const TClockGuard clock(EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));
  TControlsPage p;
  auto* calendar = p.Add<TKVCalendar>("Calendar1");
  // The class goes onto each cell, as the expected pieces show.
  calendar->SetCss("cal");
  calendar->SetStartDate(EncodeDate(2025, 6, 10));
  const std::string page = p.Html(calendar);
  // The table's id is TBL followed by the uppercased name. The title sits in a nested table
  // spanning seven columns. Each link submits its row_column, such as 0_6 for Next and 2_6 for 1
  // June 2025. Day-name cells and day cells carry their own height and colour.
  const std::string expected[] = {
      R"(<table id="TBLCALENDAR1" cellpadding="0" cellspacing="0" width="300">)",
      R"(<tr><td colspan="7"><table width="100%" cellpadding="0" cellspacing="0">)",
      R"(<td valign="middle" align="left" NOWRAP class="cal"><a href="#" onclick="return SubmitClickConfirm('CALENDAR1','0_0', true, '');">Previous</a></td>)",
      R"(<td valign="middle" align="center" NOWRAP class="cal">June 2025</td>)",
      R"(onclick="return SubmitClickConfirm('CALENDAR1','0_6', true, '');">Next</a></td>)",
      R"(<td valign="middle" align="center" NOWRAP width="15%" height="20%" bgcolor="#B0C4DE" class="cal">)",
      R"(<td valign="middle" align="center" NOWRAP height="10%" bgcolor="#DCDCDC" class="cal"><a href="#" onclick="return SubmitClickConfirm('CALENDAR1','2_6', true, '');">1</a></td>)",
  };
  // Pieces are looked for anywhere in the page, so markup may change between them.
  for (const std::string& piece : expected) EXPECT_NE(page.find(piece), std::string::npos) << piece << "\nin\n" << page;

  // The update replaces the inside of the element the page gave the control with the same table.
  const std::string update = p.Async(calendar);
  // The table starts at its id, after whatever the page puts around the control.
  const std::size_t table = page.find("<table id=\"TBLCALENDAR1\"");
  // rfind takes the last closing tag, which skips the nested title table's own end. 8 is the
  // length of "</table>", so the slice keeps the closing tag.
  const std::string pageTable = page.substr(table, page.rfind("</table>") + 8 - table);
  // The update must carry exactly the page's table inside a CDATA section.
  EXPECT_NE(update.find("<![CDATA[" + pageTable + "]]>"), std::string::npos) << update;
}

}  // namespace
}  // namespace korvella::test
