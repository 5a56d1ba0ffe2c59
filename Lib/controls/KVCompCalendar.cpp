// The calendar (see KVCompCalendar.h).
#include "Lib/controls/KVCompCalendar.h"

#include <langinfo.h>
#include <locale.h>

#include <utility>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The grid layout: row 0 holds the previous-month link in column 0, the month title in column 1
// and the next-month link in column 6. Row 1 holds the day names, and the weeks start at row 2.
constexpr int kTitleRow = 0;
constexpr int kDayNameRow = 1;
constexpr int kFirstWeekRow = 2;
constexpr int kPreviousColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kNextColumn = 6;
constexpr int kWidth = 300;
constexpr int kHeight = 150;

// langinfo's day items begin with Sunday (ABDAY_1 and DAY_1), so the name arrays read from them
// are Sunday-first.
constexpr nl_item kShortDays[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
constexpr nl_item kLongDays[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
constexpr nl_item kLongMonths[] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6, MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};

// A locale of the C library, freed with the holder.
struct TLocaleDeleter {
  // Frees the locale handle when the TLocale holder goes out of scope.
  void operator()(locale_t ALocale) const noexcept { freelocale(ALocale); }
};
using TLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleDeleter>;

TLocale OpenLocale(const char* AName) {
  // Only the time and character-type categories are needed to read day and month names.
  locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, AName, static_cast<locale_t>(nullptr));
  // An unknown locale name falls back to the "C" locale, which then supplies the names.
  if (locale == static_cast<locale_t>(nullptr))
    locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  return TLocale(locale);
}

// Each call reads a new set of names; callers share the result through the returned pointer.
std::shared_ptr<const TKVLocaleNames> ReadNames(const char* AName) {
  auto names = std::make_shared<TKVLocaleNames>();
  const TLocale locale = OpenLocale(AName);
  // nl_langinfo_l reads the given locale only, whatever another thread sets; its text is copied at once.
  for (std::size_t i = 0; i < 7; ++i) {
    // nl_langinfo_l's text belongs to the locale, so it is copied into the strings before the
    // locale is freed at the end of this function.
    names->ShortDayNames[i] = nl_langinfo_l(kShortDays[i], locale.get());
    names->LongDayNames[i] = nl_langinfo_l(kLongDays[i], locale.get());
  }
  // The loop counts, 7 and 12, match the sizes of the item arrays above.
  for (std::size_t i = 0; i < 12; ++i) names->LongMonthNames[i] = nl_langinfo_l(kLongMonths[i], locale.get());
  return names;
}

// Monday = 0 ... Sunday = 6.
int MondayWeekday(TDateTime ADate) { return (DayOfWeek(ADate) + 5) % 7; }

}  // namespace

// ---- TKVLocaleNames -------------------------------------------------------------------------------------------------

std::shared_ptr<const TKVLocaleNames> TKVLocaleNames::Default() { return ReadNames(""); }

// Unknown names fall back as described in OpenLocale.
std::shared_ptr<const TKVLocaleNames> TKVLocaleNames::Named(const std::string& ALocale) {
  return ReadNames(ALocale.c_str());
}

// ---- TKVCalendarCell ------------------------------------------------------------------------------------------------

TKVCalendarCell::TKVCalendarCell() : FImage(TComponent::Create<TKVImageFile>(nullptr)) {}

// The image is drawn at its natural size, above the text. The text is added as it stands, so the
// "<BR>" lines that LoadMonth puts in it stay markup.
std::string TKVCalendarCell::RenderContents(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> holder = TKVHTMLTag::Create("");
  holder->SetPreformatted(true);
  if (!FImage->GetImageFile()->Location().empty()) {
    FImage->SetUseSize(false);
    holder->GetContents().AddTagAsObject(FImage->RenderHTML(AContext));
    // A line break separates the image from the text only when there is text.
    if (!Text.empty()) holder->GetContents().AddTag("BR");
  }
  holder->Contents().AddText(Text);
  return holder->Render();
}

