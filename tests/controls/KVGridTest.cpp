// The grid: its cell matrix against a model under random counts and deletes, its markup per setting, the cells'
// size checks, the controls shown in cells, its update and what a forged post can do.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <vector>

#include "Lib/controls/KVGrids.h"
#include "Lib/forms/KVRegion.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {
namespace {

// ---- the matrix against a model -------------------------------------------------------------------------------------

// The model: which places hold a cell, and a label per cell to follow it through moves.
struct TGridModel {
  // The model starts as the new grid is: one row, one column, and no cell.
  int Rows = 1;
  int Columns = 1;
  // Indexed as Labels[row][column], with rows as the outer vector.
  std::vector<std::vector<int>> Labels{{0}};  // 0: no cell

  // Keeps every label at its place and fills new places with 0 (no cell); shrinking drops the last
  // rows or columns. This is how the test expects the grid to change its matrix when its counts
  // change.
  void Resize(int ARows, int AColumns) {
    Labels.resize(static_cast<std::size_t>(ARows));
    for (auto& row : Labels) row.resize(static_cast<std::size_t>(AColumns), 0);
    Rows = ARows;
    Columns = AColumns;
  }
};

// Compares the counts, then whether a cell exists at each place and whether its text, grid and
// validity match the model. Last, it checks that the grid's cell collection holds exactly the
// distinct cells found, so no cell is left in the collection after leaving the matrix.
void ExpectMatches(TKVGrid* AGrid, const TGridModel& AModel, int AStep) {
  // An ASSERT failure here returns only from this helper; the caller stops the test through
  // HasFatalFailure.
  ASSERT_EQ(AGrid->RowCount(), AModel.Rows) << "step " << AStep;
  ASSERT_EQ(AGrid->ColumnCount(), AModel.Columns) << "step " << AStep;
  std::set<const TKVGridCell*> seen;
  for (int row = 0; row < AModel.Rows; ++row)
    for (int column = 0; column < AModel.Columns; ++column) {
      const int label = AModel.Labels[row][column];
      ASSERT_EQ(AGrid->CellExists(row, column), label != 0) << "step " << AStep << " at " << row << "," << column;
      if (label == 0) continue;
      TKVGridCell* cell = AGrid->GetCell(row, column);
      EXPECT_EQ(cell->Text, std::to_string(label)) << "step " << AStep;
      EXPECT_EQ(cell->Grid(), AGrid);
      EXPECT_TRUE(AGrid->IsValidCell(cell));
      seen.insert(cell);
    }
  EXPECT_EQ(AGrid->Cells()->Count(), static_cast<int>(seen.size())) << "step " << AStep << ": the collection is the matrix";
}

TEST(KVGridTest, CountsAndDeletesKeepTheMatrixAndTheCollectionInStep) {
  // A fixed seed makes every run draw the same steps, so a failing step can be repeated.
  std::mt19937 random(20261214);
  for (int run = 0; run < 20; ++run) {
    TControlsPage p;
    auto* grid = p.Add<TKVGrid>("Grid1");
    TGridModel model;
    int nextLabel = 1;
    for (int step = 0; step < 120; ++step) {
      std::uniform_int_distribution<int> action(0, 6);
      // With 0 rows the distribution still needs a range, so row is drawn as 0; the actions that
      // use it check for model.Rows == 0 first. Columns never reach 0 (see the column cases
      // below), so the column range is always valid.
      const int rows = std::max(model.Rows, 1);
      const int row = std::uniform_int_distribution<int>(0, rows - 1)(random);
      const int column = std::uniform_int_distribution<int>(0, model.Columns - 1)(random);
      switch (action(random)) {
        case 0:
        case 1:
          if (model.Rows == 0) break;
          // GetCell makes the cell when the place is empty. An existing cell gets its own label
          // written again, and a new one gets the next label, e.g. 7, which the model then
          // records.
          grid->GetCell(row, column)->Text = std::to_string(model.Labels[row][column] != 0 ? model.Labels[row][column]
                                                                                          : nextLabel);
          if (model.Labels[row][column] == 0) model.Labels[row][column] = nextLabel++;
          break;
        case 2: {
          // Row counts range from 0 to 6, so a grid with no rows is part of the walk.
          const int n = std::uniform_int_distribution<int>(0, 6)(random);
          grid->SetRowCount(n);
          model.Resize(n, model.Columns);
          break;
        }
        case 3: {
          const int n = std::uniform_int_distribution<int>(-1, 6)(random);
          grid->SetColumnCount(n);
          // The model keeps its column count for 0 and -1, so the grid must ignore a count that is
          // not positive.
          if (n > 0) model.Resize(model.Rows, n);
          break;
        }
        case 4:
          if (model.Rows == 0) break;
          // The rows below the deleted row move up one place, just as erasing the model's row
          // moves them.
          grid->DeleteRow(row);
          model.Labels.erase(model.Labels.begin() + row);
          --model.Rows;
          break;
        case 5:
          // Deleting the only column still leaves one empty column. For example, with one column,
          // a row [5] becomes [] after the erase and [0] after the push, and Columns stays 1.
          grid->DeleteColumn(column);
          for (auto& entries : model.Labels) {
            entries.erase(entries.begin() + column);
            if (model.Columns == 1) entries.push_back(0);
          }
          if (model.Columns > 1) --model.Columns;
          break;
        case 6:
          // Only one draw in ten of this action clears the grid, so grids get the chance to fill
          // up between clears.
          if (std::uniform_int_distribution<int>(0, 9)(random) != 0) break;
          grid->Clear();
          // Clear removes every cell but keeps both counts.
          for (auto& entries : model.Labels) std::fill(entries.begin(), entries.end(), 0);
          break;
      }
      ExpectMatches(grid, model, step);
      // Ends the test at the first step where the grid and the model differ, since the ASSERTs in
      // ExpectMatches return only from that helper.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(KVGridTest, CountsAndIndexesOutsideTheMatrixAreRefused) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  grid->SetRowCount(2);
  grid->SetColumnCount(3);
  struct TBad {
    const char* What;
    std::function<void()> Call;
  };
  // The grid is 2 x 3, so row 2 and column 3 are each one past the end.
  const TBad cases[] = {
      {"row past the end", [&] { grid->GetCell(2, 0); }},
      {"column past the end", [&] { grid->CellExists(0, 3); }},
      {"negative row", [&] { grid->GetCell(-1, 0); }},
      {"negative column", [&] { grid->CellExists(0, -1); }},
      {"delete a row past the end", [&] { grid->DeleteRow(2); }},
      {"delete a negative column", [&] { grid->DeleteColumn(-1); }},
  };
  for (const TBad& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.What;
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, "Index out of bounds.") << c.What;
    }
  }
  try {
    // A negative row count fails with its own message, so the catch takes the base Exception.
    grid->SetRowCount(-1);
    ADD_FAILURE() << "a negative row count";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Invalid RowCount value!");
  }
  grid->SetColumnCount(0);
  EXPECT_EQ(grid->ColumnCount(), 3) << "a column count of 0 is ignored";
  // A row count of 0 is accepted, unlike a column count of 0.
  grid->SetRowCount(0);
  EXPECT_EQ(grid->RowCount(), 0);
}

TEST(KVGridTest, CellSizesAreCheckedAndStoredAsGiven) {
  struct TSize {
    std::string Value;
    bool Width;
    bool Valid;
  };
  // Widths take a percentage, *, n* or a plain number (0 included, with surrounding spaces
  // allowed), but not 0%. Heights take a percentage or a whole number, but not *, a negative value
  // or a fraction.
  const TSize cases[] = {
      {"50%", true, true},   {"*", true, true},     {"3*", true, true},   {"0", true, true},
      {" 12 ", true, true},  {"0%", true, false},   {"abc", true, false}, {"", true, false},
      {"-3", true, false},   {"*", false, false},   {"10%", false, true}, {"-5%", false, false},
      {"7", false, true},    {"1.5", false, false}, {"   ", false, false},
  };
  TControlsPage p;
  auto* cell = p.Add<TKVGrid>("Grid1")->GetCell(0, 0);
  for (const TSize& c : cases) {
    try {
      c.Width ? cell->SetWidth(c.Value) : cell->SetHeight(c.Value);
      EXPECT_TRUE(c.Valid) << c.Value;
      // A valid value is stored untrimmed; " 12 " reads back with its spaces.
      EXPECT_EQ(c.Width ? cell->Width() : cell->Height(), c.Value);
    } catch (const EKVException& e) {
      EXPECT_FALSE(c.Valid) << c.Value;
      const std::string trimmed = Trim(c.Value);
      // The message quotes the trimmed value, so "   " is quoted as "".
      EXPECT_EQ(e.Message, "\"" + trimmed + "\" is not a valid " + (c.Width ? "width." : "height."));
    }
  }
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

// ---- markup ---------------------------------------------------------------------------------------------------------

// The rows of a grid's page markup (what lies between the TABLE's opening tag and its end).
std::string Rows(const std::string& AHtml) {
  // Finds the end of the table's opening tag. Without a table, or without its end tag, the whole
  // markup is returned.
  const std::size_t open = AHtml.find('>', AHtml.find("<table"));
  const std::size_t close = AHtml.find("</table>");
  if (open == std::string::npos || close == std::string::npos) return AHtml;
  std::string rows = AHtml.substr(open + 1, close - open - 1);
  std::string flat;
  // Line breaks are dropped, but the spaces between rows stay, which is why expected rows read
  // "</tr>  <tr>".
  for (char c : rows)
    if (c != '\r' && c != '\n') flat += c;
  // Drops the indentation before the first row, e.g. "\r\n  <tr>…" becomes "<tr>…".
  return flat.substr(flat.find_first_not_of(' '));
}

struct TGridCase {
  const char* What;
  std::function<void(TKVGrid*)> Setup;
  std::string Rows;
};

TEST(KVGridTest, RendersItsCellsAsSet) {
  const TGridCase cases[] = {
      {"a new grid: one row with one empty cell", [](TKVGrid*) {}, "<tr><td>&nbsp;</td></tr>"},
      {"text, alignment, header, size, colour, wrap",
       [](TKVGrid* g) {
         // Only the cell at 0,1 is made; the missing cell at 0,0 renders as a plain td holding
         // &nbsp;.
         g->SetColumnCount(2);
         TKVGridCell* c = g->GetCell(0, 1);
         c->Text = "<b>raw</b>";
         c->Alignment = taRightJustify;
         c->VAlign = vaTop;
         // A header cell renders as th instead of td.
         c->Header = true;
         c->SetWidth("50%");
         c->SetHeight("20");
         c->BGColor = clRed;
         // With Wrap set the cell has no NOWRAP, which the other cases show by default.
         c->Wrap = true;
         // With its font disabled the cell writes no font element around its text; the empty cell
         // in the cell-control test below shows the font element a cell has by default.
         c->Font()->SetEnabled(false);
       },
       R"(<tr><td>&nbsp;</td><th valign="top" align="right" width="50%" height="20" bgcolor="#FF0000" style="position:static;"><b>raw</b></th></tr>)"},
      {"escaped text with line breaks, a hint, the cell's class", 
       [](TKVGrid* g) {
         TKVGridCell* c = g->GetCell(0, 0);
         c->Text = "a<b\r\nc";
         // Escaped text turns < into &lt; and CR LF into <br>; the hint becomes the title with its
         // quotes escaped.
         c->RawText = false;
         c->Hint = "say \"hi\"";
         c->Css = "cell";
       },
       R"(<tr><td valign="middle" align="left" title="say &quot;hi&quot;" NOWRAP class="cell" style="position:static;">a&lt;b<br>c</td></tr>)"},
      {"the grid's class when the cell has none",
       [](TKVGrid* g) {
         g->set_Css("grid");
         g->GetCell(0, 0)->Text = "x";
       },
       R"(<tr><td valign="middle" align="left" NOWRAP class="grid" style="position:static;">x</td></tr>)"},
      {"without empty cells: a missing cell and an empty cell have no attributes",
       [](TKVGrid* g) {
         g->ShowEmptyCells = false;
         g->SetColumnCount(3);
         // GetCell alone makes an empty cell. Without empty cells shown, that cell, the missing
         // cell and the invisible cell all render as a bare td.
         g->GetCell(0, 1);
         g->GetCell(0, 2)->Visible = false;
       },
       R"(<tr><td></td><td></td><td></td></tr>)"},
      {"rows without a visible cell are dropped when asked",
       [](TKVGrid* g) {
         g->ShowInvisibleRows = false;
         g->SetRowCount(3);
         // Row 0's only cell is invisible and row 1 has no cells, so both rows are dropped and
         // only row 2 is rendered.
         g->GetCell(0, 0)->Visible = false;
         g->GetCell(2, 0)->Text = "kept";
         g->GetCell(2, 0)->Font()->SetEnabled(false);
       },
       R"(<tr><td valign="middle" align="left" NOWRAP style="position:static;">kept</td></tr>)"},
      {"a clickable cell is a submit link with row_column, then its unlinked text",
       [](TKVGrid* g) {
         g->SetRowCount(3);
         g->SetColumnCount(4);
         TKVGridCell* c = g->GetCell(2, 3);
         c->Text = "Open";
         c->Clickable = true;
         // The link submits row_column, here "2_3"; the unlinked text follows the link inside the
         // same cell.
         c->UnlinkedText = " (3)";
         c->Font()->SetEnabled(false);
       },
       R"(<tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>  <tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>  <tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td valign="middle" align="left" NOWRAP style="position:static;"><a href="#" onclick="return SubmitClickConfirm('GRID1','2_3', true, '');">Open</a> (3)</td></tr>)"},
      {"an escaped clickable text is escaped inside the link",
       [](TKVGrid* g) {
         TKVGridCell* c = g->GetCell(0, 0);
         c->Text = "<i>";
         c->RawText = false;
         // The link wraps the escaped text, so "<i>" shows as &lt;i&gt;.
         c->Clickable = true;
         c->Font()->SetEnabled(false);
       },
       R"(<tr><td valign="middle" align="left" NOWRAP style="position:static;"><a href="#" onclick="return SubmitClickConfirm('GRID1','0_0', true, '');">&lt;i&gt;</a></td></tr>)"},
  };
  for (const TGridCase& c : cases) {
    TControlsPage p;
    auto* grid = p.Add<TKVGrid>("Grid1");
    c.Setup(grid);
    EXPECT_EQ(Rows(p.Html(grid)), c.Rows) << c.What;
  }
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

// A grid shown or hidden makes its container align its tree again, also when it was shown already: a sibling that
// fills the rest takes the grid's room, and gives it back; a size the container took without aligning is applied.
TEST(KVGridTest, ShowingOrHidingTheGridAlignsItsSiblings) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  auto* memo = p.Add<TKVMemo>("Memo1");
  grid->SetAlign(alTop);
  memo->SetAlign(alClient);
  // The grid is aligned to the top and the memo fills the rest below it.
  ASSERT_EQ(memo->Top(), grid->Height());
  grid->set_Visible(false);
  EXPECT_EQ(memo->Top(), 0) << "hidden, the grid leaves its room";
  grid->set_Visible(true);
  EXPECT_EQ(memo->Top(), grid->Height()) << "shown again";
  // The qualified base call resizes the form. The memo keeps its old width until the grid is shown
  // again, even though the grid is already shown.
  p.Form->TControl::SetBounds(p.Form->Left(), p.Form->Top(), p.Form->Width() + 100, p.Form->Height());
  grid->set_Visible(true);
  EXPECT_EQ(memo->Width(), p.Form->ClientWidth()) << "shown while shown, the container aligns";
}

TEST(KVGridTest, TheTableCarriesItsFrameSettingsAndUseFrameDropsTheScript) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  grid->BorderSize = 2;
  grid->BorderColors()->Color = clRed;
  grid->Lines = tlRows;
  grid->BorderStyle = tvHorizSides;
  grid->CellPadding = 3;
  grid->SetCaption("Tasks");
  grid->Summary = "All tasks";
  const std::string page = p.Html(grid);
  // The border size, colour, lines, frame and padding become the table's border, bordercolor,
  // rules, frame and cellpadding attributes.
  EXPECT_NE(page.find(R"(<table id="TBLGRID1" border="2" cellpadding="3" cellspacing="0" width="300" bordercolor="#FF0000" rules="rows" frame="hsides">)"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<CAPTION>Tasks</CAPTION><SUMMARY>All tasks</SUMMARY>"), std::string::npos) << page;
  // Without a frame, a script positions the table.
  EXPECT_NE(page.find("document.getElementById('TBLGRID1').style.top = 0;"), std::string::npos);
  // With UseFrame the table is written without a div or a script, and it takes the full width.
  grid->set_UseFrame(true);
  const std::string framed = p.Html(grid);
  EXPECT_TRUE(framed.find("<table") < framed.find("<tr")) << framed;
  EXPECT_EQ(framed.find("<div"), std::string::npos) << framed;
  EXPECT_EQ(framed.find("script"), std::string::npos) << framed;
  EXPECT_NE(framed.find(R"(width="100%")"), std::string::npos) << framed;
}

TEST(KVGridTest, TheCurrentRowIsScrolledToByANumberNotAnAddress) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  grid->SetRowCount(3);
  grid->ScrollToCurrentRow = true;
  grid->CurrentRow = 2;
  // A row's id is the grid's instance number followed by the row index; for instance 7 and row 2
  // the id is "72".
  const std::string rowId = std::to_string(grid->InstanceNumber()) + "2";
  const std::string page = p.Html(grid);
  EXPECT_NE(page.find("<tr id=\"" + rowId + "\">"), std::string::npos) << page;
  // The init code scrolls the table so that the current row sits 40 pixels below its top.
  EXPECT_NE(p.Page.GetInitProc().find("document.getElementById(\"TBLGRID1\").scrollTop = document.getElementById(\"" +
                                      rowId + "\").offsetTop - 40;"),
            std::string::npos)
      << p.Page.GetInitProc();
}

TEST(KVGridTest, OnlyAVisibleClickableCellTakesAClick) {
  struct TPost {
    std::string Param;
    bool Fires;
  };
  // Only 1,2 is a visible clickable cell. 0,0 has no cell, 1,1 exists but is not clickable, and
  // 0,1 is clickable but invisible; the rest fall outside the 2 x 3 grid or are not two numbers
  // joined by one underscore.
  const TPost posts[] = {
      {"1_2", true},  {"0_0", false} /* no cell */, {"1_1", false} /* not clickable */,
      {"0_1", false} /* invisible */, {"5_0", false}, {"-1_2", false}, {"1_x", false}, {"12", false},
      {"", false},    {"1_2_3", false},
  };
  for (const TPost& post : posts) {
    TControlsPage p;
    auto* grid = p.Add<TKVGrid>("Grid1");
    grid->SetRowCount(2);
    grid->SetColumnCount(3);
    grid->GetCell(1, 2)->Clickable = true;
    grid->GetCell(1, 1);
    grid->GetCell(0, 1)->Clickable = true;
    grid->GetCell(0, 1)->Visible = false;
    std::vector<std::pair<int, int>> clicks;
    grid->OnCellClick = [&](TObject* ASender, int ARow, int AColumn) {
      EXPECT_EQ(ASender, grid);
      clicks.emplace_back(ARow, AColumn);
    };
    SubmitInterface(grid)->Submit(post.Param);
    // The parameter is kept even when no click is raised.
    EXPECT_EQ(SubmitInterface(grid)->GetSubmitParam(), post.Param);
    if (post.Fires)
      EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 2}})) << post.Param;
    else
      EXPECT_TRUE(clicks.empty()) << post.Param;
  }
}

// The reading both the grid and the calendar take a posted cell click through.
TEST(KVGridTest, APostedCellIsTwoNumbersInsideTheTable) {
  struct TCase {
    std::string_view Param;
    std::optional<TKVGridCellPosition> Cell;
  };
  const TCase cases[] = {
      {"0_0", TKVGridCellPosition{0, 0}}, {"2_6", TKVGridCellPosition{2, 6}}, {"3_0", std::nullopt},
      {"0_7", std::nullopt},              {"-1_0", std::nullopt},             {"0_-1", std::nullopt},
      {"_", std::nullopt},                {"1_", std::nullopt},               {"_1", std::nullopt},
      {"1_2_3", std::nullopt},            {"a_1", std::nullopt},              {"12", std::nullopt},
      {"", std::nullopt},                 {"99999999999_0", std::nullopt},
  };
  // With 3 rows and 7 columns, rows must be 0 to 2 and columns 0 to 6. A number too large for an
  // int is refused as well, like any other malformed text.
  for (const TCase& c : cases) EXPECT_EQ(ParsePostedCell(c.Param, 3, 7), c.Cell) << c.Param;
}

TEST(KVGridTest, AControlInACellIsRenderedThereAndDetachedWhenFreed) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  auto* button = p.Add<TKVButton>("Button1");
  button->SetCaption("Go");
  TKVGridCell* cell = grid->GetCell(0, 0);
  // Placing the button in a cell hides it and moves it from the form's component list to the
  // grid's.
  cell->SetControl(button);
  EXPECT_FALSE(button->get_Visible()) << "the form must not render it by itself";
  const std::string page = p.Html(grid);
  EXPECT_NE(page.find(R"(<input value="Go" name="BUTTON1" type="button" id="BUTTON1" class="BUTTON1CSS" style=")"),
            std::string::npos)
      << page;
  // Rendering the cell shows the control; since it is on the grid's list alone, only the cell
  // writes it.
  EXPECT_TRUE(button->get_Visible()) << "the cell shows it; the form no longer lists it, so only the cell renders it";
  EXPECT_EQ(grid->KVFindComponent(button), 0);
  EXPECT_EQ(p.Form->KVFindComponent(button), -1);
  // Freeing the button takes it out of the grid and out of its cell.
  korvella::Free(button);
  EXPECT_EQ(grid->get_KVComponentsCount(), 0);
  EXPECT_EQ(cell->Control(), nullptr);
  // An empty cell with its font enabled renders &nbsp; inside a font element.
  EXPECT_EQ(Rows(p.Html(grid)),
            R"(<tr><td valign="middle" align="left" NOWRAP style="position:static;"><font style="font-size:13px;">&nbsp;</font></td></tr>)")
      << "an empty cell again";
}

