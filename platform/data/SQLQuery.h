// A data set over the result of SQL text with named parameters. Edits are written back to one table (UpdateTable)
// by its key columns (KeyFields) with generated statements whose values are all bound parameters. With a master
// DataSource, parameters not assigned explicitly take the master's field of the same name and the query reads its
// rows again whenever the master moves.
//
// An update or delete finds its row by the key as it was read and, by UpdateMode, by more of the values read: with
// upWhereChanged (the default) the columns the edit changed must still hold what was read, so that of two sessions
// editing one record the second post fails ("Record not found or changed by another user") instead of overwriting
// the first; the data set then stays in edit with the values it was given and nothing is written. Every column of
// the query is taken for a column of UpdateTable.
#pragma once

#include <memory>
#include <string>

#include "platform/data/DB.h"
#include "platform/data/SQLConnection.h"
#include "platform/data/SQLParams.h"

namespace korvella {

// Which values read with a row a write must find unchanged, besides the key: every column, the columns the edit
// changed, or none (the last write wins).
KV_ENUM(TUpdateMode, upWhereAll, upWhereChanged, upWhereKeyOnly)

class TSQLQuery : public TDataSet {
 public:
  KV_CLASS(TSQLQuery, TDataSet)
  TSQLQuery();
  ~TSQLQuery() override;

  // The connection used to read and write. An open query keeps its rows in memory, so the connection may change
  // (or be none) between reads and writes: a pool can lend one per request.
  TSQLConnection* Connection() const noexcept { return FConnection; }
  void SetConnection(TSQLConnection* Value);
  const std::string& SQL() const noexcept { return FSQL; }
  void SetSQL(const std::string& Value);  // closes the query and reads the parameter names
  TParams& Params() noexcept { return FParams; }
  TParam& ParamByName(std::string_view Name) { return FParams.ParamByName(Name); }
  // The table edits are written to, and its key columns separated by ";" (default "id"). No table: read-only.
  std::string UpdateTable;
  std::string KeyFields = "id";
  bool ReadOnly = false;
  TUpdateMode UpdateMode = upWhereChanged;
  // The master data source of a detail query.
  TDataSource* DataSource() const noexcept;
  void SetDataSource(TDataSource* Value);

  // Runs the SQL as a statement without rows; returns the rows affected.
  std::int64_t ExecSQL();
  bool CanModify() const override;

  KV_PUBLISHED_PROP(Connection, Connection, SetConnection)
  KV_PUBLISHED_PROP(DataSource, DataSource, SetDataSource)
  KV_PUBLISHED_VAR(KeyFields)
  KV_PUBLISHED_VAR(ReadOnly)
  KV_PUBLISHED_PROP(SQL, SQL, SetSQL)
  KV_PUBLISHED_VAR(UpdateTable)
  KV_PUBLISHED_VAR(UpdateMode)

 protected:
  void InternalOpen(std::vector<TColumnDef>& Columns, std::vector<TRow>& Rows) override;
  // The columns of the SQL as the connection prepares it, without running it; none without SQL or an open
  // connection.
  std::vector<std::string> InternalFieldNames() const override;
  TRow InternalInsert(const TRow& Row) override;
  TRow InternalUpdate(const TRow& Old, const TRow& Row, const std::vector<bool>& Changed) override;
  void InternalDelete(const TRow& Row) override;
  std::vector<int> KeyColumns() const override;
  void Dispose(bool Freeing) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  class TMasterLink;
  TSQLConnection& CheckConnection() const;
  TParams EffectiveParams() const;
  void MasterChanged();
  TDBResult RunWrite(const std::string& Sql, const TParams& Params, bool ExpectRow);
  // The WHERE text naming the row as read (Old): its key and, by UpdateMode, the other columns that must be unchanged
  // (Changed: the columns an update changes; null for a delete, which changes none).
  std::string RowCondition(const TRow& Old, const std::vector<bool>* Changed, TParams& Params) const;
  TSQLConnection* FConnection = nullptr;
  std::string FSQL;
  TParams FParams;
  std::unique_ptr<TMasterLink> FMasterLink;
  std::vector<TColumnDef> FColumns;
};

}  // namespace korvella
