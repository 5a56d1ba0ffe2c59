// The data grid over a real database: paging by row limit, the current row, an empty data set, colours and
// highlights, link values that round-trip to the click event, blob limits, the edit-state buffer, and the data
// set's position after a render that fails.
#include <gtest/gtest.h>

#include <regex>

#include "Lib/controls/KVGrids.h"
#include "db/KVDBGrids.h"
#include "platform/rtl/Escape.h"
#include "tests/db/KVDBControlsTestSupport.h"

namespace korvella::test {
namespace {

// The rows of a rendered grid (each "<tr" / "<TR" up to the next one), in order.
std::vector<std::string> Rows(const std::string& AHtml) {
  std::vector<std::string> rows;
  // The character after "tr" must be a blank or '>', so longer tag names that begin with "tr" are
  // not counted as rows; icase lets upper-case tags match too.
  const std::regex start("<tr[ >]", std::regex::icase);
  std::vector<std::size_t> at;
  // This first pass only records where each row starts; the second pass cuts from each start to
  // the next, so closing table markup after the last row stays with that row.
  for (auto it = std::sregex_iterator(AHtml.begin(), AHtml.end(), start); it != std::sregex_iterator(); ++it)
    at.push_back(static_cast<std::size_t>(it->position()));
  for (std::size_t i = 0; i < at.size(); ++i)
    rows.push_back(AHtml.substr(at[i], (i + 1 < at.size() ? at[i + 1] : AHtml.size()) - at[i]));
  return rows;
}

// The fixture is run once per database driver; Page and Tasks are inherited from TDBControlsTest.
class KVDBGridTest : public TDBControlsTest {
 protected:
  // The grid is added under the name Grid1, which the page's submit calls carry as GRID1 and
  // asynchronous replies use as the control id.
  TKVDBGrid* MakeGrid(TDataSource* ASource) {
    auto* grid = Page.Add<TKVDBGrid>("Grid1");
    grid->SetDataSource(ASource);
    return grid;
  }
};

TEST_P(KVDBGridTest, ShowsThePageThatHoldsTheCurrentRecordAndPutsTheDataSetBack) {
  Tasks->AddTasks(30);
  struct TCase {
    bool FromStart;
    int FirstTask;
    int CurrentRow;  // 0: none
  };
  // With 30 tasks, a limit of 10 and record 15 current, the FromStart=false case shows the page
  // that holds record 15. That page is tasks 11 to 20, with the current mark on data row 5. The
  // FromStart=true case shows tasks 1 to 10, where record 15 does not appear, so no row is marked.
  for (const TCase c : {TCase{false, 11, 5}, TCase{true, 1, 0}}) {
    SCOPED_TRACE(c.FromStart ? "from start" : "from the current record");
    auto s = Tasks->Open("tasks", "id, title");
    TKVDBGrid* grid = MakeGrid(s.Source.get());
    grid->RowLimit = 10;
    grid->FromStart = c.FromStart;
    // dgIndicator draws the '*' and RowCurrentColor paints the row #FFFF00. Both are expected only
    // on the row that is current.
    grid->Options = {dgShowTitles, dgIndicator};
    grid->RowCurrentColor = clYellow;
    s.Query->SetRecNo(15);
    const std::vector<std::string> rows = Rows(Page.Html(grid));
    ASSERT_EQ(rows.size(), 11u) << "a title row and ten data rows";
    EXPECT_NE(rows[0].find(">title<"), std::string::npos) << rows[0];
    for (int i = 1; i <= 10; ++i) {
      const std::string& row = rows[static_cast<std::size_t>(i)];
      EXPECT_NE(row.find(">Task " + std::to_string(c.FirstTask + i - 1) + "<"), std::string::npos) << row;
      const bool current = i == c.CurrentRow;
      EXPECT_EQ(row.find(">*<") != std::string::npos, current) << row;
      EXPECT_EQ(row.find("#FFFF00") != std::string::npos, current) << row;
    }
    // Rendering walks the data set to read the page's records. Afterwards the data set must stand
    // on record 15 again, with its controls enabled.
    EXPECT_EQ(s.Query->RecNo(), 15) << "the render leaves the data set on its record";
    EXPECT_FALSE(s.Query->ControlsDisabled());
    // The grid is freed so that the next case's MakeGrid adds a fresh Grid1 over a new query.
    Free(grid);
  }
}

TEST_P(KVDBGridTest, KeepsTheDataSetsBeginningAndEndFlags) {
  Tasks->AddTasks(12);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->RowLimit = 5;
  grid->FromStart = false;
  // Restoring RecNo alone is not enough: Eof and Bof come from how the data set reached its
  // record, so a render after Last or First must leave those flags as they were.
  s.Query->Last();
  Page.Html(grid);
  EXPECT_EQ(s.Query->RecNo(), 12);
  EXPECT_TRUE(s.Query->Eof()) << "a navigator rendered next offers no Next";
  s.Query->First();
  Page.Html(grid);
  EXPECT_TRUE(s.Query->Bof());
  EXPECT_EQ(s.Query->RecNo(), 1);
}

TEST_P(KVDBGridTest, AnEmptyDataSetShowsTheTitlesAndOneEmptyRow) {
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  // With no records, the grid still emits the title row and one data row; that row has one
  // non-breaking space in each of its two cells, id and title.
  const std::vector<std::string> rows = Rows(Page.Html(grid));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(">id<"), std::string::npos);
  EXPECT_EQ(Occurrences(rows[1], "&nbsp;"), 2) << rows[1];
}

TEST_P(KVDBGridTest, ColoursAlternateRowsUnlessHighlightedAndAddsFooterRows) {
  // The titles get ids 1 to 6 in this order, so data row n holds the n-th title.
  for (const char* title : {"apple", "Banana", "banana", "10", "9", "cherry"}) Tasks->AddTask(title);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->RowAlternateColor = clSilver;
  grid->HighlightColor = clRed;
  grid->FooterRowCount = 2;
  grid->CreateImplicitColumns();
  grid->Columns()->Items(1)->Text = "footer";
  struct TCase {
    THighlightCompare Compare;
    const char* Value;
    std::vector<int> Highlighted;  // data rows, from 1
  };
  // The greater and less cases compare as text. "10" sorts before "9", so it is the only row less
  // than 9. The letter titles sort after "9", so they are the rows greater than it.
  const TCase cases[] = {
      {hcNone, "", {}},
      {hcEqualTo, "BANANA", {2, 3}},
      {hcNotEqualTo, "banana", {1, 2, 4, 5, 6}},
      {hcContains, "an", {2, 3}},
      {hcDoesNotContain, "an", {1, 4, 5, 6}},
      {hcGreaterThan, "9", {1, 2, 3, 6}},
      {hcLessThan, "9", {4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Value) + " compared " + std::to_string(static_cast<int>(c.Compare)));
    // HighlightRows follows the case, so the hcNone case also checks that plain alternate
    // colouring returns after a highlighted render.
    grid->HighlightRows = c.Compare != hcNone;
    grid->Columns()->Items(1)->CompareHighlight = c.Compare;
    grid->Columns()->Items(1)->CompareValue = c.Value;
    const std::vector<std::string> rows = Rows(Page.Html(grid));
    ASSERT_EQ(rows.size(), 9u) << "title, six data rows, two footer rows";
    for (int row = 1; row <= 6; ++row) {
      const std::string& html = rows[static_cast<std::size_t>(row)];
      const bool highlighted = std::find(c.Highlighted.begin(), c.Highlighted.end(), row) != c.Highlighted.end();
      EXPECT_EQ(html.find("#FF0000") != std::string::npos, highlighted) << html;
      // The alternate colour #C0C0C0 falls only on even data rows, and only where a highlight does
      // not replace it.
      EXPECT_EQ(html.find("#C0C0C0") != std::string::npos, row % 2 == 0 && !highlighted) << html;
    }
    // The two footer rows come after the six data rows, and each carries column 1's Text.
    EXPECT_NE(rows[7].find(">footer<"), std::string::npos) << rows[7];
    EXPECT_NE(rows[8].find(">footer<"), std::string::npos) << rows[8];
  }
}

// The script call a row or a link of the grid submits with, as the browser reads it: the attribute unescaped, the
// parameter taken out of its script literal.
std::string PostedParameter(const std::string& AHtml, const std::string& AAttribute) {
  // The pattern has two alternatives: the call with its quotes HTML-escaped as &#39;, or with
  // plain single quotes. The captured parameter ends at the closing quote of whichever form the
  // page used.
  const std::regex call(AAttribute + "=\"[^\"]*SubmitClickConfirm\\(&#39;GRID1&#39;,&#39;([^&]*)&#39;|" + AAttribute +
                            "=\"[^\"]*SubmitClickConfirm\\('GRID1','([^']*)'",
                        std::regex::icase);
  std::smatch m;
  if (!std::regex_search(AHtml, m, call)) return "(no submit call)";
  // Only one group can match, so the matched one holds the parameter.
  return m[1].matched ? m[1].str() : m[2].str();
}

TEST_P(KVDBGridTest, LinkValuesComeBackToTheClickEventByteForByte) {
  // The title mixes script quotes, HTML quotes, markup, an entity, a percent sign, a backslash,
  // underscores and non-ASCII bytes. Any lossy escaping or encoding between render and submit
  // would change it.
  const std::string title = "it's \"quoted\" <b>&amp; 100% \\ _x_ \xC3\xA9";
  Tasks->AddTask(title);
  auto s = Tasks->Open("tasks", "id, title");
  for (const bool rowClick : {true, false}) {
    SCOPED_TRACE(rowClick ? "row click" : "cell link");
    TKVDBGrid* grid = MakeGrid(s.Source.get());
    grid->RowClick = rowClick;
    grid->CreateImplicitColumns();
    TKVDBGridColumn* column = grid->Columns()->Items(1);
    column->LinkField = "title";
    std::string clicked;
    TObject* sender = nullptr;
    column->OnClick = [&](TObject* ASender, const std::string& AValue) {
      sender = ASender;
      clicked = AValue;
    };
    const std::vector<std::string> rows = Rows(Page.Html(grid));
    ASSERT_EQ(rows.size(), 2u);
    const std::string param = PostedParameter(rows[1], rowClick ? "onclick" : "onclick");
    // The prefix before the underscore is the column index, 1 for the title column to which the
    // link is bound.
    ASSERT_TRUE(param.starts_with("1_")) << rows[1];
    EXPECT_EQ(param.find_first_of("'\"<>&\\ "), std::string::npos) << "nothing the script or the attribute reads";
    // Submitting the parameter must decode it back to the exact title, fire the column's OnClick
    // with the column as sender, and keep the raw parameter as the submit parameter.
    grid->Submit(param);
    EXPECT_EQ(clicked, title);
    EXPECT_EQ(sender, column);
    EXPECT_EQ(grid->GetSubmitParam(), param);
    // The grid is freed so the second pass adds a fresh Grid1 over the same open query.
    Free(grid);
  }
}

TEST_P(KVDBGridTest, SubmitsFireTheTitleAndColumnEventsAndRefuseOtherColumns) {
  Tasks->AddTasks(1);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->CreateImplicitColumns();
  int titleClicks = 0;
  grid->Columns()->Items(0)->OnTitleClick = [&](TObject* ASender) {
    EXPECT_EQ(ASender, grid->Columns()->Items(0));
    ++titleClicks;
  };
  // "C" followed by a column index names a click on that column's title.
  EXPECT_NE(Page.Html(grid).find("C0"), std::string::npos) << "the title is a submit link";
  grid->Submit("C0");
  EXPECT_EQ(titleClicks, 1);
  // A non-numeric column index fails to convert. "7_1" and "C9" name columns beyond the two
  // implicit ones, and both are refused.
  EXPECT_THROW(grid->Submit("x_1"), EConvertError);
  EXPECT_THROW(grid->Submit("7_1"), Exception);
  EXPECT_THROW(grid->Submit("C9"), Exception);
}

TEST_P(KVDBGridTest, CutsLongTextToTheBlobLimit) {
  // AddTask's second argument fills the notes column, here with 500 'n' characters.
  Tasks->AddTask("long", std::string(500, 'n'));
  auto s = Tasks->Open("tasks", "id, notes");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->CreateImplicitColumns();
  grid->Columns()->Items(1)->BlobCharLimit = 100;
  const std::vector<std::string> rows = Rows(Page.Html(grid));
  ASSERT_EQ(rows.size(), 2u);
  // With a limit of 100, the cell shows the first 100 characters followed by "..."; with a limit
  // of 0 it shows all 500.
  EXPECT_NE(rows[1].find(">" + std::string(100, 'n') + "...<"), std::string::npos) << rows[1];
  grid->Columns()->Items(1)->BlobCharLimit = 0;
  EXPECT_NE(Page.Html(grid).find(">" + std::string(500, 'n') + "<"), std::string::npos);
}

TEST_P(KVDBGridTest, WhileTheDataSetEditsShowsTheRowsOfTheLastRefresh) {
  Tasks->AddTasks(3);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  // This first render fills the grid's row buffer from the data set; the later renders reuse that
  // buffer while the data set edits.
  EXPECT_NE(Page.Html(grid).find(">Task 1<"), std::string::npos);
  s.Query->Edit();
  s.Query->FieldByName("title")->SetText("Changed");
  const std::string html = Page.Html(grid);
  EXPECT_NE(html.find(">Task 1<"), std::string::npos) << "the buffer, not the edited record";
  EXPECT_EQ(html.find("Changed"), std::string::npos);
  // With rmAlways every render asks for a refresh, which is refused while the data set is in
  // dsEdit; the render throws and the edit must survive.
  grid->RefreshMode = rmAlways;
  try {
    Page.Html(grid);
    ADD_FAILURE() << "a refresh while editing must fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Cannot refresh grid while data is in edit or insert mode.");
  }
  EXPECT_EQ(s.Query->State(), dsEdit) << "the edit goes on";
}

