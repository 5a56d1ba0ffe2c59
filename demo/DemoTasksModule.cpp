// The demonstration's tasks database (see DemoTasksModule.h).
#include "demo/DemoTasksModule.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServerControllerBase.h"
#include "demo/DemoServerController.h"

namespace korvella::demo {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title VARCHAR(60) NOT NULL, "
    "due DATE, done BOOLEAN NOT NULL DEFAULT 0, notes TEXT)";
// The categories a task can be filed under (the data form's lookup lists them); older files get the column added.
constexpr const char* kCategorySchema = "CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, name VARCHAR(40))";
constexpr const char* kCategoryColumn = "ALTER TABLE tasks ADD COLUMN category INTEGER";
constexpr const char* kFirstCategories[] = {"Office", "Meetings", "Errands"};
constexpr const char* kFirstTasks[][3] = {
    {"Write the report", "2026-01-15", "Figures from the second quarter.\nAsk Dana for the charts."},
    {"Book the room", "2026-01-20", "Twelve people, with a projector."},
    {"Call the printer", "", ""},
};

// The pool the demonstration's controller keeps.
TKVDataModulePool& TasksPool() {
  auto* controller = ObjectAs<TDemoServerController>(gServerController);
  if (!controller || !controller->TasksPool) throw EDatabaseError("The tasks database is not open");
  return *controller->TasksPool;
}

}  // namespace

std::string TDemoTasksModule::DatabasePath() { return TKVServerControllerBase::GetDataPath() + FileName; }

void TDemoTasksModule::CreateNew() {
  if (IsPrototype()) return;
  Connection = TComponent::Create<TSQLConnection>(this);
  Connection->SetDriverName(TSQLConnection::kSQLite);
  Connection->SetDatabaseName(DatabasePath());
}

void TDemoTasksModule::CreateDatabase() {
  auto connection = TComponent::Create<TSQLConnection>();
  connection->SetDatabaseName(DatabasePath());
  // Readers do not wait for a writer, and several demonstration processes may share the file.
  connection->ExecSQL("PRAGMA journal_mode = WAL");
  // Taken for writing at once: processes starting together wait for each other instead of failing on an upgrade.
  connection->ExecSQL("BEGIN IMMEDIATE");
  connection->ExecSQL(kSchema);
  if (connection->Execute("SELECT COUNT(*) FROM tasks", {}).Rows.at(0).at(0).Integer() == 0) {
    TParams params;
    for (const auto& task : kFirstTasks) {
      params.Add("title").SetAsString(task[0]);
      if (*task[1])
        params.Add("due").SetAsString(task[1]);
      else
        params.Add("due").Clear();
      params.Add("notes").SetAsString(task[2]);
      connection->ExecSQL("INSERT INTO tasks (title, due, notes) VALUES (:title, :due, :notes)", params);
    }
  }
  connection->ExecSQL(kCategorySchema);
  const TDBResult columns = connection->Execute("SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name = 'category'", {});
  if (columns.Rows.at(0).at(0).Integer() == 0) connection->ExecSQL(kCategoryColumn);
  if (connection->Execute("SELECT COUNT(*) FROM categories", {}).Rows.at(0).at(0).Integer() == 0) {
    TParams params;
    for (const char* name : kFirstCategories) {
      params.Add("name").SetAsString(name);
      connection->ExecSQL("INSERT INTO categories (name) VALUES (:name)", params);
    }
  }
  connection->ExecSQL("COMMIT");
}

TDemoLentTasks::TDemoLentTasks(TSQLQuery* AQuery)
    : FQuery(AQuery), FModule(AQuery->Connection() != nullptr ? nullptr : TasksPool().Lock()) {
  // A query that holds a lent connection already (the whole request borrowed one) keeps it.
  if (FModule) FQuery->SetConnection(static_cast<TDemoTasksModule*>(FModule)->Connection);
}

TDemoLentTasks::~TDemoLentTasks() {
  if (!FModule) return;
  FQuery->SetConnection(nullptr);
  try {
    TasksPool().Unlock(FModule);
  } catch (...) {
    // The module was lent by this pool; a refusal here would mean the controller is gone with it.
  }
}

}  // namespace korvella::demo
