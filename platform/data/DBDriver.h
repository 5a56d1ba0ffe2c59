// What a database library must do for the data-access layer: run one statement with bound parameters and hand back
// typed columns and rows. One driver per library (SQLiteDriver.cpp, PGDriver.cpp); TSQLConnection chooses by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DB.h"

namespace korvella {

// A parameter as it reaches the driver: its value and the type that decides its SQL form (dates as text, blobs as
// bytes, Booleans as the database's Boolean).
struct TDBParamValue {
  TDBValue Value;
  TFieldType DataType = ftUnknown;
};

struct TDBResult {
  struct TColumn {
    std::string Name;
    TFieldType DataType = ftString;
    int Size = 0;
  };
  std::vector<TColumn> Columns;
  std::vector<std::vector<TDBValue>> Rows;
  std::int64_t RowsAffected = 0;
};

class TDBDriver {
 public:
  virtual ~TDBDriver() = default;
  // The text of the N-th (1-based) parameter's placeholder in this database's SQL.
  virtual std::string Placeholder(int N) const = 0;
  // The name an unquoted identifier written as Name stands for in this database's SQL (as a quoted identifier); the
  // name itself where the database compares names without regard to case.
  virtual std::string UnquotedName(std::string_view Name) const { return std::string(Name); }
  // Runs Sql (placeholders already in this database's form) with Params bound in order. Raises EDatabaseError with
  // the database's message.
  virtual TDBResult Execute(const std::string& Sql, const std::vector<TDBParamValue>& Params) = 0;
  // The names of the columns Sql (placeholders already in this database's form) would return, in order, read from
  // the prepared statement: nothing runs and no parameter needs a value. Raises EDatabaseError with the database's
  // message.
  virtual std::vector<std::string> ColumnNames(const std::string& Sql) = 0;
};

// Opens a connection: DriverName "SQLite" (Database: a file path or ":memory:") or "PostgreSQL" (Database: a
// connection string; empty uses the PG* environment variables). Raises EDatabaseError.
std::unique_ptr<TDBDriver> OpenDBDriver(const std::string& DriverName, const std::string& Database);
std::unique_ptr<TDBDriver> OpenSQLiteDriver(const std::string& Database);
std::unique_ptr<TDBDriver> OpenPGDriver(const std::string& Database);

}  // namespace korvella