TOwned<TKVHTMLTag> TKVCalendarCell::RenderSelf(TKVCustomGrid* AGrid, int ARow, int AColumn, TKVCompContext* /*AContext*/,
                                               const std::string& AText) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(Header ? "TH" : "TD");
  // An invisible cell becomes a plain TD holding a non-breaking space, even in a header row, so
  // the table keeps its shape.
  if (!Visible) {
    if (Header) tag->SetTag("TD");
    tag->Contents().AddText("&nbsp;");
    return tag;
  }
  SetGrid(AGrid);
  auto* calendar = ObjectAs<TKVCalendar>(AGrid);
  // The calendar's DoRenderCell runs before any attribute is written, so whatever it changes on
  // the cell shows in this render.
  if (calendar != nullptr) calendar->DoRenderCell(this, ARow, AColumn);
  AddAlignmentLines(tag.get());
  AddSizeAndColorLines(tag.get());
  const std::string css = calendar != nullptr ? calendar->GetCss() : std::string();
  if (!css.empty()) tag->Add("CLASS=" + css);
  // Text passed in (the link built by LinkedCell) replaces the cell's own text.
  AddContent(tag.get(), AText.empty() ? Text : AText, !css.empty());
  return tag;
}

// ---- TKVCalendar ----------------------------------------------------------------------------------------------------

TKVCalendar::TKVDefaultSize TKVCalendar::DefaultSize() const { return {kWidth, kHeight}; }

void TKVCalendar::InitControl() {
  inherited::InitControl();
  FLocale = TKVLocaleNames::Default();
  FCells = std::make_unique<TKVCalendarCells>(this);
  FCalendarFont = std::make_unique<TKVFont>();
  FCalendarHeaderFont = std::make_unique<TKVFont>();
  CaptionToday = RSToday;
  CaptionPrevious = RSPrevious;
  CaptionNext = RSNext;
  // Now includes the time of day. FSelectedDate keeps only the date part, while FStartDate keeps
  // the full value.
  FStartDate = Now();
  int day = 0;
  DecodeDate(FStartDate, FYear, FMonth, day);
  FSelectedDate = DateOf(FStartDate);
}

void TKVCalendar::InitDesignTime() {
  inherited::InitDesignTime();
  // FLoaded is still false here, so this call passes SetStartDate's early return even though the
  // date is unchanged.
  SetStartDate(FStartDate);
}

void TKVCalendar::Dispose(bool Freeing) {
  // The cells are destroyed through their collection first, then the matrix is cleared so that it
  // holds no pointers to freed cells.
  if (FCells) {
    FCells->Destroy();
    FCells.reset();
  }
  FMatrix = {};
  FCalendarFont.reset();
  FCalendarHeaderFont.reset();
  inherited::Dispose(Freeing);
}

bool TKVCalendar::CellExists(int ARow, int AColumn) const {
  // An index outside the grid throws instead of reading past FMatrix.
  if (ARow < 0 || AColumn < 0 || ARow >= RowCount || AColumn >= ColumnCount) throw EKVException(RSIndexOutOfBounds);
  return FMatrix[ARow][AColumn] != nullptr;
}

TKVCalendarCell* TKVCalendar::GetCell(int ARow, int AColumn) {
  if (CellExists(ARow, AColumn)) return FMatrix[ARow][AColumn];
  // Cells are created on first use. A new cell takes the control's font.
  auto* cell = static_cast<TKVCalendarCell*>(FCells->Add());
  FMatrix[ARow][AColumn] = cell;
  cell->Font()->Assign(get_WebFont());
  return cell;
}

void TKVCalendar::SetStartDate(TDateTime AValue) {
  // An unchanged date is skipped only once a month has been loaded, so the first call always
  // loads.
  if (AValue == FStartDate && FLoaded) return;
  FStartDate = AValue;
  // Zeroing the selection first makes the SetSelectedDate call below see a change, so OnDateChange
  // fires even when the new date equals the old selection.
  FSelectedDate = 0;
  int day = 0;
  DecodeDate(AValue, FYear, FMonth, day);
  int year = 0;
  int month = 0;
  const TDateTime today = DateOf(Now());
  DecodeDate(today, year, month, day);
  // In today's month the selection is today; in any other month it is the first day. For example,
  // a start date in March of another year selects 1 March of that year.
  SetSelectedDate(year == FYear && month == FMonth ? today : EncodeDate(FYear, FMonth, 1));
  // At design time no month is loaded; RenderInnerHTML loads one when it finds FLoaded false.
  if (!ComponentState().Contains(csDesigning)) LoadMonth();
}

