// The data set over both drivers: reading, navigation, bookmarks, writing back, parameters and master-detail.
#include <gtest/gtest.h>

#include "DBTestSupport.h"

namespace korvella {
namespace {

using testing::TTestDatabase;

class SQLQueryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    testing::SkipWithoutServer(GetParam());
    if (IsSkipped()) return;
    Db = std::make_unique<TTestDatabase>(GetParam());
    bool pg = GetParam() == TSQLConnection::kPostgreSQL;
    Db->Connection->ExecSQL(std::string("CREATE TABLE tasks (id ") +
                            (pg ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT") +
                            ", title VARCHAR(40) NOT NULL, due DATE, done BOOLEAN DEFAULT FALSE, notes TEXT, hours NUMERIC(6,2))");
    TParams p;
    p.Add("t");
    for (const char* title : {"alpha", "beta", "gamma"}) {
      p.ParamByName("t").SetAsString(title);
      Db->Connection->ExecSQL("INSERT INTO tasks (title) VALUES (:t)", p);
    }
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Db->Connection.get());
    Query->SetSQL("SELECT id, title, due, done, notes FROM tasks ORDER BY id");
    Query->UpdateTable = "tasks";
  }
  void TearDown() override {
    Query.reset();
    Db.reset();
  }
  std::unique_ptr<TTestDatabase> Db;
  TOwned<TSQLQuery> Query;
};

TEST_P(SQLQueryTest, ReadsNavigatesAndKeepsBookmarks) {
  Query->Open();
  ASSERT_EQ(Query->RecordCount(), 3);
  EXPECT_TRUE(Query->Bof());
  EXPECT_EQ(Query->FieldByName("title")->AsString(), "alpha");
  EXPECT_EQ(Query->FieldByName("title")->DataType(), ftString);
  EXPECT_EQ(Query->FieldByName("title")->Size(), 40);
  EXPECT_EQ(Query->FieldByName("due")->DataType(), ftDate);
  EXPECT_EQ(Query->FieldByName("done")->DataType(), ftBoolean);
  EXPECT_EQ(Query->FieldByName("done")->DisplayText(), "False");
  Query->Next();
  TBookmark beta = Query->GetBookmark();
  Query->Last();
  EXPECT_TRUE(Query->Eof());
  EXPECT_EQ(Query->RecNo(), 3);
  Query->Next();
  EXPECT_TRUE(Query->Eof());
  EXPECT_EQ(Query->MoveBy(-5), -2);
  EXPECT_TRUE(Query->Bof());
  Query->GotoBookmark(beta);
  EXPECT_EQ(Query->FieldByName("title")->AsString(), "beta");
  Query->Refresh();
  EXPECT_TRUE(Query->BookmarkValid(beta));
  EXPECT_EQ(Query->FieldByName("title")->AsString(), "beta");
  EXPECT_THROW(Query->FieldByName("nope"), EDatabaseError);
}

// A closed query tells the fields it would have without running: a statement that would change rows changes none, a
// parameter needs no value; an open query tells its fields; SQL the database refuses is an error.
TEST_P(SQLQueryTest, AClosedQueryTellsItsFieldNamesWithoutRunning) {
  const auto names = [this] {
    TStringList list;
    Query->GetFieldNames(&list);
    return list.CommaText();
  };
  EXPECT_EQ(names(), "id,title,due,done,notes");
  EXPECT_FALSE(Query->Active());
  Query->SetSQL("DELETE FROM tasks WHERE id > :id RETURNING id, title");
  EXPECT_EQ(names(), "id,title");
  EXPECT_EQ(Db->Connection->Execute("SELECT COUNT(*) FROM tasks", TParams()).Rows[0][0].Integer(), 3);
  Query->SetSQL("SELECT title AS caption FROM tasks");
  Query->Open();
  EXPECT_EQ(names(), "caption");
  Query->SetSQL("SELECT nothing FROM nowhere");
  EXPECT_THROW(names(), EDatabaseError);
  Query->SetSQL("");
  EXPECT_EQ(names(), "");
}

TEST_P(SQLQueryTest, WritesEditsInsertsAndDeletesThroughParameters) {
  Query->Open();
  Query->Edit();
  // A quote and a statement separator stay data: values are bound, never written into the SQL.
  Query->FieldByName("title")->SetText("x'); DROP TABLE tasks; --");
  Query->FieldByName("due")->SetText("2024-02-29");
  Query->Post();
  Query->Append();
  Query->FieldByName("title")->SetAsString("delta");
  Query->Post();
  EXPECT_EQ(Query->FieldByName("id")->AsInteger(), 4) << "the generated key comes back";
  EXPECT_EQ(Query->FieldByName("done")->AsBoolean(), false) << "the table's default comes back";
  Query->First();
  Query->Next();
  Query->Delete();
  Query->Close();
  Query->Open();
  ASSERT_EQ(Query->RecordCount(), 3);
  EXPECT_EQ(Query->FieldByName("title")->AsString(), "x'); DROP TABLE tasks; --");
  EXPECT_EQ(Query->FieldByName("due")->DisplayText(), "2024-02-29");
  Query->Next();
  EXPECT_EQ(Query->FieldByName("title")->AsString(), "gamma");
}

