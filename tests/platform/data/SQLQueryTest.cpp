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
                            ", title VARCHAR(40) NOT NULL, due DATE, done BOOLEAN DEFAULT FALSE, notes TEXT)");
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
