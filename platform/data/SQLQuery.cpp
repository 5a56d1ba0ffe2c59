// A data set over SQL text with named parameters, writing its edits back to one table (see SQLQuery.h).
#include "platform/data/SQLQuery.h"

#include <algorithm>

namespace korvella {

namespace {

// A write that finds no row as it was read: gone, or changed where the update mode looks.
constexpr const char* kRecordChanged = "Record not found or changed by another user";

// Splits KeyFields on ";" or "," and trims spaces at both ends of each name. Empty names are
// dropped. For example, " id ; code," gives {"id", "code"}. Leading spaces are skipped because a
// space is only kept once the name has begun.
std::vector<std::string> SplitKeys(const std::string& Keys) {
  std::vector<std::string> names;
  std::string cur;
  // The appended ";" sends the last name through the same flush branch as the others, so no step
  // is needed after the loop.
  for (char c : Keys + ";") {
    if (c == ';' || c == ',') {
      while (!cur.empty() && cur.back() == ' ') cur.pop_back();
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else if (c != ' ' || !cur.empty()) {
      cur += c;
    }
  }
  return names;
}

}  // namespace

// Follows the master data source: a move or a change of the master's record reads the detail rows again.
class TSQLQuery::TMasterLink : public TDataLink {
 public:
  explicit TMasterLink(TSQLQuery* AQuery) : FQuery(AQuery) {}

 protected:
  void ActiveChanged() override { FQuery->MasterChanged(); }
  void DataSetChanged() override { FQuery->MasterChanged(); }
  void DataSetScrolled(int) override { FQuery->MasterChanged(); }
  // A null Field means the whole record changed, and only that reloads the detail. A change to a
  // single master field is ignored.
  void RecordChanged(TField* Field) override {
    if (Field == nullptr) FQuery->MasterChanged();
  }

