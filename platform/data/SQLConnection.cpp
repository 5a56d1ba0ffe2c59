// A database connection through its driver (see SQLConnection.h).
#include "platform/data/SQLConnection.h"

namespace korvella {

namespace {
constexpr const char* kChangeOpen = "Cannot change the connection of an open database";
}

void TSQLConnection::SetDriverName(const std::string& Value) {
  if (Connected()) throw EDatabaseError(kChangeOpen);
  FDriverName = Value;
}

void TSQLConnection::SetDatabaseName(const std::string& Value) {
  if (Connected()) throw EDatabaseError(kChangeOpen);
  FDatabaseName = Value;
}

void TSQLConnection::SetConnected(bool Value) {
  // Setting the current state again does nothing: opening an open connection keeps its driver, and
  // closing a closed one leaves FInTransaction as it is.
  if (Value == Connected()) return;
  if (Value) {
    // When OpenDBDriver raises, the assignment never happens and FDriver stays null, so a failed
    // open leaves the connection closed.
    FDriver = OpenDBDriver(FDriverName, FDatabaseName);
  } else {
    FDriver.reset();
    // The flag is cleared together with the driver, so a later open starts with no transaction
    // recorded.
    FInTransaction = false;
  }
}

TDBResult TSQLConnection::Execute(const std::string& Sql, const TParams& Params) {
  Open();
  // Binding needs the driver's placeholder form, which is why the connection opens first; a name
  // missing from Params raises here, before anything runs.
  TBoundSQL bound = BindSQL(Sql, Params, *FDriver);
  return FDriver->Execute(bound.Sql, bound.Values);
}

std::vector<std::string> TSQLConnection::ColumnNames(const std::string& Sql, const TParams& Params) {
  // Asked of a closed connection (a designer's list of fields), it answers none and stays closed: opening it would
  // create an empty database file where none is yet.
  if (!Connected()) return {};
  return FDriver->ColumnNames(BindSQL(Sql, Params, *FDriver).Sql);
}

std::string TSQLConnection::QuoteTableName(std::string_view Name) {
  Open();
  return korvella::QuoteTableName(Name, *FDriver);
}

std::int64_t TSQLConnection::ExecSQL(const std::string& Sql, const TParams& Params) {
  return Execute(Sql, Params).RowsAffected;
}

void TSQLConnection::StartTransaction() {
  if (FInTransaction) throw EDatabaseError("A transaction is already active");
  // The flag is set only after BEGIN succeeds, so a BEGIN that raises leaves no transaction
  // recorded.
  ExecSQL("BEGIN");
  FInTransaction = true;
}

void TSQLConnection::Commit() {
  if (!FInTransaction) throw EDatabaseError("No transaction is active");
  // The flag is cleared before COMMIT runs, so even when COMMIT raises, InTransaction reports
  // false and StartTransaction may be called again.
  FInTransaction = false;
  ExecSQL("COMMIT");
}

void TSQLConnection::Rollback() {
  if (!FInTransaction) throw EDatabaseError("No transaction is active");
  // As in Commit, the flag clears before the statement runs.
  FInTransaction = false;
  ExecSQL("ROLLBACK");
}

void TSQLConnection::Dispose(bool Freeing) {
  // The driver is released before the inherited disposal runs.
  FDriver.reset();
  inherited::Dispose(Freeing);
}

std::unique_ptr<TDBDriver> OpenDBDriver(const std::string& DriverName, const std::string& Database) {
  // Names are compared exactly, case included: "sqlite" is an unknown driver.
  if (DriverName == TSQLConnection::kSQLite) return OpenSQLiteDriver(Database);
  if (DriverName == TSQLConnection::kPostgreSQL) return OpenPGDriver(Database);
  throw EDatabaseError("Unknown database driver '" + DriverName + "'");
}

}  // namespace korvella