// Two sessions read one record and the other one writes first. Whether this session's write still goes through
// follows its update mode and what the other changed; a refused write leaves this data set as it was before the
// write (in edit with its own values) and the record as the other session left it.
TEST_P(SQLQueryTest, AWriteFindsTheRecordAsItWasReadOrWritesNothing) {
  struct TCase {
    const char* What;
    TUpdateMode Mode;
    const char* Other;   // what the other session runs on the record first ("" for nothing)
    const char* Column;  // the column this session changes; null: it deletes the record
    const char* Value;
    bool Refused;
  };
  const TCase cases[] = {
      {"the other changed the same column", upWhereChanged, "UPDATE tasks SET title = 'theirs' WHERE id = 1", "title",
       "mine", true},
      {"the other filled a column read empty", upWhereChanged, "UPDATE tasks SET due = '2030-01-01' WHERE id = 1", "due",
       "2031-02-02", true},
      {"the other changed another column", upWhereChanged, "UPDATE tasks SET notes = 'theirs' WHERE id = 1", "title",
       "mine", false},
      {"the other deleted the record", upWhereChanged, "DELETE FROM tasks WHERE id = 1", "title", "mine", true},
      {"a decimal nobody else changed", upWhereChanged, "", "hours", "0.2", false},
      {"every column compared, nobody else wrote", upWhereAll, "", "title", "mine", false},
      {"every column compared, the other changed another", upWhereAll,
       "UPDATE tasks SET notes = 'theirs' WHERE id = 1", "title", "mine", true},
      {"the key only: the last write wins", upWhereKeyOnly, "UPDATE tasks SET title = 'theirs' WHERE id = 1", "title",
       "mine", false},
      {"a delete comparing every column", upWhereAll, "UPDATE tasks SET notes = 'theirs' WHERE id = 1", nullptr,
       nullptr, true},
      {"a delete comparing the changed columns (none)", upWhereChanged,
       "UPDATE tasks SET notes = 'theirs' WHERE id = 1", nullptr, nullptr, false},
  };
  const auto stored = [this](const std::string& AColumn) {
    TOwned<TSQLQuery> q = TComponent::Create<TSQLQuery>();
    q->SetConnection(Db->Connection.get());
    q->SetSQL("SELECT " + AColumn + " FROM tasks WHERE id = 1");
    q->Open();
    return q->IsEmpty() ? std::string("(gone)") : q->Fields(0)->DisplayText();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Db->Connection->ExecSQL("DELETE FROM tasks WHERE id = 1");
    Db->Connection->ExecSQL("INSERT INTO tasks (id, title, hours, notes) VALUES (1, 'alpha', 0.1, 'read')");
    Query->Close();
    Query->SetSQL("SELECT id, title, due, done, notes, hours FROM tasks ORDER BY id");
    Query->UpdateMode = c.Mode;
    Query->Open();
    if (*c.Other) Db->Connection->ExecSQL(c.Other);
    const std::string column = c.Column != nullptr ? c.Column : "title";
    const std::string before = stored(column);
    const std::string notes = stored("notes");
    try {
      if (c.Column != nullptr) {
        Query->Edit();
        Query->FieldByName(c.Column)->SetText(c.Value);
        Query->Post();
      } else {
        Query->Delete();
      }
      EXPECT_FALSE(c.Refused) << "the write went through";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(c.Refused) << e.Message;
      EXPECT_EQ(e.Message, "Record not found or changed by another user");
    }
    if (c.Refused) {
      EXPECT_EQ(stored(column), before) << "nothing written";
      EXPECT_EQ(Query->State(), c.Column != nullptr ? dsEdit : dsBrowse);
      if (c.Column != nullptr) {
        EXPECT_EQ(Query->FieldByName(c.Column)->Text(), c.Value) << "the values given are kept";
      }
      EXPECT_EQ(Query->RecordCount(), 3);
      Query->Cancel();
    } else {
      EXPECT_EQ(stored(column), c.Column != nullptr ? c.Value : "(gone)");
      EXPECT_EQ(Query->State(), dsBrowse);
    }
    if (c.Column != nullptr) {
      EXPECT_EQ(stored("notes"), notes) << "a column this write did not change is left as it is";
    }
  }
}

TEST_P(SQLQueryTest, ADetailFollowsItsMaster) {
  Db->Connection->ExecSQL("CREATE TABLE steps (task INTEGER, step VARCHAR(20))");
  Db->Connection->ExecSQL("INSERT INTO steps VALUES (1, 'a1'), (1, 'a2'), (2, 'b1')");
  auto masterSource = TComponent::Create<TDataSource>();
  masterSource->SetDataSet(Query.get());
  auto detail = TComponent::Create<TSQLQuery>();
  detail->SetConnection(Db->Connection.get());
  detail->SetSQL("SELECT step FROM steps WHERE task = :id ORDER BY step");
  detail->SetDataSource(masterSource.get());
  Query->Open();
  detail->Open();
  ASSERT_EQ(Query->DetailDataSets().size(), 1u);
  EXPECT_EQ(Query->DetailDataSets()[0], detail.get());
  EXPECT_EQ(detail->RecordCount(), 2);
  Query->Next();
  EXPECT_EQ(detail->RecordCount(), 1);
  EXPECT_EQ(detail->FieldByName("step")->AsString(), "b1");
  Query->Next();
  EXPECT_TRUE(detail->IsEmpty());
  EXPECT_TRUE(detail->Eof() && detail->Bof());
  detail->ParamByName("id").SetAsInteger(1);  // an assigned parameter is the caller's, not the master's
  detail->Refresh();
  EXPECT_EQ(detail->RecordCount(), 2);
  detail.reset();
  EXPECT_TRUE(Query->DetailDataSets().empty()) << "a freed detail leaves its master's list";
}

INSTANTIATE_TEST_SUITE_P(Drivers, SQLQueryTest, ::testing::ValuesIn(testing::AllDrivers()));

}  // namespace
}  // namespace korvella
