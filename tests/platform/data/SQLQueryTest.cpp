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
      {"a decimal nobody else changed", upWhereChanged, "", "hours", "0.25", false},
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

// Values the layer reads into another form than the one the database holds (a date holding a time, a date-time
// written with a "T", a time stamp with microseconds as now() writes them, a decimal with more digits than a double
// keeps): they show as stored, a write finds its record by them as the database holds them, and a write still finds
// nothing when another session changed them.
TEST_P(SQLQueryTest, AWriteComparesValuesAsTheDatabaseHoldsThem) {
  struct TCase {
    const char* What;
    const char* Driver;  // the database whose type the case is about
    const char* Type;    // of the column v
    const char* Stored;  // the SQL v is given
    const char* Shown;   // v's display text as read; nullptr: not checked
    TUpdateMode Mode;
    const char* Column;  // the column this session changes: "v" or "note"
    const char* Value;
    const char* Other;     // what another session runs on the record first ("" for nothing)
    const char* Expected;  // the changed column's text read back; nullptr: the write is refused
  };
  constexpr const char* kLite = TSQLConnection::kSQLite;
  constexpr const char* kServer = TSQLConnection::kPostgreSQL;
  constexpr const char* kMicros = "'2026-03-01 09:30:00.123456'";
  constexpr const char* kDecimal = "12345678901234567.1234567891";
  const TCase cases[] = {
      {"a date holding a time", kLite, "DATE", "'2026-03-01 09:30:00'", "2026-03-01 09:30:00", upWhereChanged, "v",
       "2026-03-02", "", "2026-03-02"},
      {"a date-time written with a T", kLite, "DATETIME", "'2026-03-01T09:30:00'", "2026-03-01T09:30:00",
       upWhereChanged, "v", "2026-03-05 08:00:00", "", "2026-03-05 08:00:00"},
      {"every column compared, a date-time written with a T", kLite, "DATETIME", "'2026-03-01T09:30:00'", nullptr,
       upWhereAll, "note", "mine", "", "mine"},
      {"another session changed the date-time", kLite, "DATETIME", "'2026-03-01T09:30:00'", nullptr, upWhereChanged,
       "v", "2026-03-05 08:00:00", "UPDATE probe SET v = '2026-03-01T09:30:01'", nullptr},
      {"a time stamp with microseconds", kServer, "TIMESTAMP", kMicros, "2026-03-01 09:30:00.123456", upWhereChanged,
       "v", "2026-03-02 10:00:00", "", "2026-03-02 10:00:00"},
      {"every column compared, a time stamp now() wrote", kServer, "TIMESTAMPTZ", "now()", nullptr, upWhereAll, "note",
       "mine", "", "mine"},
      {"another session moved the time stamp by a microsecond", kServer, "TIMESTAMP", kMicros, nullptr,
       upWhereChanged, "v", "2026-03-02 10:00:00", "UPDATE probe SET v = v + INTERVAL '1 microsecond'", nullptr},
      {"a decimal beyond a double's digits", kServer, "NUMERIC(30,10)", kDecimal, kDecimal, upWhereChanged, "v",
       "12345678901234567.5", "", "12345678901234567.5000000000"},
      {"every column compared, the decimal", kServer, "NUMERIC(30,10)", kDecimal, nullptr, upWhereAll, "note", "mine",
       "", "mine"},
      {"another session changed the decimal's last digit", kServer, "NUMERIC(30,10)", kDecimal, nullptr,
       upWhereChanged, "v", "12345678901234567.5", "UPDATE probe SET v = 12345678901234567.1234567892", nullptr},
  };
  const auto stored = [this](const std::string& AColumn) {
    const TDBResult r = Db->Connection->Execute("SELECT CAST(" + AColumn + " AS TEXT) FROM probe", TParams());
    return r.Rows.at(0).at(0).Text();
  };
  for (const TCase& c : cases) {
    if (GetParam() != c.Driver) continue;
    SCOPED_TRACE(c.What);
    Db->Connection->ExecSQL(std::string("CREATE TABLE probe (id INTEGER PRIMARY KEY, v ") + c.Type +
                            ", note VARCHAR(20))");
    Db->Connection->ExecSQL(std::string("INSERT INTO probe VALUES (1, ") + c.Stored + ", 'read')");
    Query->Close();
    Query->SetSQL("SELECT id, v, note FROM probe");
    Query->UpdateTable = "probe";
    Query->UpdateMode = c.Mode;
    Query->Open();
    if (c.Shown != nullptr) {
      EXPECT_EQ(Query->FieldByName("v")->DisplayText(), c.Shown);
    }
    if (*c.Other) Db->Connection->ExecSQL(c.Other);
    const std::string before = stored(c.Column);
    Query->Edit();
    Query->FieldByName(c.Column)->SetText(c.Value);
    EXPECT_TRUE(Query->Modified()) << "the new value is a change";
    if (c.Expected != nullptr) {
      EXPECT_NO_THROW(Query->Post());
      EXPECT_EQ(stored(c.Column), c.Expected);
      EXPECT_EQ(Query->State(), dsBrowse);
    } else {
      try {
        Query->Post();
        ADD_FAILURE() << "the write went through";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Record not found or changed by another user");
      }
      EXPECT_EQ(stored(c.Column), before) << "nothing written";
      EXPECT_EQ(Query->State(), dsEdit);
    }
    Query->Close();
    Db->Connection->ExecSQL("DROP TABLE probe");
  }
}