void TKVCalendar::SetSelectedDate(TDateTime AValue) {
  // Setting the same date raises no OnDateChange.
  if (AValue == FSelectedDate) return;
  FSelectedDate = AValue;
  if (OnDateChange) OnDateChange(AValue);
}

void TKVCalendar::DoGetDayNames() {
  // A copy is taken, so OnGetDayNames can rename days without changing the shared locale names.
  FDayNames = UseLongDayNames ? FLocale->LongDayNames : FLocale->ShortDayNames;
  if (OnGetDayNames)
    OnGetDayNames(FDayNames[0], FDayNames[1], FDayNames[2], FDayNames[3], FDayNames[4], FDayNames[5], FDayNames[6]);
}

// AWeekday counts from Monday = 0, while FDayNames starts at Sunday. So Monday 0 reads index 1,
// and Sunday 6 reads (6 + 1) % 7 = 0.
std::string TKVCalendar::GetDayName(int AWeekday) const { return FDayNames.at(static_cast<std::size_t>((AWeekday + 1) % 7)); }

void TKVCalendar::DoGetDateInformation(TStrings* AInformation, TDateTime ADate) {
  if (OnGetDateInformation) OnGetDateInformation(ADate, AInformation);
}

// Cells are reused from month to month, so each value LoadMonth may have set on a day cell is
// cleared here.
void TKVCalendar::ResetDayCell(TKVCalendarCell* ACell, bool AAlternate) {
  ACell->Alignment = taCenter;
  ACell->VAlign = vaMiddle;
  ACell->Text.clear();
  ACell->SetHeight("10%");
  ACell->BGColor = AAlternate ? AlternateCalendarColor : CalendarColor;
  ACell->SetFont(FCalendarFont.get());
  ACell->Clickable = false;
  ACell->Image()->GetImageFile()->SetFilename("");
  ACell->Image()->GetImageFile()->SetURL("");
  ACell->CellDate = 0;
  ACell->DateInformation()->Clear();
}

std::string TKVCalendar::MonthTitle() const {
  // FMonth runs 1 to 12 and the names are indexed 0 to 11.
  std::string name = FLocale->LongMonthNames.at(static_cast<std::size_t>(FMonth - 1));
  if (OnGetMonthName) OnGetMonthName(FMonth, name);
  if (!DisplayYear) return name;
  // The year is padded to four digits; for example, 987 becomes "0987".
  return Format("%s %s", {name, Format("%.4d", {FYear})});
}

