// What data sources and links are told, and when: opening, moving, editing, posting, closing, disabled controls; and
// the grid window of a link (BufferCount, ActiveRecord).
#include <gtest/gtest.h>

#include "DBTestSupport.h"

namespace korvella {
namespace {

using testing::TTestDatabase;

// Records every notification as one letter: A active, E editing, R record, D data set, S scrolled, U update data.
class TRecordingLink : public TDataLink {
 public:
  // Letters accumulate here until Take returns and clears them; lower case means the state was
  // switched off.
  std::string Log;
  // Runs inside UpdateData, at the moment a real control would write its pending edit into the
  // field.
  std::function<void()> OnUpdate;

 protected:
  void ActiveChanged() override { Log += Active() ? "A" : "a"; }
  void EditingChanged() override { Log += Editing() ? "E" : "e"; }
  // "F" is a change to one field; "R" is a change to the whole record.
  void RecordChanged(TField* Field) override { Log += Field ? "F" : "R"; }
  void DataSetChanged() override { Log += "D"; }
  void DataSetScrolled(int) override { Log += "S"; }
  void UpdateData() override {
    Log += "U";
    if (OnUpdate) OnUpdate();
  }
};

class DataLinkTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // GTEST_SKIP inside the helper only returns from the helper, so SetUp checks IsSkipped and
    // stops before touching a database.
    testing::SkipWithoutServer(GetParam());
    if (IsSkipped()) return;
    Db = std::make_unique<TTestDatabase>(GetParam());
    Db->Connection->ExecSQL("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    // Four rows with ids 1 to 4. With a window of two, the last window holds "three" and "four".
    Db->Connection->ExecSQL("INSERT INTO items (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')");
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Db->Connection.get());
    Query->SetSQL("SELECT id, name FROM items ORDER BY id");
    // Setting UpdateTable lets Post write edits back to items; both the post steps and the
    // pending-edit test rely on this.
    Query->UpdateTable = "items";
    Source = TComponent::Create<TDataSource>();
    Source->SetDataSet(Query.get());
    Link.SetDataSource(Source.get());
  }
  void TearDown() override {
    // The link is detached first, then the source, the query and the database are freed in that
    // order.
    Link.SetDataSource(nullptr);
    Source.reset();
    Query.reset();
    Db.reset();
  }
  std::string Take() {
    std::string log = Link.Log;
    Link.Log.clear();
    return log;
  }
  std::unique_ptr<TTestDatabase> Db;
  TOwned<TSQLQuery> Query;
  TOwned<TDataSource> Source;
  TRecordingLink Link;
};

TEST_P(DataLinkTest, TellsEachChangeOnce) {
  struct TStep {
    const char* What;
    std::function<void(TSQLQuery*)> Do;
    const char* Log;
  };
  // The steps run in order on one query, each starting from the state the previous one left. Each
  // expected log holds only that step's letters; for example, Last scrolls once ("S") and Next at
  // the end adds nothing.
  const TStep steps[] = {
      {"open", [](TSQLQuery* Q) { Q->Open(); }, "AD"},
      {"move", [](TSQLQuery* Q) { Q->Next(); }, "S"},
      {"move past the end: nothing moves", [](TSQLQuery* Q) { Q->Last(); Q->Next(); }, "S"},
      {"edit", [](TSQLQuery* Q) { Q->Edit(); }, "ER"},
      {"a field changes", [](TSQLQuery* Q) { Q->FieldByName("name")->SetText("vier"); }, "F"},
      {"post asks for pending edits first", [](TSQLQuery* Q) { Q->Post(); }, "UeR"},
      {"cancel outside edit: nothing", [](TSQLQuery* Q) { Q->Cancel(); }, ""},
      {"insert", [](TSQLQuery* Q) { Q->Insert(); }, "ED"},
      {"cancel of an insert", [](TSQLQuery* Q) { Q->Cancel(); }, "eD"},
      {"disabled controls hear nothing, then one change",
       [](TSQLQuery* Q) {
         // While controls are disabled the moves to First and then Next report nothing;
         // EnableControls then sends a single "D" for the whole batch.
         Q->DisableControls();
         Q->First();
         Q->Next();
         Q->EnableControls();
       },
       "D"},
      {"disabled without changes: nothing",
       [](TSQLQuery* Q) {
         Q->DisableControls();
         Q->EnableControls();
       },
       ""},
      {"close", [](TSQLQuery* Q) { Q->Close(); }, "a"},
  };
  for (const TStep& s : steps) {
    s.Do(Query.get());
    EXPECT_EQ(Take(), s.Log) << s.What;
  }
}