 private:
  TSQLQuery* FQuery;
};

TSQLQuery::TSQLQuery() = default;
TSQLQuery::~TSQLQuery() = default;

// Moves the free notification from the old connection to the new one. If the connection is
// destroyed, Notification then clears FConnection.
void TSQLQuery::SetConnection(TSQLConnection* Value) {
  if (Value == FConnection) return;
  if (FConnection) FConnection->RemoveFreeNotification(this);
  FConnection = Value;
  if (FConnection) FConnection->FreeNotification(this);
}

// Closing comes first because the open rows belong to the old text. ParseSQL then rebuilds the
// parameter list from the new text.
void TSQLQuery::SetSQL(const std::string& Value) {
  if (Active()) Close();
  FSQL = Value;
  FParams.ParseSQL(FSQL);
}

TDataSource* TSQLQuery::DataSource() const noexcept { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TSQLQuery::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  // The circular check throws before anything is detached, so a refused source leaves the old
  // master in place.
  if (Value && Value->IsLinkedTo(this)) throw EDatabaseError("Circular data link");
  if (TDataSource* old = DataSource()) {
    if (old->DataSet()) old->DataSet()->RemoveDetail(this);
    old->RemoveFreeNotification(this);
  }
  // The link is created on first use, even when Value is null, and then kept for later changes of
  // source.
  if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
  FMasterLink->SetDataSource(Value);
  if (Value) {
    Value->FreeNotification(this);
    if (Value->DataSet()) Value->DataSet()->AddDetail(this);
  }
}

TSQLConnection& TSQLQuery::CheckConnection() const {
  if (!FConnection) throw EDatabaseError("Missing connection for '" + Name() + "'");
  return *FConnection;
}

// Works on a copy, so master values never stay in FParams. Only unbound parameters take a master
// field of the same name. For example, an unbound "cust" with master field cust = 7 runs the query
// with 7. With no master, or a closed one, the parameters pass as they are.
TParams TSQLQuery::EffectiveParams() const {
  TParams params = FParams;
  TDataSource* master = DataSource();
  TDataSet* ds = master ? master->DataSet() : nullptr;
  if (!ds || !ds->Active()) return params;
  for (int i = 0; i < params.Count(); ++i) {
    TParam& p = params.Items(i);
    if (p.Bound) continue;
    if (TField* f = ds->FindField(p.Name())) p.SetValue(f->Value(), f->DataType());
  }
  return params;
}

// Registers again as a detail of the master's current data set, because the link also calls this
// when that data set changes. Refresh then reads the rows with the master's new values.
void TSQLQuery::MasterChanged() {
  if (!Active() || ComponentState().Contains(csDestroying)) return;
  if (TDataSource* master = DataSource(); master && master->DataSet()) master->DataSet()->AddDetail(this);
  Refresh();
}

// The column definitions are kept in FColumns and also handed to the base class. The result rows
// are moved, not copied.
void TSQLQuery::InternalOpen(std::vector<TColumnDef>& Columns, std::vector<TRow>& Rows) {
  TDBResult result = CheckConnection().Execute(FSQL, EffectiveParams());
  FColumns.clear();
  for (const auto& c : result.Columns) FColumns.push_back({c.Name, c.DataType, c.Size});
  Columns = FColumns;
  Rows = std::move(result.Rows);
}

// Returns nothing rather than throwing when there is no connection, so it can be asked before the
// query is set up.
std::vector<std::string> TSQLQuery::InternalFieldNames() const {
  if (FConnection == nullptr || FSQL.empty()) return {};
  return FConnection->ColumnNames(FSQL, EffectiveParams());
}

std::int64_t TSQLQuery::ExecSQL() { return CheckConnection().Execute(FSQL, EffectiveParams()).RowsAffected; }

bool TSQLQuery::CanModify() const { return Active() && !ReadOnly && !UpdateTable.empty(); }

// Key names that the query does not return are skipped silently. The result can be empty, and
// RowCondition turns that into an error.
std::vector<int> TSQLQuery::KeyColumns() const {
  std::vector<int> keys;
  for (const std::string& name : SplitKeys(KeyFields))
    if (TField* f = FindField(name)) keys.push_back(f->Index());
  return keys;
}

// Key columns come first, then other columns by UpdateMode. Each non-null old value gets a
// parameter "k<column>", distinct from the "v" names of an update, so both can share one TParams.
// For example, with key column 0 = 5, upWhereChanged, and column 1 changed from "A", the result is
// id = :k0 AND name = :k1 (identifiers quoted).
std::string TSQLQuery::RowCondition(const TRow& Old, const std::vector<bool>* Changed, TParams& Params) const {
  const std::vector<int> keys = KeyColumns();
  if (keys.empty()) throw EDatabaseError("No key fields of '" + UpdateTable + "' in the query");
  std::string where;
  const auto add = [&](int AColumn) {
    const TField* f = Fields(AColumn);
    if (!where.empty()) where += " AND ";
    // "= NULL" holds for no row: a value read as null must still be null.
    if (Old[AColumn].IsNull()) {
      where += QuoteIdentifier(f->FieldName()) + " IS NULL";
      return;
    }
    const std::string name = "k" + std::to_string(AColumn);
    Params.Add(name).SetValue(Old[AColumn], f->DataType());
    where += QuoteIdentifier(f->FieldName()) + " = :" + name;
  };
  for (int k : keys) add(k);
  if (UpdateMode == upWhereKeyOnly) return where;
  for (int i = 0; i < FieldCount(); ++i) {
    if (std::find(keys.begin(), keys.end(), i) != keys.end()) continue;
    // Changed is null for a delete. Under upWhereChanged, a delete therefore checks only the key.
    const bool changed = Changed != nullptr && i < static_cast<int>(Changed->size()) && (*Changed)[i];
    if (UpdateMode == upWhereAll || changed) add(i);
  }
  return where;
}

// ExpectRow is used for statements ending in RETURNING. No row back means the WHERE matched
// nothing.
TDBResult TSQLQuery::RunWrite(const std::string& Sql, const TParams& Params, bool ExpectRow) {
  TDBResult result = CheckConnection().Execute(Sql, Params);
  if (ExpectRow && result.Rows.empty()) throw EDatabaseError(kRecordChanged);
  return result;
}

namespace {

// The stored row's values in the data set's column order (the reply names every column of the table).
std::vector<TDBValue> RowInOrder(const std::vector<TDBValue>& Sent, const TDBResult& Reply,
                                 const std::vector<std::string>& Names) {
  // Starts from the values sent, so columns missing from the reply keep them. Each reply column is
  // matched by name against every position.
  std::vector<TDBValue> row = Sent;
  if (Reply.Rows.empty()) return row;
  for (std::size_t c = 0; c < Reply.Columns.size(); ++c)
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == Reply.Columns[c].Name) row[i] = Reply.Rows[0][c];
  return row;
}

}  // namespace

// Null fields are left out of the column list. A row of only nulls becomes DEFAULT VALUES.
// RETURNING * brings back the stored values, including generated ones, which RowInOrder puts into
// the data set's order.
TDataSet::TRow TSQLQuery::InternalInsert(const TRow& Row) {
  TParams params;
  std::string columns, values;
  std::vector<std::string> names;
  for (int i = 0; i < FieldCount(); ++i) {
    const TField* f = Fields(i);
    names.push_back(f->FieldName());
    if (Row[i].IsNull()) continue;  // the table's default (and generated keys) apply
    // The comma operator appends both separators only from the second column on.
    if (!columns.empty()) columns += ", ", values += ", ";
    std::string name = "v" + std::to_string(i);
    params.Add(name).SetValue(Row[i], f->DataType());
    columns += QuoteIdentifier(f->FieldName());
    values += ":" + name;
  }
  std::string sql = "INSERT INTO " + CheckConnection().QuoteTableName(UpdateTable) +
                    (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")") +
                    " RETURNING *";
  return RowInOrder(Row, RunWrite(sql, params, true), names);
}

// Changed is indexed by field position. Only changed columns appear in SET, each bound as
// "v<column>".
TDataSet::TRow TSQLQuery::InternalUpdate(const TRow& Old, const TRow& Row, const std::vector<bool>& Changed) {
  TParams params;
  std::string sets;
  std::vector<std::string> names;
  for (int i = 0; i < FieldCount(); ++i) {
    const TField* f = Fields(i);
    names.push_back(f->FieldName());
    if (!Changed[i]) continue;
    if (!sets.empty()) sets += ", ";
    std::string name = "v" + std::to_string(i);
    params.Add(name).SetValue(Row[i], f->DataType());
    sets += QuoteIdentifier(f->FieldName()) + " = :" + name;
  }
  std::string sql = "UPDATE " + CheckConnection().QuoteTableName(UpdateTable) + " SET " + sets + " WHERE " +
                    RowCondition(Old, &Changed, params) + " RETURNING *";
  return RowInOrder(Row, RunWrite(sql, params, true), names);
}

// With no RETURNING, a row count of zero is how a delete learns that the row read is gone or has
// changed.
void TSQLQuery::InternalDelete(const TRow& Row) {
  TParams params;
  std::string sql =
      "DELETE FROM " + CheckConnection().QuoteTableName(UpdateTable) + " WHERE " + RowCondition(Row, nullptr, params);
  if (RunWrite(sql, params, false).RowsAffected == 0) throw EDatabaseError(kRecordChanged);
}

// Drops references to components being removed, so later reads and writes do not reach them.
void TSQLQuery::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FConnection && AComponent == FConnection) FConnection = nullptr;
  if (FMasterLink && FMasterLink->DataSource() && AComponent == FMasterLink->DataSource())
    FMasterLink->SetDataSource(nullptr);
}

// Detaches from the master's data set before the link that knows the master is destroyed.
void TSQLQuery::Dispose(bool Freeing) {
  if (TDataSource* master = DataSource(); master && master->DataSet()) master->DataSet()->RemoveDetail(this);
  FMasterLink.reset();
  inherited::Dispose(Freeing);
}

}  // namespace korvella