TEST(KVGridTest, AGridIsNeverPlacedInsideItselfOrACycleOfGrids) {
  TControlsPage p;
  auto* outer = p.Add<TKVGrid>("Outer");
  auto* middle = p.Add<TKVGrid>("Middle");
  auto* inner = p.Add<TKVGrid>("Inner");
  // Builds the chain outer > middle > inner; each refused case would close a cycle through it.
  outer->GetCell(0, 0)->SetControl(middle);
  middle->GetCell(0, 0)->SetControl(inner);
  struct TRefused {
    const char* What;
    TKVGrid* Host;
    TKVGrid* Placed;
  };
  const TRefused cases[] = {
      {"itself", inner, inner},
      {"its holder", inner, middle},
      {"the holder of its holder", inner, outer},
  };
  for (const TRefused& c : cases) {
    TKVGridCell* cell = c.Host->GetCell(0, 0);
    TKVCustomControl* before = cell->Control();
    try {
      cell->SetControl(c.Placed);
      ADD_FAILURE() << c.What;
    } catch (const EKVException& e) {
      EXPECT_EQ(e.Message, "You cannot assign the control to itself") << c.What;
    }
    // A refused placement leaves the cell's control as it was.
    EXPECT_EQ(cell->Control(), before) << c.What << ": nothing changed";
  }
  // Inner is not a holder of outer, so outer may show it, replacing middle in that cell.
  EXPECT_NO_THROW(outer->GetCell(0, 0)->SetControl(inner));
}