TEST_P(KVDBGridTest, AFailingColumnPutsTheDataSetBackAndEnablesItsControls) {
  Tasks->AddTasks(5);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->FromStart = false;
  grid->Columns()->Add()->SetDataField("title");
  grid->Columns()->Add()->SetDataField("no_such_field");
  s.Query->SetRecNo(3);
  // An unknown DataField fails in mid-render. Afterwards the data set must still be on record 3
  // with its controls enabled, and the same must hold when only the LinkField is unknown.
  EXPECT_THROW(Page.Html(grid), EDatabaseError);
  EXPECT_EQ(s.Query->RecNo(), 3);
  EXPECT_FALSE(s.Query->ControlsDisabled());
  grid->Columns()->Items(1)->SetDataField("title");
  grid->Columns()->Items(1)->LinkField = "no_such_field";
  EXPECT_THROW(Page.Html(grid), EDatabaseError);
  EXPECT_EQ(s.Query->RecNo(), 3);
  EXPECT_FALSE(s.Query->ControlsDisabled());
}

// The ids of the elements of an asynchronous reply's update list.
std::vector<std::string> UpdatedIds(const pugi::xml_document& AReply) {
  std::vector<std::string> ids;
  // On a missing element, pugixml's child returns an empty node with no children, so a reply
  // without an update list gives no ids instead of failing.
  for (const pugi::xml_node& control : AReply.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  return ids;
}

TEST_P(KVDBGridTest, EveryCallbackRepliesWithTheGridAsTheCallbackLeftTheRows) {
  Tasks->AddTasks(2);
  auto s = Tasks->Open("tasks", "id, title");
  MakeGrid(s.Source.get());
  auto* rename = Page.Add<TKVButton>("Rename");
  rename->SetAsyncEvent(aeClick, [&s](TObject*, TStringList*) {
    s.Query->Edit();
    s.Query->FieldByName("title")->SetText("Renamed <1>");
    s.Query->Post();
  });
  auto* idle = Page.Add<TKVButton>("Idle");
  idle->SetAsyncEvent(aeClick, [](TObject*, TStringList*) {});
  // The full render first shows Task 1, so the grid holds rows that the callback's reply must
  // replace.
  EXPECT_NE(Page.Form->RenderPage(Page.Session.get()).find(">Task 1<"), std::string::npos);
  for (const char* callback : {"RENAME.DoOnAsyncClick", "IDLE.DoOnAsyncClick"}) {
    SCOPED_TRACE(callback);
    // The refresh flag is cleared before each callback, so the grid must be sent even when nothing
    // asks for it, as after the Idle callback that changes no data.
    SetDoRefreshControl(Page.Form, false);
    Page.Session->IsCallBack = true;
    Page.Session->PerformCallBack(callback);
    const std::string xml = Page.Form->RenderReply(Page.Session.get());
    Page.Session->IsCallBack = false;
    const pugi::xml_document reply = ParseReply(xml);
    const std::vector<std::string> ids = UpdatedIds(reply);
    ASSERT_NE(std::find(ids.begin(), ids.end(), "GRID1"), ids.end()) << xml;
    // The grid's rows arrive escaped, so the new title's "<1>" appears as &lt;1&gt;. The old title
    // must be gone in both replies, since Idle runs after Rename.
    const std::string rows = reply.child("response").child("update").find_child_by_attribute("control", "id", "GRID1")
                                 .child("innerhtml").text().get();
    EXPECT_NE(rows.find(">Renamed &lt;1&gt;<"), std::string::npos) << rows;
    EXPECT_EQ(rows.find(">Task 1<"), std::string::npos) << rows;
  }
}

TEST_P(KVDBGridTest, ColumnControlsRenderInTheGridsContextAndTheContainersAmongThemWalkTheirOwn) {
  Tasks->AddTasks(2);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBGrid* grid = MakeGrid(s.Source.get());
  grid->Columns()->Add()->SetDataField("title");
  auto* inner = Page.Add<TKVGrid>("Inner");
  auto* note = Page.Add<TKVEdit>("Note");
  note->SetBounds(10, 10, 80, 20);
  // The edit sits in the inner grid's first cell, and the inner grid is the control of the id
  // column, so the page nests three levels of controls.
  inner->GetCell(0, 0)->SetControl(note);
  TKVDBGridColumn* column = grid->Columns()->Add();
  column->SetDataField("id");
  column->SetControl(inner);
  const std::string page = Page.Form->RenderPage(Page.Session.get());
  EXPECT_NE(grid->get_ContainerContext(), nullptr) << "the cells rendered into the grid's own context";
  // Each nested control belongs both to the page and to a cell, yet it must be created and emitted
  // exactly once.
  for (const char* once : {"INNERKVCL = NewKVCL(", "NOTEKVCL = NewKVCL(", "id=\"NOTE\""})
    EXPECT_EQ(Occurrences(page, once), 1) << once << "\n" << page;
  const std::size_t table = page.find("<table id=\"TBLINNER\"");
  ASSERT_NE(table, std::string::npos) << page;
  EXPECT_GT(page.find("id=\"NOTE\""), table) << "the edit lies in the inner grid's table";
  // SetBounds gave the edit a left of 10, but inside a cell no absolute position may be written.
  EXPECT_EQ(page.find("left:10px"), std::string::npos) << "no control of a cell is placed by the form's layout";
}

// Every test of the suite runs once for each driver that AllDrivers lists, with each run named by
// DriverName.
INSTANTIATE_TEST_SUITE_P(Drivers, KVDBGridTest, ::testing::ValuesIn(testing::AllDrivers()), DriverName);

}  // namespace
}  // namespace korvella::test
