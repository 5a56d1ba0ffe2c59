// The demonstration's tasks database: an SQLite file in the application's data folder (beside the program, or in the
// state folder of a service), made with its tasks table (and a few tasks)
// on first start. Each TDemoTasksModule holds one connection to it; the server controller keeps a pool of them and
// lends one to a request for its database work (TDemoLentTasks).
#pragma once

#include <string>

#include "Lib/server/KVDataModulePool.h"
#include "platform/data/SQLConnection.h"
#include "platform/data/SQLQuery.h"

namespace korvella::demo {

class TDemoTasksModule : public TDataModule {
 public:
  KV_CLASS(TDemoTasksModule, TDataModule)
  // The database file's name in the data folder.
  static constexpr const char* FileName = "korvella-demo-tasks.db";
  // The file's path (the data folder, TKVServerControllerBase::GetDataPath, followed by FileName).
  static std::string DatabasePath();
  // Makes the file, its tasks table and the first tasks when they are missing.
  static void CreateDatabase();

  TSQLConnection* Connection = nullptr;

 protected:
  // Makes the connection. A pooled module belongs to no session, so it is not announced to the sessions' lists.
  void CreateNew() override;
};

// A tasks module lent for one request: AQuery reads and writes through its connection until the end of the scope,
// when the module goes back to the pool.
class TDemoLentTasks {
 public:
  explicit TDemoLentTasks(TSQLQuery* AQuery);
  ~TDemoLentTasks();
  TDemoLentTasks(const TDemoLentTasks&) = delete;
  TDemoLentTasks& operator=(const TDemoLentTasks&) = delete;

 private:
  TSQLQuery* FQuery;
  TDataModule* FModule;
};

}  // namespace korvella::demo