TEST(KVGridTest, ItsUpdateHoldsTheTableAndASecondElementForIt) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid1");
  // The text holds "]]>", which would end a CDATA section written around it.
  grid->GetCell(0, 0)->Text = "a]]>b";
  TKVCallBackResponse& reply = *p.Session->CallBackResponse();
  reply.Initialize();
  const std::string update = p.Async(grid);
  TKVRenderStream stream;
  reply.StreamResponse(stream);
  // Besides the control element in the update, the reply holds a second element for the table
  // TBLGRID1, typed KVGRID.
  const pugi::xml_document replyDocument = ParseReply(stream.Extract());
  const pugi::xml_node table =
      replyDocument.child("response").child("update").find_child_by_attribute("control", "id", "TBLGRID1");
  EXPECT_STREQ(table.attribute("type").value(), "KVGRID");
  EXPECT_NE(update.find(R"(<innerhtml><![CDATA[<table id="TBLGRID1")"),
            std::string::npos)
      << update;
  const pugi::xml_document document = ParseReply("<r>" + update + "</r>");
  std::string inner;
  // The innerhtml is split into several CDATA pieces so that "]]>" can survive; joining the pieces
  // gives the text back whole.
  for (const pugi::xml_node& piece : document.child("r").child("control").child("innerhtml").children()) inner += piece.value();
  EXPECT_NE(inner.find("a]]>b"), std::string::npos) << inner;
}