TEST_P(DataLinkTest, SourceEventsAndAutoEdit) {
  std::string log;
  Source->OnStateChange = [&](TObject*) { log += "state;"; };
  Source->OnDataChange = [&](TObject*, TField* F) { log += F ? "field;" : "data;"; };
  Source->OnUpdateData = [&](TObject*) { log += "update;"; };
  Query->Open();
  EXPECT_EQ(log, "state;data;");
  log.clear();
  Source->AutoEdit = false;
  // With AutoEdit off, Source->Edit leaves the query in browse and fires no event, so the log
  // stays empty.
  Source->Edit();
  EXPECT_EQ(Query->State(), dsBrowse) << "no edit without AutoEdit";
  Source->AutoEdit = true;
  Source->Edit();
  EXPECT_EQ(Query->State(), dsEdit);
  Query->FieldByName("name")->SetText("uno");
  Query->Post();
  // Traced: Edit gives "state;data;", SetText gives "field;", Post asks for "update;" and then
  // reports "state;data;".
  EXPECT_EQ(log, "state;data;field;update;state;data;");
  log.clear();
  Source->SetEnabled(false);
  EXPECT_FALSE(Link.Active());
  Query->Next();
  EXPECT_EQ(log, "state;") << "a disabled source passes nothing on but its state";
}

TEST_P(DataLinkTest, WritesPendingEditsBeforePostAndCheckBrowseModeKeepsThem) {
  Query->Open();
  // Moving with Next while editing posts the record. The post first calls UpdateData, whose text
  // is stored for id 1; reopening reads it back from the database.
  Link.OnUpdate = [this] { Query->FieldByName("name")->SetText("from the control"); };
  Query->Edit();
  Query->Next();  // leaving the record posts the pending edit
  Query->Close();
  Query->Open();
  EXPECT_EQ(Query->FieldByName("name")->AsString(), "from the control");
}

TEST_P(DataLinkTest, AGridWindowFollowsTheCurrentRecord) {
  Query->Open();
  // Two of the four rows fit in the window, so RecordCount is 2. After Last, the window is rows 3
  // and 4 and the current record is row 1 of it.
  Link.SetBufferCount(2);
  EXPECT_EQ(Link.RecordCount(), 2);
  EXPECT_EQ(Link.ActiveRecord(), 0);
  Query->Last();
  EXPECT_EQ(Link.ActiveRecord(), 1) << "the window ends at the last record";
  Link.SetActiveRecord(0);
  EXPECT_EQ(Query->FieldByName("name")->AsString(), "three") << "fields read the chosen row of the window";
  EXPECT_EQ(Query->RecNo(), 4) << "without moving the data set";
  Link.SetActiveRecord(1);
  EXPECT_EQ(Query->FieldByName("name")->AsString(), "four");
}

TEST_P(DataLinkTest, AFreedSourceOrDataSetLeavesNoDanglingLink) {
  Query->Open();
  // Freeing the query clears the source's data set and deactivates the link; freeing the source
  // then clears the link's source.
  Query.reset();
  EXPECT_EQ(Source->DataSet(), nullptr);
  EXPECT_FALSE(Link.Active());
  Source.reset();
  EXPECT_EQ(Link.DataSource(), nullptr);
}

// Every test runs once per driver; PostgreSQL runs skip when PGHOST is unset.
INSTANTIATE_TEST_SUITE_P(Drivers, DataLinkTest, ::testing::ValuesIn(testing::AllDrivers()));

}  // namespace
}  // namespace korvella
