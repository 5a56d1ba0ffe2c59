// A connection to one database through its driver: SQLite (the embedded default, a file beside the application) or
// PostgreSQL (for several processes sharing one database). Queries run through it; it is used by one thread at a
// time (a pool lends one connection per request).
#pragma once

#include <memory>
#include <string>

#include "platform/data/DBDriver.h"
#include "platform/data/SQLParams.h"

namespace korvella {

class TSQLConnection : public TComponent {
 public:
  KV_CLASS(TSQLConnection, TComponent)
  static constexpr const char* kSQLite = "SQLite";
  static constexpr const char* kPostgreSQL = "PostgreSQL";

  // Set while closed ("Cannot change the connection of an open database" otherwise).
  const std::string& DriverName() const noexcept { return FDriverName; }
  void SetDriverName(const std::string& Value);
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  KV_PUBLISHED_PROP(DriverName, DriverName, SetDriverName)
  KV_PUBLISHED_PROP(DatabaseName, DatabaseName, SetDatabaseName)

  bool Connected() const noexcept { return FDriver != nullptr; }
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Runs a statement with named parameters (":name"); every value is bound, never written into the text. Opens
  // the connection when needed.
  TDBResult Execute(const std::string& Sql, const TParams& Params);
  std::int64_t ExecSQL(const std::string& Sql, const TParams& Params = TParams());
  // The names of the columns Sql would return, in order, without running it (the statement is only prepared).
  // None while the connection is closed, which it stays.
  std::vector<std::string> ColumnNames(const std::string& Sql, const TParams& Params);
  // A table's name as SQL text writes it, quoted for this database (QuoteTableName in SQLParams.h). Opens the
  // connection when needed.
  std::string QuoteTableName(std::string_view Name);
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const noexcept { return FInTransaction; }

 protected:
  void Dispose(bool Freeing) override;

 private:
  std::string FDriverName = kSQLite;
  std::string FDatabaseName;
  std::unique_ptr<TDBDriver> FDriver;
  bool FInTransaction = false;
};

}  // namespace korvella
