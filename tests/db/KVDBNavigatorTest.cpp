// The record navigator over a real database: which buttons the page offers in each state of the data set, what a
// posted button does (also one the page did not offer), orientation, hiding and custom pictures.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "db/KVDBStdCtrlsNavigator.h"
#include "tests/db/KVDBControlsTestSupport.h"

namespace korvella::test {
namespace {

// Each rendered button by its picture's text, with whether it submits and which picture it shows.
struct TButton {
  // Only buttons whose tag carries an onclick submit; the checks below expect that of exactly the
  // buttons showing an enabled picture.
  bool Submits = false;
  // This is the img src of the picture the button shows.
  std::string Source;
};
std::map<std::string, TButton> Buttons(const std::string& AHtml) {
  std::map<std::string, TButton> buttons;
  // The groups capture the button tag's attributes, the picture's source and its alt text. The alt
  // text (First, Next, ...) is the map key, so a later button with the same alt would replace an
  // earlier one.
  const std::regex button("<button([^>]*)>\\s*<img src=\"([^\"]*)\" alt=\"([^\"]*)\"", std::regex::icase);
  for (auto it = std::sregex_iterator(AHtml.begin(), AHtml.end(), button); it != std::sregex_iterator(); ++it)
    buttons[(*it)[3].str()] = {(*it)[1].str().find("onclick") != std::string::npos, (*it)[2].str()};
  return buttons;
}

class KVDBNavigatorTest : public TDBControlsTest {
 protected:
  // The navigator is added as Nav1, which an asynchronous reply names NAV1.
  TKVDBNavigator* MakeNavigator(TDataSource* ASource) {
    auto* navigator = Page.Add<TKVDBNavigator>("Nav1");
    navigator->SetDataSource(ASource);
    return navigator;
  }
};

TEST_P(KVDBNavigatorTest, OffersTheButtonsTheDataSetsStateAllows) {
  Tasks->AddTasks(3);
  auto s = Tasks->Open("tasks", "id, title");
  // This second query on the same table has its UpdateTable cleared and is reopened. The navigator
  // then treats it as unmodifiable and offers only moves.
  auto readOnly = Tasks->Open("tasks", "id, title");
  readOnly.Query->Close();
  readOnly.Query->UpdateTable.clear();
  readOnly.Query->Open();
  struct TCase {
    const char* What;
    std::function<TDataSource*()> Prepare;
    std::string Enabled;  // the enabled buttons' names, in render order, separated by blanks
  };
  // The cases run in order on the shared query s, so each Prepare continues from the state the
  // case before it left. For example, "back on the first record through Prior" starts on record 2.
  const TCase cases[] = {
      {"closed", [&] { s.Query->Close(); return s.Source.get(); }, ""},
      {"unmodifiable, first record", [&] { return readOnly.Source.get(); }, "Next Last"},
      {"browsing the middle", [&] { s.Query->Open(); s.Query->Next(); return s.Source.get(); },
       "First Prior Next Last Edit Insert Delete Refresh"},
      // Moves that reach an end without trying to go beyond it leave the data set's flags down.
      {"back on the first record through Prior", [&] { s.Query->Prior(); return s.Source.get(); },
       "Next Last Edit Insert Delete Refresh"},
      {"on the last record through Next", [&] { s.Query->SetRecNo(2); s.Query->Next(); return s.Source.get(); },
       "First Prior Edit Insert Delete Refresh"},
      {"on the first record by its number", [&] { s.Query->SetRecNo(1); return s.Source.get(); },
       "Next Last Edit Insert Delete Refresh"},
      {"editing the last", [&] { s.Query->Last(); s.Query->Edit(); return s.Source.get(); },
       "First Prior Post Cancel"},
      {"no data source", [&] { return nullptr; }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TKVDBNavigator* navigator = MakeNavigator(c.Prepare());
    const std::map<std::string, TButton> buttons = Buttons(Page.Html(navigator));
    // All ten buttons render in every state, including closed and with no data source; only their
    // onclick and picture change.
    ASSERT_EQ(buttons.size(), 10u);
    std::string enabled;
    for (const char* name : {"First", "Prior", "Next", "Last", "Edit", "Insert", "Delete", "Post", "Cancel", "Refresh"}) {
      const TButton& b = buttons.at(name);
      // An enabled button submits and shows its normal picture; a disabled one has no onclick and
      // shows a Disabled.gif picture.
      EXPECT_EQ(b.Source.find("Disabled.gif") == std::string::npos, b.Submits) << name << ": " << b.Source;
      // Every picture path continues /gfx/ with DBNav_ and the button's name, whatever the state.
      EXPECT_EQ(b.Source.find("/gfx/DBNav_" + std::string(name)), 0u + b.Source.find("/gfx/")) << b.Source;
      if (b.Submits) enabled += (enabled.empty() ? "" : " ") + std::string(name);
    }
    EXPECT_EQ(enabled, c.Enabled);
    Free(navigator);
  }
}

TEST_P(KVDBNavigatorTest, APostedButtonRunsItsOperationOnlyWhenThePageOfferedIt) {
  Tasks->AddTasks(3);
  struct TCase {
    const char* What;
    const char* Param;
    bool RenderedEditing;   // the page was rendered while the first record was edited (title "Edited")
    bool PostedEdit;        // the posted fields started that edit after a page rendered while browsing
    TButtonSet Visible;
    int RecNo;              // where the data set stands afterwards
    TDataSetState State;
    const char* Event;      // the event raised, "" for none
    int Rows;               // rows in the table afterwards
    const char* FirstTitle; // title of task 1 in the table afterwards
  };
  // Params such as "next", "delete" and "POST" show that button names match regardless of case.
  // RecNo is checked only when the case ends in dsBrowse.
  const TCase cases[] = {
      {"next", "Next", false, false, kAllNavigateButtons, 2, dsBrowse, "Next", 3, "Task 1"},
      {"next while editing posts first", "next", true, false, kAllNavigateButtons, 2, dsBrowse, "Next", 3, "Edited"},
      {"delete in lower case", "delete", false, false, kAllNavigateButtons, 1, dsBrowse, "Delete", 2, "Task 2"},
      {"delete after the posted fields started an edit cancels it first", "Delete", false, true, kAllNavigateButtons, 1,
       dsBrowse, "Delete", 2, "Task 2"},
      {"refresh after the posted fields started an edit cancels it first", "Refresh", false, true,
       kAllNavigateButtons, 1, dsBrowse, "Refresh", 3, "Task 1"},
      {"edit after the posted fields started an edit posts it first", "Edit", false, true, kAllNavigateButtons, 1,
       dsEdit, "Edit", 3, "Edited"},
      {"insert after the posted fields started an edit posts it first", "Insert", false, true, kAllNavigateButtons, 1,
       dsInsert, "Insert", 3, "Edited"},
      {"post while browsing: not offered", "Post", false, false, kAllNavigateButtons, 1, dsBrowse, "", 3, "Task 1"},
      {"post not offered, though the posted fields started an edit", "Post", false, true, kAllNavigateButtons, 1,
       dsEdit, "", 3, "Task 1"},
      {"prior on the first record: not offered", "Prior", false, false, kAllNavigateButtons, 1, dsBrowse, "", 3,
       "Task 1"},
      {"a hidden button", "Last", false, false, TButtonSet{nbFirst, nbNext}, 1, dsBrowse, "", 3, "Task 1"},
      {"post", "POST", true, false, kAllNavigateButtons, 1, dsBrowse, "Post", 3, "Edited"},
      {"cancel", "Cancel", true, false, kAllNavigateButtons, 1, dsBrowse, "Cancel", 3, "Task 1"},
      {"insert", "Insert", false, false, kAllNavigateButtons, 1, dsInsert, "Insert", 3, "Task 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto s = Tasks->Open("tasks", "id, title");
    TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
    navigator->SetVisibleButtons(c.Visible);
    std::string raised;
    navigator->OnNext = [&](TObject* ASender) { EXPECT_EQ(ASender, navigator); raised += "Next"; };
    for (auto [event, name] : {std::pair{&navigator->OnDelete, "Delete"}, {&navigator->OnPost, "Post"},
                               {&navigator->OnCancel, "Cancel"}, {&navigator->OnInsert, "Insert"},
                               {&navigator->OnEdit, "Edit"}, {&navigator->OnRefresh, "Refresh"}})
      *event = [&raised, name](TObject*) { raised += name; };
    const auto edit = [&] {
      s.Query->Edit();
      s.Query->FieldByName("title")->SetText("Edited");
    };
    // The order matters. An edit started before the render makes the page offer Post and Cancel.
    // An edit started after it stands for posted fields, and the navigator judges the button by
    // what the rendered page offered, not by the current state.
    if (c.RenderedEditing) edit();
    Page.Html(navigator);
    if (c.PostedEdit) edit();
    // The flag is cleared first so the check after Submit shows that Submit sets it again.
    navigator->set_DoRefreshControl(false);
    navigator->Submit(c.Param);
    EXPECT_EQ(navigator->GetSubmitParam(), c.Param);
    EXPECT_TRUE(navigator->get_DoRefreshControl());
    EXPECT_EQ(raised, c.Event);
    EXPECT_EQ(s.Query->State(), c.State);
    if (c.State == dsBrowse) {
      EXPECT_EQ(s.Query->RecNo(), c.RecNo);
    }
    // The count and the first title are read from the table, so they show what was written to the
    // database, not the query's buffer.
    EXPECT_EQ(Tasks->Scalar("SELECT COUNT(*) FROM tasks"), std::to_string(c.Rows));
    EXPECT_EQ(Tasks->Scalar("SELECT title FROM tasks ORDER BY id"), c.FirstTitle);
    // Any edit or insert still pending is cancelled before freeing. A new database of three tasks
    // for this run's driver then gives the next case the same start.
    if (s.Query->State() != dsBrowse) s.Query->Cancel();
    Free(navigator);
    Tasks = std::make_unique<TTaskDatabase>(GetParam());
    Tasks->AddTasks(3);
  }
}

TEST_P(KVDBNavigatorTest, ANavigatorNoPageShowedJudgesAButtonByTheDataSetsState) {
  Tasks->AddTasks(3);
  struct TCase {
    const char* What;
    const char* Param;
    bool Editing;          // the first record is being edited (title "Edited") when the button comes
    const char* Event;     // the event raised, "" for none
    const char* FirstTitle;  // title of task 1 in the table afterwards
  };
  const TCase cases[] = {
      {"next while browsing", "Next", false, "Next", "Task 1"},
      {"next while editing posts first", "Next", true, "Next", "Edited"},
      {"post while editing", "Post", true, "Post", "Edited"},
      {"post while browsing", "Post", false, "", "Task 1"},
      {"prior on the first record", "Prior", false, "", "Task 1"},
      {"insert while editing", "Insert", true, "", "Task 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto s = Tasks->Open("tasks", "id, title");
    TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
    std::string raised;
    for (auto [event, name] : {std::pair{&navigator->OnNext, "Next"}, {&navigator->OnPost, "Post"},
                               {&navigator->OnPrior, "Prior"}, {&navigator->OnInsert, "Insert"}})
      *event = [&raised, name](TObject*) { raised += name; };
    if (c.Editing) {
      s.Query->Edit();
      s.Query->FieldByName("title")->SetText("Edited");
    }
    // No render precedes Submit, so the navigator has no offered set and judges by the data set's
    // state. Post runs only while editing, Prior does not run on the first record, and Insert does
    // not run while editing.
    navigator->Submit(c.Param);
    EXPECT_FALSE(navigator->Rendered());
    EXPECT_EQ(raised, c.Event);
    EXPECT_EQ(Tasks->Scalar("SELECT title FROM tasks ORDER BY id"), c.FirstTitle);
    if (s.Query->State() != dsBrowse) s.Query->Cancel();
    Free(navigator);
    Tasks = std::make_unique<TTaskDatabase>(GetParam());
    Tasks->AddTasks(3);
  }
}

TEST_P(KVDBNavigatorTest, AnAsynchronousReplySendsTheButtonsTheDataSetNowAllows) {
  Tasks->AddTasks(2);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
  EXPECT_FALSE(Buttons(Page.Html(navigator)).at("Post").Submits) << "the page shows the record browsed";
  // A callback's handler starts an edit: the reply brings Post and Cancel, and a click on Post then posts.
  s.Query->Edit();
  s.Query->FieldByName("title")->SetText("Rated");
  // The asynchronous reply, like a page render, replaces the set of buttons the navigator will
  // accept: after this reply Post is accepted.
  const std::string reply = Page.Async(navigator);
  EXPECT_TRUE(Has(reply, "<control id=\"NAV1\" type=\"KVDBNAVIGATOR\">")) << reply;
  std::map<std::string, TButton> buttons = Buttons(reply);
  ASSERT_EQ(buttons.size(), 10u) << reply;
  EXPECT_TRUE(buttons.at("Post").Submits);
  EXPECT_TRUE(buttons.at("Cancel").Submits);
  EXPECT_FALSE(buttons.at("Edit").Submits);
  navigator->Submit("Post");
  // The title is read from the table, so it shows the post reached the database.
  EXPECT_EQ(Tasks->Scalar("SELECT title FROM tasks ORDER BY id"), "Rated");
  // Browsing again, the next reply takes Post away: a post naming it does nothing, even when the posted fields
  // started an edit meanwhile.
  buttons = Buttons(Page.Async(navigator));
  EXPECT_TRUE(buttons.at("Edit").Submits);
  EXPECT_FALSE(buttons.at("Post").Submits);
  s.Query->Edit();
  s.Query->FieldByName("title")->SetText("Not posted");
  // Post is refused although the data set is editing, because the last reply offered no Post.
  navigator->Submit("Post");
  EXPECT_EQ(s.Query->State(), dsEdit) << "Post was not offered by the last reply";
  s.Query->Cancel();
}

TEST_P(KVDBNavigatorTest, ANameOfNoButtonIsRefused) {
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
  // A name of no button is an error while the data set is open.
  try {
    navigator->Submit("Jump");
    ADD_FAILURE() << "no such button";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Jump is not a valid response.");
  }
  s.Query->Close();
  EXPECT_NO_THROW(navigator->Submit("Jump")) << "a closed data set takes no operation at all";
}

TEST_P(KVDBNavigatorTest, LaysOutHidesAndTakesCustomPictures) {
  Tasks->AddTasks(2);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
  navigator->SetVisibleButtons({nbFirst, nbNext, nbPost});
  navigator->SetOrientation(orVertical);
  std::string html = Page.Html(navigator);
  // With the vertical layout, each of the three visible buttons gets its own row; with the
  // horizontal layout they share one.
  EXPECT_EQ(Occurrences(html, "<tr"), 3) << html;
  navigator->SetOrientation(orHorizontal);
  EXPECT_EQ(Occurrences(Page.Html(navigator), "<tr"), 1);

  // Next_Enabled replaces the picture of Next only while the button is enabled.
  navigator->CustomImages()->Next_Enabled()->SetURL("http://pictures.example/next.gif");
  EXPECT_EQ(Buttons(Page.Html(navigator)).at("Next").Source, "http://pictures.example/next.gif");
  // Last disables Next, so the button now shows its disabled picture.
  s.Query->Last();
  EXPECT_EQ(Buttons(Page.Html(navigator)).at("Next").Source, "/app/$/gfx/DBNav_NextDisabled.gif")
      << "the disabled state keeps the built-in picture unless one is set";
  navigator->CustomImages()->Next_Disabled()->SetURL("http://pictures.example/next-off.gif");
  EXPECT_EQ(Buttons(Page.Html(navigator)).at("Next").Source, "http://pictures.example/next-off.gif");

  // An empty set of visible buttons hides the whole navigator.
  navigator->SetVisibleButtons({});
  EXPECT_FALSE(navigator->get_Visible());
}

TEST_P(KVDBNavigatorTest, AsksTheButtonsQuestionBeforeItSubmits) {
  Tasks->AddTasks(2);
  auto s = Tasks->Open("tasks", "id, title");
  TKVDBNavigator* navigator = MakeNavigator(s.Source.get());
  navigator->Confirmations()->Delete = "Really delete it?";
  // The Delete question is written into that button's markup only, while the navigator's own
  // confirmation stays empty and submit validation stays on.
  const std::string html = Page.Html(navigator);
  EXPECT_NE(html.find("Really delete it?"), std::string::npos) << html;
  EXPECT_TRUE(navigator->GetConfirmation().empty()) << "the question belongs to its button only";
  EXPECT_TRUE(navigator->DoSubmitValidation);
}

// Every navigator test runs once for each driver that AllDrivers lists, with each run named by
// DriverName.
INSTANTIATE_TEST_SUITE_P(Drivers, KVDBNavigatorTest, ::testing::ValuesIn(testing::AllDrivers()), DriverName);

}  // namespace
}  // namespace korvella::test