// ---- the grid as the container of its cells' controls -----------------------------------------------------------------

// A real form with a 2 x 2 grid between two edits; an edit and a button shown in cells, and a label outside.
struct TCellForm {
  // Task and Save are made without a place of their own and are then put in cells 0,0 and 1,1, so
  // the form's layout places only the edits before and after the grid.
  explicit TCellForm(TFormFixture& AFixture) : Form(AFixture.NewForm()) {
    Before = AFixture.NewControl<TKVEdit>(Form, "Before", 10, 10);
    Grid = AFixture.NewControl<TKVGrid>(Form, "Grid", 10, 40);
    After = AFixture.NewControl<TKVEdit>(Form, "After", 10, 200);
    Task = AFixture.NewControl<TKVEdit>(Form, "Task");
    Save = AFixture.NewControl<TKVButton>(Form, "Save");
    Save->SetCaption("Save");
    Save->OnClick = [this](TObject*) { ++Clicks; };
    Grid->SetRowCount(2);
    Grid->SetColumnCount(2);
    Grid->GetCell(0, 0)->SetControl(Task);
    Grid->GetCell(1, 1)->SetControl(Save);
  }
  // Replaces the posted values with these lines and runs the form on them, as a post would.
  void Post(const std::vector<std::string>& ALines) {
    Form->PostedValues().Clear();
    for (const std::string& line : ALines) Form->PostedValues().Add(line);
    Form->ExecuteForm();
  }