// The table edits are written to is named as SQL text names it: an unquoted name stands for what the database makes
// of it (the server folds it to lower case), a quoted one for itself, and each part of a qualified name on its own.
// A name SQL could not hold is refused and nothing is written.
TEST_P(SQLQueryTest, TheUpdateTableIsNamedAsSQLNamesIt) {
  const bool pg = GetParam() == TSQLConnection::kPostgreSQL;
  // A second name space: this test's own schema on the server, an attached database for SQLite.
  const std::string space = pg ? Db->Schema() : "app";
  if (!pg) Db->Connection->ExecSQL("ATTACH DATABASE ':memory:' AS app");
  struct TCase {
    std::string What;
    std::string Table;  // as CREATE TABLE names it
    std::string UpdateTable;
  };
  const TCase cases[] = {
      {"an unquoted name in mixed case", "Probe", "Probe"},
      {"a quoted name keeps its case and its blank", "\"Mixed Probe\"", "\"Mixed Probe\""},
      {"a qualified name", space + ".probe", space + ".probe"},
      {"a qualified name written in another case", space + ".Probe", space + " . PROBE"},
      {"quoted parts of a qualified name", "\"" + space + "\".\"Mixed \"\"Probe\"\"\"",
       "\"" + space + "\".\"Mixed \"\"Probe\"\"\""},
  };
  const auto titles = [this](const std::string& ATable) {
    std::string all;
    for (const auto& row : Db->Connection->Execute("SELECT title FROM " + ATable + " ORDER BY id", TParams()).Rows)
      all += row.at(0).Text() + ";";
    return all;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Db->Connection->ExecSQL("CREATE TABLE " + c.Table + " (id INTEGER PRIMARY KEY, title VARCHAR(20))");
    Db->Connection->ExecSQL("INSERT INTO " + c.Table + " VALUES (1, 'one'), (2, 'two')");
    Query->Close();
    Query->SetSQL("SELECT id, title FROM " + c.Table + " ORDER BY id");
    Query->UpdateTable = c.UpdateTable;
    Query->Open();
    Query->Edit();
    Query->FieldByName("title")->SetText("first");
    EXPECT_NO_THROW(Query->Post());
    Query->Append();
    Query->FieldByName("id")->SetText("3");
    Query->FieldByName("title")->SetText("three");
    EXPECT_NO_THROW(Query->Post());
    Query->First();
    Query->Next();
    EXPECT_NO_THROW(Query->Delete());
    EXPECT_EQ(titles(c.Table), "first;three;");
    Query->Close();
    Db->Connection->ExecSQL("DROP TABLE " + c.Table);
  }
  Query->SetSQL("SELECT id, title FROM tasks ORDER BY id");
  for (const char* name : {"tasks.", ". tasks", "\"tasks", "tasks\"x\"", "\"\".tasks"}) {
    SCOPED_TRACE(name);
    Query->UpdateTable = "tasks";
    Query->Open();
    Query->UpdateTable = name;
    Query->Edit();
    Query->FieldByName("title")->SetText("renamed");
    try {
      Query->Post();
      ADD_FAILURE() << "the write went through";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message, std::string("Invalid table name '") + name + "'");
    }
    Query->Cancel();
    Query->Close();
  }
  EXPECT_EQ(titles("tasks"), "alpha;beta;gamma;") << "nothing written";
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
