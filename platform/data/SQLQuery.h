// A data set over the result of SQL text with named parameters. Edits are written back to one table (UpdateTable)
// by its key columns (KeyFields) with generated statements whose values are all bound parameters. With a master
// DataSource, parameters not assigned explicitly take the master's field of the same name and the query reads its
// rows again whenever the master moves.
#pragma once

#include <memory>
#include <string>

#include "platform/data/DB.h"
#include "platform/data/SQLConnection.h"
#include "platform/data/SQLParams.h"

namespace korvella {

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

 protected:
  void InternalOpen(std::vector<TColumnDef>& Columns, std::vector<TRow>& Rows) override;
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
  std::string KeyCondition(const TRow& Old, TParams& Params) const;
  TSQLConnection* FConnection = nullptr;
  std::string FSQL;
  TParams FParams;
  std::unique_ptr<TMasterLink> FMasterLink;
  std::vector<TColumnDef> FColumns;
};

}  // namespace korvella