  TPageForm* Form;
  TKVEdit* Before = nullptr;
  TKVGrid* Grid = nullptr;
  TKVEdit* After = nullptr;
  TKVEdit* Task = nullptr;
  TKVButton* Save = nullptr;
  int Clicks = 0;
};

TEST(KVGridTest, CellControlsLeaveTheFormsWalkForTheGridsAndKeepTheirNames) {
  TFormFixture fixture;
  TCellForm form(fixture);
  EXPECT_EQ(form.Form->KVFindComponent(form.Task), -1);
  EXPECT_EQ(form.Form->KVFindComponent(form.Save), -1);
  // The grid lists its cell controls in the order it took them.
  EXPECT_EQ(form.Grid->KVFindComponent(form.Task), 0);
  EXPECT_EQ(form.Grid->KVFindComponent(form.Save), 1);
  EXPECT_EQ(form.Grid->FindComponentByName("save"), form.Save) << "found by its name, ignoring case";
  // A cell control keeps the HTML name it would have on the grid's parent, and the grid takes the
  // form's prefix.
  EXPECT_EQ(form.Task->get_HTMLName(), "TASK") << "named as on the grid's parent";
  EXPECT_EQ(form.Grid->ContainerPrefix(), "") << "the form's prefix";
  EXPECT_EQ(form.Grid->ContainerName(), "Page.Grid");
  struct TTabCase {
    const char* What;
    TComponent* Control;
    int TabOrder;
  };
  const TTabCase tabs[] = {
      {"the first control the grid took", form.Task, 0},
      {"the second", form.Save, 1},
  };
  // Tab order inside the grid counts from 0, in the order the controls were taken.
  for (const TTabCase& c : tabs) EXPECT_EQ(TabOrderInterface(c.Control)->get_TabOrder(), c.TabOrder) << c.What;
  EXPECT_FALSE(TabOrderInterface(form.Grid)->get_HasTabOrder()) << "the grid itself takes no focus";

  // Clearing the cell returns Task to the form it was placed on, still hidden.
  form.Grid->GetCell(0, 0)->SetControl(nullptr);
  EXPECT_EQ(form.Grid->KVFindComponent(form.Task), -1);
  EXPECT_GE(form.Form->KVFindComponent(form.Task), 0) << "back on the form it was placed on";
  EXPECT_FALSE(form.Task->get_Visible()) << "hidden as the cell found it";

  // Save is shown by two cells, so clearing one of them keeps it in the grid.
  form.Grid->GetCell(0, 1)->SetControl(form.Save);
  form.Grid->GetCell(1, 1)->SetControl(nullptr);
  EXPECT_EQ(form.Grid->KVFindComponent(form.Save), 0) << "still shown by the other cell";
  // Freeing the grid returns the controls it still holds to the form, hidden.
  korvella::Free(form.Grid);
  EXPECT_GE(form.Form->KVFindComponent(form.Save), 0) << "a freed grid gives its controls back";
  EXPECT_FALSE(form.Save->get_Visible());
  korvella::Free(form.Save);
  EXPECT_EQ(form.Form->KVFindComponent(form.Save), -1);

  TControlsPage p;
  // Made straight on the form without Add, the grid has no parent container, so its prefix is its
  // own name in capitals.
  auto* loose = TComponent::Create<TKVGrid>(p.Form);
  loose->SetName("Loose");
  EXPECT_EQ(loose->ContainerPrefix(), "LOOSE") << "without a parent container its own name";
}