void TKVCalendar::LoadMonth() {
  // FLoaded is set before loading, so a SetStartDate call from an OnDateChange or name handler
  // cannot return early and skip work.
  FLoaded = true;
  DoGetDayNames();
  for (int column = 0; column < ColumnCount; ++column) {
    TKVCalendarCell* cell = GetCell(kDayNameRow, column);
    // Column 0 shows the day WeekStarts names, counted from Monday = 0, and the following columns
    // continue round the week.
    cell->Text = GetDayName((static_cast<int>(WeekStarts) + column) % 7);
    cell->Alignment = taCenter;
    cell->SetHeight("20%");
    cell->VAlign = vaMiddle;
    // The two outer columns are a little wider: 15 + 5 × 14 + 15 = 100 percent.
    cell->SetWidth(column == 0 || column == 6 ? "15%" : "14%");
  }
  // A set image replaces the caption of a month link; otherwise the caption is the link's text.
  const auto navigation = [this](int AColumn, TAlignment AAlignment, const TKVFileReference& AImage,
                                 const std::string& ACaption) {
    TKVCalendarCell* cell = GetCell(kTitleRow, AColumn);
    cell->Clickable = true;
    cell->Alignment = AAlignment;
    cell->VAlign = vaMiddle;
    if (!AImage.Location().empty()) {
      cell->Image()->SetImageFile(&AImage);
      cell->Text.clear();
    } else {
      cell->Text = ACaption;
    }
  };
  navigation(kPreviousColumn, taLeftJustify, FPreviousMonthImage, CaptionPrevious);
  navigation(kNextColumn, taRightJustify, FNextMonthImage, CaptionNext);

  // The cells are walked row by row. A day is placed only in the column whose weekday matches it.
  // For example, for a month starting on a Wednesday with WeekStarts Monday, day 1 lands in column
  // 2 of row 2.
  const int length = DaysInAMonth(FYear, FMonth);
  const TDateTime today = DateOf(Now());
  int day = 1;
  // The flag flips on every cell. With seven columns, each row therefore starts with the opposite
  // colour to the row above, which gives the checkerboard.
  bool on = true;
  for (int row = kFirstWeekRow; row < RowCount; ++row)
    for (int column = 0; column < ColumnCount; ++column) {
      TKVCalendarCell* cell = GetCell(row, column);
      ResetDayCell(cell, CheckerBoard && !on);
      on = !on;
      // Cells after the last day are still reset above, so they stay blank and unclickable.
      if (day > length) continue;
      const TDateTime date = EncodeDate(FYear, FMonth, day);
      // Cells before the month's first weekday are skipped. Because day only advances here, every
      // later day stays aligned to its column.
      if (MondayWeekday(date) != (static_cast<int>(WeekStarts) + column) % 7) continue;
      cell->CellDate = date;
      DoGetDateInformation(cell->DateInformation(), date);
      std::string text = std::to_string(day);
      // Each information line from OnGetDateInformation follows the day number after a line break.
      for (int i = 0; i < cell->DateInformation()->Count(); ++i) text += "<BR>" + cell->DateInformation()->Strings(i);
      cell->Text = text;
      cell->Clickable = true;
      if (date == today) {
        // Today's cell shows the current-day image when one is set, or else the today caption
        // above the day number. A caption of blanks adds nothing.
        if (!FCurrentDayImage.Location().empty())
          cell->Image()->SetImageFile(&FCurrentDayImage);
        else if (!Trim(CaptionToday).empty())
          cell->Text = CaptionToday + "<BR>" + cell->Text;
      }
      ++day;
    }
  // The title is set last, from MonthTitle, which lets OnGetMonthName rename the month.
  TKVCalendarCell* title = GetCell(kTitleRow, kTitleColumn);
  title->Text = MonthTitle();
  title->Alignment = taCenter;
  title->SetFont(FCalendarHeaderFont.get());
  RepaintControl();
}

void TKVCalendar::GoPreviousMonth() {
  // Stepping back from January wraps to December of the previous year.
  if (--FMonth < 1) {
    FMonth = 12;
    --FYear;
  }
  LoadMonth();
}

void TKVCalendar::GoNextMonth() {
  // Stepping past December wraps to January of the next year.
  if (++FMonth > 12) {
    FMonth = 1;
    ++FYear;
  }
  LoadMonth();
}

TOwned<TKVHTMLTag> TKVCalendar::LinkedCell(int ARow, int AColumn, TKVCompContext* AContext) {
  TKVCalendarCell* cell = GetCell(ARow, AColumn);
  // The parameter has the form "row_column"; for example, "0_6" stands for the next-month link.
  // Submit parses this form back.
  const std::string param = std::to_string(ARow) + "_" + std::to_string(AColumn);
  const std::string link = SubmitLink(cell->RenderContents(AContext), param, false, RenderBrowser(AContext))->Render();
  return cell->RenderSelf(this, ARow, AColumn, AContext, link);
}

