// The bound text controls over a real database (SQLite and PostgreSQL): rendering the current record, a closed data
// set, posts with and without auto-edit, dates and memo line breaks that come back unchanged, a stale page after the
// record moved, the password edit.
#include <gtest/gtest.h>

#include "db/KVDBStdCtrls.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/platform/data/DBTestSupport.h"

namespace korvella::test {
namespace {

using korvella::testing::TTestDatabase;

struct TDBRegistration : ::testing::Environment {
  void SetUp() override {
    TControlLibraryRegistration().SetUp();
    InitializeKVDBStdCtrls();
  }
  void TearDown() override {
    FinalizeKVDBStdCtrls();
    TControlLibraryRegistration().TearDown();
  }
};
[[maybe_unused]] ::testing::Environment* const kRegistration = ::testing::AddGlobalTestEnvironment(new TDBRegistration);

class KVDBStdCtrlsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    korvella::testing::SkipWithoutServer(GetParam());
    if (IsSkipped()) return;
    Db = std::make_unique<TTestDatabase>(GetParam());
    Db->Connection->ExecSQL(
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(30), born DATE, notes TEXT, secret VARCHAR(40))");
    TParams rows;
    rows.Add("a").SetAsString("first\nsecond");
    rows.Add("b").SetAsString("ends with a break\r\n");
    Db->Connection->ExecSQL(
        "INSERT INTO people VALUES (1, 'Ann', '1990-05-17', :a, 'hidden'), (2, 'Bob', NULL, :b, NULL)", rows);
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Db->Connection.get());
    Query->SetSQL("SELECT id, name, born, notes, secret FROM people ORDER BY id");
    Query->UpdateTable = "people";
    Source = TComponent::Create<TDataSource>();
    Source->SetDataSet(Query.get());
    Query->Open();
  }
  void TearDown() override {
    Page.reset();
    Source.reset();
    Query.reset();
    Db.reset();
  }
  template <class T>
  T* Bound(const std::string& AName, const std::string& AField) {
    T* control = Page->Add<T>(AName);
    control->SetDataSource(Source.get());
    control->SetDataField(AField);
    return control;
  }
  // The stored value, read again from the database.
  std::string Stored(const std::string& AField, int AId = 1) {
    TParams p;
    p.Add("id").SetAsInteger(AId);
    TDBResult r = Db->Connection->Execute("SELECT " + AField + " FROM people WHERE id = :id", p);
    return r.Rows.at(0).at(0).IsNull() ? "<null>" : r.Rows[0][0].Text();
  }

  std::unique_ptr<TTestDatabase> Db;
  TOwned<TSQLQuery> Query;
  TOwned<TDataSource> Source;
  std::unique_ptr<TControlsPage> Page = std::make_unique<TControlsPage>();
};

TEST_P(KVDBStdCtrlsTest, RendersTheCurrentRecord) {
  auto* edit = Bound<TKVDBEdit>("Edit1", "name");
  auto* label = Bound<TKVDBLabel>("Label1", "born");
  auto* memo = Bound<TKVDBMemo>("Memo1", "notes");
  auto* text = Bound<TKVDBText>("Text1", "notes");
  EXPECT_EQ(Page->Html(edit), R"(<input type="TEXT" name="EDIT1" maxlength="30" value="Ann">)");
  EXPECT_EQ(Page->Html(label), "<span>1990-05-17</span>");
  EXPECT_EQ(Page->Html(memo), "<textarea name=\"MEMO1\">first\r\nsecond</textarea>");
  EXPECT_EQ(Page->Html(text), "\r\n<div>first<br>second<br></div>");
  Query->Next();
  EXPECT_EQ(Page->Html(edit), R"(<input type="TEXT" name="EDIT1" maxlength="30" value="Bob">)");
  EXPECT_EQ(Page->Html(label), "<span><span></span></span>") << "a null date shows nothing";
  EXPECT_EQ(Page->Html(memo), "<textarea name=\"MEMO1\">ends with a break\r\n</textarea>");
}