TEST(KVGridTest, CellControlsRenderOnceInsideTheirCellsAndTheirPostsReachThem) {
  // Whether or not the form renders invisible controls, each cell control must be written once,
  // inside its cell.
  for (const bool renderInvisible : {false, true}) {
    TFormFixture fixture;
    TCellForm form(fixture);
    form.Form->SetRenderInvisibleControls(renderInvisible);
    int renders = 0;
    form.Grid->OnRender = [&renders](TObject*) { ++renders; };
    const std::string page = fixture.Page();
    EXPECT_EQ(renders, 1) << "the form tells the grid once before it renders";
    const std::size_t table = page.find("<table id=\"TBLGRID\"");
    const std::size_t tableEnd = page.find("</table>", table);
    ASSERT_NE(table, std::string::npos) << page;
    for (const char* id : {"id=\"TASK\"", "id=\"SAVE\""}) {
      EXPECT_EQ(Occurrences(page, id), 1) << id << (renderInvisible ? " (invisible controls rendered)" : "") << page;
      const std::size_t at = page.find(id);
      EXPECT_TRUE(at > table && at < tableEnd) << id << " lies in the grid's table";
    }
    // Each cell control's client object and hidden field is written once.
    for (const char* once : {"TASKKVCL = NewKVCL(", "SAVEKVCL = NewKVCL(", "<input type=\"HIDDEN\" name=\"TASK\">"})
      EXPECT_EQ(Occurrences(page, once), 1) << once;
    EXPECT_EQ(Occurrences(page, "position: absolute; left:10px; top:10px;"), 1)
        << "only the edit before the grid is placed by the form's layout";

    // Posted values reach the cell controls through the grid. KV_Action=SAVE raises the click of
    // the button in cell 1,1, while Before, outside the grid, still gets its value.
    form.Post({"TASK=milk", "BEFORE=first", "KV_Action=SAVE", "KV_ActionParam="});
    EXPECT_EQ(form.Task->getText(), "milk");
    EXPECT_EQ(form.Before->getText(), "first");
    EXPECT_EQ(form.Clicks, 1);
  }
}

