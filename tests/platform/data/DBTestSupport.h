// Real databases for the data-access tests: a temporary SQLite file, and the PostgreSQL server that `make test`
// starts (scripts/with-postgres exports PGHOST and the rest; without them the PostgreSQL cases are skipped).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/data/SQLConnection.h"
#include "platform/data/SQLQuery.h"

namespace korvella::testing {

inline bool PostgresAvailable() { return std::getenv("PGHOST") != nullptr; }

// A connection to a fresh database of the named driver, with an empty schema of its own.
class TTestDatabase {
 public:
  explicit TTestDatabase(const std::string& DriverName) {
    Connection = TComponent::Create<TSQLConnection>();
    Connection->SetDriverName(DriverName);
    if (DriverName == TSQLConnection::kSQLite) {
      FFile = std::filesystem::temp_directory_path() /
              ("korvella-data-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()) + ".db");
      Connection->SetDatabaseName(FFile.string());
    } else {
      // Each test gets its own schema, dropped at the end, so tests can run side by side on one server.
      Connection->Open();
      FSchema = "t" + std::to_string(::getpid()) + "_" + std::to_string(++Counter());
      Connection->ExecSQL("CREATE SCHEMA " + FSchema);
      Connection->ExecSQL("SET search_path TO " + FSchema);
    }
    Connection->Open();
  }
  ~TTestDatabase() {
    try {
      if (!FSchema.empty()) Connection->ExecSQL("DROP SCHEMA " + FSchema + " CASCADE");
    } catch (...) {
    }
    Connection.reset();
    if (!FFile.empty()) std::filesystem::remove(FFile);
  }
  TOwned<TSQLConnection> Connection;
  // The server's schema of this database (a PostgreSQL database only; its tables are found through the search path).
  const std::string& Schema() const noexcept { return FSchema; }

 private:
  static int& Counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path FFile;
  std::string FSchema;
};

// The drivers a parameterised test runs on; PostgreSQL cases skip with a message when no server was started.
inline std::vector<std::string> AllDrivers() { return {TSQLConnection::kSQLite, TSQLConnection::kPostgreSQL}; }

inline void SkipWithoutServer(const std::string& DriverName) {
  if (DriverName == TSQLConnection::kPostgreSQL && !PostgresAvailable())
    GTEST_SKIP() << "PostgreSQL tests need PGHOST (run them through `make test` or scripts/with-postgres)";
}

}  // namespace korvella::testing