TEST_P(KVDBStdCtrlsTest, AClosedDataSetRendersEmptyAndMakesAutoEditableControlsReadOnly) {
  auto* edit = Bound<TKVDBEdit>("Edit1", "name");
  auto* memo = Bound<TKVDBMemo>("Memo1", "notes");
  auto* label = Bound<TKVDBLabel>("Label1", "name");
  auto* text = Bound<TKVDBText>("Text1", "name");
  edit->SetAutoEditable(true);
  memo->SetAutoEditable(true);
  edit->set_NonEditableAsLabel(false);
  Page->Html(edit);
  Query->Close();
  EXPECT_EQ(Page->Html(edit),
            R"(<input type="TEXT" name="EDIT1" disabled="true" readonly="true" maxlength="30">)");
  EXPECT_FALSE(edit->get_Editable());
  EXPECT_EQ(Page->Html(memo), "<textarea name=\"MEMO1\" READONLY></textarea>");
  EXPECT_EQ(Page->Html(label), "<span><span></span></span>");
  EXPECT_EQ(Page->Html(text), "\r\n<div></div>");
}

TEST_P(KVDBStdCtrlsTest, PostsWriteOnlyChangesAndEditOnlyWhenAllowed) {
  struct TCase {
    const char* What;
    bool AutoEditable;
    bool EditFirst;
    std::string Posted;
    TDataSetState State;  // after the post
    std::string Value;    // of the field after the post
    bool Raises;
  };
  const TCase cases[] = {
      {"unchanged, auto-edit: nothing, no edit", true, false, "Ann", dsBrowse, "Ann", false},
      {"changed, auto-edit: the data set edits", true, false, "Anna", dsEdit, "Anna", false},
      {"unchanged, browsing: nothing", false, false, "Ann", dsBrowse, "Ann", false},
      {"changed, browsing without auto-edit: refused", false, false, "Anna", dsBrowse, "Ann", true},
      {"changed while editing", false, true, "Anna", dsEdit, "Anna", false},
  };
  for (const TCase& c : cases) {
    auto* edit = Bound<TKVDBEdit>("Edit1", "name");
    edit->SetAutoEditable(c.AutoEditable);
    if (c.EditFirst) Query->Edit();
    Page->Html(edit);
    if (c.Raises)
      EXPECT_THROW(edit->SetValue(c.Posted), EDatabaseError) << c.What;
    else
      edit->SetValue(c.Posted);
    EXPECT_EQ(Query->State(), c.State) << c.What;
    EXPECT_EQ(Query->FieldByName("name")->AsString(), c.Value) << c.What;
    Query->Cancel();
    Free(edit);
  }
}

// The edit's length is its field's size, to which SQLite does not hold a stored text: such a text, posted back as it
// was shown while another control changes, is not written (in particular not cut); a text longer than the length
// that the user changed is refused with a message and writes nothing; one that fits is written.
TEST_P(KVDBStdCtrlsTest, ATextLongerThanTheEditAllowsIsNeverCut) {
  const std::string stored(45, 'x');  // in a VARCHAR(30)
  const std::string longer = "Anna" + std::string(27, 'y');
  struct TCase {
    const char* What;
    bool KeepsLongTexts;  // needs a database that keeps a text longer than its column: SQLite
    std::string Posted;
    const char* Refused;  // the message; nullptr: taken
    std::string Stored;   // the name after the notes were posted and the record saved
  };
  const TCase cases[] = {
      {"a stored text longer than the field, posted back unchanged", true, stored, nullptr, stored},
      {"a changed text longer than the field", false, longer, "The text has 31 characters, more than the 30 allowed",
       "Ann"},
      {"a changed text that fits", false, longer.substr(0, 30), nullptr, longer.substr(0, 30)},
  };
  for (const TCase& c : cases) {
    if (c.KeepsLongTexts && GetParam() != TSQLConnection::kSQLite) continue;
    SCOPED_TRACE(c.What);
    TParams p;
    p.Add("name").SetAsString(c.KeepsLongTexts ? stored : "Ann");
    Db->Connection->ExecSQL("UPDATE people SET name = :name WHERE id = 1", p);
    Query->Refresh();
    auto* edit = Bound<TKVDBEdit>("Edit1", "name");
    auto* memo = Bound<TKVDBMemo>("Memo1", "notes");
    edit->SetAutoEditable(true);
    memo->SetAutoEditable(true);
    Query->Edit();  // the user pressed Edit: the page shows inputs
    EXPECT_NE(Page->Html(edit).find(R"(maxlength="30")"), std::string::npos);
    Page->Html(memo);
    memo->SetValue("changed notes");
    try {
      edit->SetValue(c.Posted);
      EXPECT_EQ(c.Refused, nullptr) << "taken";
    } catch (const EDatabaseError& e) {
      ASSERT_NE(c.Refused, nullptr) << e.Message;
      EXPECT_EQ(e.Message, c.Refused);
    }
    Query->Post();
    EXPECT_EQ(Stored("name"), c.Stored);
    EXPECT_EQ(Stored("notes"), "changed notes");
    Free(edit);
    Free(memo);
  }
}