TEST(KVGridTest, AChangedCellControlIsSentOnItsOwnInAnAsynchronousReply) {
  TControlsPage p;
  auto* grid = p.Add<TKVGrid>("Grid");
  auto* count = p.Add<TKVLabel>("Count");
  auto* add = p.Add<TKVButton>("Add");
  count->SetCaption("none");
  grid->GetCell(0, 0)->SetControl(count);
  // The asynchronous click changes only the label shown in the grid's cell.
  add->SetAsyncEvent(aeClick, [count](TObject*, TStringList*) { count->SetCaption("1 <task>"); });
  const std::string page = p.Form->RenderPage(p.Session.get());
  EXPECT_EQ(Occurrences(page, "id=\"COUNT\""), 1) << page;

  // The form-wide reset clears the refresh flags of the controls held by the grid too, so only
  // what the callback changes is sent.
  SetDoRefreshControl(p.Form, false);
  EXPECT_FALSE(count->get_DoRefreshControl()) << "the form's reset reaches into the grid";
  p.Session->IsCallBack = true;
  p.Session->PerformCallBack("ADD.DoOnAsyncClick");
  const std::string xml = p.Form->RenderReply(p.Session.get());
  const pugi::xml_document reply = ParseReply(xml);
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : reply.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  // The changed label is sent as its own element, without the grid around it.
  EXPECT_EQ(ids, std::vector<std::string>{"COUNT"}) << xml;
  // The new caption arrives escaped.
  EXPECT_STREQ(reply.child("response").child("update").child("control").child("innerhtml").text().get(),
               "1 &lt;task&gt;");
}

}  // namespace
}  // namespace korvella::test
