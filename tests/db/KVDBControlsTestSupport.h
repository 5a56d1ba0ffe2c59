// What the data-bound control tests share: a page of a session (the control library's fixture) beside a real
// database of a chosen driver holding a table of tasks, read by a query behind a data source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/platform/data/DBTestSupport.h"

namespace korvella::test {

// The tasks table: id, title (VARCHAR 40), notes (long text), done (Boolean), category (integer), picture (bytes),
// and a table of categories (id, name).
class TTaskDatabase {
 public:
  explicit TTaskDatabase(const std::string& ADriver) : Db(std::make_unique<testing::TTestDatabase>(ADriver)) {
    const bool pg = ADriver == TSQLConnection::kPostgreSQL;
    const std::string key = pg ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    Db->Connection->ExecSQL("CREATE TABLE tasks (id " + key +
                            ", title VARCHAR(40), notes TEXT, done BOOLEAN, category INTEGER, picture " +
                            (pg ? "BYTEA" : "BLOB") + ")");
    Db->Connection->ExecSQL("CREATE TABLE categories (id " + key + ", name VARCHAR(40))");
  }
  // Adds ACount tasks titled "Task 1" ... in id order.
  void AddTasks(int ACount, int AFirst = 1) {
    for (int i = AFirst; i < AFirst + ACount; ++i) AddTask("Task " + std::to_string(i));
  }
  void AddTask(const std::string& ATitle, const std::string& ANotes = "") {
    TParams p;
    p.Add("t").SetAsString(ATitle);
    p.Add("n").SetAsString(ANotes);
    Db->Connection->ExecSQL("INSERT INTO tasks (title, notes) VALUES (:t, :n)", p);
  }
  void AddCategory(const std::string& AName) {
    TParams p;
    p.Add("n").SetAsString(AName);
    Db->Connection->ExecSQL("INSERT INTO categories (name) VALUES (:n)", p);
  }
  // A query over ATable (ordered by id) that writes back to it, behind a data source; both opened.
  struct TSource {
    TOwned<TSQLQuery> Query;
    TOwned<TDataSource> Source;
  };
  TSource Open(const std::string& ATable, const std::string& AColumns = "*") {
    TSource s;
    s.Query = TComponent::Create<TSQLQuery>();
    s.Query->SetConnection(Db->Connection.get());
    s.Query->SetSQL("SELECT " + AColumns + " FROM " + ATable + " ORDER BY id");
    s.Query->UpdateTable = ATable;
    s.Query->Open();
    s.Source = TComponent::Create<TDataSource>();
    s.Source->SetDataSet(s.Query.get());
    return s;
  }
  // The one value of a query's first row.
  std::string Scalar(const std::string& ASql) {
    TOwned<TSQLQuery> q = TComponent::Create<TSQLQuery>();
    q->SetConnection(Db->Connection.get());
    q->SetSQL(ASql);
    q->Open();
    return q->Fields(0)->AsString();
  }

  std::unique_ptr<testing::TTestDatabase> Db;
};

// A test over every driver (PostgreSQL cases skip without a server).
class TDBControlsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    testing::SkipWithoutServer(GetParam());
    if (IsSkipped()) return;
    Tasks = std::make_unique<TTaskDatabase>(GetParam());
  }
  // The page goes first: its controls hear of the data sources' end through their free notifications.
  std::unique_ptr<TTaskDatabase> Tasks;
  TControlsPage Page;
};

inline std::string DriverName(const ::testing::TestParamInfo<std::string>& AInfo) { return AInfo.param; }

}  // namespace korvella::test