void TKVCalendar::RenderInnerHTML(TKVHTMLTag* ATag, TKVCompContext* AContext) {
  // The month is loaded on the first render if nothing has loaded it yet.
  if (!FLoaded) LoadMonth();
  for (int column = 0; column < ColumnCount; ++column) {
    // The header font and colour are applied to the day-name row on every render.
    TKVCalendarCell* cell = GetCell(kDayNameRow, column);
    cell->SetFont(FCalendarHeaderFont.get());
    cell->BGColor = CalendarHeaderColor;
  }
  TKVHTMLTag* table = ATag->GetContents().AddTag("TABLE");
  table->AddStringParam("ID", "TBL" + get_HTMLName());
  table->AddColor("BGColor", BGColor);
  // The frame buffer is taken off the width when a frame is drawn.
  AddTableSize(table, Width() - (get_UseFrame() ? FrameBuffer : 0));
  AddCaptionAndSummary(table);
  RenderCells(AContext, table);
}

TOwned<TKVHTMLTag> TKVCalendar::RenderHTML(TKVCompContext* AContext) {
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  RenderInnerHTML(div.get(), AContext);
  return div;
}

// After the inherited rows, row 0 is written as a nested table inside one cell that spans every
// column. The loop below writes the rows from the day names on.
void TKVCalendar::RenderCells(TKVCompContext* AContext, TKVHTMLTag* ATable) {
  inherited::RenderCells(AContext, ATable);
  TKVHTMLTag* holder = ATable->GetContents().AddTag("TR")->GetContents().AddTag("TD");
  holder->AddIntegerParam("COLSPAN", ColumnCount);
  TKVHTMLTag* title = holder->GetContents().AddTag("Table");
  title->AddStringParam("width", "100%");
  title->AddIntegerParam("cellpadding", 0);
  title->AddIntegerParam("cellspacing", 0);
  TKVHTMLTag* titleRow = title->GetContents().AddTag("TR");
  titleRow->GetContents().AddTagAsObject(LinkedCell(kTitleRow, kPreviousColumn, AContext));
  titleRow->GetContents().AddTagAsObject(GetCell(kTitleRow, kTitleColumn)->RenderSelf(this, kTitleRow, kTitleColumn, AContext, ""));
  titleRow->GetContents().AddTagAsObject(LinkedCell(kTitleRow, kNextColumn, AContext));
  for (int row = kDayNameRow; row < RowCount; ++row) {
    TKVHTMLTag* tr = ATable->GetContents().AddTag("TR");
    for (int column = 0; column < ColumnCount; ++column) {
      TKVCalendarCell* cell = FMatrix[row][column];
      // A position with no cell still gets an empty TD, so later columns keep their place.
      if (cell == nullptr) {
        tr->GetContents().AddTag("TD");
        continue;
      }
      if (!cell->Visible) continue;
      // Clickable cells become submit links through LinkedCell; other cells render their own
      // contents.
      if (cell->Clickable)
        tr->GetContents().AddTagAsObject(LinkedCell(row, column, AContext));
      else
        tr->GetContents().AddTagAsObject(cell->RenderSelf(this, row, column, AContext, cell->RenderContents(AContext)));
    }
  }
}

void TKVCalendar::Submit(const std::string& AParam) {
  // The control-level Submit is called directly rather than the direct base's.
  TKVCustomControl::Submit(AParam);
  // Only a link the page offered counts: a day of the shown month or one of the two month links.
  const std::optional<TKVGridCellPosition> posted = ParsePostedCell(AParam, RowCount, ColumnCount);
  if (!posted) return;
  const TKVCalendarCell* cell = FMatrix[posted->Row][posted->Column];
  // A posted position counts only if its cell exists and is visible and clickable.
  if (cell == nullptr || !cell->Visible || !cell->Clickable) return;
  DoCellClick(posted->Row, posted->Column);
}

void TKVCalendar::DoCellClick(int ARow, int AColumn) {
  TKVCalendarCell* cell = GetCell(ARow, AColumn);
  if (ARow == kTitleRow && AColumn == kPreviousColumn) GoPreviousMonth();
  if (ARow == kTitleRow && AColumn == kNextColumn) GoNextMonth();
  // Only cells with a date change the selection; the month links have no date and only navigate.
  if (cell->CellDate != 0) SetSelectedDate(cell->CellDate);
}

}  // namespace korvella