TEST_P(KVDBStdCtrlsTest, DatesAndMemoBreaksComeBackUnchanged) {
  auto* date = Bound<TKVDBEdit>("Edit1", "born");
  auto* memo = Bound<TKVDBMemo>("Memo1", "notes");
  Query->Edit();
  Page->Html(date);
  Page->Html(memo);
  date->SetValue("1990-05-17");
  memo->SetValue("first\r\nsecond");  // the browser posts what it was shown, with CR LF
  EXPECT_FALSE(Query->Modified()) << "the shown texts posted back change nothing";
  date->SetValue("2000-02-29");
  memo->SetValue("first\nsecond\nthird");
  Query->Post();
  EXPECT_EQ(Stored("CAST(born AS TEXT)"), "2000-02-29") << "stored as the date itself";
  EXPECT_EQ(Stored("notes"), "first\r\nsecond\r\nthird");
  EXPECT_THROW(date->SetValue("not a date"), EDatabaseError) << "a text the field refuses is reported";
}

TEST_P(KVDBStdCtrlsTest, AStalePageWritesNothingIntoTheRecordMovedTo) {
  auto* edit = Bound<TKVDBEdit>("Edit1", "name");
  edit->SetAutoEditable(true);
  Page->Html(edit);  // the page shows Ann
  edit->set_DoRefreshControl(false);
  Query->Next();     // a callback moves to Bob
  EXPECT_TRUE(edit->get_DoRefreshControl()) << "the move marks the control for the next reply";
  edit->SetValue("Ann");  // the old page posts its unchanged text
  EXPECT_EQ(Query->State(), dsBrowse);
  EXPECT_EQ(Stored("name", 2), "Bob");
}

TEST_P(KVDBStdCtrlsTest, APasswordIsNeverRenderedAndAnEmptyPostKeepsIt) {
  auto* secret = Bound<TKVDBEdit>("Edit1", "secret");
  secret->SetPasswordPrompt(true);
  secret->SetAutoEditable(true);
  Query->Edit();
  EXPECT_EQ(Page->Html(secret), R"(<input type="PASSWORD" name="EDIT1" maxlength="40">)");
  EXPECT_EQ(Page->Async(secret).find("hidden"), std::string::npos);
  secret->SetValue("");
  EXPECT_FALSE(Query->Modified());
  secret->SetValue("n3w");
  Query->Post();
  EXPECT_EQ(Stored("secret"), "n3w");
}

TEST_P(KVDBStdCtrlsTest, AnUnknownFieldIsAnError) {
  auto* edit = Bound<TKVDBEdit>("Edit1", "nope");
  EXPECT_THROW(Page->Html(edit), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Drivers, KVDBStdCtrlsTest, ::testing::ValuesIn(korvella::testing::AllDrivers()));

}  // namespace
}  // namespace korvella::test
